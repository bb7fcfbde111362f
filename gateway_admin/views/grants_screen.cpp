/*
 * Draws the screen of a gateway's grants and the dialog that creates one. The screen has two tabs,
 * each backed by its own filtered list; a list is watched from the first time its tab is shown,
 * and a change of the watched state rebuilds that tab's cards. The dialog waits for agents and
 * services, then builds its form once. Creating and revoking both run as coroutines that can
 * outlast the widget that started them, so they hold their own references to the shared providers.
 * Both end by invalidating the grant lists, and that is how a change reaches the cards: no code
 * here edits a shown list directly.
 */
#include "gateway_admin/views/grants_screen.h"

#include "gateway_admin/models/gateway_formats.h"
#include "gateway_admin/models/gateway_schemas.h"
#include "gateway_admin/services/gateway_contracts.h"
#include "gateway_admin/state/gateway_locator.h"
#include "gateway_admin/views/gateway_view_helpers.h"
#include "gateway_admin/views/status_badge.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_pluggable_ui/views/kit/dialog_save.h"
#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/list_widgets.h"
#include "halvo_pluggable_ui/views/kit/state_marks.h"
#include "halvo_smart_forms/views/smart_form.h"
#include "halvo_pluggable_ui/views/kit/dialog_awaiter.h"
#include "halvo_pluggable_ui/core/page_ways.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace gateway_admin {

using halvo_pluggable_ui::bubbleScheme;
using halvo_pluggable_ui::LoadStateView;
using halvo_pluggable_ui::MaterialIcon;
using halvo_pluggable_ui::RowList;

