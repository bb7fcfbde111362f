// Every service client against a server that never answers, trickles, floods
// or nests its JSON beyond reason: each call ends in the client's own error
// within its bounds, and nothing crashes.

#include "chat_test_admin/models/record_fields.h"
#include "chat_test_admin/services/chat_test_api_client.h"
#include "chat_test_admin/services/tts_cache_client.h"
#include "feedback_admin/models/report.h"
#include "feedback_admin/services/feedback_api_client.h"
#include "feedback_admin/services/feedback_api_exception.h"
#include "gateway_admin/services/gateway_http_client.h"
#include "halvo_ai_kavra_app/coordinator/services/kavra_api_service.h"
#include "halvo_ai_kavra_app/voice/services/speech_to_text_client.h"
#include "halvo_attention/models/attention_enums.h"
#include "halvo_attention/services/halvo_attention_client.h"
#include "halvo_auth/models/record_reading.h"
#include "halvo_auth/services/auth_api_client.h"
#include "halvo_auth/services/auth_api_exception.h"
#include "halvo_feedback/services/feedback_uploader.h"
#include "halvo_pwd_manager/crypto/crypto_errors.h"
#include "halvo_pwd_manager/services/pwd_api_client.h"
#include "kavra_admin/services/kavra_api_client.h"
#include "kavra_admin/services/kavra_api_exception.h"
#include "kavra_admin/services/preview_host_client.h"
#include "log_admin/services/log_api_client.h"
#include "log_admin/services/log_api_exception.h"
#include "platform/net/api_call.h"
#include "testing/misbehaving_http_server.h"
#include "testing/run_task.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

using testing::MisbehavingHttpServer;
using Behaviour = testing::MisbehavingHttpServer::Behaviour;
using namespace std::chrono_literals;

namespace {

// A client that reports failure as an empty result instead of an exception.
struct NoAnswer
{
};

template <typename E>
bool holds(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const E &) {
        return true;
    } catch (...) {
        return false;
    }
}

template <typename... Own>
bool isOneOf(const std::exception_ptr &error)
{
    return (holds<Own>(error) || ...);
}

QString describe(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (const NoAnswer &) {
        return u"no answer"_qs;
    } catch (...) {
        return u"something that is not an exception"_qs;
    }
}

struct ClientCase
{
    const char *client;
    // Makes one ordinary call of the client against `base`; returns only
    // when the call succeeded.
    std::function<QCoro::Task<void>(QString base)> call;
    // Whether a failure is this client's own error.
    std::function<bool(const std::exception_ptr &)> ownError;
    // Whether the client reads its answer as JSON (a text or bytes client
    // may take a deeply nested body as it is).
    bool readsJson = true;
};

const std::vector<ClientCase> &clientCases()
{
    static const std::vector<ClientCase> cases{
        {"fleet (KavraApiClient)",
         [](QString base) -> QCoro::Task<void> {
             kavra_admin::KavraApiClient client(base, u"key"_qs);
             co_await client.listMachines();
         },
         isOneOf<kavra_admin::KavraApiTransportException, kavra_admin::KavraApiFormatException>},
        {"coordinator (KavraApiService)",
         [](QString base) -> QCoro::Task<void> {
             halvo_ai_kavra_app::KavraApiServiceSettings settings;
             settings.baseUrl = base;
             halvo_ai_kavra_app::KavraApiService service(settings);
             co_await service.listMachines();
         },
         isOneOf<halvo_ai_kavra_app::KavraApiServiceException>},
        {"auth (AuthApiClient)",
         [](QString base) -> QCoro::Task<void> {
             halvo_auth::AuthApiClient client(base);
             co_await client.getMe(u"token"_qs);
         },
         isOneOf<halvo_auth::AuthTransportException, halvo_auth::AuthFormatException>},
        {"attention (HalvoAttentionClient)",
         [](QString base) -> QCoro::Task<void> {
             halvo_attention::HalvoAttentionClient client{halvo_attention::HalvoAttentionConfig(base)};
             co_await client.items().list(halvo_attention::UrgencyLevel::urgent);
         },
         // Transport failures pass as the platform's error, by the client's design.
         isOneOf<platform::ApiError, halvo_attention::AttentionFormatException>},
        {"gateway (GatewayHttpClient)",
         [](QString base) -> QCoro::Task<void> {
             gateway_admin::GatewayHttpClient client(base, u"key"_qs);
             co_await client.get(u"/api/admin/agents/pending"_qs);
         },
         isOneOf<platform::ApiError>},
        {"vault (PwdApiClient)",
         [](QString base) -> QCoro::Task<void> {
             halvo_pwd_manager::PwdApiClient client(base);
             co_await client.getSalt(u"a@example.org"_qs);
         },
         isOneOf<platform::ApiError, halvo_pwd_manager::PwdTypeError>},
        {"feedback uploader (FeedbackUploader)",
         [](QString base) -> QCoro::Task<void> {
             halvo_feedback::FeedbackUploader uploader(base, u"app"_qs);
             if (!co_await uploader.createDraftReport())
                 throw NoAnswer{};
         },
         isOneOf<NoAnswer>},
        {"feedback management (FeedbackApiClient)",
         [](QString base) -> QCoro::Task<void> {
             feedback_admin::FeedbackApiClient client(base, u"token"_qs);
             co_await client.listReports();
         },
         isOneOf<feedback_admin::FeedbackTransportException, feedback_admin::FeedbackTypeError>},
        {"feedback asset download (FeedbackApiClient)",
         [](QString base) -> QCoro::Task<void> {
             feedback_admin::FeedbackApiClient client(base, u"token"_qs);
             co_await client.getAsset(u"shots/a.png"_qs);
         },
         isOneOf<feedback_admin::FeedbackTransportException>, false},
        {"log query (LogApiClient)",
         [](QString base) -> QCoro::Task<void> {
             log_admin::LogApiClient client(base, u"key"_qs);
             co_await client.queryLogs({}, {}, 0, {});
         },
         isOneOf<log_admin::LogTransportException, log_admin::LogFormatException>},
        {"chat test (ChatTestApiClient)",
         [](QString base) -> QCoro::Task<void> {
             chat_test_admin::ChatTestApiClient client(base);
             co_await client.listDefinitions(std::nullopt);
         },
         isOneOf<platform::ApiError, chat_test_admin::ChatTestFormatException>},
        {"tts cache (TtsCacheClient)",
         [](QString base) -> QCoro::Task<void> {
             chat_test_admin::TtsCacheClient client(base, u"key"_qs);
             co_await client.listArtifacts(u"all"_qs);
         },
         isOneOf<platform::ApiError, chat_test_admin::ChatTestFormatException>},
        {"preview host (PreviewHostClient)",
         [](QString base) -> QCoro::Task<void> {
             kavra_admin::PreviewHostClient client;
             co_await client.fetchText(QUrl(base + u"/raw"_qs));
         },
         isOneOf<kavra_admin::PreviewTransportException>, false},
        {"speech to text (SpeechToTextClient)",
         [](QString base) -> QCoro::Task<void> {
             halvo_ai_kavra_app::SpeechToTextClient client(base);
             co_await client.transcribe("audio", u"key"_qs);
         },
         isOneOf<halvo_ai_kavra_app::SpeechToTextException>},
    };
    return cases;
}

