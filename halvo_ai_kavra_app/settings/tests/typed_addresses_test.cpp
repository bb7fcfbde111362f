// Every place where a user types an address makes it whole the same way: a
// scheme typed wrong is refused with its reason instead of becoming a host
// named after the scheme ("https://https:/vault.example.com"), a service
// address with a user part ("https://vault.example.com@evil.example", whose
// host is evil.example) is refused, a page's and a webhook's as a server's, and a scheme in capitals is still the
// scheme.

#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "feedback_admin/services/feedback_api_client.h"
#include "feedback_admin/views/settings_screen.h"
#include "halvo_ai_kavra_app/coordinator/tests/core_test_support.h"
#include "halvo_ai_kavra_app/settings/views/webview_capture_screen.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "log_admin/views/add_log_server_dialog.h"
#include "pwd_admin/views/add_vault_dialog.h"
#include "testing/fake_coordinator_service.h"
#include "testing/fake_feedback_service.h"
#include "testing/run_task.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

using namespace halvo_ai_kavra_app;

namespace {

// What a place made of a typed address: the address it took (saved, loaded
// or sent), and the text it showed.
struct Taken
{
    std::optional<QString> address;
    QString shown;
};

// A browser that only records what it is told to load.
class RecordingWebView final : public CaptureWebView
{
public:
    using CaptureWebView::CaptureWebView;
    void load(const QUrl &url) override { loaded.append(url.toString()); }
    void reload() override {}
    bool canGoBack() const override { return false; }
    void goBack() override {}
    QCoro::Task<QByteArray> screenshotPng() override { co_return QByteArray(); }

    QStringList loaded;
};

QString shownBar(QWidget *widget)
{
    auto *bar = halvo_pluggable_ui::MessageBar::current(widget);
    return bar ? bar->text() : QString();
}

QString testRowText(QWidget *dialog)
{
    auto *label = dialog->findChild<halvo_pluggable_ui::WrappingText *>(u"testResult"_qs);
    return label && label->isVisibleTo(dialog) ? label->text() : QString();
}

Taken vaultDialogTest(const QString &typed)
{
    pwd_admin::AddVaultDialog dialog(u"Home"_qs, typed, QString());
    dialog.show();
    testing::runTask(dialog.testConnection());
    return {std::nullopt, testRowText(&dialog)};
}

Taken vaultDialogSave(const QString &typed)
{
    pwd_admin::AddVaultDialog dialog(u"Home"_qs, typed, QString());
    dialog.show();
    dialog.save();
    return {dialog.result() ? std::optional(dialog.result()->url) : std::nullopt, testRowText(&dialog)};
}

log_admin::AddLogServerDialog::Initial logServer(const QString &typed)
{
    return {u"Central"_qs, typed, u"halvolog_key"_qs};
}

Taken logDialogTest(const QString &typed)
{
    log_admin::AddLogServerDialog dialog(QString(), logServer(typed));
    dialog.show();
    testing::runTask(dialog.testConnection());
    return {std::nullopt, testRowText(&dialog)};
}

Taken logDialogSave(const QString &typed)
{
    log_admin::AddLogServerDialog dialog(QString(), logServer(typed));
    dialog.show();
    dialog.findChild<QPushButton *>(u"saveButton"_qs)->click();
    return {dialog.input() ? std::optional(dialog.input()->url) : std::nullopt, testRowText(&dialog)};
}

Taken webCapture(const QString &typed)
{
    testing::FakeCoordinatorService coordinator;
    kavra_app_tests::ServiceRig fleetApi(coordinator.baseUrl());
    RecordingWebView *view = nullptr;
    WebCaptureServices services;
    services.api = &fleetApi.service();
    services.webView = [&view](const QUrl &, QWidget *parent) -> CaptureWebView * {
        return view = new RecordingWebView(parent);
    };
    WebviewCaptureScreen screen(std::move(services));
    screen.resize(420, 700);
    screen.show();
    auto *address = screen.findChild<QLineEdit *>(u"captureAddress"_qs);
    address->setText(typed);
    emit address->returnPressed();
    return {view->loaded.isEmpty() ? std::nullopt : std::optional(view->loaded.last()), shownBar(&screen)};
}

Taken feedbackWebhook(const QString &typed)
{
    testing::FakeFeedbackService service;
    feedback_admin::FeedbackSettingsScreen screen(std::make_shared<feedback_admin::FeedbackApiClient>(
        service.baseUrl().toString(), service.managementToken()));
    screen.resize(1280, 800);
    screen.show();
    EXPECT_TRUE(testing::waitUntil([&] { return !screen.isLoadingWebhooks(); }));
    screen.findChild<QLineEdit *>(u"webhooksAppId"_qs)->setText(u"halvo-ai-kavra"_qs);
    screen.findChild<QLineEdit *>(u"webhookUrl"_qs)->setText(typed);
    screen.findChild<QPushButton *>(u"webhooksAdd"_qs)->click();
    const auto posts = [&] { return service.http().requestsTo(u"POST"_qs, u"/api/manage/webhooks"_qs); };
    // A refusal is said in the line under the "+".
    const auto shownLine = [&] {
        auto *line = screen.findChild<QLabel *>(u"webhooksAddFailure"_qs);
        return line && line->isVisibleTo(&screen) ? line->text() : QString();
    };
    // A refused address shows its reason at once; one taken is posted.
    EXPECT_TRUE(testing::waitUntil([&] { return !posts().isEmpty() || !shownLine().isEmpty(); }))
        << "neither posted nor refused";
    if (posts().isEmpty()) {
        const QString shown = shownLine();
        // Refused, and sent nowhere: an address taken after it is the one posted.
        const QString after = u"https://hooks.example.org/after"_qs;
        screen.findChild<QLineEdit *>(u"webhookUrl"_qs)->setText(after);
        screen.findChild<QPushButton *>(u"webhooksAdd"_qs)->click();
        const auto urlOf = [](const testing::RecordedRequest &post) {
            return QString::fromStdString(halvo_base::Json::parse(post.body.toStdString())["url"].get<std::string>());
        };
        EXPECT_TRUE(testing::waitUntil([&] {
            const auto sent = posts();
            return std::any_of(sent.begin(), sent.end(), [&](const auto &post) { return urlOf(post) == after; });
        }));
        QStringList sent;
        for (const auto &post : posts())
            sent << urlOf(post);
        EXPECT_EQ(sent.join(u", "_qs).toStdString(), after.toStdString());
        return {std::nullopt, shown};
    }
    const halvo_base::Json body = halvo_base::Json::parse(posts().last().body.toStdString());
    return {QString::fromStdString(body["url"].get<std::string>()), shownLine()};
}

struct Place
{
    const char *name;
    std::function<Taken(const QString &typed)> enter;
    // Whether the place keeps an address once taken (a probe sends it away
    // and keeps nothing).
    bool keeps;
};

} // namespace

