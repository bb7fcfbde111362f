/*
 * Shows the active workstreams as a scrolling list of cards and opens a detail page when a card is
 * clicked. The list screen loads its data through m_poll, which calls load; load stores the result
 * in m_cached or the failure words in m_refreshFailure, then has showList or showError rebuild the
 * whole body from those members. A list once loaded survives later failures and is shown with a
 * notice, while a failure without a list takes the full error page. Cards and detail pages are
 * built once from a Workstream value and share the badge, chip and dot helpers at the top.
 */
#include "halvo_ai_kavra_app/home/views/active_workstreams_screen.h"
#include "halvo_log/services/error_reporter.h"
#include "halvo_pluggable_ui/core/page_ways.h"
#include "halvo_pluggable_ui/views/kit/state_marks.h"

#include "halvo_ai_kavra_app/agents/views/agent_widgets.h"
#include "halvo_ai_kavra_app/home/views/home_style.h"
#include "halvo_base/text/count_text.h"
#include "halvo_log/models/caught_error.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/flow_layout.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/page_bar.h"
#include "halvo_pluggable_ui/views/kit/page_poll.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_pluggable_ui/views/kit/progress_ring.h"
#include "halvo_pluggable_ui/views/kit/pull_to_refresh.h"
#include "halvo_pluggable_ui/views/kit/screen_language.h"
#include "halvo_pluggable_ui/views/shell/shell_style.h"
#include "kavra_admin/services/kavra_api_client.h"
#include "kavra_admin/services/kavra_api_exception.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

