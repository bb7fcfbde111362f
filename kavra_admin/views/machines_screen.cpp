/*
 * Shows a tree of machines, sessions and windows beside the terminal pane of the chosen window.
 * The selection lives in three optionals, and the loaders and tap handlers change them and then
 * call refresh(), which rebuilds the tree and brings the pane area into line. Choosing a machine
 * loads its sessions and choosing a session loads its windows; where there is exactly one, the
 * next step is taken without a tap. Answers can arrive after the selection has moved on, so the
 * session and window loaders check a ticket after waiting, before they write anything.
 */
#include "kavra_admin/views/machines_screen.h"
#include "halvo_log/services/error_reporter.h"

#include "halvo_base/text/count_text.h"
#include "halvo_log/models/caught_error.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_log_views/views/log_and_show_error.h"
#include "halvo_pluggable_ui/core/page_ways.h"
#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/progress_ring.h"
#include "halvo_pluggable_ui/views/kit/screen_language.h"
#include "halvo_pluggable_ui/views/kit/state_marks.h"
#include "kavra_admin/models/fleet_texts.h"
#include "kavra_admin/services/kavra_api_client.h"
#include "kavra_admin/views/fleet_widgets.h"
#include "kavra_admin/views/tmux_pane_view.h"
#include "kavra_admin/views/tmux_view_helpers.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <stdexcept>

