#include "halvo_ai_kavra_app/artifacts/tests/artifacts_test_support.h"
#include "halvo_ai_kavra_app/artifacts/views/goal_add_screen.h"
#include "halvo_ai_kavra_app/artifacts/views/goal_detail_screen.h"
#include "halvo_ai_kavra_app/artifacts/views/goals_common.h"
#include "halvo_ai_kavra_app/artifacts/views/goals_root_screen.h"

#include "halvo_base/time/clock.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_pluggable_ui/core/current_context.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/readable_measure.h"
#include "halvo_pluggable_ui/views/kit/theme.h"
#include "halvo_pluggable_ui/views/shell/pluggable_app.h"
#include "kavra_admin/services/kavra_api_client.h"
#include "testing/fake_coordinator_service.h"
#include "testing/run_task.h"
#include "testing/stand_in/stand_in_goals.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QDate>
#include <QLabel>
#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace halvo_ai_kavra_app::artifacts;
using namespace artifacts_test;
using halvo_base::Json;
using testing::runTask;
using testing::waitUntil;

namespace {

class GoalsFixedClock final : public halvo_base::Clock
{
public:
    QDateTime now() const override { return QDateTime(QDate::currentDate(), QTime(12, 0), Qt::LocalTime); }
};

class GoalsScreens : public ::testing::Test
{
protected:
    GoalsScreens()
    {
        halvo_pluggable_ui::applyTheme(*qApp, halvo_pluggable_ui::ThemeMode::Light);
        testing::seedStandInGoals(coordinator.artifacts());
        services.client = std::make_shared<kavra_admin::KavraApiClient>(coordinator.baseUrl().toString(), u"key"_s);
        services.clock = &clock;
        services.context = &context;
    }

    GoalsRootScreen *showRoot(QMainWindow &window)
    {
        window.resize(1280, 800);
        auto *screen = new GoalsRootScreen(services);
        window.setCentralWidget(screen);
        window.show();
        EXPECT_TRUE(waitUntil([&] { return screen->roots().has_value() && !screen->loading(); }));
        QCoreApplication::processEvents();
        return screen;
    }

    QList<Json> goalRequests(const QString &path)
    {
        QList<Json> bodies;
        for (const testing::RecordedRequest &request : coordinator.http().requests()) {
            if (request.method == u"POST" && request.path == path)
                bodies << bodyOf(request.body);
        }
        return bodies;
    }

    testing::FakeCoordinatorService coordinator;
    GoalsFixedClock clock;
    halvo_pluggable_ui::CurrentContextNotifier context;
    GoalServices services;
};

QWidget *sectionOf(QWidget *screen, const QString &tenant)
{
    for (QWidget *section : screen->findChildren<QWidget *>(u"goalTenantSection"_s)) {
        if (section->accessibleName() == tenant)
            return section;
    }
    return nullptr;
}

int visibleCards(QWidget *section)
{
    int count = 0;
    for (QWidget *card : section->findChildren<QWidget *>(u"rootGoalCard"_s))
        count += card->isVisibleTo(section) ? 1 : 0;
    return count;
}

QStringList sectionOrder(QWidget *screen)
{
    QStringList tenants;
    for (QWidget *section : screen->findChildren<QWidget *>(u"goalTenantSection"_s))
        tenants << section->accessibleName();
    return tenants;
}

void fillForm(GoalAddScreen *form, const QString &title, const QString &target = {})
{
    form->findChild<QLineEdit *>(u"goalTitle"_s)->setText(title);
    form->findChild<QLineEdit *>(u"goalTarget"_s)->setText(target);
}

} // namespace

