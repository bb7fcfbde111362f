#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QStringList>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <ctime>

// For the start-up benchmark: once the window has been painted for the first
// time (the window and all its children, in one pass), prints the monotonic
// clock in nanoseconds ("first-paint NS", a line of its own among whatever
// else the program prints) and quits.
//
// The environment of the benchmark's runs may ask for more:
//   HALVO_BENCH_PAINTED=NAME        waits for the first paint of the widget of
//                                   that object name (or of a child of it)
//                                   instead of the window's;
//   HALVO_BENCH_MEMORY_MS=A,B       after that paint, waits A ms (the program
//                                   settles), prints the resident memory, waits
//                                   B ms more, prints it again, then quits.
// Memory lines read "memory RSS ANONYMOUS FILE" in kB, from
// /proc/self/smaps_rollup (file: resident and not anonymous, mostly the pages
// of mapped libraries and fonts).
class FirstPaintProbe : public QObject
{
public:
    explicit FirstPaintProbe(QWidget &window)
        : QObject(&window)
        , m_target(qEnvironmentVariable("HALVO_BENCH_PAINTED"))
    {
        const QStringList memory = qEnvironmentVariable("HALVO_BENCH_MEMORY_MS").split(u',');
        if (memory.size() == 2) {
            m_settleMs = memory[0].toInt();
            m_laterMs = memory[1].toInt();
        }
        // A named widget may not exist yet: everything painted is looked at.
        if (m_target.isEmpty())
            window.installEventFilter(this);
        else
            QCoreApplication::instance()->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_seen && isTarget(watched)) {
            m_seen = true;
            QCoreApplication::instance()->removeEventFilter(this);
            // Runs after the rest of this paint pass, children included.
            QTimer::singleShot(0, this, [this] {
                timespec now{};
                clock_gettime(CLOCK_MONOTONIC, &now);
                std::printf("first-paint %lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
                std::fflush(stdout);
                if (m_settleMs < 0) {
                    QCoreApplication::quit();
                    return;
                }
                QTimer::singleShot(m_settleMs, this, [this] {
                    printMemory();
                    QTimer::singleShot(m_laterMs, this, [] {
                        printMemory();
                        QCoreApplication::quit();
                    });
                });
            });
        }
        return false;
    }

private:
    bool isTarget(QObject *watched) const
    {
        if (m_target.isEmpty())
            return true;
        for (QObject *o = watched; o; o = o->parent()) {
            if (o->objectName() == m_target)
                return true;
        }
        return false;
    }

    static void printMemory()
    {
        QFile rollup(QStringLiteral("/proc/self/smaps_rollup"));
        long long rss = -1, anonymous = -1;
        if (rollup.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : rollup.readAll().split('\n')) {
                const QList<QByteArray> fields = line.simplified().split(' ');
                if (fields.size() >= 2 && fields[0] == "Rss:")
                    rss = fields[1].toLongLong();
                else if (fields.size() >= 2 && fields[0] == "Anonymous:")
                    anonymous = fields[1].toLongLong();
            }
        }
        std::printf("memory %lld %lld %lld\n", rss, anonymous, rss - anonymous);
        std::fflush(stdout);
    }

    QString m_target;
    int m_settleMs = -1;
    int m_laterMs = 0;
    bool m_seen = false;
};

// Sets a flag when the widget it watches is painted.
class PaintSeen : public QObject
{
public:
    explicit PaintSeen(QWidget *widget) { widget->installEventFilter(this); }
    bool seen = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            seen = true;
        return false;
    }
};
