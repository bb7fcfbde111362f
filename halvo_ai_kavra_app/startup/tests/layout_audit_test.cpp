// Every page of the client whole at every window size: each page of the
// rail and of the header and a detail page of each list, with the stand-in's
// data, at 800 x 600 and 1280 x 800, with the rail extended and collapsed
// and the chat panel open, looked at by the layout audit
// (testing/layout_audit.h).
#include "halvo_ai_kavra_app/auth/halvo_auth_gate.h"
#include "halvo_ai_kavra_app/home/views/header_buttons.h"
#include "halvo_ai_kavra_app/startup/app_entry.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_pluggable_ui/chat/chat_providers.h"
#include "halvo_pluggable_ui/plugins/navigation_item.h"
#include "halvo_pluggable_ui/plugins/ui_plugin_registry.h"
#include "halvo_pluggable_ui/views/shell/pluggable_app.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_pluggable_ui/views/shell/pluggable_shell.h"
#include "halvo_pwd_manager/crypto/crypto_service.h"
#include "log_admin/state/log_connection_manager.h"
#include "platform/fakes/fake_platform.h"
#include "testing/detail_pages.h"
#include "testing/layout_audit.h"
#include "testing/page_state.h"
#include "testing/run_task.h"
#include "testing/screen_sizes.h"
#include "testing/stand_in/stand_in_services.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <iostream>
#include <vector>

using namespace halvo_ai_kavra_app;
using halvo_pluggable_ui::PluggableApp;
using testing::waitUntil;

