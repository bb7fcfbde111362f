/*
 * Opens the program's shell in a plain main window over a fake platform, checks what a user meets
 * first, then draws the window at two sizes. Both tests pass the fake's services to `openShell`
 * and wait until the window is exposed, since visibility and layout can be read only from then on.
 * The fake is declared before the window, so it is destroyed after the window and the shell in it.
 */
#include "halvo_ai_kavra_app/startup/app_entry.h"
#include "halvo_pluggable_ui/views/shell/pluggable_app.h"
#include "halvo_pluggable_ui/chat/chat_providers.h"
#include "halvo_pluggable_ui/views/kit/theme.h"
#include "halvo_pluggable_ui/views/shell/pluggable_shell.h"
#include "platform/fakes/fake_platform.h"

#include "testing/run_task.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QTest>
#include <gtest/gtest.h>

using namespace halvo_pluggable_ui;

TEST(AppEntry, OpensTheShellWithTheChatPanelAndOnlyTheTools)
{
    platform::FakePlatform fake;
    QMainWindow window;
    PluggableApp &app = halvo_ai_kavra_app::openShell(window, fake.services());
    window.resize(1280, 800);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.windowTitle(), u"Halvo AI Kavra");
    EXPECT_EQ(window.minimumSize(), QSize(800, 600));
    // Without services only the home page and the tools, which need none.
    QStringList ids;
    for (const auto &plugin : app.registry().plugins())
        ids.append(plugin->id());
    // The comparison covers the order too, so an added plugin or a changed order of registration
    // fails here.
    EXPECT_EQ(ids, (QStringList{u"kavra-home"_qs, u"toolbox"_qs, u"swiss-qr-scanner"_qs}));
    EXPECT_EQ(app.shell()->effectiveStyle(), NavigationStyle::rail);
    EXPECT_EQ(app.findChild<QLabel *>(u"appBarTitle"_qs)->text(), u"Home");
    EXPECT_NE(app.findChild<QWidget *>(u"appBarHome"_qs), nullptr);
    // The wide window opens the chat beside the start page.
    ASSERT_TRUE(testing::waitUntil(
        [&] { return app.providers().read(chatProvider).state().panelMode == ChatPanelMode::bottomPeek; }));
    auto *chat = app.findChild<QWidget *>(u"chatPanel"_qs);
    ASSERT_NE(chat, nullptr);
    EXPECT_TRUE(chat->isVisible());
}

// Draws the whole window at two sizes into the build tree for review.
TEST(AppEntry, WindowScreenshots)
{
    applyTheme(*qApp, preferredThemeMode());
    const QString folder = QStringLiteral(HALVO_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const QSize size : {QSize(1280, 800), QSize(700, 600)}) {
        platform::FakePlatform fake;
        QMainWindow window;
        halvo_ai_kavra_app::openShell(window, fake.services());
        // Below the program's minimum width, to see the narrower layout.
        window.setMinimumSize(0, 0);
        // With the minimum of 800 by 600 still in force, a width of 700 would be held at 800 and
        // the size check below would fail.
        window.resize(size);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(testing::drainEvents());
        const QImage shot = window.grab().toImage();
        // A grab is measured in device pixels, so this holds at a device pixel ratio of 1; at 2,
        // the first image would be 2560 by 1600.
        EXPECT_EQ(shot.size(), size);
        const QString file = folder + u"/shell-%1x%2.png"_qs.arg(size.width()).arg(size.height());
        EXPECT_TRUE(shot.save(file)) << file.toStdString();
    }
}
