/*
 * Drives the navigation map page from outside: it runs a fake coordinator service, builds the page
 * over it in a plain window and checks what the page shows, mostly through widgets found by type
 * or object name. Loads finish in the event loop, so the tests poll with QTest::qWaitFor until the
 * page state, a tab's object name or an error text says the data has arrived, and only then
 * compare. Replies that a view should meet on its first load are set up before the view is made.
 * Several tests also save screenshots under HALVO_SCREENSHOT_DIR, and a failed save fails the
 * test.
 */
#include "halvo_ai_kavra_app/map/views/nav_map_canvas.h"
#include "halvo_ai_kavra_app/map/views/nav_map_detail_drawer.h"
#include "halvo_ai_kavra_app/map/views/nav_map_painter.h"
#include "halvo_ai_kavra_app/map/views/nav_map_plugin.h"
#include "halvo_ai_kavra_app/map/views/nav_map_screen.h"
#include "halvo_pluggable_ui/views/kit/lazy_column.h"
#include "halvo_pluggable_ui/views/kit/list_widgets.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/shell/pluggable_app.h"
#include "kavra_admin/services/kavra_api_client.h"
#include "platform/fakes/fake_platform.h"
#include "testing/fake_coordinator_service.h"
#include "testing/page_state.h"
#include "testing/run_task.h"
#include "testing/shown_text.h"
#include "testing/stand_in/stand_in_map.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace halvo_ai_kavra_app::map;

namespace {

// Gives the full path for a screenshot and creates the directory first, because saving an image
// does not create missing directories. HALVO_SCREENSHOT_DIR has to be a string literal set by the
// build, since QStringLiteral takes nothing else.
QString mapShot(const QString &name)
{
    QDir().mkpath(QStringLiteral(HALVO_SCREENSHOT_DIR));
    return QStringLiteral(HALVO_SCREENSHOT_DIR) + u'/' + name;
}

// A map shown in `window` over `coordinator`, whose routes are scripted
// before it is made.
NavMapView *openScriptedMap(QWidget &window, testing::FakeCoordinatorService &coordinator)
{
    // The caller keeps window and coordinator alive; the view is a child of the window and is
    // deleted with it. The URL opener is handed straight to the view, so a test that must see
    // opened links has to build its own.
    auto client = std::make_shared<kavra_admin::KavraApiClient>(coordinator.baseUrl().toString(), u"key"_qs);
    window.resize(1280, 800);
    auto *view = new NavMapView(client, u"talvik"_qs, std::make_shared<platform::FakeUrlOpener>(), &window);
    // No layout manages the window, so the view does not follow its size and has to be resized by
    // hand.
    view->resize(window.size());
    window.show();
    return view;
}

// The common setup: a seeded coordinator, a client, a window and the map inside it. Members are
// destroyed in reverse order, so the window and the view it owns go before the client and the
// coordinator they talk to. Keep coordinator declared first.
struct MapRig
{
    MapRig()
    {
        // Seeded before the view exists, so that its first requests already find data, and with
        // the same key the client is given below.
        testing::seedStandInMap(coordinator.artifacts(), u"key"_qs);
        client = std::make_shared<kavra_admin::KavraApiClient>(coordinator.baseUrl().toString(), u"key"_qs);
        window.resize(1280, 800);
        view = new NavMapView(client, u"talvik"_qs, opener, &window);
        view->resize(window.size());
        view->setNavigator([this](const QString &location) { navigated.append(location); });
        window.show();
    }

    // Polls until the asset snapshot, the artifacts and the workstreams are all there, as they
    // need not arrive together. Returns false on timeout rather than asserting, so the test itself
    // decides with ASSERT_TRUE. It cannot succeed with an empty workstream list; a test of that
    // case has to wait on workstreamsRead() instead.
    bool waitForData()
    {
        return QTest::qWaitFor([this] {
            return view->state().assetSnapshot() && !view->state().data().artifacts.isEmpty()
                   && !view->state().data().workstreams.isEmpty();
        });
    }

