/*
 * Shows the worker queue as a scrolling column of cards. A load turns the service's JSON answer
 * into worker records, stores either the new list or a failure text in the members, and asks for a
 * rebuild. The body builder reads nothing but those members to choose between progress ring, error
 * panel, empty message and card list. A click on a card head changes the set of open sessions and
 * takes the same rebuild path, without a new request.
 */
#include "halvo_ai_kavra_app/agents/views/worker_queue_screen.h"
#include "halvo_log/services/error_reporter.h"

#include "halvo_ai_kavra_app/coordinator/services/kavra_api_service.h"
#include "halvo_log/models/caught_error.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/flow_layout.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_pluggable_ui/views/kit/progress_ring.h"
#include "halvo_pluggable_ui/views/kit/pull_to_refresh.h"
#include "halvo_pluggable_ui/views/shell/shell_style.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>

namespace halvo_ai_kavra_app {

using halvo_base::Json;
using halvo_pluggable_ui::MaterialIcon;

namespace {

// ARGB with full alpha; card() tints the icon of a worker with at least one running job with it.
constexpr QRgb kQueueOrange = 0xFFFF9800;

// There is no default label, so a compiler can warn when a new kind is added. Idle leaves the
// switch and shares the final return, which also covers a value outside the enum.
MaterialIcon pillIcon(WorkerPill::Kind kind)
{
    switch (kind) {
    case WorkerPill::Kind::running:
        return MaterialIcon("hourglass_top");
    case WorkerPill::Kind::queued:
        return MaterialIcon("schedule");
    case WorkerPill::Kind::idle:
        break;
    }
    return MaterialIcon("check_circle");
}

// The head of a worker card opens and closes its jobs on a click.
class WorkerCardHead final : public QWidget
{
public:
    // Strong focus lets the head take focus by Tab as well as by click; without it keyPressEvent
    // would get no keys.
    WorkerCardHead(std::function<void()> onToggle, QWidget *parent)
        : QWidget(parent)
        , m_onToggle(std::move(onToggle))
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Acts on release and tests the position, because Qt sends the release to the widget where
        // the press began. A press that is dragged off the head and let go elsewhere therefore
        // toggles nothing. The callback comes last, since it rebuilds the screen that holds this
        // head.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onToggle();
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        // Other keys go to the base class, which ignores them so that the parent widget can still
        // act on them.
        if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            m_onToggle();
        else
            QWidget::keyPressEvent(event);
    }

private:
    // Called without a test, so it must not be empty: an empty std::function throws when called.
    std::function<void()> m_onToggle;
};

} // namespace

// The service is kept as a reference and must outlive the screen.
WorkerQueueScreen::WorkerQueueScreen(const KavraApiService &api, HeaderActions headerActions, QWidget *parent,
                                     std::chrono::milliseconds interval)
    : CoordinatorListScreen(u"workerQueueScreen"_qs, u"Worker Queue"_qs, u"workerQueueRefresh"_qs, headerActions, interval,
                   parent)
    , m_api(api)
{
    // The same name that buildBody gives to pullableColumn; change both together.
    setListName(u"workerQueueList"_qs);
    // Called from this body and not from the base constructor: there, virtual calls would not yet
    // reach the overrides of this class, and its members would not exist.
    start();
}

WorkerQueueScreen::~WorkerQueueScreen() = default;

