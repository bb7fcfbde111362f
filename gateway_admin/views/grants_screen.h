#pragma once

#include "halvo_pluggable_ui/views/kit/create_once.h"

#include "gateway_admin/state/gateway_state.h"
#include "halvo_pluggable_ui/views/kit/list_widgets_fwd.h"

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

// The direct grant: the grant form over the loaded agents and services,
// "Create Grant"; closes once the gateway made the grant.
class CreateGrantDialog final : public QDialog
{
    Q_OBJECT
public:
    // After a create that may have stored the grant (see
    // halvo_pluggable_ui::CreateOnce), the same saved again, also from a
    // dialog opened anew, looks first.
    CreateGrantDialog(std::shared_ptr<GatewayProviders> providers, QWidget *parent = nullptr);
    ~CreateGrantDialog() override;

    // Null while the agents or services load or failed.
    halvo_smart_forms::SmartForm *form() const { return m_form; }
    QString statusText() const;
    // Creates the grant from the form's values; a failure leaves the dialog
    // open and passes to the caller.
    QCoro::Task<void> submit(Json values);

private:
    void redraw();

    std::shared_ptr<GatewayProviders> m_providers;
    QWidget *m_body = nullptr;
    class QScrollArea *m_scroll = nullptr;
    class QLabel *m_status = nullptr;
    halvo_smart_forms::SmartForm *m_form = nullptr;
    halvo_pluggable_ui::CreateOnce m_creates{this, u"gateway/grants"_qs};
    std::unique_ptr<AsyncFamily<Unit, QList<Agent>>::Watch> m_agents;
    std::unique_ptr<AsyncFamily<Unit, QList<Service>>::Watch> m_services;
};

// The gateway's grants: "Active" and "All (incl. revoked/expired)"; revoke an
// active grant, create a direct grant.
class GrantsScreen final : public QWidget
{
    Q_OBJECT
public:
    GrantsScreen(std::shared_ptr<GatewayProviders> providers,
                 const halvo_base::Clock &clock = halvo_base::SystemClock::instance(), QWidget *parent = nullptr);
    ~GrantsScreen() override;

    QTabBar *tabs() const { return m_tabs; }
    CreateGrantDialog *createDialog() const { return m_dialog; }
    void showCreateDialog();
    // Asks first; a failure passes to the caller and nothing is reloaded.
    QCoro::Task<void> confirmRevoke(Grant grant);

private:
    void watchTab(int index);
    void redraw(int index);
    QWidget *makeTile(const Grant &grant, QWidget *parent);

    std::shared_ptr<GatewayProviders> m_providers;
    const halvo_base::Clock &m_clock;
    QTabBar *m_tabs = nullptr;
    QStackedWidget *m_pages = nullptr;
    halvo_pluggable_ui::LoadStateView *m_states[2] = {};
    halvo_pluggable_ui::RowList *m_lists[2] = {};
    std::unique_ptr<AsyncFamily<GrantFilter, QList<Grant>>::Watch> m_watches[2];
    QPointer<CreateGrantDialog> m_dialog;
};

// After a grant changed: every grant list on show fetches anew.
void invalidateGrantLists(GatewayProviders &providers);

} // namespace gateway_admin
