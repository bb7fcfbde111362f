/*
 * Drives the previews screen and the ports screen as real widgets against two local servers, a
 * coordinator that holds the listener list and a TLS host that serves the previews' content. The
 * clock, the system's URL opener and the web view are fakes. Tests change what a server answers,
 * then load, poll or click, and spin the event loop until the screen has settled before they
 * compare labels, view keys and recorded requests. A request can be held at the coordinator to
 * look at a screen in the middle of a kill, and has to be released for that kill to finish.
 */
#include "halvo_log/fakes/scoped_error_reporter.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_log_views/views/error_dialog.h"
#include "halvo_pluggable_ui/core/current_context.h"
#include "halvo_pluggable_ui/views/kit/lazy_column.h"
#include "halvo_pluggable_ui/views/shell/pluggable_app.h"
#include "kavra_admin/plugins/kavra_admin_plugins.h"
#include "kavra_admin/services/kavra_api_client.h"
#include "kavra_admin/services/preview_host_client.h"
#include "kavra_admin/state/tmux_overlay_store.h"
#include "kavra_admin/views/fleet_widgets.h"
#include "kavra_admin/views/preview_body.h"
#include "kavra_admin/views/preview_ports_screen.h"
#include "kavra_admin/views/previews_screen.h"
#include "platform/fakes/fake_platform.h"
#include "halvo_pluggable_ui/core/unfinished_loads.h"
#include "testing/fake_coordinator_service.h"
#include "testing/run_task.h"
#include "testing/test_certificates.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using halvo_base::Json;
using namespace kavra_admin;
using testing::FakeCoordinatorService;
using testing::FakeHttpService;
using testing::ScriptedReply;
using testing::TestCertificates;
using testing::waitUntil;

