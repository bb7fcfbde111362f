/*
 * Shows a filtered, paged list of log entries with the chosen one in a detail pane. The filter
 * fields, level chips, page buttons, refresh and retry lead to load(), which asks the client for
 * one page and stores the answer in the members. refresh() then draws the widgets from those
 * members, so a change goes into a member first and onto the screen second. select() needs no
 * query and redraws only the rows and the detail. Loads can overlap, and the ticket from m_loads
 * decides whether an answer may still be stored.
 */
#include "log_admin/views/log_browser_view.h"
#include "halvo_log/services/error_reporter.h"
#include "halvo_pluggable_ui/core/page_ways.h"
#include "halvo_pluggable_ui/views/kit/back_steps.h"

#include "halvo_log/models/caught_error.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/chip_strip.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/css_color.h"
#include "halvo_pluggable_ui/views/kit/flow_layout.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "kavra_admin/views/fleet_widgets.h"
#include "log_admin/models/log_texts.h"
#include "log_admin/services/log_api_client.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace log_admin {

using namespace halvo_pluggable_ui;
using kavra_admin::FleetLoadState;
using kavra_admin::FleetRowList;
using kavra_admin::FleetSplitBody;
using kavra_admin::FleetTile;

namespace {

// "all" is the view's own word for no level filter; the others are shown in capitals, as "warn"
// becomes "WARN".
QString levelChipLabel(const QString &level)
{
    return level == u"all" ? u"All"_qs : level.toUpper();
}

QPushButton *makeLevelChip(const QString &level, QWidget *parent)
{
    const ColorScheme &scheme = bubbleScheme();
    auto *chip = new QPushButton(levelChipLabel(level), parent);
    // refresh() finds the chip to check by this name, so the prefix must be the same in both
    // places.
    chip->setObjectName(u"levelChip_"_qs + level);
    chip->setCheckable(true);
    chip->setCursor(Qt::PointingHandCursor);
    chip->setStyleSheet(u"QPushButton { border: 1px solid %1; border-radius: 8px; padding: 4px 12px;"
                        " background-color: transparent; color: %2; }"
                        " QPushButton:checked { background-color: %3; color: %4; border-color: %3; }"_qs.arg(
                            cssColor(scheme.outline), cssColor(scheme.onSurfaceVariant),
                            cssColor(scheme.secondaryContainer), cssColor(scheme.onSecondaryContainer)));
    return chip;
}

// A round mark in the level's colour.
QLabel *makeLevelDot(const QString &level)
{
    auto *dot = new QLabel;
    dot->setObjectName(u"levelDot"_qs);
    // A square of 10 pixels with a corner radius of 5 comes out as a circle.
    dot->setFixedSize(10, 10);
    dot->setStyleSheet(u"QLabel { background-color: %1; border-radius: 5px; }"_qs.arg(cssColor(logLevelColor(level))));
    return dot;
}

QString entryTitle(const LogEntry &entry)
{
    return entry.source + u" \u00b7 "_qs + entry.event;
}

QScrollArea *makeLogScroll(QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    // The content takes the width of the viewport, and with no horizontal bar anything wider would
    // be cut off, so long texts have to wrap.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return scroll;
}

} // namespace