// Collects the outcome in locals and writes the members after the ticket test, so a load that no
// longer counts leaves the shown state alone. The ticket comes by reference and has to stay alive
// until the coroutine ends.
QCoro::Task<void> WorkerQueueScreen::load(const halvo_pluggable_ui::LoadTicket &load)
{
    std::optional<QList<WorkerInfo>> loaded;
    QString failure;
    try {
        const QList<Json> answer = co_await m_api.listWorkerQueue();
        QList<WorkerInfo> workers;
        for (const Json &entry : answer)
            workers.append(WorkerInfo::fromJson(entry));
        // Set after the whole loop, so an exception from one entry discards the entire answer
        // instead of showing half a list.
        loaded = std::move(workers);
    } catch (...) {
        // No exception is passed along, so keep the call inside the handler, where a current
        // exception exists.
        failure = halvo_log::reportedFailure(u"screen_agent.worker_queue"_qs);
    }
    // Between the await and this test no member is touched. An outdated load drops its list or
    // failure text here, though a failure has already been reported above.
    if (!load)
        co_return;
    // Set after a failure too, and not reset later: the progress ring belongs to the time before
    // the first finished load, and later refreshes keep the content in place.
    m_loaded = true;
    if (loaded) {
        m_workers = std::move(loaded);
        m_error.reset();
    } else {
        // The list of an earlier success stays, said to be maybe out of date.
        m_error = failure;
    }
    rebuild();
}

// Cards are built anew on a rebuild and hold no state of their own; whether one is open is looked
// up in m_expanded by session name. The parent owns the returned frame.
QWidget *WorkerQueueScreen::card(const WorkerInfo &worker, QWidget *parent)
{
    const auto &scheme = halvo_pluggable_ui::shellScheme();
    auto *frame = new QFrame(parent);
    frame->setObjectName(u"workerCard"_qs);
    frame->setAccessibleName(worker.session);
    // The selector names the object, so border and background stay on the frame; a bare rule would
    // pass to its child widgets as well.
    frame->setStyleSheet(u"QFrame#workerCard { background: %1; border: 1px solid %2; border-radius: 12px; }"_qs.arg(
        scheme.surfaceContainerLow.name(), scheme.outlineVariant.name()));
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    const bool expanded = m_expanded.contains(worker.session);
    // A copy for the lambda, since `worker` refers into m_workers, which a refresh replaces.
    const QString session = worker.session;
    QPointer self(this);
    auto *head = new WorkerCardHead(
        [self, session] {
            if (!self)
                return;
            // remove() returns true if the session was in the set, so one call both tests and
            // closes. With "s1" open, a click removes it and stops there; the next click finds
            // nothing to remove and inserts it again.
            if (!self->m_expanded.remove(session))
                self->m_expanded.insert(session);
            self->rebuild();
        },
        frame);
    head->setObjectName(u"workerCardHead"_qs);
    auto *row = new QHBoxLayout(head);
    row->setContentsMargins(16, 10, 12, 10);
    row->setSpacing(16);
    // A worker with queued jobs but none running keeps the primary colour.
    const QColor iconColor = worker.running > 0 ? QColor::fromRgba(kQueueOrange) : scheme.primary;
    QLabel *icon = iconLabel(worker.isCoordination() ? MaterialIcon("hub") : MaterialIcon("smart_toy"), iconColor, 24,
                             head);
    icon->setObjectName(worker.isCoordination() ? u"workerIconHub"_qs : u"workerIconRobot"_qs);
    row->addWidget(icon, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    QLabel *title = sizedLabel(worker.session, 14, scheme.onSurface, head);
    title->setObjectName(u"workerSession"_qs);
    QFont titleFont = title->font();
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    texts->addWidget(title);
    auto *pills = new QWidget(head);
    pills->setObjectName(u"workerPills"_qs);
    auto *flow = new halvo_pluggable_ui::FlowLayout(pills, 6, 6);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const WorkerPill &pill : workerPills(worker))
        flow->addWidget(tintChip(pillIcon(pill.kind), pill.text, QColor::fromRgba(pill.color), pills));
    texts->addWidget(pills);
    row->addLayout(texts, 1);
    row->addWidget(iconLabel(expanded ? MaterialIcon("expand_less") : MaterialIcon("expand_more"),
                             scheme.onSurfaceVariant, 24, head),
                   0, Qt::AlignVCenter);
    column->addWidget(head);

    // A closed card gets no job widgets at all. An open one without jobs gets an empty box.
    if (expanded) {
        auto *jobs = new QWidget(frame);
        jobs->setObjectName(u"workerJobs"_qs);
        auto *jobColumn = new QVBoxLayout(jobs);
        jobColumn->setContentsMargins(16, 0, 16, 10);
        jobColumn->setSpacing(6);
        for (const WorkerJob &job : worker.jobs) {
            const QColor color = QColor::fromRgba(workerStatusColor(job.status));
            auto *jobRow = new QHBoxLayout;
            jobRow->setSpacing(12);
            auto *dot = new QLabel(jobs);
            dot->setObjectName(u"jobStatusDot"_qs);
            // A fixed 10 by 10 square with a corner radius of 5 is drawn as a circle; change size
            // and radius together.
            dot->setFixedSize(10, 10);
            dot->setStyleSheet(u"QLabel { background: %1; border-radius: 5px; }"_qs.arg(color.name()));
            jobRow->addWidget(dot, 0, Qt::AlignTop | Qt::AlignHCenter);
            auto *jobTexts = new QVBoxLayout;
            jobTexts->setSpacing(0);
            // At most two lines.
            QLabel *description = sizeLabel(new halvo_pluggable_ui::ElidedLabel(job.description, 2, jobs), 12,
                                            scheme.onSurface);
            description->setObjectName(u"jobDescription"_qs);
            jobTexts->addWidget(description);
            QLabel *status = sizedLabel(job.status, 11, color, jobs);
            status->setObjectName(u"jobStatus"_qs);
            jobTexts->addWidget(status);
            jobRow->addLayout(jobTexts, 1);
            jobColumn->addLayout(jobRow);
        }
        column->addWidget(jobs);
    }
    return frame;
}

