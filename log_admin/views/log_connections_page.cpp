/*
 * Draws one server manager's state as either a list of cards or the page of the active server.
 * Data flows one way: rebuild() reads the manager and picks the page, and it runs once at
 * construction and then on the manager's changed signal. Controls start coroutines that open a
 * dialog or call the manager; they leave the redraw to that signal. The manager, the page and the
 * dialogs can be destroyed while a coroutine waits, so they are held through QPointer and tested
 * again after the wait. An add goes through CreateOnce, which looks for an earlier, possibly
 * stored attempt.
 */
#include "log_admin/views/log_connections_page.h"
#include "halvo_log/services/error_reporter.h"
#include "halvo_pluggable_ui/views/kit/state_marks.h"

#include "halvo_log/models/caught_error.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/create_once.h"
#include "halvo_pluggable_ui/views/kit/css_color.h"
#include "halvo_pluggable_ui/views/kit/dialog_awaiter.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_pluggable_ui/views/kit/progress_ring.h"
#include "kavra_admin/views/fleet_widgets.h"
#include "log_admin/services/log_api_client.h"
#include "log_admin/state/log_connection_manager.h"
#include "log_admin/views/log_view_widgets.h"
#include "halvo_pluggable_ui/core/page_ways.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace log_admin {

using namespace halvo_pluggable_ui;
using kavra_admin::FleetColors;
using kavra_admin::FleetElidedLabel;
using kavra_admin::FleetRowList;
using kavra_admin::FleetTile;

namespace {

// Starts from the application's font, so the family follows the app and just size and weight
// differ. The size is in pixels, not points.
QFont logPageTitleFont(int pixelSize)
{
    QFont font = QApplication::font();
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::DemiBold);
    return font;
}

} // namespace