// Builds a new widget from the entry on each call and keeps no link to it; to show another entry,
// the caller replaces the whole widget.
QWidget *makeLogEntryDetail(const LogEntry &entry, QWidget *parent)
{
    const ColorScheme &scheme = bubbleScheme();
    auto *detail = new QWidget(parent);
    detail->setObjectName(u"logEntryDetail"_qs);
    auto *column = new QVBoxLayout(detail);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    auto *head = new QHBoxLayout;
    head->setSpacing(12);
    const QColor color = logLevelColor(entry.level);
    auto *badge = new PlainLabel(entry.level.toUpper(), detail);
    badge->setObjectName(u"levelBadge"_qs);
    QFont badgeFont = badge->font();
    badgeFont.setPixelSize(12);
    badgeFont.setWeight(QFont::Bold);
    badge->setFont(badgeFont);
    // One colour serves the text and the border, and at 12 percent opacity the fill, so the badge
    // follows the level's colour everywhere.
    badge->setStyleSheet(u"QLabel { color: %1; background-color: %2; border: 1px solid %1; border-radius: 6px;"
                         " padding: 2px 8px; }"_qs.arg(cssColor(color), cssColor(withAlpha(color, 0.12))));
    head->addWidget(badge);
    auto *time = new PlainLabel(formatLogTime(entry.timestamp, u"yyyy-MM-dd HH:mm:ss"_qs), detail);
    time->setObjectName(u"entryTime"_qs);
    setTextColor(time, scheme.onSurfaceVariant);
    head->addWidget(time);
    head->addStretch(1);
    column->addLayout(head);

    auto *chips = new QWidget(detail);
    chips->setObjectName(u"entryChips"_qs);
    auto *flow = new FlowLayout(chips, 6, 6);
    flow->setContentsMargins(0, 0, 0, 0);
    flow->addWidget(makeLogChip(entry.app, false, {}, chips));
    flow->addWidget(makeLogChip(entry.source, false, {}, chips));
    flow->addWidget(makeLogChip(entry.event, false, {}, chips));
    if (entry.sessionId)
        flow->addWidget(makeLogChip(*entry.sessionId, true, {}, chips));
    column->addWidget(chips);

    column->addWidget(makeLogHeading(u"Message"_qs, detail));
    QFrame *message = makeLogTextBox(entry.message, false, detail);
    message->setObjectName(u"entryMessage"_qs);
    column->addWidget(message);
    // Extra data that is missing and extra data that is empty are treated alike: neither the
    // heading nor the box appears.
    if (entry.extra && !entry.extra->empty()) {
        QLabel *heading = makeLogHeading(u"Extra"_qs, detail);
        heading->setObjectName(u"extraHeading"_qs);
        column->addWidget(heading);
        QFrame *extra = makeLogTextBox(logIndentedJson(*entry.extra), true, detail);
        extra->setObjectName(u"entryExtra"_qs);
        column->addWidget(extra);
    }
    // Takes up the spare height, so a short entry stays at the top of the pane.
    column->addStretch(1);
    return detail;
}

// The order is that of the chips. "all" exists only in this view: load() turns it into an empty
// level before it asks the server. The list is built once and lives as long as the program, so the
// reference stays valid.
const QStringList &LogBrowserView::levels()
{
    static const QStringList all{u"all"_qs, u"error"_qs, u"warn"_qs, u"info"_qs, u"debug"_qs};
    return all;
}

