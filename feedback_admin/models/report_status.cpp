/*
 * Holds one table that ties a status to its wire text, label, colour and icon, and answers lookups
 * from it in both directions. The wire and label functions go through reportStatusInfo, while
 * reportStatusFromApi searches the same rows by wire text. Both searches end in draft when nothing
 * matches, so neither reports a failure.
 */
#include "feedback_admin/models/report_status.h"

#include <array>

namespace feedback_admin {
namespace {

// The draft row must stay first: reportStatusInfo falls back to the front row.
constexpr std::array<ReportStatusInfo, 6> kStatusTable{{
    {ReportStatus::draft, "draft", "Draft", 0x9E9E9E, halvo_pluggable_ui::MaterialIcon("radio_button_unchecked")},
    {ReportStatus::newReport, "new", "New", 0x2196F3, halvo_pluggable_ui::MaterialIcon("fiber_new")},
    {ReportStatus::inReview, "in_review", "In Review", 0xFB8C00, halvo_pluggable_ui::MaterialIcon("visibility")},
    {ReportStatus::accepted, "accepted", "Accepted", 0x009688, halvo_pluggable_ui::MaterialIcon("thumb_up_off_alt")},
    {ReportStatus::rejected, "rejected", "Rejected", 0xE53935, halvo_pluggable_ui::MaterialIcon("do_not_disturb_on")},
    {ReportStatus::resolved, "resolved", "Resolved", 0x43A047, halvo_pluggable_ui::MaterialIcon("check_circle")},
}};

} // namespace

const ReportStatusInfo &reportStatusInfo(ReportStatus status)
{
    for (const ReportStatusInfo &info : kStatusTable) {
        if (info.status == status)
            return info;
    }
    return kStatusTable.front();
}

QString reportStatusWire(ReportStatus status)
{
    return QString::fromLatin1(reportStatusInfo(status).wire);
}

QString reportStatusLabel(ReportStatus status)
{
    return QString::fromLatin1(reportStatusInfo(status).label);
}

ReportStatus reportStatusFromApi(const std::optional<QString> &wire)
{
    if (!wire)
        return ReportStatus::draft;
    // The comparison is exact and case-sensitive: "in_review" gives inReview, while "In Review"
    // runs through the table and gives draft.
    for (const ReportStatusInfo &info : kStatusTable) {
        if (*wire == QLatin1String(info.wire))
            return info.status;
    }
    return ReportStatus::draft;
}

const QList<ReportStatus> &reviewStatuses()
{
    // Built once, on the first call, so the returned reference stays valid.
    static const QList<ReportStatus> statuses{ReportStatus::newReport, ReportStatus::inReview, ReportStatus::accepted,
                                              ReportStatus::rejected, ReportStatus::resolved};
    return statuses;
}

} // namespace feedback_admin