namespace halvo_ai_kavra_app {

using halvo_pluggable_ui::MaterialIcon;

namespace {

// Callers ask for the scheme at each use, but write its colours into style sheets as text, so a
// widget keeps the colours it was built with until it is built again.
const halvo_pluggable_ui::ColorScheme &wsScheme()
{
    return halvo_pluggable_ui::shellScheme();
}

// Matching ignores case, so "p2" becomes "P2" and gives the orange 0xFFF57C00. Any other text, the
// empty string included, falls through to the grey at the end.
QColor priorityColor(const QString &priority)
{
    const QString upper = priority.toUpper();
    if (upper == u"P1")
        return QColor::fromRgba(0xFFD32F2F);
    if (upper == u"P2")
        return QColor::fromRgba(0xFFF57C00);
    if (upper == u"P3")
        return QColor::fromRgba(0xFF1976D2);
    return QColor::fromRgba(0xFF757575);
}

// A rounded label on its colour's tint.
QLabel *tintedLabel(const QString &text, const QColor &color, qreal alpha, bool bold, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Plain text is forced because QLabel otherwise guesses the format, and a value that looks
    // like markup would be rendered instead of shown as written.
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    font.setWeight(bold ? QFont::Bold : QFont::DemiBold);
    label->setFont(font);
    // The text takes the full colour and the background the tint of the same colour, so one colour
    // argument settles the whole label.
    const QColor tint = homeTint(color, alpha);
    label->setStyleSheet(u"QLabel { color: %1; background: rgba(%2,%3,%4,%5); border-radius: 4px; padding: 2px 6px; }"_qs
                             .arg(color.name())
                             .arg(tint.red())
                             .arg(tint.green())
                             .arg(tint.blue())
                             .arg(tint.alphaF()));
    return label;
}

// The colour comes from the raw priority and the text from its upper-case form; since
// priorityColor ignores case too, "p1" and "P1" give the same badge.
QLabel *priorityBadge(const QString &priority, QWidget *parent)
{
    auto *badge = tintedLabel(priority.toUpper(), priorityColor(priority), 0.15, true, parent);
    badge->setObjectName(u"priorityBadge"_qs);
    return badge;
}

QLabel *workstreamChip(const QString &label, MaterialIcon icon, const QColor &color, QWidget *parent)
{
    auto *chip = tintedLabel(halvo_pluggable_ui::materialIconText(icon) + u' ' + label, color, 0.12,
                             false, parent);
    return chip;
}

// The 5px radius is half of the fixed 10px side, which turns the square label into a circle;
// change one and the other has to follow.
QWidget *workerDot(bool active, QWidget *parent)
{
    auto *dot = new QLabel(parent);
    dot->setObjectName(u"workerDot"_qs);
    dot->setFixedSize(10, 10);
    // A running worker has a fixed green, while the idle dot takes its colour from the scheme.
    const QColor color = active ? QColor::fromRgba(0xFF2E7D32) : wsScheme().outlineVariant;
    dot->setStyleSheet(u"QLabel { background: %1; border-radius: 5px; }"_qs.arg(color.name()));
    halvo_pluggable_ui::setPlainToolTip(dot, active ? u"Worker-Session läuft"_qs : u"Kein aktiver Worker"_qs);
    return dot;
}

// The counts row shared by card and detail.
QWidget *countsRow(const Workstream &workstream, const QString &agoText, QWidget *parent, bool withDot)
{
    auto *row = new QWidget(parent);
    auto *flow = new halvo_pluggable_ui::FlowLayout(row, 8, 6);
    flow->setContentsMargins(0, 0, 0, 0);
    // The detail page asks for the dot here; the card passes false because its title row already
    // carries one.
    if (withDot)
        flow->addWidget(workerDot(workstream.workerActive, row));
    flow->addWidget(workstreamChip(u"%1 open / %2 met"_qs.arg(workstream.openCount).arg(workstream.metCount),
                                   MaterialIcon("checklist"), wsScheme().primary, row));
    if (workstream.openTodos > 0)
        flow->addWidget(workstreamChip(halvo_base::countText(workstream.openTodos, u"todo", u"todos"), MaterialIcon("task_alt"), wsScheme().tertiary, row));
    auto *ago = homeSmallLabel(agoText, wsScheme().outline, row);
    ago->setContentsMargins(0, 3, 0, 0); // on the chips' text line
    flow->addWidget(ago);
    return row;
}

} // namespace

WorkstreamCard::WorkstreamCard(const Workstream &workstream, const halvo_base::Clock &clock, QWidget *parent)
    : QFrame(parent)
{
    setObjectName(u"workstreamCard"_qs);
    setAccessibleName(workstream.title);
    setCursor(Qt::PointingHandCursor);
    // The selector names the object because QLabel is itself a QFrame: a plain QFrame rule would
    // draw the border and background around each label in the card as well.
    setStyleSheet(u"QFrame#workstreamCard { background: %1; border: 1px solid %2; border-radius: 12px; }"_qs.arg(
        wsScheme().surfaceContainerLow.name(), wsScheme().outlineVariant.name()));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(8);

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    titleRow->addWidget(workerDot(workstream.workerActive, this), 0, Qt::AlignVCenter);
    auto *title = new QLabel(workstream.title, this);
    title->setObjectName(u"workstreamTitle"_qs);
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    QFont titleFont = title->font();
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    // The stretch of 1 hands the title the width left beside the dot, within which it wraps.
    titleRow->addWidget(title, 1);
    column->addLayout(titleRow);
    column->addWidget(countsRow(workstream, humanizeAgo(workstream.lastActivity, clock), this, false));

    // Both conditions are needed: an activity text left over from a worker that is no longer
    // active is not shown.
    if (workstream.workerActive && workstream.currentActivity) {
        QString text = halvo_pluggable_ui::materialIconText(MaterialIcon("bolt")) + u' ' + *workstream.currentActivity;
        auto *activity = homeSmallLabel(text, wsScheme().tertiary, this, true);
        activity->setObjectName(u"workstreamActivity"_qs);
        // The start time is optional; without it the line stays as the bolt icon and the activity
        // text.
        if (workstream.activitySince) {
            // The age is worded as "ago", which does not fit after "seit", so the first "vor " and
            // its four characters are cut out. An age of "vor 5 min" would thus read "· seit 5
            // min"; one without "vor " is used unchanged.
            QString since = humanizeAgo(workstream.activitySince, clock);
            if (const auto at = since.indexOf(u"vor "_qs); at >= 0)
                since.remove(at, 4);
            activity->setText(text + u"  · seit "_qs + since);
        }
        column->addWidget(activity);
    }
    for (const OpenRequirement &requirement : workstream.topOpen) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(priorityBadge(requirement.priority, this), 0, Qt::AlignTop);
        auto *statement = homeSmallLabel(requirement.statement, wsScheme().onSurface, this, true);
        row->addWidget(statement, 1);
        column->addLayout(row);
    }
}

// Opens on release rather than on press, so a user can press, move off the card and let go without
// opening it. The position is in the card's own coordinates, which is why it is compared with
// rect() and not geometry().
void WorkstreamCard::mouseReleaseEvent(QMouseEvent *event)
{
    QFrame::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit opened();
}