namespace kavra_admin {

using halvo_base::Json;
using halvo_base::toStdString;
using namespace halvo_pluggable_ui;

namespace {

// Indent added per depth of the tree: sessions stand at 20, windows at 2 * 20 = 40.
constexpr int kLevel = 20;

QFont boldIf(QFont font, bool bold)
{
    font.setBold(bold);
    return font;
}

} // namespace

HALVO_PAGE_WAY({"splitDetailPage", "kavra-machines", "coordinatorRow", true});
// The tree, the pane area and the split body must all exist before the refresh() at the end, which
// uses each of them without a null check.
MachinesScreen::MachinesScreen(FleetScreenServices services, QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
{
    setObjectName(u"machinesScreen"_qs);
    // The screen speaks English, also where no plug-in places it.
    setPageLanguage(this, PageLanguage::english);
    const ColorScheme &scheme = bubbleScheme();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new FleetHeader(u"machineCount"_qs, this);
    m_count = header->label();
    QToolButton *outbox =
        makeTmuxIconButton(u"outboxButton"_qs, MaterialIcon("inbox"), u"Worker Outbox"_qs, {}, 20, header);
    // The callback is optional, and calling an empty std::function would throw. No machine is
    // passed, as this button belongs to the whole screen.
    connect(outbox, &QToolButton::clicked, this, [this] {
        if (m_services.host.openOutbox)
            m_services.host.openOutbox(this, std::nullopt);
    });
    header->addControl(outbox);
    QToolButton *reload =
        makeTmuxIconButton(u"reloadMachines"_qs, MaterialIcon("refresh"), u"Reload machines"_qs, {}, 20, header);
    connect(reload, &QToolButton::clicked, this, [this] { halvo_log::runDetached(loadMachines()); });
    header->addControl(reload);
    column->addWidget(header);
    column->addWidget(fleetDivider(Qt::Horizontal, this));

    m_tree = new FleetRowList(u"machineTree"_qs);
    m_treeState = new FleetLoadState(m_tree, {u"No machines"_qs, std::nullopt, {}, std::nullopt});
    m_treeState->setObjectName(u"machineTreeState"_qs);
    connect(m_treeState, &FleetLoadState::retryRequested, this, [this] { halvo_log::runDetached(loadMachines()); });

    m_paneArea = new QStackedWidget;
    m_paneArea->setObjectName(u"paneArea"_qs);
    auto *hint = new QLabel(u"Select machine → session → window to view its snapshot."_qs, m_paneArea);
    hint->setObjectName(u"paneHint"_qs);
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    setTextColor(hint, scheme.outline);
    // The hint has to be added first: refreshPaneArea() switches by number, 0 for the hint and 1
    // for the pane host.
    m_paneArea->addWidget(hint);
    m_paneHost = new QWidget(m_paneArea);
    auto *hostLayout = new QVBoxLayout(m_paneHost);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    m_paneArea->addWidget(m_paneHost);

    m_body = new FleetSplitBody(kWideBreakpoint, kTreeWidth, m_treeState, m_paneArea, this);
    m_body->setObjectName(u"machinesBody"_qs);
    // Leaving the terminal's page asks about its composer's draft; the draft
    // itself is kept per pane target, also where a tap on another row
    // replaces the pane.
    m_body->askBeforeClosingPage();
    column->addWidget(m_body, 1);

    refresh();
    halvo_log::runDetached(loadMachines());
}

MachinesScreen::~MachinesScreen() = default;

// Reloads only the list of machines. With a machine already selected, its sessions, its windows
// and the open pane stay as they are.
QCoro::Task<void> MachinesScreen::loadMachines()
{
    m_loading = true;
    m_error.reset();
    refresh();
    // The screen may be destroyed during the wait, so self is tested before any member is used
    // again. The local client pointer keeps the client alive for the call itself.
    QPointer self(this);
    const std::shared_ptr<const KavraApiClient> client = m_services.pane.client;
    QList<Machine> machines;
    std::optional<QString> failure;
    try {
        machines = co_await client->listMachines();
    } catch (...) {
        failure = halvo_log::reportedFailure(u"kavra_admin.machines"_qs, u"Failed to load machines."_qs,
                                            platform::Language::english);
    }
    if (!self)
        co_return;
    m_loading = false;
    if (failure) {
        // The previous list is kept for the next load; the failure takes
        // its place and its count.
        m_error = failure;
        refresh();
        co_return;
    }
    m_machines = std::move(machines);
    refresh();
    // Only a screen without a selection picks the first machine. If that machine has one session
    // with one window, this single call goes on through selectSession() and ends with a pane.
    if (!m_machines.isEmpty() && !m_selectedMachine)
        co_await selectMachine(m_machines.first());
}

// The machine is taken by value because the coroutine outlives its caller's argument: a reference
// into m_machines would dangle once a reload replaced the list. Everything below the machine is
// cleared before the wait, so the former machine's sessions never stand under the new one and its
// pane goes at once. Choosing the selected machine again therefore loads its sessions anew.
QCoro::Task<void> MachinesScreen::selectMachine(Machine machine)
{
    m_selectedMachine = machine;
    m_sessions.reset();
    m_sessionsError.reset();
    m_selectedSession.reset();
    m_windows.reset();
    m_selectedWindow.reset();
    const halvo_pluggable_ui::LoadTicket ticket = m_machineLoads.start(this);
    // A window load still running for the former machine must not fill m_windows for this one.
    m_sessionLoads.cancel();
    refresh();
    const std::shared_ptr<const KavraApiClient> client = m_services.pane.client;
    QList<Json> sessions;
    std::optional<QString> failure;
    try {
        sessions = co_await client->listTmuxSessions(machine.name);
    } catch (...) {
        failure = halvo_log::reportedFailure(u"machines.list_sessions"_qs,
                                            u"Failed to load the tmux sessions of %1."_qs.arg(machine.name),
                                            platform::Language::english);
    }
    if (!ticket)
        co_return;
    // A failure reads in the tree where the sessions would stand.
    m_sessionsError = failure;
    // Set after a failure too, then as an empty list. addSessionRows() takes a missing list for a
    // running load and checks that before the error, so without this line the progress ring would
    // stay and the error text would never show.
    m_sessions = sessions;
    refresh();
    if (sessions.size() == 1)
        co_await selectSession(halvo_base::readString(sessions.first(), "name"));
}

// Loads the windows of a session of the selected machine. m_windows is empty, as opposed to an
// empty list, until the answer is in, which the tree shows as a working row.
QCoro::Task<void> MachinesScreen::selectSession(QString name)
{
    if (!m_selectedMachine)
        co_return;
    m_selectedSession = name;
    m_windows.reset();
    m_selectedWindow.reset();
    const halvo_pluggable_ui::LoadTicket ticket = m_sessionLoads.start(this);
    refresh();
    const std::shared_ptr<const KavraApiClient> client = m_services.pane.client;
    // Copied before the wait, since m_selectedMachine can change while the call is out; the error
    // report below needs the name that was asked for.
    const QString machine = m_selectedMachine->name;
    QList<Json> windows;
    // Holds the exception beyond its handler, so that the ticket can be checked before a dialog
    // opens. A failure of a load that has been overtaken is dropped without one.
    std::optional<halvo_log::CaughtError> failure;
    try {
        windows = co_await client->listAgents(machine, name);
    } catch (...) {
        failure = halvo_log::CaughtError::current();
    }
    if (!ticket)
        co_return;
    if (failure) {
        // Nothing opens; the tree stands as before the tap, and the error
        // dialog says what failed (its details and the log keep the rest).
        m_selectedSession.reset();
        refresh();
        const QString message = inScreenLanguage(this, u"Konnte tmux-Windows für Session \"%1\" nicht laden."_qs,
                                                 u"Could not load the tmux windows of session \"%1\"."_qs)
                                    .arg(name);
        const Json extra{{"machine", toStdString(machine)}, {"session", toStdString(name)}};
        halvo_log::runDetached(halvo_log_views::logAndShowError(this, m_services.pane.clipboard, message, *failure,
                                                                u"machines.list_windows"_qs, std::nullopt, extra));
        co_return;
    }
    m_windows = windows;
    // A session counted with one window gets no window rows in the tree, so its window is chosen
    // here. With two or more nothing is chosen, and the pane area keeps its hint until a row is
    // tapped.
    if (windows.size() == 1) {
        if (const auto window = tmuxWindowName(windows.first()))
            m_selectedWindow = *window;
    }
    refresh();
}

// Needs no load: with machine and session already set, the window completes the target and
// refresh() builds its pane.
void MachinesScreen::selectWindow(const QString &name)
{
    m_selectedWindow = name;
    refresh();
}

// m_openTapped is set before anything else because selectSession() may reach the pane by itself.
// It then tells refreshPaneArea() that the user asked for this pane, and it stays set while a
// session with several windows waits for a choice.
void MachinesScreen::onSessionTapped(const Machine &, const QString &session)
{
    m_openTapped = true;
    if (session != kCoordinatorSession) {
        halvo_log::runDetached(selectSession(session));
        return;
    }
    // The machine's coordinator runs in coordination:main: its pane opens at
    // once, asking for nothing.
    m_sessionLoads.cancel();
    // The tree's marker is stored here, not the tmux name; refreshPaneArea() translates it when it
    // builds the pane. The windows are cleared because they belonged to the session selected
    // before.
    m_selectedSession = session;
    m_windows.reset();
    m_selectedWindow = u"main"_qs;
    refresh();
}

// Brings all widgets into line with the members, so a method that changes several of them calls
// this once, after the last change. The signal goes out at the end, when the tree and the pane
// already match.
void MachinesScreen::refresh()
{
    m_count->setText(halvo_base::listCountText(m_machines.size(), u"machine", u"machines", !m_loading, m_error.has_value()));
    m_treeState->showState(m_loading, m_error, m_machines.isEmpty());
    rebuildTree();
    refreshPaneArea();
    emit stateChanged();
}

void MachinesScreen::rebuildTree()
{
    // Keyboard focus stays on the row of the same name where it can.
    QString focused;
    // The object name alone is shared by all rows of a kind, such as "sessionRow", so the
    // accessible name is added to tell them apart. It must be read before clear() takes the rows
    // away.
    if (QWidget *focus = QApplication::focusWidget(); focus && m_tree->isAncestorOf(focus))
        focused = focus->objectName() + u'|' + focus->accessibleName();
    m_tree->clear();
    for (const Machine &machine : m_machines)
        addMachineTile(machine);
    if (!focused.isEmpty()) {
        for (FleetTile *tile : m_tree->rows()->findChildren<FleetTile *>()) {
            if (!tile->isHidden() && tile->objectName() + u'|' + tile->accessibleName() == focused) {
                tile->setFocus(Qt::OtherFocusReason);
                break;
            }
        }
    }
}

// The selected machine is matched by name, since m_selectedMachine is a copy that may stem from an
// earlier list. Any status other than exactly "online" gets the grey icon.
void MachinesScreen::addMachineTile(const Machine &machine)
{
    const ColorScheme &scheme = bubbleScheme();
    const bool selected = m_selectedMachine && m_selectedMachine->name == machine.name;
    auto *tile = new FleetTile(m_tree->rows());
    tile->setObjectName(u"machineRow"_qs);
    const bool online = machine.status == u"online"_qs;
    QLabel *icon = makeIconLabel(MaterialIcon("computer"), online ? FleetColors::green() : FleetColors::grey(), 20);
    icon->setObjectName(online ? u"onlineIcon"_qs : u"offlineIcon"_qs);
    tile->setLeading(icon);
    tile->setTitle(machine.name, boldIf(font(), selected));
    tile->addTrailing(makeIconLabel((selected ? MaterialIcon("expand_less") : MaterialIcon("expand_more")), scheme.onSurfaceVariant,
                                    20));
    if (selected)
        tile->setBackground(scheme.primaryContainer);
    // The handler holds its own copy of the machine, because the one in m_machines goes when a
    // reload replaces the list. Clearing m_openTapped marks whatever pane follows as chosen for
    // the user, not by them.
    connect(tile, &FleetTile::clicked, this, [this, machine] {
        m_openTapped = false;
        halvo_log::runDetached(selectMachine(machine));
    });
    m_tree->addRow(tile);
    // The tree is a flat list of rows, so nesting comes from order and indent alone: the sessions
    // have to be added right after their machine's tile.
    if (selected)
        addSessionRows(machine);
}

// The 16 pixels are the base margin of a plain row, so the ring starts at 36 under a machine and
// at 56 under a session.
void MachinesScreen::addWorkingRow(int indent)
{
    auto *row = new QWidget(m_tree->rows());
    row->setObjectName(u"treeLoading"_qs);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(16 + indent, 6, 12, 6);
    auto *ring = new ProgressRing(16, 2.0, row);
    ring->setColor(bubbleScheme().primary);
    layout->addWidget(ring);
    layout->addStretch(1);
    m_tree->addRow(row);
}

// The coordinator's row comes before the checks on the session list, so it can be tapped while the
// sessions load, after they failed and when there are none.
void MachinesScreen::addSessionRows(const Machine &machine)
{
    const ColorScheme &scheme = bubbleScheme();
    auto *coordinator = new FleetTile(m_tree->rows());
    coordinator->setObjectName(u"coordinatorRow"_qs);
    coordinator->setIndent(kLevel);
    coordinator->setBackground(withAlpha(scheme.tertiaryContainer, 0.5));
    coordinator->setLeading(makeIconLabel(MaterialIcon("star"), scheme.tertiary, 18));
    coordinator->setTitle(u"Coordinator"_qs, font());
    coordinator->addTrailing(makeIconLabel(MaterialIcon("directions_car"), scheme.onSurfaceVariant, 18));
    coordinator->addTrailing(makeIconLabel(MaterialIcon("chevron_right"), scheme.outline, 18));
    connect(coordinator, &FleetTile::clicked, this,
            [this, machine] { onSessionTapped(machine, kCoordinatorSession); });
    m_tree->addRow(coordinator);

    // Must stay the first check, as the code below dereferences m_sessions.
    if (!m_sessions) {
        addWorkingRow(kLevel);
        return;
    }
    if (m_sessionsError) {
        QLabel *failed = fleetSmallLabel(*m_sessionsError, 13, scheme.error, m_tree->rows());
        failed->setObjectName(u"sessionsError"_qs);
        failed->setWordWrap(true);
        failed->setContentsMargins(16 + kLevel, 6, 12, 6);
        markAsFailureDisplay(failed);
        m_tree->addRow(failed);
        return;
    }
    if (m_sessions->isEmpty()) {
        QLabel *none = fleetSmallLabel(u"No tmux sessions"_qs, 13, scheme.outline, m_tree->rows());
        none->setObjectName(u"noSessions"_qs);
        none->setContentsMargins(16 + kLevel, 6, 12, 6);
        m_tree->addRow(none);
        return;
    }
    for (const Json &session : *m_sessions) {
        const TmuxSessionInfo info = TmuxSessionInfo::fromJson(session);
        const bool selected = m_selectedSession == info.name;
        auto *row = new FleetTile(m_tree->rows());
        row->setObjectName(u"sessionRow"_qs);
        row->setIndent(kLevel);
        row->setLeading(makeIconLabel((info.attached ? MaterialIcon("visibility") : MaterialIcon("visibility_off")),
                                      scheme.onSurfaceVariant, 18));
        row->setTitle(info.name, fleetMonospaceFont(14));
        // The count and the arrow appear only where there is something to unfold: a session with 3
        // windows shows "3", one with a single window shows neither.
        if (info.windows > 1) {
            row->addTrailing(fleetSmallLabel(QString::number(info.windows), 12, scheme.outline, nullptr));
            row->addTrailing(makeIconLabel((selected ? MaterialIcon("expand_less") : MaterialIcon("expand_more")),
                                           scheme.onSurfaceVariant, 18));
        }
        if (selected)
            row->setBackground(scheme.secondaryContainer);
        // The name is copied into the handler, since info ends with this pass of the loop.
        connect(row, &FleetTile::clicked, this, [this, machine, name = info.name] { onSessionTapped(machine, name); });
        m_tree->addRow(row);

        // m_windows holds the windows of the selected session alone, so other sessions must not
        // read it. A selected session with 3 windows shows a working row first and its window rows
        // once the answer is in.
        if (!selected || info.windows <= 1)
            continue;
        if (!m_windows) {
            addWorkingRow(2 * kLevel);
            continue;
        }
        for (const Json &window : *m_windows) {
            const QString name = tmuxWindowLabel(window);
            const bool chosen = m_selectedWindow == name;
            auto *windowRow = new FleetTile(m_tree->rows());
            windowRow->setObjectName(u"windowRow"_qs);
            windowRow->setIndent(2 * kLevel);
            windowRow->setLeading(makeIconLabel(MaterialIcon("chevron_right"), scheme.outline, 16));
            windowRow->setTitle(name, boldIf(fleetMonospaceFont(13), chosen));
            const QString command = halvo_base::readString(window, "current_command");
            if (!command.isEmpty())
                windowRow->setSubtitle(command, smallBodyFont(), scheme.outline);
            if (chosen)
                windowRow->setBackground(scheme.tertiaryContainer);
            // The flag has to be set before selectWindow(), which builds the pane and reads it in
            // the same call.
            connect(windowRow, &FleetTile::clicked, this, [this, name] {
                m_openTapped = true;
                selectWindow(name);
            });
            m_tree->addRow(windowRow);
        }
    }
}

// Keeps at most one current pane, built for the target in m_paneKey. For machine "alpha", session
// "work" and window "logs" the key is "alpha/work/logs"; as long as it is unchanged, further
// refreshes, such as after a reload of the machines, keep the pane and its state.
void MachinesScreen::refreshPaneArea()
{
    const bool complete = m_selectedMachine && m_selectedSession && m_selectedWindow;
    const QString key = complete ? m_selectedMachine->name + u'/' + *m_selectedSession + u'/' + *m_selectedWindow
                                 : QString();
    if (key != m_paneKey) {
        // A new target gets a fresh pane with fresh state.
        if (m_pane) {
            // deleteLater() leaves the old pane in place until control returns to the event loop,
            // so it is hidden now to keep it from showing beside its successor.
            m_pane->hide();
            m_pane->deleteLater();
        }
        m_pane = nullptr;
        m_paneKey.clear();
    }
    // While a part of the target is missing, as during a load of windows, the hint returns and the
    // detail closes.
    if (!complete) {
        m_paneArea->setCurrentIndex(0);
        m_body->closeDetail();
        return;
    }
    if (!m_pane) {
        TmuxPaneOptions options;
        options.lines = 200;
        QPointer self(this);
        // The callbacks are copied into the handler, and the screen is reached through a guarded
        // pointer, because a send can be asked for after the screen has gone.
        options.onSendToCoordinator = [self, host = m_services.host](
                                          QString text, QString session, QString window,
                                          std::optional<QDateTime> unknownSince) -> QCoro::Task<CoordinatorSendResult> {
            // The machine selected when the text goes, as the tree shows it.
            // Nothing goes out without them: the text stays in the composer.
            if (!self || !self->m_selectedMachine || !host.onSendToCoordinator)
                throw std::runtime_error("no machine or no coordinator connection for the pane's text");
            // Session and window come from the pane that sends; only the machine is read from the
            // tree's selection.
            co_return co_await host.onSendToCoordinator(std::move(text), self->m_selectedMachine->name,
                                                        std::move(session), std::move(window), unknownSince);
        };
        // The coordinator's row stands for the tmux session "coordination", so its pane gets that
        // name, and the detail's title reads "coordination · main".
        const QString session =
            *m_selectedSession == kCoordinatorSession ? u"coordination"_qs : *m_selectedSession;
        m_pane = new TmuxPaneView(m_services.pane, m_selectedMachine->name, session, *m_selectedWindow,
                                  std::move(options), m_paneHost);
        m_paneHost->layout()->addWidget(m_pane);
        m_paneKey = key;
        // A window the user picked is open, also where the tree stands
        // alone; one chosen for them only where its pane shows.
        if (m_openTapped || m_body->isWide())
            m_body->openDetail(session + u" \u00b7 "_qs + *m_selectedWindow);
        // A tap counts for one pane. Left set, it would make a pane chosen automatically later
        // open its page where the tree stands alone.
        m_openTapped = false;
    }
    m_paneArea->setCurrentIndex(1);
}

} // namespace kavra_admin