// Builds every page and state once, up front; rebuild() later switches between them and fills in
// the texts. Two stacks are nested: the base's pages() chooses between list and active server, and
// m_listStates chooses which of the four list states is seen.
LogConnectionsPage::LogConnectionsPage(LogConnectionManager *manager, QString defaultServerUrl, QWidget *parent)
    : ConnectionsPage(parent)
    , m_manager(manager)
    , m_defaultServerUrl(std::move(defaultServerUrl))
{
    setObjectName(u"logConnectionsPage"_qs);
    const ColorScheme &scheme = bubbleScheme();
    QStackedWidget *stack = pages();

    // The list and its states.
    m_listStates = new QStackedWidget(stack);
    m_loading = new QWidget(m_listStates);
    m_loading->setObjectName(u"serversLoading"_qs);
    auto *loadingColumn = new QVBoxLayout(m_loading);
    auto *ring = new ProgressRing(32, 3.0, m_loading);
    ring->setColor(scheme.primary);
    loadingColumn->addWidget(ring, 0, Qt::AlignCenter);
    m_listStates->addWidget(m_loading);

    m_error = new QWidget(m_listStates);
    m_error->setObjectName(u"serversError"_qs);
    halvo_pluggable_ui::markAsFailureDisplay(m_error);
    auto *errorColumn = new QVBoxLayout(m_error);
    errorColumn->setContentsMargins(24, 24, 24, 24);
    errorColumn->addStretch(1);
    QLabel *errorIcon = makeIconLabel(MaterialIcon("error_outline"), scheme.error, 48, m_error);
    errorIcon->setAlignment(Qt::AlignCenter);
    errorColumn->addWidget(errorIcon);
    auto *errorTitle = new QLabel(u"Failed to load servers"_qs, m_error);
    errorTitle->setFont(logPageTitleFont(18));
    errorTitle->setAlignment(Qt::AlignCenter);
    errorColumn->addWidget(errorTitle);
    m_errorText = new PlainLabel(m_error);
    m_errorText->setObjectName(u"serversErrorText"_qs);
    m_errorText->setAlignment(Qt::AlignCenter);
    m_errorText->setWordWrap(true);
    m_errorText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setTextColor(m_errorText, scheme.onSurfaceVariant);
    errorColumn->addWidget(m_errorText);
    QPushButton *retry = makeFilledButton(u"retryButton"_qs, MaterialIcon("refresh"), u"Retry"_qs, m_error);
    // The manager may be gone by the time of the click, so it is tested here and not when the
    // button is made.
    connect(retry, &QPushButton::clicked, this, [this] {
        if (m_manager)
            halvo_log::runDetached(m_manager->reload());
    });
    errorColumn->addSpacing(12);
    errorColumn->addWidget(retry, 0, Qt::AlignHCenter);
    errorColumn->addStretch(1);
    m_listStates->addWidget(m_error);

    m_empty = new QWidget(m_listStates);
    m_empty->setObjectName(u"serversEmpty"_qs);
    auto *emptyColumn = new QVBoxLayout(m_empty);
    emptyColumn->setContentsMargins(0, 0, 0, 0);
    // The stretches share the spare height 1 to 2, which sets the block above the middle: with 300
    // pixels to spare, about 100 go above and 200 below.
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(makeLogPlaceholder(MaterialIcon("dns"), u"No Log Servers"_qs,
                                              u"Add a log server connection to get started"_qs, m_empty));
    QPushButton *emptyAdd = makeFilledButton(u"emptyAddServer"_qs, MaterialIcon("add"), u"Add Log Server"_qs, m_empty);
    connect(emptyAdd, &QPushButton::clicked, this, [this] { halvo_log::runDetached(addServer()); });
    emptyColumn->addWidget(emptyAdd, 0, Qt::AlignHCenter);
    emptyColumn->addStretch(2);
    m_listStates->addWidget(m_empty);

    m_listPage = new QWidget(m_listStates);
    auto *listColumn = new QVBoxLayout(m_listPage);
    listColumn->setContentsMargins(0, 0, 0, 0);
    m_list = new FleetRowList(u"serverList"_qs, m_listPage);
    listColumn->addWidget(m_list);
    QToolButton *add = addFloatingAddButton(m_listPage, u"addServerButton"_qs, u"Add Log Server"_qs);
    connect(add, &QToolButton::clicked, this, [this] { halvo_log::runDetached(addServer()); });
    m_listStates->addWidget(m_listPage);
    stack->addWidget(m_listStates);

    // The active server.
    m_activePage = addActivePage(u"activeServerView"_qs);
    // The cast is unchecked: it relies on addActivePage() giving the page a QVBoxLayout. If that
    // layout changes its type, this line must change with it.
    auto *activeColumn = static_cast<QVBoxLayout *>(m_activePage->layout());
    QHBoxLayout *barRow = addActiveBar({u"activeServerBar"_qs, u"backToServers"_qs, u"Back to servers"_qs,
                                        MaterialIcon("dns"), 24, QMargins(8, 8, 16, 8), 12});
    // The row is a layout, not a widget, so the labels take the widget it lies on as their parent.
    QWidget *bar = barRow->parentWidget();
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    m_activeName = new PlainLabel(bar);
    m_activeName->setObjectName(u"activeServerName"_qs);
    m_activeName->setFont(logPageTitleFont(16));
    texts->addWidget(m_activeName);
    // Kept in a QLabel pointer though it is a FleetElidedLabel; rebuild() casts it back, so the
    // type made here and the cast there must stay the same.
    m_activeUrl = new FleetElidedLabel(QString(), bar);
    m_activeUrl->setObjectName(u"activeServerUrl"_qs);
    m_activeUrl->setFont(smallBodyFont());
    setTextColor(m_activeUrl, scheme.onSurfaceVariant);
    texts->addWidget(m_activeUrl);
    barRow->addLayout(texts, 1);
    activeColumn->addWidget(kavra_admin::fleetDivider(Qt::Horizontal, m_activePage));
    activeColumn->addStretch(1);
    QLabel *check = makeIconLabel(MaterialIcon("check_circle"), FleetColors::green(), 64, m_activePage);
    check->setAlignment(Qt::AlignCenter);
    activeColumn->addWidget(check, 0, Qt::AlignHCenter);
    activeColumn->addSpacing(12);
    m_activeText = new PlainLabel(m_activePage);
    m_activeText->setObjectName(u"activeServerText"_qs);
    m_activeText->setFont(logPageTitleFont(18));
    m_activeText->setAlignment(Qt::AlignCenter);
    m_activeText->setWordWrap(true);
    activeColumn->addWidget(m_activeText);
    activeColumn->addSpacing(6);
    auto *hint = new QLabel(u"Use Browse Logs / Sessions / Stats from the navigation to view this server's data."_qs,
                            m_activePage);
    hint->setObjectName(u"activeServerHint"_qs);
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    setTextColor(hint, scheme.onSurfaceVariant);
    activeColumn->addWidget(hint);
    activeColumn->addStretch(2);

    // A page without a manager connects nothing, and rebuild() then returns at once, before it has
    // chosen a page or set a text.
    if (m_manager)
        connect(m_manager, &LogConnectionManager::changed, this, &LogConnectionsPage::rebuild);
    // The signal tells of later changes alone, so what the manager already holds is drawn by this
    // direct call.
    rebuild();
}

