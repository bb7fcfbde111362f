#include "platform/fakes/fake_platform.h"
#include "platform/linux/menu_share.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace platform;

TEST(MenuShare, AnswersUnavailableWhereItCannotShareAndOffersTheRightChoices)
{
    auto dialogs = std::make_shared<FakeFileDialogs>();
    MenuShare share(dialogs);
    QPushButton anchor(u"Export"_qs);
    EXPECT_EQ(share.share(nullptr, ShareRequest{u"text"_qs, {}, {}, {}}), Share::Outcome::Unavailable);
    EXPECT_EQ(share.share(&anchor, ShareRequest{u"text"_qs, {}, {}, {}}), Share::Outcome::Unavailable); // hidden
    anchor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&anchor));
    EXPECT_EQ(share.share(&anchor, ShareRequest{}), Share::Outcome::Unavailable); // nothing to share

    // A text: copy, save, open.
    ASSERT_EQ(share.share(&anchor, ShareRequest{u"# Pack"_qs, {}, u"Pack (v1)"_qs, {}}), Share::Outcome::Shown);
    auto *menu = anchor.findChild<QMenu *>(u"shareMenu"_qs);
    ASSERT_NE(menu, nullptr);
    QStringList texts;
    for (QAction *action : menu->actions()) {
        if (!action->isSeparator())
            texts << action->text();
    }
    EXPECT_EQ(texts, (QStringList{u"Kopieren"_qs, u"Speichern …"_qs, u"Öffnen mit …"_qs}));
    EXPECT_EQ(menu->actions().first()->text(), u"Pack (v1)"); // the subject heads the menu
    menu->actions().at(1)->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"# Pack");

    // Saving proposes a file name without folders.
    dialogs->saveResults = {std::nullopt};
    menu->actions().at(2)->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs->saveRequests.isEmpty(); }));
    EXPECT_EQ(dialogs->saveRequests.first().suggestedName, u"Pack _v1_.md");
    menu->close();

    // Files: no copy, and a name from outside cannot leave the chosen folder.
    ASSERT_EQ(share.share(&anchor, ShareRequest{{}, {SharedFile{"x", u"text/plain"_qs, u"../../etc/x.txt"_qs}}, {}, {}}),
              Share::Outcome::Shown);
    QMenu *second = nullptr;
    for (auto *candidate : anchor.findChildren<QMenu *>(u"shareMenu"_qs)) {
        if (candidate->isVisible())
            second = candidate;
    }
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->actions().size(), 2);
    dialogs->saveResults = {std::nullopt};
    second->actions().at(0)->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs->saveRequests.size() == 2; }));
    EXPECT_EQ(dialogs->saveRequests.last().suggestedName, u"x.txt");
    second->close();
}
