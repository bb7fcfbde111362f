/*
 * Drives the home area's pages through Qt's event loop against fake HTTP services on loopback, and
 * checks what is shown, which routes open and which requests arrive. Pages load their data in
 * coroutines, so the tests build a page, wait until its state says that the data is there, and
 * then click or compare. Stub plug-ins stand in for the application's roster, and two small
 * fixtures connect a client to a fake fleet or coordinator. Several tests also save screenshots.
 * Widgets live beside the services they use, so the order of declarations is part of each test.
 */
#include "halvo_ai_kavra_app/home/plugins/home_plugins.h"
#include "halvo_ai_kavra_app/home/views/active_workstreams_screen.h"
#include "halvo_ai_kavra_app/home/views/knowledge_packs.h"
#include "halvo_ai_kavra_app/home/views/pinned_plugins_screen.h"
#include "halvo_ai_kavra_app/home/views/plugin_nav_tiles.h"
#include "halvo_ai_kavra_app/home/views/recent_entities_strip.h"
#include "halvo_ai_kavra_app/preferences/services/font_prefs_service.h"
#include "halvo_ai_kavra_app/preferences/services/pinned_plugins_service.h"
#include "halvo_ai_kavra_app/preferences/services/recent_entities_service.h"
#include "halvo_ai_kavra_app/startup/halvo_app.h"
#include "halvo_log/fakes/scoped_error_reporter.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/kit/overlay_owner.h"
#include "halvo_pluggable_ui/views/kit/theme.h"
#include "halvo_pluggable_ui/views/shell/pluggable_app.h"
#include "kavra_admin/services/kavra_api_client.h"
#include "platform/fakes/fake_platform.h"
#include "testing/fake_coordinator_service.h"
#include "testing/shown_text.h"
#include "testing/fake_fleet_content_service.h"
#include "testing/run_task.h"
#include "testing/stand_in/stand_in_home.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <algorithm>
#include <QSet>
#include <QTest>
#include <gtest/gtest.h>

using namespace halvo_ai_kavra_app;
using halvo_base::Json;
using halvo_pluggable_ui::MaterialIcon;
using halvo_pluggable_ui::MessageBar;
using halvo_pluggable_ui::NavigationItem;
using halvo_pluggable_ui::UIPlugin;
using testing::runTask;

namespace {

// mkpath creates missing parent folders and succeeds when the folder is already there. Its result
// is not looked at: a folder that cannot be made shows up as a failed save in the calling test.
// The build has to define HALVO_SCREENSHOT_DIR as a string literal, since QStringLiteral takes
// nothing else.
QString homeShotPath(const QString &name)
{
    const QString folder = QStringLiteral(HALVO_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    return folder + u"/"_qs + name;
}

// A plug-in that only names its navigation items.
class TileStubPlugin final : public UIPlugin
{
public:
    TileStubPlugin(QString id, QList<NavigationItem> items)
        : m_id(std::move(id))
        , m_items(std::move(items))
    {
    }
    QString id() const override { return m_id; }
    QString displayName() const override { return m_id; }
    QList<NavigationItem> navigationItems() const override { return m_items; }
    QWidget *build(const halvo_pluggable_ui::BuildContext &) const override { return new QWidget; }

private:
    QString m_id;
    QList<NavigationItem> m_items;
};

// The route is a slash and the id, which the tests rely on when they expect "/screen-agent" after
// a click on that tile.
NavigationItem stubItem(const QString &id, const QString &label, MaterialIcon icon, std::optional<QString> group)
{
    return NavigationItem{id, label, icon, icon, u"/"_qs + id, false, {}, {}, group};
}

std::shared_ptr<UIPlugin> stubPlugin(const QString &id, const QString &label, MaterialIcon icon,
                                     std::optional<QString> group)
{
    return std::make_shared<TileStubPlugin>(id, QList<NavigationItem>{stubItem(id, label, icon, group)});
}

// The application's roster as the home page sees it.
QList<std::shared_ptr<UIPlugin>> rosterStubs()
{
    const QString kavra = u"AI Kavra"_qs;
    const QString admin = u"Administration"_qs;
    // The roster has eleven items: home, seven plug-ins of one item, the attention plug-in with
    // two, and the vault. Without home ten tiles remain. Toolbox is the one other item without a
    // group and so makes up "Allgemein". Tests that count tiles or expect a section order depend
    // on this list.
    return {
        std::make_shared<TileStubPlugin>(u"kavra-home"_qs,
                                         QList<NavigationItem>{stubItem(u"kavra-home"_qs, u"Home"_qs, "home", {})}),
        stubPlugin(u"screen-agent"_qs, u"Screen Agent"_qs, "smart_toy", kavra),
        stubPlugin(u"worker-queue"_qs, u"Worker Queue"_qs, "queue", kavra),
        stubPlugin(u"last-interactions"_qs, u"Last Interactions"_qs, "history", kavra),
        stubPlugin(u"active-workstreams"_qs, u"Active Workstreams"_qs, "work_outline", kavra),
        stubPlugin(u"kavra-voice"_qs, u"Voice"_qs, "mic", kavra),
        stubPlugin(u"toolbox"_qs, u"Toolbox"_qs, "build", {}),
        stubPlugin(u"nav-map"_qs, u"Navigationskarte"_qs, "map", kavra),
        std::make_shared<TileStubPlugin>(
            u"velmora.infrastructure.halvo_attention"_qs,
            QList<NavigationItem>{
                stubItem(u"velmora.infrastructure.halvo_attention/attention-inbox"_qs, u"Attention Inbox"_qs,
                         "notifications", admin),
                stubItem(u"velmora.infrastructure.halvo_attention/attention-items"_qs,
                         u"Attention Items mit einem langen Namen, der umbricht"_qs, "list", admin)}),
        stubPlugin(u"pwd-agent-vault"_qs, u"Agent Vault"_qs, "verified_user", admin),
    };
}

// Gives the ids in the order of page.tiles(), so comparing the result checks the order of the
// tiles as well as their presence.
QStringList tileIds(const PluginNavTiles &page)
{
    QStringList ids;
    for (auto *tile : page.tiles())
        ids << tile->item().id;
    return ids;
}

// Anna's pins on a loopback fleet.
struct AnnasPins
{
    // The members are built in the order they stand, each on the one before, and this body runs
    // after them, so the client it points to exists. They are destroyed in reverse, so the pins
    // service goes before its client.
    AnnasPins() { pins.configure(&client, [] { return u"u-anna"_qs; }); }
    testing::FakeHttpService http;
    testing::FakeFleetContentService fleet{http};
    kavra_admin::KavraApiClient client{http.baseUrl().toString(), u"fleet-key"_qs};
    PinnedPluginsService pins;
};

} // namespace

TEST(HomePage, ShowsEveryItemButHomeWithPinsFirstAndOpensRoutes)
{
    QStringList opened;
    // The home page's own id is among the pins on purpose: leaving it out has to win over a pin.
    const QStringList pins{u"worker-queue"_qs, u"kavra-home"_qs, u"screen-agent"_qs};
    PluginNavTiles page(rosterStubs(), u"kavra-home"_qs, [pins]() -> QCoro::Task<QStringList> { co_return pins; },
                        [&](const QString &route) { opened << route; });
    // Until the pins arrive the sections come from the items alone, so "Wichtig" cannot be
    // expected earlier.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.pinsArrived(); }));
    ASSERT_FALSE(page.sections().isEmpty());
    EXPECT_EQ(page.sections().first().name, u"Wichtig");
    const QStringList ids = tileIds(page);
    EXPECT_FALSE(ids.contains(u"kavra-home"_qs));
    EXPECT_EQ(ids.mid(0, 2), (QStringList{u"worker-queue"_qs, u"screen-agent"_qs}));
    // A pinned item moves to "Wichtig" and leaves its own group, so its id appears once.
    EXPECT_EQ(ids.count(u"screen-agent"_qs), 1);
    EXPECT_EQ(ids.size(), 10);
    // Tile 1 is the second pin, so the click also proves that a tile keeps its own route after the
    // pins have reordered the page.
    page.tiles().at(1)->click();
    EXPECT_EQ(opened, QStringList{u"/screen-agent"_qs});

    // A failed pin request leaves the page without "Wichtig".
    PluginNavTiles failed(rosterStubs(), u"kavra-home"_qs,
                          []() -> QCoro::Task<QStringList> {
                              // The co_return behind the throw is not reached, but it makes the
                              // lambda a coroutine. Without it the exception would leave the call
                              // itself instead of arriving through the awaited task, as a failed
                              // request does.
                              throw std::runtime_error("pins unavailable");
                              co_return QStringList{};
                          },
                          {});
    // There is no state to wait for that says "failed" here, so the pending events are worked off
    // before the checks. AI Kavra then comes first because the first grouped item of the roster
    // belongs to it.
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_FALSE(failed.pinsArrived());
    EXPECT_EQ(failed.sections().first().name, u"AI Kavra");
}

TEST(HomePage, ScreenshotsAtTwoWidths)
{
    halvo_pluggable_ui::applyTheme(*qApp, halvo_pluggable_ui::preferredThemeMode());
    const QStringList pins{u"active-workstreams"_qs, u"velmora.infrastructure.halvo_attention/attention-inbox"_qs};
    for (const auto &[width, name] : {std::pair{1280, u"home-1280.png"_qs}, std::pair{420, u"home-420.png"_qs}}) {
        PluginNavTiles page(rosterStubs(), u"kavra-home"_qs, [pins]() -> QCoro::Task<QStringList> { co_return pins; },
                            [](const QString &) {});
        page.resize(width, 800);
        page.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return page.pinsArrived(); }));
        // The arrived pins regroup the tiles, and the layout that follows runs through the event
        // queue. Grabbing before it has settled could save a half-arranged page.
        ASSERT_TRUE(testing::drainEvents());
        EXPECT_TRUE(page.grab().save(homeShotPath(name)));
    }
}