    // Selects a view and waits until it is fitted and its relationships have stopped loading, so
    // that transforms and screenshots taken afterwards are settled. Call waitForData() first. A
    // failed ASSERT here returns from this helper alone: the test is marked failed but carries on
    // after the call.
    void showView(const QString &id)
    {
        view->state().selectView(id);
        ASSERT_TRUE(QTest::qWaitFor([this] { return view->state().fitted() && !view->state().relationshipsLoading(); }));
        ASSERT_TRUE(testing::drainEvents());
    }

    testing::FakeCoordinatorService coordinator;
    std::shared_ptr<const kavra_admin::KavraApiClient> client;
    // Shared with the view, so a test can read from here what the view asked to open.
    std::shared_ptr<platform::FakeUrlOpener> opener = std::make_shared<platform::FakeUrlOpener>();
    QWidget window;
    // Owned by its parent widget, not by the rig; the pointer is just for access.
    NavMapView *view = nullptr;
    QStringList navigated;
};

} // namespace

TEST(NavMapViews, EveryViewAtTwoWidths)
{
    MapRig rig;
    ASSERT_TRUE(rig.waitForData());
    const QStringList ids{u"tenants-as-continents"_qs, u"domain-split"_qs, u"artifacts-first"_qs,
                          u"active-workstream"_qs,     u"goal-cluster"_qs, u"risk-hotspots"_qs};
    // The window and the view are both resized, as nothing links their sizes. Six views at two
    // widths give twelve images, named like nav-map-domain-split-560.png.
    for (const QSize size : {QSize(1280, 800), QSize(560, 800)}) {
        rig.window.resize(size);
        rig.view->resize(size);
        for (const QString &id : ids) {
            // Goes to a different view first, so that the selection in showView() is a real change
            // even if id was already selected. The detour is tenants-as-continents, except for
            // that view itself, which is reached from domain-split.
            rig.view->state().selectView(u"tenants-as-continents"_qs == id ? u"domain-split"_qs : u"tenants-as-continents"_qs);
            rig.showView(id);
            EXPECT_FALSE(rig.view->canvas()->mapPainter()->layout()->pointFeatures().empty()) << id.toStdString();
            EXPECT_TRUE(rig.view->grab().save(mapShot(u"nav-map-%1-%2.png"_qs.arg(id).arg(size.width()))));
        }
    }
    // The info bar texts follow the data.
    rig.window.resize(1280, 800);
    rig.view->resize(1280, 800);
    rig.showView(u"active-workstream"_qs);
    // The seeded data has more active workstreams than the view shows, so the text must name both
    // numbers, 12 shown and 14 in total.
    EXPECT_EQ(rig.view->findChild<QLabel *>(u"infoText"_qs)->text(),
              u"Top 12 von 14 aktiven Workstreams \u2014 was jetzt heiss ist"_qs);
    rig.showView(u"goal-cluster"_qs);
    // The replace runs on the expected text, not on the label: what is compared is "Top 6 von 7
    // Goals" followed by the unchanged rest of the sentence.
    EXPECT_EQ(rig.view->findChild<QLabel *>(u"infoText"_qs)->text(),
              u"6 Goals \u2014 Artifacts die darauf einzahlen"_qs.replace(u"6 Goals"_qs, u"Top 6 von 7 Goals"_qs));
}

// The map opens fitted to the room the page has once laid out: a fit made
// at an earlier size (the page opened before the rail finished expanding)
// is made again for the new size.
TEST(NavMapViews, OpensFittedToTheSizeItEndsAt)
{
    MapRig rig;
    ASSERT_TRUE(rig.waitForData());
    rig.showView(u"tenants-as-continents"_qs);
    // Computes the fit afresh for the given size from the layout now on the canvas and compares
    // its horizontal offset with the canvas transform, to within half a pixel. If there is no fit
    // the result is false, so an empty layout does not pass.
    const auto fittedTo = [&](QSize size) {
        const auto fit = fitToContent(QSizeF(size), *rig.view->canvas()->mapPainter()->layout());
        return fit && std::abs(rig.view->canvas()->transform().dx() - fit->dx) < 0.5;
    };
    EXPECT_TRUE(fittedTo(rig.view->canvas()->size()));
    rig.window.resize(544, 540);
    rig.view->resize(544, 540);
    // The refit may come some time after the resize, hence the polling. The canvas size is read
    // again on each poll, because the canvas may itself still be changing size.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fittedTo(rig.view->canvas()->size()); }));
    EXPECT_TRUE(rig.view->grab().save(mapShot(u"nav-map-refit-544.png"_qs)));
}

