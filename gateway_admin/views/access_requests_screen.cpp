/*
 * Shows the gateway's access requests in three tabs and lets the pending ones be approved or
 * denied. Each tab draws from a watch on the shared providers, and a change in the watched state
 * rebuilds that tab's cards through redraw. The pending watch starts with the screen, the other
 * two when their tab is first shown. The cards' buttons run approve and deny through one
 * SubmitGuard, and both send through a DecideOnce keyed by the request's id. After a decision the
 * pending list is invalidated rather than edited, so the cards follow what the providers load
 * next.
 */
#include "gateway_admin/views/access_requests_screen.h"

#include "gateway_admin/services/gateway_contracts.h"
#include "gateway_admin/state/gateway_locator.h"
#include "gateway_admin/views/approve_dialog.h"
#include "gateway_admin/views/gateway_view_helpers.h"
#include "gateway_admin/views/request_card.h"
#include "gateway_admin/views/status_badge.h"
#include "halvo_log/services/error_reporter.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/create_once.h"
#include "halvo_pluggable_ui/views/kit/dialog_awaiter.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/list_widgets.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/kit/submit_guard.h"
#include "halvo_pluggable_ui/core/page_ways.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace gateway_admin {

using halvo_pluggable_ui::LoadStateView;
using halvo_pluggable_ui::MaterialIcon;
using halvo_pluggable_ui::MessageBar;
using halvo_pluggable_ui::RowList;

namespace {

// Where the register keeps the decisions on access requests, by request id.
QString decisionsTarget()
{
    return u"access-request decisions"_qs;
}

// The request's decision as it stands: "approve" for one approved, "deny"
// for one denied, none while it is pending (or gone).
QCoro::Task<std::optional<QString>> decidedAs(QString id)
{
    // The lists are fetched one after the other, and the denied one only if the id is not among
    // the approved. An id in neither gives nullopt.
    auto contract = getIt().get<RequestsContract>();
    for (const RequestStatus status : {RequestStatus::approved, RequestStatus::denied}) {
        for (const AccessRequest &request : co_await contract->getAll(status, 200)) {
            if (request.id == id)
                co_return status == RequestStatus::approved ? u"approve"_qs : u"deny"_qs;
        }
    }
    co_return std::nullopt;
}

// Approvals and denials of one request go out once: after one whose answer
// did not come, the next looks at the request first, and one decided
// already is said as what it is.
halvo_pluggable_ui::DecideOnce requestDecision(const QWidget *page, const QString &id)
{
    // Approve and deny use the same target and id, so the two decisions on one request share one
    // register entry. The lookup ignores its argument and answers true for either outcome, so a
    // denial also stops at a request that was approved meanwhile.
    halvo_pluggable_ui::DecideOnce decision(page, decisionsTarget(), id);
    decision.lookingUpOn(gatewayMaySayDecidedAlready).lookingUp([id](const auto &) -> QCoro::Task<bool> {
        co_return (co_await decidedAs(id)).has_value();
    });
    return decision;
}

// What a decision found taken says.
QString foundDecided(const QString &decided, const QString &pair)
{
    return (decided == u"deny" ? u"Denied already: "_qs : u"Approved already: "_qs) + pair;
}

// Each index is at once the tab's position, its page in m_pages and its slot in m_lists, so the
// three must keep the same order.
constexpr int kPendingTab = 0;
constexpr int kApprovedTab = 1;
constexpr int kAllTab = 2;

QString requestPair(const AccessRequest &request)
{
    return request.agentLabel() + u" → "_qs + request.serviceLabel();
}

} // namespace