// A tile's label breaks between words only: a word longer than the line
// (the narrow tiles beside the expanded rail) is cut with "…", never split
// over two lines, and what the second line cannot hold ends in "…".
TEST(HomePage, TileLabelsNeverBreakInsideAWord)
{
    // The labels are measured here with the same font that goes into homeTileLines, since the
    // widths would mean nothing with another.
    QFont font = QApplication::font();
    font.setWeight(QFont::Medium);
    const QFontMetrics metrics(font);
    const auto width = [&](const QString &text) { return metrics.horizontalAdvance(text); };
    // Line widths come from measured text instead of fixed pixels, so the cases keep their sense
    // with any installed font. "Benutz" leaves too little room for the word "Benutzer", while
    // "Screen Agent" plus 2 pixels holds the whole label on one line.
    const struct
    {
        QString label;
        int width;
    } cases[] = {
        {u"Benutzer"_qs, width(u"Benutz"_qs)},
        {u"Machines"_qs, width(u"Machi"_qs)},
        {u"Benutzer verwalten"_qs, width(u"Benutzer"_qs) + 2},
        {u"Screen Agent"_qs, width(u"Screen Agent"_qs) + 2},
        {u"Letzte Interaktionen mit allen Agenten der Flotte"_qs, width(u"Letzte Interaktionen"_qs) + 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label.toStdString());
        const QStringList lines = halvo_ai_kavra_app::homeTileLines(c.label, font, c.width);
        ASSERT_FALSE(lines.isEmpty());
        ASSERT_LE(lines.size(), 2);
        const QStringList words = c.label.split(u' ');
        for (const QString &line : lines) {
            EXPECT_LE(width(line), c.width) << line.toStdString();
            // Each line is whole words, the last of them perhaps cut with "…".
            QStringList parts = line.split(u' ');
            // Only the last piece of a line may be a cut word. For a line such as "Benu…" it is
            // the one piece, so nothing is left to compare. In a line of several words, those
            // before it still have to be words of the label.
            if (parts.last().endsWith(u'\u2026'))
                parts.removeLast();
            for (const QString &part : parts)
                EXPECT_TRUE(words.contains(part)) << "broken word: " << part.toStdString();
        }
        // All of the label is shown, or the last line says that some is not.
        if (lines.join(u' ') != c.label)
            EXPECT_TRUE(lines.last().endsWith(u'\u2026')) << lines.join(u'|').toStdString();
    }
}

