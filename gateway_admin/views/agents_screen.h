#pragma once

#include <QDateTime>
#include <optional>
#include <utility>

#include "gateway_admin/state/gateway_state.h"
#include "halvo_pluggable_ui/views/kit/create_once.h"
#include "halvo_pluggable_ui/views/kit/list_widgets_fwd.h"
#include "platform/interfaces/clipboard_clear_service.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>

class QStackedWidget;
class QTabBar;

namespace halvo_smart_forms {
class SmartForm;
}

namespace gateway_admin {

// Registers an agent: a form (name, description, "Register"), then the
// result with the one-time token and "Copy Token". The token lives only in
// this dialog.
class RegisterAgentDialog final : public QDialog
{
    Q_OBJECT
public:
    // The token is copied through `secrets`, which clears it again.
    RegisterAgentDialog(std::shared_ptr<GatewayProviders> providers,
                        std::shared_ptr<platform::ClipboardClearService> secrets, QWidget *parent = nullptr);

    halvo_smart_forms::SmartForm *form() const { return m_form; }
    bool showsResult() const;
    // Registers with the form's values; a failure leaves the form as it is
    // and passes to the caller.
    QCoro::Task<void> submit(Json values);

private:
    void showResult(const AgentRegistration &registration);

    std::shared_ptr<GatewayProviders> m_providers;
    std::shared_ptr<platform::ClipboardClearService> m_secrets;
    // A registration whose answer did not come may have made the agent; its
    // token is gone with the answer, so the same saved again looks first
    // and registers no second one.
    halvo_pluggable_ui::CreateOnce m_creates{this, u"gateway/agents"_qs};
    // The agent an earlier save registered whose token did not arrive (what
    // was sent, what stood before it went out): while it stands, the same
    // saved again (a second press, a retry) registers no other and says so
    // again.
    std::optional<std::pair<QString, halvo_pluggable_ui::CreateOnce::Earlier>> m_tokenLost;
    QStackedWidget *m_phases = nullptr;
    halvo_smart_forms::SmartForm *m_form = nullptr;
};

// The gateway's agents: "Recent (n)" (active in the last two hours) and
// "All (n)", newest activity first; register, switch active, delete.
class AgentsScreen final : public QWidget
{
    Q_OBJECT
public:
    AgentsScreen(std::shared_ptr<GatewayProviders> providers, std::shared_ptr<platform::ClipboardClearService> secrets,
                 const halvo_base::Clock &clock = halvo_base::SystemClock::instance(), QWidget *parent = nullptr);
    ~AgentsScreen() override;

    QTabBar *tabs() const { return m_tabs; }
    RegisterAgentDialog *registerDialog() const { return m_dialog; }

    void showRegisterDialog();
    // A failure is said on the screen (gatewayChange); the list then shows
    // what the service holds.
    QCoro::Task<void> setActive(Agent agent, bool active);
    QCoro::Task<void> confirmDelete(Agent agent);

private:
    void redraw();
    QWidget *makeTile(const Agent &agent, QWidget *parent);

    std::shared_ptr<GatewayProviders> m_providers;
    std::shared_ptr<platform::ClipboardClearService> m_secrets;
    const halvo_base::Clock &m_clock;
    halvo_pluggable_ui::LoadStateView *m_state = nullptr;
    QTabBar *m_tabs = nullptr;
    QStackedWidget *m_pages = nullptr;
    halvo_pluggable_ui::LoadStateView *m_listStates[2] = {};
    halvo_pluggable_ui::RowList *m_lists[2] = {};
    std::unique_ptr<AsyncFamily<Unit, QList<Agent>>::Watch> m_watch;
    QPointer<RegisterAgentDialog> m_dialog;
};

} // namespace gateway_admin
