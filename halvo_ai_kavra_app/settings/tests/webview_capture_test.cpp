#include "halvo_ai_kavra_app/coordinator/tests/core_test_support.h"
#include "halvo_ai_kavra_app/settings/views/webview_capture_screen.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "testing/fake_coordinator_service.h"
#include "testing/run_task.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace halvo_ai_kavra_app;
using halvo_base::Json;
using testing::runTask;

namespace {

// A browser that draws a still page: screenshots are PNGs of it (or empty
// when told), loads and back are recorded.
class StillCaptureWebView final : public CaptureWebView
{
public:
    using CaptureWebView::CaptureWebView;

    void load(const QUrl &url) override
    {
        loaded.append(url.toString());
        emit loadProgressed(40);
        emit loadStopped(url);
        emit loadProgressed(100);
    }
    void reload() override { ++reloads; }
    bool canGoBack() const override { return loaded.size() > 1; }
    void goBack() override { ++backs; }
    QCoro::Task<QByteArray> screenshotPng() override
    {
        if (emptyShots)
            co_return QByteArray();
        co_return co_await encodePngOffThread(grab().toImage());
    }

    QStringList loaded;
    int reloads = 0;
    int backs = 0;
    bool emptyShots = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0xf5, 0xf5, 0xf5));
        painter.setPen(Qt::black);
        painter.drawText(rect().adjusted(16, 16, -16, -16), Qt::AlignLeft | Qt::AlignTop,
                         u"A post\n\nSome text of the post that is being captured."_qs);
    }
};

struct CaptureRig
{
    CaptureRig()
        : fleetApi(coordinator.baseUrl())
    {
        WebCaptureServices services;
        services.api = &fleetApi.service();
        services.startUrl = u"https://social.example/start"_qs;
        services.clock = &clock;
        services.webView = [this](const QUrl &start, QWidget *parent) -> CaptureWebView * {
            view = new StillCaptureWebView(parent);
            view->loaded.append(start.toString());
            return view;
        };
        services.goHome = [this] { ++homes; };
        screen = std::make_unique<WebviewCaptureScreen>(std::move(services));
        screen->resize(420, 700);
        screen->show();
    }

    QList<testing::FakeCoordinatorService::ExchangeUpload> uploads() const { return coordinator.exchangeUploads(); }
    Json manifestAt(int i) const { return Json::parse(uploads().at(i).bytes.toStdString()); }
    QString status() const { return screen->findChild<QLabel *>(u"captureStatus"_qs)->text(); }
    QPushButton *button(const QString &name) const { return screen->findChild<QPushButton *>(name); }
    QString bar() const
    {
        auto *shown = halvo_pluggable_ui::MessageBar::current(screen.get());
        return shown ? shown->text() : QString();
    }

    testing::FakeCoordinatorService coordinator;
    kavra_app_tests::ServiceRig fleetApi;
    halvo_base::ManualClock clock{QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC)};
    StillCaptureWebView *view = nullptr;
    int homes = 0;
    std::unique_ptr<WebviewCaptureScreen> screen;
};

} // namespace