// Clears the active server in the manager and changes no page itself; the list comes back when
// rebuild() runs and finds no active connection. The base reaches this through leaveActive().
void LogConnectionsPage::deactivate()
{
    if (m_manager)
        m_manager->setActive(std::nullopt);
}

// Chooses what to show in a fixed order: the active server, then the list if servers are held, and
// otherwise loading, error or empty. An active server wins even while the manager is loading or
// has an error.
void LogConnectionsPage::rebuild()
{
    if (!m_manager)
        return;
    if (const auto active = m_manager->activeConnection()) {
        m_activeName->setText(active->name());
        static_cast<FleetElidedLabel *>(m_activeUrl)->setFullText(active->url());
        m_activeText->setText(u"\"%1\" is active"_qs.arg(active->name()));
        showActivePage();
        return;
    }
    pages()->setCurrentWidget(m_listStates);
    // Held servers outrank both loading and error. With two servers held, a failed reload leaves
    // their two cards in view; with none held, the same failure shows the error page.
    const bool held = !m_manager->connections().isEmpty();
    // Loading is tested before the error, so a retry with nothing held shows the ring even if the
    // earlier error is still set.
    if (m_manager->loading() && !held) {
        m_listStates->setCurrentWidget(m_loading);
    } else if (m_manager->error() && !held) {
        m_errorText->setText(*m_manager->error());
        m_listStates->setCurrentWidget(m_error);
    } else if (held) {
        rebuildCards();
        m_listStates->setCurrentWidget(m_listPage);
        placeAddButton();
    } else {
        m_listStates->setCurrentWidget(m_empty);
    }
}

// Throws the old cards away and makes one for each connection, in the manager's order. It runs on
// each rebuild() that shows the list, so nothing may be stored on a card that has to outlast a
// change.
void LogConnectionsPage::rebuildCards()
{
    const CardSpec spec{u"serverCard"_qs,   u"serverMenu"_qs,   u"Server actions"_qs,
                        u"serverMenuList"_qs, u"testServer"_qs, u"editServer"_qs,
                        u"deleteServer"_qs, MaterialIcon("delete_outline"), FleetColors::red()};
    // Without this, every rebuild would add the same servers below the earlier cards.
    m_list->clear();
    for (const auto &connection : m_manager->connections()) {
        // The callbacks copy the id and not the connection, so test, edit and delete look the
        // server up again when clicked and do nothing if it has gone.
        const QString id = connection->id();
        // The callbacks stand in the order activate, test, edit, delete. The last one hands its
        // task back to the caller, where test and edit run theirs detached.
        addConnectionCard(m_list, spec, connection->name(), connection->url(),
                          makeIconLabel(MaterialIcon("dns"), bubbleScheme().primary, 24), nullptr,
                          {[this, id] {
                               if (m_manager)
                                   m_manager->setActive(id);
                           },
                           [this, id] { halvo_log::runDetached(testServer(id)); },
                           [this, id] { halvo_log::runDetached(editServer(id)); },
                           [this, id] { return deleteServer(id); }});
    }
}

HALVO_DIALOG_WAY({"addLogServerDialog", "log-servers", "addServerButton", false, "log servers listed"});
// Suspends until the dialog has finished. Storing is the work of `save` inside the dialog, so the
// dialog's result is not read here. After the wait just the local pointer is used and no member,
// so resuming does not depend on the page.
QCoro::Task<void> LogConnectionsPage::askServer(AddLogServerDialog::Initial initial, AddLogServerDialog::Save save,
                                                QString failedText)
{
    // The dialog is a child of the page and is destroyed with it, possibly during the wait; the
    // QPointer is then null and the deletion below is skipped.
    QPointer<AddLogServerDialog> dialog = new AddLogServerDialog(m_defaultServerUrl, std::move(initial), this);
    dialog->setSave(std::move(save), failedText);
    dialog->open();
    co_await DialogFinished{dialog};
    if (dialog)
        dialog->deleteLater();
}

