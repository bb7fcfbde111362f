#pragma once

#include "gateway_admin/state/gateway_state.h"
#include "halvo_pluggable_ui/views/kit/list_widgets_fwd.h"

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>

class QLabel;
class QStackedWidget;
class QTabBar;

namespace halvo_pluggable_ui {
class SubmitGuard;
}

namespace gateway_admin {

class ApproveDialog;

// The access requests: tabs "Pending" (the live pending list, with an orange
// badge of the pending count), "Approved" and "All" (the first 50 the
// gateway returns, fetched when first shown), and a Refresh button that
// fetches every list anew. Pending requests can be approved (through the
// approval dialog) or denied; the outcome is shown in a message bar.
class AccessRequestsScreen final : public QWidget
{
    Q_OBJECT
public:
    AccessRequestsScreen(std::shared_ptr<GatewayProviders> providers,
                         const halvo_base::Clock &clock = halvo_base::SystemClock::instance(),
                         QWidget *parent = nullptr);
    ~AccessRequestsScreen() override;

    QTabBar *tabs() const { return m_tabs; }
    // The approval dialog while it is open.
    ApproveDialog *openDialog() const { return m_dialog; }

    void refreshAll();
    QCoro::Task<void> approve(AccessRequest request);
    QCoro::Task<void> deny(AccessRequest request);

private:
    struct RequestList
    {
        halvo_pluggable_ui::LoadStateView *state = nullptr;
        halvo_pluggable_ui::RowList *rows = nullptr;
    };
    RequestList makeList(const QString &name, bool pending);
    void showTab(int index);
    void redraw(int index);
    void updateBadge();

    std::shared_ptr<GatewayProviders> m_providers;
    const halvo_base::Clock &m_clock;
    QTabBar *m_tabs = nullptr;
    QLabel *m_badge = nullptr;
    QStackedWidget *m_pages = nullptr;
    RequestList m_lists[3];
    std::unique_ptr<AsyncFamily<Unit, QList<AccessRequest>>::Watch> m_pending;
    std::unique_ptr<AsyncFamily<RequestFilter, QList<AccessRequest>>::Watch> m_approved;
    std::unique_ptr<AsyncFamily<RequestFilter, QList<AccessRequest>>::Watch> m_all;
    QPointer<ApproveDialog> m_dialog;
    // The cards' approvals and denials: one at a time, each sent once.
    halvo_pluggable_ui::SubmitGuard *m_decisions = nullptr;
};

} // namespace gateway_admin