TEST(NavMapViews, ZoomLevelsOfOneFixture)
{
    MapRig rig;
    ASSERT_TRUE(rig.waitForData());
    rig.showView(u"risk-hotspots"_qs);
    const auto layout = rig.view->canvas()->mapPainter()->layout();
    // One cache serves the three levels, so the painter is also exercised with entries left by an
    // earlier level.
    const auto cache = std::make_shared<MapPaintCache>();
    for (int level : {1, 2, 3}) {
        QImage image(1280, 800, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined pixels, so it needs a background before anything is painted
        // on it.
        image.fill(QColor::fromRgba(0xFFEFF2F6u));
        QPainter painter(&image);
        const double scale = level == 1 ? 0.5 : level == 2 ? 1.0 : 2.2;
        // Puts the canvas point (1440, 520) in the middle of the 1280x800 image at any scale.
        // Points are scaled first and then moved: at 0.5 the offset is (-80, 140), and 1440 * 0.5
        // - 80 = 640, 520 * 0.5 + 140 = 400.
        QTransform transform = QTransform::fromTranslate(640 - 1440 * scale, 400 - (720 - 200) * scale);
        transform.scale(scale, scale);
        painter.setTransform(transform);
        // The painter wants the visible area in canvas coordinates, so the image rectangle is
        // mapped back through the inverse. At scale 0.5 that is x from 160 to 2720 and y from -280
        // to 1320.
        NavMapPainter(layout, level, rig.view->state().data().wsInfo, cache)
            .paint(painter, transform.inverted().mapRect(QRectF(image.rect())));
        // Ends painting before the image is saved, so no painter is still active on it.
        painter.end();
        EXPECT_TRUE(image.save(mapShot(u"nav-map-level-%1.png"_qs.arg(level))));
    }
}

TEST(NavMapViews, SearchCentreAndTapOpenTheDrawer)
{
    MapRig rig;
    ASSERT_TRUE(rig.waitForData());
    rig.view->openSearch();
    auto *search = rig.view->findChild<ArtifactSearchOverlay *>();
    ASSERT_TRUE(search);
    // The map speaks German in its labels, placeholders and tooltips too.
    QStringList own;
    for (const QLabel *label : rig.view->findChildren<QLabel *>())
        own << label->text();
    for (const QWidget *widget : rig.view->findChildren<QWidget *>())
        own << widget->toolTip();
    own << search->field()->placeholderText();
    own.removeAll(QString());
    // The comparison is with whole texts, so a longer text that merely contains one of these words
    // does not count.
    for (const char16_t *english : {u"Search", u"View", u"Back", u"Clear", u"Reset zoom", u"Cards", u"Clusters"})
        EXPECT_FALSE(own.contains(QString::fromUtf16(english))) << QString::fromUtf16(english).toStdString();
    EXPECT_EQ(search->field()->placeholderText(), u"Suchen"_qs);
    // Spaces around the query and upper case must make no difference to the matches.
    search->field()->setText(u"  QUILL-PRESS "_qs);
    EXPECT_EQ(search->results()->count(), 6); // by tenant
    // Typed with a space, yet the one hit must be the artifact with the slug ad-desk, as the click
    // below confirms.
    search->field()->setText(u"  AD DESK "_qs);
    ASSERT_EQ(search->results()->count(), 1);
    EXPECT_TRUE(rig.view->grab().save(mapShot(u"nav-map-search.png"_qs)));
    QWidget *tile = search->results()->itemWidget(0);
    ASSERT_TRUE(tile);
    // Picking a result must switch to the artifacts-first view with that artifact as its centre.
    QTest::mouseClick(tile, Qt::LeftButton);
    EXPECT_EQ(rig.view->state().viewId(), u"artifacts-first"_qs);
    ASSERT_EQ(rig.view->state().data().centre->slug, u"ad-desk"_qs);
    // The tap position below is worked out from the layout and the transform, so both must be
    // final: the four relationships have to be in and the view fitted to them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.view->state().data().relationships.size() == 4 && rig.view->state().fitted(); }));
    ASSERT_TRUE(testing::drainEvents());

    // Tap the related card above the centre (the first of the ring).
    const Json &first = rig.view->canvas()->mapPainter()->layout()->pointFeatures()[1];
    // Two steps lead to the click position: world coordinates to canvas coordinates, then through
    // the current pan and zoom to widget pixels.
    const QPointF canvasPos = worldToCanvas(first["geometry"]["coordinates"][0].get<double>(),
                                            first["geometry"]["coordinates"][1].get<double>());
    const QPoint screenPos = rig.view->canvas()->transform().map(canvasPos).toPoint();
    QTest::mouseClick(rig.view->canvas(), Qt::LeftButton, {}, screenPos);
    NavMapDetailDrawer *drawer = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (drawer = rig.window.findChild<NavMapDetailDrawer *>()) != nullptr; }));
    // The drawer exists before its details are loaded. The object name of the first tab's page
    // tells when the real content has taken its place.
    ASSERT_TRUE(QTest::qWaitFor([&] { return drawer->tabs()->widget(0)->objectName() == u"tab__overview"_qs; }));
    EXPECT_EQ(drawer->tabs()->count(), 8);
    EXPECT_EQ(drawer->tabs()->tabText(7), u"Abhängigkeiten"_qs);
    EXPECT_EQ(drawer->width(), 440);
    ASSERT_TRUE(testing::waitUntil([&] { return !testing::animating(&rig.window); })); // the slide
    EXPECT_TRUE(rig.window.grab().save(mapShot(u"nav-map-drawer.png"_qs)));
    drawer->tabs()->setCurrentIndex(2);
    EXPECT_TRUE(rig.window.grab().save(mapShot(u"nav-map-drawer-tests.png"_qs)));

    // A drag is not a tap.
    const int drawers = rig.window.findChildren<NavMapDetailDrawer *>().size();
    QTest::mousePress(rig.view->canvas(), Qt::LeftButton, {}, QPoint(100, 300));
    QTest::mouseMove(rig.view->canvas(), QPoint(160, 300));
    QTest::mouseRelease(rig.view->canvas(), Qt::LeftButton, {}, QPoint(160, 300));
    EXPECT_EQ(rig.window.findChildren<NavMapDetailDrawer *>().size(), drawers);
}

