/*
 * Shows the preview ports in use on one machine as a grid of tiles, or one chosen host large, with
 * buttons to reload, open, focus and kill. fetch() stores a snapshot or an error in members, and
 * refresh() turns those members and m_focused into widgets through showTiles() and showFocused().
 * Widgets are kept from pass to pass where their listener is unchanged, so a poll does not rebuild
 * the screen. Kills from a tile or from the focused page share one guard and go through
 * killPreviewPortOnce(); a successful one loads the list anew. After a network wait, a ticket or a
 * guarded pointer is checked before members are touched.
 */
#include "kavra_admin/views/previews_screen.h"
#include "halvo_log/services/error_reporter.h"

#include "halvo_log/models/caught_error.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_log_views/views/log_and_show_error.h"
#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/back_steps.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/kit/page_poll.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/create_once.h"
#include "halvo_pluggable_ui/views/kit/submit_guard.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/progress_ring.h"
#include "kavra_admin/models/preview_texts.h"
#include "kavra_admin/services/fleet_outcome.h"
#include "kavra_admin/services/kavra_api_client.h"
#include "kavra_admin/views/fleet_widgets.h"
#include "kavra_admin/views/preview_body.h"
#include "kavra_admin/views/tmux_view_helpers.h"
#include "platform/interfaces/url_opener.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace kavra_admin {

using namespace halvo_pluggable_ui;

namespace {

constexpr int kTileHeight = 420;
// Serves both as the space between tiles and as the margin around the grid, so the outer edge
// matches the inner gaps.
constexpr int kGap = 12;

// Identifies a tile across polls: host "web1" on port 3001 gives "web1:3001". The pid is left out
// on purpose of matching, so a restarted process finds the old tile and showTiles() then compares
// the remaining fields.
QString tileKey(const PreviewPortListener &listener)
{
    return listener.hostname + u':' + QString::number(listener.port);
}

QPushButton *textButton(const QString &name, MaterialIcon icon, const QString &text, const QColor &color,
                        QWidget *parent)
{
    auto *button = new QPushButton(materialQIcon(icon, color, 18), text, parent);
    button->setObjectName(name);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    // An invalid colour, which is what `{}` passes, leaves the text in the style's own colour.
    if (color.isValid())
        setTextColor(button, color);
    return button;
}

// The placeholder that stands in for a focused host while the list is empty.
PreviewPortListener placeholderListener()
{
    return PreviewPortListener{};
}

} // namespace

