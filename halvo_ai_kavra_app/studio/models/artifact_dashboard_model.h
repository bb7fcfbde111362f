#pragma once

#include "halvo_base/json/json_reader.h"
#include "halvo_pluggable_ui/core/material_icons.h"

#include <QtGlobal>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace halvo_ai_kavra_app::studio {

// One open requirement of an artifact card.
struct DashOpenItem
{
    QString id = QStringLiteral("?");
    QString statement;
    QString priority = QStringLiteral("P3");
};

// One artifact of the fleet's dashboard.
struct DashNode
{
    QString slug = QStringLiteral("?");
    QString title = QStringLiteral("?");
    QString type = QStringLiteral("artifact");
    std::optional<QString> state;
    std::optional<QDateTime> lastTouched;
    int total = 0;
    int met = 0;
    int open = 0;
    int inProgress = 0;
    int blocked = 0;
    QList<DashOpenItem> topOpen;
    int iterations = 0;
};

enum class DashSortBy { lastTouched, openCount, metPct, title };
enum class DashStatusFilter { all, hasOpen, inProgress, done };

// The artifacts of `tenant` (matched exactly) in the dashboard answer.
// Strict: a key read with a value of the wrong kind, or "artifacts" not a
// list, throws std::runtime_error; elements that are no object are skipped.
QList<DashNode> readDashboard(const halvo_base::Json &answer, const QString &tenant);

// The types with their counts, most first; equal counts in first-seen order.
QList<QPair<QString, int>> dashboardByType(const QList<DashNode> &nodes);
// The records of `type` that pass `filter`, in the chosen stable order.
QList<DashNode> dashboardList(const QList<DashNode> &nodes, const QString &type, DashStatusFilter filter,
                              DashSortBy sort);

QString artifactTypeLabel(const QString &type);
halvo_pluggable_ui::MaterialIcon artifactTypeIcon(const QString &type);
quint32 dashPriorityColor(const QString &priority);
quint32 dashStateColor(const QString &state);
// "gerade eben", "vor 5 min", "vor 3 h", "vor 2 d", "vor 4 mon", "vor 1 j".
QString dashRelativeTime(const QDateTime &time, const QDateTime &now);
// 4 columns from 900 pixels of window width, 3 from 600, else 2.
int dashboardColumns(int windowWidth);
// "1 Artifact", "<n> Artifacts".
QString artifactCountText(int count);

} // namespace halvo_ai_kavra_app::studio