namespace {

// ASSERT_TRUE leaves only the function it stands in, and needs that function to return void. A
// failure here therefore skips the picture while the calling test goes on.
void saveSettledShot(QWidget *widget, const QString &name)
{
    const QString folder = QStringLiteral(HALVO_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    // Layouts asked for by the last changes settle first.
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_TRUE(widget->grab().save(folder + u'/' + name));
}

// A missing label gives a text such as "(no previewCount)", so a comparison fails with the name in
// its message and no null pointer is followed.
QString labelText(QWidget *root, const QString &name)
{
    auto *label = root->findChild<QLabel *>(name);
    return label ? label->text() : u"(no "_qs + name + u')';
}

// Visibility is judged relative to root, so a widget counts when nothing between it and root is
// hidden, whether or not root itself is on screen. Tests use this to leave out widgets that exist
// but are hidden at the moment.
template <typename T>
QList<T *> visibleUnder(QWidget *root, const QString &name = {})
{
    QList<T *> out;
    for (T *widget : root->findChildren<T *>(name)) {
        if (widget->isVisibleTo(root))
            out.append(widget);
    }
    return out;
}

// Sets up the servers, clients and fakes that both screens work with. Members are built in the
// order they are declared: the certificates before the host that presents them, and the servers
// before the clients that take their address. Screens are made inside the tests and so are gone
// before the fixture that their services point into.
class Previews : public ::testing::Test
{
protected:
    // Gives the host its default answers; a test that needs another one scripts the same path
    // again.
    Previews()
    {
        ScriptedReply markdown = ScriptedReply::text("# Plan\n- step \xC3\xBC");
        markdown.headers = {{"Content-Type", "text/markdown; charset=utf-8"}};
        host.on(u"GET"_qs, u"/raw"_qs, markdown);
        // A comment line is no change signal, so reload counters stay at 0 unless a test scripts a
        // different stream.
        host.on(u"GET"_qs, u"/events"_qs, ScriptedReply::eventStream({": open\n"}));
        ScriptedReply page = ScriptedReply::text("<html><body>page</body></html>");
        page.headers = {{"Content-Type", "text/html"}};
        host.on(u"GET"_qs, u"/"_qs, page);
    }

    QString hostname() const { return u"localhost:%1"_qs.arg(host.port()); }

    // Derives the slot and the pid from the port: 3001 gives slot 1 and pid 4101. The listeners
    // made here share the one host's name, so tests tell them apart by port or by type.
    Json listener(int port, const char *mime, std::optional<QString> expires = std::nullopt)
    {
        Json json{{"port", port},       {"slot", port - 3000}, {"hostname", hostname().toStdString()},
                  {"pid", 4100 + port - 3000}, {"command", "python3"}, {"user", "agent"}, {"mime", mime}};
        if (expires)
            json["expires_at"] = expires->toStdString();
        return json;
    }

    // Takes effect at the next load of a screen. The first port may be given above the last to
    // make a pool without slots.
    void setListeners(Json listeners, int first = 3000, int last = 3009)
    {
        fleet.setPreviewPorts(u"talvik"_qs, Json{{"pool_first", first}, {"pool_last", last}, {"listeners", listeners}});
    }

    PreviewScreenServices services()
    {
        PreviewScreenServices s;
        s.client = client;
        s.hosts = hosts;
        s.urlOpener = platform.urlOpener;
        s.clipboard = platform.clipboard;
        s.hostPattern = u"preview-{slot}.talvik.example"_qs;
        // A plain label takes the place of the browser. The list of hosts shows how often a view
        // was made, which is how tests tell a kept view from a rebuilt one.
        s.webView = [this](const QString &host, QWidget *parent) {
            webViewsMade.append(host);
            auto *view = new QLabel(u"web view of "_qs + host, parent);
            view->setObjectName(u"fakeWebView"_qs);
            return view;
        };
        // The screen gets a pointer to the fixture's clock, so a test that advances it moves the
        // time of a screen already open.
        s.clock = &clock;
        return s;
    }

    // What the artefact's other screens need; the upload picker does nothing, as no test here
    // picks a file.
    FleetScreenServices fleetServices()
    {
        FleetScreenServices s;
        s.pane = {client, platform.preferences, platform.clipboard, std::make_shared<TmuxOverlayStore>(),
                  std::make_shared<halvo_pluggable_ui::CurrentContextNotifier>(),
                  [](QWidget *, TmuxUploadSource, std::function<void(TmuxPickedFile)>) {}};
        return s;
    }

    TestCertificates certificates = TestCertificates::make();
    FakeHttpService host{certificates.serverConfiguration()};
    FakeCoordinatorService fleet;
    FakeHttpService logService;
    halvo_log::ScopedErrorReporter reporter{logService};
    std::shared_ptr<KavraApiClient> client = std::make_shared<KavraApiClient>(fleet.baseUrl().toString(), u"k"_qs);
    std::shared_ptr<PreviewHostClient> hosts =
        std::make_shared<PreviewHostClient>(QList<QSslCertificate>{certificates.authority});
    platform::FakePlatform platform;
    // The starting time is fixed so that expiry texts can be written out as constants.
    halvo_base::ManualClock clock{QDateTime(QDate(2026, 3, 5), QTime(14, 0), Qt::UTC)};
    QStringList webViewsMade;
};

TEST_F(Previews, TileShowsTheLiveBodyAndKillEmptiesTheList)
{
    // The expiry lies 4 minutes and 7 seconds after the clock's 14:00:00, hence "auto-close 4:07"
    // below.
    setListeners(Json::array({listener(3001, "text/markdown; charset=utf-8", u"2026-03-05T14:04:07Z"_qs)}));
    PreviewsScreen screen(services(), u"talvik"_qs);
    screen.resize(1000, 640);
    screen.show();
    // Both conditions are needed: before the first answer there is no snapshot, and afterwards the
    // screen may still be loading.
    ASSERT_TRUE(waitUntil([&] { return screen.snapshot().has_value() && !screen.isLoading(); }));
    EXPECT_EQ(labelText(&screen, u"previewCount"_qs), u"1 active preview"_qs);
    EXPECT_EQ(screen.polls().interval(), std::chrono::milliseconds(10'000));
    EXPECT_TRUE(screen.polls().isStarted());

    // The charset makes it another type than markdown: plain text.
    ASSERT_EQ(screen.tileBodies().size(), 1);
    PreviewBody *body = screen.tileBodies().first();
    // The key is made of the renderer, the host and the reload counter. It still ends in 0 because
    // the default event stream signals no change.
    EXPECT_EQ(body->viewKey(), u"txt:"_qs + hostname() + u":0"_qs);
    auto *text = screen.findChild<QPlainTextEdit *>(u"previewText"_qs);
    ASSERT_TRUE(text);
    ASSERT_TRUE(waitUntil([&] { return text->toPlainText() == u"# Plan\n- step ü"_qs; }));
    EXPECT_TRUE(webViewsMade.isEmpty());
    EXPECT_EQ(labelText(&screen, u"previewFooter"_qs), u"pid 4101 · python3 · agent"_qs);

    // The expiry chip counts down every second on its own timer.
    auto *chip = screen.findChild<PreviewExpiresChip *>();
    ASSERT_TRUE(chip);
    EXPECT_EQ(chip->text(), u"auto-close 4:07"_qs);
    EXPECT_TRUE(chip->timer().isActive());
    EXPECT_EQ(chip->timer().interval(), 1000);
    saveSettledShot(&screen, u"previews.png"_qs);
    // 248 seconds take the 247 that were left to one below zero. At zero the chip would still read
    // "auto-close 0:00". It reads the clock at its next tick, so the wait allows for a few of
    // them.
    clock.advanceSecs(248);
    EXPECT_TRUE(waitUntil([&] { return chip->text() == u"expired"_qs; }, std::chrono::milliseconds(3000)));

    // Killing asks nothing and reloads the list.
    QToolButton *kill = screen.findChild<QToolButton *>(u"killPreview"_qs);
    ASSERT_TRUE(kill);
    EXPECT_EQ(kill->toolTip(), u"Kill process 4101"_qs);
    kill->click();
    // The list was not scripted again: the fake coordinator drops the listener on the kill, and
    // the reload brings the empty list.
    ASSERT_TRUE(waitUntil([&] { return screen.snapshot()->listeners.isEmpty() && !screen.isLoading(); }));
    EXPECT_EQ(fleet.http().requestsTo(u"POST"_qs, u"/api/talvik/ports/preview/3001/kill"_qs).size(), 1);
    EXPECT_EQ(labelText(&screen, u"previewCount"_qs), u"0 active previews"_qs);
    ASSERT_TRUE(screen.findChild<QWidget *>(u"previewsEmpty"_qs)->isVisible());
    // The hint puts "0N" in place of "{slot}" in the host pattern and takes the port range from
    // the snapshot.
    EXPECT_EQ(labelText(&screen, u"previewsEmptyHint"_qs),
              u"Agents publish to preview-0N.talvik.example\nwhen they bind to ports 3000-3009."_qs);
    saveSettledShot(&screen, u"previews-empty.png"_qs);
}

// A kill pressed again while the first waits at the service sends nothing
// more, from the tile and from the focused view alike.
TEST_F(Previews, AKillPressedAgainWhileItRunsSendsOnce)
{
    PreviewsScreen screen(services(), u"talvik"_qs);
    screen.resize(1000, 640);
    screen.show();
    const QString killPath = u"/api/talvik/ports/preview/3001/kill"_qs;
    const struct
    {
        const char *button;
        bool focused;
    } cases[] = {{"killPreview", false}, {"killFocused", true}};
    // The server's record covers the whole test, so the expected count grows by one per case: 1
    // after the tile, 2 after the focused view.
    qsizetype sent = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button);
        // The case before has killed this listener, so it is put back and loaded again.
        setListeners(Json::array({listener(3001, "text/plain")}));
        testing::runTask(screen.load());
        ASSERT_EQ(screen.snapshot()->listeners.size(), 1);
        screen.setFocusedHost(c.focused ? std::optional<QString>(hostname()) : std::nullopt);
        // The button is looked up at each use, since a reload or a change of focus may replace it.
        // value(0) gives null when none is visible, which the wait below takes as not ready.
        const auto button = [&] {
            return visibleUnder<QAbstractButton>(&screen, QString::fromLatin1(c.button)).value(0);
        };
        ASSERT_TRUE(waitUntil([&] { return button() && button()->isEnabled(); }));
        // Holding the kill keeps it unanswered, so the second press surely falls within the first
        // one's run.
        fleet.http().holdWhere([killPath](const testing::RecordedRequest &r) { return r.path == killPath; });
        button()->click();
        ASSERT_TRUE(waitUntil([&] { return fleet.http().held().size() == 1; }));
        EXPECT_FALSE(button()->isEnabled());
        // click() on a disabled button does nothing, so this press must not reach the service.
        button()->click();
        fleet.http().release();
        ASSERT_TRUE(waitUntil([&] { return !screen.isLoading() && screen.snapshot()->listeners.isEmpty(); }));
        sent += 1;
        EXPECT_EQ(fleet.http().requestsTo(u"POST"_qs, killPath).size(), sent);
    }
}

// A port being ended from the previews is not ended again from the ports
// screen of the same window meanwhile: that one is refused in words.
TEST_F(Previews, AKillFromTheOtherScreenMeanwhileIsRefusedInWords)
{
    // The ports screen takes the machine it was given only if the fleet has it; otherwise it would
    // fall back to the first one.
    fleet.addMachine(u"talvik"_qs);
    setListeners(Json::array({listener(3001, "text/plain")}));
    QWidget window;
    auto *column = new QHBoxLayout(&window);
    auto *previews = new PreviewsScreen(services(), u"talvik"_qs, &window);
    auto *ports = new PreviewPortsScreen(services(), u"talvik"_qs, &window);
    column->addWidget(previews);
    column->addWidget(ports);
    window.resize(1600, 700);
    window.show();
    ASSERT_TRUE(waitUntil([&] {
        return previews->snapshot().has_value() && !previews->isLoading() && ports->snapshot().has_value()
            && !ports->isLoading();
    }));
    const QString killPath = u"/api/talvik/ports/preview/3001/kill"_qs;
    // The first kill stays open at the service while the other screen tries the same port.
    fleet.http().holdWhere([killPath](const testing::RecordedRequest &r) { return r.path == killPath; });
    visibleUnder<QToolButton>(previews, u"killPreview"_qs).value(0)->click();
    ASSERT_TRUE(waitUntil([&] { return fleet.http().held().size() == 1; }));

    // The confirmation is announced from within the click, so the pointer is set by the time
    // click() returns and no wait is needed. The same holds for the dialog's own buttons, which
    // the test presses directly.
    QDialog *asked = nullptr;
    QObject::connect(ports, &PreviewPortsScreen::confirmationShown, [&](QDialog *dialog) { asked = dialog; });
    visibleUnder<QToolButton>(ports, u"killListener"_qs).value(0)->click();
    ASSERT_TRUE(asked);
    asked->findChild<QPushButton *>(u"confirmSigterm"_qs)->click();
    // The error dialog is looked for among all the application's widgets, and counts only while it
    // is visible.
    halvo_log_views::ErrorDialog *refused = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget *shown : QApplication::allWidgets())
            if (auto *dialog = qobject_cast<halvo_log_views::ErrorDialog *>(shown); dialog && dialog->isVisible())
                refused = dialog;
        return refused != nullptr;
    }));
    // The dialog's labels are joined so that the check does not depend on which of them carries
    // the sentence.
    QStringList words;
    for (const QLabel *label : refused->findChildren<QLabel *>())
        words << label->text();
    EXPECT_TRUE(words.join(u'\n').contains(u"on its way already"_qs)) << words.join(u'\n').toStdString();
    refused->reject();
    // The ports screen has to be done with its refused kill while the first one is still held, so
    // it does not wait for that one's answer.
    ASSERT_TRUE(waitUntil([&] { return !ports->isKilling(); }));

    const qsizetype before = fleet.http().requests().size();
    fleet.http().release();
    ASSERT_TRUE(waitUntil([&] {
        return fleet.http().requests().size() > before && !previews->isLoading() && previews->snapshot()->listeners.isEmpty();
    }));
    // One POST in all: the refused kill was stopped before it was sent.
    EXPECT_EQ(fleet.http().requestsTo(u"POST"_qs, killPath).size(), 1);
}