HALVO_DIALOG_WAY({"deleteLogServerDialog", "log-servers", "serverMenu>deleteServer", false, "log servers listed"});
// Asks before a delete and gives true for the Delete button alone.
QCoro::Task<bool> LogConnectionsPage::confirmDelete(QString name)
{
    QPointer<QDialog> dialog = new QDialog(this);
    dialog->setObjectName(u"deleteLogServerDialog"_qs);
    dialog->setWindowTitle(u"Delete Log Server"_qs);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);
    auto *title = new QLabel(u"Delete Log Server"_qs, dialog);
    title->setFont(logPageTitleFont(20));
    column->addWidget(title);
    auto *text = new PlainLabel(u"Remove \"%1\" connection?"_qs.arg(name), dialog);
    text->setObjectName(u"deleteText"_qs);
    text->setWordWrap(true);
    column->addWidget(text);
    auto *buttons = new QDialogButtonBox(dialog);
    // The roles decide the outcome: a RejectRole button makes the box emit rejected(), an
    // AcceptRole button accepted(), and the two connections below turn these into the dialog's
    // result.
    QPushButton *cancel = buttons->addButton(u"Cancel"_qs, QDialogButtonBox::RejectRole);
    cancel->setObjectName(u"cancelDelete"_qs);
    QPushButton *confirm = buttons->addButton(u"Delete"_qs, QDialogButtonBox::AcceptRole);
    confirm->setObjectName(u"confirmDelete"_qs);
    setTextColor(confirm, bubbleScheme().error);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    column->addWidget(buttons);
    dialog->open();
    const std::optional<int> result = co_await DialogFinished{dialog};
    if (dialog)
        dialog->deleteLater();
    // The result is optional, and an empty one equals no number. Delete gives Accepted and so
    // true; Cancel gives Rejected and so false; a wait that ends without a result is false too.
    co_return result == QDialog::Accepted;
}

// QCoro tasks start as soon as they are made, so the change is already under way when it arrives.
// An exception thrown in it is kept in the task and comes out at the co_await, inside the try.
QCoro::Task<void> LogConnectionsPage::reportFailure(QCoro::Task<void> change, QString failedText)
{
    QPointer self(this);
    try {
        co_await std::move(change);
    } catch (...) {
        // Runs before the page is tested, so the failure is reported even if the page has gone;
        // the message bar alone needs the page.
        const QString text = halvo_log::reportedFailure(u"log_admin.connections"_qs, {}, platform::Language::english);
        if (self)
            MessageBar::showFailure(self, failedText + text, LogMessageColor::failure());
    }
}

namespace {

// After an add that may have stored the server, the same added again finds
// it in the service's list, which is then read again to show it.
QCoro::Task<void> addOnce(QPointer<LogConnectionManager> manager, halvo_pluggable_ui::CreateOnce creates,
                          LogServerInput input)
{
    // A connection carries no time: one of the same name and address that
    // stood before the add went out is not this add's.
    const auto matching = [manager, input]() -> QCoro::Task<QStringList> {
        // With the manager gone there is no service to ask, and the list is empty.
        co_return manager ? co_await manager->serviceMatching(input.name, input.url) : QStringList();
    };
    // Has to be set before run(), since the check for an earlier add compares against what this
    // reading found.
    creates.readingBefore(matching);
    // The first argument identifies the add by name, address and key digest, joined by line
    // breaks. The same name and address with another key give another text, and so another add.
    const auto result = co_await creates.run(
        // The key only as its digest: the register keeps no secret.
        QStringList{input.name, input.url,
                    QString::fromLatin1(
                        QCryptographicHash::hash(input.apiKey.toUtf8(), QCryptographicHash::Sha256).toHex())}
            .join(u'\n'),
        [matching](halvo_pluggable_ui::CreateOnce::Earlier earlier) -> QCoro::Task<bool> {
            // Reads the matches again and asks whether one is new. If one connection matched
            // before the add and two match now, the second counts as stored by it.
            co_return earlier.anyNew(co_await matching());
        },
        [manager, input]() -> QCoro::Task<void> {
            // The plain key is passed on here, to the manager; the identifying text above holds
            // its digest.
            if (manager)
                co_await manager->add(input.name, input.url, input.apiKey);
        });
    // The manager is tested again because it may have been destroyed while run() was awaited.
    if (result == halvo_pluggable_ui::CreateOnce::Result::foundStored && manager)
        co_await manager->reload();
}

} // namespace

