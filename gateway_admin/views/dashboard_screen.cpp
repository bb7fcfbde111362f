/*
 * Shows the gateway's counts, its pending requests and its services on one scrolling page fed by
 * four provider watches. The constructor builds the widgets first and then starts the watches,
 * since a reported change leads to redraw, which writes into those widgets. redraw rewrites the
 * cards and rebuilds both lists from the states the watches hold, whichever of them changed. A
 * state is read the same way throughout: an error wins over a value, and neither means still
 * loading. The retry buttons only invalidate providers; the new state comes back through the
 * watches.
 */
#include "gateway_admin/views/dashboard_screen.h"

#include "gateway_admin/views/gateway_view_helpers.h"
#include "gateway_admin/views/status_badge.h"
#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/readable_measure.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/flow_layout.h"
#include "halvo_pluggable_ui/views/kit/list_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace gateway_admin {

using halvo_pluggable_ui::bubbleScheme;
using halvo_pluggable_ui::LoadStateView;
using halvo_pluggable_ui::makeIconLabel;
using halvo_pluggable_ui::MaterialIcon;
using halvo_pluggable_ui::setIconLabel;

namespace {

// Empties a list holder's column (its rows go once the current event is done).
QVBoxLayout *clearedColumn(QWidget *holder)
{
    // The cast is unchecked: it holds because both list holders come from dashboardListHolder,
    // which gives them a QVBoxLayout.
    auto *column = static_cast<QVBoxLayout *>(holder->layout());
    // takeAt moves the later items up, so index 0 is right until the column is empty. It also
    // gives up the layout item, which must be deleted here, while the row's widget is still a
    // child of the holder. That widget is hidden at once, so that old rows do not show among the
    // new ones until their deletion comes.
    while (QLayoutItem *item = column->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    return column;
}

QWidget *dashboardListHolder(const QString &name, QWidget *parent)
{
    auto *holder = new QWidget(parent);
    holder->setObjectName(name);
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    return holder;
}

// A card with a leading icon, title and subtitle, and trailing widgets.
QFrame *dashboardTile(MaterialIcon icon, const QColor &iconColor, const QString &title, const QString &subtitle,
                      QWidget *parent)
{
    QFrame *card = gatewayCard(parent);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(16);
    row->addWidget(makeIconLabel(icon, iconColor, 24, card));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel *titleLabel = gatewayElidedText(title, card, 15);
    titleLabel->setObjectName(u"tileTitle"_qs);
    // With the Ignored policy the text's own width does not count in the layout. A long name is
    // then cut short instead of pushing the card wider than the page, which has no horizontal
    // scroll bar.
    titleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(titleLabel);
    if (!subtitle.isEmpty()) {
        QLabel *subtitleLabel = gatewayElidedText(subtitle, card, 13, bubbleScheme().onSurfaceVariant);
        subtitleLabel->setObjectName(u"tileSubtitle"_qs);
        subtitleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        texts->addWidget(subtitleLabel);
    }
    // The texts take all spare width. Widgets that callers add to the card's layout afterwards,
    // such as status badges, therefore end up at the right edge.
    row->addLayout(texts, 1);
    return card;
}

} // namespace

DashboardScreen::DashboardScreen(std::shared_ptr<GatewayProviders> providers, const halvo_base::Clock &clock,
                                 QWidget *parent)
    : QScrollArea(parent)
    , m_providers(std::move(providers))
    , m_clock(clock)
{
    setObjectName(u"gatewayDashboard"_qs);
    // The content follows the viewport's width, so the cards wrap and the texts shorten instead of
    // scrolling sideways.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(this);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);

    if (QLabel *notice = gatewayNotConfiguredNotice(content))
        column->addWidget(notice);
    column->addWidget(gatewayHeading(u"Overview"_qs, content));
    auto *cards = new QWidget(content);
    auto *flow = new halvo_pluggable_ui::FlowLayout(cards, 16, 16);
    flow->setContentsMargins(0, 0, 0, 0);
    m_pendingCard = makeSummaryCard(u"pendingCard"_qs, u"Pending Requests"_qs, cards);
    m_servicesCard = makeSummaryCard(u"servicesCard"_qs, u"Services"_qs, cards);
    m_agentsCard = makeSummaryCard(u"agentsCard"_qs, u"Agents"_qs, cards);
    m_grantsCard = makeSummaryCard(u"grantsCard"_qs, u"Active Grants"_qs, cards);
    column->addWidget(cards);
    // The failures of the counts that have no list below.
    m_overviewState = new LoadStateView(new QWidget(content), {}, content);
    m_overviewState->setObjectName(u"overviewState"_qs);
    m_overviewState->showContent();
    column->addWidget(m_overviewState);

    column->addSpacing(12);
    column->addWidget(gatewayHeading(u"Pending Requests"_qs, content));
    m_pendingList = dashboardListHolder(u"dashboardPending"_qs, content);
    m_pendingState = new LoadStateView(m_pendingList, {}, content);
    m_pendingState->setObjectName(u"dashboardPendingState"_qs);
    column->addWidget(m_pendingState);
    column->addSpacing(12);
    column->addWidget(gatewayHeading(u"Services"_qs, content));
    m_servicesList = dashboardListHolder(u"dashboardServices"_qs, content);
    m_servicesState = new LoadStateView(m_servicesList, {}, content);
    m_servicesState->setObjectName(u"dashboardServicesState"_qs);
    column->addWidget(m_servicesState);
    column->addStretch(1);
    setWidget(halvo_pluggable_ui::readableMeasure(content));

    // makeSummaryCard gives each card the same green "approval" icon, so these three get their own
    // here. The pending card's icon is left to redrawCards, as its colour depends on the count.
    setIconLabel(m_servicesCard.icon, MaterialIcon("dns"), GatewayColors::blue(), 20);
    setIconLabel(m_agentsCard.icon, MaterialIcon("smart_toy"), GatewayColors::purple(), 20);
    setIconLabel(m_grantsCard.icon, MaterialIcon("key"), GatewayColors::teal(), 20);

    // The guarded pointer becomes null with the screen, so a change reported after that does
    // nothing.
    QPointer<DashboardScreen> self(this);
    const auto onChange = [self] {
        if (self)
            self->redraw();
    };
    // redraw reads all four watches, so each of them has to be stored before the direct call at
    // the end of the constructor.
    m_pending = m_providers->watchPendingRequests(onChange);
    m_services = m_providers->servicesProvider.watch({}, onChange);
    m_agents = m_providers->agentsProvider.watch({}, onChange);
    m_grants = m_providers->activeGrantsProvider.watch({}, onChange);
    // The handlers hold their own share of the providers and do no drawing themselves.
    connect(m_pendingState, &LoadStateView::retryRequested, this,
            [providers = m_providers] { providers->pendingRequestsStreamProvider.invalidate(Unit{}); });
    connect(m_servicesState, &LoadStateView::retryRequested, this,
            [providers = m_providers] { providers->servicesProvider.invalidate(Unit{}); });
    connect(m_overviewState, &LoadStateView::retryRequested, this, [self, providers = m_providers] {
        if (!self)
            return;
        // One retry button serves two lists, so only those that failed are invalidated. If the
        // grants failed and the agents loaded, the agents' count stays and is not fetched again.
        if (self->m_agents->state().error)
            providers->agentsProvider.invalidate(Unit{});
        if (self->m_grants->state().error)
            providers->activeGrantsProvider.invalidate(Unit{});
    });
    // The first drawing does not wait for a change: the cards show "..." or an already loaded
    // count from the start.
    redraw();
}

DashboardScreen::~DashboardScreen() = default;

DashboardScreen::SummaryCard DashboardScreen::makeSummaryCard(const QString &name, const QString &title,
                                                              QWidget *parent)
{
    QFrame *card = gatewayCard(parent);
    card->setObjectName(name);
    // The card's style sheet selects the frame by its object name, so the new name has to go into
    // the selector as well: "QFrame#gatewayCard" becomes "QFrame#pendingCard". Otherwise the card
    // would lose its background, border and rounded corners.
    card->setStyleSheet(card->styleSheet().replace(u"QFrame#gatewayCard"_qs, u"QFrame#"_qs + name));
    card->setFixedWidth(200);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(6);
    SummaryCard summary;
    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    summary.icon = makeIconLabel(MaterialIcon("approval"), GatewayColors::green(), 20, card);
    top->addWidget(summary.icon);
    QLabel *titleLabel = gatewayText(title, card, 13, bubbleScheme().onSurfaceVariant);
    top->addWidget(titleLabel, 1);
    column->addLayout(top);
    summary.value = gatewayText({}, card, 30);
    summary.value->setObjectName(u"cardValue"_qs);
    QFont bold = summary.value->font();
    bold.setWeight(QFont::Bold);
    summary.value->setFont(bold);
    column->addWidget(summary.value);
    summary.subtitle = gatewayText({}, card, 12, bubbleScheme().outline);
    summary.subtitle->setObjectName(u"cardSubtitle"_qs);
    // Cards without a subtitle keep the height of the others.
    summary.subtitle->setMinimumHeight(summary.subtitle->fontMetrics().height());
    column->addWidget(summary.subtitle);
    // The parent must already have a layout, which is why the constructor sets the flow layout
    // before it makes the first card. The returned struct holds plain pointers; the labels belong
    // to the card.
    parent->layout()->addWidget(card);
    return summary;
}

void DashboardScreen::redraw()
{
    redrawCards();
    redrawPending();
    redrawServices();
}

void DashboardScreen::redrawCards()
{
    // A count, and "All clear", only of a list that was read by its latest
    // load.
    const AsyncValue<QList<AccessRequest>> &pendingState = m_pending->state();
    // A state that has both a value and an error counts as failed: the card then shows "-" and
    // "Error" rather than the older count.
    if (pendingState.value && !pendingState.error) {
        const qsizetype pending = pendingState.value->size();
        setIconLabel(m_pendingCard.icon, MaterialIcon("approval"),
                     pending == 0 ? GatewayColors::green() : GatewayColors::orange(), 20);
        m_pendingCard.value->setText(QString::number(pending));
        m_pendingCard.subtitle->setText(pending == 0 ? u"All clear"_qs : u"Requires attention"_qs);
    } else {
        setIconLabel(m_pendingCard.icon, MaterialIcon("approval"), GatewayColors::grey(), 20);
        m_pendingCard.value->setText(pendingState.error ? u"-"_qs : u"..."_qs);
        m_pendingCard.subtitle->setText(pendingState.error ? u"Error"_qs : u"Loading"_qs);
    }

    // The large number is the size of the whole list, and the active records only go into the
    // subtitle: five services with three active give "5" and "3 active". The generic parameters
    // let one lambda serve lists of different record types. Without a subtitle the text is cleared
    // in all three cases.
    const auto countCard = [](SummaryCard &card, const auto &state, auto isActive, bool withSubtitle) {
        if (state.value && !state.error) {
            card.value->setText(QString::number(state.value->size()));
            qsizetype active = 0;
            for (const auto &record : *state.value)
                active += isActive(record) ? 1 : 0;
            card.subtitle->setText(withSubtitle ? u"%1 active"_qs.arg(active) : QString());
        } else if (state.error) {
            card.value->setText(u"-"_qs);
            card.subtitle->setText(withSubtitle ? u"Error"_qs : QString());
        } else {
            card.value->setText(u"..."_qs);
            card.subtitle->setText(withSubtitle ? u"Loading"_qs : QString());
        }
    };
    countCard(m_servicesCard, m_services->state(), [](const Service &service) { return service.isActive; }, true);
    countCard(m_agentsCard, m_agents->state(), [](const Agent &agent) { return agent.isActive; }, true);
    // This card has no subtitle, so its count of active records is not shown and the predicate can
    // be constant.
    countCard(m_grantsCard, m_grants->state(), [](const Grant &) { return true; }, false);

    // When both loads failed, their messages stand on separate lines in the one view. The retry
    // handler in the constructor tests the same two errors, so the two places have to be changed
    // together.
    QStringList failed;
    if (const auto &error = m_agents->state().error)
        failed << u"Error loading agents: "_qs + *error;
    if (const auto &error = m_grants->state().error)
        failed << u"Error loading active grants: "_qs + *error;
    if (failed.isEmpty())
        m_overviewState->showContent();
    else
        m_overviewState->showError(failed.join(u'\n'));
}

void DashboardScreen::redrawPending()
{
    // The old rows go before the state is examined, so the early returns for an error or a running
    // load leave no outdated requests in the holder.
    QVBoxLayout *column = clearedColumn(m_pendingList);
    const AsyncValue<QList<AccessRequest>> &state = m_pending->state();
    if (state.error) {
        m_pendingState->showError(u"Error loading requests: "_qs + *state.error);
        return;
    }
    if (!state.value) {
        m_pendingState->showLoading();
        return;
    }
    m_pendingState->showContent();
    // An empty list is a real answer here, since errors and unfinished loads have already
    // returned. Only then may the tile say that nothing is pending.
    if (state.value->isEmpty()) {
        QFrame *card = dashboardTile(MaterialIcon("check_circle"), GatewayColors::green(), u"No pending requests"_qs,
                                     {}, m_pendingList);
        card->setObjectName(u"noPendingCard"_qs);
        card->setStyleSheet(card->styleSheet().replace(u"QFrame#gatewayCard"_qs, u"QFrame#noPendingCard"_qs));
        column->addWidget(card);
        return;
    }
    for (const AccessRequest &request : *state.value) {
        QString subtitle = request.serviceLabel();
        // A service "Mail" with the reason "nightly sync" gives "Mail — nightly sync"; without a
        // reason the service stands alone.
        if (request.reason)
            subtitle += u" — "_qs + *request.reason;
        QFrame *card = dashboardTile(MaterialIcon("pending_actions"), GatewayColors::orange(), request.agentLabel(),
                                     subtitle, m_pendingList);
        card->layout()->addWidget(new StatusBadge(StatusBadge::requestStatus(request.status), card));
        column->addWidget(card);
    }
}

void DashboardScreen::redrawServices()
{
    // As with the requests, the rows are cleared first and rebuilt from the state, so no card is
    // kept from one drawing to the next.
    QVBoxLayout *column = clearedColumn(m_servicesList);
    const AsyncValue<QList<Service>> &state = m_services->state();
    if (state.error) {
        m_servicesState->showError(u"Error: "_qs + *state.error);
        return;
    }
    if (!state.value) {
        m_servicesState->showLoading();
        return;
    }
    m_servicesState->showContent();
    // An empty list leaves the holder empty; unlike the pending requests, the services have no
    // tile for that case.
    for (const Service &service : *state.value) {
        const QColor iconColor = service.isActive ? GatewayColors::blue() : GatewayColors::grey();
        QFrame *card = dashboardTile(MaterialIcon("dns"), iconColor, service.name, service.upstreamUrl, m_servicesList);
        // The id is attached to the card as a dynamic property, because the shown name need not
        // tell two services apart.
        card->setProperty("serviceId", service.id);
        card->layout()->addWidget(new StatusBadge(StatusBadge::protection(service.protectionMode), card));
        card->layout()->addWidget(service.isActive ? new StatusBadge(u"Active"_qs, GatewayColors::green(), card)
                                                   : new StatusBadge(u"Inactive"_qs, GatewayColors::grey(), card));
        column->addWidget(card);
    }
}

} // namespace gateway_admin