TEST_F(Previews, BodiesPickTheirRendererAndReloadOnChangeSignals)
{
    host.on(u"GET"_qs, u"/events"_qs,
            ScriptedReply::eventStream({": open\n", "event: changed\n", "data: {}\n\n"}, 100));
    // The tiles follow the order of this list, so index 0 below is the web page and index 1 the
    // markdown. Without a charset "text/markdown" is rendered as markdown, unlike in the fixture's
    // default reply header.
    setListeners(Json::array({listener(3000, "text/html"), listener(3002, "text/markdown")}));
    PreviewsScreen screen(services(), u"talvik"_qs);
    screen.resize(1200, 700);
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return screen.tileBodies().size() == 2; }));
    // A width of 1200 lies in the two-column range, which runs from 1100 to 1599.
    EXPECT_EQ(screen.tileColumns(), 2);
    PreviewBody *page = screen.tileBodies()[0];
    PreviewBody *markdown = screen.tileBodies()[1];
    EXPECT_EQ(page->view()->objectName(), u"fakeWebView"_qs);
    // Both listeners have the same host, so one entry means that only the web page asked for a web
    // view.
    EXPECT_EQ(webViewsMade, QStringList{hostname()});
    EXPECT_FALSE(page->hasEventStream());

    // One event of a "changed" line and a data line raises the counter twice;
    // the fresh view fetches again.
    ASSERT_TRUE(waitUntil([&] { return markdown->reloadCounter() == 2 && markdown->viewKey().endsWith(u":2"_qs); }));
    EXPECT_EQ(markdown->viewKey(), u"md:"_qs + hostname() + u":2"_qs);
    // One fetch belongs to the first view, the other to a fresh one made after the counter rose.
    ASSERT_TRUE(testing::waitForRequests(host, u"GET"_qs, u"/raw"_qs, 2));
    // Only the native body opened an event stream, once.
    EXPECT_EQ(host.requestsTo(u"GET"_qs, u"/events"_qs).size(), 1);

    // A raw view answering 503 shows the inline error once, with the status.
    host.on(u"GET"_qs, u"/raw"_qs, ScriptedReply::text("busy", 503));
    // The load is started without waiting for it, as the failure to look for is the body's own
    // fetch and not the list's.
    halvo_log::runDetached(screen.load());
    ASSERT_TRUE(waitUntil([&] { return !visibleUnder<QWidget>(&screen, u"previewFetchError"_qs).isEmpty(); }));
    const auto entries = reporter.uploadedEntries();
    // The same failure is also logged, with the status in the entry.
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const Json &entry) {
        return entry.value("source", "") == "previews.fetch"
               && entry.dump().find("503 Service Unavailable") != std::string::npos;
    }));
    // The web page is kept across reloads.
    EXPECT_EQ(webViewsMade.size(), 1);
}

