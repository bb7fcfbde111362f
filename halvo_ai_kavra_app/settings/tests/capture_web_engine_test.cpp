#include "halvo_ai_kavra_app/coordinator/tests/core_test_support.h"
#include "halvo_ai_kavra_app/settings/views/webview_capture_screen.h"
#include "testing/fake_coordinator_service.h"
#include "testing/run_task.h"
#include "testing/stand_in/stand_in_settings.h"

#include <QDir>
#include <QTest>
#include <gtest/gtest.h>

#include <unistd.h>

extern "C" halvo_ai_kavra_app::CaptureWebView *halvo_create_capture_web_view(const QUrl &start, QWidget *parent);

using namespace halvo_ai_kavra_app;

namespace {

// Before the application exists: Chromium refuses to start its sandbox as
// root, so this test process (never the program) runs without it there.
const bool captureEnginePrepared = [] {
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();

} // namespace

// The real browser on the stand-in's page: it sends the fixed user agent,
// reports the load, and its screenshot goes up as a PNG.
TEST(CaptureWebEngineTest, LoadsThePageWithTheFixedAgentAndCapturesIt)
{
    ASSERT_TRUE(captureEnginePrepared);
    testing::FakeHttpService site;
    const QString start = testing::seedStandInCapturePage(site);
    testing::FakeCoordinatorService coordinator;
    kavra_app_tests::ServiceRig fleetApi(coordinator.baseUrl());
    WebCaptureServices services;
    services.api = &fleetApi.service();
    services.startUrl = start;
    services.webView = &halvo_create_capture_web_view;
    WebviewCaptureScreen screen(std::move(services));
    screen.resize(1280, 800);
    screen.show();
    ASSERT_NE(screen.webView(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.loadProgress() >= 1.0; }, 30000));
    ASSERT_FALSE(site.requests().isEmpty());
    EXPECT_EQ(site.requests().first().header("User-Agent"), QByteArray(web_capture::kUserAgent));
    EXPECT_EQ(screen.sourceUrl(), start);
    QTest::qWait(500); // the first frame of the page

    testing::runTask(screen.capture(0));
    ASSERT_EQ(coordinator.exchangeUploads().size(), 2);
    const QByteArray png = coordinator.exchangeUploads().first().bytes;
    EXPECT_TRUE(png.startsWith("\x89PNG"));
    EXPECT_GT(png.size(), 1000);

    EXPECT_EQ(coordinator.exchangeUploads().at(1).filename, u"manifest.json"_qs);
    const QString folder = QStringLiteral(HALVO_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    EXPECT_TRUE(screen.grab().save(folder + u"/webview-capture-xvfb-1280.png"_qs));
    screen.resize(420, 800);
    QTest::qWait(1500); // the page lays itself out for the narrow width
    EXPECT_TRUE(screen.grab().save(folder + u"/webview-capture-xvfb-420.png"_qs));
}