// Builds the fixed frame once: header, divider and a body with three pages. Tiles and the focused
// page are not made here but by refresh(), once a snapshot has arrived.
PreviewsScreen::PreviewsScreen(PreviewScreenServices services, QString machine, QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_machine(std::move(machine))
    , m_kills(new halvo_pluggable_ui::SubmitGuard(this))
{
    setObjectName(u"previewsScreen"_qs);
    // The screen speaks English, also where no plug-in places it.
    halvo_pluggable_ui::setPageLanguage(this, halvo_pluggable_ui::PageLanguage::english);
    const ColorScheme &scheme = bubbleScheme();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new FleetHeader(u"previewCount"_qs, content);
    m_allPreviews = textButton(u"allPreviews"_qs, MaterialIcon("grid_view"), u"All previews"_qs, {}, m_header);
    connect(m_allPreviews, &QPushButton::clicked, this, [this] { setFocusedHost(std::nullopt); });
    m_header->addControl(m_allPreviews);
    // Page 0 is the button and page 1 the progress ring; refresh() selects them by index, so the
    // order of the two addWidget() calls matters. The fixed size keeps the header from shifting
    // when they swap.
    m_reloadSlot = new QStackedWidget(m_header);
    m_reloadSlot->setFixedSize(32, 32);
    m_reload = makeTmuxIconButton(u"reloadPreviews"_qs, MaterialIcon("refresh"), u"Reload"_qs, {}, 20, m_reloadSlot);
    connect(m_reload, &QToolButton::clicked, this, [this] { halvo_log::runDetached(load()); });
    m_reloadSlot->addWidget(m_reload);
    auto *ring = new ProgressRing(16, 2.0, m_reloadSlot);
    ring->setObjectName(u"reloadProgress"_qs);
    ring->setColor(scheme.primary);
    // The stack stretches its current page to its own size, so the ring sits in a box that keeps
    // it centred at its own size.
    auto *ringBox = new QWidget(m_reloadSlot);
    auto *ringLayout = new QVBoxLayout(ringBox);
    ringLayout->setContentsMargins(0, 0, 0, 0);
    ringLayout->addWidget(ring, 0, Qt::AlignCenter);
    ringBox->setToolTip(u"Reload"_qs);
    m_reloadSlot->addWidget(ringBox);
    m_header->addControl(m_reloadSlot);
    column->addWidget(m_header);
    column->addWidget(fleetDivider(Qt::Horizontal, content));

    // Holds the tile area, the empty notice and the focus page. refresh() switches between them by
    // pointer, so their order is free.
    m_body = new QStackedWidget(content);
    m_tileArea = new QScrollArea(m_body);
    m_tileArea->setObjectName(u"previewTiles"_qs);
    m_tileArea->setFrameShape(QFrame::NoFrame);
    // Lets the grid widget follow the width of the scroll area, which the column stretches set in
    // placeTiles() rely on.
    m_tileArea->setWidgetResizable(true);
    m_tileGrid = new QWidget(m_tileArea);
    m_grid = new QGridLayout(m_tileGrid);
    m_grid->setContentsMargins(kGap, kGap, kGap, kGap);
    m_grid->setSpacing(kGap);
    m_tileArea->setWidget(m_tileGrid);
    m_body->addWidget(m_tileArea);

    m_empty = new QWidget(m_body);
    m_empty->setObjectName(u"previewsEmpty"_qs);
    auto *emptyColumn = new QVBoxLayout(m_empty);
    emptyColumn->addStretch(1);
    QLabel *icon = makeIconLabel(MaterialIcon("web"), scheme.outline, 64, m_empty);
    icon->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(icon, 0, Qt::AlignHCenter);
    auto *emptyTitle = new QLabel(u"No active previews."_qs, m_empty);
    emptyTitle->setAlignment(Qt::AlignCenter);
    QFont titleFont = emptyTitle->font();
    titleFont.setPixelSize(18);
    emptyTitle->setFont(titleFont);
    emptyColumn->addWidget(emptyTitle);
    QLabel *hint = fleetSmallLabel(u"Agents publish to "_qs + previewPatternHint(m_services.hostPattern)
                                       + u"\nwhen they bind to ports 3000-3009."_qs,
                                   12, scheme.outline, m_empty);
    hint->setObjectName(u"previewsEmptyHint"_qs);
    hint->setAlignment(Qt::AlignCenter);
    hint->setTextInteractionFlags(Qt::TextSelectableByMouse);
    emptyColumn->addSpacing(6);
    emptyColumn->addWidget(hint);
    emptyColumn->addStretch(1);
    m_body->addWidget(m_empty);

    m_focusPage = new QWidget(m_body);
    m_focusPage->setObjectName(u"previewFocus"_qs);
    // Stays empty until showFocused() adds a page, and holds at most one at a time: the old page
    // is deleted before a new one is added.
    auto *focusColumn = new QVBoxLayout(m_focusPage);
    focusColumn->setContentsMargins(0, 0, 0, 0);
    focusColumn->setSpacing(0);
    m_body->addWidget(m_focusPage);
    column->addWidget(m_body, 1);

    m_state = new FleetLoadState(content, {}, this);
    m_state->setObjectName(u"previewsState"_qs);
    connect(m_state, &FleetLoadState::retryRequested, this, [this] { halvo_log::runDetached(load()); });
    outer->addWidget(m_state);

    // Must come after all widgets above exist, since refresh() uses them without null checks. With
    // no snapshot yet it puts up the loading state before the first request is sent.
    refresh();
    halvo_log::runDetached(load());
    halvo_pluggable_ui::pollWhileShown(m_polls, this);
    m_polls.start();
}

PreviewsScreen::~PreviewsScreen() = default;

void PreviewsScreen::poll()
{
    // A pass still running makes this one unnecessary: polls never overlap.
    m_polls.runNow();
}

// An ordinary function that hands on the task of m_polls, not a coroutine: m_loading is set during
// the call itself, before the task is awaited. A silent load leaves the flag as it is, so the
// reload button does not turn into the ring.
QCoro::Task<void> PreviewsScreen::load(bool silent)
{
    if (!silent)
        m_loading = true;
    return m_polls.refresh();
}

// The ticket is held by reference across the wait, so the caller must keep it alive until the task
// has ended.
QCoro::Task<void> PreviewsScreen::fetch(const halvo_pluggable_ui::LoadTicket &ticket)
{
    // Shows the loading state set by load() while the request is underway.
    refresh();
    FleetOutcome<PreviewPortsSnapshot> loaded = co_await outcomeOf(m_services.client->getPreviewPorts(m_machine));
    // Past the wait, no member may be touched before this check. A ticket that no longer holds
    // drops the answer, whether it was a snapshot or a failure.
    if (!ticket)
        co_return;
    // A failure leaves the previous snapshot in place. As refresh() shows an error only when there
    // is no snapshot, tiles already on screen survive a failed poll.
    if (loaded.value) {
        m_snapshot = std::move(loaded.value);
        m_error.reset();
    } else {
        m_error = halvo_log::reportedFailure(*loaded.failure, u"kavra_admin.previews"_qs, {}, platform::Language::english);
    }
    m_loading = false;
    refresh();
}

// No host means the grid. An unchanged value returns early, so nothing is laid out again and
// stateChanged() is not emitted.
void PreviewsScreen::setFocusedHost(std::optional<QString> host)
{
    if (host == m_focused)
        return;
    m_focused = std::move(host);
    refresh();
}

// A query without "focus" keeps the present focus; it does not lead back to the grid.
void PreviewsScreen::applyRouteQuery(const QMap<QString, QString> &query)
{
    const auto focus = query.constFind(u"focus"_qs);
    if (focus != query.constEnd() && m_focused != *focus)
        setFocusedHost(*focus);
}

// Follows m_tileOrder, so the bodies come in the order of the tiles on screen. The lookup cannot
// miss, because showTiles() replaces m_tiles and m_tileOrder together with the same keys.
QList<PreviewBody *> PreviewsScreen::tileBodies() const
{
    QList<PreviewBody *> bodies;
    for (const QString &key : m_tileOrder)
        bodies.append(m_tiles.value(key)->findChild<PreviewBody *>());
    return bodies;
}

// Derives the whole display from the members and can be called at any time after construction. It
// emits stateChanged() on both ways out, also when nothing visible has changed.
void PreviewsScreen::refresh()
{
    m_reload->setEnabled(!m_loading);
    m_reloadSlot->setCurrentIndex(m_loading ? 1 : 0);
    if (!m_snapshot) {
        if (m_error)
            m_state->showError(*m_error);
        else
            m_state->showLoading();
        emit stateChanged();
        return;
    }
    m_state->showContent();
    const QList<PreviewPortListener> &listeners = m_snapshot->listeners;
    std::optional<PreviewPortListener> focused;
    if (m_focused) {
        // Looks the focused host up by name and falls back to the first listener when it is gone.
        // With "b" focused and "a" and "c" listed, "a" is shown, but m_focused stays "b", so "b"
        // comes back once it is listed again. With an empty list the placeholder remains.
        focused = placeholderListener();
        for (const PreviewPortListener &listener : listeners) {
            if (listener.hostname == *m_focused) {
                focused = listener;
                break;
            }
        }
        if (focused->hostname != *m_focused && !listeners.isEmpty())
            focused = listeners.first();
    }
    m_header->label()->setText(focused ? u"Focused: "_qs + focused->hostname : activePreviewsText(listeners.size()));
    m_allPreviews->setVisible(focused.has_value());

    // Runs while a host is focused too, so the grid is already up to date when the user returns to
    // it.
    showTiles();
    // An empty host name marks the placeholder: there is nothing to enlarge, and the grid or the
    // empty notice is shown instead.
    if (focused && !focused->hostname.isEmpty()) {
        showFocused(*focused);
        m_body->setCurrentWidget(m_focusPage);
    } else {
        // The parent is the page built by showFocused(), so deleting it removes the bar and the
        // body together. The pointer must be cleared, or the next showFocused() would read a
        // deleted body.
        if (m_focusedBody) {
            delete m_focusedBody->parentWidget();
            m_focusedBody = nullptr;
        }
        m_body->setCurrentWidget(listeners.isEmpty() ? m_empty : m_tileArea);
    }
    emit stateChanged();
}

// Matches the tiles to the snapshot by key. Going from "a", "b" to "b", "c", the tile of "b" is
// taken out of m_tiles and kept, "c" is made, and "a" is left behind in m_tiles and removed at the
// end.
void PreviewsScreen::showTiles()
{
    QHash<QString, QWidget *> kept;
    QStringList order;
    for (const PreviewPortListener &listener : m_snapshot->listeners) {
        const QString key = tileKey(listener);
        // The first of two listeners with the same key wins. Its tile has already been taken from
        // m_tiles, so going on would build a second widget and lose the first from the map.
        if (kept.contains(key))
            continue;
        QWidget *tile = m_tiles.take(key);
        // makeTile() stored the listener's JSON on the tile. Title, pid, expiry and footer are
        // fixed when a tile is built, so a difference in the JSON means a new tile instead of an
        // update.
        if (tile && tile->property("listener").value<QByteArray>()
                        != QByteArray::fromStdString(listener.toJson().dump())) {
            tile->deleteLater();
            tile = nullptr;
        }
        if (!tile) {
            tile = makeTile(listener);
        } else if (auto *body = tile->findChild<PreviewBody *>()) {
            body->setListener(listener);
        }
        kept.insert(key, tile);
        order.append(key);
    }
    // Tiles still wanted were taken out above, so those remaining belong to listeners that are
    // gone.
    for (QWidget *gone : std::as_const(m_tiles))
        gone->deleteLater();
    m_tiles = std::move(kept);
    m_tileOrder = std::move(order);
    placeTiles();
}

// Lays the tiles out in rows by m_tileOrder. The comparison is by widget pointer, so a tile
// rebuilt under the same key counts as a change and is placed again.
void PreviewsScreen::placeTiles()
{
    // Must be at least 1, as it is the divisor for the row and column numbers below.
    const int columns = previewTileColumns(width());
    QList<QWidget *> tiles;
    for (const QString &key : std::as_const(m_tileOrder))
        tiles.append(m_tiles.value(key));
    // A poll that changed nothing leaves the grid alone.
    if (columns == m_columns && tiles == m_placedTiles)
        return;
    m_columns = columns;
    m_placedTiles = tiles;
    // takeAt() hands over the layout item, not the widget. Deleting the item leaves the tile alive
    // under m_tileGrid, ready to be added again.
    while (m_grid->count() > 0)
        delete m_grid->takeAt(0);
    // With three columns, the tile at index 4 goes to row 1, column 1.
    for (int i = 0; i < m_tileOrder.size(); ++i)
        m_grid->addWidget(m_tiles.value(m_tileOrder.at(i)), i / m_columns, i % m_columns);
    // Goes over three columns whatever the current number, so that a column no longer used loses
    // its share: from three columns to two, the stretches become 1, 1 and 0.
    for (int c = 0; c < 3; ++c)
        m_grid->setColumnStretch(c, c < m_columns ? 1 : 0);
    m_grid->setRowStretch(int((m_tileOrder.size() + m_columns - 1) / m_columns), 1);
}

// Places the tiles again only when the new width changes the number of columns. Before the first
// snapshot there is nothing to place.
void PreviewsScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_snapshot && previewTileColumns(width()) != m_columns)
        placeTiles();
}