// The order of the tests decides what is seen. If the first load fails, m_error is set and
// m_workers is empty, so the error panel appears. If a later one fails, the old workers are still
// there and their cards stay, while refreshFailure() hands out the error text.
QWidget *WorkerQueueScreen::buildBody(QWidget *parent)
{
    const auto &scheme = halvo_pluggable_ui::shellScheme();
    QPointer self(this);
    // The retry button and the pull gesture share this callback; the QPointer turns it into a
    // no-op once the screen is gone.
    const auto again = [self] {
        if (self)
            self->refresh();
    };
    if (!m_loaded) {
        auto *content = new QWidget(parent);
        auto *center = new QVBoxLayout(content);
        center->addWidget(new halvo_pluggable_ui::ProgressRing(32, 3.0, content), 0, Qt::AlignCenter);
        return content;
    }
    if (m_error && !m_workers)
        return loadErrorPanel(parent, u"workerQueueError"_qs, u"Queue konnte nicht geladen werden."_qs, *m_error,
                              u"workerQueueRetry"_qs, again);
    // A finished load has set m_workers or m_error, so here the list is present; the first test
    // guards the dereference.
    if (!m_workers || m_workers->isEmpty()) {
        auto *content = new QWidget(parent);
        content->setObjectName(u"workerQueueEmpty"_qs);
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(24, 24, 24, 24);
        QLabel *message = sizedLabel(u"Keine aktiven Worker. Delegierte Aufgaben erscheinen hier."_qs, 14,
                                     scheme.onSurfaceVariant, content);
        message->setWordWrap(true);
        message->setAlignment(Qt::AlignCenter);
        column->addWidget(message, 0, Qt::AlignCenter);
        return content;
    }
    auto [scroll, column] = pullableColumn(parent, u"workerQueueList"_qs, again);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(8);
    for (const WorkerInfo &worker : *m_workers)
        column->addWidget(card(worker, scroll->widget()));
    // The stretch takes the spare height, so a few cards stay at the top instead of spreading out.
    column->addStretch(1);
    return scroll;
}

} // namespace halvo_ai_kavra_app