namespace {

// An absent key, a value of another type and an empty string all give nullopt, so a cleared field
// counts as not filled in. The type is tested before get_ref, which throws on a value that is not
// a string. Text of blanks alone is kept as it is.
std::optional<QString> grantFormText(const Json &values, const char *key)
{
    const auto it = values.find(key);
    if (it == values.end() || !it->is_string() || it->get_ref<const std::string &>().empty())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

// A number with a fraction passes the test too and is cut toward zero, so 3.7 gives 3. A number
// typed as text, or a null, gives nullopt instead of 0, which keeps "no limit entered" apart from
// a limit of zero.
std::optional<qint64> grantFormInteger(const Json &values, const char *key)
{
    const auto it = values.find(key);
    if (it == values.end() || !it->is_number())
        return std::nullopt;
    return it->get<qint64>();
}

std::optional<double> grantFormReal(const Json &values, const char *key)
{
    const auto it = values.find(key);
    if (it == values.end() || !it->is_number())
        return std::nullopt;
    return it->get<double>();
}

// The id stands in when the name is absent, not when it is present but empty.
QString grantAgentLabel(const Grant &grant)
{
    return grant.agentName.value_or(grant.agentId);
}

QString grantServiceLabel(const Grant &grant)
{
    return grant.serviceName.value_or(grant.serviceId);
}

} // namespace

void invalidateGrantLists(GatewayProviders &providers)
{
    // Clears the lists of both filters, since one change can move a grant out of the active list
    // and alter its entry in the full one. The separate provider of active grants is not covered
    // by this call and needs its own.
    providers.grantsProvider.invalidateAll();
    providers.activeGrantsProvider.invalidate(Unit{});
}

CreateGrantDialog::CreateGrantDialog(std::shared_ptr<GatewayProviders> providers, QWidget *parent)
    : QDialog(parent)
    , m_providers(std::move(providers))
{
    setObjectName(u"createGrantDialog"_qs);
    setWindowTitle(u"Create Direct Grant"_qs);
    // As high as its form and the room of its save's failure line where
    // the screen has room: its button shows without scrolling on a large
    // screen.
    setMaximumWidth(500);
    halvo_pluggable_ui::resizeOnScreen(this, {500, 810});
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->addWidget(gatewayHeading(u"Create Direct Grant"_qs, this));
    m_body = new QWidget(this);
    auto *bodyColumn = new QVBoxLayout(m_body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    m_status = gatewayText(QString(), m_body, 0, bubbleScheme().error);
    m_status->setObjectName(u"grantDialogStatus"_qs);
    m_status->setWordWrap(true);
    halvo_pluggable_ui::markAsFailureDisplay(m_status);
    bodyColumn->addWidget(m_status);
    // redraw() finds this ring by its object name, so it must stay a descendant of m_body until
    // the form replaces it.
    bodyColumn->addWidget(gatewayProgress(m_body));
    // The form's place is laid out from the start, so that the form comes
    // into a view of its final size: a view that grows round a form it
    // already holds would show a scroll bar for a moment and keep the form
    // at the width it had without it.
    m_scroll = new QScrollArea(m_body);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    bodyColumn->addWidget(m_scroll, 1);
    column->addWidget(m_body, 1);
    QPointer<CreateGrantDialog> self(this);
    // Both watches share this callback, so whichever list arrives last triggers the building of
    // the form. The guarded pointer turns a late call into nothing once the dialog is gone.
    const auto changed = [self] {
        if (self)
            self->redraw();
    };
    m_agents = m_providers->agentsProvider.watch(Unit{}, changed);
    m_services = m_providers->servicesProvider.watch(Unit{}, changed);
    // Shows at once what was already loaded. It comes after both watches are set because redraw()
    // reads both.
    redraw();
}

CreateGrantDialog::~CreateGrantDialog() = default;

QString CreateGrantDialog::statusText() const
{
    return m_status->text();
}

// Runs at each change of either list and has four outcomes: the form exists and only the stale
// notice is updated; a list failed with nothing to fall back on; both lists are there and the form
// is built; or something is still loading and the ring stays.
void CreateGrantDialog::redraw()
{
    const auto &agents = m_agents->state();
    const auto &services = m_services->state();
    // Lists loaded before whose refresh failed still serve the form; that
    // they may be out of date is said above it.
    const auto sayStale = [&] {
        QString stale;
        if (agents.error)
            stale = u"The agents could not be refreshed (%1); the list may be out of date."_qs.arg(*agents.error);
        else if (services.error)
            stale = u"The services could not be refreshed (%1); the list may be out of date."_qs.arg(*services.error);
        m_status->setText(stale);
        // Hidden when empty, so that the line takes no room above the form.
        m_status->setVisible(!stale.isEmpty());
    };
    // The form is never rebuilt, since that would throw away what the user has typed. A later
    // refresh therefore does not change the choices it offers.
    if (m_form) {
        sayStale();
        return;
    }
    QWidget *progress = m_body->findChild<QWidget *>(u"gatewayProgress"_qs);
    // An error blocks the form only without an earlier value. With agents that have both a value
    // and an error, and services loaded, control goes on to build the form and sayStale() adds the
    // notice. When both lists failed, the agents' error is the one shown.
    if (agents.error && !agents.value) {
        m_status->setText(u"Error loading agents: "_qs + *agents.error);
    } else if (services.error && !services.value) {
        m_status->setText(u"Error loading services: "_qs + *services.error);
    } else if (agents.value && services.value) {
        delete progress;
        progress = nullptr;
        m_form = new halvo_smart_forms::SmartForm(buildGrantSchema(*agents.value, *services.value), Json::object(),
                                                  halvo_smart_forms::SmartFormConfig::standard(), nullptr, m_scroll);
        m_form->setSubmitLabel(u"Create Grant"_qs);
        m_form->setShowSubmitButton(true);
        // The values are moved into the coroutine's by-value parameter, so they live as long as
        // the submission does.
        m_form->setSubmitAction([this](Json values) { return submit(std::move(values)); });
        m_form->addCancelButton(u"Cancel"_qs, [this] { reject(); });
        auto *save = new halvo_pluggable_ui::DialogSave(this, m_form->submitGuard());
        m_scroll->setWidget(m_form);
        // The cast holds because m_body was given a QVBoxLayout in the constructor; the failure
        // line lands below the scroll area and stays in view while the form scrolls.
        addSaveFailureLine(save, qobject_cast<QVBoxLayout *>(m_body->layout()), u"Could not create the grant."_qs,
                           u"gateway_admin.grants"_qs);
        // Also clears a loading error left in the line by an earlier pass.
        sayStale();
        return;
    } else {
        return;
    }
    if (progress)
        progress->hide();
}

HALVO_SUBMISSION_WAY("Create Direct Grant");
QCoro::Task<void> CreateGrantDialog::submit(Json values)
{
    // Everything needed after the await is taken into locals first, as the dialog may be closed
    // and deleted while the request is under way.
    QPointer<CreateGrantDialog> self(this);
    std::shared_ptr<GatewayProviders> providers = m_providers;
    const std::shared_ptr<GrantsContract> grants = getIt().get<GrantsContract>();
    // The two ids fall back to an empty string, while the optional fields stay absent and are
    // passed on as such.
    const QString agentId = grantFormText(values, "agent_id").value_or(QString());
    const QString serviceId = grantFormText(values, "service_id").value_or(QString());
    const std::optional<QString> reason = grantFormText(values, "reason");
    const std::optional<qint64> ttl = grantFormInteger(values, "ttl_seconds");
    const std::optional<qint64> maxUses = grantFormInteger(values, "max_uses");
    const std::optional<double> budget = grantFormReal(values, "budget_amount");
    // The active grants that hold every value sent (a time to live as an
    // expiry). A grant that stood before the create went out is another one,
    // however recent; one made since is the one a create that may have
    // stored it made, whatever the service's clock says.
    const auto matching = [grants, agentId, serviceId, reason, ttl, maxUses, budget]() -> QCoro::Task<QStringList> {
        QStringList ids;
        for (const Grant &grant : co_await grants->getAll(true)) {
            // The expiry is compared by presence alone: with a time to live of 3600 any grant that
            // expires can match, without one only a grant that never expires. The other fields
            // must be equal, absent matching absent.
            if (grant.agentId == agentId && grant.serviceId == serviceId && grant.reason == reason
                && grant.expiresAt.has_value() == ttl.has_value() && grant.maxUses == maxUses
                && grant.budgetAmount == budget)
                ids.append(grant.id);
        }
        co_return ids;
    };
    // Set before run(), so that the ids standing before the create are known. If g1 matched before
    // and g1 and g2 match afterwards, g2 is new and the earlier create counts as done.
    m_creates.readingBefore(matching);
    co_await m_creates.run(
        QString::fromStdString(values.dump()),
        [matching](halvo_pluggable_ui::CreateOnce::Earlier earlier) -> QCoro::Task<bool> {
            co_return earlier.anyNew(co_await matching());
        },
        [grants, agentId, serviceId, reason, ttl, maxUses, budget]() -> QCoro::Task<void> {
            co_await grants->create(agentId, serviceId, reason, ttl, maxUses, budget);
        });
    // Reached only when the create went through, as a failure leaves by exception with the dialog
    // still open. The lists are refreshed even if the dialog has gone meanwhile, because the grant
    // exists either way.
    invalidateGrantLists(*providers);
    if (self)
        self->accept();
}

// The clock is kept by reference and must outlive the screen.
GrantsScreen::GrantsScreen(std::shared_ptr<GatewayProviders> providers, const halvo_base::Clock &clock, QWidget *parent)
    : QWidget(parent)
    , m_providers(std::move(providers))
    , m_clock(clock)
{
    setObjectName(u"gatewayGrantsScreen"_qs);
    QVBoxLayout *column = gatewayScreenColumn(this);
    m_tabs = gatewayTabs(u"grantTabs"_qs, {u"Active"_qs, u"All (incl. revoked/expired)"_qs}, this);
    QToolButton *add = addGatewayTabRow(column, m_tabs, u"createGrant"_qs, u"Create Direct Grant"_qs, this);
    connect(add, &QToolButton::clicked, this, &GrantsScreen::showCreateDialog);
    m_pages = new QStackedWidget(this);
    const QString names[2] = {u"activeGrants"_qs, u"allGrants"_qs};
    const QString empties[2] = {u"No active grants"_qs, u"No grants found"_qs};
    // The index ties tab, page, list, state view and watch together: 0 is the active grants, 1 is
    // all of them. A change in the order of the tabs must be made in these arrays and in the
    // filters too.
    for (int i = 0; i < 2; ++i) {
        m_lists[i] = gatewayCardList(names[i], m_pages);
        m_states[i] = new LoadStateView(m_lists[i], {empties[i], MaterialIcon("key"), {}, {}}, m_pages);
        m_states[i]->setObjectName(names[i] + u"State"_qs);
        connect(m_states[i], &LoadStateView::retryRequested, this,
                [this, i] { m_providers->grantsProvider.invalidate(GrantFilter{i == 0}); });
        m_pages->addWidget(m_states[i]);
    }
    column->addWidget(m_pages, 1);
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        m_pages->setCurrentIndex(index);
        watchTab(index);
    });
    // The bar already stood on its first tab before the signal was connected, so the first list
    // has to be started by hand.
    watchTab(0);
}

