/*
 * Reads the audio cache of the text-to-speech service and words its entries for the cache view.
 * The client's methods only hand the shared connection to free coroutines, which add the key, send
 * the request and check the answer. Artifacts stay raw JSON, and the text functions at the end
 * pick out the fields they need, so an odd field does not have to be dealt with while the list is
 * loading.
 */
#include "chat_test_admin/services/tts_cache_client.h"

#include "chat_test_admin/models/chat_test_texts.h"
#include "chat_test_admin/models/record_fields.h"
#include "platform/net/api_call.h"
#include "platform/net/http.h"

#include <QNetworkAccessManager>

namespace chat_test_admin {

using halvo_base::Json;
using platform::ApiFailure;
using platform::ApiPolicy;
using platform::ApiRequest;

namespace detail {

// Held by the client and by each running call, so address, key and network access last until the
// final holder is done.
struct TtsCacheConnection
{
    QString baseUrl;
    QString apiKey;
    platform::OwnedNetworkAccess nam;
};

} // namespace detail

namespace {

using TtsConnectionPtr = std::shared_ptr<detail::TtsCacheConnection>;

ApiPolicy ttsPolicy()
{
    ApiPolicy policy;
    policy.accepts = [](const platform::HttpResponse &response) { return response.status < 400; };
    // Returning without a throw leaves failures other than a refused status to the request layer.
    policy.raise = [](const ApiFailure &failure) {
        if (failure.kind == platform::ApiFailureKind::Status)
            throw TtsCacheException(failure.status(), platform::responseText(failure.response), failure.reason);
    };
    return policy;
}

QCoro::Task<Json> fetchTtsObject(TtsConnectionPtr connection, ApiRequest request)
{
    request.contentType = "application/json";
    request.withBearer(connection->apiKey);
    // Both settings are required here, although the constructor accepts empty ones; a client
    // without them can be made, but its calls are refused.
    request.refuseUnless(!connection->baseUrl.isEmpty() && !connection->apiKey.isEmpty(),
                         u"the text-to-speech service is not configured"_qs);
    const ApiPolicy policy = ttsPolicy();
    const platform::HttpResponse response = co_await platform::callApi(*connection->nam, connection->baseUrl,
                                                                       request, policy);
    co_return platform::responseObject(response, request, policy);
}

} // namespace

// The exception carries two wordings: what() holds the status and the whole body, while the worded
// failure is built from the status and reason without the body.
TtsCacheException::TtsCacheException(int statusCode, const QString &body, const QString &reason)
    : std::runtime_error(u"TTS cache request failed (%1): %2"_qs.arg(statusCode).arg(body).toStdString())
    , platform::WordedFailure(platform::statusWords(statusCode, reason),
                              platform::statusOutcomeUnknown(statusCode))
    , m_statusCode(statusCode)
    , m_body(body)
{
}

TtsCacheClient::TtsCacheClient(const QString &baseUrl, const QString &apiKey)
    : m_connection(std::make_shared<detail::TtsCacheConnection>())
{
    // Only the address is tidied; the key is kept exactly as given.
    m_connection->baseUrl = halvo_base::trimTrailingSlashes(baseUrl.trimmed());
    m_connection->apiKey = apiKey;
    m_connection->nam = platform::newOwnedNetworkAccess();
}

TtsCacheClient::~TtsCacheClient() = default;

namespace {

QCoro::Task<QList<Json>> listTtsArtifacts(TtsConnectionPtr connection, QString locale)
{
    halvo_base::QueryItems query;
    // "all" is a choice of the view, not a locale, so it is expressed by leaving the filter out.
    // Any other text, even an empty one, is sent.
    if (locale != u"all")
        query.append({u"locale"_qs, locale});
    const Json answer = co_await fetchTtsObject(connection, ApiRequest::get(u"/api/artifacts"_qs, query));
    QList<Json> artifacts;
    const auto it = answer.find("artifacts");
    // A missing or null list means an empty cache, and must be settled before the test for an
    // array.
    if (it == answer.end() || it->is_null())
        co_return artifacts;
    if (!it->is_array())
        throw ChatTestFormatException(u"\"artifacts\" is not a list"_qs);
    for (const Json &entry : *it) {
        if (!entry.is_object())
            throw ChatTestFormatException(u"an entry of \"artifacts\" is not an object"_qs);
        // Only the kind of the entry is checked here; its fields are not.
        artifacts.append(entry);
    }
    co_return artifacts;
}

QCoro::Task<TtsCacheSnapshot> loadTtsCache(TtsConnectionPtr connection, QString locale)
{
    TtsCacheSnapshot snapshot;
    // The two requests run one after the other. If the artifacts fail, the statistics are not
    // requested, and if the statistics fail, the artifacts already read are dropped, so no
    // half-filled snapshot is returned.
    snapshot.artifacts = co_await listTtsArtifacts(connection, std::move(locale));
    snapshot.stats = co_await fetchTtsObject(connection, ApiRequest::get(u"/api/stats"_qs));
    co_return snapshot;
}

} // namespace

// The calls hold the connection, not the client, which may go while they wait.
QCoro::Task<QList<Json>> TtsCacheClient::listArtifacts(QString locale) const
{
    return listTtsArtifacts(m_connection, std::move(locale));
}

QCoro::Task<Json> TtsCacheClient::stats() const
{
    return fetchTtsObject(m_connection, ApiRequest::get(u"/api/stats"_qs));
}

QCoro::Task<TtsCacheSnapshot> TtsCacheClient::load(QString locale) const
{
    return loadTtsCache(m_connection, std::move(locale));
}

QString ttsCachedCountText(const Json &stats)
{
    const auto it = stats.find("total_count");
    QString count = u"0"_qs;
    // Whole numbers are taken first to keep all their digits. A real number goes through the next
    // branch, where 12.0 still reads "12 cached"; a count sent as text matches neither and leaves
    // the 0.
    if (it != stats.end() && it->is_number_integer())
        count = QString::number(it->get<qint64>());
    else if (it != stats.end() && it->is_number())
        count = QString::number(it->get<double>());
    return count + u" cached"_qs;
}

QString ttsArtifactTitle(const Json &artifact)
{
    return cutWithDots(halvo_base::readString(artifact, "text_original"), 80);
}

QString ttsArtifactSubtitle(const Json &artifact)
{
    QStringList parts{halvo_base::readString(artifact, "locale")};
    // The test is for presence, not for a value other than zero: 1234 ms adds "1.2s" and 0 ms adds
    // "0.0s".
    if (const auto duration = halvo_base::readOptionalInt(artifact, "duration_ms"))
        parts.append(QString::number(double(*duration) / 1000.0, 'f', 1) + u's');
    const QString created = halvo_base::readString(artifact, "created_at");
    // left(10) would return a shorter text whole, so the length is tested first to keep a fragment
    // from being shown as a date.
    if (created.size() >= 10)
        parts.append(created.left(10));
    return parts.join(u" · "_qs);
}

} // namespace chat_test_admin