// No workstreams read is said as none, not as a load still running.
TEST(NavMapViews, NoActiveWorkstreamsReadAreNotSaidToLoad)
{
    testing::FakeCoordinatorService coordinator;
    testing::seedStandInMap(coordinator.artifacts(), u"key"_qs);
    coordinator.http().on(u"GET"_qs, u"/api/talvik/workstreams/active"_qs,
                          testing::ScriptedReply::json(R"({"workstreams": []})"));
    QWidget window;
    NavMapView *view = openScriptedMap(window, coordinator);
    // An empty list looks the same before and after the read, so the wait is on the flag that
    // tells the two apart.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->state().workstreamsRead(); }));
    view->state().selectView(u"active-workstream"_qs);
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_EQ(view->findChild<QLabel *>(u"infoText"_qs)->text(), u"Keine aktiven Workstreams"_qs);
}

// A failed load of the index or of the workstreams is said over the map,
// with its retry, and the views it leaves short do not claim to load; the
// retry with the coordinator answering brings the data.
TEST(NavMapViews, AFailedLoadIsSaidAndRetried)
{
    const QString index = u"/api/talvik/artifacts/index"_qs;
    const QString workstreams = u"/api/talvik/workstreams/active"_qs;
    // Each case names the paths that answer 500, the sentences the failure panel must then
    // contain, a view that depends on the missing data and the info text that view must show. With
    // both paths failing, both sentences must appear together.
    const struct
    {
        const char *name;
        QStringList failing;
        QStringList words;
        QString view;
        QString info;
    } cases[] = {
        {"the index", {index}, {u"Die Artifacts konnten nicht geladen werden."_qs}, u"goal-cluster"_qs,
         u"Goals nicht geladen"_qs},
        {"the workstreams", {workstreams}, {u"Die aktiven Workstreams konnten nicht geladen werden."_qs},
         u"active-workstream"_qs, u"Aktive Workstreams nicht geladen"_qs},
        {"both", {index, workstreams},
         {u"Die Artifacts konnten nicht geladen werden."_qs, u"Die aktiven Workstreams konnten nicht geladen werden."_qs},
         u"risk-hotspots"_qs, u"Risk-Daten nicht geladen"_qs},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        testing::FakeCoordinatorService coordinator;
        testing::seedStandInMap(coordinator.artifacts(), u"key"_qs);
        for (const QString &path : c.failing)
            coordinator.http().on(u"GET"_qs, path, testing::ScriptedReply::json(R"({"detail":"down"})", 500));
        QWidget window;
        NavMapView *view = openScriptedMap(window, coordinator);
        auto *failures = view->findChild<halvo_pluggable_ui::LoadStateView *>(u"navMapFailures"_qs);
        ASSERT_TRUE(failures);
        // Waits for all sentences, not just for the panel, since in the "both" case one load can
        // fail before the other.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return failures->isErrorShown() && std::all_of(c.words.begin(), c.words.end(), [&](const QString &words) {
                       return failures->errorText().contains(words);
                   });
        })) << failures->errorText().toStdString();
        EXPECT_TRUE(failures->isVisible());
        view->state().selectView(c.view);
        ASSERT_TRUE(testing::drainEvents());
        EXPECT_EQ(view->findChild<QLabel *>(u"infoText"_qs)->text(), c.info);

        // Removes the scripted 500 replies, so that the retry reaches the data seeded above. This
        // has to come before the click.
        coordinator.http().clearRoutes();
        auto *retry = failures->findChild<QPushButton *>(u"retryButton"_qs);
        ASSERT_TRUE(retry);
        retry->click();
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return !failures->isErrorShown() && !view->state().data().artifacts.isEmpty()
                   && !view->state().data().workstreams.isEmpty();
        }));
    }
}