TEST_F(GoalsScreens, RootShowsTenantSectionsCollapsedAndExpanded)
{
    context.patch(QMap<QString, QString>{{u"goal_slug"_s, u"old"_s}, {u"other"_s, u"kept"_s}});
    {
        QMainWindow window;
        GoalsRootScreen *screen = showRoot(window);
        EXPECT_EQ(sectionOrder(screen),
                  (QStringList{u"drovani"_s, u"halvo"_s, u"quenlo"_s, u"tarvek-r-olund"_s}));
        // The overdue day and quarter targets of "drovani" count; met goals do not.
        auto *badge = screen->findChild<QLabel *>(u"goalsOverdueBadge"_s);
        ASSERT_TRUE(badge);
        EXPECT_TRUE(badge->isVisibleTo(screen));
        EXPECT_EQ(badge->text(), u"2 überfällig");
        QWidget *halvo = sectionOf(screen, u"halvo"_s);
        ASSERT_TRUE(halvo);
        EXPECT_EQ(visibleCards(halvo), 5);
        auto *more = halvo->findChild<QPushButton *>(u"goalsShowMore"_s);
        ASSERT_TRUE(more);
        EXPECT_EQ(more->text(), u"+1 weitere zeigen");
        EXPECT_EQ(visibleCards(sectionOf(screen, u"quenlo"_s)), 5);
        EXPECT_EQ(visibleCards(sectionOf(screen, u"drovani"_s)), 3);
        EXPECT_FALSE(sectionOf(screen, u"drovani"_s)->findChild<QPushButton *>(u"goalsShowMore"_s));
        EXPECT_EQ(context.state().extra.value(u"view"_s), u"goals_tree_root");
        EXPECT_EQ(context.state().extra.value(u"kind"_s), u"tmux_pane");
        EXPECT_EQ(context.state().extra.value(u"tmux_target"_s), u"coordination:main");
        ASSERT_TRUE(testing::drainEvents());
        EXPECT_TRUE(window.grab().save(shotPath(u"goals-root-collapsed-1280.png"_s)));

        more->click();
        ASSERT_TRUE(waitUntil([&] { return visibleCards(halvo) == 6; }));
        QCoreApplication::processEvents();
        auto *less = halvo->findChild<QPushButton *>(u"goalsCollapse"_s);
        ASSERT_TRUE(less);
        EXPECT_EQ(less->text(), u"einklappen");
        EXPECT_FALSE(halvo->findChild<QPushButton *>(u"goalsShowMore"_s));
        ASSERT_TRUE(testing::drainEvents());
        EXPECT_TRUE(window.grab().save(shotPath(u"goals-root-expanded-1280.png"_s)));
        window.resize(420, 800);
        ASSERT_TRUE(testing::drainEvents());
        EXPECT_TRUE(window.grab().save(shotPath(u"goals-root-expanded-420.png"_s)));
        less->click();
        ASSERT_TRUE(waitUntil([&] { return visibleCards(halvo) == 5; }));

        // A wrongly typed key fails the load into the error view; "Retry" loads again.
        coordinator.http().on(u"GET"_s, u"/api/talvik/artifacts/index"_s,
                              testing::ScriptedReply::json(R"({"goals":[{"target_date":20250615}]})"));
        runTask(screen->load());
        ASSERT_TRUE(screen->error());
        EXPECT_TRUE(screen->findChild<QLabel *>(u"goalsErrorText"_s));
        EXPECT_FALSE(screen->findChild<QLabel *>(u"goalsOverdueBadge"_s)->isVisibleTo(screen));
        coordinator.http().clearRoutes();
        clickChild(screen, u"goalsRetry"_s);
        ASSERT_TRUE(waitUntil([&] { return !screen->loading() && !screen->error(); }));
        QCoreApplication::processEvents();
        EXPECT_EQ(sectionOrder(screen).size(), 4);
    }
    const QMap<QString, QString> expected{{u"other"_s, u"kept"_s},
                                          {u"tmux_machine"_s, u"talvik"_s},
                                          {u"tmux_session"_s, u"coordination"_s},
                                          {u"tmux_window"_s, u"main"_s},
                                          {u"tmux_target"_s, u"coordination:main"_s}};
    EXPECT_EQ(context.state().extra, expected);
}