TEST_F(Previews, SvgBodyIsDrawnAtItsShownSizeAndABrokenOneShowsTheMark)
{
    // Shows one SVG in a screen of its own and returns a picture of the drawn widget. The lambda
    // returns a value, so ASSERT macros cannot be used in it: failures are noted with EXPECT, and
    // an empty image tells the caller to stop.
    const auto drawnPicture = [&](const char *svgText) {
        ScriptedReply svg = ScriptedReply::text(svgText);
        svg.headers = {{"Content-Type", "image/svg+xml"}};
        host.on(u"GET"_qs, u"/raw"_qs, svg);
        setListeners(Json::array({listener(3000, "image/svg+xml")}));
        PreviewsScreen screen(services(), u"talvik"_qs);
        screen.resize(900, 700);
        screen.show();
        EXPECT_TRUE(waitUntil([&] { return screen.tileBodies().size() == 1; }));
        if (screen.tileBodies().size() != 1)
            return QImage();
        PreviewBody *body = screen.tileBodies().first();
        // The spy can be attached only once the tile exists, so it relies on the content being
        // shown after that, when the fetch has been answered.
        QSignalSpy shownSpy(body, &PreviewBody::contentShown);
        EXPECT_TRUE(waitUntil([&] { return !shownSpy.isEmpty(); }));
        auto *picture = body->findChild<QWidget *>(u"previewSvg"_qs);
        EXPECT_TRUE(picture && picture->isVisibleTo(&screen));
        return picture ? picture->grab().toImage() : QImage();
    };

    // Far larger than the tile: drawn scaled down to fit, keeping its shape.
    const QImage drawn = drawnPicture("<svg xmlns='http://www.w3.org/2000/svg' width='2000' height='1000'>"
                                      "<rect width='2000' height='1000' fill='#ff0000'/></svg>");
    ASSERT_FALSE(drawn.isNull());
    // Works out where the drawing should lie: scaled to fit and centred. A widget of 400 by 300
    // would hold it at 400 by 200, starting 50 pixels from the top.
    QSizeF fitted(2000, 1000);
    fitted.scale(QSizeF(drawn.size()), Qt::KeepAspectRatio);
    const QRectF target(QPointF((drawn.width() - fitted.width()) / 2, (drawn.height() - fitted.height()) / 2), fitted);
    EXPECT_EQ(drawn.pixelColor(target.center().toPoint()), QColor(Qt::red));
    // The samples sit two or three pixels inside the corners, where rounding and smoothed edges do
    // not change the colour.
    EXPECT_EQ(drawn.pixelColor(target.topLeft().toPoint() + QPoint(2, 2)), QColor(Qt::red));
    EXPECT_EQ(drawn.pixelColor(target.bottomRight().toPoint() - QPoint(3, 3)), QColor(Qt::red));
    // Outside the drawing, on the side the shape leaves free, nothing red.
    const QPoint outside = target.left() > 4 ? QPoint(int(target.left()) - 3, int(target.center().y()))
                                             : QPoint(int(target.center().x()), int(target.top()) - 3);
    // If the widget had exactly the drawing's shape there would be no free side, and the point
    // would fall outside the image.
    ASSERT_TRUE(drawn.rect().contains(outside));
    EXPECT_NE(drawn.pixelColor(outside), QColor(Qt::red));

    // An SVG that cannot be read shows the broken-image mark, nothing of it.
    const QImage mark = drawnPicture("<svg xmlns='http://www.w3.org/2000/svg'><rect fill='#ff0000'");
    ASSERT_FALSE(mark.isNull());
    // The text breaks off inside the red rectangle's tag, so a red pixel would mean that part of
    // it was drawn after all. Pixels that differ from the top left corner, taken as background,
    // show that the mark was drawn.
    int reds = 0;
    int marked = 0;
    // Every second row and column is enough to find the mark and saves three quarters of the
    // lookups.
    for (int y = 0; y < mark.height(); y += 2) {
        for (int x = 0; x < mark.width(); x += 2) {
            reds += mark.pixelColor(x, y) == QColor(Qt::red);
            marked += mark.pixelColor(x, y) != mark.pixelColor(0, 0);
        }
    }
    EXPECT_EQ(reds, 0);
    EXPECT_GT(marked, 0);
}

