// The program's main window as the X server sees it: its title, the size and
// place it was given kept once the shell is in, the smallest size it lets a
// window manager make it, and the process ending with status 0 when the
// window is closed.
#include "runner/tests/x_display.h"

#include <QFileInfo>
#include <QProcess>
#include <QRect>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using runner_test::XDisplay;
using runner_test::waitFor;

TEST(ProgramWindow, KeepsItsPlaceLimitsItsSizeAndEndsCleanlyWhenClosed)
{
    XDisplay display;
    ASSERT_TRUE(display.ok()) << "no X display (the test runs under xvfb-run)";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString shot = home.filePath(u"started.png"_qs);

    QProcess program;
    QProcessEnvironment environment = runner_test::privateEnvironment(home.path());
    environment.insert(u"HALVO_INSTALLATION"_qs, home.filePath(u"no-installation.ini"_qs));
    environment.insert(u"HALVO_SCREENSHOT"_qs, shot);
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(HALVO_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted(10'000));
    const auto output = [&] { return program.readAll().toStdString(); };

    std::optional<xcb_window_t> window;
    ASSERT_TRUE(waitFor([&] { return (window = display.findWindow("Halvo AI Kavra")).has_value(); }, 60))
        << output();
    const QRect given = display.geometry(*window);
    EXPECT_EQ(given.size(), QSize(1280, 800));

    // The shell is in once the program has drawn it.
    ASSERT_TRUE(waitFor([&] { return QFileInfo(shot).size() > 0; }, 60)) << output();
    EXPECT_EQ(display.geometry(*window), given);
    EXPECT_EQ(display.minimumSize(*window), QSize(800, 600));

    display.requestClose(*window);
    ASSERT_TRUE(waitFor([&] { return program.state() == QProcess::NotRunning; }, 30)) << output();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << output();
}

// On a screen smaller than the window's usual size the window opens at the
// screen's size, not cut off by its edges, and still at least 800 x 600.
TEST(ProgramWindow, FitsAScreenOf800By600)
{
    runner_test::PrivateXServer server(QSize(800, 600));
    ASSERT_FALSE(server.display().isEmpty()) << "Xvfb did not start";
    XDisplay display(server.display());
    ASSERT_TRUE(display.ok());
    ASSERT_EQ(display.screenSize(), QSize(800, 600));
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());

    QProcess program;
    QProcessEnvironment environment = runner_test::privateEnvironment(home.path());
    environment.insert(u"DISPLAY"_qs, QString::fromLatin1(server.display()));
    environment.insert(u"HALVO_INSTALLATION"_qs, home.filePath(u"no-installation.ini"_qs));
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(HALVO_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted(10'000));
    const auto output = [&] { return program.readAll().toStdString(); };

    std::optional<xcb_window_t> window;
    ASSERT_TRUE(waitFor([&] { return (window = display.findWindow("Halvo AI Kavra")).has_value(); }, 60))
        << output();
    const QRect given = display.geometry(*window);
    EXPECT_TRUE(QRect(QPoint(0, 0), display.screenSize()).contains(given)) << given.x() << "," << given.y() << " "
                                                                          << given.width() << "x" << given.height();
    EXPECT_EQ(given.size(), QSize(800, 600));

    display.requestClose(*window);
    ASSERT_TRUE(waitFor([&] { return program.state() == QProcess::NotRunning; }, 30)) << output();
    EXPECT_EQ(program.exitCode(), 0) << output();
}