GrantsScreen::~GrantsScreen() = default;

void GrantsScreen::watchTab(int index)
{
    // The watch is made on the first visit and kept, so the full list is not watched until its tab
    // is opened, and switching back and forth adds no second watch.
    if (!m_watches[index]) {
        QPointer<GrantsScreen> self(this);
        m_watches[index] = m_providers->grantsProvider.watch(GrantFilter{index == 0}, [self, index] {
            if (self)
                self->redraw(index);
        });
    }
    redraw(index);
}

void GrantsScreen::redraw(int index)
{
    // On null the state view already shows loading or the failure, so the rows are left untouched
    // behind it.
    const QList<Grant> *grants = settledValue(m_states[index], &m_watches[index]->state());
    if (!grants)
        return;
    m_lists[index]->clear();
    for (const Grant &grant : *grants)
        m_lists[index]->addRow(makeTile(grant, m_lists[index]->rows()));
    if (grants->isEmpty())
        m_states[index]->showEmpty();
    else
        m_states[index]->showContent();
}

QWidget *GrantsScreen::makeTile(const Grant &grant, QWidget *parent)
{
    const auto &scheme = bubbleScheme();
    // Decided once per tile: it sets the icon's colour and whether a revoke button is made. A
    // grant that expires while on show keeps its look until the next redraw.
    const bool active = grant.isActive(m_clock);
    QFrame *card = gatewayCard(parent);
    card->setProperty("grantId", grant.id);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(14, 10, 10, 10);
    row->setSpacing(12);
    row->addWidget(gatewayIcon(MaterialIcon("key"), active ? GatewayColors::teal() : GatewayColors::grey(), 26, card),
                   0, Qt::AlignTop);
    // Made without a parent; the row takes ownership when the layout is added to it below.
    auto *text = new QVBoxLayout;
    text->setSpacing(2);
    text->addWidget(
        gatewayCardTitle(grantAgentLabel(grant) + u" → "_qs + grantServiceLabel(grant), u"grantTitle"_qs, card));
    if (grant.reason) {
        QLabel *reason = gatewayText(*grant.reason, card, 13);
        reason->setObjectName(u"grantReason"_qs);
        reason->setWordWrap(true);
        text->addWidget(reason);
    }
    QLabel *times = gatewayText(grantTimesLine(grant), card, 12, scheme.onSurfaceVariant);
    times->setObjectName(u"grantTimes"_qs);
    times->setWordWrap(true);
    text->addWidget(times);
    if (grant.budgetAmount) {
        QLabel *budget = gatewayText(u"Budget: "_qs + grant.budgetDisplay(), card, 12,
                                     grantBudgetLow(grant) ? GatewayColors::red() : scheme.onSurfaceVariant);
        budget->setObjectName(u"grantBudget"_qs);
        text->addWidget(budget);
    }
    row->addLayout(text, 1);
    row->addWidget(new StatusBadge(StatusBadge::grantStatus(grant, m_clock), card));
    if (active) {
        QToolButton *revoke = halvo_pluggable_ui::makeIconButton(u"revokeGrant"_qs, MaterialIcon("do_not_disturb_on"),
                                                                 u"Revoke"_qs, GatewayColors::red(), 20, card);
        QPointer<GrantsScreen> self(this);
        // The grant is captured by value, since a redraw can replace both the list it came from
        // and this tile while the question is still open.
        connect(revoke, &QToolButton::clicked, this, [self, grant] {
            if (self)
                halvo_log::runDetached(self->confirmRevoke(grant));
        });
        row->addWidget(revoke);
    }
    return card;
}

