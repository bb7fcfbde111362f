/*
 * Builds two pages, one listing a tmux session's windows and one showing a single window's pane,
 * and moves between them. Each page starts its own listing as a detached coroutine while it is
 * constructed, keeps the result or the failure in optionals, and picks what to show from which of
 * them is set. Pages can be deleted while a request is pending, so each coroutine holds a weak
 * pointer to its page and tests it after waiting, before touching members. Switching session from
 * the pane's menu lists the target's windows first and replaces the page only if that succeeds.
 */
#include "halvo_pluggable_ui/views/kit/screen_language.h"
#include "kavra_admin/views/tmux_pane_screen.h"
#include "halvo_log/services/error_reporter.h"
#include "halvo_pluggable_ui/views/kit/state_marks.h"

#include "halvo_log/models/caught_error.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_log_views/views/log_and_show_error.h"
#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/progress_ring.h"
#include "kavra_admin/models/fleet_texts.h"
#include "kavra_admin/services/kavra_api_client.h"
#include "halvo_pluggable_ui/views/kit/page_bar.h"
#include "kavra_admin/views/fleet_widgets.h"
#include "kavra_admin/views/tmux_pane_view.h"
#include "kavra_admin/views/tmux_view_helpers.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <stdexcept>

namespace kavra_admin {

using halvo_base::Json;
using halvo_base::toStdString;
using namespace halvo_pluggable_ui;

namespace {

// The host's builder is optional. Null means no banner, so the caller has to test the result
// before adding it to a layout.
QWidget *fleetBanner(const FleetScreenServices &services, QWidget *parent, const QString &machine,
                     const QString &session)
{
    return services.host.pendingBannerBuilder ? services.host.pendingBannerBuilder(parent, machine, session)
                                              : nullptr;
}

} // namespace

TmuxWindowsPage::TmuxWindowsPage(FleetScreenServices services, QString machine, QString session, QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_machine(std::move(machine))
    , m_session(std::move(session))
{
    // Nothing here waits for the listing: the page is laid out completely, shows its loading
    // state, and is filled in when load() finishes.
    setObjectName(u"windowsPage"_qs);
    // A fleet page: English wherever it is opened from, and so are its
    // pane, its dialogs and the kit's questions over it.
    setPageLanguage(this, PageLanguage::english);
    setAutoFillBackground(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new PageBar(m_session, this);
    connect(bar, &PageBar::backRequested, this, [this] { popPage(this); });
    QToolButton *reload = makeTmuxIconButton(u"reloadWindows"_qs, MaterialIcon("refresh"), {}, {}, 24, bar);
    reload->setAccessibleName(u"Reload"_qs);
    connect(reload, &QToolButton::clicked, this, [this] { halvo_log::runDetached(load()); });
    bar->addAction(reload);
    column->addWidget(bar);
    column->addWidget(fleetDivider(Qt::Horizontal, this));

    // refresh() selects the stack's pages by number, so the order of the addWidget calls matters:
    // 0 is the error text, 1 the progress ring, 2 the list. Inserting a page before any of these
    // shifts the numbers there.
    m_body = new QStackedWidget(this);
    m_errorLabel = new QLabel(m_body);
    m_errorLabel->setObjectName(u"errorText"_qs);
    halvo_pluggable_ui::markAsFailureDisplay(m_errorLabel);
    // A failure's text may contain angle brackets; plain format shows them literally instead of
    // reading them as markup.
    m_errorLabel->setTextFormat(Qt::PlainText);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setAlignment(Qt::AlignCenter);
    m_body->addWidget(m_errorLabel);
    auto *loading = new QWidget(m_body);
    auto *loadingColumn = new QVBoxLayout(loading);
    auto *ring = new ProgressRing(32, 3.0, loading);
    ring->setColor(bubbleScheme().primary);
    loadingColumn->addWidget(ring, 0, Qt::AlignCenter);
    m_body->addWidget(loading);
    m_list = new FleetRowList(u"windowList"_qs, m_body);
    m_body->addWidget(m_list);
    column->addWidget(m_body, 1);

    // Neither windows nor an error is set yet, so this first call selects the ring.
    refresh();
    halvo_log::runDetached(load());
}

// Serves both the first load and the reload button. State is left alone until the answer arrives,
// so during a reload the earlier list or error stays visible instead of the ring.
QCoro::Task<void> TmuxWindowsPage::load()
{
    QPointer self(this);
    // This local copy keeps the client alive for the whole request, even if the page and its
    // services are destroyed meanwhile.
    const std::shared_ptr<const KavraApiClient> client = m_services.pane.client;
    QList<Json> windows;
    std::optional<halvo_log::CaughtError> failure;
    try {
        windows = co_await client->listAgents(m_machine, m_session);
    } catch (...) {
        failure = halvo_log::CaughtError::current();
    }
    // With the page gone there is nowhere to show a failure, but it is still reported. No member
    // may be touched on this path.
    if (!self) {
        if (failure)
            halvo_log::reportedFailure(*failure, u"kavra_admin.tmux_pane"_qs);
        co_return;
    }
    if (failure) {
        // The reported text doubles as the text on the page. Windows from an earlier load stay in
        // m_windows, but refresh() tests the error first, so they are hidden until a load
        // succeeds.
        m_error = halvo_log::reportedFailure(*failure, u"kavra_admin.tmux_pane"_qs, {},
                                             halvo_pluggable_ui::screenLanguage(this));
    } else {
        // An empty answer still sets the optional, so a session without windows shows an empty
        // list rather than the ring.
        m_windows = std::move(windows);
        m_error.reset();
    }
    refresh();
    // Emitted after success and failure alike; a listener tells them apart by error().
    emit loaded();
}

// Draws the page from the two optionals. An error wins over windows, and having neither means the
// first load is still running.
void TmuxWindowsPage::refresh()
{
    if (m_error) {
        m_errorLabel->setText(*m_error);
        m_body->setCurrentIndex(0);
        return;
    }
    if (!m_windows) {
        m_body->setCurrentIndex(1);
        return;
    }
    // Rows are rebuilt from scratch on each call; without clearing, a reload would add the same
    // windows again.
    m_list->clear();
    const ColorScheme &scheme = bubbleScheme();
    for (const Json &window : *m_windows) {
        const QString name = tmuxWindowLabel(window, false);
        auto *tile = new FleetTile(m_list->rows());
        tile->setObjectName(u"windowRow"_qs);
        tile->setLeading(makeIconLabel(MaterialIcon("view_column"), scheme.onSurfaceVariant, 22));
        tile->setTitle(name, fleetMonospaceFont(14));
        tile->setSubtitle(halvo_base::readString(window, "current_command"), smallBodyFont(), scheme.outline);
        tile->addTrailing(makeIconLabel(MaterialIcon("chevron_right"), scheme.outline, 20));
        // The name is captured by value because the loop's variable is gone by the time the row is
        // clicked.
        connect(tile, &FleetTile::clicked, this, [this, name] { openWindow(name); });
        m_list->addRow(tile);
    }
    m_body->setCurrentIndex(2);
}

void TmuxWindowsPage::openWindow(const QString &window)
{
    pushPage(this, new TmuxPaneScreen(m_services, m_machine, m_session, window)); // no way: see openTmuxSession
}

TmuxPaneScreen::TmuxPaneScreen(FleetScreenServices services, QString machine, QString session, QString window,
                               QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_machine(std::move(machine))
    , m_session(std::move(session))
    , m_window(std::move(window))
{
    // A fleet page, as the windows page.
    setPageLanguage(this, PageLanguage::english);
    setObjectName(u"paneScreen"_qs);
    // A page of the fleet's English screens, whose pane words its texts by
    // the page's language as it is built.
    halvo_pluggable_ui::setPageLanguage(this, halvo_pluggable_ui::PageLanguage::english);
    setAutoFillBackground(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new PageBar(m_machine, this);
    connect(bar, &PageBar::backRequested, this, [this] { popPage(this); });
    // Two checks, since the host may have no menu builder and the builder may return null.
    if (m_services.host.menuButton) {
        if (QWidget *menu = m_services.host.menuButton(bar))
            bar->addAction(menu);
    }
    column->addWidget(bar);
    column->addWidget(fleetDivider(Qt::Horizontal, this));
    if (QWidget *banner = fleetBanner(m_services, this, m_machine, m_session))
        column->addWidget(banner);

    TmuxPaneOptions options;
    options.lines = 200;
    QPointer self(this);
    // Host and machine name are copied into the callback, so it reads none of the page's members.
    // Its body is a coroutine, so the exception for a missing host callback surfaces where the
    // returned task is awaited, not at the call.
    options.onSendToCoordinator = [self, host = m_services.host, machine = m_machine](
                                      QString text, QString session, QString window,
                                      std::optional<QDateTime> unknownSince) -> QCoro::Task<CoordinatorSendResult> {
        // Nothing goes out without it: the text stays in the composer.
        if (!host.onSendToCoordinator)
            throw std::runtime_error("no coordinator connection for the pane's text");
        co_return co_await host.onSendToCoordinator(std::move(text), machine, std::move(session), std::move(window),
                                                    unknownSince);
    };
    options.onTargetTap = [this] { showSessionMenu(); };
    options.readOnly = false;
    // Room under the composer for the application's bottom controls.
    options.bottomInset = 64;
    options.compactHeader = false;
    m_pane = new TmuxPaneView(m_services.pane, m_machine, m_session, m_window, std::move(options), this);
    column->addWidget(m_pane, 1);
    // Typing goes to the pane's composer once the page shows.
    if (auto *composer = m_pane->findChild<QWidget *>(u"composer"_qs))
        setFocusProxy(composer);
    // Runs once control returns to the event loop, after the constructor is done and the opener
    // has had a chance to place the page. Having the page as context cancels it if the page is
    // deleted first.
    QTimer::singleShot(0, this, [this] { setFocus(Qt::OtherFocusReason); });

    // The menu can be opened before this finishes; it then shows its loading entry.
    halvo_log::runDetached(loadSiblings());
}

QCoro::Task<void> TmuxPaneScreen::loadSiblings()
{
    QPointer self(this);
    const std::shared_ptr<const KavraApiClient> client = m_services.pane.client;
    // Clearing the old failure first makes a menu opened during a retry say that sessions are
    // loading instead of repeating the failure.
    m_siblingsFailure.reset();
    std::optional<QList<Json>> sessions;
    std::optional<halvo_log::CaughtError> failure;
    try {
        sessions = co_await client->listTmuxSessions(m_machine);
    } catch (...) {
        // Said in the menu, with its retry: never as "No other sessions".
        failure = halvo_log::CaughtError::current();
        // Reported before the page is tested, so a failure is logged even when the page has been
        // closed.
        halvo_log::reportedFailure(*failure, u"fleet.pane.sessions"_qs);
    }
    if (!self)
        co_return;
    // From here exactly one of the two is set: a failed listing leaves the sessions empty.
    m_siblings = std::move(sessions);
    m_siblingsFailure = std::move(failure);
    emit siblingsLoaded();
}

QMenu *TmuxPaneScreen::showSessionMenu()
{
    // Only one session menu is open at a time. Menus delete themselves on closing, and the
    // QPointer then turns null by itself.
    if (m_menu)
        m_menu->close();
    auto *menu = new QMenu(this);
    menu->setObjectName(u"sessionMenu"_qs);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setStyleSheet(u"QMenu::item { min-height: 40px; padding: 4px 24px 4px 12px; }"_qs);
    const ColorScheme &scheme = bubbleScheme();
    // Tested before the missing list: a failed load also leaves m_siblings unset and would
    // otherwise read as still loading.
    if (m_siblingsFailure) {
        // The menu's words are English, so are the failure's.
        QAction *said = menu->addAction(halvo_log::failureMessage(u"The sessions could not be loaded."_qs,
                                                                  *m_siblingsFailure, platform::Language::english));
        said->setEnabled(false);
        QAction *retry = menu->addAction(u"Try again"_qs);
        // The entries are fixed when the menu is built, so the retry's outcome appears the next
        // time it is opened.
        connect(retry, &QAction::triggered, this, [this] { halvo_log::runDetached(loadSiblings()); });
    } else if (!m_siblings) {
        menu->addAction(u"Loading sessions…"_qs)->setEnabled(false);
    } else if (m_siblings->isEmpty()) {
        menu->addAction(u"No other sessions"_qs)->setEnabled(false);
    } else {
        for (const Json &session : *m_siblings) {
            const TmuxSessionInfo info = TmuxSessionInfo::fromJson(session);
            const bool current = info.name == m_session;
            const QIcon icon = current ? materialQIcon(MaterialIcon("radio_button_checked"), scheme.primary, 20)
                                       : materialQIcon((info.attached ? MaterialIcon("visibility") : MaterialIcon("visibility_off")),
                                                       scheme.outline, 20);
            // The window count stands at the right, where menus show shortcuts.
            QAction *action = menu->addAction(icon, info.name + u'\t' + QString::number(info.windows));
            // The visible text also carries the count, as in "build", a tab and "3", so the bare
            // name is kept as the action's data.
            action->setData(info.name);
            QFont font = fleetMonospaceFont(14);
            font.setBold(current);
            action->setFont(font);
            // The session already shown is marked and listed but cannot be chosen.
            action->setEnabled(!current);
            connect(action, &QAction::triggered, this,
                    [this, name = info.name] { halvo_log::runDetached(switchToSession(name)); });
        }
    }
    m_menu = menu;
    // Under the bar, at the left edge of the application.
    menu->popup(window()->mapToGlobal(QPoint(0, 136)));
    // popup() returns at once, so the caller receives the menu while it is open.
    return menu;
}

QCoro::Task<void> TmuxPaneScreen::switchToSession(QString name)
{
    if (name == m_session)
        co_return;
    const QString message = u"The session \"%1\" could not be loaded."_qs.arg(name);
    const QString tag = u"machines.switch_session"_qs;
    // openTmuxSession takes references. Awaiting it here keeps name, message and tag alive in this
    // coroutine's frame until it ends.
    co_await openTmuxSession(this, m_services, m_machine, name, message, tag, true);
}

QCoro::Task<void> openTmuxSession(QWidget *from, const FleetScreenServices &services, const QString &machine,
                                  const QString &session, const QString &message, const QString &tag, bool replace)
{
    QPointer guard(from);
    const std::shared_ptr<const KavraApiClient> client = services.pane.client;
    QList<Json> windows;
    // C++ does not allow co_await inside a catch handler, so the exception is stored and the
    // dialog awaited afterwards.
    std::optional<halvo_log::CaughtError> failure;
    try {
        windows = co_await client->listAgents(machine, session);
    } catch (...) {
        failure = halvo_log::CaughtError::current();
    }
    // Comes before any further use of the arguments, since services and machine may be members of
    // the page that was just deleted.
    if (!guard)
        co_return;
    if (failure) {
        const Json extra{{"machine", toStdString(machine)}, {"session", toStdString(session)}};
        co_await halvo_log_views::logAndShowError(from, services.pane.clipboard, message, *failure, tag, std::nullopt,
                                                  extra);
        co_return;
    }
    // One window opens its pane directly; zero or three open the windows page, which fetches the
    // list again itself. The cast gives both branches a common type, as the two page pointers do
    // not convert to each other.
    QWidget *next = windows.size() == 1
                        ? static_cast<QWidget *>(
                              new TmuxPaneScreen(services, machine, session, tmuxWindowLabel(windows.first())))
                        : new TmuxWindowsPage(services, machine, session);
    // No page of the program opens a session's pages today but a pane
    // screen switching its session.
    if (replace)
        replacePage(from, next); // no way: a pane screen's own switch
    else
        pushPage(from, next); // no way: asked for by no page shown today
}

} // namespace kavra_admin