// Builds a tile whose texts do not change afterwards; showTiles() replaces it when the listener
// differs. The button handlers copy the host or port, since the listener reference is not valid
// beyond this call.
QWidget *PreviewsScreen::makeTile(const PreviewPortListener &listener)
{
    const ColorScheme &scheme = bubbleScheme();
    auto *tile = new QFrame(m_tileGrid);
    tile->setObjectName(u"previewTile"_qs);
    // Must be written in the same form that showTiles() compares with, or each refresh would
    // rebuild the tile and its preview.
    tile->setProperty("listener", QByteArray::fromStdString(listener.toJson().dump()));
    tile->setFixedHeight(kTileHeight);
    tile->setFrameShape(QFrame::StyledPanel);
    // The object name in the selector keeps the border and background off the children: QLabel is
    // a QFrame as well and would match a plain QFrame rule.
    tile->setStyleSheet(u"QFrame#previewTile { border: 1px solid %1; border-radius: 12px; background: %2; }"_qs
                            .arg(scheme.outlineVariant.name(), scheme.surfaceContainerLow.name()));
    auto *column = new QVBoxLayout(tile);
    // Leaves the one-pixel border of the frame uncovered.
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);

    auto *bar = new QWidget(tile);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 4, 4, 4);
    row->setSpacing(6);
    // A given title appears in the normal font; the host name standing in for it appears in
    // monospace.
    QFont titleFont = listener.title ? font() : fleetMonospaceFont(14);
    titleFont.setBold(true);
    auto *title = new FleetElidedLabel(listener.title.value_or(listener.hostname), bar);
    title->setObjectName(u"previewTitle"_qs);
    title->setFont(titleFont);
    row->addWidget(title, 1);
    if (listener.expiresAt)
        row->addWidget(new PreviewExpiresChip(*listener.expiresAt, *m_services.clock, bar));
    QLabel *port = fleetSmallLabel(u":"_qs + QString::number(listener.port), 11, scheme.outline, bar);
    port->setFont(fleetMonospaceFont(11));
    row->addWidget(port);
    QToolButton *external = makeTmuxIconButton(u"openExternal"_qs, MaterialIcon("open_in_new"),
                                               u"Open in the external browser"_qs, {}, 18, bar);
    connect(external, &QToolButton::clicked, this, [this, host = listener.hostname] { openExternal(host); });
    row->addWidget(external);
    QToolButton *focus = makeTmuxIconButton(u"focusPreview"_qs, MaterialIcon("fullscreen"), u"Focus"_qs, {}, 18, bar);
    connect(focus, &QToolButton::clicked, this, [this, host = listener.hostname] { setFocusedHost(host); });
    row->addWidget(focus);
    QToolButton *killButton = makeTmuxIconButton(u"killPreview"_qs, MaterialIcon("close"),
                                                 u"Kill process %1"_qs.arg(listener.pid), scheme.error, 18, bar);
    // The kill buttons of the tiles and of the focused page are all registered with the one
    // m_kills guard, and their clicks start kill() through it.
    m_kills->addControl(killButton);
    connect(killButton, &QToolButton::clicked, this,
            [this, port = listener.port] { m_kills->run([this, port] { return kill(port); }); });
    row->addWidget(killButton);
    column->addWidget(bar);
    column->addWidget(fleetDivider(Qt::Horizontal, tile));

    column->addWidget(new PreviewBody(m_services, listener, {}, tile), 1);

    column->addWidget(fleetDivider(Qt::Horizontal, tile));
    // The two texts go into one arg() call, which fills both places in a single pass. Chained
    // calls would also replace a "%3" that happened to occur in the command.
    const QString footerText = listener.sourceFilename().value_or(
        u"pid %1 · %2 · %3"_qs.arg(listener.pid).arg(listener.command, listener.user));
    auto *footer = new FleetElidedLabel(footerText, tile);
    footer->setObjectName(u"previewFooter"_qs);
    footer->setFont(fleetMonospaceFont(11));
    footer->setContentsMargins(12, 4, 12, 6);
    setTextColor(footer, scheme.onSurfaceVariant);
    column->addWidget(footer);
    return tile;
}

