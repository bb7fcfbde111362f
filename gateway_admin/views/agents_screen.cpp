/*
 * Lists the gateway's agents under Recent and All, and lets them be registered, switched on or off
 * and deleted. AgentsScreen watches the agents provider, and redraw builds both lists from the one
 * loaded list. Changes go to the AgentsContract and then invalidate the provider, so the tiles
 * follow the service instead of being patched. RegisterAgentDialog has two phases, the form and
 * then a result page with the new token. The token comes only with the answer to the registration,
 * so submit remembers a registration whose answer was lost and does not send the same values again
 * while that agent still stands.
 */
#include "gateway_admin/views/agents_screen.h"

#include "gateway_admin/models/gateway_formats.h"
#include "gateway_admin/services/gateway_contracts.h"
#include "gateway_admin/state/gateway_locator.h"
#include "gateway_admin/views/gateway_view_helpers.h"
#include "gateway_admin/views/status_badge.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_pluggable_ui/views/kit/dialog_save.h"
#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/css_color.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/list_widgets.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_smart_forms/views/smart_form.h"
#include "platform/net/failure_words.h"
#include "halvo_pluggable_ui/views/kit/dialog_awaiter.h"
#include "halvo_pluggable_ui/core/page_ways.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace gateway_admin {

using halvo_pluggable_ui::bubbleScheme;
using halvo_pluggable_ui::LoadStateView;
using halvo_pluggable_ui::MaterialIcon;
using halvo_pluggable_ui::RowList;

namespace {

// Only the name is required, with 2 to 128 characters: "A" is too short, "AI" is enough. The
// description may be left out.
Json registerAgentSchema()
{
    Json properties = Json::object();
    properties["name"] = Json{{"type", "string"},
                              {"title", "Agent Name"},
                              {"description", "E.g., \"Claude Code (my-project)\""},
                              {"minLength", 2},
                              {"maxLength", 128}};
    properties["description"] = Json{
        {"type", "string"}, {"title", "Description"}, {"description", "What does this agent do?"}, {"format", "textarea"}};
    return Json{{"type", "object"}, {"properties", properties}, {"required", Json::array({"name"})}};
}

QFont monospace(int pixelSize = 12)
{
    // The style hint lets Qt fall back to another fixed-width font where no family of this name is
    // installed.
    QFont font(u"monospace"_qs);
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(pixelSize);
    return font;
}

} // namespace

RegisterAgentDialog::RegisterAgentDialog(std::shared_ptr<GatewayProviders> providers,
                                         std::shared_ptr<platform::ClipboardClearService> secrets, QWidget *parent)
    : QDialog(parent)
    , m_providers(std::move(providers))
    , m_secrets(std::move(secrets))
{
    setObjectName(u"registerAgentDialog"_qs);
    setWindowTitle(u"Register Agent"_qs);
    setMaximumWidth(500);
    halvo_pluggable_ui::resizeOnScreen(this, {500, 420});
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    m_phases = new QStackedWidget(this);
    column->addWidget(m_phases);

    // The form is page 0 of m_phases. The result page is added only after a registration, which
    // showsResult relies on.
    auto *formPhase = new QWidget(m_phases);
    auto *formColumn = new QVBoxLayout(formPhase);
    formColumn->setContentsMargins(0, 0, 0, 0);
    formColumn->addWidget(gatewayHeading(u"Register Agent"_qs, formPhase));
    m_form = new halvo_smart_forms::SmartForm(registerAgentSchema(), Json::object(),
                                              halvo_smart_forms::SmartFormConfig::standard(), nullptr, formPhase);
    m_form->setSubmitLabel(u"Register"_qs);
    m_form->setShowSubmitButton(true);
    m_form->setSubmitAction([this](Json values) { return submit(std::move(values)); });
    m_form->addCancelButton(u"Cancel"_qs, [this] { reject(); });
    // Built on the form's own submit guard, so the dialog and the form's button go by the same
    // running submission.
    auto *save = new halvo_pluggable_ui::DialogSave(this, m_form->submitGuard());
    formColumn->addWidget(m_form, 1);
    addSaveFailureLine(save, formColumn, u"Could not register the agent."_qs, u"gateway_admin.agents"_qs);
    m_phases->addWidget(formPhase);
}

