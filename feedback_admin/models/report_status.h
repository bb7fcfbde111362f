#pragma once

#include "halvo_pluggable_ui/core/material_icons.h"

#include <QList>
#include <QString>

#include <optional>

namespace feedback_admin {

// The review state of a feedback report.
enum class ReportStatus { draft, newReport, inReview, accepted, rejected, resolved };

// How every view names and marks a status: one table for the wire text, the
// label, the colour (0xRRGGBB) and the Material icon.
struct ReportStatusInfo
{
    ReportStatus status;
    const char *wire;
    const char *label;
    unsigned rgb;
    halvo_pluggable_ui::MaterialIcon icon;
};

const ReportStatusInfo &reportStatusInfo(ReportStatus status);
QString reportStatusWire(ReportStatus status);
QString reportStatusLabel(ReportStatus status);

// "new", "in_review", "accepted", "rejected" and "resolved" give their
// status; any other text, "draft" and nothing give draft.
ReportStatus reportStatusFromApi(const std::optional<QString> &wire);

// The states a reviewer may set, in menu order (draft is never offered).
const QList<ReportStatus> &reviewStatuses();

} // namespace feedback_admin