// A reload rebuilt the list collapsed and at the top, whatever the user had
// opened and wherever they had scrolled.
TEST_F(GoalsScreens, ReloadKeepsOpenedSectionsAndTheScrollPosition)
{
    QMainWindow window;
    GoalsRootScreen *screen = showRoot(window);
    window.resize(700, 420);
    clickChild(sectionOf(screen, u"halvo"_s), u"goalsShowMore"_s);
    ASSERT_TRUE(waitUntil([&] { return visibleCards(sectionOf(screen, u"halvo"_s)) == 6; }));
    auto scrollBar = [&] { return screen->findChild<QScrollArea *>(u"goalsList"_s)->verticalScrollBar(); };
    ASSERT_TRUE(waitUntil([&] { return scrollBar()->maximum() > 100; }));
    scrollBar()->setValue(100);

    for (int reload = 0; reload < 2; ++reload) {
        SCOPED_TRACE(reload);
        runTask(screen->load());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(visibleCards(sectionOf(screen, u"halvo"_s)), 6);
        EXPECT_TRUE(sectionOf(screen, u"halvo"_s)->findChild<QPushButton *>(u"goalsCollapse"_s));
        EXPECT_EQ(visibleCards(sectionOf(screen, u"quenlo"_s)), 5);
        EXPECT_TRUE(waitUntil([&] { return scrollBar()->value() == 100; })) << scrollBar()->value();
    }
    // Collapsing is kept as well.
    clickChild(sectionOf(screen, u"halvo"_s), u"goalsCollapse"_s);
    ASSERT_TRUE(waitUntil([&] { return visibleCards(sectionOf(screen, u"halvo"_s)) == 5; }));
    runTask(screen->load());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(visibleCards(sectionOf(screen, u"halvo"_s)), 5);
}

TEST_F(GoalsScreens, TopLevelGoalPassesTheWarningAndReloadsTheRoot)
{
    QMainWindow window;
    GoalsRootScreen *screen = showRoot(window);
    QPointer<GoalAddScreen> form = screen->addRootGoal();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->tenant(), u"quenlo");
    fillForm(form, u"  Über die Brücke  "_s, u" 2026-Q3 "_s);
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_TRUE(form->grab().save(shotPath(u"goals-form-1280.png"_s)));
    form->resize(420, 800);
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_TRUE(form->grab().save(shotPath(u"goals-form-420.png"_s)));

    // Seven "quenlo" roots: the warning; cancelling keeps the filled form.
    clickChild(form, u"goalCreate"_s);
    clickChild(form, u"goalCreate"_s);
    QDialog *warn = waitForDialog(u"confirmDialog"_s);
    ASSERT_TRUE(warn);
    EXPECT_TRUE(dialogText(warn).startsWith(u"Dieser Knoten hat schon 7 Top-Level Goals in quenlo."_s));
    EXPECT_TRUE(dialogText(warn).endsWith(u"Trotzdem anlegen, oder erst gruppieren?"_s));
    clickChild(warn, u"dialogCancel"_s);
    ASSERT_TRUE(waitUntil([&] { return form && !form->saving(); }));
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(goalRequests(u"/api/talvik/artifacts/goal"_s).isEmpty());

    clickChild(form, u"goalCreate"_s);
    warn = waitForDialog(u"confirmDialog"_s);
    ASSERT_TRUE(warn);
    clickChild(warn, u"dialogConfirm"_s);
    ASSERT_TRUE(waitUntil([&] { return !form; }));
    const QList<Json> bodies = goalRequests(u"/api/talvik/artifacts/goal"_s);
    ASSERT_EQ(bodies.size(), 1);
    EXPECT_EQ(bodies[0], (Json{{"tenant", "quenlo"}, {"slug", "ueber-die-bruecke"}, {"title", "Über die Brücke"},
                               {"priority", "P2"}, {"target_date", "2026-Q3"}}));
    QCoreApplication::processEvents();
    EXPECT_EQ(visibleCards(sectionOf(screen, u"quenlo"_s)), 5);
    EXPECT_EQ(sectionOf(screen, u"quenlo"_s)->findChild<QPushButton *>(u"goalsShowMore"_s)->text(), u"+3 weitere zeigen");
}