TEST_F(Previews, PollsSkipWhileALoadRunsAndFocusFallsBack)
{
    setListeners(Json::array({listener(3000, "text/plain"), listener(3001, "text/plain")}));
    PreviewsScreen screen(services(), u"talvik"_qs);
    screen.resize(900, 600);
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return screen.snapshot().has_value() && !screen.isLoadRunning(); }));
    // Counts the list requests recorded so far; the checks compare it with the count before the
    // polls.
    const auto loads = [&] { return fleet.http().requestsTo(u"GET"_qs, u"/api/talvik/ports/preview"_qs).size(); };
    const qsizetype before = loads();

    // A slow answer: ticks while it runs start nothing.
    ScriptedReply slow = ScriptedReply::json(R"({"pool_first":3000,"pool_last":3009,"listeners":[]})");
    // The delay keeps the first poll's request open while the next two are made.
    slow.delayMs = 400;
    fleet.http().on(u"GET"_qs, u"/api/talvik/ports/preview"_qs, slow);
    screen.poll();
    screen.poll();
    screen.poll();
    ASSERT_TRUE(waitUntil([&] { return !screen.isLoadRunning(); }));
    // Three polls made one request: the later two are dropped, not queued.
    EXPECT_EQ(loads(), before + 1);
    // A silent poll shows no progress; its failure keeps the tiles.
    fleet.http().on(u"GET"_qs, u"/api/talvik/ports/preview"_qs, ScriptedReply::text("boom", 500));
    screen.poll();
    // isLoading() stands for visible progress, while isLoadRunning() is also true during a silent
    // poll.
    EXPECT_FALSE(screen.isLoading());
    ASSERT_TRUE(waitUntil([&] { return screen.error().has_value(); }));
    // The last good answer was the slow one with no listeners. The snapshot keeps it, and because
    // there is one the full-page error stays hidden.
    EXPECT_TRUE(screen.snapshot()->listeners.isEmpty());
    EXPECT_FALSE(visibleUnder<QWidget>(&screen, u"errorState"_qs).size());

    // A focused host that is gone: the list is empty, so "Focused: " and the
    // empty view.
    screen.setFocusedHost(u"gone.example"_qs);
    EXPECT_EQ(labelText(&screen, u"previewCount"_qs), u"Focused: "_qs);
    EXPECT_TRUE(screen.findChild<QPushButton *>(u"allPreviews"_qs)->isVisible());
    EXPECT_TRUE(screen.findChild<QWidget *>(u"previewsEmpty"_qs)->isVisible());
}

