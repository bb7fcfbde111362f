/*
 * Lists the sessions of one log server and shows the chosen one in a pane beside the list. Two
 * loads run independently, load() for the list and fetchDetail() for the pane, each with its own
 * tickets, loading flag and error. Both follow one pattern: set the members, redraw, wait for the
 * server, check the ticket, store the outcome and redraw. The refresh methods build rows and pane
 * anew from the members, so state belongs in the members and not in the widgets. Changes are
 * announced through stateChanged.
 */
#include "log_admin/views/log_sessions_view.h"
#include "halvo_log/services/error_reporter.h"
#include "halvo_pluggable_ui/core/page_ways.h"
#include "halvo_pluggable_ui/views/kit/back_steps.h"
#include "halvo_pluggable_ui/views/kit/state_marks.h"

#include "halvo_base/text/count_text.h"
#include "halvo_log/models/caught_error.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/flow_layout.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_pluggable_ui/views/kit/progress_ring.h"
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
using halvo_base::Json;
using kavra_admin::FleetColors;
using kavra_admin::FleetLoadState;
using kavra_admin::FleetRowList;
using kavra_admin::FleetSplitBody;
using kavra_admin::FleetTile;

namespace {

// The content is resized to the width of the pane and there is no sideways scroll bar, so whatever
// is put inside has to wrap or fit.
QScrollArea *makeSessionScroll(QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return scroll;
}

// Makes a new page at each call, because refreshDetail() discards the pane's previous widget
// whenever it sets another.
QWidget *sessionProgress(QWidget *parent)
{
    auto *page = new QWidget(parent);
    page->setObjectName(u"sessionDetailLoading"_qs);
    auto *column = new QVBoxLayout(page);
    auto *ring = new ProgressRing(32, 3.0, page);
    ring->setColor(bubbleScheme().primary);
    column->addWidget(ring, 0, Qt::AlignCenter);
    return page;
}

// What failed, its words and the way to load the session again.
QWidget *sessionFailure(const QString &words, const std::function<void()> &retry, QWidget *parent)
{
    auto *page = new QWidget(parent);
    page->setObjectName(u"sessionDetailFailed"_qs);
    halvo_pluggable_ui::markAsFailureDisplay(page);
    auto *column = new QVBoxLayout(page);
    column->addStretch(1);
    auto *text = new PlainLabel(words, page);
    text->setObjectName(u"sessionDetailFailure"_qs);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    setTextColor(text, bubbleScheme().error);
    column->addWidget(text);
    QPushButton *again = makeOutlinedButton(u"sessionDetailRetry"_qs, MaterialIcon("refresh"), u"Retry"_qs, page);
    // The page is the connection's context, so the connection ends when the page is destroyed.
    QObject::connect(again, &QPushButton::clicked, page, retry);
    column->addWidget(again, 0, Qt::AlignHCenter);
    column->addStretch(2);
    return page;
}

// The detail, or what failed when its shape is not a session's (logged).
QWidget *sessionDetailOrFailure(const LogSession &session, const Json &detail, const std::function<void()> &retry,
                                QWidget *parent)
{
    // Answers that were fetched but cannot be read end here. The failure page gets the same retry
    // as a failed request, so the user can fetch the session again.
    try {
        return makeLogSessionDetail(session, detail, parent);
    } catch (const std::exception &) {
        return sessionFailure(halvo_log::reportedFailure(u"log_admin.session_detail"_qs, u"Failed to load the session."_qs,
                                                         platform::Language::english),
                              retry, parent);
    }
}

} // namespace