TEST(TypedAddresses, EveryPlaceRefusesASchemeTypedWrongOrAUserPartAndReadsCapitals)
{
    const Place places[] = {
        {"vault dialog, Test Connection", vaultDialogTest, false},
        {"vault dialog, Save", vaultDialogSave, true},
        {"log server dialog, Test Connection", logDialogTest, false},
        {"log server dialog, Save", logDialogSave, true},
        {"web capture address bar", webCapture, true},
        {"feedback webhook", feedbackWebhook, true},
    };
    // The text typed and the reason shown (a part of it).
    const struct
    {
        QString typed;
        QString reason;
    } refused[] = {
        {u"https:/vault.example.com"_qs, u"://"_qs},
        {u"http:/vault.example.com"_qs, u"://"_qs},
        {u"HTTPS:/vault.example.com"_qs, u"://"_qs},
        {u"https:vault.example.com"_qs, u"://"_qs},
        {u"https//vault.example.com"_qs, u"scheme"_qs},
        {u"http//vault.example.com:8443"_qs, u"scheme"_qs},
        {u"ftp://vault.example.com"_qs, u"https://"_qs},
    };
    for (const Place &place : places) {
        for (const auto &c : refused) {
            SCOPED_TRACE(std::string(place.name) + ": " + c.typed.toStdString());
            const Taken taken = place.enter(c.typed);
            EXPECT_EQ(taken.address, std::nullopt);
            EXPECT_TRUE(taken.shown.contains(c.reason)) << taken.shown.toStdString();
        }
        {
            // The field would read vault.example.com; the host is the one after "@".
            SCOPED_TRACE(std::string(place.name) + ": a user part");
            const Taken taken = place.enter(u"https://vault.example.com@127.0.0.1:9"_qs);
            EXPECT_EQ(taken.address, std::nullopt);
            EXPECT_TRUE(taken.shown.contains(u"user name"_qs) && taken.shown.contains(u"127.0.0.1"_qs))
                << taken.shown.toStdString();
        }
        if (!place.keeps)
            continue;
        SCOPED_TRACE(place.name);
        EXPECT_EQ(place.enter(u"HTTP://vault.example.com"_qs).address, u"http://vault.example.com"_qs);
        EXPECT_EQ(place.enter(u" vault.example.com"_qs).address, u"https://vault.example.com"_qs);
    }
}
