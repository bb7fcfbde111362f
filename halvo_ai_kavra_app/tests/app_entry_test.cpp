/*
 * Starts the app in a bare main window on fake platform services and checks the title, the minimum
 * size and that a widget named "appRoot" exists.
 */
#include "halvo_ai_kavra_app/startup/app_entry.h"
#include "platform/fakes/fake_platform.h"

#include <QMainWindow>
#include <QTest>
#include <gtest/gtest.h>

TEST(AppEntry, FillsTheMainWindow)
{
    platform::FakePlatform fake;
    QMainWindow window;
    halvo_ai_kavra_app::startApp(window, fake.services());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.windowTitle(), u"Halvo AI Kavra");
    EXPECT_EQ(window.minimumSize(), QSize(800, 600));
    EXPECT_NE(window.findChild<QWidget *>(u"appRoot"_qs), nullptr);
}
