#include "halvo_pluggable_ui/core/poll.h"

#include "platform/net/http.h"

#include <algorithm>
#include <exception>

namespace halvo_pluggable_ui {

namespace {
constexpr std::chrono::milliseconds kLeastBound{10000};
// Past an ordinary call's own bound, so that a run's request ends in its own
// failure (which the screen words) before the poll would give the run up.
constexpr std::chrono::milliseconds kPastTheCall{5000};
} // namespace

Poll::Poll(std::chrono::milliseconds interval, Run run, QObject *parent)
    : QObject(parent)
    , m_interval(interval)
    , m_run(std::move(run))
{
    m_timer.setSingleShot(true);
    // Intervals and bounds are kept from below.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &Poll::onTimer);
}

Poll::~Poll() = default;

void Poll::setInterval(std::chrono::milliseconds interval)
{
    m_interval = interval;
    if (!isRunning() && m_timer.isActive())
        m_timer.start(m_interval);
}

std::chrono::milliseconds Poll::bound() const
{
    if (m_bound.count() > 0)
        return m_bound;
    return std::max({2 * m_interval, kLeastBound, platform::defaultBounds(platform::CallKind::Api).overall + kPastTheCall});
}

void Poll::start()
{
    if (m_started)
        return;
    m_started = true;
    if (!m_paused && !isRunning())
        launch();
}

void Poll::startWaiting()
{
    if (m_started)
        return;
    m_started = true;
    if (!m_paused && !isRunning())
        m_timer.start(m_interval);
}

void Poll::stop()
{
    m_started = false;
    // A run in flight keeps its bound.
    if (!isRunning())
        m_timer.stop();
}

void Poll::cancel()
{
    m_loads.cancel();
    scheduleNext();
}

void Poll::setPaused(bool paused)
{
    if (m_paused == paused)
        return;
    m_paused = paused;
    if (paused) {
        // A run in flight keeps its bound; the wait for the next one ends.
        if (!isRunning())
            m_timer.stop();
        return;
    }
    if (m_started && !isRunning())
        launch();
}

void Poll::runNow()
{
    if (isActive() && !isRunning())
        launch();
}

QCoro::Task<void> Poll::refresh()
{
    return runOnce(begin());
}

LoadTicket Poll::begin()
{
    m_timer.start(bound());
    return m_loads.start(this);
}

void Poll::launch()
{
    halvo_log::runDetached(runOnce(begin()));
}

void Poll::onTimer()
{
    if (isRunning()) {
        // Given up: the run outlived its bound.
        m_loads.cancel();
        if (isActive())
            launch();
        return;
    }
    if (isActive())
        launch();
}

void Poll::scheduleNext()
{
    if (isActive())
        m_timer.start(m_interval);
    else
        m_timer.stop();
}

QCoro::Task<void> Poll::runOnce(LoadTicket ticket)
{
    std::exception_ptr failure;
    try {
        co_await m_run(ticket);
    } catch (...) {
        failure = std::current_exception();
    }
    if (ticket) {
        ticket.finish();
        scheduleNext();
    }
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace halvo_pluggable_ui