TEST(NavMapViews, DrawerErrorsSheetAndLinks)
{
    testing::FakeCoordinatorService coordinator;
    // Each test entry is a different form of path. "repo-a::docs/guide.md" must show as
    // docs/guide.md with a note naming the other repo, "docs/" is marked as a directory, and
    // "README.md" is joined to the artifact's path as x/y/README.md.
    coordinator.artifacts().setEntity(u"artifact/t/a"_qs,
                                      Json{{"details", Json{{"test_overview_url", "file:///etc/passwd"},
                                                            {"tests", Json::array({"repo-a::docs/guide.md", "docs/", "README.md"})}}},
                                           {"path", "x/y"}});
    auto client = std::make_shared<kavra_admin::KavraApiClient>(coordinator.baseUrl().toString(), u""_qs);
    auto opener = std::make_shared<platform::FakeUrlOpener>();
    QWidget narrow;
    // One pixel narrower than the 600 used further down. At this width the call must return some
    // other widget than the drawer, which is then looked up inside the window.
    narrow.resize(599, 700);
    narrow.show();
    QWidget *sheet = showNavMapDetailDrawer(&narrow, Qt::red, client, opener, u"artifact/t/missing"_qs, u"Missing"_qs);
    // inherits() compares class names as text, so the name needs its full namespace; a misspelt
    // one would make this check pass for any widget.
    EXPECT_FALSE(sheet->inherits("halvo_ai_kavra_app::map::NavMapDetailDrawer"));
    auto *failing = narrow.findChild<NavMapDetailDrawer *>();
    ASSERT_TRUE(failing);
    ASSERT_TRUE(QTest::qWaitFor([&] { return failing->tabs()->widget(3)->objectName() == u"tab_releases"_qs; }));
    // The entity was never set, so its load fails, and the failure must fill all eight tabs, not
    // just the one in front. A tab whose page is not a plain label makes the cast null and stops
    // the test.
    for (int i = 0; i < 8; ++i) {
        auto *note = qobject_cast<QLabel *>(failing->tabs()->widget(i));
        ASSERT_TRUE(note);
        // The page's words, then the failure's: German, as the map is.
        EXPECT_TRUE(note->text().startsWith(u"Die Details konnten nicht geladen werden.\n"_qs)) << note->text().toStdString();
        EXPECT_EQ(testing::otherLanguageIn({note->text()}, false), QStringList()) << note->text().toStdString();
    }

    QWidget wide;
    wide.resize(600, 700);
    wide.show();
    showNavMapDetailDrawer(&wide, Qt::blue, client, opener, u"artifact/t/a"_qs, u"A"_qs);
    auto *drawer = wide.findChild<NavMapDetailDrawer *>();
    ASSERT_TRUE(drawer);
    ASSERT_TRUE(QTest::qWaitFor([&] { return drawer->tabs()->widget(2)->objectName() == u"tab_tests"_qs; }));
    const QList<QLabel *> labels = drawer->tabs()->widget(2)->findChildren<QLabel *>();
    QStringList texts;
    for (QLabel *label : labels)
        texts.append(label->text());
    EXPECT_TRUE(texts.contains(u"docs/guide.md"_qs));
    EXPECT_TRUE(texts.contains(u"anderes Repo \u00b7 repo-a"_qs));
    EXPECT_TRUE(texts.contains(u"Verzeichnis"_qs));
    EXPECT_TRUE(texts.contains(u"x/y/README.md"_qs));
    EXPECT_EQ(qobject_cast<QLabel *>(drawer->tabs()->widget(7))->text(), u"Keine Abhängigkeiten erfasst."_qs);
    // The link tile of another scheme opens nothing.
    QWidget *linkTile = drawer->tabs()->widget(2)->findChildren<QFrame *>(u"drawerTile"_qs).value(0);
    ASSERT_TRUE(linkTile);
    QTest::mouseClick(linkTile, Qt::LeftButton);
    EXPECT_TRUE(opener->opened.isEmpty());
    auto *bar = halvo_pluggable_ui::MessageBar::current(drawer);
    ASSERT_TRUE(bar);
    // In the map's words, without the address (a record's, which the log
    // keeps).
    EXPECT_EQ(bar->text(), u"Der Link konnte nicht geöffnet werden."_qs);
}