// Makes the page for the enlarged preview, or reuses it when host and port are those already
// shown, so that a poll does not tear down the page being looked at. refresh() calls this with a
// non-empty host name.
void PreviewsScreen::showFocused(const PreviewPortListener &listener)
{
    if (m_focusedBody && m_focusedBody->listener().hostname == listener.hostname
        && m_focusedBody->listener().port == listener.port) {
        m_focusedBody->setListener(listener);
        return;
    }
    // Takes the old body along with its page; m_focusedBody is set to the new body further down,
    // before anything reads it.
    if (m_focusedBody)
        delete m_focusedBody->parentWidget();
    const ColorScheme &scheme = bubbleScheme();
    auto *page = new QWidget(m_focusPage);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new QWidget(page);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 6, 8, 6);
    row->setSpacing(8);
    row->addWidget(makeIconLabel(MaterialIcon("web"), scheme.primary, 20, bar));
    auto *host = new QLabel(listener.hostname, bar);
    host->setObjectName(u"focusedHost"_qs);
    // Keeps QLabel from detecting markup in a host name and rendering it as rich text.
    host->setTextFormat(Qt::PlainText);
    QFont hostFont = fleetMonospaceFont(14);
    hostFont.setBold(true);
    host->setFont(hostFont);
    row->addWidget(host);
    QLabel *facts = fleetSmallLabel(u":%1 · pid %2 · %3"_qs.arg(listener.port).arg(listener.pid).arg(listener.command),
                                    11, scheme.outline, bar);
    facts->setFont(fleetMonospaceFont(11));
    row->addWidget(facts, 1);
    QToolButton *external = makeTmuxIconButton(u"openExternal"_qs, MaterialIcon("open_in_new"),
                                               u"Open in the external browser"_qs, {}, 18, bar);
    connect(external, &QToolButton::clicked, this, [this, hostname = listener.hostname] { openExternal(hostname); });
    row->addWidget(external);
    QPushButton *killButton = textButton(u"killFocused"_qs, MaterialIcon("delete"), u"Kill"_qs, scheme.error, bar);
    m_kills->addControl(killButton);
    connect(killButton, &QPushButton::clicked, this,
            [this, port = listener.port] { m_kills->run([this, port] { return kill(port); }); });
    row->addWidget(killButton);
    column->addWidget(bar);
    column->addWidget(fleetDivider(Qt::Horizontal, page));
    // The tile of this listener has a PreviewBody of its own at the same time; this one is set
    // apart by the "focus:" argument, where tiles pass an empty value.
    m_focusedBody = new PreviewBody(m_services, listener, u"focus:"_qs, page);
    column->addWidget(m_focusedBody, 1);
    m_focusPage->layout()->addWidget(page);
}