// Builds its labels once from the workstream handed over and keeps no link to the list, so a
// reload behind the page does not change what it shows.
WorkstreamDetailScreen::WorkstreamDetailScreen(Workstream workstream, const halvo_base::Clock &clock, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"workstreamDetailScreen"_qs);
    halvo_pluggable_ui::setUpPage(this, workstream.title);
    // Filled in by addHomeScrollBody; the labels below take it as their parent, so that call has
    // to come first.
    QWidget *body = nullptr;
    auto *column = addHomeScrollBody(this, body, QMargins(16, 12, 16, 16), true);
    column->setSpacing(10);
    column->addWidget(homeSmallLabel(workstream.tenant + u" / "_qs + workstream.artifactSlug, wsScheme().outline, body));
    column->addWidget(
        countsRow(workstream, u"Letzte Aktivität "_qs + humanizeAgo(workstream.lastActivity, clock), body, true));
    auto *heading = new QLabel(u"Top offene Requirements"_qs, body);
    QFont headingFont = heading->font();
    headingFont.setWeight(QFont::DemiBold);
    heading->setFont(headingFont);
    column->addWidget(heading);
    if (workstream.topOpen.isEmpty())
        column->addWidget(homeSmallLabel(u"Keine offenen Requirements."_qs, wsScheme().outline, body));
    for (const OpenRequirement &requirement : workstream.topOpen) {
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        row->addWidget(priorityBadge(requirement.priority, body), 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto *statement = new QLabel(requirement.statement, body);
        statement->setTextFormat(Qt::PlainText);
        statement->setWordWrap(true);
        texts->addWidget(statement);
        texts->addWidget(homeSmallLabel(requirement.id, wsScheme().outline, body));
        row->addLayout(texts, 1);
        column->addLayout(row);
    }
    // Takes up the spare height, so that a short page stays at the top instead of spreading its
    // rows.
    column->addStretch(1);
}

ActiveWorkstreamsScreen::ActiveWorkstreamsScreen(std::shared_ptr<const kavra_admin::KavraApiClient> client,
                                                 QString machine, int limit, const halvo_base::Clock &clock,
                                                 QWidget *parent)
    : QWidget(parent)
    , m_client(std::move(client))
    , m_machine(std::move(machine))
    , m_limit(limit)
    , m_clock(clock)
    , m_poll(std::chrono::milliseconds(kRefreshMs),
             [this](const halvo_pluggable_ui::LoadTicket &ticket) { return load(ticket); }, this)
{
    setObjectName(u"activeWorkstreamsScreen"_qs);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The shell shows this route without its app bar.
    column->addWidget(halvo_pluggable_ui::makeScreenBar(this, u"Active Workstreams"_qs, {}));
    m_bodyLayout = addHomeScrollBody(this, m_body, QMargins(16, 16, 16, 16), true);
    m_bodyLayout->setSpacing(12);
    // F5 and a pull past the top of the body reload; a failure of that reload
    // is said on the page as every load's, the shown list stays.
    auto *reload = new QShortcut(QKeySequence::Refresh, this);
    connect(reload, &QShortcut::activated, this, [this] { halvo_log::runDetached(refresh()); });
    // The search has to follow addHomeScrollBody, since it looks among the children that exist by
    // now. If it finds no scroll area, the pull gesture is not installed and F5 still works.
    if (auto *scroll = findChild<QScrollArea *>()) {
        // The callback is handed over without a context object, unlike the connect above, so it
        // checks by itself that the screen still exists.
        QPointer self(this);
        halvo_pluggable_ui::PullToRefresh::install(scroll, [self] {
            if (self)
                halvo_log::runDetached(self->refresh());
        });
    }

    // Has to be set before showList: with no cached list and m_loading false, that would draw the
    // empty-list text instead of the spinner.
    m_loading = true;
    showList();
    halvo_log::runDetached(m_poll.refresh());
    halvo_pluggable_ui::pollWhileShown(m_poll, this);
    m_poll.start();
}

// Fetches the list and settles which of three views follows: the new list, the old list with a
// notice, or the error page. The failure is held until the ticket has been checked, so a load
// whose ticket no longer holds neither reports an error nor changes the page.
QCoro::Task<void> ActiveWorkstreamsScreen::load(const halvo_pluggable_ui::LoadTicket &ticket)
{
    // Copied into the coroutine before the wait, so the client stays alive for the request even if
    // the screen goes away meanwhile.
    auto client = m_client;
    const int limit = m_limit;
    QList<Workstream> list;
    std::exception_ptr failure;
    try {
        list = workstreamsFromAnswer(co_await client->getActiveWorkstreams(limit));
    } catch (...) {
        failure = std::current_exception();
    }
    // No member may be touched between the co_await and this check.
    if (!ticket)
        co_return;
    m_loading = false;
    if (!failure) {
        m_cached = std::move(list);
        // A successful load also takes back the notice of an earlier failure.
        m_refreshFailure.reset();
        showList();
        co_return;
    }
    const QString words = halvo_log::reportedFailure(halvo_log::CaughtError::fromExceptionPtr(failure),
                                                     u"home.workstreams"_qs,
                                                     u"Workstreams konnten nicht geladen werden."_qs);
    // A list shown stays, said to be maybe out of date.
    if (m_cached) {
        m_refreshFailure = words;
        showList();
        co_return;
    }
    showError(words);
}