// Builds the pane's content from the list's session (id, chips) and the fetched detail (spans,
// timeline). Spans and timeline get a heading just when they have something to show.
QWidget *makeLogSessionDetail(const LogSession &session, const Json &detail, QWidget *parent)
{
    // Both parts are read before a widget is made, so an exception from reading leaves no
    // half-built page under the parent.
    const QList<LogSessionSpan> spans = logSessionSpans(detail);
    const std::optional<Json> timeline = logSessionTimeline(detail);

    auto *content = new QWidget(parent);
    content->setObjectName(u"logSessionDetail"_qs);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    auto *id = new WrappingText(session.sessionId, content);
    id->setObjectName(u"sessionId"_qs);
    id->setFont(kavra_admin::fleetMonospaceFont(13));
    column->addWidget(id);

    auto *chips = new QWidget(content);
    chips->setObjectName(u"sessionChips"_qs);
    auto *flow = new FlowLayout(chips, 6, 6);
    flow->setContentsMargins(0, 0, 0, 0);
    flow->addWidget(makeLogChip(session.app, false, {}, chips));
    flow->addWidget(makeLogChip(halvo_base::countText(session.entryCount, u"entry", u"entries"), false, {}, chips));
    // A session without errors gets three chips: app, entries and first time. One with two errors
    // gets a fourth, set between the entries and the time.
    if (session.errorCount > 0) {
        QLabel *errors = makeLogChip(halvo_base::countText(session.errorCount, u"error", u"errors"), false, QColor(0xFF, 0xEB, 0xEE), chips);
        errors->setObjectName(u"errorChip"_qs);
        flow->addWidget(errors);
    }
    flow->addWidget(makeLogChip(formatLogTime(session.firstSeen, u"yyyy-MM-dd HH:mm:ss"_qs), false, {}, chips));
    column->addWidget(chips);

    if (!spans.isEmpty()) {
        QLabel *heading = makeLogHeading(u"Performance Spans"_qs, content);
        heading->setObjectName(u"spansHeading"_qs);
        column->addWidget(heading);
        for (const LogSessionSpan &span : spans)
            column->addWidget(makeLogSpanCard(span.event, span.durationText, content));
    }
    // An absent timeline leaves out heading and box together; a present one is shown as indented
    // JSON.
    if (timeline) {
        QLabel *heading = makeLogHeading(u"Timeline"_qs, content);
        heading->setObjectName(u"timelineHeading"_qs);
        column->addWidget(heading);
        QFrame *box = makeLogTextBox(logIndentedJson(*timeline), true, content);
        box->setObjectName(u"sessionTimeline"_qs);
        column->addWidget(box);
    }
    // The scroll area stretches this page to its own height; the stretch takes up the surplus, so
    // short content stays at the top.
    column->addStretch(1);
    return content;
}

HALVO_PAGE_WAY({"splitDetailPage", "log-sessions", "sessionRow", true, "active log server"});
// Builds the toolbar, the list with its load state and the detail pane, then starts the first load
// without waiting for it.
LogSessionsView::LogSessionsView(std::shared_ptr<LogApiClient> client, QWidget *parent)
    : LogServerView(std::move(client), parent)
{
    setObjectName(u"logSessionsView"_qs);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *toolbar = new QWidget(this);
    auto *row = new QHBoxLayout(toolbar);
    row->setContentsMargins(12, 8, 8, 8);
    row->setSpacing(8);
    m_app = new QLineEdit(toolbar);
    m_app->setObjectName(u"appFilter"_qs);
    m_app->setPlaceholderText(u"App"_qs);
    m_app->setAccessibleName(u"App"_qs);
    m_app->setFixedWidth(160);
    halvo_pluggable_ui::markAsSearchField(m_app);
    // The filter takes effect on Enter and not at each key. Refresh and retry also call load(), so
    // they too apply whatever text is in the field at that moment.
    connect(m_app, &QLineEdit::returnPressed, this, [this] { halvo_log::runDetached(load()); });
    row->addWidget(m_app);
    row->addStretch(1);
    m_count = new QLabel(toolbar);
    m_count->setObjectName(u"sessionCount"_qs);
    m_count->setFont(smallBodyFont());
    setTextColor(m_count, bubbleScheme().onSurfaceVariant);
    row->addWidget(m_count);
    QToolButton *refreshButton =
        makeIconButton(u"refreshSessions"_qs, MaterialIcon("refresh"), u"Refresh"_qs, {}, 20, toolbar);
    connect(refreshButton, &QToolButton::clicked, this, [this] { halvo_log::runDetached(load()); });
    row->addWidget(refreshButton);
    column->addWidget(toolbar);
    column->addWidget(kavra_admin::fleetDivider(Qt::Horizontal, this));

    m_list = new FleetRowList(u"sessionList"_qs);
    m_state = new FleetLoadState(m_list, {u"No sessions"_qs, std::nullopt, {}, std::nullopt});
    m_state->setObjectName(u"sessionState"_qs);
    // A failed list offers its retry beside its words, as the toolbar's Refresh.
    connect(m_state, &LoadStateView::retryRequested, this, [this] { halvo_log::runDetached(load()); });
    // Made without a parent and handed to the split body just below, as is the load state.
    m_detail = makeSessionScroll(nullptr);
    m_detail->setObjectName(u"sessionDetailPane"_qs);
    constexpr int kListWidth = 400;
    m_body = new FleetSplitBody(600, kListWidth, m_state, m_detail, this);
    // Narrower, a row's counts would be cut to their first letters: the
    // list stands alone instead.
    m_body->setListLeastWidth(kListWidth);
    column->addWidget(m_body, 1);

    // Both calls come last because they use the count label, the list, the state and the pane,
    // which must all exist by then.
    refresh();
    halvo_log::runDetached(load());
}