// The keyboard reaches every tile with Tab, in the order they stand, from a
// field before the page; Space, Return and Enter open the focused one.
TEST(HomePage, TabReachesEachTileAndSpaceOrReturnOpensIt)
{
    // In the program's style: Return presses a focused button there.
    halvo_pluggable_ui::applyTheme(*qApp, halvo_pluggable_ui::preferredThemeMode());
    // Declared before the window, because the page inside it holds a reference to this list and
    // has to be gone first.
    QStringList opened;
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    // The field gives the Tab chain a known start, so the first Tab has to land on the first tile.
    auto *before = new QLineEdit(&window);
    column->addWidget(before);
    auto *page = new PluginNavTiles(rosterStubs(), u"kavra-home"_qs,
                                    []() -> QCoro::Task<QStringList> { co_return QStringList{}; },
                                    [&](const QString &route) { opened << route; }, &window);
    column->addWidget(page, 1);
    window.resize(900, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    // Without an active window QApplication::focusWidget() can be null, and the key presses below
    // would have no target. The pins are awaited too, because their arrival may still regroup the
    // tiles under the focus.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->pinsArrived() && window.isActiveWindow(); }));
    before->setFocus();
    QStringList reached;
    for (qsizetype step = 0; step < page->tiles().size(); ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // The cast gives null when the focus lands on anything but a tile, so an extra stop in the
        // chain fails at the step where it happens.
        auto *tile = qobject_cast<PluginTile *>(QApplication::focusWidget());
        ASSERT_TRUE(tile) << "Tab " << step + 1 << " reached no tile";
        reached << tile->item().id;
    }
    EXPECT_EQ(reached, tileIds(*page));
    // Enter is the keypad's Return.
    for (const auto &[key, modifiers] : {std::pair{Qt::Key_Space, Qt::NoModifier},
                                         std::pair{Qt::Key_Return, Qt::NoModifier},
                                         std::pair{Qt::Key_Enter, Qt::KeypadModifier}}) {
        // The focus still rests on the last tile, since the opener records the route without
        // leaving the page. Clearing the list makes each key prove itself: a key without effect
        // leaves it empty.
        opened.clear();
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        EXPECT_EQ(opened, QStringList{page->tiles().last()->item().route}) << key;
    }
}

// The tiles in their grid at the widths the page has in the window: no tile
// overlaps another tile or a section heading, tiles of a row share their top
// and height, columns line up across sections, a tile is about as high as
// its content, and every pinned tile shows in "Wichtig".
TEST(HomePage, TilesFormAnEvenGridUnderTheirHeadings)
{
    // These six are the whole AI Kavra group in another order, so that section disappears and
    // "Wichtig" becomes the largest one. The check of the left edges below needs a section with at
    // least as many tiles as there are columns.
    const QStringList pins{u"screen-agent"_qs, u"active-workstreams"_qs, u"last-interactions"_qs,
                           u"nav-map"_qs,      u"worker-queue"_qs,       u"kavra-voice"_qs};
    for (const QSize size : {QSize(1100, 760), QSize(560, 540), QSize(420, 800)}) {
        SCOPED_TRACE(size.width());
        PluginNavTiles page(rosterStubs(), u"kavra-home"_qs, [pins]() -> QCoro::Task<QStringList> { co_return pins; },
                            [](const QString &) {});
        page.resize(size);
        page.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return page.pinsArrived(); }));
        ASSERT_TRUE(testing::drainEvents());
        QWidget *content = page.widget();
        // Tiles and headings are mapped into the page's content widget, so their rectangles can be
        // compared whatever their direct parents are and however far the page is scrolled.
        const auto at = [&](QWidget *w) { return QRect(w->mapTo(content, QPoint()), w->size()); };
        QList<QRect> tiles;
        for (PluginTile *tile : page.tiles()) {
            EXPECT_TRUE(tile->isVisibleTo(&page)) << tile->item().id.toStdString();
            tiles << at(tile);
            EXPECT_LE(tile->height(), 80) << "a tile is about as high as its icon and two lines";
            EXPECT_GE(tile->height(), 72);
        }
        QList<QRect> headings;
        for (QLabel *heading : content->findChildren<QLabel *>()) {
            // The tiles may hold labels of their own, so the headings are picked by the prefix of
            // their object name.
            if (heading->objectName().startsWith(u"homeSection:"))
                headings << at(heading);
        }
        ASSERT_EQ(headings.size(), page.sections().size());
        QSet<int> lefts;
        // Each pair of tiles is compared once, with j starting behind i. The right edge is
        // measured against the viewport and not the content widget, because content wider than the
        // viewport would itself be the fault looked for.
        for (qsizetype i = 0; i < tiles.size(); ++i) {
            lefts.insert(tiles[i].left());
            EXPECT_LE(tiles[i].right(), page.viewport()->width()) << "cut at the right";
            for (qsizetype j = i + 1; j < tiles.size(); ++j)
                EXPECT_FALSE(tiles[i].intersects(tiles[j])) << i << " and " << j;
            for (const QRect &heading : headings)
                EXPECT_FALSE(tiles[i].intersects(heading)) << "tile " << i << " over a heading";
        }
        // As many distinct lefts as columns: no staggered rows.
        EXPECT_EQ(lefts.size(), page.columnCount());
        EXPECT_GE(page.columnCount(), 2);
        const HomeSection &pinned = page.sections().first();
        ASSERT_EQ(pinned.name, u"Wichtig");
        EXPECT_EQ(pinned.items.size(), pins.size());
    }
}

// Pins that could not be read are no pins: the home page and the pins page
// say so with a way to read them again, show no defaults as the user's, and
// store nothing; read again, the user's own pins show.
TEST(PinnedPluginsScreen, PinsThatCouldNotBeReadAreSaidAndReadAgain)
{
    // The error reporter gets an HTTP service of its own, apart from rig.http, whose requests are
    // checked at the end.
    testing::FakeHttpService log;
    halvo_log::ScopedErrorReporter reporter{log};
    AnnasPins rig;
    const QString path = u"/api/talvik/user-prefs/pinned-plugins"_qs;
    // The user does have stored pins and only the reading of them is answered with 503. That sets
    // "could not be read" apart from "nothing stored", where the page may show defaults.
    rig.fleet.putDocument(u"u-anna"_qs, u"pinned-plugins"_qs, halvo_base::Json{{"ids", {"goals", "nav-map"}}});
    rig.http.on(u"GET"_qs, path, testing::ScriptedReply::text("down", 503));

    PinnedPluginsScreen screen(rig.pins);
    QLabel *said = nullptr;
    ASSERT_TRUE(testing::waitUntil([&] { return (said = screen.findChild<QLabel *>(u"pinsReadFailure"_qs)); }));
    EXPECT_TRUE(said->text().contains(u"could not be read"_qs)) << said->text().toStdString();
    EXPECT_FALSE(screen.pinnedIds().has_value());
    EXPECT_EQ(screen.switchFor(u"goals"_qs), nullptr) << "switches over pins that are not the user's";

    // The home page reads through the same service but keeps its own failure note and its own
    // button, so each page is told separately to read again.
    PluginNavTiles home(rosterStubs(), u"kavra-home"_qs, [&] { return rig.pins.getAll(); }, {});
    ASSERT_TRUE(testing::waitUntil([&] { return home.pinsFailure().has_value(); }));
    ASSERT_TRUE(home.findChild<QWidget *>(u"homePinsReadFailure"_qs));
    EXPECT_NE(home.sections().first().name, u"Wichtig");

    // Clearing the scripted routes removes the 503, and the fake fleet answers with the stored
    // document again.
    rig.http.clearRoutes();
    screen.findChild<QPushButton *>(u"pinsReadAgain"_qs)->click();
    ASSERT_TRUE(testing::waitUntil([&] { return screen.pinnedIds().has_value(); }));
    EXPECT_TRUE(screen.switchFor(u"goals"_qs)->isChecked());
    // With nothing stored this switch is on by default, as the next test shows. Finding it off
    // proves that the user's own list is shown and not the defaults.
    EXPECT_FALSE(screen.switchFor(u"active-workstreams"_qs)->isChecked());
    home.findChild<QPushButton *>(u"homePinsReadAgain"_qs)->click();
    ASSERT_TRUE(testing::waitUntil([&] { return home.pinsArrived() && !home.pinsFailure(); }));
    EXPECT_EQ(home.sections().first().name, u"Wichtig");
    // Neither the failed reads nor the repeated ones may write, or defaults could replace the
    // user's list.
    EXPECT_TRUE(rig.http.requestsTo(u"PUT"_qs, path).isEmpty());
}