HALVO_SUBMISSION_WAY("Add Log Server");
// Opens the dialog with nothing filled in from an existing server. The CreateOnce is made before
// the dialog and captured by the save callback, so repeated saves from one dialog work with copies
// of the same one.
QCoro::Task<void> LogConnectionsPage::addServer()
{
    // A named local for the reason given in editServer().
    AddLogServerDialog::Initial none;
    // The callback captures this pointer and not the page, so a save reaches the manager without
    // going through the page's members.
    QPointer<LogConnectionManager> manager = m_manager;
    const halvo_pluggable_ui::CreateOnce creates(this, u"log/servers"_qs);
    co_await askServer(
        std::move(none),
        [manager, creates](LogServerInput input) -> QCoro::Task<void> {
            co_await addOnce(manager, creates, std::move(input));
        },
        u"Add failed: "_qs);
}

// Opens the same dialog filled with the server's present values. An id that the manager no longer
// knows ends the call without a dialog.
QCoro::Task<void> LogConnectionsPage::editServer(QString id)
{
    const auto connection = m_manager ? m_manager->getById(id) : nullptr;
    if (!connection)
        co_return;
    // Named, not a temporary: a temporary's lifetime across co_await is not
    // kept reliably by every compiler.
    AddLogServerDialog::Initial current{connection->name(), connection->url(), connection->apiKey()};
    // Tested when the save runs, not when the dialog opens; with the manager gone by then, the
    // callback makes no call.
    QPointer<LogConnectionManager> manager = m_manager;
    co_await askServer(
        std::move(current),
        [manager, id](LogServerInput input) -> QCoro::Task<void> {
            if (manager)
                co_await manager->edit(id, input.name, input.url, input.apiKey);
        },
        u"Edit failed: "_qs);
}

// Looks the server up, asks, then deletes. An unknown id ends it before the question, and a
// refusal before the change.
QCoro::Task<void> LogConnectionsPage::deleteServer(QString id)
{
    QPointer self(this);
    const auto connection = m_manager ? m_manager->getById(id) : nullptr;
    if (!connection)
        co_return;
    const bool confirmed = co_await confirmDelete(connection->name());
    // The page must be tested first: m_manager is read through it, and it may have been destroyed
    // while the question was open.
    if (!self || !confirmed || !m_manager)
        co_return;
    co_await reportFailure(deleteOnceThrough(id, m_manager),
                           u"Delete failed: "_qs);
}

// Tells three outcomes apart: the server answered well, the check came back false, or it threw.
// The server's entry is not changed by it.
QCoro::Task<void> LogConnectionsPage::testServer(QString id)
{
    QPointer self(this);
    const auto connection = m_manager ? m_manager->getById(id) : nullptr;
    if (!connection)
        co_return;
    showLogMessage(this, u"Testing connection..."_qs);
    try {
        // The local shared pointer keeps the client alive during the request, even if the
        // connection is removed meanwhile. Getting the client is inside the try as well, so a
        // failure there is shown like one of the request.
        const std::shared_ptr<LogApiClient> client = connection->apiClient();
        const bool reachable = co_await client->validateConnection();
        // The page may have closed during the request; there is then nowhere to show the result.
        if (!self)
            co_return;
        if (reachable)
            showLogMessage(self, u"Connection successful"_qs, LogMessageColor::success());
        else
            MessageBar::showFailure(self, u"Connection failed"_qs, LogMessageColor::failure());
    } catch (...) {
        // Reported whether or not the page still exists, as in reportFailure(), but with a fixed
        // sentence and no prefix.
        const QString text = halvo_log::reportedFailure(u"log_admin.connections"_qs, u"The connection could not be tested."_qs,
                                                        platform::Language::english);
        if (self)
            MessageBar::showFailure(self, text, LogMessageColor::failure());
    }
}

} // namespace log_admin
