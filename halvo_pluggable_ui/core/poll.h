#pragma once

#include "halvo_pluggable_ui/core/latest_load.h"

#include <QObject>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>

namespace halvo_pluggable_ui {

// The one way something refreshes itself periodically. A run is a
// coroutine; it gets the ticket of its run and applies its answer only while
// the ticket is current.
//
// - Runs never overlap: the next run starts `interval` after the last one
//   ended; a run asked for while one is in flight (runNow, resuming) is
//   skipped.
// - A run that outlives its bound is given up: its answer is dropped and
//   the next run goes out at once, so a hung request never stops the poll.
//   By default the bound is twice the interval, at least 10 s, and always
//   longer than an ordinary call's own overall bound (platform's
//   defaultBounds): a run's stalled request ends in its own failure, which
//   the screen says, rather than being given up unsaid and sent again.
// - While paused nothing starts; resuming runs once at once. Screens pause
//   their poll while their page is hidden or the window minimised
//   (pollWhileShown in the kit).
// - The object that polls is the poll's parent, so that the poll it runs is
//   found among its children (the test of every poll's interval reads them).
class Poll : public QObject
{
    Q_OBJECT
public:
    using Run = std::function<QCoro::Task<void>(const LoadTicket &)>;

    Poll(std::chrono::milliseconds interval, Run run, QObject *parent = nullptr);
    ~Poll() override;

    void setInterval(std::chrono::milliseconds interval);
    std::chrono::milliseconds interval() const { return m_interval; }
    void setBound(std::chrono::milliseconds bound) { m_bound = bound; }
    std::chrono::milliseconds bound() const;

    // Begins polling: a run at once unless paused or one is in flight.
    void start();
    // Begins polling with the first run one interval from now.
    void startWaiting();
    // Ends polling; a run in flight still ends (and applies).
    void stop();
    // Drops the answer of a run in flight.
    void cancel();
    void setPaused(bool paused);
    // A run at once unless one is in flight; nothing while paused or stopped.
    void runNow();
    // The user's run (or an invalidation's): drops the answer of a run in
    // flight and runs at once, also while paused or stopped. The task ends
    // with the run.
    [[nodiscard]] QCoro::Task<void> refresh();

    bool isStarted() const { return m_started; }
    bool isPaused() const { return m_paused; }
    bool isActive() const { return m_started && !m_paused; }
    bool isRunning() const { return m_loads.isRunning(); }
    // Whether the wait for the next run (or the bound of this one) is armed.
    bool isTimerActive() const { return m_timer.isActive(); }

private:
    void launch();
    LoadTicket begin();
    void onTimer();
    void scheduleNext();
    QCoro::Task<void> runOnce(LoadTicket ticket);

    std::chrono::milliseconds m_interval;
    std::chrono::milliseconds m_bound{0};
    Run m_run;
    LatestLoad m_loads;
    QTimer m_timer;
    bool m_started = false;
    bool m_paused = false;
};

} // namespace halvo_pluggable_ui