namespace {


// A finding by page (a part of the finding's place: route, "header ..." or
// "detail of ...") and a part of the finding.
struct KnownFinding
{
    const char *page;
    const char *finding;
};

// What the audit found that is not mended yet. The audit fails on an entry
// it no longer finds: delete it once it is mended.
const std::vector<KnownFinding> kOpenFindings{};

// The open findings that showed in the tests run so far; one no longer
// found is an entry to delete, so the list cannot keep a mended finding.
QSet<const KnownFinding *> openFindingsSeen;
int auditsRun = 0;

bool matches(const KnownFinding &known, const QString &place, const QString &finding)
{
    return place.contains(QString::fromUtf8(known.page)) && finding.contains(QString::fromUtf8(known.finding));
}

struct Look
{
    QSize size;
    bool railExtended;
    QString name() const
    {
        return u"%1x%2 rail %3"_qs.arg(size.width()).arg(size.height()).arg(railExtended ? u"extended" : u"collapsed");
    }
};

const QList<Look> kLooks{{{1280, 800}, true}, {{1280, 800}, false}, {{800, 600}, true}, {{800, 600}, false}};

QString fileName(QString name)
{
    static const QRegularExpression unsafe(u"[^A-Za-z0-9_-]"_qs);
    return name.replace(unsafe, u"_"_qs);
}

// The stand-in services of the audit: started once, as they take long.
testing::StandInServices *standInServices = nullptr;

// The client signed in to the stand-in, in a window.
class LayoutAudit : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (!standInServices)
            standInServices = new testing::StandInServices(
                100, nullptr, int(halvo_pwd_manager::KeyDerivationFloor::kMinIterations));
    }
    static void TearDownTestSuite()
    {
        // Only a run of every test of the audit saw every page.
        const ::testing::TestSuite *suite = ::testing::UnitTest::GetInstance()->current_test_suite();
        if (suite && auditsRun == suite->total_test_count()) {
            QStringList stale;
            for (const KnownFinding &open : kOpenFindings) {
                if (!openFindingsSeen.contains(&open))
                    stale << QString::fromUtf8(open.page) + u": "_qs + QString::fromUtf8(open.finding);
            }
            EXPECT_TRUE(stale.isEmpty()) << "listed open findings no longer found, delete them:\n"
                                         << stale.join(u'\n').toStdString();
        }
        delete standInServices;
        standInServices = nullptr;
    }

    void SetUp() override
    {
        installationPath = dir.filePath(u"installation.ini"_qs);
        ASSERT_TRUE(standInServices->writeInstallation(installationPath));
        startup = std::make_unique<AppStartup>(window, platform.services(), AppStartup::Options{installationPath, {}});
        window.resize(1280, 800);
        window.show();
        halvo_log::runDetached(startup->run());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(waitUntil([&] { return startup->gate() && startup->gate()->stage() == GateStage::passwordForm; }));
        QTest::keyClicks(window.findChild<QLineEdit *>(u"authEmail"_qs), testing::StandInServices::demoEmail());
        QTest::keyClicks(window.findChild<QLineEdit *>(u"authPassword"_qs), standInServices->demoPassword());
        QTest::mouseClick(window.findChild<QPushButton *>(u"authSubmit"_qs), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return startup->gate()->stage() == GateStage::authenticated && shell(); }));
        ASSERT_TRUE(waitUntil([&] { return shown<QPlainTextEdit>(u"chatInput"_qs) != nullptr; }));
    }
    void TearDown() override
    {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (top != &window && top->isVisible())
                top->close();
        }
        startup.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        report();
    }

    PluggableApp *shell() const { return startup->shell(); }

    template <typename T>
    T *shown(const QString &name = {}) const
    {
        for (T *widget : window.findChildren<T *>(name)) {
            if (widget->isVisible())
                return widget;
        }
        return nullptr;
    }

    QList<halvo_pluggable_ui::NavigationItem> entries() const
    {
        return shell()->registry().getNavigationItems([](const QString &) { return true; }, true);
    }
    QString routeOf(const QString &id) const
    {
        for (const auto &item : entries()) {
            if (item.id == id || item.id.endsWith(u'/' + id))
                return item.route;
        }
        return {};
    }

    // The page pushed last, over the shell or on a navigator of one of its
    // pages, if one is.
    QWidget *topPage() const
    {
        auto &root = shell()->rootNavigator();
        if (root.count() > 1)
            return root.currentWidget();
        for (auto *navigator : window.findChildren<halvo_pluggable_ui::RootNavigator *>()) {
            if (navigator != &root && navigator->isVisible() && navigator->count() > 1)
                return navigator->currentWidget();
        }
        return nullptr;
    }
    void closePages()
    {
        for (auto *navigator : window.findChildren<halvo_pluggable_ui::RootNavigator *>()) {
            while (navigator->canPop())
                navigator->pop();
        }
        waitUntil([&] { return topPage() == nullptr; });
    }

    // Waits until the page is painted after `mark`, shows no load running
    // (a live status may keep its ring) and holds its scroll content laid
    // out; a page that does not settle fails, and so does a shown failure.
    void settle(QWidget *page, quint64 mark)
    {
        ASSERT_TRUE(page);
        EXPECT_EQ(testing::waitSettled(page, paints, mark), QString());
        EXPECT_EQ(testing::shownFailures(page), QStringList());
    }

    // The window in the look: its size, the rail's state, the chat open.
    void take(const Look &look)
    {
        const quint64 mark = paints.mark();
        if (window.size() != look.size) {
            window.resize(look.size);
            ASSERT_TRUE(waitUntil([&] { return window.size() == look.size; }));
        }
        halvo_pluggable_ui::PluggableShell *frame = shell()->shell();
        ASSERT_TRUE(frame);
        auto &chat = shell()->providers().read(halvo_pluggable_ui::chatProvider);
        auto *toggle = shown<QAbstractButton>(u"railToggle"_qs);
        if (toggle && frame->railExtended() != look.railExtended) {
            // The user's choice, made with the chat closed: beside an open
            // chat a narrow window shows the rail collapsed whatever it is.
            chat.setPanelMode(halvo_pluggable_ui::ChatPanelMode::closed);
            QApplication::processEvents();
            toggle->click();
            ASSERT_TRUE(waitUntil([&] { return shell()->shell()->railExtended() == look.railExtended; }));
        }
        if (chat.state().panelMode == halvo_pluggable_ui::ChatPanelMode::closed)
            chat.setPanelMode(halvo_pluggable_ui::ChatPanelMode::bottomPeek);
        // Laid out and painted at the new size; elided texts follow their
        // resize events.
        waitUntil([&] { return paints.paintedAfter(&window, mark); }, std::chrono::seconds(3));
        QApplication::processEvents();
        waitUntil([&] { return testing::laidOut(&window); }, std::chrono::seconds(3));
        QApplication::processEvents();
    }

    // The page as it is now, in each look; the findings are kept by place.
    void audit(const QString &place, const std::function<QWidget *()> &page)
    {
        for (const Look &look : kLooks) {
            // A page over the shell hides the rail: one look at each size.
            if (!look.railExtended && !shown<QAbstractButton>(u"railToggle"_qs))
                continue;
            ASSERT_NO_FATAL_FAILURE(take(look));
            const QString name = shown<QAbstractButton>(u"railToggle"_qs)
                                     ? look.name()
                                     : u"%1x%2 without rail"_qs.arg(look.size.width()).arg(look.size.height());
            QWidget *now = page();
            ASSERT_TRUE(now) << place.toStdString() << " is gone at " << name.toStdString();
            settle(now, 0);
            QStringList found = testing::auditLayout(&window);
            // The header's controls stand once in the window, also where a
            // page shows two screens side by side.
            for (const QString &control : {u"headerAccount"_qs, u"headerQuickActions"_qs}) {
                QStringList places;
                for (const QWidget *widget : window.findChildren<QWidget *>(control)) {
                    if (widget->isVisible())
                        places << testing::describeWidget(widget->parentWidget());
                }
                if (places.size() > 1)
                    found << u"header control more than once: "_qs + control + u" in "_qs + places.join(u", "_qs);
            }
            for (const QString &finding : std::as_const(found)) {
                QStringList &looks = findings[place + u": "_qs + finding];
                looks << name;
            }
            const QString folder = QStringLiteral(HALVO_SCREENSHOT_DIR) + u"/layout_audit"_qs;
            QDir().mkpath(folder);
            window.grab().save(folder + u'/' + fileName(place + u'_' + name) + u".png"_qs);
        }
    }

    // Fails for every finding that is not known, and names the known ones
    // that no longer show.
    void report()
    {
        if (!HasFailure())
            ++auditsRun;
        QStringList unexpected;
        for (auto it = findings.constBegin(); it != findings.constEnd(); ++it) {
            const QString place = it.key().section(u": "_qs, 0, 0);
            const QString finding = it.key().section(u": "_qs, 1);
            const QString line = it.key() + u"  ["_qs + it.value().join(u", "_qs) + u']';
            const auto listed = [&](const auto &list) {
                return std::any_of(std::begin(list), std::end(list),
                                   [&](const KnownFinding &known) { return matches(known, place, finding); });
            };
            if (listed(kOpenFindings)) {
                for (const KnownFinding &open : kOpenFindings) {
                    if (matches(open, place, finding))
                        openFindingsSeen.insert(&open);
                }
                std::cout << "open: " << line.toStdString() << std::endl;
            }
            else
                unexpected << line;
        }
        EXPECT_TRUE(unexpected.isEmpty()) << unexpected.size() << " findings:\n"
                                          << unexpected.join(u'\n').toStdString();
    }

    testing::PaintLog paints;
    QTemporaryDir dir;
    QString installationPath;
    platform::FakePlatform platform;
    QMainWindow window;
    std::unique_ptr<AppStartup> startup;
    QMap<QString, QStringList> findings;
};

} // namespace

