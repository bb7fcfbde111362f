#include "halvo_ai_kavra_app/startup/app_entry.h"
#include "halvo_pluggable_ui/views/shell/pluggable_app.h"
#include "halvo_ai_kavra_app/startup/desktop_integration.h"
#include "halvo_pluggable_ui/chat/chat_providers.h"
#include "halvo_pluggable_ui/views/shell/pluggable_shell.h"
#include "platform/fakes/fake_platform.h"

#include "testing/run_task.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QTest>
#include <QTranslator>
#include <gtest/gtest.h>

using namespace halvo_pluggable_ui;

namespace {

QStringList menuTexts(QMenu *menu)
{
    QStringList texts;
    for (const QAction *action : menu->actions())
        texts << action->text().remove(u'&').section(u'\t', 0, 0);
    return texts;
}

// The main window as the program opens it, at the given size.
struct OpenWindow
{
    platform::FakePlatform fake;
    QMainWindow window;
    PluggableApp *app = nullptr;

    explicit OpenWindow(QSize size)
    {
        app = &halvo_ai_kavra_app::openShell(window, fake.services());
        window.resize(size);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        // The wide window opens the chat beside the page.
        EXPECT_TRUE(testing::waitUntil([&] {
            return app->providers().read(chatProvider).state().panelMode == ChatPanelMode::bottomPeek;
        }));
        QCoreApplication::processEvents();
    }
};

} // namespace

TEST(DesktopIntegration, QtTextsFollowTheLocale)
{
    QTranslator *german = halvo_ai_kavra_app::installQtTranslations(*qApp, QLocale(QLocale::German, QLocale::Germany));
    ASSERT_NE(german, nullptr) << "Qt's German translations are missing";
    QLineEdit field;
    std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
    EXPECT_TRUE(menuTexts(menu.get()).contains(u"Rückgängig"_qs)) << menuTexts(menu.get()).join(u", "_qs).toStdString();
    QCoreApplication::removeTranslator(german);
    delete german;

    // A language Qt does not know leaves its texts English.
    EXPECT_EQ(halvo_ai_kavra_app::installQtTranslations(*qApp, QLocale(QLocale::Zulu, QLocale::SouthAfrica)), nullptr);
    std::unique_ptr<QMenu> english(field.createStandardContextMenu());
    EXPECT_TRUE(menuTexts(english.get()).contains(u"Undo"_qs));
}

// Walks the window's Tab chain: every stop is visible, named for assistive
// technology, draws its focus, and the stops follow the layout: the app bar,
// the rail, the divider, then the chat.
TEST(DesktopIntegration, TabChainOfTheShellIsVisibleNamedAndInLayoutOrder)
{
    OpenWindow open(QSize(1280, 800));
    QWidget &window = open.window;
    QList<QWidget *> stops;
    QWidget *first = nullptr;
    window.activateWindow();
    for (int i = 0; i < 40; ++i) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_Tab);
        QWidget *focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        if (focus == first)
            break;
        if (!first)
            first = focus;
        stops << focus;
    }
    ASSERT_GE(stops.size(), 5);

    QStringList names;
    for (QWidget *stop : stops) {
        const QString name = (stop->objectName().isEmpty() ? QString::fromLatin1(stop->metaObject()->className())
                                                            : stop->objectName())
                             + (stop->objectName().isEmpty() && stop->parentWidget()
                                    ? u" in "_qs + stop->parentWidget()->objectName()
                                    : QString());
        names << name;
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(stop->isVisible());
        EXPECT_FALSE(stop->accessibleName().isEmpty());
        // The focus shows: the stop looks different with and without it.
        stop->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        const QImage focused = stop->grab().toImage();
        window.setFocus(Qt::OtherFocusReason);
        stop->clearFocus();
        QCoreApplication::processEvents();
        EXPECT_NE(stop->grab().toImage(), focused);
    }
    // The chain is a ring: read it from the app bar on, then it follows the
    // layout: app bar (with the home page's pins button and the header
    // pair), rail with the home
    // page and the tools' group, the home page's tiles, divider, and the chat's
    // row from left to right.
    const qsizetype start = names.indexOf(u"appBarHome"_qs);
    ASSERT_NE(start, -1) << names.join(u", "_qs).toStdString();
    QStringList ring = names.mid(start) + names.mid(0, start);
    const QStringList expected = {u"appBarHome"_qs,         u"openPinnedPlugins"_qs,   u"headerQuickActions"_qs,
                                  u"headerAccount"_qs,      u"railToggle"_qs,
                                  u"navItem:kavra-home"_qs, u"navGroup:AI Kavra"_qs,   u"navItem:toolbox"_qs,
                                  u"navItem:swiss-qr-scanner"_qs, u"homeTile:toolbox"_qs,
                                  u"homeTile:swiss-qr-scanner"_qs, u"splitDivider"_qs, u"togglePanelSize"_qs,
                                  u"chatInput"_qs,          u"sendButton"_qs};
    EXPECT_EQ(ring, expected) << ring.join(u", "_qs).toStdString();
}

TEST(DesktopIntegration, CtrlQClosesTheWindow)
{
    OpenWindow open(QSize(1000, 700));
    QTest::keyClick(&open.window, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(open.window.isVisible());
}

// The declared minimum size with the rail extended and the chat open: drawn
// into the build tree, and nothing of the chat panel lies outside it.
TEST(DesktopIntegration, MinimumSizeWithExtendedRailAndOpenChatClipsNothing)
{
    OpenWindow open(QSize(800, 600));
    ASSERT_EQ(open.window.size(), QSize(800, 600));
    auto *toggle = open.app->findChild<QAbstractButton *>(u"railToggle"_qs);
    ASSERT_NE(toggle, nullptr);
    toggle->click();
    QCoreApplication::processEvents();
    ASSERT_TRUE(open.app->shell()->railExtended());
    // Extending where the page has no room beside the chat closes the chat;
    // opened again, the chat keeps the room and the rail shows folded.
    open.app->providers().read(chatProvider).setPanelMode(ChatPanelMode::bottomPeek);
    QCoreApplication::processEvents();
    EXPECT_TRUE(open.app->shell()->railExtended());
    EXPECT_FALSE(open.app->shell()->railShownExtended());
    ASSERT_TRUE(testing::drainEvents());

    const QString folder = QStringLiteral(HALVO_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(open.window.grab().save(folder + u"/shell-800x600-rail-extended-chat-open.png"_qs));

    auto *chat = open.app->findChild<QWidget *>(u"chatPanel"_qs);
    ASSERT_NE(chat, nullptr);
    ASSERT_TRUE(chat->isVisible());
    EXPECT_TRUE(open.window.rect().contains(QRect(chat->mapTo(&open.window, QPoint()), chat->size())));
    for (QWidget *child : chat->findChildren<QWidget *>()) {
        if (!child->isVisibleTo(chat) || child->isWindow())
            continue;
        const QRect inChat(child->mapTo(chat, QPoint()), child->size());
        EXPECT_TRUE(chat->rect().contains(inChat))
            << child->objectName().toStdString() << " " << child->metaObject()->className() << " at "
            << inChat.x() << "," << inChat.y() << " " << inChat.width() << "x" << inChat.height();
    }
}
