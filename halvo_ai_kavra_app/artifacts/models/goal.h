#pragma once

#include "halvo_ai_kavra_app/artifacts/models/artifact.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace halvo_ai_kavra_app::artifacts {

struct Goal;
using GoalRef = std::shared_ptr<Goal>;

// One goal of the index. The records of one load are shared by the goals
// root screen and the details opened from it; only the tree build writes
// `children`.
struct Goal
{
    QString tenant = QStringLiteral("?");
    QString slug = QStringLiteral("?");
    QString title = QStringLiteral("?");
    std::optional<QString> description;
    std::optional<QString> successCriteria;
    QString status = QStringLiteral("proposed");
    QString priority = QStringLiteral("P2");
    std::optional<QString> targetDate;
    // The parent's slug (same tenant) or "<tenant>/<slug>".
    std::optional<QString> parentGoal;
    std::optional<QString> why;
    QStringList pursuedByArtifacts;
    QList<GoalRef> children;

    QString key() const;
    // The key the parent reference names; nothing without a reference.
    std::optional<QString> parentKey() const;
};

// "<tenant>/<slug>".
QString goalKey(const QString &tenant, const QString &slug);
// A reference holding "/" is a key already; any other is a slug of `tenant`.
QString resolveParentKey(const QString &tenant, const QString &reference);

// The index's "goals" list in index order; entries that are not objects are
// skipped. Throws ArtifactIndexError for a wrongly typed key.
QList<GoalRef> goalsFromIndex(const halvo_base::Json &index);
QCoro::Task<QList<GoalRef>> loadAllGoals(std::shared_ptr<const kavra_admin::KavraApiClient> client);

using GoalKeyMap = QHash<QString, GoalRef>;

// The tree over one load: the key map (a later key replaces an earlier one),
// the children filled in index order, and the roots (no parent, or a parent
// that names no key of the map, or one whose link would close a loop).
struct GoalIndex
{
    QList<GoalRef> roots;
    GoalKeyMap byKey;
};
GoalIndex buildGoalTree(const QList<GoalRef> &goals);

// How many goals of `map` hang under the goal of `key`.
int subGoalCount(const GoalKeyMap &map, const QString &key);

// The start of the target day ("YYYY-MM-DD") or of the quarter's last day
// ("YYYY-Qn") in local time, rolling over like the calendar; nothing for
// any other text.
std::optional<QDateTime> goalDeadline(const QString &targetDate);
// Past its deadline at `now` and not closed ("met", "partial", "unmet",
// "withdrawn").
bool isOverdue(const std::optional<QString> &targetDate, const QString &status, const QDateTime &now);


// The roots of one tenant in display order.
struct TenantGoals
{
    QString tenant;
    QList<GoalRef> goals;
};
// Goals by priority, target (none counts as "9999"), lower-cased title;
// tenants by their first goal's priority, then by slug.
QList<TenantGoals> goalDisplayOrder(const QList<GoalRef> &roots);

// ARGB; unlisted values are grey 0xFF9E9E9E.
quint32 goalStatusColor(const QString &status);
quint32 goalPriorityColor(const QString &priority);
inline constexpr quint32 kOverdueBadgeBackground = 0xFFFFCDD2;
inline constexpr quint32 kOverdueBadgeText = 0xFFB71C1C;
inline constexpr quint32 kOverdueAccent = 0xFFD32F2F;

// Offered for a new top-level goal, in order, and the one preselected.
const QStringList &goalTenants();
QString preselectedGoalTenant();

// What the hierarchy guard asks before a goal joins a level of `count`.
enum class HierarchyCheck { none, warn, block };
HierarchyCheck hierarchyCheckFor(int count);

} // namespace halvo_ai_kavra_app::artifacts
