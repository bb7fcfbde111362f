#pragma once

#include "halvo_ai_kavra_app/artifacts/views/goals_common.h"

#include <QSet>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QLabel;
class QStackedWidget;
class QToolButton;

namespace halvo_ai_kavra_app::artifacts {

class GoalAddScreen;
class GoalDetailScreen;
struct GoalFormResult;

// The top-level goals grouped by tenant, with overdue counts; adds new
// top-level goals and opens the detail of a goal. While shown, the chat is
// pointed at the coordinator's main pane.
class GoalsRootScreen final : public QWidget
{
    Q_OBJECT
public:
    GoalsRootScreen(GoalServices services, QWidget *parent = nullptr);
    ~GoalsRootScreen() override;

    QCoro::Task<void> load();
    GoalAddScreen *addRootGoal();
    GoalDetailScreen *openDetail(const GoalRef &goal);
    QCoro::Task<bool> submitRootGoal(GoalFormResult result);

    bool loading() const { return m_loading; }
    const std::optional<QList<GoalRef>> &roots() const { return m_roots; }
    const std::optional<QString> &error() const { return m_error; }

signals:
    void loaded();
    void formOpened(GoalAddScreen *form);
    void detailOpened(GoalDetailScreen *detail);

private:
    void showBody();
    void patchContext();
    bool overdue(const Goal &goal) const;

    GoalServices m_services;
    std::optional<QList<GoalRef>> m_roots;
    std::shared_ptr<GoalKeyMap> m_keyMap = std::make_shared<GoalKeyMap>();
    std::optional<QString> m_error;
    bool m_loading = false;
    bool m_patched = false;
    // What the user opened and where they scrolled to, kept over reloads.
    QSet<QString> m_expandedTenants;
    std::optional<int> m_pendingScroll;
    QLabel *m_overdueBadge = nullptr;
    QToolButton *m_add = nullptr;
    QToolButton *m_reload = nullptr;
    QWidget *m_reloadSpinner = nullptr;
    QStackedWidget *m_body = nullptr;
};

} // namespace halvo_ai_kavra_app::artifacts