void ActiveWorkstreamsScreen::tick()
{
    m_poll.runNow();
}

// Goes through m_poll instead of calling load directly, because load needs the ticket that the
// poll passes in.
QCoro::Task<void> ActiveWorkstreamsScreen::refresh()
{
    co_await m_poll.refresh();
}

HALVO_PAGE_WAY({"workstreamDetailScreen", "active-workstreams", "workstreamCard"});
// Rebuilds the body from m_cached, m_loading and m_refreshFailure, so those have to be set before
// the call. Each way out emits shown after the widgets are in place.
void ActiveWorkstreamsScreen::showList()
{
    clearHomeLayout(m_bodyLayout);
    if (!m_cached && m_loading) {
        addHomeCentered(m_bodyLayout, homeSpinner(m_body));
        emit shown();
        return;
    }
    // A local copy, so the loop below does not depend on m_cached staying unchanged; QList shares
    // its data, which keeps the copy cheap.
    const QList<Workstream> list = m_cached.value_or(QList<Workstream>{});
    // The failed reload's notice comes after the list, so that no card
    // moves from under the pointer when it shows.
    QWidget *stale = nullptr;
    if (m_refreshFailure) {
        QLabel *text = nullptr;
        QPointer self(this);
        // Queued: the notice goes with the list the reload draws.
        stale = staleListNotice(m_body, text, [self] {
            if (self)
                QMetaObject::invokeMethod(
                self, [self] { halvo_log::runDetached(self->m_poll.refresh()); }, Qt::QueuedConnection);
        });
        text->setText(staleListText(*m_refreshFailure));
        stale->show();
    }
    if (list.isEmpty()) {
        auto *empty = homeSmallLabel(u"Keine aktiven Workstreams."_qs, wsScheme().outline, m_body);
        empty->setObjectName(u"workstreamsEmpty"_qs);
        addHomeCentered(m_bodyLayout, empty);
        if (stale)
            m_bodyLayout->addWidget(stale);
        emit shown();
        return;
    }
    for (const Workstream &workstream : list) {
        auto *card = new WorkstreamCard(workstream, m_clock, m_body);
        // The workstream is captured by value because the local list is gone by the time a card is
        // clicked.
        connect(card, &WorkstreamCard::opened, this, [this, workstream] {
            halvo_pluggable_ui::pushPage(this, new WorkstreamDetailScreen(workstream, m_clock));
        });
        m_bodyLayout->addWidget(card);
    }
    if (stale)
        m_bodyLayout->addWidget(stale);
    m_bodyLayout->addStretch(1);
    emit shown();
}

// Replaces the whole body, which is why load calls it only when there is no list to keep.
void ActiveWorkstreamsScreen::showError(const QString &text)
{
    clearHomeLayout(m_bodyLayout);
    auto *icon = new QLabel(halvo_pluggable_ui::materialIconText(MaterialIcon("cloud_off")), m_body);
    icon->setFont(halvo_pluggable_ui::materialIconFont(40));
    icon->setStyleSheet(u"color: %1"_qs.arg(wsScheme().outline.name()));
    auto *message = new QLabel(text, m_body);
    message->setObjectName(u"workstreamsError"_qs);
    halvo_pluggable_ui::markAsFailureDisplay(message);
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    message->setAlignment(Qt::AlignCenter);
    // Runs the load again; queued, since the reload clears the button's body.
    QPushButton *retry = halvo_pluggable_ui::makeOutlinedButton(u"workstreamsRetry"_qs, MaterialIcon("refresh"),
                                                                halvo_pluggable_ui::retryText(this), m_body);
    QPointer self(this);
    connect(retry, &QPushButton::clicked, this, [self] {
        if (self)
            QMetaObject::invokeMethod(
                self, [self] { halvo_log::runDetached(self->m_poll.refresh()); }, Qt::QueuedConnection);
    });
    // This stretch and the one after the button share the spare height, which centres the message
    // vertically.
    m_bodyLayout->addStretch(1);
    m_bodyLayout->addWidget(icon, 0, Qt::AlignCenter);
    m_bodyLayout->addWidget(message);
    m_bodyLayout->addWidget(retry, 0, Qt::AlignCenter);
    m_bodyLayout->addStretch(1);
    emit shown();
}

} // namespace halvo_ai_kavra_app
