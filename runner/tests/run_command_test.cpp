// The run command's own path, as a new user takes it: the stand-in program
// of the services started as the run script starts it, its installation
// file, and the client program on an X server pointed at it. Both are the
// built programs, each in a process of its own. The run command's start
// script runs them as it does once it has built them, stopped by Ctrl+C.
#include "runner/tests/x_display.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

using runner_test::XDisplay;
using runner_test::waitFor;

TEST(RunCommand, TheStandInStartsAndAnswersTheClientInItsWindow)
{
    XDisplay display;
    ASSERT_TRUE(display.ok()) << "no X display (the test runs under xvfb-run)";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString installation = home.filePath(u"stand-in-installation.ini"_qs);

    // The stand-in, with the run script's arguments, and each request it
    // receives told on its output.
    QProcess standIn;
    // Its start derives the demo vault's key, which under the sanitizers'
    // allocator takes long on a busy machine: the wait is generous, and the
    // allocator does not fill the fresh memory.
    QProcessEnvironment standInEnvironment = runner_test::privateEnvironment(home.filePath(u"stand-in"_qs));
    standInEnvironment.insert(u"ASAN_OPTIONS"_qs,
                              standInEnvironment.value(u"ASAN_OPTIONS"_qs) + u":max_malloc_fill_size=0"_qs);
    standIn.setProcessEnvironment(standInEnvironment);
    standIn.setProcessChannelMode(QProcess::MergedChannels);
    QString standInOutput;
    QObject::connect(&standIn, &QProcess::readyRead, [&] { standInOutput += QString::fromUtf8(standIn.readAll()); });
    standIn.start(QStringLiteral(HALVO_STAND_IN), {u"--installation-out"_qs, installation, u"--log-requests"_qs});
    runner_test::EndedProcess endStandIn{standIn};
    ASSERT_TRUE(standIn.waitForStarted(10'000));
    ASSERT_TRUE(waitFor([&] { return standInOutput.contains(u"demo account"_qs) || standIn.state() == QProcess::NotRunning; },
                        240));
    ASSERT_EQ(standIn.state(), QProcess::Running) << standInOutput.toStdString();
    ASSERT_TRUE(standInOutput.contains(u"demo account"_qs)) << standInOutput.toStdString();
    ASSERT_GT(QFileInfo(installation).size(), 0) << standInOutput.toStdString();
    const qsizetype beforeClient = standInOutput.size();

    QDir(HALVO_SCREENSHOT_DIR).mkpath(u"journeys"_qs);
    const QString shot = QStringLiteral(HALVO_SCREENSHOT_DIR "/journeys/run-command-started.png");
    QFile::remove(shot);
    QProcess client;
    QProcessEnvironment environment = runner_test::privateEnvironment(home.filePath(u"client"_qs));
    environment.insert(u"HALVO_PROFILE"_qs, u"stand-in"_qs);
    environment.insert(u"HALVO_SCREENSHOT"_qs, shot);
    client.setProcessEnvironment(environment);
    client.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer sinceStart;
    client.start(QStringLiteral(HALVO_PROGRAM), {u"--installation"_qs, installation});
    runner_test::EndedProcess endClient{client};
    ASSERT_TRUE(client.waitForStarted(10'000));
    sinceStart.start();
    const auto clientOutput = [&] { return client.readAll().toStdString(); };

    std::optional<xcb_window_t> window;
    ASSERT_TRUE(waitFor([&] { return (window = display.findWindow("Halvo AI Kavra")).has_value(); }, 120))
        << clientOutput();
    // The client's first requests reach the stand-in and are answered: the
    // sign-in screen asks nothing, but the start checks the install site's
    // version and sends the start's log entries to the log sink. An answer
    // counts once the stand-in has handed it whole to the client's
    // connection, with a status of success.
    static const QRegularExpression answer(u"stand-in: answered (\\S+) (\\S+) (\\S+) (\\d+)"_qs);
    const auto servicesAnswered = [&] {
        QStringList answered;
        auto it = answer.globalMatch(standInOutput.mid(beforeClient));
        while (it.hasNext()) {
            const auto match = it.next();
            const int status = match.captured(4).toInt();
            if (status >= 200 && status < 300)
                answered << match.captured(1);
        }
        return answered;
    };
    EXPECT_TRUE(waitFor([&] { return servicesAnswered().contains(u"install-site"_qs); }, 120))
        << standInOutput.mid(beforeClient).toStdString() << clientOutput();
    EXPECT_TRUE(waitFor([&] { return servicesAnswered().contains(u"log"_qs); }, 120))
        << standInOutput.mid(beforeClient).toStdString() << clientOutput();
    EXPECT_LT(sinceStart.elapsed(), 120'000);
    EXPECT_EQ(client.state(), QProcess::Running) << clientOutput();
    EXPECT_EQ(standIn.state(), QProcess::Running) << standInOutput.toStdString();
    waitFor([&] { return QFileInfo(shot).size() > 0; }, 30);

    display.requestClose(*window);
    ASSERT_TRUE(waitFor([&] { return client.state() == QProcess::NotRunning; }, 30)) << clientOutput();
    // A clean end, the leak check's included.
    EXPECT_EQ(client.exitStatus(), QProcess::NormalExit) << clientOutput();
    EXPECT_EQ(client.exitCode(), 0) << clientOutput();

    // Stopped as the run script stops it, the stand-in too ends cleanly, its
    // leak check included.
    standIn.terminate();
    ASSERT_TRUE(waitFor([&] { return standIn.state() == QProcess::NotRunning; }, 60)) << standInOutput.toStdString();
    EXPECT_EQ(standIn.exitStatus(), QProcess::NormalExit) << standInOutput.toStdString();
    EXPECT_EQ(standIn.exitCode(), 0) << standInOutput.toStdString();
}

// Ctrl+C in the terminal goes to the run command's whole process group. The
// client ends through its own shutdown while its X server (the start
// script's own, as on a machine without a display) still stands, so it never
// loses its connection; the script answers the client's exit code once the
// stand-in has ended too.
TEST(RunCommand, CtrlCEndsTheClientThroughItsOwnShutdownBeforeItsXServer)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString runDir = home.filePath(u"run"_qs);
    QProcessEnvironment environment = runner_test::privateEnvironment(home.filePath(u"user"_qs));
    environment.remove(u"DISPLAY"_qs);
    environment.remove(u"WAYLAND_DISPLAY"_qs);
    // The stand-in derives the demo vault's key at its start, which takes
    // long under the sanitizers on a busy machine (see above).
    environment.insert(u"HALVO_STAND_IN_START_SECONDS"_qs, u"240"_qs);
    environment.insert(u"ASAN_OPTIONS"_qs, environment.value(u"ASAN_OPTIONS"_qs) + u":max_malloc_fill_size=0"_qs);

    QProcess run;
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::MergedChannels);
    // A process group of its own, as a terminal gives the command it runs.
    run.setChildProcessModifier([] { ::setpgid(0, 0); });
    QString output;
    QObject::connect(&run, &QProcess::readyRead, [&] { output += QString::fromUtf8(run.readAll()); });
    run.start(u"bash"_qs, {QStringLiteral(HALVO_START_SCRIPT), runDir, QStringLiteral(HALVO_PROGRAM),
                           QStringLiteral(HALVO_STAND_IN)});
    runner_test::EndedProcess endRun{run};
    ASSERT_TRUE(run.waitForStarted(10'000));

    // Up once its window is drawn: the screenshot the script asks for.
    const QString shot = runDir + u"/screenshot.png"_qs;
    ASSERT_TRUE(waitFor([&] { return QFileInfo(shot).size() > 0 || run.state() == QProcess::NotRunning; }, 400))
        << output.toStdString();
    ASSERT_EQ(run.state(), QProcess::Running) << output.toStdString();
    QFile pidFile(runDir + u"/client.pid"_qs);
    ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly)) << output.toStdString();
    const pid_t client = pid_t(pidFile.readAll().trimmed().toLongLong());
    ASSERT_GT(client, 0);
    const qsizetype beforeStop = output.size();

    ASSERT_EQ(::kill(-pid_t(run.processId()), SIGINT), 0);
    ASSERT_TRUE(waitFor([&] { return run.state() == QProcess::NotRunning; }, 120)) << output.toStdString();
    const std::string said = output.mid(beforeStop).toStdString();
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit) << said;
    // The client's exit code: a clean end, its leak check included.
    EXPECT_EQ(run.exitCode(), 0) << said;
    EXPECT_FALSE(output.contains(u"X11 connection broke"_qs)) << said;
    EXPECT_NE(::kill(client, 0), 0) << "the client still runs";
}