TEST_F(GoalsScreens, SubGoalsAreGuardedAndLandOnTheParentsDetail)
{
    context.patch(QMap<QString, QString>{{u"other"_s, u"kept"_s}});
    QMainWindow window;
    GoalsRootScreen *screen = showRoot(window);
    const GoalRef parent = [&] {
        for (const GoalRef &goal : *screen->roots()) {
            if (goal->slug == u"kavra-everywhere")
                return goal;
        }
        return GoalRef();
    }();
    ASSERT_TRUE(parent);
    QPointer<GoalDetailScreen> detail = screen->openDetail(parent);
    ASSERT_TRUE(waitUntil([&] { return context.state().extra.value(u"kind"_s) == u"goal_node"; }));
    EXPECT_EQ(context.state().extra.value(u"goal_slug"_s), u"kavra-everywhere");
    EXPECT_EQ(context.state().extra.value(u"goal_parent"_s), u"");
    EXPECT_EQ(context.state().extra.value(u"goal_priority"_s), u"P1");
    EXPECT_EQ(context.state().extra.value(u"view"_s), u"goals_tree_root");
    // Its target in the page's German.
    const QString target = u"Ziel: "_s + QString::number(QDate::currentDate().year() + 1) + u"-Q2"_s;
    ASSERT_TRUE(waitUntil([&] {
        for (const QLabel *label : detail->findChildren<QLabel *>())
            if (label->text() == target)
                return true;
        return false;
    }));
    detail->resize(1280, 800);
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_TRUE(detail->grab().save(shotPath(u"goals-detail-1280.png"_s)));
    detail->resize(420, 800);
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_TRUE(detail->grab().save(shotPath(u"goals-detail-420.png"_s)));

    // Ten sub-goals and one from another tenant: the block; cancelling opens no form.
    int forms = 0;
    QObject::connect(detail, &GoalDetailScreen::formOpened, [&forms] { ++forms; });
    halvo_log::runDetached(detail->addSubGoal());
    QDialog *block = waitForDialog(u"confirmDialog"_s);
    ASSERT_TRUE(block);
    EXPECT_TRUE(dialogText(block).startsWith(u"Dieser Knoten hat schon 11 sub-goals."_s));
    EXPECT_TRUE(dialogText(block).contains(u"(z.B. \"<thema>-collection\") einziehen"_s));
    EXPECT_TRUE(dialogText(block).endsWith(u"\n\nTrotzdem direkt hier anlegen?"_s));
    clickChild(block, u"dialogCancel"_s);
    ASSERT_TRUE(waitUntil([&] { return !openDialog(u"confirmDialog"_s); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(forms, 0);

    // A child's detail with one sub-goal asks nothing; after creating, both
    // the form and the child's page go and the parent's detail stays.
    GoalRef chat;
    for (const GoalRef &child : parent->children) {
        if (child->slug == u"kavra-chat")
            chat = child;
    }
    ASSERT_TRUE(chat);
    QPointer<GoalDetailScreen> childDetail = detail->openChild(chat);
    QPointer<GoalAddScreen> form;
    QObject::connect(childDetail, &GoalDetailScreen::formOpened, [&form](GoalAddScreen *opened) { form = opened; });
    halvo_log::runDetached(childDetail->addSubGoal());
    ASSERT_TRUE(waitUntil([&] { return bool(form); }));
    EXPECT_FALSE(form->findChild<QComboBox *>(u"goalTenant"_s));
    fillForm(form, u"Streaming-Antworten"_s);
    int reloads = 0;
    QObject::connect(screen, &GoalsRootScreen::loaded, [&reloads] { ++reloads; });
    clickChild(form, u"goalCreate"_s);
    ASSERT_TRUE(waitUntil([&] { return !form && !childDetail && reloads > 0; }));
    EXPECT_TRUE(detail);
    const QList<Json> bodies = goalRequests(u"/api/talvik/artifacts/goal"_s);
    ASSERT_EQ(bodies.size(), 1);
    EXPECT_EQ(bodies[0], (Json{{"tenant", "halvo"}, {"slug", "streaming-antworten"}, {"title", "Streaming-Antworten"},
                               {"priority", "P2"}, {"parent", "kavra-chat"}}));
    QCoreApplication::processEvents();
    delete detail.data();
    EXPECT_EQ(context.state().extra.value(u"other"_s), u"kept");
    EXPECT_FALSE(context.state().extra.contains(u"goal_slug"_s));
    EXPECT_FALSE(context.state().extra.contains(u"kind"_s));
    EXPECT_EQ(context.state().extra.value(u"tmux_machine"_s), u"talvik");
}

// A goal's detail keeps its card at a readable width on a wide window, its
// status chip beside the title, and fills a small one; shrinking from the
// widest leaves it whole.
TEST_F(GoalsScreens, TheDetailsCardKeepsAReadableWidth)
{
    QMainWindow window;
    GoalsRootScreen *screen = showRoot(window);
    ASSERT_FALSE(screen->roots()->isEmpty());
    QPointer<GoalDetailScreen> detail = screen->openDetail(screen->roots()->first());
    ASSERT_TRUE(detail);
    for (const QSize size : {QSize(1920, 1080), QSize(1000, 768), QSize(800, 600)}) {
        SCOPED_TRACE(size.width());
        detail->resize(size);
        QCoreApplication::processEvents();
        auto *body = detail->findChild<QScrollArea *>(u"goalDetailBody"_s);
        auto *card = detail->findChild<QWidget *>(u"goalCard"_s);
        auto *chip = detail->findChild<QWidget *>(u"goalStatusChip"_s);
        ASSERT_TRUE(body && card && chip);
        const int room = body->viewport()->width();
        const QRect at(card->mapTo(body->viewport(), QPoint(0, 0)), card->size());
        EXPECT_LE(at.width(), halvo_pluggable_ui::kReadableWidth);
        EXPECT_GE(at.width(), std::min(room, halvo_pluggable_ui::kReadableWidth) - 32);
        EXPECT_TRUE(QRect(0, 0, room, body->viewport()->height() + body->verticalScrollBar()->maximum()).contains(at));
        // Centred in the room.
        EXPECT_LE(std::abs(at.center().x() - room / 2), 2);
        const QRect chipAt(chip->mapTo(card, QPoint(0, 0)), chip->size());
        EXPECT_LE(chipAt.right(), card->width());
        EXPECT_TRUE(detail->grab().save(shotPath(u"goals-detail-%1x%2.png"_s.arg(size.width()).arg(size.height()))));
    }
}

// The goal guard's questions show the warning and block icons, and the
// block's "Ja, ich weiß" is 0xFFD32F2F, not the theme's error colour. Return
// chooses the safe answer where the focus was left on it, and presses the
// risky one only where the user moved the focus there.
TEST_F(GoalsScreens, HierarchyQuestionsShowTheirIconAndConfirmColour)
{
    const struct
    {
        int count;
        halvo_pluggable_ui::MaterialIcon icon;
        quint32 iconColor;
        const char *confirmText; // empty: the default colour
        bool focusOnConfirm;
    } cases[] = {
        {8, halvo_pluggable_ui::MaterialIcon("warning"), 0xFFCA8A04, "", false},
        {11, halvo_pluggable_ui::MaterialIcon("block"), 0xFFDC2626, "#d32f2f", false},
        {8, halvo_pluggable_ui::MaterialIcon("warning"), 0xFFCA8A04, "", true},
        {11, halvo_pluggable_ui::MaterialIcon("block"), 0xFFDC2626, "#d32f2f", true},
    };
    QWidget parent;
    parent.show();
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.count << (c.focusOnConfirm ? ", focus on confirm" : ""));
        auto answer = std::make_shared<std::optional<bool>>();
        halvo_log::runDetached([](QWidget *anchor, int count, std::shared_ptr<std::optional<bool>> answer)
                                   -> QCoro::Task<void> {
            *answer = co_await passHierarchyGuard(anchor, count, u"sub-goals"_s);
        }(&parent, c.count, answer));
        QDialog *dialog = waitForDialog(u"confirmDialog"_s);
        ASSERT_TRUE(dialog);
        const auto *icon = dialog->findChild<QLabel *>(u"dialogIcon"_s);
        ASSERT_TRUE(icon);
        EXPECT_EQ(icon->text(), halvo_pluggable_ui::materialIconText(c.icon));
        EXPECT_EQ(icon->palette().color(QPalette::WindowText), QColor::fromRgba(c.iconColor));
        const QString style = dialog->findChild<QPushButton *>(u"dialogConfirm"_s)->styleSheet();
        if (*c.confirmText)
            EXPECT_TRUE(style.contains(QString::fromLatin1(c.confirmText))) << style.toStdString();
        else
            EXPECT_TRUE(style.isEmpty()) << style.toStdString();
        ASSERT_TRUE(testing::drainEvents());
        if (c.focusOnConfirm)
            dialog->findChild<QPushButton *>(u"dialogConfirm"_s)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return answer->has_value(); }));
        EXPECT_EQ(**answer, c.focusOnConfirm) << "Return answered other than the focused button";
        EXPECT_TRUE(waitUntil([&] { return !parent.findChild<QDialog *>(u"confirmDialog"_s); }));
    }
}

