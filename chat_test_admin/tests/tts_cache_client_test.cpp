#include "chat_test_admin/models/record_fields.h"
#include "chat_test_admin/services/tts_cache_client.h"
#include "platform/net/api_call.h"
#include "testing/fake_http_service.h"
#include "testing/fake_tts_cache_service.h"
#include "testing/run_task.h"

#include <gtest/gtest.h>

using namespace chat_test_admin;
using halvo_base::Json;
using testing::RecordedRequest;
using testing::runTask;
using testing::ScriptedReply;

TEST(TtsCacheClient, UrlsHeadersAndTheOrderOfALoad)
{
    testing::FakeHttpService service;
    service.on(u"GET"_qs, u"/api/artifacts"_qs, ScriptedReply::json(R"({"artifacts":[{"locale":"en"}]})"));
    service.on(u"GET"_qs, u"/api/stats"_qs, ScriptedReply::json(R"({"total_count":7})"));
    for (const QString &suffix : {QString(), u"/"_qs}) {
        const TtsCacheClient client(service.baseUrl().toString() + suffix, u"halvotts_0123"_qs);
        for (const auto &[locale, query] : {std::pair{u"all"_qs, QString()}, {u"en"_qs, u"locale=en"_qs}}) {
            service.clearRequests();
            const TtsCacheSnapshot snapshot = runTask(client.load(locale));
            EXPECT_EQ(snapshot.artifacts.size(), 1);
            EXPECT_EQ(ttsCachedCountText(snapshot.stats), u"7 cached"_qs);
            const auto &requests = service.requests();
            ASSERT_EQ(requests.size(), 2);
            EXPECT_EQ(requests.at(0).rawPath, u"/api/artifacts"_qs);
            EXPECT_EQ(requests.at(0).rawQuery, query);
            EXPECT_EQ(requests.at(1).rawPath, u"/api/stats"_qs);
            EXPECT_EQ(requests.at(1).rawQuery, QString());
            for (const RecordedRequest &request : requests) {
                EXPECT_EQ(request.header("Authorization"), QByteArray("Bearer halvotts_0123"));
                EXPECT_EQ(request.header("Content-Type"), QByteArray("application/json"));
            }
        }
    }
}

TEST(TtsCacheClient, FailuresAndMissingKeys)
{
    testing::FakeTtsCacheService fake(u"halvotts_right"_qs);
    fake.addSampleData();
    EXPECT_EQ(runTask(TtsCacheClient(fake.baseUrl().toString(), u"halvotts_right"_qs).load(u"de-CH"_qs)).artifacts.size(), 2);
    try {
        runTask(TtsCacheClient(fake.baseUrl().toString(), u"halvotts_wrong"_qs).load(u"all"_qs));
        ADD_FAILURE() << "a 401 did not fail";
    } catch (const TtsCacheException &error) {
        EXPECT_EQ(error.statusCode(), 401);
        EXPECT_EQ(QString::fromUtf8(error.what()), u"TTS cache request failed (401): {\"detail\":\"invalid service key\"}"_qs);
    }

    testing::FakeHttpService service;
    service.onSequence(u"GET"_qs, u"/api/artifacts"_qs,
                       {ScriptedReply::json(R"({})"), ScriptedReply::json(R"({"artifacts":["x"]})")});
    service.on(u"GET"_qs, u"/api/stats"_qs, ScriptedReply::json(R"({"total_count":null})"));
    const TtsCacheClient client(service.baseUrl().toString(), u"k"_qs);
    const TtsCacheSnapshot empty = runTask(client.load(u"all"_qs));
    EXPECT_TRUE(empty.artifacts.isEmpty());
    EXPECT_EQ(ttsCachedCountText(empty.stats), u"0 cached"_qs);
    EXPECT_THROW(runTask(client.load(u"all"_qs)), ChatTestFormatException);
    // The statistics of a failed load are never asked for.
    EXPECT_EQ(service.requestsTo(u"GET"_qs, u"/api/stats"_qs).size(), 1);
}

TEST(TtsCacheClient, CardTexts)
{
    const struct
    {
        Json artifact;
        const char *subtitle;
    } cases[] = {
        {Json{{"locale", "en"}, {"duration_ms", 1234}, {"created_at", "2025-03-01T08:00:00Z"}}, "en · 1.2s · 2025-03-01"},
        {Json{{"duration_ms", 61000}}, " · 61.0s"},
        {Json{{"locale", "fr-CH"}, {"created_at", "2025-03-0"}}, "fr-CH"},
        {Json{{"created_at", "2025-03-01"}}, " · 2025-03-01"},
        {Json{{"locale", 3}, {"duration_ms", "12"}}, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ttsArtifactSubtitle(c.artifact), QString::fromUtf8(c.subtitle)) << c.artifact.dump();
    EXPECT_EQ(ttsArtifactTitle(Json{{"text_original", std::string(80, 'a')}}), QString(80, u'a'));
    EXPECT_EQ(ttsArtifactTitle(Json{{"text_original", std::string(81, 'a')}}), QString(80, u'a') + u"..."_qs);
}
