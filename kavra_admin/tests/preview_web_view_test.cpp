/*
 * Loads a real page from a local TLS host into the Chromium web view of a PreviewsScreen and
 * follows what the page posts, through the bridge signal and into the uploaded log. A fake
 * coordinator lists one listener whose hostname is that host, which leads the screen to build the
 * view. The engine's settings are made during static initialisation; the test then waits in turn
 * for the tile, the page's message and the script that runs after the load.
 */
#include "halvo_log/fakes/scoped_error_reporter.h"
#include "kavra_admin/services/kavra_api_client.h"
#include "kavra_admin/services/preview_host_client.h"
#include "kavra_admin/views/preview_body.h"
#include "kavra_admin/views/previews_screen.h"
#include "kavra_admin/webview/preview_web_view.h"
#include "platform/fakes/fake_platform.h"
#include "testing/fake_coordinator_service.h"
#include "testing/run_task.h"
#include "testing/test_certificates.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <gtest/gtest.h>

#include <unistd.h>

using halvo_base::Json;
using namespace kavra_admin;
using testing::FakeCoordinatorService;
using testing::FakeHttpService;
using testing::ScriptedReply;
using testing::TestCertificates;
using testing::waitUntil;

namespace {

// Before the application exists: Chromium refuses to start its sandbox as
// root, so this test process (never the program) runs without it there.
const bool prepared = [] {
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    // Qt needs this attribute set before the application object is made. An initialiser at
    // namespace scope runs early enough for that, and for the environment variables above.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();

TEST(PreviewWebView, HtmlPreviewLoadsOverTlsWithTheHeaderAndTheBridge)
{
    ASSERT_TRUE(prepared);
    const TestCertificates certificates = TestCertificates::make();
    FakeHttpService host(certificates.serverConfiguration());
    // The page posts one message as soon as its script is parsed, with no user action needed.
    ScriptedReply page = ScriptedReply::text(
        "<!doctype html><html><body><h1>Build status</h1>"
        "<script>halvoOperatorFeedback.postMessage({kind: 'hello', from: 'page'});</script>"
        "</body></html>");
    page.headers = {{"Content-Type", "text/html; charset=utf-8"}};
    host.on(u"GET"_qs, u"/"_qs, page);
    const QString hostname = u"localhost:%1"_qs.arg(host.port());

    FakeCoordinatorService fleet;
    // The listener's type is exactly "text/html", which selects the web view; with a charset added
    // it would be shown as plain text. The charset in the page's own Content-Type header has no
    // such effect.
    fleet.setPreviewPorts(u"talvik"_qs,
                          Json{{"pool_first", 3000},
                               {"pool_last", 3009},
                               {"listeners", Json::array({Json{{"port", 3000},
                                                               {"hostname", hostname.toStdString()},
                                                               {"pid", 77},
                                                               {"command", "vite"},
                                                               {"user", "agent"},
                                                               {"mime", "text/html"}}})}});
    FakeHttpService logService;
    halvo_log::ScopedErrorReporter reporter(logService);
    platform::FakePlatform platform;
    PreviewScreenServices services;
    services.client = std::make_shared<KavraApiClient>(fleet.baseUrl().toString(), u"k"_qs);
    services.hosts = std::make_shared<PreviewHostClient>(QList<QSslCertificate>{certificates.authority});
    services.clipboard = platform.clipboard;
    // The factory is handed the host client at this moment, so services.hosts has to be filled
    // before.
    services.webView = previewWebViewFactory(services.hosts);

    PreviewsScreen screen(services, u"talvik"_qs);
    screen.resize(1000, 700);
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return screen.tileBodies().size() == 1; }));
    // The cast gives null when the tile picked another kind of view.
    auto *view = qobject_cast<PreviewWebView *>(screen.tileBodies().first()->view());
    ASSERT_TRUE(view) << "text/html is not shown in the web view";
    QSignalSpy messages(view, &PreviewWebView::bridgeMessage);
    // The long limit leaves time for the browser engine to start.
    ASSERT_TRUE(waitUntil([&] { return messages.count() >= 1; }, std::chrono::seconds(60)));
    EXPECT_EQ(messages.count(), 1);
    // The posted object arrives wrapped in an array and with its keys in alphabetical order,
    // "from" before "kind", although the page wrote "kind" first.
    EXPECT_EQ(messages.first().first().toString(), uR"([{"from":"page","kind":"hello"}])"_qs);

    const auto pages = host.requestsTo(u"GET"_qs, u"/"_qs);
    ASSERT_FALSE(pages.isEmpty());
    EXPECT_EQ(pages.first().header("X-Dev-Mode"), "1");
    // The body renders the page itself: no raw fetch, no event stream.
    EXPECT_TRUE(host.requestsTo(u"GET"_qs, u"/raw"_qs).isEmpty());
    EXPECT_TRUE(host.requestsTo(u"GET"_qs, u"/events"_qs).isEmpty());

    // The shipped long-press script runs after the load.
    std::optional<QString> installed;
    // runJavaScript answers later through its callback, so the wait below polls. This flag keeps
    // it from piling up questions while one is open.
    bool asking = false;
    ASSERT_TRUE(waitUntil([&] {
        // Asked again once the page has answered the last question.
        if (!asking) {
            asking = true;
            view->page()->runJavaScript(u"String(window.__halvoLongPress === true)"_qs, [&](const QVariant &value) {
                installed = value.toString();
                asking = false;
            });
        }
        // An empty optional equals no string, so the wait goes on until the page has answered
        // "true"; a flag not yet set in the page answers "false".
        return installed == u"true"_qs;
    }, std::chrono::seconds(20)));

    const auto entries = reporter.uploadedEntries();
    const auto fired = std::count_if(entries.begin(), entries.end(), [&](const Json &entry) {
        return entry.value("source", "") == "preview.long_press" && entry.value("event", "") == "fired"
               && entry.dump().find(hostname.toStdString()) != std::string::npos
               && entry.dump().find("hello") != std::string::npos;
    });
    // One posted message makes one log entry, which names the host and carries the posted text.
    EXPECT_EQ(fired, 1) << Json(entries).dump();
}

} // namespace
