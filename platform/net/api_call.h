#pragma once

#include "halvo_base/json/json_reader.h"
#include "halvo_base/net/url_builder.h"
#include "platform/net/failure_words.h"
#include "platform/net/http.h"

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QPair>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>

class QNetworkAccessManager;

namespace platform {

// One file of a multipart/form-data body.
struct FormFile
{
    QByteArray field = "file";
    QString fileName;
    QByteArray contentType = "application/octet-stream";
    QByteArray bytes;
};

// One request to a service, described before its address is built. Every
// service client builds its calls as these and sends them through `callApi`.
struct ApiRequest
{
    QByteArray verb = "GET";
    // Already encoded: every parameter through halvo_base::encodePathSegment.
    QString path;
    // Sent only when not empty, in this order.
    halvo_base::QueryItems query;
    halvo_base::QueryEncoding queryEncoding = halvo_base::QueryEncoding::Percent;
    // Sent as given, in order (credentials included).
    HttpHeaders headers;
    std::optional<QByteArray> body;
    // The body's type; sent when not empty.
    QByteArray contentType;
    // Text parts and files of a multipart/form-data body; with any of them
    // the request is sent as multipart and `body` is not used.
    QList<QPair<QByteArray, QByteArray>> formFields;
    QList<FormFile> files;
    // Bounds: unset, the defaults of `kind` (platform::defaultBounds). A call
    // that sets a size below 0 or a zero time has no limit there and says
    // why beside it.
    CallKind kind = CallKind::Api;
    // An answer body longer than this fails as TooLarge.
    std::optional<qint64> maxBodyBytes;
    // No connection within `connectTimeout` fails as ConnectTimeout; no byte
    // going out or coming in for `receiveTimeout` (restarted by every piece)
    // as ReceiveTimeout; no whole answer within `overallTimeout` from the
    // start (never restarted) as OverallTimeout.
    std::optional<std::chrono::milliseconds> connectTimeout;
    std::optional<std::chrono::milliseconds> receiveTimeout;
    std::optional<std::chrono::milliseconds> overallTimeout;
    // When not empty the call is never sent: it fails as Refused with this
    // reason (an id that was never given, say).
    QString refusal;

    static ApiRequest get(QString path, halvo_base::QueryItems query = {});
    // A body of JSON with its content type ("application/json" unless given).
    static ApiRequest json(QByteArray verb, QString path, const halvo_base::Json &body,
                           QByteArray contentType = "application/json");
    static ApiRequest bare(QByteArray verb, QString path, halvo_base::QueryItems query = {});

    ApiRequest &withHeader(QByteArray name, QByteArray value);
    // "Authorization: Bearer <token>".
    ApiRequest &withBearer(const QString &token);
    ApiRequest &refuseUnless(bool valid, const QString &reason);

    bool isMultipart() const { return !files.isEmpty() || !formFields.isEmpty(); }
    // The bounds the call goes out with: its own where set, else its kind's defaults.
    HttpBounds bounds() const;
    // "GET /path" for error texts: neither query, headers nor body.
    QString describe() const;
    // What the request carried that a service's reason must not repeat: its
    // query values, the values of its credential headers and their words,
    // and its path's longer segments (serviceReason).
    QStringList sentValues() const;
    // The same request as the lower sendHttp family sends it: the address's
    // path and query, the raw headers.
    static ApiRequest sentAs(const QNetworkRequest &request);
};

// A refusal's reason fit to be shown: the service's reason from its answer
// (serviceReason) without anything the request carried (sentValues). The one
// rule every client reads a reason by, whichever way it sent the request.
QString refusalReason(const QByteArray &answerBody, const ApiRequest &request);
QString refusalReason(const QByteArray &answerBody, const QNetworkRequest &request);

enum class ApiFailureKind {
    Refused,        // the request said it must not be sent
    InvalidAddress, // base address malformed, or a "." or ".." path segment
    Transport,      // no usable answer: refused, dropped, TLS, redirect to another origin,
                    // or not sent at all (a header with control characters)
    ConnectTimeout,
    ReceiveTimeout, // no byte for the idle time
    OverallTimeout, // no whole answer within the overall time
    TooLarge,       // the answer passed maxBodyBytes
    Status,         // an answer the policy does not accept
    Format,         // an accepted answer of the wrong shape (see responseJson)
};

// Why a call failed, for the client's policy to turn into its own exception.
struct ApiFailure
{
    ApiFailureKind kind = ApiFailureKind::Transport;
    QString request; // ApiRequest::describe()
    QString message; // the reason in words: "status 404", "no connection within 5000 ms", ...
    HttpResponse response; // what arrived; status 0 without an answer
    // The bound that a time-out hit (connect, idle or overall time).
    std::chrono::milliseconds bound{0};
    // A refusal's reason fit to be shown (serviceReason of the answer, with
    // the request's own values kept out); empty for other kinds.
    QString reason;
    int status() const { return response.status; }
};

// The exception thrown for a failure when a policy has no `raise` (or its
// `raise` returns). Its words are those of the failure.
class ApiError : public std::runtime_error, public WordedFailure
{
public:
    explicit ApiError(ApiFailure failure);
    const ApiFailure &failure() const { return m_failure; }

private:
    ApiFailure m_failure;
};

// How one client maps outcomes onto its own exceptions.
struct ApiPolicy
{
    // Which answers are success; without it, status 200 to 299.
    std::function<bool(const HttpResponse &)> accepts;
    // Throws the client's exception for a failure. Called with every
    // failure, Status and Format included.
    std::function<void(const ApiFailure &)> raise;

    bool accepted(const HttpResponse &response) const;
    [[noreturn]] void fail(ApiFailure failure) const;
};

// The request as Qt sends it: `baseUrl` without trailing slashes, the path,
// the query when not empty; redirects only within the same origin (so
// credentials stay with their host); no cookies kept or sent. Nothing when
// the address is not valid.
std::optional<QNetworkRequest> buildApiNetworkRequest(const QString &baseUrl, const ApiRequest &request);

// Sends the request and returns an accepted answer. Every other outcome
// (refusal, invalid address, header with control characters, transport
// failure, time-out, size limit, unaccepted status) goes through
// `policy.raise`. The manager must outlive the call.
QCoro::Task<HttpResponse> callApi(QNetworkAccessManager &nam, QString baseUrl, ApiRequest request,
                                  ApiPolicy policy);

// The answer's text in the charset it declares; JSON defaults to UTF-8,
// anything else without a charset to Latin-1.
QString responseText(const HttpResponse &response);

// The answer body as JSON; an empty or malformed body fails as Format
// through the policy. `responseObject` also requires an object.
halvo_base::Json responseJson(const HttpResponse &response, const ApiRequest &request, const ApiPolicy &policy);
halvo_base::Json responseObject(const HttpResponse &response, const ApiRequest &request, const ApiPolicy &policy);

} // namespace platform