// Every page of the rail and of the header's menus.
TEST_F(LayoutAudit, EveryPageOfTheRailAndTheHeader)
{
    const QList<halvo_pluggable_ui::NavigationItem> items = entries();
    ASSERT_GT(items.size(), 30);
    for (const halvo_pluggable_ui::NavigationItem &item : items) {
        SCOPED_TRACE(item.route.toStdString());
        take(kLooks.first());
        const quint64 mark = paints.mark();
        shell()->router().go(item.route);
        ASSERT_TRUE(waitUntil([&] { return shell()->router().path() == item.route && shell()->currentPage(); }));
        ASSERT_NO_FATAL_FAILURE(settle(shell()->currentPage(), mark));
        audit(item.route, [&] { return shell()->currentPage(); });
    }

    // The header's quick actions, each pushing a page or a route.
    shell()->router().go(u"/goals"_qs);
    for (const QString &value : {u"activation"_qs, u"vault"_qs, u"grants"_qs, u"pwd-query"_qs, u"pwd-add"_qs}) {
        SCOPED_TRACE(value.toStdString());
        take(kLooks.first());
        HeaderQuickActionsButton *button = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (button = shown<HeaderQuickActionsButton>()) != nullptr; }));
        const quint64 mark = paints.mark();
        button->choose(value);
        QWidget *page = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            page = topPage() ? topPage() : (shell()->router().canPop() ? shell()->currentPage() : nullptr);
            return page && page->isVisible();
        }));
        ASSERT_NO_FATAL_FAILURE(settle(page, mark));
        audit(u"header "_qs + value, [&] { return topPage() ? topPage() : shell()->currentPage(); });
        closePages();
        while (shell()->router().canPop())
            shell()->router().pop();
        ASSERT_TRUE(waitUntil([&] { return topPage() == nullptr && !shell()->router().canPop(); }));
    }
    // The account, by the header's account button.
    take(kLooks.first());
    auto *account = shown<QAbstractButton>(u"headerAccount"_qs);
    ASSERT_TRUE(account);
    const quint64 mark = paints.mark();
    account->click();
    QWidget *page = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (page = shown<QWidget>(u"accountScreen"_qs)) != nullptr; }));
    ASSERT_NO_FATAL_FAILURE(settle(page, mark));
    audit(u"header account"_qs, [&] { return shown<QWidget>(u"accountScreen"_qs); });
}

