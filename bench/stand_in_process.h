#pragma once

// The stand-in of the services as a process of its own, as the run script
// starts it, on every core whatever the benchmark is pinned to: what it
// spends and keeps (every request its fakes record) stays out of the
// measured program.
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <sched.h>

struct StandInProcess
{
    QProcess process;
    QString output;
    QString email, password;

    // Starts the stand-in (HALVO_STAND_IN, a path the build defines), which
    // writes its installation settings to `installation`; waits for them.
    bool start(const QString &installation, const QProcessEnvironment &environment,
               const QStringList &extraArguments = {})
    {
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.setChildProcessModifier([] {
            cpu_set_t all;
            CPU_ZERO(&all);
            for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
                CPU_SET(cpu, &all);
            sched_setaffinity(0, sizeof all, &all);
        });
        process.start(QStringLiteral(HALVO_STAND_IN),
                      QStringList{u"--installation-out"_qs, installation, u"--attention-every-s"_qs, u"0"_qs}
                          + extraArguments);
        if (!process.waitForStarted(10000))
            return false;
        while (!output.contains(u"installation settings written"_qs)) {
            if (!process.waitForReadyRead(60000))
                return false;
            output += QString::fromUtf8(process.readAll());
        }
        static const QRegularExpression account(u"demo account\\s+e-mail (\\S+)\\s+password (\\S+)"_qs);
        const auto match = account.match(output);
        email = match.captured(1);
        password = match.captured(2);
        return match.hasMatch();
    }
    ~StandInProcess()
    {
        process.kill();
        process.waitForFinished(5000);
    }
};