AccessRequestsScreen::AccessRequestsScreen(std::shared_ptr<GatewayProviders> providers, const halvo_base::Clock &clock,
                                           QWidget *parent)
    : QWidget(parent)
    , m_providers(std::move(providers))
    , m_clock(clock)
    , m_decisions(new halvo_pluggable_ui::SubmitGuard(this))
{
    setObjectName(u"gatewayRequestsScreen"_qs);
    QVBoxLayout *column = gatewayScreenColumn(this);
    column->setSpacing(0);

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(8, 4, 8, 0);
    m_tabs = gatewayTabs(u"requestTabs"_qs, {u"Pending"_qs, u"Approved"_qs, u"All"_qs}, this);
    m_badge = new QLabel(m_tabs);
    m_badge->setObjectName(u"pendingBadge"_qs);
    m_badge->setAlignment(Qt::AlignCenter);
    m_badge->setStyleSheet(u"QLabel { background-color: #FB8C00; color: white; border-radius: 9px;"
                           " padding: 0px 6px; font-size: 11px; font-weight: 600; min-width: 8px; }"_qs);
    m_badge->setFixedHeight(18);
    m_badge->hide();
    m_tabs->setTabButton(kPendingTab, QTabBar::RightSide, m_badge);
    bar->addWidget(m_tabs);
    bar->addStretch(1);
    QToolButton *refresh = halvo_pluggable_ui::makeIconButton(u"refreshRequests"_qs, MaterialIcon("refresh"),
                                                              u"Refresh"_qs, QColor(), 22, this);
    connect(refresh, &QToolButton::clicked, this, &AccessRequestsScreen::refreshAll);
    bar->addWidget(refresh);
    column->addLayout(bar);

    m_pages = new QStackedWidget(this);
    // makeList appends its page to m_pages, so these calls have to run in tab order: pending
    // becomes page 0, approved 1, all 2.
    m_lists[kPendingTab] = makeList(u"pendingList"_qs, true);
    m_lists[kApprovedTab] = makeList(u"approvedList"_qs, false);
    m_lists[kAllTab] = makeList(u"allList"_qs, false);
    column->addWidget(m_pages, 1);

    // The watch callbacks hold a QPointer instead of this, so a notice that arrives after the
    // screen is gone does nothing.
    QPointer<AccessRequestsScreen> self(this);
    m_pending = m_providers->watchPendingRequests([self] {
        if (self) {
            self->redraw(kPendingTab);
            self->updateBadge();
        }
    });
    // Connected only now: QTabBar reports a current tab while its tabs are being added, and
    // showTab needs the pages and lists. The first tab is therefore shown by hand below.
    connect(m_tabs, &QTabBar::currentChanged, this, &AccessRequestsScreen::showTab);
    showTab(kPendingTab);
    redraw(kPendingTab);
    updateBadge();
}

AccessRequestsScreen::~AccessRequestsScreen() = default;

// The LoadStateView around the rows becomes the page, not the rows themselves, so a message can
// take the place of the cards. Its object name is derived: "pendingList" gives "pendingListState".
AccessRequestsScreen::RequestList AccessRequestsScreen::makeList(const QString &name, bool pending)
{
    RequestList list;
    list.rows = gatewayCardList(name, m_pages, 12);
    LoadStateView::Empty empty{pending ? u"No pending requests"_qs : u"No requests found"_qs,
                               pending ? MaterialIcon("check_circle_outline") : MaterialIcon("inbox"), {}, {}};
    list.state = new LoadStateView(list.rows, empty, m_pages);
    list.state->setObjectName(name + u"State"_qs);
    // A failed list offers its retry beside its words, as the Refresh button.
    connect(list.state, &LoadStateView::retryRequested, this, &AccessRequestsScreen::refreshAll);
    m_pages->addWidget(list.state);
    return list;
}

// Starts the watch of the Approved or All tab on its first visit and keeps it as long as the
// screen lives. A later visit finds the watch set and only redraws from its state.
void AccessRequestsScreen::showTab(int index)
{
    m_pages->setCurrentIndex(index);
    QPointer<AccessRequestsScreen> self(this);
    if (index == kApprovedTab && !m_approved) {
        m_approved = m_providers->accessRequestsProvider.watch(RequestFilter{RequestStatus::approved}, [self] {
            if (self)
                self->redraw(kApprovedTab);
        });
    }
    if (index == kAllTab && !m_all) {
        m_all = m_providers->accessRequestsProvider.watch(RequestFilter{}, [self] {
            if (self)
                self->redraw(kAllTab);
        });
    }
    redraw(index);
}

void AccessRequestsScreen::redraw(int index)
{
    const AsyncValue<QList<AccessRequest>> *state = nullptr;
    if (index == kPendingTab && m_pending)
        state = &m_pending->state();
    else if (index == kApprovedTab && m_approved)
        state = &m_approved->state();
    else if (index == kAllTab && m_all)
        state = &m_all->state();
    RequestList &list = m_lists[index];
    const QList<AccessRequest> *requests = settledValue(list.state, state);
    // Without a settled value the method leaves before clear, so cards already drawn stay in
    // place.
    if (!requests)
        return;
    list.rows->clear();
    for (const AccessRequest &request : *requests) {
        std::function<void()> onApprove;
        std::function<void()> onDeny;
        // The status decides, not the tab: a pending request gets its handlers under All as well.
        // For a decided one both functions stay empty.
        if (request.status == RequestStatus::pending) {
            // The request is captured by value, because the list it came from may be replaced
            // before the button is clicked.
            onApprove = [this, request] { m_decisions->run([this, request] { return approve(request); }); };
            onDeny = [this, request] { m_decisions->run([this, request] { return deny(request); }); };
        }
        auto *card = new RequestCard(request, onApprove, onDeny, m_clock, list.rows->rows());
        // Every card's buttons join the one guard, so a decision running on one card counts for
        // the buttons of the others too. A card without these buttons adds nothing.
        for (const QString &name : {u"approveButton"_qs, u"denyButton"_qs}) {
            if (auto *button = card->findChild<QPushButton *>(name))
                m_decisions->addControl(button);
        }
        list.rows->addRow(card);
    }
    if (requests->isEmpty())
        list.state->showEmpty();
    else
        list.state->showContent();
}