TEST_F(Previews, FocusedViewFromTheRouteAndBack)
{
    // One listener, whose host is not the one the route asks for.
    setListeners(Json::array({listener(3004, "text/plain")}));
    halvo_pluggable_ui::PluggableApp::Setup setup;
    setup.plugins = {std::make_shared<KavraPreviewsPlugin>(services(), u"AI Kavra"_qs)};
    // The focus parameter of the route reaches the screen as its focused host.
    setup.config.initialRoute = u"/previews?focus=missing.example"_qs;
    setup.usePortal = false;
    halvo_pluggable_ui::PluggableApp app(std::move(setup));
    app.resize(1100, 700);
    app.show();
    auto *screen = qobject_cast<PreviewsScreen *>(app.currentPage());
    ASSERT_TRUE(screen);
    ASSERT_TRUE(waitUntil([&] { return screen->snapshot().has_value(); }));
    // Not listed: the first listener stands in.
    EXPECT_EQ(screen->focusedHost(), std::optional<QString>(u"missing.example"_qs));
    EXPECT_EQ(labelText(screen, u"previewCount"_qs), u"Focused: "_qs + hostname());
    ASSERT_TRUE(screen->focusedBody());
    // The focused body has a key with the prefix "focus:", which sets it apart from the tile of
    // the same host.
    EXPECT_TRUE(screen->focusedBody()->viewKey().startsWith(u"focus:txt:"_qs));
    ASSERT_TRUE(waitUntil([&] { return !visibleUnder<QPlainTextEdit>(screen, u"previewText"_qs).isEmpty(); }));
    saveSettledShot(&app, u"previews-focused.png"_qs);
    screen->findChild<QPushButton *>(u"allPreviews"_qs)->click();
    EXPECT_EQ(labelText(screen, u"previewCount"_qs), u"1 active preview"_qs);
    // Leaving the focus takes effect within the click and drops the focused body.
    EXPECT_FALSE(screen->focusedBody());

    // Opening in the browser hands "https://<host>" to the system.
    visibleUnder<QToolButton>(screen, u"openExternal"_qs).first()->click();
    // The fake opener records the address and opens nothing.
    EXPECT_EQ(platform.urlOpener->opened, QList<QUrl>{QUrl(u"https://"_qs + hostname())});
}

