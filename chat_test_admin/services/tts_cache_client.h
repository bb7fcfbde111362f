#pragma once

#include "platform/net/failure_words.h"
#include "halvo_base/json/json_reader.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <stdexcept>

namespace chat_test_admin {

namespace detail {
struct TtsCacheConnection;
}

// The text-to-speech service refused a request (a status of 400 or more):
// "TTS cache request failed (<status>): <body>".
class TtsCacheException : public std::runtime_error, public platform::WordedFailure
{
public:
    // `reason`: the service's reason as the request layer found it
    // (ApiFailure::reason); none when empty.
    TtsCacheException(int statusCode, const QString &body, const QString &reason = {});
    int statusCode() const { return m_statusCode; }
    const QString &body() const { return m_body; }

private:
    int m_statusCode;
    QString m_body;
};

// What one load of the cache view shows: the cached artifacts as the service
// sent them, and its statistics.
struct TtsCacheSnapshot
{
    QList<halvo_base::Json> artifacts;
    halvo_base::Json stats = halvo_base::Json::object();
};

// Reads the text-to-speech service's audio cache with its service key as
// bearer token ("Content-Type: application/json" on every request). The key
// goes into the request header only. A status of 400 or more fails with
// TtsCacheException; no answer, or a body that is no JSON object, with
// platform::ApiError; an artifact that is no object with a format error.
class TtsCacheClient
{
public:
    TtsCacheClient(const QString &baseUrl, const QString &apiKey);
    ~TtsCacheClient();
    TtsCacheClient(const TtsCacheClient &) = delete;
    TtsCacheClient &operator=(const TtsCacheClient &) = delete;

    // GET /api/artifacts, with "?locale=" unless the locale is "all".
    QCoro::Task<QList<halvo_base::Json>> listArtifacts(QString locale) const;
    // GET /api/stats.
    QCoro::Task<halvo_base::Json> stats() const;
    // The artifacts, then the statistics.
    QCoro::Task<TtsCacheSnapshot> load(QString locale) const;

private:
    std::shared_ptr<detail::TtsCacheConnection> m_connection;
};

// "<total_count> cached"; 0 when the count is missing or null.
QString ttsCachedCountText(const halvo_base::Json &stats);
// The artifact's "text_original", cut to 80 characters and "...".
QString ttsArtifactTitle(const halvo_base::Json &artifact);
// Locale, duration ("1.2s") when present, date (first 10 characters of
// "created_at") when it has that many, joined with " · ".
QString ttsArtifactSubtitle(const halvo_base::Json &artifact);

} // namespace chat_test_admin