struct Outcome
{
    bool done = false;
    std::exception_ptr error;
};

QCoro::Task<void> recordOutcome(const ClientCase &row, QString base, std::shared_ptr<Outcome> outcome)
{
    try {
        co_await row.call(std::move(base));
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
}

} // namespace

// The defaults are shortened for the test: a call that ignored them would
// run into the wait's limit (the real defaults are a minute and more, and a
// trickle or a silent server without them never ends).
TEST(ServiceBounds, EveryClientEndsInItsOwnErrorWithinItsBounds)
{
    const platform::ScopedDefaultBounds shortBounds({2s, 2s, 3s, 1024 * 1024});
    const struct
    {
        const char *name;
        Behaviour behaviour;
    } servers[] = {
        {"never answers", Behaviour::NeverAnswers},
        {"trickles a byte a second", Behaviour::Trickles},
        {"sends 100 MiB", Behaviour::Floods},
        {"nests its JSON 100,000 levels", Behaviour::NestsDeeply},
    };
    // Kept to the end: a call that did not end is not cut off in the middle.
    std::vector<QCoro::Task<void>> calls;
    for (const auto &server : servers) {
        SCOPED_TRACE(server.name);
        MisbehavingHttpServer service(server.behaviour);
        const QString base = service.baseUrl().toString();
        // All clients at once: each call is bounded on its own.
        std::vector<std::shared_ptr<Outcome>> outcomes;
        for (const ClientCase &row : clientCases()) {
            outcomes.push_back(std::make_shared<Outcome>());
            calls.push_back(recordOutcome(row, base, outcomes.back()));
        }
        EXPECT_TRUE(testing::waitUntil(
            [&] { return std::all_of(outcomes.begin(), outcomes.end(), [](const auto &o) { return o->done; }); }, 40s))
            << "a call did not end within 40 s";
        for (size_t i = 0; i < outcomes.size(); ++i) {
            const ClientCase &row = clientCases().at(i);
            SCOPED_TRACE(row.client);
            const Outcome &outcome = *outcomes.at(i);
            if (!outcome.done) {
                ADD_FAILURE() << "the call did not end";
                continue;
            }
            if (server.behaviour == Behaviour::NestsDeeply && !row.readsJson)
                continue; // a body it does not read as JSON
            if (!outcome.error) {
                ADD_FAILURE() << "the call succeeded";
                continue;
            }
            EXPECT_TRUE(row.ownError(outcome.error)) << describe(outcome.error).toStdString();
        }
        if (server.behaviour == Behaviour::Floods) {
            // Each client stopped reading at its cap instead of taking it all.
            EXPECT_LT(service.largestBodySent(), MisbehavingHttpServer::kFloodBytes / 2);
        }
    }
}