// Fetches the list for the app typed in the filter. The sessions already held are left in place
// during the load and after a failure; a successful answer alone replaces them.
QCoro::Task<void> LogSessionsView::load()
{
    const halvo_pluggable_ui::LoadTicket ticket = m_loads.start(this);
    m_loading = true;
    m_error.reset();
    refresh();
    // A copy of the shared pointer, so the client outlives the wait whatever happens to the view.
    const std::shared_ptr<LogApiClient> api = client();
    std::optional<QList<LogSession>> sessions;
    std::optional<QString> failure;
    try {
        sessions = co_await api->listSessions(m_app->text());
    } catch (...) {
        failure = halvo_log::reportedFailure(u"log_admin.sessions"_qs, {}, platform::Language::english);
    }
    // Has to come before the first use of a member after the wait. Without it, a slow answer for
    // an earlier filter could overwrite the list of a later one.
    if (!ticket)
        co_return;
    m_loading = false;
    // With 20 sessions held and a failed refresh, the 20 stay and m_error is set; refresh() then
    // passes on both the error and the fact that the list is not empty.
    if (sessions)
        m_sessions = std::move(*sessions);
    else
        m_error = failure;
    refresh();
}

// The fetch is started first: its task runs up to its first wait at once, so the selection and the
// loading page are in place before the pane is opened.
void LogSessionsView::open(const LogSession &session)
{
    halvo_log::runDetached(fetchDetail(session));
    m_body->openDetail(session.displayLabel());
}

// Takes the session by value, since the caller's may belong to a row that refreshRows() removes,
// or be m_selected itself, which is assigned below.
QCoro::Task<void> LogSessionsView::fetchDetail(LogSession session)
{
    const halvo_pluggable_ui::LoadTicket ticket = m_detailLoads.start(this);
    m_selected = session;
    // The former session's detail and error go before the redraw, so they cannot appear under the
    // new selection while its own detail is loading.
    m_detailJson.reset();
    m_detailError.reset();
    m_detailLoading = true;
    // Redraws the rows as well, to move the highlight to the chosen session.
    refreshRows();
    refreshDetail();
    emit stateChanged();
    const std::shared_ptr<LogApiClient> api = client();
    std::optional<Json> detail;
    std::optional<QString> failure;
    try {
        detail = co_await api->getSession(session.sessionId);
    } catch (...) {
        failure = halvo_log::reportedFailure(u"log_admin.session_detail"_qs, u"Failed to load the session."_qs,
                                             platform::Language::english);
    }
    // The stored detail does not say whose it is. If session A is clicked and then B, a late
    // answer for A would be shown as B's without this check.
    if (!ticket)
        co_return;
    m_detailLoading = false;
    // One of the two holds a value and the other is empty, depending on whether the request
    // returned or threw.
    m_detailJson = std::move(detail);
    m_detailError = std::move(failure);
    refreshDetail();
    emit stateChanged();
}