// In the application the pages stack on the root navigator: the form hides
// the detail under it while the goal is created. The hidden detail still
// takes the answer, so one press creates the goal once and both pages close.
TEST_F(GoalsScreens, ADetailHiddenUnderItsFormTakesTheSubGoalsAnswer)
{
    QMainWindow window;
    window.resize(1280, 800);
    auto *navigator = new halvo_pluggable_ui::RootNavigator;
    auto *screen = new GoalsRootScreen(services);
    navigator->addWidget(screen);
    window.setCentralWidget(navigator);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return screen->roots().has_value() && !screen->loading(); }));
    GoalRef goal;
    for (const GoalRef &root : *screen->roots()) {
        if (root->children.size() < 5)
            goal = root;
    }
    ASSERT_TRUE(goal);
    QPointer<GoalDetailScreen> detail = screen->openDetail(goal);
    ASSERT_EQ(navigator->currentWidget(), detail.data());
    QPointer<GoalAddScreen> form;
    QObject::connect(detail, &GoalDetailScreen::formOpened, [&form](GoalAddScreen *opened) { form = opened; });
    halvo_log::runDetached(detail->addSubGoal());
    ASSERT_TRUE(waitUntil([&] { return bool(form); }));
    ASSERT_EQ(navigator->currentWidget(), form.data());
    EXPECT_FALSE(detail->isVisible());
    fillForm(form, u"Hidden detail"_s);
    int reloads = 0;
    QObject::connect(screen, &GoalsRootScreen::loaded, [&reloads] { ++reloads; });
    clickChild(form, u"goalCreate"_s);
    ASSERT_TRUE(waitUntil([&] { return !form && !detail && reloads > 0; }));
    EXPECT_EQ(navigator->currentWidget(), screen);
    EXPECT_EQ(goalRequests(u"/api/talvik/artifacts/goal"_s).size(), 1);
}