// Names, files, chips, paths and a server's error body are outside text:
// markup in them shows as it stands, and nothing it names is loaded.
TEST(NavMapViews, DrawerShowsOutsideTextAsItStands)
{
    // A tag, an image reference and place markers. The last one shows whether the text is put
    // through a later QString::arg call, which would replace %1 and %2 inside it.
    const QString outsides[] = {u"<b>x</b>"_qs, u"<img src=\"file:///dev/zero\"> y"_qs, u"%2 %1 z"_qs};
    for (const QString &outside : outsides) {
        SCOPED_TRACE(outside.toStdString());
        testing::FakeCoordinatorService coordinator;
        const std::string text = outside.toStdString();
        // The same text goes in as test file, tech entry and path, and below also as the drawer's
        // title, so one drawer covers the different places it can appear.
        coordinator.artifacts().setEntity(
            u"artifact/t/a"_qs, Json{{"details", Json{{"tests", Json::array({text})}}}, {"tech", Json::array({text})}, {"path", text}});
        auto client = std::make_shared<kavra_admin::KavraApiClient>(coordinator.baseUrl().toString(), u""_qs);
        auto opener = std::make_shared<platform::FakeUrlOpener>();
        QWidget window;
        window.resize(900, 700);
        window.show();
        showNavMapDetailDrawer(&window, Qt::blue, client, opener, u"artifact/t/a"_qs, outside);
        auto *drawer = window.findChild<NavMapDetailDrawer *>();
        ASSERT_TRUE(drawer);
        ASSERT_TRUE(QTest::qWaitFor([&] { return drawer->tabs()->widget(2)->objectName() == u"tab_tests"_qs; }));
        QStringList shown;
        for (QLabel *label : drawer->findChildren<QLabel *>()) {
            if (label->text().contains(outside)) {
                shown << label->objectName();
                // QLabel's default format guesses from the text and would render the markup, so
                // the format must be set to plain text explicitly.
                EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
            }
        }
        // The title, the chip, the path and the file.
        EXPECT_GE(shown.size(), 4) << shown.join(u',').toStdString();

        // Scripted after the first drawer has loaded, so the failure meets the second drawer,
        // whose error body is the outside text.
        coordinator.http().on(u"GET"_qs, u"/api/talvik/artifacts/entity"_qs, testing::ScriptedReply::text(outside.toUtf8(), 500));
        showNavMapDetailDrawer(&window, Qt::blue, client, opener, u"artifact/t/b"_qs, u"B"_qs);
        NavMapDetailDrawer *failing = nullptr;
        // The window may hold both drawers, so the new one is found as the one that is not the
        // first.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            for (auto *candidate : window.findChildren<NavMapDetailDrawer *>())
                if (candidate != drawer)
                    failing = candidate;
            auto *shown = failing ? qobject_cast<QLabel *>(failing->tabs()->widget(0)) : nullptr;
            return shown && shown->text().startsWith(u"Die Details konnten nicht geladen werden.\n"_qs);
        }));
        auto *note = qobject_cast<QLabel *>(failing->tabs()->widget(0));
        // Words, not what the server answered.
        EXPECT_GT(note->text().size(), QString(u"Die Details konnten nicht geladen werden.\n"_qs).size())
            << note->text().toStdString();
        EXPECT_FALSE(note->text().contains(outside)) << note->text().toStdString();
        EXPECT_EQ(note->textFormat(), Qt::PlainText);
    }
}