// A detail page of each list, opened by clicks on its items.
TEST_F(LayoutAudit, ADetailPageOfEachList)
{
    // The log sessions are those of the picked log server.
    shell()->router().go(routeOf(u"log-servers"_qs));
    QWidget *server = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (server = shown<QWidget>(u"serverCard"_qs)) != nullptr; }));
    QTest::mouseClick(server, Qt::LeftButton, {}, QPoint(24, 16));
    ASSERT_TRUE(waitUntil([&] { return startup->logConnections()->activeConnection() != nullptr; }));

    for (const testing::DetailPage &detail : testing::detailPages()) {
        const QString route = routeOf(detail.entry);
        SCOPED_TRACE((detail.entry + u" at "_qs + route).toStdString());
        ASSERT_FALSE(route.isEmpty()) << "no navigation entry";
        take(detail.small ? kLooks[2] : kLooks[0]);
        quint64 mark = paints.mark();
        shell()->router().go(route);
        QWidget *page = nullptr;
        for (const testing::DetailClick &step : detail.clicks) {
            SCOPED_TRACE(step.name.toStdString());
            QWidget *item = nullptr;
            QPoint at;
            ASSERT_TRUE(waitUntil([&] {
                item = shown<QWidget>(step.name);
                return item && paints.paintedAfter(item, mark) && item->visibleRegion().contains(at = step.at(item));
            })) << "not shown";
            page = topPage();
            mark = paints.mark();
            QTest::mouseClick(item, Qt::LeftButton, {}, at);
        }
        QWidget *before = page;
        ASSERT_TRUE(waitUntil([&] { return (page = topPage()) != before && page && page->isVisible(); }))
            << "no page pushed";
        ASSERT_NO_FATAL_FAILURE(settle(page, mark));
        audit(u"detail of "_qs + detail.entry, [&] { return topPage(); });
        closePages();
    }
}

// The room the shell gives a page is the room layout tests lay screens out
// at (testing/screen_sizes.h), with the chat beside the page and without.
TEST_F(LayoutAudit, LayoutTestsLayScreensOutInTheRoomTheShellGives)
{
    const auto sizeNamed = [](const char *name) {
        for (const testing::ScreenSize &size : testing::kScreenSizes) {
            if (std::string_view(size.name) == name)
                return size.size;
        }
        ADD_FAILURE() << "no screen size " << name;
        return QSize();
    };
    const struct
    {
        Look look;
        bool chat;
        const char *size;
    } rooms[] = {
        {kLooks[0], false, "beside the expanded rail at 1280x800"},
        {kLooks[2], false, "beside the expanded rail at 800x600"},
        {kLooks[0], true, "beside the expanded rail and the chat at 1280x800"},
        {kLooks[1], true, "beside the rail and the chat at 1280x800"},
        // The rail folds beside the chat, whatever the user chose.
        {kLooks[2], true, "beside the chat at 800x600"},
        {kLooks[3], true, "beside the chat at 800x600"},
    };
    shell()->router().go(u"/goals"_qs);
    auto &chat = shell()->providers().read(halvo_pluggable_ui::chatProvider);
    for (const auto &room : rooms) {
        SCOPED_TRACE(room.size);
        ASSERT_NO_FATAL_FAILURE(take(room.look));
        if (!room.chat) {
            chat.setPanelMode(halvo_pluggable_ui::ChatPanelMode::closed);
            ASSERT_TRUE(waitUntil([&] { return shell()->shell()->railShownExtended() == room.look.railExtended; }));
        }
        QWidget *page = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            page = shell()->currentPage();
            return page && page->size() == sizeNamed(room.size);
        })) << "the page is " << (page ? page->width() : 0) << " x " << (page ? page->height() : 0);
    }
}