TEST_F(GoalsScreens, LinkingSendsTheTrimmedSlugOnlyWhenGiven)
{
    QMainWindow window;
    GoalsRootScreen *screen = showRoot(window);
    const GoalRef goal = screen->roots()->first();
    QPointer<GoalDetailScreen> detail = screen->openDetail(goal);

    struct Case
    {
        QString typed;
        bool confirm;
    };
    for (const Case &c : {Case{u"   "_s, true}, Case{u"kavra-client"_s, false}}) {
        halvo_log::runDetached(detail->linkArtifact());
        QDialog *dialog = waitForDialog(u"textDialog"_s);
        ASSERT_TRUE(dialog);
        dialog->findChild<QLineEdit *>(u"dialogField"_s)->setText(c.typed);
        clickChild(dialog, c.confirm ? u"dialogConfirm"_s : u"dialogCancel"_s);
        ASSERT_TRUE(waitUntil([&] { return !openDialog(u"textDialog"_s); }));
        QCoreApplication::processEvents();
        EXPECT_TRUE(goalRequests(u"/api/talvik/artifacts/goal-link"_s).isEmpty()) << c.typed.toStdString();
        EXPECT_TRUE(detail);
    }
    halvo_log::runDetached(detail->linkArtifact());
    QDialog *dialog = waitForDialog(u"textDialog"_s);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), u"Artifact verknüpfen mit "_s + goal->title);
    dialog->findChild<QLineEdit *>(u"dialogField"_s)->setText(u"  drovani/ingest  "_s);
    clickChild(dialog, u"dialogConfirm"_s);
    ASSERT_TRUE(waitUntil([&] { return !detail; }));
    const QList<Json> bodies = goalRequests(u"/api/talvik/artifacts/goal-link"_s);
    ASSERT_EQ(bodies.size(), 1);
    EXPECT_EQ(bodies[0], (Json{{"goal_slug", goal->slug.toStdString()}, {"artifact_slug", "drovani/ingest"}}));
    // The root reloads and shows the new link.
    ASSERT_TRUE(waitUntil([&] {
        return !screen->loading() && screen->roots()->first()->pursuedByArtifacts.contains(u"drovani/ingest"_s);
    }));
}