bool RegisterAgentDialog::showsResult() const
{
    // Index 1 exists only once showResult has added its page; until then the form at index 0 is
    // current and this is false.
    return m_phases->currentIndex() == 1;
}

HALVO_SUBMISSION_WAY("Register Agent");
// Works in three steps. It first settles whether an earlier registration of the same values, whose
// token was lost, still stands. It then sends through m_creates, which can tell a new registration
// from one already stored. Last it shows the token, or throws tokenLost if the agent exists
// without one.
QCoro::Task<void> RegisterAgentDialog::submit(Json values)
{
    // The dialog may be gone after any co_await. The providers and the contract are therefore held
    // as local copies, and members are touched only after a check of self.
    QPointer<RegisterAgentDialog> self(this);
    std::shared_ptr<GatewayProviders> providers = m_providers;
    std::shared_ptr<AgentsContract> agents = getIt().get<AgentsContract>();
    const QString name = halvo_base::readString(values, "name");
    const QString description = halvo_base::readString(values, "description");
    // The agents of this name and description. One that stood before a
    // registration went out is another one, however recent; one made since
    // is the one a registration that may have made it made, whatever the
    // service's clock says.
    const auto matching = [agents, name, description]() -> QCoro::Task<QStringList> {
        QStringList ids;
        for (const Agent &agent : co_await agents->getAll()) {
            // An agent stored without a description matches a form whose description was left
            // empty, as both compare as an empty string. Name and description must otherwise be
            // equal to the letter.
            if (agent.name == name && agent.description.value_or(QString()) == description)
                ids.append(agent.id);
        }
        co_return ids;
    };
    // Builds the error without throwing it, as two places below throw the same one: the repeated
    // submit and the first discovery.
    const auto tokenLost = [name] {
        return platform::WordedError(
            "the agent was registered by a save whose answer did not come",
            platform::Words(u"Der Agent „%1“ wurde beim vorigen Speichern registriert, aber sein Token kam nicht "
                            u"an und lässt sich nicht noch einmal zeigen. Bitte ihn in der Liste löschen und neu "
                            u"registrieren."_qs.arg(name),
                            u"The agent \"%1\" was registered by the earlier save, but its token did not arrive "
                            u"and cannot be shown again. Delete it in the list and register it anew."_qs.arg(name)));
    };
    // The dumped values are the key of this registration. Changing one letter of the description
    // makes it a different one, which the remembered loss does not hold back.
    const QString sent = QString::fromStdString(values.dump());
    // The same values were registered before and their token was lost. Say agent A stood before
    // that registration and it made B: while the list holds A and B, B is new against the earlier
    // reading and the submit is refused. Once B is deleted only A is left, the memory is cleared
    // and the registration goes out.
    if (m_tokenLost && m_tokenLost->first == sent) {
        // Copied out of the member, since the dialog and m_tokenLost with it may be destroyed
        // during the wait on the next line.
        const halvo_pluggable_ui::CreateOnce::Earlier earlier = m_tokenLost->second;
        if (earlier.anyNew(co_await matching()))
            throw tokenLost();
        if (!self)
            co_return;
        m_tokenLost.reset();
    }
    // The sending lambda fills this by reference. That holds because this coroutine's frame stays
    // alive while it awaits run.
    std::optional<AgentRegistration> registration;
    // Keeps the reading that the lookup was given, so that it can be stored in m_tokenLost after
    // run has returned.
    auto found = std::make_shared<halvo_pluggable_ui::CreateOnce::Earlier>();
    // Has to come before run: it names the reading of agents that stand before the registration
    // goes out, against which the lookup later tells old from new.
    m_creates.readingBefore(matching);
    const auto registered = co_await m_creates.run(
        sent,
        [matching, found](halvo_pluggable_ui::CreateOnce::Earlier earlier) -> QCoro::Task<bool> {
            *found = earlier;
            // An agent that matches but is missing from the earlier reading counts as made by the
            // registration whose answer did not come.
            co_return earlier.anyNew(co_await matching());
        },
        [agents, values, &registration]() -> QCoro::Task<void> {
            registration = co_await agents->registerAgent(values);
        });
    // Done before the throw and without asking for self. The agent exists in either case, and the
    // user who is told to delete it has to find it in the list, even if the dialog has closed.
    providers->agentsProvider.invalidate(Unit{});
    // The agent is stored, but this run received no registration and so has no token to show. The
    // values and the earlier reading are kept for the check at the top of the next submit.
    if (registered == halvo_pluggable_ui::CreateOnce::Result::foundStored) {
        if (self)
            self->m_tokenLost = std::make_pair(sent, *found);
        throw tokenLost();
    }
    // Only the sending lambda sets registration, so the result page appears only with a token in
    // hand.
    if (self && registration)
        self->showResult(*registration);
}