TEST(PinnedPluginsScreen, TogglingStoresPinsAndMovesARepinnedIdToTheEnd)
{
    AnnasPins rig;
    testing::FakeHttpService &http = rig.http;
    testing::FakeFleetContentService &fleet = rig.fleet;
    PinnedPluginsService &pins = rig.pins;

    PinnedPluginsScreen screen(pins);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.pinnedIds().has_value(); }));
    // Adding or removing a pin candidate means changing this number.
    ASSERT_EQ(pinCandidates().size(), 25);
    for (const auto &candidate : pinCandidates()) {
        ASSERT_NE(screen.switchFor(candidate.id), nullptr) << candidate.id.toStdString();
        EXPECT_EQ(screen.switchFor(candidate.id)->isChecked(), screen.pinnedIds()->contains(candidate.id));
    }
    // Nothing was stored for this user, so these two states are the service's defaults. The
    // sequence of flips below relies on goals starting out unpinned.
    EXPECT_TRUE(screen.switchFor(u"active-workstreams"_qs)->isChecked());
    EXPECT_FALSE(screen.switchFor(u"goals"_qs)->isChecked());

    // A flip counts when the switch shows the other state, which happens after the store and not
    // at the click. The switch is looked up anew in each round, and may be missing for a while,
    // instead of being kept as a pointer. The assertion inside leaves this lambda but not the
    // test.
    const auto flip = [&](const QString &id) {
        const bool before = screen.switchFor(id)->isChecked();
        screen.switchFor(id)->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen.switchFor(id) && screen.switchFor(id)->isChecked() != before; }));
    };
    flip(u"goals"_qs);
    flip(u"todos"_qs);
    flip(u"goals"_qs);
    flip(u"goals"_qs);
    const auto stored = fleet.document(u"u-anna"_qs, u"pinned-plugins"_qs);
    ASSERT_TRUE(stored.has_value());
    const QStringList ids = halvo_base::readStringList(*stored, "ids");
    EXPECT_EQ(ids.mid(ids.size() - 2), (QStringList{u"todos"_qs, u"goals"_qs}));
    // The home page takes them in that order.
    const auto sections = buildHomeSections(
        {stubItem(u"goals"_qs, u"Goals"_qs, "flag", {}), stubItem(u"todos"_qs, u"Todos"_qs, "check", {})}, ids);
    EXPECT_EQ(sections.first().items.first().id, u"todos");

    // A failed store keeps the switch where it was.
    http.on(u"PUT"_qs, u"/api/talvik/user-prefs/pinned-plugins"_qs, testing::ScriptedReply::json("{}", 500));
    // Clicked: the switch shows the stored state at once, not the click, and
    // still once the store has failed.
    const auto stores = [&] {
        return std::count_if(http.requests().begin(), http.requests().end(),
                             [](const testing::RecordedRequest &request) { return request.method == u"PUT"; });
    };
    // The flips above have already sent PUT requests, so the failing store is recognized by the
    // increase and not by the total.
    const auto storedBefore = stores();
    QCheckBox *knowhow = screen.switchFor(u"knowhow"_qs);
    knowhow->click();
    EXPECT_FALSE(knowhow->isChecked()) << "the switch shows the click before anything was stored";
    // Waits for the request to reach the service. The click was answered by the page at once, so
    // without this wait the next check could run before the store was even tried.
    ASSERT_TRUE(testing::waitUntil([&] { return stores() == storedBefore + 1; }));
    EXPECT_FALSE(screen.switchFor(u"knowhow"_qs)->isChecked());
    // ... and says so on the page, not to the process-wide handler.
    ASSERT_TRUE(testing::waitUntil([&] { return halvo_pluggable_ui::MessageBar::current(&screen) != nullptr; }));
    // In the page's English, the failure's words as well.
    EXPECT_EQ(halvo_pluggable_ui::MessageBar::current(&screen)->text(),
              u"The pin was not stored.\nAn error occurred on the server."_qs);
    QStringList labels;
    for (const QLabel *label : screen.findChildren<QLabel *>())
        labels << label->text();
    EXPECT_EQ(testing::otherLanguageIn(labels, true), QStringList());
}

// A switch pressed again while its pin is being stored waits, and so do
// the others: the pin is stored once, not taken back by the second press.
// Counted at the service.
TEST(PinnedPluginsScreen, AFlipOnItsWayTakesNoSecondPress)
{
    AnnasPins rig;
    testing::FakeHttpService &http = rig.http;
    testing::FakeFleetContentService &fleet = rig.fleet;
    PinnedPluginsService &pins = rig.pins;
    PinnedPluginsScreen screen(pins);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.pinnedIds().has_value(); }));
    const QString goals = u"goals"_qs;
    ASSERT_FALSE(screen.pinnedIds()->contains(goals));

    // Gives an empty text when the label is missing, so one helper tells both that the row names
    // the change and, later, that it has stopped doing so.
    const auto underway = [&] {
        QLabel *said = screen.findChild<QLabel *>(u"pinUnderway"_qs);
        return said ? said->text() : QString();
    };
    // Holding back the answer to the PUT freezes the moment between the press and the stored pin.
    // Without it the fake might answer before the second press, and the test would check nothing.
    http.holdWhere([](const testing::RecordedRequest &request) { return request.method == u"PUT"; });
    screen.switchFor(goals)->click();
    ASSERT_TRUE(testing::waitUntil([&] { return !http.held().isEmpty(); }));
    // Its row says that the pin is on its way.
    EXPECT_EQ(underway(), u"wird angeheftet …"_qs);
    // click() has no effect on a disabled button, so the presses are lost and not kept for later.
    // Both the switch being stored and an unrelated one are tried.
    for (const QString &id : {goals, u"todos"_qs}) {
        EXPECT_FALSE(screen.switchFor(id)->isEnabled()) << id.toStdString();
        screen.switchFor(id)->click();
    }
    http.release();
    // Both conditions are needed: the pin has to show and the switches have to be usable again,
    // which marks the end of the store.
    ASSERT_TRUE(testing::waitUntil([&] {
        return screen.pinnedIds()->contains(goals) && screen.switchFor(goals)->isEnabled();
    }));
    EXPECT_EQ(std::count_if(http.requests().begin(), http.requests().end(),
                            [](const testing::RecordedRequest &request) { return request.method == u"PUT"; }),
              1);
    ASSERT_TRUE(testing::waitUntil([&] { return underway().isEmpty(); }));
    const auto stored = fleet.document(u"u-anna"_qs, u"pinned-plugins"_qs);
    ASSERT_TRUE(stored.has_value());
    const QStringList ids = halvo_base::readStringList(*stored, "ids");
    EXPECT_TRUE(ids.contains(goals));
    EXPECT_FALSE(ids.contains(u"todos"_qs));
}