void AccessRequestsScreen::updateBadge()
{
    showPendingRequestsBadge(m_badge, *m_providers);
}

void AccessRequestsScreen::refreshAll()
{
    m_providers->pendingRequestsStreamProvider.invalidate(Unit{});
    m_providers->accessRequestsProvider.invalidateAll();
}

QCoro::Task<void> AccessRequestsScreen::deny(AccessRequest request)
{
    // The screen can be destroyed while the answer is awaited, so self is checked before a member
    // is touched again. The request is taken by value for the same reason: the coroutine keeps its
    // own copy.
    QPointer<AccessRequestsScreen> self(this);
    halvo_pluggable_ui::DecideOnce decision = requestDecision(this, request.id);
    halvo_pluggable_ui::DecideOnce::Outcome outcome;
    try {
        outcome = co_await decision.run(u"deny"_qs, [id = request.id]() -> QCoro::Task<void> {
            auto contract = getIt().get<RequestsContract>();
            co_await contract->deny(id);
        });
    } catch (...) {
        // Called inside the handler, while the exception is still the current one.
        const QString failure = halvo_log::reportedFailure(u"gateway_admin.access_requests"_qs, {}, platform::Language::english);
        if (self)
            MessageBar::showFailure(self, u"Denying the request: "_qs + failure, GatewayColors::red());
        co_return;
    }
    if (!self)
        co_return;
    m_providers->pendingRequestsStreamProvider.invalidate(Unit{});
    // foundDone means the request had been decided before this call. The earlier decision may be
    // the opposite one, so the words come from outcome.found and not from the button pressed.
    if (outcome.result == halvo_pluggable_ui::DecideOnce::Result::foundDone)
        MessageBar::show(this, foundDecided(outcome.found, requestPair(request)));
    else
        MessageBar::show(this, u"Denied: "_qs + requestPair(request));
}

HALVO_DIALOG_WAY({"approveDialog", "gw-requests", "approveButton"});
QCoro::Task<void> AccessRequestsScreen::approve(AccessRequest request)
{
    QPointer<AccessRequestsScreen> self(this);
    // One approval dialog at a time: a second call while m_dialog is set ends without doing
    // anything.
    if (m_dialog)
        co_return;
    auto *dialog = new ApproveDialog(request, this);
    // The dialog must outlive its closing, since this coroutine still waits on it and deletes it
    // itself further down.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    // The register of the screen's shell, not of the dialog's own window.
    const auto found = std::make_shared<std::optional<QString>>();
    dialog->setSave([page = QPointer<AccessRequestsScreen>(this), found, id = request.id](ApproveResult choice) -> QCoro::Task<void> {
        // Thrown rather than returned, because a plain return would look like a save that went
        // through.
        if (!page)
            throw std::logic_error("a decision whose page is gone");
        halvo_pluggable_ui::DecideOnce decision = requestDecision(page, id);
        const halvo_pluggable_ui::DecideOnce::Outcome outcome =
            co_await decision.run(u"approve"_qs, [id, choice]() -> QCoro::Task<void> {
                auto contract = getIt().get<RequestsContract>();
                co_await contract->approve(id, choice.maxUses, choice.budget);
            });
        // Carries an earlier decision out of the dialog's save to the message below. It stays
        // empty when this approval was the one that counted.
        if (outcome.result == halvo_pluggable_ui::DecideOnce::Result::foundDone)
            *found = outcome.found;
    });
    m_dialog = dialog;
    // open returns at once; the wait for the user happens in the next statement, with the event
    // loop still running.
    dialog->open();
    const std::optional<int> finished = co_await halvo_pluggable_ui::DialogFinished{dialog};
    if (!self)
        co_return;
    if (m_dialog)
        m_dialog->deleteLater();
    // deleteLater destroys the dialog only later, so the pointer is cleared by hand. Otherwise an
    // approval started before that would stop at the check above.
    m_dialog = nullptr;
    // An empty optional also compares unequal to Accepted, so a wait that ended without a result
    // is treated like a cancel.
    if (finished != QDialog::Accepted)
        co_return;
    m_providers->pendingRequestsStreamProvider.invalidate(Unit{});
    // An approval affects the grants as well as the requests, so both are fetched anew; a denial
    // invalidates the pending list alone.
    m_providers->activeGrantsProvider.invalidate(Unit{});
    if (*found)
        MessageBar::show(this, foundDecided(**found, requestPair(request)), GatewayColors::green());
    else
        MessageBar::show(this, u"Approved: "_qs + requestPair(request), GatewayColors::green());
}

} // namespace gateway_admin