TEST_F(Previews, PortsScreenShowsTheSlotsAndFreesOneAfterConfirmation)
{
    fleet.addMachine(u"talvik"_qs);
    // This listener gets a command of its own, so the dialog's text can be tied to slot 03 and not
    // to slot 00.
    Json held = listener(3003, "text/plain");
    held["command"] = "node server.js";
    setListeners(Json::array({listener(3000, "text/plain"), held}));
    PreviewPortsScreen screen(services(), u"talvik"_qs);
    screen.resize(900, 700);
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return screen.snapshot().has_value() && !screen.isLoading(); }));
    EXPECT_EQ(labelText(&screen, u"poolSummary"_qs), u"2 busy / 10 slots"_qs);
    EXPECT_EQ(labelText(&screen, u"portsMachine"_qs), u"talvik"_qs);
    // With a single machine in the fleet there is nothing to choose, so the picker is hidden.
    EXPECT_FALSE(screen.findChild<QWidget *>(u"portsMachinePicker"_qs)->isVisible());
    EXPECT_EQ(screen.cardColumns(), 2);
    // The grid counts rows: ten slots in two columns make five.
    EXPECT_EQ(screen.grid()->count(), 5);
    QStringList titles;
    for (QLabel *title : visibleUnder<QLabel>(&screen, u"slotTitle"_qs))
        titles.append(title->text());
    // Checked first, so that the comparison below has two full rows of cards to work on.
    ASSERT_GE(titles.size(), 4);
    EXPECT_EQ(titles.mid(0, 4), (QStringList{u"slot 00  ·  :3000"_qs, u"slot 01  ·  :3001"_qs,
                                             u"slot 02  ·  :3002"_qs, u"slot 03  ·  :3003"_qs}));
    // Slot 01 has no listener, so its name comes from the host pattern, with the slot number
    // written in two digits.
    EXPECT_EQ(visibleUnder<QLabel>(&screen, u"slotHost"_qs).at(1)->text(), u"preview-01.talvik.example"_qs);
    saveSettledShot(&screen, u"preview-ports.png"_qs);

    // Presses the button of slot 03 and returns the confirmation it brings up, or null if none
    // came.
    const auto askToFree = [&]() -> QDialog * {
        QDialog *asked = nullptr;
        auto connection = QObject::connect(&screen, &PreviewPortsScreen::confirmationShown,
                                           [&](QDialog *dialog) { asked = dialog; });
        // Only the slots with a listener offer the button, in slot order: index 0 is slot 00 and
        // index 1 is slot 03.
        const QList<QToolButton *> frees = visibleUnder<QToolButton>(&screen, u"killListener"_qs);
        EXPECT_EQ(frees.size(), 2);
        frees.at(1)->click();
        // The handler writes to a local of this lambda, so it must be disconnected before that
        // local goes out of scope.
        QObject::disconnect(connection);
        return asked;
    };
    QDialog *dialog = askToFree();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(labelText(dialog, u"freeSlotTitle"_qs), u"Free slot 03?"_qs);
    EXPECT_EQ(labelText(dialog, u"freeSlotText"_qs),
              u"Send SIGTERM to PID 4103 (node server.js) on port 3003.\n\n"_qs + hostname());
    saveSettledShot(dialog, u"preview-ports-free.png"_qs);
    dialog->findChild<QPushButton *>(u"cancelButton"_qs)->click();
    // Lets anything the Cancel button might have set off run first, so that the check below means
    // something.
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_FALSE(screen.isKilling());

    dialog = askToFree();
    ASSERT_TRUE(dialog);
    dialog->findChild<QPushButton *>(u"confirmSigterm"_qs)->click();
    // The kill is caught while it runs, since the refresh button is locked only for that time.
    ASSERT_TRUE(waitUntil([&] { return screen.isKilling(); }));
    EXPECT_FALSE(screen.findChild<QToolButton *>(u"refreshPorts"_qs)->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !screen.isKilling(); }));
    // The confirmed kill, answered, is the only one: Cancel sent none.
    EXPECT_EQ(fleet.http().requestsTo(u"POST"_qs, u"/api/talvik/ports/preview/3003/kill"_qs).size(), 1)
        << "Cancel freed the slot";
    // Slot 00 is still held, so one busy slot is left of ten.
    EXPECT_EQ(labelText(&screen, u"poolSummary"_qs), u"1 busy / 10 slots"_qs);
    EXPECT_TRUE(screen.findChild<QToolButton *>(u"refreshPorts"_qs)->isEnabled());

    // One column below 600 pixels; a pool whose last port lies below its
    // first shows no cards.
    screen.resize(599, 700);
    // The columns follow the resize directly, with no new load.
    EXPECT_EQ(screen.cardColumns(), 1);
    setListeners(Json::array(), 3010, 3000);
    screen.findChild<QToolButton *>(u"refreshPorts"_qs)->click();
    // The changed pool is waited for as well, because right after the click "not loading" alone
    // could still describe the old snapshot.
    ASSERT_TRUE(waitUntil([&] { return !screen.isLoading() && screen.snapshot()->poolLast == 3000; }));
    EXPECT_EQ(labelText(&screen, u"poolSummary"_qs), u"0 busy / 0 slots"_qs);
    EXPECT_EQ(screen.grid()->count(), 0);
}

TEST_F(Previews, PortsScreenPicksAMachineOfTheFleet)
{
    // Two machines are needed here: with one the picker would stay hidden.
    fleet.addMachine(u"alpha"_qs);
    fleet.addMachine(u"beta"_qs);
    fleet.setPreviewPorts(u"beta"_qs, Json{{"pool_first", 4000}, {"pool_last", 4001}, {"listeners", Json::array()}});
    PreviewPortsScreen screen(services(), u"talvik"_qs);
    screen.resize(700, 500);
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return screen.snapshot().has_value() && !screen.isLoading(); }));
    // "talvik" is not in the fleet: the first machine is taken.
    EXPECT_EQ(screen.selectedMachine(), u"alpha"_qs);
    auto *picker = screen.findChild<QComboBox *>(u"portsMachinePicker"_qs);
    ASSERT_TRUE(picker->isVisible());
    picker->setCurrentIndex(1);
    // Setting the index from code does not emit activated(), which Qt keeps for the user's own
    // choice, so the test emits it.
    emit picker->activated(1);
    // The pool's first port shows that the new machine's answer is in; alpha's snapshot would
    // satisfy the loading check too.
    ASSERT_TRUE(waitUntil([&] { return !screen.isLoading() && screen.snapshot()->poolFirst == 4000; }));
    // Ports 4000 and 4001 make two slots.
    EXPECT_EQ(labelText(&screen, u"poolSummary"_qs), u"0 busy / 2 slots"_qs);
}

