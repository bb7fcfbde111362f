/*
 * Runs the root screen of the artifacts in a real window, and checks what it shows and what it
 * writes to the shared context. The screen starts loading by itself once it is up, so the tests
 * wait on its state (roots, error, loading) and process events before they look at widgets. One
 * test takes a single screen through good, broken and empty indexes and then destroys it to see
 * which context keys remain. The other uses a server that never answers.
 */
#include "halvo_ai_kavra_app/artifacts/tests/artifacts_test_support.h"
#include "halvo_ai_kavra_app/artifacts/views/artifacts_root_screen.h"

#include "halvo_pluggable_ui/core/current_context.h"
#include "halvo_pluggable_ui/views/kit/theme.h"
#include "kavra_admin/services/kavra_api_client.h"
#include "testing/fake_coordinator_service.h"
#include "testing/misbehaving_http_server.h"
#include "platform/net/http.h"
#include "testing/run_task.h"
#include "testing/stand_in/stand_in_artifacts.h"

#include <QMainWindow>
#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace halvo_ai_kavra_app::artifacts;
using namespace artifacts_test;
using halvo_base::Json;
using testing::runTask;
using testing::waitUntil;

namespace {

// Names the cards in the order the screen holds them, and leaves out hidden ones, which are still
// children of the screen.
QStringList cardTitles(QWidget *screen)
{
    QStringList titles;
    for (QWidget *card : screen->findChildren<QWidget *>(u"rootArtifactCard"_s)) {
        if (card->isVisibleTo(screen))
            titles << card->accessibleName();
    }
    return titles;
}

} // namespace

TEST(ArtifactsRoot, ShowsTheTopLevelCardsAndPointsTheChatAtTheCoordinator)
{
    halvo_pluggable_ui::applyTheme(*qApp, halvo_pluggable_ui::ThemeMode::Light);
    testing::FakeCoordinatorService coordinator;
    testing::seedStandInArtifacts(coordinator);
    auto client = std::make_shared<kavra_admin::KavraApiClient>(coordinator.baseUrl().toString(), u"key"_s);
    halvo_pluggable_ui::CurrentContextNotifier context;
    // One key the screen must clear and one it must leave alone; the comparison after the window
    // is gone checks both.
    context.patch(QMap<QString, QString>{{u"artifact_slug"_s, u"old"_s}, {u"other"_s, u"kept"_s}});
    {
        // The window owns the screen as its central widget. The inner scope destroys both before
        // the context is checked, while the context and the coordinator live on.
        QMainWindow window;
        window.resize(1280, 800);
        ArtifactScreenServices services;
        services.client = client;
        services.context = &context;
        auto *screen = new ArtifactsRootScreen(services);
        window.setCentralWidget(screen);
        window.show();
        ASSERT_TRUE(waitUntil([&] { return screen->roots().has_value(); }));
        // Stored roots don't mean finished widgets, so pending events run before the cards are
        // read.
        QCoreApplication::processEvents();
        EXPECT_EQ(cardTitles(screen), (QStringList{u"AI Kavra Desktop-Client"_s, u"Data Platform"_s, u"Billing"_s}));
        QStringList counts;
        for (auto *label : screen->findChildren<QLabel *>(u"artifactChildCount"_s))
            counts << label->text();
        // Three cards but two labels: a root without children shows no count. One child takes the
        // singular.
        EXPECT_EQ(counts, (QStringList{u"8 sub-artifacts"_s, u"1 sub-artifact"_s}));
        // More than the three cards and the nine sub-artifacts they count, so the map isn't
        // limited to the top two levels.
        EXPECT_EQ(screen->slugMap()->size(), 15);
        EXPECT_EQ(context.state().extra.value(u"view"_s), u"artifacts_tree_root");
        EXPECT_EQ(context.state().extra.value(u"tmux_target"_s), u"coordination:main");
        // Layout and painting must have settled before the window is grabbed, and again after the
        // resize.
        ASSERT_TRUE(testing::drainEvents());
        EXPECT_TRUE(window.grab().save(shotPath(u"artifacts-root-1280.png"_s)));
        window.resize(420, 800);
        ASSERT_TRUE(testing::drainEvents());
        EXPECT_TRUE(window.grab().save(shotPath(u"artifacts-root-420.png"_s)));

        // A failing reload shows the error although roots are stored; the
        // next good one shows the list again.
        coordinator.http().on(u"GET"_s, u"/api/talvik/artifacts/index"_s,
                              testing::ScriptedReply::json(R"({"artifacts":[{"title":5}]})"));
        // The number in place of a title makes the whole index unreadable. load() runs to its end
        // here, so the error can be read at once.
        runTask(screen->load());
        ASSERT_TRUE(screen->error());
        EXPECT_TRUE(screen->findChild<QLabel *>(u"artifactsErrorText"_s));
        // Must come before the retry, which would otherwise get the broken index again.
        coordinator.http().clearRoutes();
        clickChild(screen, u"artifactsRetry"_s);
        // Waits for both: the reload has to be over and must have left no error.
        ASSERT_TRUE(waitUntil([&] { return !screen->loading() && !screen->error(); }));
        QCoreApplication::processEvents();
        EXPECT_EQ(cardTitles(screen).size(), 3);

        // An index without a list is valid and empty, so the screen shows its empty text and not
        // an error.
        coordinator.http().on(u"GET"_s, u"/api/talvik/artifacts/index"_s, testing::ScriptedReply::json("{}"));
        runTask(screen->load());
        EXPECT_TRUE(screen->findChild<QLabel *>(u"artifactsEmpty"_s));
    }
    // Closing removes its own keys; the terminal keys and others stay.
    const QMap<QString, QString> expected{{u"other"_s, u"kept"_s},
                                          {u"tmux_machine"_s, u"talvik"_s},
                                          {u"tmux_session"_s, u"coordination"_s},
                                          {u"tmux_window"_s, u"main"_s},
                                          {u"tmux_target"_s, u"coordination:main"_s}};
    // Compares the whole map, so a key left behind fails as surely as one removed by mistake. Both
    // "view" and the seeded "artifact_slug" must be gone.
    EXPECT_EQ(context.state().extra, expected);
}

// An index that never comes is told in words: what could not be loaded and
// why, not the request and the client's own text.
TEST(ArtifactsRoot, AnIndexThatNeverComesIsToldInWords)
{
    using namespace std::chrono_literals;
    // The expected text below says one second, which matches the 1s bound here; change them
    // together. The bounds must stay in force while the request runs.
    const platform::ScopedDefaultBounds quick(platform::HttpBounds{2s, 1s, 10s, 1 << 20});
    // Declared before the window, so it is destroyed after the screen that sends requests to it.
    testing::MisbehavingHttpServer silent(testing::MisbehavingHttpServer::Behaviour::NeverAnswers);
    QMainWindow window;
    window.resize(1280, 800);
    ArtifactScreenServices services;
    services.client = std::make_shared<kavra_admin::KavraApiClient>(silent.baseUrl().toString(), u"key"_s);
    auto *screen = new ArtifactsRootScreen(services);
    window.setCentralWidget(screen);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return screen->error().has_value(); }));
    QCoreApplication::processEvents();
    auto *text = screen->findChild<QLabel *>(u"artifactsErrorText"_s);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(),
              u"Die Artifacts konnten nicht geladen werden.\nDer Server hat in einer Sekunde nicht geantwortet."_s);
    // The user must be able to try again from the error view.
    EXPECT_TRUE(screen->findChild<QWidget *>(u"artifactsRetry"_s));
}