TEST_F(GoalsScreens, FailuresKeepTheFormAndLateResultsAreDropped)
{
    QMainWindow window;
    GoalsRootScreen *screen = showRoot(window);
    // "halvo" holds six roots: no dialog; the slug exists, so the coordinator refuses.
    QPointer<GoalAddScreen> form = screen->addRootGoal();
    form->findChild<QComboBox *>(u"goalTenant"_s)->setCurrentText(u"halvo"_s);
    fillForm(form, u"Fast start"_s);
    form->findChild<QLineEdit *>(u"goalSlug"_s)->setText(u"fast-start"_s);
    clickChild(form, u"goalCreate"_s);
    QDialog *error = waitForDialog(u"errorDialog"_s);
    ASSERT_TRUE(error);
    auto *message = error->findChild<QLabel *>(u"errorMessage"_s);
    ASSERT_TRUE(message);
    // The form's words, then the refusal's; never the exception's own text.
    EXPECT_TRUE(message->text().startsWith(u"Goal konnte nicht angelegt werden.\n"_s)) << message->text().toStdString();
    EXPECT_FALSE(message->text().contains(u"Exception"_s));
    error->reject();
    ASSERT_TRUE(waitUntil([&] { return form && !form->saving(); }));
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->findChild<QLineEdit *>(u"goalTitle"_s)->text(), u"Fast start");
    delete form.data();

    // A refused link stays in its dialog, which says why, with the slug typed.
    {
        QPointer<GoalDetailScreen> refusing = screen->openDetail(screen->roots()->first());
        coordinator.http().on(u"POST"_s, u"/api/talvik/artifacts/goal-link"_s,
                              testing::ScriptedReply::json(R"({"detail":"unknown artifact"})", 404));
        halvo_log::runDetached(refusing->linkArtifact());
        QPointer<QDialog> asking = waitForDialog(u"textDialog"_s);
        ASSERT_TRUE(asking);
        asking->findChild<QLineEdit *>(u"dialogField"_s)->setText(u"kavra-clien"_s);
        clickChild(asking, u"dialogConfirm"_s);
        auto *failure = asking->findChild<QLabel *>(u"dialogFailure"_s);
        ASSERT_TRUE(failure);
        ASSERT_TRUE(waitUntil([&] { return !asking || failure->isVisible(); }));
        ASSERT_TRUE(asking && asking->isVisible()) << "the dialog went with the slug typed";
        EXPECT_TRUE(failure->text().startsWith(u"Goal-↔-Artifact Verknüpfung fehlgeschlagen.\n"_s))
            << failure->text().toStdString();
        EXPECT_EQ(asking->findChild<QLineEdit *>(u"dialogField"_s)->text(), u"kavra-clien"_s);
        clickChild(asking, u"dialogCancel"_s);
        ASSERT_TRUE(waitUntil([&] { return !asking || !asking->isVisible(); }));
        delete refusing.data();
    }

    // A link answer that arrives after the detail closed changes nothing.
    QPointer<GoalDetailScreen> detail = screen->openDetail(screen->roots()->first());
    coordinator.http().onHandler(u"POST"_s, u"/api/talvik/artifacts/goal-link"_s, [&detail](const testing::RecordedRequest &) {
        delete detail.data();
        return testing::ScriptedReply::json(R"({"ok":true})");
    });
    int reloads = 0;
    QObject::connect(screen, &GoalsRootScreen::loaded, [&reloads] { ++reloads; });
    halvo_log::runDetached(detail->linkArtifact());
    QDialog *dialog = waitForDialog(u"textDialog"_s);
    ASSERT_TRUE(dialog);
    dialog->findChild<QLineEdit *>(u"dialogField"_s)->setText(u"kavra-client"_s);
    clickChild(dialog, u"dialogConfirm"_s);
    ASSERT_TRUE(waitUntil([&] { return !detail; }));
    // One round trip later the answer has long arrived: only this load ran.
    runTask(screen->load());
    EXPECT_EQ(reloads, 1);
    EXPECT_FALSE(openDialog(u"errorDialog"_s));
}

