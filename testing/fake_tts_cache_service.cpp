/*
 * Answers HTTP requests for cached speech audio from a list held in memory. The constructor hooks
 * handle() into the HTTP service, and each request then passes the method check, the key check and
 * the path match in that order. Both routes read the list that addArtifact() fills, so whatever a
 * test adds shows up in the next answer.
 */
#include "testing/fake_tts_cache_service.h"

#include "testing/json_reply.h"

#include <QUrlQuery>

namespace testing {
namespace {
using Json = FakeTtsCacheService::Json;
}

FakeTtsCacheService::FakeTtsCacheService(QString apiKey, QObject *parent)
    : QObject(parent)
    , m_apiKey(std::move(apiKey))
{
    m_http.onAny([this](const RecordedRequest &request) { return handle(request); });
}

FakeTtsCacheService::~FakeTtsCacheService() = default;

void FakeTtsCacheService::addArtifact(Json artifact)
{
    // An id given by the caller stays as it is. Otherwise it comes from the list size: with two
    // artifacts stored, the next becomes "tts-3".
    if (!artifact.contains("id"))
        artifact["id"] = "tts-" + std::to_string(m_artifacts.size() + 1);
    m_artifacts.append(std::move(artifact));
}

ScriptedReply FakeTtsCacheService::handle(const RecordedRequest &request)
{
    // The method is checked before the key, so a POST without a key gets 405, not 401.
    if (request.method != u"GET")
        return jsonReply(Json{{"detail", "method not allowed"}}, 405);
    // With an empty configured key every GET is refused, even one that sends a bare "Bearer ".
    if (m_apiKey.isEmpty() || request.header("Authorization") != "Bearer " + m_apiKey.toUtf8())
        return jsonReply(Json{{"detail", "invalid service key"}}, 401);
    if (request.path == u"/api/artifacts") {
        const QString locale = request.query().queryItemValue(u"locale"_qs, QUrl::FullyDecoded);
        Json artifacts = Json::array();
        for (const Json &artifact : m_artifacts) {
            // An artifact without a locale reads as "", so it is listed only when no locale is
            // asked for.
            if (locale.isEmpty() || artifact.value("locale", "") == locale.toStdString())
                artifacts.push_back(artifact);
        }
        return jsonReply(Json{{"artifacts", artifacts}});
    }
    if (request.path == u"/api/stats") {
        qint64 bytes = 0;
        // An artifact without "size_bytes" counts in the total number but adds 0 bytes.
        for (const Json &artifact : m_artifacts)
            bytes += artifact.value("size_bytes", qint64(0));
        return jsonReply(Json{{"total_count", m_artifacts.size()}, {"total_bytes", bytes}});
    }
    return jsonReply(Json{{"detail", "not found"}}, 404);
}

void FakeTtsCacheService::addSampleData()
{
    const struct
    {
        const char *locale;
        const char *text;
        int durationMs;
        const char *created;
    } samples[] = {
        {"de-CH", "Grüezi! Wie kann ich Ihnen bei Ihrem Projekt helfen?", 3120, "2025-03-01T08:12:00Z"},
        {"de-CH", "Können Sie mir ein Foto der Küche schicken, damit ich die Masse besser einschätzen kann? "
                  "Ein Bild von der Seite reicht.", 7480, "2025-03-02T10:03:00Z"},
        {"fr-CH", "Bonjour ! Quelle est la surface de votre jardin ?", 2890, "2025-03-03T09:01:00Z"},
        {"it-CH", "Buongiorno! Di quale stanza vuole parlare oggi?", 2650, "2025-03-04T11:02:00Z"},
        {"en", "Thanks, I have everything I need for the quote.", 2310, "2025-03-05T12:04:00Z"},
    };
    for (const auto &sample : samples) {
        // No id is given, so addArtifact() numbers the samples. The size follows from the duration
        // at 16 bytes per millisecond: 3120 ms gives 49920 bytes.
        addArtifact(Json{{"text_original", sample.text},
                         {"locale", sample.locale},
                         {"duration_ms", sample.durationMs},
                         {"size_bytes", sample.durationMs * 16},
                         {"created_at", sample.created}});
    }
}

} // namespace testing
