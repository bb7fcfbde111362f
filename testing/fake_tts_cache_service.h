#pragma once

#include "testing/fake_http_service.h"

#include <QList>
#include <QObject>
#include <QString>
#include <nlohmann/json.hpp>

namespace testing {

// The text-to-speech service's audio cache on loopback: GET /api/artifacts
// (optionally "?locale=") and GET /api/stats, each only with
// "Authorization: Bearer <key>" (else 401). Tests script a route differently
// with `http().on(...)`, which takes precedence.
class FakeTtsCacheService final : public QObject
{
public:
    using Json = nlohmann::ordered_json;

    explicit FakeTtsCacheService(QString apiKey, QObject *parent = nullptr);
    ~FakeTtsCacheService() override;

    FakeHttpService &http() { return m_http; }
    QUrl baseUrl() const { return m_http.baseUrl(); }
    const QString &apiKey() const { return m_apiKey; }

    void addArtifact(Json artifact);
    // A few cached phrases in each of the four locales.
    void addSampleData();

private:
    ScriptedReply handle(const RecordedRequest &request);

    FakeHttpService m_http;
    QString m_apiKey;
    QList<Json> m_artifacts;
};

} // namespace testing