// A goal stored by a save whose answer did not come (a gateway time-out):
// the form says it may have been stored, and the save after it finds the
// goal as this form's own and shows it saved (not the service's "goal
// exists"), the list with it.
TEST_F(GoalsScreens, AGoalStoredWithoutAnAnswerIsFoundAsTheFormsOwn)
{
    QMainWindow window;
    GoalsRootScreen *screen = showRoot(window);
    int posts = 0;
    coordinator.http().onHandler(u"POST"_s, u"/api/talvik/artifacts/goal"_s, [&](const testing::RecordedRequest &) {
        if (++posts > 1)
            return testing::ScriptedReply::json(R"({"detail":"goal exists"})", 409);
        coordinator.artifacts().addGoal(Json{{"tenant", "halvo"}, {"slug", "nachtlauf"}, {"title", "Nachtlauf"},
                                             {"status", "proposed"}, {"priority", "P2"}});
        return testing::ScriptedReply::text("gateway time-out", 504);
    });
    QPointer<GoalAddScreen> form = screen->addRootGoal();
    form->findChild<QComboBox *>(u"goalTenant"_s)->setCurrentText(u"halvo"_s);
    fillForm(form, u"Nachtlauf"_s);
    clickChild(form, u"goalCreate"_s);
    QDialog *error = waitForDialog(u"errorDialog"_s);
    ASSERT_TRUE(error);
    const QString said = error->findChild<QLabel *>(u"errorMessage"_s)->text();
    EXPECT_TRUE(said.contains(u"vielleicht trotzdem gespeichert"_s)) << said.toStdString();
    error->reject();
    ASSERT_TRUE(waitUntil([&] { return form && !form->saving(); }));

    clickChild(form, u"goalCreate"_s);
    ASSERT_TRUE(waitUntil([&] { return !form; })) << "the goal found stored was not taken as saved";
    EXPECT_FALSE(openDialog(u"errorDialog"_s));
    EXPECT_EQ(posts, 1);
    ASSERT_TRUE(waitUntil([&] { return !screen->loading(); }));
    bool listed = false;
    for (const GoalRef &goal : *screen->roots())
        listed = listed || goal->slug == u"nachtlauf";
    EXPECT_TRUE(listed) << "the list was not read again";
}

TEST_F(GoalsScreens, FormDerivesTheSlugAndValidates)
{
    int calls = 0;
    GoalAddScreen form(u"+ Top-Level Goal"_s, u"quenlo"_s, goalTenants(), false,
                       [&calls](GoalFormResult) -> QCoro::Task<bool> {
                           ++calls;
                           co_return false;
                       },
                       nullptr);
    form.show();
    auto *title = form.findChild<QLineEdit *>(u"goalTitle"_s);
    auto *slug = form.findChild<QLineEdit *>(u"goalSlug"_s);
    const QList<std::pair<QString, QString>> folds{{u"Über die Brücke"_s, u"ueber-die-bruecke"_s},
                                                    {u"Café 2025!"_s, u"caf-2025"_s},
                                                    {u"!!!"_s, u""_s}};
    for (const auto &[typed, folded] : folds) {
        title->setText(typed);
        EXPECT_EQ(slug->text(), folded) << typed.toStdString();
    }
    // Symbols only: the slug is empty and says so.
    runTask(form.submit());
    EXPECT_EQ(form.findChild<QLabel *>(u"goalSlugError"_s)->text(), u"darf nicht leer sein");
    EXPECT_EQ(calls, 0);
    title->setText(u"ab"_s);
    slug->setText(u"-bad"_s);
    EXPECT_TRUE(form.slugOverridden());
    EXPECT_EQ(form.findChild<QLabel *>(u"goalSlugNote"_s)->text(), u"Manuell überschrieben — Feld leeren für automatisch");
    title->setText(u"abc"_s);
    EXPECT_EQ(slug->text(), u"-bad");
    runTask(form.submit());
    EXPECT_EQ(form.findChild<QLabel *>(u"goalTitleError"_s)->text(), u"");
    EXPECT_EQ(form.findChild<QLabel *>(u"goalSlugError"_s)->text(), u"nur a-z, 0-9, -; Start mit alphanum");
    slug->clear();
    EXPECT_FALSE(form.slugOverridden());
    title->setText(u"Q3 Ziel"_s);
    EXPECT_EQ(slug->text(), u"q3-ziel");
    title->setText(u"x "_s);
    runTask(form.submit());
    EXPECT_EQ(form.findChild<QLabel *>(u"goalTitleError"_s)->text(), u"min. 3 Zeichen");
    EXPECT_EQ(calls, 0);
    // A callback that reports false keeps the page and its input.
    title->setText(u"Valid title"_s);
    form.findChild<QPlainTextEdit *>(u"goalDescription"_s)->setPlainText(QString(1200, u'x'));
    EXPECT_EQ(form.findChild<QPlainTextEdit *>(u"goalDescription"_s)->toPlainText().size(), 1000);
    runTask(form.submit());
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.saving());
    EXPECT_EQ(title->text(), u"Valid title");
}