TEST(WebviewCaptureTest, ShotsAndManifestsGoToTheSessionsPostFolders)
{
    CaptureRig rig;
    EXPECT_EQ(rig.screen->sessionId(), u"20260304-050607"_qs);
    EXPECT_EQ(rig.status(), u"Aktueller Post: #1 · 0 Screenshots"_qs);
    EXPECT_EQ(rig.button(u"capturePrevious"_qs)->text(), u"Vorheriger"_qs);
    EXPECT_FALSE(rig.button(u"capturePrevious"_qs)->isEnabled());

    rig.clock.advanceSecs(60);
    runTask(rig.screen->capture(0));
    ASSERT_EQ(rig.uploads().size(), 2);
    const auto shot = rig.uploads().at(0);
    EXPECT_EQ(shot.subpath, u"webview-capture/20260304-050607/post-01"_qs);
    EXPECT_EQ(shot.filename, u"shot-01-20260304-050707.png"_qs);
    EXPECT_TRUE(shot.bytes.startsWith("\x89PNG"));
    EXPECT_TRUE(shot.overwrite);
    EXPECT_EQ(rig.uploads().at(1).filename, u"manifest.json"_qs);
    EXPECT_EQ(rig.uploads().at(1).subpath, shot.subpath);
    Json manifest = rig.manifestAt(1);
    EXPECT_EQ(manifest["screenshot_count"], 1);
    EXPECT_EQ(manifest["source_url"], "https://social.example/start");
    EXPECT_EQ(rig.status(), u"Aktueller Post: #1 · 1 Screenshot"_qs);
    EXPECT_EQ(rig.bar(), u"📸 → Post 1 (1 Screenshot)"_qs);

    // The page moves on; the second shot of the post rewrites its manifest.
    emit rig.view->historyUpdated(QUrl(u"https://social.example/p/2"_qs));
    runTask(rig.screen->capture(0));
    manifest = rig.manifestAt(3);
    EXPECT_EQ(manifest["screenshot_count"], 2);
    EXPECT_EQ(manifest["source_url"], "https://social.example/start");
    EXPECT_EQ(manifest["screenshots"][1]["source_url"], "https://social.example/p/2");
    EXPECT_EQ(rig.status(), u"Aktueller Post: #1 · 2 Screenshots"_qs);

    // "Neuer Post", then a late shot for post 1 through the third button.
    rig.button(u"captureNewPost"_qs)->click();
    EXPECT_EQ(rig.status(), u"Aktueller Post: #2 · 0 Screenshots"_qs);
    EXPECT_EQ(rig.bar(), u"Post 2 gestartet — nächster Screenshot landet hier."_qs);
    EXPECT_EQ(rig.button(u"capturePrevious"_qs)->text(), u"→ Post #1"_qs);
    ASSERT_TRUE(rig.button(u"capturePrevious"_qs)->isEnabled());
    rig.button(u"capturePrevious"_qs)->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return rig.uploads().size() == 6; }));
    EXPECT_EQ(rig.uploads().at(4).filename.left(8), u"shot-03-"_qs);
    EXPECT_EQ(rig.uploads().at(4).subpath, u"webview-capture/20260304-050607/post-01"_qs);
    EXPECT_EQ(rig.manifestAt(5)["screenshot_count"], 3);
    EXPECT_EQ(rig.screen->posts().at(1).shots.size(), 0);
    EXPECT_EQ(rig.status(), u"Aktueller Post: #2 · 0 Screenshots"_qs);
}

TEST(WebviewCaptureTest, OneCaptureAtATimeAndFailuresAreNamed)
{
    CaptureRig rig;
    // Two presses at once: one capture.
    bool first = false;
    // Named: the coroutine reads its captures after the first suspension.
    auto waiting = [&]() -> QCoro::Task<void> {
        co_await rig.screen->capture(0);
        first = true;
    };
    halvo_log::runDetached(waiting());
    EXPECT_TRUE(rig.screen->isBusy());
    EXPECT_FALSE(rig.button(u"captureScreenshot"_qs)->isEnabled());
    EXPECT_FALSE(rig.button(u"captureNewPost"_qs)->isEnabled());
    runTask(rig.screen->capture(0));
    EXPECT_TRUE(QTest::qWaitFor([&] { return first; }));
    EXPECT_EQ(rig.uploads().size(), 2);

    // An empty screenshot uploads nothing.
    rig.view->emptyShots = true;
    runTask(rig.screen->capture(0));
    EXPECT_EQ(rig.uploads().size(), 2);
    EXPECT_EQ(rig.bar(), u"Screenshot fehlgeschlagen (leer)."_qs);
    rig.view->emptyShots = false;

    // The image upload fails: no shot. The manifest fails: the shot stays.
    rig.coordinator.http().onSequence(
        u"POST"_qs, u"/api/talvik/exchange/upload"_qs,
        {testing::ScriptedReply::json(R"({"detail":"disk full"})", 507)});
    runTask(rig.screen->capture(0));
    EXPECT_TRUE(rig.bar().startsWith(u"Upload fehlgeschlagen: "_qs));
    EXPECT_EQ(rig.screen->posts().at(0).shots.size(), 1);
    EXPECT_FALSE(rig.screen->isBusy());
    EXPECT_TRUE(rig.button(u"captureScreenshot"_qs)->isEnabled());
    rig.coordinator.http().onSequence(u"POST"_qs, u"/api/talvik/exchange/upload"_qs,
                                      {testing::ScriptedReply::json(R"({"path":"x"})"),
                                       testing::ScriptedReply::json(R"({"detail":"disk full"})", 507)});
    runTask(rig.screen->capture(0));
    EXPECT_TRUE(rig.bar().startsWith(u"Upload fehlgeschlagen: "_qs));
    EXPECT_EQ(rig.screen->posts().at(0).shots.size(), 2);
}

