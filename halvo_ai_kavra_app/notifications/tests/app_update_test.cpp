#include "halvo_ai_kavra_app/notifications/app_update_notifier.h"
#include "testing/fake_http_service.h"
#include "testing/run_task.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using halvo_ai_kavra_app::AppUpdateInfo;
using halvo_ai_kavra_app::AppUpdateNotifier;
using testing::FakeHttpService;
using testing::runTask;
using testing::ScriptedReply;
using testing::waitUntil;

namespace {

std::optional<QString> text(const char *value)
{
    return value ? std::optional<QString>(QString::fromUtf8(value)) : std::nullopt;
}

} // namespace

TEST(AppUpdateInfo, AnUpdateIsAPublishedCommitThatIsNeitherTheRunningOneNorAFormOfIt)
{
    struct Case
    {
        const char *current;
        const char *latest;
        bool update;
    };
    const Case cases[] = {
        {"3f2a9c1", "3f2a9c1d4e5b6a7980", false}, // short form of the published revision
        {"3f2a9c1d4e5b6a7980", "3f2a9c1", false}, // the other way round
        {"3f2a9c1", "3f2a9c1", false},
        {"3f2a9c1", "8b0e442", true},
        {"3f2a9c1d", "3f2a9c1e", true},
        {nullptr, "8b0e442", false}, // a build without a commit never offers one
        {"", "8b0e442", false},
        {"3f2a9c1", nullptr, false}, // a record without a commit neither
        {"3f2a9c1", "", false},
    };
    for (const Case &c : cases) {
        const AppUpdateInfo info{text(c.current), text(c.latest), std::nullopt};
        EXPECT_EQ(info.updateAvailable(), c.update)
            << (c.current ? c.current : "<none>") << " / " << (c.latest ? c.latest : "<none>");
    }

    const AppUpdateInfo published{text("a"), text("b"), text("2024-05-01")};
    EXPECT_EQ(published.copyWith(), published);
    EXPECT_EQ(published.copyWith(u"c"_qs), (AppUpdateInfo{text("c"), text("b"), text("2024-05-01")}));
}

TEST(AppUpdateNotifier, ReadsTheInstallSitesRecordAtOnceAndKeepsItWhenALaterReadFails)
{
    FakeHttpService site;
    site.onSequence(u"GET"_qs, u"/version.json"_qs,
                    {ScriptedReply::json(R"({"commit":"  8b0e442  ","built_at":"2024-05-01T10:00:00Z","tag":"x"})"),
                     ScriptedReply::json(R"({"detail":"gone"})", 404), ScriptedReply::json("[1, 2]"),
                     ScriptedReply::text("<html>"), ScriptedReply::json(R"({"built_at":"2024-06-01"})")});
    AppUpdateNotifier notifier(site.baseUrl().toString() + u"/"_qs, u"3f2a9c1"_qs);
    // Nothing is read before the maker has seen the first state.
    EXPECT_EQ(notifier.state(), (AppUpdateInfo{u"3f2a9c1"_qs, std::nullopt, std::nullopt}));
    EXPECT_TRUE(site.requests().isEmpty());

    QSignalSpy changed(&notifier, &AppUpdateNotifier::changed);
    ASSERT_TRUE(waitUntil([&] { return changed.size() == 1; }));
    const AppUpdateInfo read{u"3f2a9c1"_qs, u"8b0e442"_qs, u"2024-05-01T10:00:00Z"_qs};
    EXPECT_EQ(notifier.state(), read);
    EXPECT_TRUE(notifier.state().updateAvailable());
    const auto request = site.lastRequest();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->path, u"/version.json"_qs);
    EXPECT_FALSE(request->hasHeader("Authorization"));

    // A 404, a list and a page that is no JSON keep the record in force.
    for (int i = 0; i < 3; ++i) {
        runTask(notifier.refresh());
        EXPECT_EQ(notifier.state(), read) << i;
    }
    EXPECT_EQ(changed.size(), 1);
    // A record without a commit offers no update.
    runTask(notifier.refresh());
    EXPECT_EQ(notifier.state(), (AppUpdateInfo{u"3f2a9c1"_qs, std::nullopt, u"2024-06-01"_qs}));
    EXPECT_FALSE(notifier.state().updateAvailable());
}

TEST(AppUpdateNotifier, AStalledSiteIsGivenUpAfterTheLimitAndReadsNeverOverlap)
{
    FakeHttpService site;
    ScriptedReply slow = ScriptedReply::json(R"({"commit":"8b0e442"})");
    slow.delayMs = 30000;
    site.on(u"GET"_qs, u"/version.json"_qs, slow);
    AppUpdateNotifier notifier(site.baseUrl().toString(), u"3f2a9c1"_qs);
    notifier.setRequestTimeout(std::chrono::milliseconds(150));

    ASSERT_TRUE(waitUntil([&] { return notifier.isRefreshing(); }));
    runTask(notifier.refresh()); // returns at once while the read runs
    // Given up long before the site would answer (30 s).
    ASSERT_TRUE(waitUntil([&] { return !notifier.isRefreshing(); }, std::chrono::seconds(10)));
    EXPECT_EQ(site.requests().size(), 1);
    EXPECT_EQ(notifier.state(), (AppUpdateInfo{u"3f2a9c1"_qs, std::nullopt, std::nullopt}));
    // The timer goes on reading.
    notifier.setRefreshInterval(std::chrono::milliseconds(10));
    EXPECT_TRUE(waitUntil([&] { return site.requests().size() >= 2; }));
}