TEST_F(Previews, ArtefactPluginMakesEachScreenOnFirstUse)
{
    const auto artefact = KavraAdminPlugins::asArtefact(fleetServices(), services());
    // A second artefact with the same services shows that plugins are kept per artefact and not
    // shared between them.
    const auto other = KavraAdminPlugins::asArtefact(fleetServices(), services());
    EXPECT_NE(artefact, other);
    EXPECT_EQ(artefact->artefactId(), u"velmora.infrastructure.halvo_ai_kavra_app"_qs);
    const auto views = artefact->views();
    EXPECT_EQ(views.keys(), (QStringList{u"kavra-logs"_qs, u"kavra-machines"_qs, u"kavra-preview-ports"_qs,
                                         u"kavra-previews"_qs, u"kavra-scheduler"_qs}));

    halvo_pluggable_ui::ProviderContainer providers;
    QWidget host;
    const halvo_pluggable_ui::BuildContext context{providers, &host};
    // The widgets are declared after their host and so are destroyed before it. Should one be its
    // child, the host no longer has it to delete a second time.
    std::unique_ptr<QWidget> scheduler(views[u"kavra-scheduler"_qs](context, {}));
    EXPECT_TRUE(artefact->schedulerPlugin());
    // Asking for the views has made no plugin yet; building the scheduler's view made that one
    // alone.
    EXPECT_FALSE(artefact->machinesPlugin());
    EXPECT_FALSE(artefact->previewsPlugin());
    const KavraSchedulerPlugin *first = artefact->schedulerPlugin();
    // The views are asked for anew here, and the fresh factory still uses the plugin made before.
    std::unique_ptr<QWidget> again(artefact->views()[u"kavra-scheduler"_qs](context, {}));
    EXPECT_EQ(artefact->schedulerPlugin(), first);
    EXPECT_FALSE(other->schedulerPlugin());

    std::unique_ptr<QWidget> previews(views[u"kavra-previews"_qs](context, {}));
    EXPECT_TRUE(qobject_cast<PreviewsScreen *>(previews.get()));
    // Inside the artefact the navigation item has no group, whereas the plugin made on its own
    // puts it under the label it is given.
    EXPECT_EQ(artefact->previewsPlugin()->navigationItems().first().group, std::nullopt);
    EXPECT_EQ(KavraPreviewsPlugin(services(), u"AI Kavra"_qs).navigationItems().first().group,
              std::optional<QString>(u"AI Kavra"_qs));
}

} // namespace

// Plain text is built into its page off the UI thread: a poll that brings the
// same text keeps the page shown, a changed text replaces it, where the
// reader was scrolled to stays, and the old page goes.
TEST_F(Previews, PlainTextPagesAreReplacedOnlyWhenTheTextChanges)
{
    // 400 lines are far more than the window can show, so there is something to scroll.
    QString lines;
    for (int i = 0; i < 400; ++i)
        lines += u"line %1\n"_qs.arg(i);
    ScriptedReply first = ScriptedReply::text(lines.toUtf8());
    first.headers = {{"Content-Type", "text/plain; charset=utf-8"}};
    host.on(u"GET"_qs, u"/raw"_qs, first);
    setListeners(Json::array({listener(3000, "text/plain")}));
    PreviewsScreen screen(services(), u"talvik"_qs);
    screen.resize(900, 600);
    screen.show();
    QPlainTextEdit *text = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        text = screen.findChild<QPlainTextEdit *>(u"previewText"_qs);
        return text && text->toPlainText() == lines;
    }));
    // A guarded pointer turns null when the document is deleted, so it serves both to compare the
    // pages and to see the old one go.
    QPointer<QTextDocument> page = text->document();
    EXPECT_EQ(text->document()->documentMargin(), 12);
    EXPECT_EQ(text->document()->firstBlock().blockFormat().lineHeight(), 140);
    text->verticalScrollBar()->setValue(120);

    const qsizetype fetches = host.requestsTo(u"GET"_qs, u"/raw"_qs).size();
    halvo_log::runDetached(screen.load(true));
    // Waiting for the request first matters: before the reload has begun, the count of unfinished
    // loads could be zero already.
    ASSERT_TRUE(testing::waitForRequests(host, u"GET"_qs, u"/raw"_qs, fetches + 1));
    // Its answer is in.
    ASSERT_TRUE(testing::waitUntil([] { return halvo_pluggable_ui::unfinishedLoads() == 0; }));
    // A page wrongly built for the same text would be put in place by events still waiting, so
    // they are run before the comparison.
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_EQ(text->document(), page.data());

    ScriptedReply changed = ScriptedReply::text((lines + u"line 400\n"_qs).toUtf8());
    // The headers stay the same, so the text is the only difference that can cause the new page.
    changed.headers = first.headers;
    host.on(u"GET"_qs, u"/raw"_qs, changed);
    halvo_log::runDetached(screen.load(true));
    // The new text is waited for in the same widget: its document is exchanged, the editor stays.
    ASSERT_TRUE(waitUntil([&] { return text->toPlainText().endsWith(u"line 400\n"_qs); }));
    EXPECT_NE(text->document(), page.data());
    EXPECT_EQ(text->verticalScrollBar()->value(), 120);
    // The old page need not be gone at the moment of the exchange, so its end is waited for.
    EXPECT_TRUE(waitUntil([&] { return page.isNull(); }));
}