// Redraws everything from the members. The pane is rebuilt from the stored detail, so a reload of
// the list does not fetch the chosen session again.
void LogSessionsView::refresh()
{
    m_count->setText(halvo_base::listCountText(m_sessions.size(), u"session", u"sessions", !m_loading, m_error.has_value()));
    m_state->showState(m_loading, m_error, m_sessions.isEmpty());
    refreshRows();
    refreshDetail();
    emit stateChanged();
}

// Rebuilds all rows, as selection affects a row's name, its font and its background.
void LogSessionsView::refreshRows()
{
    const ColorScheme &scheme = bubbleScheme();
    m_list->clear();
    for (const LogSession &session : m_sessions) {
        // Compared by id and not by position, so the highlight follows the session when a reload
        // changes the order. If the new list lacks it, no row is marked, but m_selected is a copy
        // and the pane keeps its detail.
        const bool selected = m_selected && m_selected->sessionId == session.sessionId;
        auto *row = new FleetTile(m_list->rows());
        row->setObjectName(selected ? u"selectedSessionRow"_qs : u"sessionRow"_qs);
        // Zero errors give the green check mark; one error is enough for the red icon.
        const bool clean = session.errorCount < 1;
        QLabel *icon = makeIconLabel(clean ? MaterialIcon("check_circle") : MaterialIcon("error"),
                                     clean ? FleetColors::green() : FleetColors::red(), 20);
        icon->setObjectName(clean ? u"cleanSessionIcon"_qs : u"failedSessionIcon"_qs);
        row->setLeading(icon);
        row->setTitle(session.displayLabel(), labelFont(selected ? QFont::Bold : QFont::Medium));
        row->setSubtitle(logSessionSubtitle(session), smallBodyFont(), scheme.onSurfaceVariant);
        auto *time = new QLabel(formatLogTime(session.lastSeen, u"MMM d, HH:mm"_qs));
        time->setObjectName(u"sessionTime"_qs);
        time->setFont(smallBodyFont());
        setTextColor(time, scheme.onSurfaceVariant);
        row->addTrailing(time);
        if (selected)
            row->setBackground(withAlpha(scheme.primary, 0.10));
        // The row's handler holds its own copy of the session, because m_sessions is replaced by a
        // later load.
        connect(row, &FleetTile::clicked, this, [this, session] { open(session); });
        m_list->addRow(row);
    }
}

// Picks the pane's content in this order: nothing selected, loading, failed, detail. The loading
// flag is tested before the detail because the detail is empty in that phase and would be taken
// for a failure.
void LogSessionsView::refreshDetail()
{
    // Taken out first because setWidget() would delete the old widget on the spot. A click on
    // Retry leads here while that button, a child of the old widget, is still sending its signal,
    // so the deletion is put off.
    if (QWidget *old = m_detail->takeWidget())
        old->deleteLater();
    if (!m_selected) {
        QWidget *empty = makeLogPlaceholder(MaterialIcon("history"), QString(), u"Select a session"_qs, m_detail);
        empty->setObjectName(u"noSessionSelected"_qs);
        m_detail->setWidget(empty);
    } else if (m_detailLoading) {
        m_detail->setWidget(sessionProgress(m_detail));
    } else {
        // Loads the selected session again.
        const auto retry = [self = QPointer(this)] {
            // The selection is read at the click, not when the button was made. The view is tested
            // too, since the callback holds just a guarded pointer to it.
            if (self && self->m_selected)
                halvo_log::runDetached(self->fetchDetail(*self->m_selected));
        };
        // With loading over, a missing detail means the request failed. A detail that is present
        // can still prove unreadable, which the other branch turns into the same kind of failure
        // page.
        if (!m_detailJson)
            m_detail->setWidget(sessionFailure(m_detailError.value_or(QString()), retry, m_detail));
        else
            m_detail->setWidget(sessionDetailOrFailure(*m_selected, *m_detailJson, retry, m_detail));
    }
}

} // namespace log_admin