// Ends the process on the port, then loads the list so that its tile goes once the machine no
// longer reports it. A failure is logged and shown in a dialog instead, without loading.
QCoro::Task<void> PreviewsScreen::kill(int port)
{
    // The screen can be destroyed while the answer is awaited. QPointer then turns null, and the
    // coroutine must return without using `this`.
    QPointer self(this);
    const FleetOutcome<halvo_base::Json> killed =
        co_await outcomeOf(killPreviewPortOnce(this, m_services.client, m_machine, port));
    if (!self)
        co_return;
    if (!killed.failure) {
        co_await load();
        co_return;
    }
    const halvo_base::Json extra{{"port", port}};
    co_await halvo_log_views::logAndShowError(this, m_services.clipboard,
                                              u"Could not end the preview port."_qs, *killed.failure,
                                              u"previews.kill"_qs, std::nullopt, extra);
}

// A missing opener and one that reports failure end the same way, in a message that names the full
// address.
void PreviewsScreen::openExternal(const QString &hostname)
{
    const QString url = u"https://"_qs + hostname;
    if (m_services.urlOpener && m_services.urlOpener->openUrl(QUrl(url)))
        return;
    MessageBar::showFailure(this, u"Cannot open %1"_qs.arg(url));
}

// The client and the machine name are taken by value because a coroutine keeps its parameters
// across waits, while a reference could outlive what it refers to.
QCoro::Task<halvo_base::Json> killPreviewPortOnce(const QWidget *context, std::shared_ptr<const KavraApiClient> client,
                                                  QString machine, int port)
{
    // Carries the reply out of the task below, which returns nothing itself. It is shared so that
    // the lambda and this function hold the same object; if the lambda does not run, the default
    // value is returned.
    auto answer = std::make_shared<halvo_base::Json>();
    // After a kill whose answer did not come, the machine's listeners tell
    // whether the port is free already.
    halvo_pluggable_ui::DecideOnce decision(context, u"preview-port kills"_qs, machine + u':' + QString::number(port));
    // Answers true when the port is absent from the fresh list, meaning the earlier kill took
    // effect, and false while it is still listed. The captures live in the lambda object, not in
    // its coroutine, so that object has to outlast the task it returns.
    decision.lookingUp([client, machine, port](const halvo_pluggable_ui::DecideOnce::Earlier &) -> QCoro::Task<bool> {
        for (const PreviewPortListener &listener : (co_await client->getPreviewPorts(machine)).listeners) {
            if (listener.port == port)
                co_return false;
        }
        co_return true;
    });
    co_await decision.run(u"kill"_qs, [client, machine, port, answer]() -> QCoro::Task<void> {
        *answer = co_await client->killPreviewPort(machine, port);
    });
    co_return *answer;
}

} // namespace kavra_admin