// A shot whose upload ended without telling whether it arrived is taken
// again under its name: what may have arrived is replaced, not joined by a
// second file.
TEST(WebviewCaptureTest, AShotTakenAgainAfterAnUnknownUploadKeepsItsName)
{
    CaptureRig rig;
    int failed = 0;
    rig.coordinator.http().failWhere(
        [&failed](const testing::RecordedRequest &request) {
            return request.path == u"/api/talvik/exchange/upload"_qs && failed++ == 0;
        },
        testing::ScriptedReply::json(R"({"detail":"gateway time-out"})", 504));
    runTask(rig.screen->capture(0));
    EXPECT_TRUE(rig.bar().startsWith(u"Upload fehlgeschlagen: "_qs));
    ASSERT_EQ(rig.screen->posts().at(0).shots.size(), 0);
    rig.clock.advanceSecs(60);
    runTask(rig.screen->capture(0));
    ASSERT_EQ(rig.uploads().size(), 2);
    EXPECT_EQ(rig.uploads().at(0).filename, u"shot-01-20260304-050607.png"_qs);
    EXPECT_EQ(rig.screen->posts().at(0).shots.size(), 1);
    // The next shot of the post has a name of its own.
    runTask(rig.screen->capture(0));
    ASSERT_EQ(rig.uploads().size(), 4);
    EXPECT_EQ(rig.uploads().at(2).filename, u"shot-02-20260304-050707.png"_qs);
}

TEST(WebviewCaptureTest, AddressBarLoadsWithASchemeAndTheControlsReachTheView)
{
    CaptureRig rig;
    auto *address = rig.screen->findChild<QLineEdit *>(u"captureAddress"_qs);
    EXPECT_EQ(address->text(), u"https://social.example/start"_qs);
    address->setText(u"  news.example/today "_qs);
    emit address->returnPressed();
    address->setText(u"http://plain.example/"_qs);
    emit address->returnPressed();
    EXPECT_EQ(rig.screen->sourceUrl(), u"http://plain.example/"_qs);
    EXPECT_EQ(address->text(), u"http://plain.example/"_qs);
    address->setText(u"   "_qs);
    emit address->returnPressed();
    EXPECT_EQ(rig.view->loaded, (QStringList{u"https://social.example/start"_qs, u"https://news.example/today"_qs,
                                             u"http://plain.example/"_qs}));
    address->setText(u"http://plain.example/"_qs);
    // A history update changes the source, not the field.
    emit rig.view->historyUpdated(QUrl(u"http://plain.example/#2"_qs));
    EXPECT_EQ(rig.screen->sourceUrl(), u"http://plain.example/#2"_qs);
    EXPECT_EQ(address->text(), u"http://plain.example/"_qs);
    rig.screen->findChild<QToolButton *>(u"captureBack"_qs)->click();
    rig.screen->findChild<QToolButton *>(u"captureReload"_qs)->click();
    rig.screen->findChild<QToolButton *>(u"captureHome"_qs)->click();
    EXPECT_EQ(rig.view->backs, 1);
    EXPECT_EQ(rig.view->reloads, 1);
    EXPECT_EQ(rig.homes, 1);
    // The progress bar shows only between 0 and 100.
    emit rig.view->loadProgressed(30);
    EXPECT_TRUE(rig.screen->findChild<QWidget *>(u"captureProgress"_qs)->isVisible());
    emit rig.view->loadProgressed(100);
    EXPECT_FALSE(rig.screen->findChild<QWidget *>(u"captureProgress"_qs)->isVisible());
}

TEST(WebviewCaptureTest, WithoutAWebViewTheScreenSaysSo)
{
    testing::FakeCoordinatorService coordinator;
    kavra_app_tests::ServiceRig fleetApi(coordinator.baseUrl());
    WebCaptureServices services;
    services.api = &fleetApi.service();
    services.webView = [](const QUrl &, QWidget *) -> CaptureWebView * { return nullptr; };
    WebviewCaptureScreen screen(std::move(services));
    EXPECT_NE(screen.findChild<QLabel *>(u"captureUnavailable"_qs), nullptr);
    // Nothing offers a picture: the buttons that take one stay disabled,
    // also once a second post gives "→ Post #1" something to go to.
    screen.findChild<QPushButton *>(u"captureNewPost"_qs)->click();
    for (const char *name : {"captureScreenshot", "capturePrevious"})
        EXPECT_FALSE(screen.findChild<QPushButton *>(QString::fromLatin1(name))->isEnabled()) << name;
    EXPECT_TRUE(screen.findChild<QPushButton *>(u"captureNewPost"_qs)->isEnabled());
    runTask(screen.capture(0));
    EXPECT_TRUE(coordinator.exchangeUploads().isEmpty());
}

TEST(WebviewCaptureTest, Screenshots)
{
    CaptureRig rig;
    runTask(rig.screen->capture(0));
    const QString folder = QStringLiteral(HALVO_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    for (const auto &[width, height] : {std::pair{1280, 800}, std::pair{420, 800}}) {
        rig.screen->resize(width, height);
        ASSERT_TRUE(testing::drainEvents());
        if (auto *bar = halvo_pluggable_ui::MessageBar::current(rig.screen.get()))
            bar->hide();
        EXPECT_TRUE(rig.screen->grab().save(folder + u"/webview-capture-%1.png"_qs.arg(width)));
    }
}