HALVO_PAGE_WAY({"splitDetailPage", "log-browser", "entryRow", true, "active log server"});
LogBrowserView::LogBrowserView(std::shared_ptr<LogApiClient> client, QWidget *parent)
    : LogServerView(std::move(client), parent)
{
    setObjectName(u"logBrowserView"_qs);
    const ColorScheme &scheme = bubbleScheme();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *toolbar = new QWidget(this);
    auto *rows = new QVBoxLayout(toolbar);
    rows->setContentsMargins(12, 8, 8, 6);
    rows->setSpacing(6);
    auto *first = new QHBoxLayout;
    first->setSpacing(8);
    m_app = new QLineEdit(toolbar);
    m_app->setObjectName(u"appFilter"_qs);
    m_app->setPlaceholderText(u"App"_qs);
    m_app->setAccessibleName(u"App"_qs);
    m_app->setFixedWidth(130);
    halvo_pluggable_ui::markAsSearchField(m_app);
    // Typing alone starts no query; Enter does. The offset goes back to 0 because the new filter
    // may find fewer entries than the old offset skips.
    connect(m_app, &QLineEdit::returnPressed, this, [this] {
        m_offset = 0;
        halvo_log::runDetached(load());
    });
    first->addWidget(m_app);
    m_search = new QLineEdit(toolbar);
    m_search->setObjectName(u"searchFilter"_qs);
    m_search->setPlaceholderText(u"Search..."_qs);
    m_search->setAccessibleName(u"Search"_qs);
    m_search->setClearButtonEnabled(true);
    halvo_pluggable_ui::markAsSearchField(m_search);
    connect(m_search, &QLineEdit::returnPressed, this, [this] {
        m_offset = 0;
        halvo_log::runDetached(load());
    });
    first->addWidget(m_search, 1);
    QToolButton *refreshButton = makeIconButton(u"refreshLogs"_qs, MaterialIcon("refresh"), u"Refresh"_qs, {}, 20, toolbar);
    // Keeps the offset, so the page on show is loaded again.
    connect(refreshButton, &QToolButton::clicked, this, [this] { halvo_log::runDetached(load()); });
    first->addWidget(refreshButton);
    rows->addLayout(first);

    auto *second = new QHBoxLayout;
    second->setSpacing(4);
    auto *chipScroll = new halvo_pluggable_ui::ChipStrip(toolbar);
    QWidget *chipRow = chipScroll->content();
    chipScroll->row()->setSpacing(6);
    for (const QString &level : levels()) {
        QPushButton *chip = makeLevelChip(level, chipRow);
        // The level is captured by value, since the handler runs long after the loop variable is
        // gone.
        connect(chip, &QPushButton::clicked, this, [this, level] { setLevel(level); });
        chipScroll->addChip(chip);
        m_chips.append(chip);
    }
    // Measured only after the chips are in, because the row's size hint depends on them.
    chipScroll->setFixedHeight(chipRow->sizeHint().height() + 4);
    second->addWidget(chipScroll, 1);
    m_previous = makeIconButton(u"previousPage"_qs, MaterialIcon("chevron_left"), u"Previous page"_qs, {}, 22, toolbar);
    connect(m_previous, &QToolButton::clicked, this, &LogBrowserView::previousPage);
    second->addWidget(m_previous);
    m_range = new QLabel(toolbar);
    m_range->setObjectName(u"pageRange"_qs);
    m_range->setFont(smallBodyFont());
    m_range->setAlignment(Qt::AlignCenter);
    m_range->setMinimumWidth(64);
    second->addWidget(m_range);
    m_next = makeIconButton(u"nextPage"_qs, MaterialIcon("chevron_right"), u"Next page"_qs, {}, 22, toolbar);
    connect(m_next, &QToolButton::clicked, this, &LogBrowserView::nextPage);
    second->addWidget(m_next);
    rows->addLayout(second);
    column->addWidget(toolbar);
    column->addWidget(kavra_admin::fleetDivider(Qt::Horizontal, this));

    m_list = new FleetRowList(u"entryList"_qs);
    m_state = new FleetLoadState(m_list, {u"No log entries"_qs, std::nullopt, {}, std::nullopt});
    m_state->setObjectName(u"entryState"_qs);
    connect(m_state, &FleetLoadState::retryRequested, this, [this] { halvo_log::runDetached(load()); });
    m_detail = makeLogScroll(nullptr);
    m_detail->setObjectName(u"entryDetailPane"_qs);
    constexpr int kListWidth = 450;
    m_body = new FleetSplitBody(600, kListWidth, m_state, m_detail, this);
    // Narrower, a row's title would lose its event, which tells the rows
    // apart: the list stands alone instead.
    m_body->setListLeastWidth(kListWidth);
    column->addWidget(m_body, 1);
    Q_UNUSED(scheme);

    // Touches the chips, page buttons, range, list and detail pane, so it has to come after all of
    // them are made. m_loading starts as true, so this first drawing already reports a load and
    // not an empty result.
    refresh();
    halvo_log::runDetached(load());
}

void LogBrowserView::resizeEvent(QResizeEvent *event)
{
    LogServerView::resizeEvent(event);
    // A view 599 pixels wide gets the 100 pixel field, one of 600 the 130 pixel field. The search
    // field stretches and takes the room that is freed.
    m_app->setFixedWidth(width() >= 600 ? 130 : 100);
}

// Runs one query with the current filters and offset. The earlier entries stay in the members
// while it waits; only the error is cleared at the start.
QCoro::Task<void> LogBrowserView::load()
{
    const halvo_pluggable_ui::LoadTicket ticket = m_loads.start(this);
    m_loading = true;
    m_error.reset();
    refresh();
    // A local copy of the pointer keeps this client alive across the co_await, even if the view is
    // given another one meanwhile.
    const std::shared_ptr<LogApiClient> api = client();
    const QString level = m_level == u"all" ? QString() : m_level;
    std::optional<LogQueryResult> result;
    std::optional<QString> failure;
    try {
        // Both fields are read at this moment, so a load started by a chip or a page button also
        // uses the text that stands in them now.
        result = co_await api->queryLogs(m_app->text(), level, int(m_offset), m_search->text());
    } catch (...) {
        // Comes before the ticket check, so the failure of a load that has been replaced is still
        // passed on here, though the view does not show it.
        failure = halvo_log::reportedFailure(u"log_admin.browser"_qs, {}, platform::Language::english);
    }
    // Results are written to members only past this point. A replaced load leaves m_loading alone,
    // because the newer load is still running and will clear it itself.
    if (!ticket)
        co_return;
    m_loading = false;
    if (result) {
        m_entries = std::move(result->entries);
        m_total = result->totalCount;
        // A selection outlives paging, not a query that found nothing.
        if (m_entries.isEmpty()) {
            m_selected.reset();
            m_body->closeDetail();
        }
    } else {
        // The entries, total and selection of the last good answer stay, and so does the offset,
        // so a retry asks for the page that failed.
        m_error = failure;
    }
    refresh();
}