// A pin whose answer did not come (stored all the same), switched again on
// the next visit of the page: the stored pins are read first, the page says
// that the earlier change had arrived and shows it pinned, and nothing more
// is stored. Counted at the service.
TEST(PinnedPluginsScreen, AFlipWithoutAnAnswerIsLookedUpOnTheNextVisit)
{
    AnnasPins rig;
    testing::FakeHttpService &http = rig.http;
    QWidget shell;
    halvo_pluggable_ui::markOverlayOwner(&shell);
    auto *column = new QVBoxLayout(&shell);
    const QString goals = u"goals"_qs;
    const QString path = u"/api/talvik/user-prefs/pinned-plugins"_qs;
    int stores = 0;
    // The handler takes over the document and then drops the connection. The service has the
    // change while the client sees a failure, which is the one state where the page cannot know
    // what is stored.
    http.onHandler(u"PUT"_qs, path, [&](const testing::RecordedRequest &request) {
        ++stores;
        rig.fleet.putDocument(u"u-anna"_qs, u"pinned-plugins"_qs, halvo_base::Json::parse(request.body.toStdString()));
        return testing::ScriptedReply::dropped();
    });
    // Declared after the shell, the page is destroyed before it and takes itself off its parent,
    // so the shell does not delete it a second time.
    auto first = std::make_unique<PinnedPluginsScreen>(rig.pins);
    column->addWidget(first.get());
    shell.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return first->pinnedIds().has_value(); }));
    ASSERT_FALSE(first->pinnedIds()->contains(goals));
    first->switchFor(goals)->click();
    ASSERT_TRUE(testing::waitUntil([&] { return stores >= 1 && halvo_pluggable_ui::MessageBar::current(first.get()); }));
    // The page is taken down only after the switch is usable again, so the first flip has ended
    // and is not cut off halfway.
    ASSERT_TRUE(testing::waitUntil([&] { return first->switchFor(goals)->isEnabled(); }));
    first.reset();
    // (The network layer may send a PUT closed without an answer once more
    // by itself: the presses are counted from here.)
    const int storesBefore = stores;

    // The next visit: the page as it reads the pins, switched again.
    auto again = std::make_unique<PinnedPluginsScreen>(rig.pins);
    column->addWidget(again.get());
    ASSERT_TRUE(QTest::qWaitFor([&] { return again->pinnedIds().has_value(); }));
    // The user presses the same switch as before. A plain toggle would now either store the pin
    // again or take it back, and both would raise the count checked at the end.
    again->switchFor(goals)->click();
    ASSERT_TRUE(testing::waitUntil([&] {
        halvo_pluggable_ui::MessageBar *bar = halvo_pluggable_ui::MessageBar::current(again.get());
        return bar && bar->text() == u"The earlier change had arrived: it is pinned."_qs;
    }));
    ASSERT_TRUE(testing::waitUntil([&] { return again->switchFor(goals) && again->switchFor(goals)->isChecked(); }));
    EXPECT_EQ(stores, storesBefore) << "the pin was stored again, or taken back";
}

// The pins page is pushed over the home page: a pin switched there shows on
// the home page at once, not only when the home page is made again.
TEST(HomePage, APinSwitchedOverTheHomePageShowsThereAtOnce)
{
    AnnasPins rig;
    PinnedPluginsService &pins = rig.pins;
    KavraHomePlugin plugin(pins);
    plugin.setPlugins(rosterStubs());
    // The container is here to fill the build context. No parent is given, so the built page
    // belongs to the unique_ptr. That is declared after the plug-in and the pins service, and the
    // page is gone before either of them.
    halvo_pluggable_ui::ProviderContainer providers;
    std::unique_ptr<QWidget> view(plugin.build(halvo_pluggable_ui::BuildContext{providers}));
    // build returns a plain QWidget, and the checks need the sections of the page behind it. The
    // page is built through the plug-in, because that is where the service's change signal is
    // connected to reloadPins.
    auto *home = qobject_cast<PluginNavTiles *>(view.get());
    ASSERT_NE(home, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return home->pinsArrived(); }));
    const QString voice = u"kavra-voice"_qs;
    // With no pins the first section is an ordinary group, so its items count as pinned only when
    // its name is "Wichtig".
    const auto pinned = [&] {
        QStringList ids;
        if (!home->sections().isEmpty() && home->sections().first().name == u"Wichtig")
            for (const NavigationItem &item : home->sections().first().items)
                ids.append(item.id);
        return ids;
    };
    ASSERT_FALSE(pinned().contains(voice));

    PinnedPluginsScreen screen(pins);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.pinnedIds().has_value(); }));
    // Both directions are tried, since adding a pin and removing it have to reach the home page
    // alike. The page is not rebuilt in between.
    for (const bool on : {true, false}) {
        // The switches wait while a pin is stored.
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen.switchFor(voice)->isEnabled(); }));
        screen.switchFor(voice)->click();
        EXPECT_TRUE(QTest::qWaitFor([&] { return pinned().contains(voice) == on; })) << on;
    }
}

