/*
 * Holds what the goal screens have in common: the questions asked before a level gets too crowded,
 * the upkeep of the context keys, and two label styles. passHierarchyGuard is the entry to the
 * questions and picks one by the count; patchGoalContext and removeGoalContext form a pair that a
 * screen calls when it appears and when it is destroyed.
 */
#include "halvo_ai_kavra_app/artifacts/views/goals_common.h"

#include "halvo_ai_kavra_app/artifacts/views/artifacts_dialogs.h"

#include "halvo_ai_kavra_app/artifacts/views/planning_style.h"

#include "halvo_pluggable_ui/core/current_context.h"

#include <QLabel>

using namespace Qt::Literals::StringLiterals;

namespace halvo_ai_kavra_app::artifacts {

QCoro::Task<bool> showHierarchyWarn(QWidget *parent, int count, QString label)
{
    const QString text = u"Dieser Knoten hat schon %1 %2. Bei 10+ wird das Tree unübersichtlich (7-9-Regel pro "
                         u"Ebene). Trotzdem anlegen, oder erst gruppieren?"_s.arg(count).arg(label);
    // The count is filled in before the label, because the label can contain a tenant name:
    // inserted last, a percent sign in it is not taken for a placeholder. A count of 8 with
    // `sub-goals` reads "schon 8 sub-goals".
    co_return co_await askConfirmation(parent, u"Knapp am 7-9-Limit"_s, text, u"Abbrechen"_s, u"Trotzdem anlegen"_s,
                                       hierarchyWarnLook());
}

QCoro::Task<bool> showGroupingBlock(QWidget *parent, int count, QString label)
{
    const QString text = u"Dieser Knoten hat schon %1 %2. Beim Anlegen verlierst du die 7-9-Übersicht endgültig. "
                         u"Vorschlag: einen Gruppierungs-Knoten (z.B. \"<thema>-collection\") einziehen, ältere "
                         u"darunter sortieren, dann das neue dort anlegen.\n\nTrotzdem direkt hier anlegen?"_s
                             .arg(count)
                             .arg(label);
    // Cancelling only returns false; the grouping the text proposes is left to the user.
    co_return co_await askConfirmation(parent, u"10+ — Tree-Übersicht weg"_s, text, u"Abbrechen + gruppieren"_s,
                                       u"Ja, ich weiß"_s, hierarchyBlockLook());
}

QCoro::Task<bool> passHierarchyGuard(QWidget *parent, int count, QString label)
{
    switch (hierarchyCheckFor(count)) {
    case HierarchyCheck::block:
        co_return co_await showGroupingBlock(parent, count, label);
    case HierarchyCheck::warn:
        co_return co_await showHierarchyWarn(parent, count, label);
    case HierarchyCheck::none:
        break;
    }
    co_return true;
}

const QStringList &goalContextKeys()
{
    // The detail page sets all of these but `view`, which comes from the root screen.
    static const QStringList keys{u"kind"_s,        u"goal_tenant"_s, u"goal_slug"_s,     u"goal_title"_s,
                                  u"goal_parent"_s, u"goal_status"_s, u"goal_priority"_s, u"view"_s};
    return keys;
}

void removeGoalContext(QPointer<halvo_pluggable_ui::CurrentContextNotifier> context)
{
    if (!context)
        return;
    context->removeExtra(goalContextKeys());
}

void patchGoalContext(QPointer<halvo_pluggable_ui::CurrentContextNotifier> context, const QMap<QString, QString> &keys)
{
    // The notifier belongs to someone else and may already be gone, in which case there is nothing
    // to update.
    if (!context)
        return;
    context->mergeExtra(keys);
}

QLabel *goalChip(const QString &text, quint32 color, int pixelSize, QWidget *parent)
{
    auto *chip = planningText(text, parent, pixelSize, Qt::white, true);
    // name() yields the colour without its alpha part, so chips are opaque.
    chip->setStyleSheet(u"QLabel { background: %1; border-radius: 8px; padding: 1px 7px; }"_s.arg(
        QColor::fromRgba(color).name()));
    chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return chip;
}

QLabel *goalMonoText(const QString &text, const QColor &color, QWidget *parent)
{
    auto *label = planningText(text, parent, 11, color);
    label->setFont(planningMonoFont(11));
    return label;
}

} // namespace halvo_ai_kavra_app::artifacts