// Does not compare with the current level, so clicking the checked chip loads again from the first
// page. A level outside levels() would go into the query as it is and leave no chip checked.
void LogBrowserView::setLevel(const QString &level)
{
    m_level = level;
    m_offset = 0;
    halvo_log::runDetached(load());
}

void LogBrowserView::previousPage()
{
    // Checked here as well as through the disabled button, since the method is public and can be
    // called without it.
    if (!logHasPreviousPage(m_offset))
        return;
    m_offset = logPreviousOffset(m_offset, m_total);
    halvo_log::runDetached(load());
}

void LogBrowserView::nextPage()
{
    if (!logHasNextPage(m_offset, m_total))
        return;
    // The offset counts entries, not pages, so a step is a whole page size. It moves before the
    // load, and refresh() at the start of load() already sets the page buttons by the new value.
    m_offset += kLogPageSize;
    halvo_log::runDetached(load());
}

// Keeps a copy of the entry, so the selection lasts when a later load replaces m_entries. The
// detail pane is filled before it is opened.
void LogBrowserView::select(const LogEntry &entry)
{
    m_selected = entry;
    refreshRows();
    refreshDetail();
    emit stateChanged();
    m_body->openDetail(entryTitle(entry));
}

// Draws everything from the members and changes none of them. load() calls it twice: to show that
// loading began, and to show the outcome.
void LogBrowserView::refresh()
{
    // The chips are checkable but form no exclusive group, so a click toggles just the one
    // clicked. Setting all of them here unchecks the former chip and keeps a chip that was clicked
    // twice checked.
    for (QPushButton *chip : m_chips)
        chip->setChecked(chip->objectName() == u"levelChip_"_qs + m_level);
    m_previous->setEnabled(logHasPreviousPage(m_offset));
    m_next->setEnabled(logHasNextPage(m_offset, m_total));
    // No range over a page that failed to load.
    m_range->setText(m_error ? QString() : logRangeText(m_offset, m_entries.size(), m_total));
    m_state->showState(m_loading, m_error, m_entries.isEmpty());
    refreshRows();
    refreshDetail();
    emit stateChanged();
}

// Builds all rows anew, both after a load and after a selection, so the highlight needs no update
// of its own.
void LogBrowserView::refreshRows()
{
    const ColorScheme &scheme = bubbleScheme();
    m_list->clear();
    for (const LogEntry &entry : m_entries) {
        // The selection is a copy, perhaps from an earlier load, so it is matched by sameEntry()
        // and not by its address. If it is not on this page, no row is marked.
        const bool selected = m_selected && m_selected->sameEntry(entry);
        auto *row = new FleetTile(m_list->rows());
        row->setObjectName(selected ? u"selectedEntryRow"_qs : u"entryRow"_qs);
        row->setLeading(makeLevelDot(entry.level));
        QFont titleFont = labelFont(selected ? QFont::Bold : QFont::Medium);
        row->setTitle(entryTitle(entry), titleFont);
        row->setSubtitle(entry.message, smallBodyFont(), scheme.onSurfaceVariant);
        auto *time = new QLabel(formatLogTime(entry.timestamp, u"HH:mm:ss"_qs));
        time->setObjectName(u"entryTime"_qs);
        time->setFont(kavra_admin::fleetMonospaceFont(12));
        setTextColor(time, scheme.onSurfaceVariant);
        row->addTrailing(time);
        if (selected)
            row->setBackground(withAlpha(scheme.primary, 0.10));
        // The row captures its own copy of the entry, because m_entries is replaced by the next
        // answer.
        connect(row, &FleetTile::clicked, this, [this, entry] { select(entry); });
        m_list->addRow(row);
    }
}

void LogBrowserView::refreshDetail()
{
    // setWidget() would delete the old content on the spot. Taking it out first passes it to this
    // method, and deleteLater() lets an event that is still being handled finish.
    QWidget *old = m_detail->takeWidget();
    if (old)
        old->deleteLater();
    if (!m_selected) {
        QWidget *empty = makeLogPlaceholder(MaterialIcon("article"), QString(), u"Select a log entry"_qs, m_detail);
        empty->setObjectName(u"noEntrySelected"_qs);
        m_detail->setWidget(empty);
        return;
    }
    // Built from m_selected and not from the list, so the detail stays on show after paging to
    // where its entry has no row.
    m_detail->setWidget(makeLogEntryDetail(*m_selected, m_detail));
}

} // namespace log_admin
