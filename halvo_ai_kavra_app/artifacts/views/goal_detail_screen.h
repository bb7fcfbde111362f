#pragma once

#include "halvo_ai_kavra_app/artifacts/views/goals_common.h"

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace halvo_ai_kavra_app::artifacts {

class GoalAddScreen;
struct GoalFormResult;

// One goal on a page of its own: its fields, the artifacts pursuing it and
// its sub-goals. Adds a sub-goal or links an artifact; after a change it
// asks the root to reload and closes.
class GoalDetailScreen final : public QWidget
{
    Q_OBJECT
public:
    GoalDetailScreen(GoalServices services, GoalRef goal, std::shared_ptr<const GoalKeyMap> keyMap,
                     std::function<void()> onChanged, QWidget *parent = nullptr);
    ~GoalDetailScreen() override;

    const GoalRef &goal() const { return m_goal; }
    QCoro::Task<void> addSubGoal();
    QCoro::Task<void> linkArtifact();
    GoalDetailScreen *openChild(const GoalRef &child);
    QCoro::Task<bool> submitSubGoal(GoalFormResult result);

signals:
    void formOpened(GoalAddScreen *form);
    void childOpened(GoalDetailScreen *detail);

private:
    void buildBody();
    void patchContext();

    GoalServices m_services;
    GoalRef m_goal;
    std::shared_ptr<const GoalKeyMap> m_keyMap;
    std::function<void()> m_onChanged;
    QPointer<GoalAddScreen> m_form;
    bool m_subGoalsExpanded = true;
    bool m_pursuedExpanded = true;
    bool m_patched = false;
    QWidget *m_body = nullptr;
};

} // namespace halvo_ai_kavra_app::artifacts