// Builds the result page from the registration and switches to it. The token is not kept in a
// member: it lives in the label and in the copy button's handler.
void RegisterAgentDialog::showResult(const AgentRegistration &registration)
{
    // The form's values are stored: leaving the result asks nothing.
    halvo_pluggable_ui::markTypedAsSaved(m_form);
    const auto &scheme = bubbleScheme();
    auto *page = new QWidget(m_phases);
    page->setObjectName(u"registrationResult"_qs);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *head = new QHBoxLayout;
    head->addWidget(gatewayIcon(MaterialIcon("check_circle"), GatewayColors::green(), 28, page));
    head->addWidget(gatewayHeading(u"Agent Registered"_qs, page));
    head->addStretch(1);
    column->addLayout(head);
    QLabel *id = gatewayText(u"Agent ID: "_qs + registration.agentId, page);
    id->setObjectName(u"registeredAgentId"_qs);
    id->setFont(monospace(13));
    id->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(id);

    auto *box = new QFrame(page);
    box->setObjectName(u"tokenBox"_qs);
    box->setStyleSheet(u"QFrame#tokenBox { border: 1px solid #FFB300; border-radius: 8px; background: rgba(255,179,0,0.08); }"_qs);
    auto *boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(12, 10, 12, 10);
    auto *warning = new QHBoxLayout;
    warning->addWidget(gatewayIcon(MaterialIcon("warning"), QColor(0xFF, 0x8F, 0x00), 18, box));
    warning->addWidget(gatewayText(u"Token (shown once — copy it now)"_qs, box, 13, QColor(0xE6, 0x51, 0x00)), 1);
    boxColumn->addLayout(warning);
    QLabel *token = gatewayText(registration.token, box);
    token->setObjectName(u"registeredToken"_qs);
    token->setFont(monospace(13));
    // A long token wraps inside the dialog's limited width instead of being cut off, and stays
    // selectable by mouse.
    token->setWordWrap(true);
    token->setTextInteractionFlags(Qt::TextSelectableByMouse);
    boxColumn->addWidget(token);
    column->addWidget(box);
    QLabel *note = gatewayText(u"The agent is inactive. Activate it in the Agents list when ready."_qs, page, 12,
                               scheme.onSurfaceVariant);
    note->setWordWrap(true);
    column->addWidget(note);
    column->addStretch(1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *copy = new QPushButton(u"Copy Token"_qs, page);
    copy->setObjectName(u"copyTokenButton"_qs);
    auto *done = new QPushButton(u"Done"_qs, page);
    done->setObjectName(u"doneButton"_qs);
    buttons->addWidget(copy);
    buttons->addWidget(done);
    column->addLayout(buttons);
    // The token is captured by the button alone; it goes with the dialog.
    const QString value = registration.token;
    connect(copy, &QPushButton::clicked, this, [this, value] {
        if (m_secrets)
            m_secrets->copySecret(value);
        halvo_pluggable_ui::MessageBar::show(this, u"Token copied to clipboard"_qs);
    });
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    // Appended after the form, so this page gets index 1 and showsResult turns true.
    m_phases->addWidget(page);
    m_phases->setCurrentWidget(page);
}

AgentsScreen::AgentsScreen(std::shared_ptr<GatewayProviders> providers,
                           std::shared_ptr<platform::ClipboardClearService> secrets,
                           const halvo_base::Clock &clock, QWidget *parent)
    : QWidget(parent)
    , m_providers(std::move(providers))
    , m_secrets(std::move(secrets))
    , m_clock(clock)
{
    setObjectName(u"gatewayAgentsScreen"_qs);
    QVBoxLayout *column = gatewayScreenColumn(this);
    auto *content = new QWidget(this);
    auto *contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(0, 0, 0, 0);
    // The zeros are placeholders; redraw writes the real counts once a list with agents has
    // loaded.
    m_tabs = gatewayTabs(u"agentTabs"_qs, {u"Recent (0)"_qs, u"All (0)"_qs}, content);
    QToolButton *add = addGatewayTabRow(contentColumn, m_tabs, u"registerAgent"_qs, u"Register Agent"_qs, content);
    connect(add, &QToolButton::clicked, this, &AgentsScreen::showRegisterDialog);
    m_pages = new QStackedWidget(content);
    const QString names[2] = {u"recentAgents"_qs, u"allAgents"_qs};
    const QString empties[2] = {u"No agents active or registered in the last 2 hours"_qs, u"No agents registered"_qs};
    // Each list has a view of its own for being empty while agents do exist, as when none of them
    // is recent. The outer m_state below covers the case of no agents at all and hides the tabs
    // with it.
    for (int i = 0; i < 2; ++i) {
        m_lists[i] = gatewayCardList(names[i], m_pages);
        m_listStates[i] = new LoadStateView(m_lists[i], {empties[i], std::nullopt, {}, {}}, m_pages);
        m_listStates[i]->setObjectName(names[i] + u"State"_qs);
        m_pages->addWidget(m_listStates[i]);
    }
    contentColumn->addWidget(m_pages, 1);
    // Switching tabs only turns the page. Both lists are filled on each redraw, so nothing has to
    // be loaded here.
    connect(m_tabs, &QTabBar::currentChanged, m_pages, &QStackedWidget::setCurrentIndex);

    // Wraps the tabs and both lists, because they share one provider and so load, fail or come up
    // empty together.
    m_state = new LoadStateView(content,
                                {u"No agents registered"_qs, MaterialIcon("smart_toy"), u"Register Agent"_qs,
                                 MaterialIcon("add")},
                                this);
    m_state->setObjectName(u"agentsState"_qs);
    connect(m_state, &LoadStateView::retryRequested, this, [this] { m_providers->agentsProvider.invalidate(Unit{}); });
    connect(m_state, &LoadStateView::emptyActionRequested, this, &AgentsScreen::showRegisterDialog);
    column->addWidget(m_state, 1);

    // The callback holds a QPointer, so a change reported after the screen is gone is dropped.
    QPointer<AgentsScreen> self(this);
    m_watch = m_providers->agentsProvider.watch(Unit{}, [self] {
        if (self)
            self->redraw();
    });
    // redraw dereferences m_watch without a check, so it may run only after the assignment above.
    redraw();
}

AgentsScreen::~AgentsScreen() = default;

void AgentsScreen::redraw()
{
    const QList<Agent> *agents = settledValue(m_state, &m_watch->state());
    // No settled value: the tiles and counts drawn last are left as they are.
    if (!agents)
        return;
    if (agents->isEmpty()) {
        m_state->showEmpty();
        return;
    }
    // Read once, so that every agent in the Recent filter is measured against the same moment.
    const QDateTime now = m_clock.now();
    QList<Agent> all = *agents;
    // Latest activity first. The sort is stable, so agents with equal activity keep the order the
    // provider gave them: 10:00, 12:00 (A), 12:00 (B) becomes A, B, then 10:00.
    std::stable_sort(all.begin(), all.end(), [](const Agent &a, const Agent &b) {
        return agentLastActivity(a) > agentLastActivity(b);
    });
    QList<Agent> recent;
    // Filters the sorted list, so Recent has the same order as All. With five agents of which two
    // are recent, the tabs read "Recent (2)" and "All (5)".
    std::copy_if(all.cbegin(), all.cend(), std::back_inserter(recent),
                 [&](const Agent &agent) { return isRecentAgent(agent, now); });
    m_tabs->setTabText(0, u"Recent (%1)"_qs.arg(recent.size()));
    m_tabs->setTabText(1, u"All (%1)"_qs.arg(all.size()));
    const QList<Agent> *lists[2] = {&recent, &all};
    // Index 0 is Recent and 1 is All, as in the tabs and pages. A recent agent gets two separate
    // tiles, one in each list.
    for (int i = 0; i < 2; ++i) {
        m_lists[i]->clear();
        for (const Agent &agent : *lists[i])
            m_lists[i]->addRow(makeTile(agent, m_lists[i]->rows()));
        // Only Recent can be empty here, since a load without agents has already returned above.
        if (lists[i]->isEmpty())
            m_listStates[i]->showEmpty();
        else
            m_listStates[i]->showContent();
    }
    m_state->showContent();
}

QWidget *AgentsScreen::makeTile(const Agent &agent, QWidget *parent)
{
    const auto &scheme = bubbleScheme();
    QFrame *card = gatewayCard(parent);
    card->setProperty("agentId", agent.id);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(14, 10, 10, 10);
    row->setSpacing(12);

    // A fixed 32 by 32 area with children placed by hand instead of by a layout, so the dot can
    // overlap the icon. The dot is 10 wide and starts at 22, which ends it exactly at the right
    // edge; its radius of 5 makes it round.
    auto *leading = new QWidget(card);
    leading->setFixedSize(32, 32);
    QLabel *robot = gatewayIcon(MaterialIcon("smart_toy"), agent.isActive ? GatewayColors::purple() : GatewayColors::grey(),
                                28, leading);
    robot->move(0, 2);
    if (isRecentAgent(agent, m_clock.now())) {
        auto *dot = new QLabel(leading);
        dot->setObjectName(u"recentDot"_qs);
        dot->setFixedSize(10, 10);
        dot->setStyleSheet(u"QLabel { background: %1; border-radius: 5px; border: 1px solid white; }"_qs.arg(
            halvo_pluggable_ui::cssColor(GatewayColors::green())));
        dot->move(22, 0);
    }
    row->addWidget(leading, 0, Qt::AlignTop);

    auto *text = new QVBoxLayout;
    text->setSpacing(2);
    text->addWidget(gatewayCardTitle(agent.displayName(), u"agentTitle"_qs, card));
    // With a themed name set, the plain name follows on a line of its own, unless it is empty.
    if (agent.themedName && !agent.name.isEmpty()) {
        QLabel *name = gatewayText(agent.name, card, 12, scheme.onSurfaceVariant);
        name->setObjectName(u"agentPlainName"_qs);
        text->addWidget(name);
    }
    QLabel *id = gatewayText(agent.id, card);
    id->setObjectName(u"agentId"_qs);
    id->setFont(monospace(12));
    text->addWidget(id);
    if (agent.description) {
        QLabel *description = gatewayText(*agent.description, card, 13);
        description->setObjectName(u"agentDescription"_qs);
        description->setWordWrap(true);
        text->addWidget(description);
    }
    QLabel *activity = gatewayText(agentActivityLine(agent, m_clock.now()), card, 12, scheme.onSurfaceVariant);
    activity->setObjectName(u"agentActivity"_qs);
    text->addWidget(activity);
    row->addLayout(text, 1);

    QPointer<AgentsScreen> self(this);
    QToolButton *remove = halvo_pluggable_ui::makeIconButton(u"deleteAgent"_qs, MaterialIcon("delete"),
                                                             u"Delete Agent"_qs, GatewayColors::red(), 20, card);
    // The agent is captured by value, because the next redraw replaces the list and this tile. The
    // slot cannot await, so the coroutine is started detached.
    connect(remove, &QToolButton::clicked, this, [self, agent] {
        if (self)
            halvo_log::runDetached(self->confirmDelete(agent));
    });
    row->addWidget(remove);
    row->addWidget(agent.isActive ? new StatusBadge(u"Active"_qs, GatewayColors::green(), card)
                                  : new StatusBadge(u"Inactive"_qs, GatewayColors::grey(), card));
    auto *toggle = new halvo_pluggable_ui::ToggleSwitch(card);
    toggle->setObjectName(u"agentActiveSwitch"_qs);
    toggle->setCheckable(true);
    toggle->setChecked(agent.isActive);
    toggle->setAccessibleName(u"Active"_qs);
    // The switch shows the last loaded list: a click asks the gateway and
    // puts the switch back until the reloaded list says otherwise.
    connect(toggle, &QAbstractButton::clicked, this, [self, agent, toggle](bool checked) {
        // The click has already flipped the switch, and checked holds the wanted state. For an
        // active agent, checked is false, the switch goes back to on and setActive is asked for
        // off. setChecked does not emit clicked, so this handler is not entered again.
        toggle->setChecked(agent.isActive);
        if (self)
            halvo_log::runDetached(self->setActive(agent, checked));
    });
    row->addWidget(toggle);
    return card;
}

HALVO_DIALOG_WAY({"registerAgentDialog", "gw-agents", "registerAgent"});
void AgentsScreen::showRegisterDialog()
{
    // The dialog gets the screen's own providers, so its invalidation after a registration reaches
    // the watch here and nothing has to be read back from the dialog.
    openGatewayDialog(m_dialog, [this] { return new RegisterAgentDialog(m_providers, m_secrets, this); });
}

QCoro::Task<void> AgentsScreen::setActive(Agent agent, bool active)
{
    // Held locally because the reload at the end also runs if the screen has gone while the change
    // was awaited.
    std::shared_ptr<GatewayProviders> providers = m_providers;
    const auto contract = getIt().get<AgentsContract>();
    const QString id = agent.id;
    // Hands over two steps: one sends the wanted state, the other looks whether it is already in
    // force. The id and "on" or "off" identify the decision, so switching on and switching off are
    // told apart.
    co_await gatewayChange(this, active ? u"Could not activate the agent."_qs : u"Could not deactivate the agent."_qs,
                           gatewayDecideOnce(
                               this, u"gateway agent switches"_qs, id, active ? u"on"_qs : u"off"_qs,
                               [contract, id, active] { return halvo_log::discardResult(contract->toggleActive(id, active)); },
                               [contract, id, active]() -> QCoro::Task<bool> {
                                   // The lookup compares the stored state with the wanted one. If
                                   // "off" was asked and the agent is stored as inactive, the
                                   // change counts as done.
                                   for (const Agent &stored : co_await contract->getAll()) {
                                       if (stored.id == id)
                                           co_return stored.isActive == active;
                                   }
                                   // An agent no longer in the list counts as not switched.
                                   co_return false;
                               }));
    // The switch shows what the service holds, whichever way it went.
    providers->agentsProvider.invalidate(Unit{});
}

QCoro::Task<void> AgentsScreen::confirmDelete(Agent agent)
{
    std::shared_ptr<GatewayProviders> providers = m_providers;
    // Nothing is sent before the user confirms. The question gives the id beside the display name,
    // so agents with the same name can be told apart.
    const bool go = co_await gatewayConfirm(
        this, u"Delete Agent"_qs,
        u"Delete \"%1\" (%2)? This also removes all grants, requests, and usage logs for this agent."_qs.arg(
            agent.displayName(), agent.id),
        u"Delete"_qs, true);
    if (!go)
        co_return;
    const auto contract = getIt().get<AgentsContract>();
    const QString id = agent.id;
    // Unlike setActive, this reloads the list only when gatewayChange reports success.
    if (co_await gatewayChange(this, u"Could not delete the agent."_qs,
                               gatewayDecideOnce(
                                   this, u"gateway agent deletions"_qs, id, u"delete"_qs,
                                   [contract, id] { return contract->deleteAgent(id); },
                                   [contract, id]() -> QCoro::Task<bool> {
                                       // The reverse of the lookup in setActive: finding the id
                                       // means the deletion has not happened, and only a full pass
                                       // without it counts as done.
                                       for (const Agent &stored : co_await contract->getAll()) {
                                           if (stored.id == id)
                                               co_return false;
                                       }
                                       co_return true;
                                   })))
        providers->agentsProvider.invalidate(Unit{});
}

} // namespace gateway_admin