// The audit itself, on a small window of each fault it is about and of the
// same widgets without it.
TEST(LayoutAuditCheck, FindsEachFaultAndPassesTheWholeForm)
{
    QWidget window;
    window.resize(400, 300);
    const auto place = [&](QWidget *widget, QRect at) {
        widget->setParent(&window);
        widget->setGeometry(at);
        return widget;
    };
    const QString longText = u"A text far wider than its place in the window"_qs;
    auto *cut = static_cast<QLabel *>(place(new QLabel(longText), {10, 10, 60, 24}));
    cut->setObjectName(u"cutLabel"_qs);
    auto *elided = new halvo_pluggable_ui::ElidedLabel(longText);
    elided->setObjectName(u"elidedLabel"_qs);
    place(elided, {10, 40, 60, 24});
    auto *wrapped = static_cast<QLabel *>(place(new QLabel(longText), {10, 70, 120, 100}));
    wrapped->setWordWrap(true);
    place(new QPushButton(u"First"_qs), {200, 10, 100, 30})->setObjectName(u"firstButton"_qs);
    place(new QPushButton(u"Second"_qs), {250, 20, 100, 30})->setObjectName(u"secondButton"_qs);
    auto *card = place(new QFrame, {200, 100, 180, 60});
    card->setCursor(Qt::PointingHandCursor);
    card->setObjectName(u"someCard"_qs);
    (new QPushButton(u"Inner"_qs, card))->setGeometry(10, 10, 80, 30);
    auto *covered = static_cast<QLabel *>(place(new QLabel(u"5 reports"_qs), {230, 200, 80, 24}));
    covered->setObjectName(u"coveredLabel"_qs);
    auto *field = place(new QLineEdit, {170, 200, 80, 24});
    field->setObjectName(u"coveringField"_qs);
    auto *dot = place(new QWidget, {360, 110, 20, 20});
    dot->setObjectName(u"feedbackTriggerDot"_qs);
    auto *pane = static_cast<QScrollArea *>(place(new QScrollArea, {10, 180, 150, 100}));
    pane->setObjectName(u"detailPane"_qs);
    auto *content = new QLabel(longText + longText);
    pane->setWidget(content);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    const QString found = testing::auditLayout(&window).join(u'\n');
    const auto has = [&](const QString &part) { return found.contains(part); };
    EXPECT_TRUE(has(u"text cut: cutLabel"_qs)) << found.toStdString();
    EXPECT_FALSE(has(u"elidedLabel"_qs)) << found.toStdString();
    EXPECT_FALSE(has(u"QLabel \""_qs)) << found.toStdString(); // the wrapped one
    EXPECT_TRUE(has(u"controls overlap: firstButton \"First\" and secondButton \"Second\""_qs)) << found.toStdString();
    EXPECT_FALSE(has(u"\"Inner\" and"_qs)) << found.toStdString();
    EXPECT_TRUE(has(u"feedback control covers: feedbackTriggerDot lies on someCard"_qs)) << found.toStdString();
    EXPECT_TRUE(has(u"sideways scroll for text: detailPane"_qs)) << found.toStdString();
    EXPECT_TRUE(has(u"text under a control: coveredLabel \"5 reports\" and coveringField"_qs)) << found.toStdString();

    // Made whole: the label's text as wide as its place, the buttons apart,
    // the dot off the card, the pane's text wrapped, the field off the text.
    cut->setText(u"A text"_qs);
    cut->setGeometry(10, 10, cut->sizeHint().width() + 4, 24);
    window.findChild<QWidget *>(u"secondButton"_qs)->move(250, 50);
    dot->move(360, 250);
    field->move(170, 240);
    content->setWordWrap(true);
    pane->setWidgetResizable(true);
    QApplication::processEvents();
    EXPECT_EQ(testing::auditLayout(&window).join(u'\n').toStdString(), "");
}