TEST(NavMapViews, PluginEntry)
{
    // Both arguments are null, so the id, the route and the navigation entry must be available
    // without the objects they stand for.
    NavMapPlugin plugin(nullptr, nullptr);
    EXPECT_EQ(plugin.id(), u"nav-map"_qs);
    EXPECT_EQ(plugin.routePath(), u"nav-map"_qs);
    const auto items = plugin.navigationItems();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].route, u"/nav-map"_qs);
    EXPECT_EQ(items[0].group, u"AI Kavra"_qs);
    EXPECT_EQ(items[0].label, u"Map"_qs);
}

// Card titles break between words; a word longer than a line is cut with
// "…" rather than broken inside.
TEST(NavMapViews, CardTextsBreakBetweenWordsOnly)
{
    QFont font;
    font.setPixelSize(14);
    const QFontMetricsF metrics(font);
    struct Case
    {
        const char *name;
        QString text;
        qreal width;
        int maxLines;
        QStringList lines; // empty: only the general checks
    };
    // Widths are measured with the font in use rather than fixed, so the cases hold whatever font
    // the machine supplies. The 2 extra pixels let "Infrastructure" fit on a line while a second
    // word does not.
    const qreal firstWord = metrics.horizontalAdvance(u"Infrastructure"_qs) + 2;
    const QList<Case> cases{
        {"two words on two lines", u"Infrastructure Observability"_qs, firstWord, 2,
         {u"Infrastructure "_qs, u"Observability"_qs}},
        {"one word wider than the line", u"Supercalifragilisticexpialidocious"_qs,
         metrics.horizontalAdvance(u"Supercalifragi"_qs), 2, {}},
        {"a long word among short ones", u"Run Supercalifragilisticexpialidocious now"_qs,
         metrics.horizontalAdvance(u"Supercalifragi"_qs), 3, {}},
        {"more words than lines", u"Customer onboarding pipeline health and rollout readiness"_qs, firstWord, 2, {}},
    };
    MapPaintCache cache;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const MapTextBlock &block = cache.text(c.text, font, c.width, c.maxLines);
        // The text actually laid out, which can differ from c.text when words were cut, so line
        // positions must be looked up in this string.
        const QString laidOut = block.layout->text();
        ASSERT_GT(block.layout->lineCount(), 0);
        EXPECT_LE(block.layout->lineCount(), c.maxLines);
        QStringList lines;
        for (int i = 0; i < block.layout->lineCount(); ++i) {
            const QTextLine line = block.layout->lineAt(i);
            // A line's range includes the space it breaks after, which is why the expected first
            // line is "Infrastructure " with the space.
            lines << laidOut.mid(line.textStart(), line.textLength());
            // The half pixel allows for rounding in the text layout.
            EXPECT_LE(line.naturalTextWidth(), c.width + 0.5) << lines.last().toStdString();
            // Each line after the first starts after a space: no word is split.
            if (line.textStart() > 0) {
                EXPECT_TRUE(laidOut.at(line.textStart() - 1).isSpace()) << lines.last().toStdString();
            }
        }
        if (!c.lines.isEmpty()) {
            EXPECT_EQ(lines, c.lines);
        }
        // Every word shown is a word of the text, whole or cut with "…".
        const QStringList words = c.text.split(u' ', Qt::SkipEmptyParts);
        for (const QString &shown : laidOut.split(u' ', Qt::SkipEmptyParts)) {
            // Drops the "…" before comparing: a shown "Supercalifragi…" would give the stem
            // "Supercalifragi", which the full word starts with. Uncut words are compared as they
            // are and pass as their own beginning.
            const QString stem = shown.endsWith(u'\u2026') ? shown.chopped(1) : shown;
            EXPECT_TRUE(std::any_of(words.begin(), words.end(),
                                    [&](const QString &word) { return word.startsWith(stem); }))
                << shown.toStdString();
        }
    }
}

