/*
 * Runs the calling thread's events in short slices until a condition holds, a time has passed or
 * nothing is left to deliver. Limits are checked between slices, so a handler that blocks can
 * overrun them.
 */
#include "testing/run_task.h"

#include "testing/fake_http_service.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace testing {

bool waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds limit)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // zero limit.
    while (!condition()) {
        if (timer.elapsed() > limit.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

void letTimePass(std::chrono::milliseconds time)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < time.count()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
}

bool drainEvents(std::chrono::milliseconds limit)
{
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    QElapsedTimer timer;
    timer.start();
    // Two rounds in a row that deliver nothing: the first may have only
    // woken the dispatcher.
    int idle = 0;
    while (idle < 2) {
        if (timer.elapsed() > limit.count())
            return false;
        QCoreApplication::sendPostedEvents();
        // Deletions deferred at the current loop level stay pending unless asked for by type.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // A busy round followed by two quiet ones takes idle through 0, 1, 2; without a dispatcher
        // each round counts as quiet.
        idle = dispatcher && dispatcher->processEvents(QEventLoop::AllEvents) ? 0 : idle + 1;
    }
    return true;
}

bool waitForRequests(const FakeHttpService &server, const QString &method, const QString &path, qsizetype count,
                     std::chrono::milliseconds limit)
{
    // Counts requests recorded before this call too.
    return waitUntil([&] { return server.requestsTo(method, path).size() >= count; }, limit);
}

} // namespace testing
