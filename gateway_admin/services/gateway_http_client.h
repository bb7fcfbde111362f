#pragma once

#include "platform/net/failure_words.h"
#include "halvo_base/json/json_reader.h"
#include "halvo_base/net/url_builder.h"
#include "platform/net/http.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>
#include <stdexcept>

namespace gateway_admin {

using halvo_base::Json;

// The gateway refused a request: a status outside 200 to 299 and the
// gateway's text ("error", else "message", else the reason phrase, ...).
class GatewayApiException : public std::runtime_error, public platform::WordedFailure
{
public:
    // `reason`: what the user reads after the status's words
    // (platform::serviceReason of the answer), empty when it gave none.
    GatewayApiException(int statusCode, const QString &message, const QString &reason = {});

    int statusCode() const { return m_statusCode; }
    const QString &message() const { return m_message; }
    // "GatewayApiException(404): Agent not found"
    QString toString() const;

private:
    int m_statusCode;
    QString m_message;
};

// No gateway address is configured: no request is sent.
class GatewayNotConfiguredError : public std::runtime_error
{
public:
    GatewayNotConfiguredError();
};

// The message of a refusal: the answer object's "error" text, else its
// "message" text, else the reason phrase, else "Unknown error". A body that
// is no JSON object, or an "error" / "message" that is not a text, gives the
// reason phrase, or "HTTP <status>" without one.
QString gatewayErrorMessage(int status, const QString &reasonPhrase, const QByteArray &body);

// The one client of the gateway's administration API. Every request carries
// "Authorization: Bearer <administration key>", "Content-Type" and "Accept"
// "application/json"; the key goes nowhere else (never logged or shown).
// The base URL loses one trailing "/" and is followed directly by the path.
// Each call answers the decoded JSON, or nothing for an empty body; a status
// outside 200 to 299 fails with GatewayApiException, a transport failure
// with platform::ApiError, a success body that is not JSON with
// platform::ApiError of kind Format. No time-out beyond Qt's, no retry.
// Calls may overlap; they finish safely when the client goes first.
class GatewayHttpClient
{
public:
    GatewayHttpClient(QString baseUrl, QString apiKey);
    ~GatewayHttpClient();
    GatewayHttpClient(const GatewayHttpClient &) = delete;
    GatewayHttpClient &operator=(const GatewayHttpClient &) = delete;

    const QString &baseUrl() const;
    // Whether an address is configured; without one every call fails with
    // GatewayNotConfiguredError.
    bool isConfigured() const;

    QCoro::Task<std::optional<Json>> get(QString path, halvo_base::QueryItems queryParams = {}) const;
    // Without a body nothing is sent after the headers.
    QCoro::Task<std::optional<Json>> post(QString path, std::optional<Json> body = std::nullopt) const;
    QCoro::Task<std::optional<Json>> put(QString path, Json body) const;
    QCoro::Task<std::optional<Json>> patch(QString path, Json body) const;
    // DELETE without a body.
    QCoro::Task<std::optional<Json>> deletePath(QString path) const;

private:
    struct Connection;
    QCoro::Task<std::optional<Json>> send(QByteArray verb, QString path, halvo_base::QueryItems query,
                                          std::optional<Json> body) const;

    std::shared_ptr<Connection> m_connection;
};

} // namespace gateway_admin