TEST(RecentEntitiesStrip, IconsEmptyStateAndRoute)
{
    // The last two rows, a type without an icon of its own and an empty type, both expect the
    // general label icon.
    const QList<std::pair<QString, MaterialIcon>> icons{
        {u"goal"_qs, MaterialIcon("flag")},           {u"capability"_qs, MaterialIcon("psychology")},
        {u"initiative"_qs, MaterialIcon("rocket_launch")}, {u"artifact"_qs, MaterialIcon("inventory_2")},
        {u"feature"_qs, MaterialIcon("account_tree")}, {u"requirement"_qs, MaterialIcon("check_circle_outline")},
        {u"concept"_qs, MaterialIcon("lightbulb")},   {u"plan"_qs, MaterialIcon("map")},
        {u"work-item"_qs, MaterialIcon("task_alt")},  {u"iteration"_qs, MaterialIcon("timelapse")},
        {u"relationship"_qs, MaterialIcon("link")},   {u"milestone"_qs, MaterialIcon("label_outline")},
        {u""_qs, MaterialIcon("label_outline")},
    };
    for (const auto &[type, icon] : icons)
        EXPECT_TRUE(recentEntityIcon(type) == icon) << type.toStdString();

    testing::FakeHttpService http;
    testing::FakeFleetContentService fleet{http};
    kavra_admin::KavraApiClient client{http.baseUrl().toString(), u"fleet-key"_qs};
    RecentEntitiesService recent;
    recent.configure(&client, [] { return u"u-anna"_qs; });

    QStringList opened;
    {
        // The block ends the first strip before anything is recorded, so the second one is alone
        // in loading the new entity.
        RecentEntitiesStrip empty(recent, [&](const QString &route) { opened << route; });
        // The spy is connected after the constructor has started the load. That is early enough
        // here, because the first answer has to come from the service through the event loop.
        QSignalSpy loaded(&empty, &RecentEntitiesStrip::loaded);
        ASSERT_TRUE(loaded.wait(10000));
        EXPECT_TRUE(empty.isHidden());
    }
    // The space in "acme corp" and the slash in "wi/7" are chosen to need encoding in the route,
    // and the title is too long for a chip. runTask finishes the record before the next strip is
    // made.
    runTask(recent.record(RecentEntity{u"work-item"_qs, u"acme corp"_qs, u"wi/7"_qs,
                                       u"Ein sehr langer Titel eines Arbeitspakets, der abgeschnitten wird"_qs,
                                       QDateTime::currentDateTime()}));
    QWidget host;
    auto *column = new QVBoxLayout(&host);
    auto *strip = new RecentEntitiesStrip(recent, [&](const QString &route) { opened << route; }, &host);
    column->addWidget(strip);
    column->addStretch(1);
    // The service answers from memory now, possibly before the spy could.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !strip->entities().isEmpty(); }, 10000));
    host.resize(420, 160);
    host.show();
    EXPECT_FALSE(strip->isHidden());
    auto chips = strip->findChildren<QAbstractButton *>();
    ASSERT_EQ(chips.size(), 1);
    // The long title does not widen the chip, which keeps its 180 pixels and cuts the text.
    EXPECT_EQ(chips.first()->width(), 180);
    chips.first()->click();
    // Path segments are encoded, so a slug with a slash stays one segment.
    EXPECT_EQ(opened, QStringList{u"/strategy-studio/work-item/acme%20corp/wi%2F7"_qs});
    EXPECT_TRUE(host.grab().save(homeShotPath(u"recent-entities-strip.png"_qs)));
}

namespace {

struct CoordinatorFixture
{
    // Runs after the members are built, so the coordinator exists when it is filled. The client
    // reads the coordinator's address while it is being built, which is why the coordinator has to
    // be declared first.
    CoordinatorFixture() { testing::seedStandInHome(coordinator); }
    testing::FakeCoordinatorService coordinator;
    std::shared_ptr<const kavra_admin::KavraApiClient> client =
        std::make_shared<kavra_admin::KavraApiClient>(coordinator.baseUrl().toString(), u"fleet-key"_qs);
};

// findChildren walks the whole tree and returns hidden labels as well. A text found this way is
// present but not proven visible, so tests that need visibility ask the widget itself.
QStringList labelTexts(const QWidget &widget)
{
    QStringList texts;
    for (auto *label : widget.findChildren<QLabel *>())
        texts << label->text();
    return texts;
}

// A part of the text is enough, because a label can join several facts, such as a snapshot's
// version and its age.
bool anyLabelContains(const QWidget &widget, const QString &text)
{
    for (const QString &shown : labelTexts(widget)) {
        if (shown.contains(text))
            return true;
    }
    return false;
}

} // namespace