HALVO_DIALOG_WAY({"createGrantDialog", "gw-grants", "createGrant"});
void GrantsScreen::showCreateDialog()
{
    // m_dialog is a guarded pointer and turns null when the closed dialog is deleted, so the next
    // click makes a fresh one; while one is open, it is raised instead.
    openGatewayDialog(m_dialog, [this] { return new CreateGrantDialog(m_providers, this); });
}

QCoro::Task<void> GrantsScreen::confirmRevoke(Grant grant)
{
    std::shared_ptr<GatewayProviders> providers = m_providers;
    // Both names go into one arg() call, which fills the places in a single pass, so a name that
    // itself contains "%2" is not taken for a place to fill.
    const bool go = co_await gatewayConfirm(
        this, u"Revoke Grant?"_qs,
        u"Revoke access for %1 to %2?"_qs.arg(grantAgentLabel(grant), grantServiceLabel(grant)), u"Revoke"_qs, true);
    // Past this point the screen is known to be there still, as the answer is true only while the
    // parent exists; that is why it can be passed on below.
    if (!go)
        co_return;
    const auto contract = getIt().get<GrantsContract>();
    const QString id = grant.id;
    // A failed revoke comes back as false after being reported to the user, and the lists are then
    // not fetched again.
    if (co_await gatewayChange(this, u"Could not revoke the grant."_qs,
                               gatewayDecideOnce(
                                   this, u"gateway grant revocations"_qs, id, u"revoke"_qs,
                                   [contract, id] { return contract->revoke(id); },
                                   [contract, id]() -> QCoro::Task<bool> {
                                       // Asks for the unfiltered list, because a revoked grant has
                                       // to be found to read its revocation time. A grant that is
                                       // found without one, even if expired, does not count as
                                       // revoked.
                                       for (const Grant &stored : co_await contract->getAll(false)) {
                                           if (stored.id == id)
                                               co_return stored.revokedAt.has_value();
                                       }
                                       // A grant no longer listed leaves nothing to revoke, so it
                                       // counts as done.
                                       co_return true;
                                   })))
        invalidateGrantLists(*providers);
}

} // namespace gateway_admin