// On a map pushed over another page (as from a Home tile), Escape in the
// search closes the search, not the map; the next Escape closes the map.
TEST(NavMapViews, EscapeClosesTheSearchBeforeTheMap)
{
    MapRig rig;
    ASSERT_TRUE(rig.waitForData());
    QWidget window;
    auto *navigator = new halvo_pluggable_ui::RootNavigator(&window);
    navigator->addWidget(new QWidget);
    // The map moves from the rig's window to this navigator. The local window is declared after
    // the rig, so it is destroyed first.
    navigator->pushPage(rig.view);
    new QVBoxLayout(&window);
    window.layout()->addWidget(navigator);
    window.resize(1280, 800);
    window.show();
    // The key events below need a focused field, and focus needs a window that is really on
    // screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    rig.view->openSearch();
    // A QPointer turns null when the overlay is deleted, which is what the check after Escape
    // relies on.
    QPointer<ArtifactSearchOverlay> search = rig.view->findChild<ArtifactSearchOverlay *>();
    ASSERT_TRUE(search);
    search->field()->setFocus();
    QTest::keyClicks(search->field(), u"ad"_qs);
    QTest::keyClick(search->field(), Qt::Key_Escape);
    // Objects released with deleteLater() stay until their event is handled; sending those events
    // now makes the result visible at once.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(search);
    EXPECT_EQ(navigator->currentWidget(), rig.view);
    QTest::keyClick(rig.view, Qt::Key_Escape);
    // One page left means the map was taken off and the page beneath it remains.
    EXPECT_EQ(navigator->count(), 1);
    // The map has been closed, so the rig must not keep a pointer to it.
    rig.view = nullptr;
}