TEST(ActiveWorkstreams, ShowsCardsErrorsAndEmptyListAndNeverOverlapsLoads)
{
    halvo_pluggable_ui::applyTheme(*qApp, halvo_pluggable_ui::preferredThemeMode());
    CoordinatorFixture f;
    {
        ActiveWorkstreamsScreen screen(f.client, u"talvik"_qs, 10);
        // The timer is looked at but not waited for. Its first tick is twelve seconds away, so the
        // refreshes below are set off by calling tick().
        EXPECT_EQ(screen.poll().interval(), std::chrono::milliseconds(12000));
        EXPECT_TRUE(screen.poll().isStarted());
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen.cached().has_value(); }));
        EXPECT_EQ(screen.cached()->size(), 3);
        EXPECT_EQ(screen.findChildren<WorkstreamCard *>().size(), 3);
        EXPECT_TRUE(anyLabelContains(screen, u"Baut die Startseite mit den Plug-in-Kacheln  · seit 5 min"_qs));
        EXPECT_TRUE(anyLabelContains(screen, u"2 todos"_qs));
        const auto request = f.coordinator.http().requestsTo(u"GET"_qs, u"/api/talvik/workstreams/active"_qs);
        ASSERT_FALSE(request.isEmpty());
        // The limit in the query is the 10 passed to the constructor.
        EXPECT_EQ(request.first().rawQuery, u"limit=10");
        for (const auto &[width, name] : {std::pair{1280, u"active-workstreams-1280.png"_qs},
                                          std::pair{420, u"active-workstreams-420.png"_qs}}) {
            screen.resize(width, 800);
            screen.show();
            ASSERT_TRUE(testing::drainEvents());
            EXPECT_TRUE(screen.grab().save(homeShotPath(name)));
        }

        // A tick while a load runs is skipped (the load of the first showing
        // ends first).
        ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.poll().isRunning(); }));
        f.coordinator.http().on(u"GET"_qs, u"/api/talvik/workstreams/active"_qs,
                                testing::ScriptedReply{200, {}, R"({"workstreams": []})", 300});
        // Taken while no load is running, so the count belongs to finished loads and the
        // differences below are exact.
        const int before = int(f.coordinator.http().requestsTo(u"GET"_qs, u"/api/talvik/workstreams/active"_qs).size());
        // The three calls follow each other without a return to the event loop, so the second and
        // third meet the first one's load still under way. One request is added instead of three.
        screen.tick();
        screen.tick();
        screen.tick();
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen.cached() && screen.cached()->isEmpty(); }, 3000));
        EXPECT_EQ(f.coordinator.http().requestsTo(u"GET"_qs, u"/api/talvik/workstreams/active"_qs).size(), before + 1);
        EXPECT_TRUE(anyLabelContains(screen, u"Keine aktiven Workstreams."_qs));

        // A failed quiet refresh keeps the shown list.
        f.coordinator.http().on(u"GET"_qs, u"/api/talvik/workstreams/active"_qs, testing::ScriptedReply::json("{}", 500));
        screen.tick();
        // Its answer is in.
        ASSERT_TRUE(testing::waitForRequests(f.coordinator.http(), u"GET"_qs, u"/api/talvik/workstreams/active"_qs,
                                             before + 2));
        // The request having reached the service does not mean that the screen has handled the
        // answer. The list could seem kept merely because the 500 had not arrived yet.
        ASSERT_TRUE(testing::waitUntil([&] { return !screen.loading(); }));
        EXPECT_TRUE(screen.cached().has_value());
        EXPECT_TRUE(anyLabelContains(screen, u"Keine aktiven Workstreams."_qs));
    }
    // A first load that fails, or that answers the wrong shape, shows the error.
    for (const QByteArray &body : {QByteArray("oops"), QByteArray(R"({"workstreams": [{"open_count": "x"}]})")}) {
        // Two different failures are played: a service that answers 503, and one that answers 200
        // with a count of the wrong type, which the record reader refuses. They lead to different
        // second lines in the message.
        const int status = body == "oops" ? 503 : 200;
        f.coordinator.http().on(u"GET"_qs, u"/api/talvik/workstreams/active"_qs,
                                testing::ScriptedReply::json(body, status));
        // A new screen has no earlier list to keep, so the failure has to be shown here, unlike in
        // the quiet refresh above.
        ActiveWorkstreamsScreen failed(f.client, u"talvik"_qs, 10);
        ASSERT_TRUE(QTest::qWaitFor([&] { return failed.findChild<QLabel *>(u"workstreamsError"_qs) != nullptr; }));
        const QString text = failed.findChild<QLabel *>(u"workstreamsError"_qs)->text();
        // The screen's words, then the failure's; the server's text and the
        // error's names stay in the log.
        EXPECT_EQ(text, status == 503
                            ? u"Workstreams konnten nicht geladen werden.\nDer Dienst ist gerade nicht erreichbar."_qs
                            : u"Workstreams konnten nicht geladen werden.\nEin unerwarteter Fehler ist aufgetreten."_qs)
            << text.toStdString();
        EXPECT_FALSE(text.contains(u"oops"_qs) || text.contains(u"Exception"_qs)) << text.toStdString();
        // The page offers to try again, in its words, and the list comes.
        auto *retry = failed.findChild<QPushButton *>(u"workstreamsRetry"_qs);
        ASSERT_TRUE(retry);
        EXPECT_TRUE(retry->isVisibleTo(&failed)) << "the failure offers no way to try again";
        EXPECT_EQ(retry->text(), u"Erneut versuchen"_qs);
        // Replaces the failing reply before the button is pressed, so the second load succeeds on
        // the same screen.
        f.coordinator.http().on(u"GET"_qs, u"/api/talvik/workstreams/active"_qs,
                                testing::ScriptedReply::json(R"({"workstreams": []})"));
        retry->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return failed.cached() && failed.cached()->isEmpty(); }));
        EXPECT_TRUE(anyLabelContains(failed, u"Keine aktiven Workstreams."_qs));
    }
}

TEST(KnowledgePacks, ListDetailActionsAndShare)
{
    halvo_pluggable_ui::applyTheme(*qApp, halvo_pluggable_ui::preferredThemeMode());
    CoordinatorFixture f;
    platform::FakePlatform platform;
    // The base address ends in a slash on purpose, and the links copied below must not contain two
    // in a row.
    KnowledgePackServices services{f.client, platform.clipboard, platform.share, u"https://packs.example/"_qs};

    ActiveKnowledgePacksSection section(services, u"talvik"_qs);
    QSignalSpy loaded(&section, &ActiveKnowledgePacksSection::loaded);
    ASSERT_TRUE(loaded.wait(10000));
    ASSERT_EQ(section.packs().size(), 2);
    EXPECT_FALSE(section.isHidden());

    QMainWindow window;
    window.resize(1280, 800);
    window.show();
    // The screen stands on the stack although the window becomes its parent. It is declared after
    // the window and so is destroyed first, and the window does not delete it again.
    KnowledgePackDetailScreen detail(services, u"talvik"_qs, u"halvo-client-basics"_qs, &window);
    window.setCentralWidget(&detail);
    QSignalSpy shown(&detail, &KnowledgePackDetailScreen::shown);
    ASSERT_TRUE(shown.wait(10000));
    EXPECT_TRUE(anyLabelContains(detail, u"Snapshot v3 · vor 2 d"_qs));
    EXPECT_TRUE(anyLabelContains(detail, u"Layer → artifact: halvo-ai-kavra (full)"_qs));
    EXPECT_TRUE(anyLabelContains(detail, u"Layer → artifact: talvik-coordinator [api, routes]"_qs));
    EXPECT_TRUE(anyLabelContains(detail, u"Decisions from: talvik-coordinator"_qs));
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_TRUE(window.grab().save(homeShotPath(u"knowledge-pack-1280.png"_qs)));
    window.resize(420, 800);
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_TRUE(window.grab().save(homeShotPath(u"knowledge-pack-420.png"_qs)));

    // Export hands the snapshot to the share service.
    runTask(detail.exportMarkdown());
    ASSERT_EQ(platform.share->requests.size(), 1);
    EXPECT_EQ(platform.share->requests.first().subject, u"Halvo Client Basics (v3)");
    EXPECT_TRUE(platform.share->requests.first().text.startsWith(u"# Halvo Client Basics (v3)"_qs));

    // Regenerate: one request for two quick presses, then the new version.
    auto *regenerate = detail.findChild<QPushButton *>(u"packRegenerate"_qs);
    // The page has to be busy as soon as the click returns. The direct call that follows relies on
    // this: it finds the flag set and sends no second request.
    regenerate->click();
    EXPECT_TRUE(detail.busy());
    runTask(detail.regenerate()); // ignored while busy
    // The version is awaited, not just the end of the request, because the page takes the new pack
    // over afterwards.
    ASSERT_TRUE(QTest::qWaitFor([&] { return detail.pack() && detail.pack()->version == u"v4"_qs; }));
    EXPECT_EQ(f.coordinator.knowledgePackRegenerations(), 1);
    EXPECT_TRUE(anyLabelContains(detail, u"Snapshot v4"_qs));
    ASSERT_NE(MessageBar::current(&detail), nullptr);
    EXPECT_EQ(MessageBar::current(&detail)->text(), u"Neu erzeugt: v4");

    detail.copyShareLink();
    // The link carries v4, so it is built from the regenerated pack and not from the one first
    // shown.
    EXPECT_EQ(platform.clipboard->text(), u"https://packs.example/halvo-client-basics/v4");
    detail.exportPdf();
    EXPECT_EQ(MessageBar::current(&detail)->text(), u"PDF-Export kommt mit MVP-5 (PDF-Service-Integration).");
    // setCentralWidget deletes the widget it replaces, which must not happen to one on the stack.
    // Taking it out first hands it back to this test.
    window.takeCentralWidget();

    // A pack never generated: hint instead of export, link with v1.
    KnowledgePackDetailScreen fresh(services, u"talvik"_qs, u"fleet-glossary"_qs, &window);
    window.setCentralWidget(&fresh);
    QSignalSpy freshShown(&fresh, &KnowledgePackDetailScreen::shown);
    ASSERT_TRUE(freshShown.wait(10000));
    EXPECT_TRUE(anyLabelContains(fresh, u"Noch kein Snapshot erzeugt."_qs));
    EXPECT_TRUE(anyLabelContains(fresh, u"— keine Layers/Sources definiert"_qs));
    runTask(fresh.exportMarkdown());
    // Still the one request from the first pack: without a snapshot nothing is handed to the share
    // service, and the message below appears instead.
    EXPECT_EQ(platform.share->requests.size(), 1);
    EXPECT_EQ(MessageBar::current(&fresh)->text(), u"Noch kein Snapshot — zuerst „Neu erzeugen“.");
    fresh.copyShareLink();
    EXPECT_EQ(platform.clipboard->text(), u"https://packs.example/fleet-glossary/v1");
    // Taken out again for the same reason, so the window does not keep a screen that belongs to
    // this test.
    window.takeCentralWidget();

    // A pack that cannot be read shows the load error; a broken list hides the section.
    f.coordinator.http().on(u"GET"_qs, u"/api/talvik/knowledge-packs/bad"_qs,
                            testing::ScriptedReply::json(R"({"slug": "bad", "layers": "x"})"));
    // This screen has neither parent nor window. It still emits shown when the record is refused,
    // so the signal means that loading has ended, not that it succeeded.
    KnowledgePackDetailScreen bad(services, u"talvik"_qs, u"bad"_qs);
    QSignalSpy badShown(&bad, &KnowledgePackDetailScreen::shown);
    ASSERT_TRUE(badShown.wait(10000));
    EXPECT_NE(bad.findChild<QLabel *>(u"packLoadError"_qs), nullptr);
    f.coordinator.http().on(u"GET"_qs, u"/api/talvik/knowledge-packs"_qs,
                            testing::ScriptedReply::json(R"({"knowledge_packs": [{"title": 5}]})"));
    runTask(section.reload());
    // The section held two packs before this reload. It does not keep them after a failure, unlike
    // the workstreams screen, which goes on showing its last list.
    EXPECT_TRUE(section.isHidden());
}

TEST(HomeInTheApp, HomeIsFirstOnTheRootRouteAndOpensActiveWorkstreams)
{
    CoordinatorFixture f;
    platform::FakePlatform platform;
    // The application gets a plain pointer to this object, so it is declared before the
    // application and outlives it.
    FontPrefsService fontPrefs;
    HalvoAppDeps deps;
    deps.clipboard = platform.clipboard;
    deps.fontPrefs = &fontPrefs;
    deps.fleetClient = f.client;
    // Does nothing with what it is given. The co_return makes it a coroutine, so it yields a
    // finished task as the type demands.
    deps.sendToCoordinator = [](QString, QString, QString, QString) -> QCoro::Task<void> { co_return; };
    HalvoApp root(std::move(deps));
    QMainWindow window;
    auto *app = root.build(&window);
    window.setCentralWidget(app);
    window.resize(1280, 800);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(app->router().location(), u"/");
    PluginNavTiles *home = nullptr;
    // The page is assigned inside the condition, so the pointer found by the last round is the one
    // used below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (home = window.findChild<PluginNavTiles *>()) != nullptr; }));
    PluginTile *workstreams = nullptr;
    // The tiles come from the application's real roster here, not from the stubs, so this also
    // checks that the roster was handed to the home page.
    for (auto *tile : home->tiles()) {
        EXPECT_NE(tile->item().id, u"kavra-home");
        if (tile->item().id == u"active-workstreams")
            workstreams = tile;
    }
    ASSERT_NE(workstreams, nullptr);
    workstreams->click();
    EXPECT_EQ(app->router().location(), u"/active-workstreams");
    // The home page was given no opener of its own, so the click pushes onto the router above it.
    // Two entries mean that the home page still lies beneath the new one, where a replacing
    // navigation would leave one.
    EXPECT_EQ(app->router().stack().size(), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.findChild<ActiveWorkstreamsScreen *>() != nullptr; }));
    // takeCentralWidget hands the widget to the caller, so it has to be deleted here. The pages
    // end while the window, the application and the client they use are still alive.
    delete window.takeCentralWidget();
}

// A page laid out wide and then narrowed (the window made smaller) regrids
// its tiles into more rows; each keeps its height instead of being squeezed
// into the rows' former height.
TEST(HomePage, NarrowingThePageKeepsTheTilesWhole)
{
    PluginNavTiles page(rosterStubs(), u"kavra-home"_qs, []() -> QCoro::Task<QStringList> { co_return QStringList{}; },
                        [](const QString &) {});
    page.resize(1100, 760);
    page.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.pinsArrived(); }));
    // At least three columns are needed at the start, or narrowing to two would not move a tile
    // and the test would prove nothing.
    ASSERT_GE(page.columnCount(), 3);
    page.resize(420, 560);
    const auto whole = [&] {
        for (PluginTile *tile : page.tiles()) {
            // 72 is the lower limit that the grid test also uses for a tile's height.
            if (tile->height() < 72)
                return false;
        }
        // The tiles of the old wide layout are tall enough as well, so their height alone could
        // pass before anything had been arranged again. Asking for two columns ties the answer to
        // the new layout.
        return page.columnCount() == 2;
    };
    // The new layout may take several rounds of events after the resize, so the condition is tried
    // again for up to five seconds instead of once.
    EXPECT_TRUE(testing::waitUntil(whole, std::chrono::seconds(5)));
}
