#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QPair>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

class QHttpMultiPart;
class QIODevice;
class QNetworkAccessManager;
class QNetworkRequest;

namespace platform {

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// How long one exchange may take and how large its answer may be. A zero
// time or a size below zero is no limit there; a call that needs that says
// so where it is made, with the reason.
struct HttpBounds
{
    // Until the connection stands (the first byte of the request goes out).
    std::chrono::milliseconds connect{0};
    // Without a byte going out or coming in; every byte restarts it.
    std::chrono::milliseconds idle{0};
    // For the whole exchange from its start; arriving bytes do not restart it,
    // so a server that trickles its answer cannot hold the call.
    std::chrono::milliseconds overall{0};
    // The answer body; a longer one is stopped as it arrives.
    qint64 maxBodyBytes = -1;

    HttpBounds withMaxBody(qint64 bytes) const;
    HttpBounds withOverall(std::chrono::milliseconds limit) const;
    bool operator==(const HttpBounds &) const = default;
};

// The kinds of call, each with its default bounds (see defaultBounds).
enum class CallKind {
    Api,      // an ordinary JSON request and answer
    Upload,   // a request with a large body (files, recordings): longer idle and overall
    Download, // a document or file: a larger answer and a longer overall time
};

// The bounds every call of a kind gets unless it names its own.
HttpBounds defaultBounds(CallKind kind = CallKind::Api);

// Replaces the defaults of every kind while it lives, so that a test can
// shorten them; the previous ones come back when it goes.
class ScopedDefaultBounds
{
public:
    explicit ScopedDefaultBounds(HttpBounds everyKind);
    ~ScopedDefaultBounds();
    ScopedDefaultBounds(const ScopedDefaultBounds &) = delete;
    ScopedDefaultBounds &operator=(const ScopedDefaultBounds &) = delete;

private:
    struct Saved;
    std::unique_ptr<Saved> m_saved;
};

// Which bound stopped an exchange.
enum class HttpLimit {
    None,
    Connect,
    Idle,
    Overall,
    Size,
};

// A header's value by case-insensitive name; nothing when it is absent.
std::optional<QByteArray> findHttpHeader(const HttpHeaders &headers, const QByteArray &name);

// The outcome of one HTTP exchange. `status` is 0 when no answer arrived
// (refused, dropped, timed out, TLS failure); then `errorString` says why.
struct HttpResponse
{
    int status = 0;
    QString reasonPhrase; // "Service Unavailable"; empty without an answer
    QByteArray body;
    HttpHeaders headers;
    QNetworkReply::NetworkError networkError = QNetworkReply::NoError;
    QString errorString;
    // The answer passed the caller's size limit and its download was stopped.
    bool tooLarge = false;
    // The bound that stopped the exchange (then `status` is 0).
    HttpLimit limit = HttpLimit::None;

    bool answered() const { return status > 0; }
    bool isSuccess() const { return status >= 200 && status < 300; }
    // No usable answer: none at all, a connection, TLS, redirect or proxy
    // failure, or an answer cut off in the middle.
    bool transportFailed() const;
    // Header value by case-insensitive name (empty when absent).
    QByteArray header(const QByteArray &name) const;
};

// Deletes a client's network access manager later: its last call may end
// inside one of the manager's own signals. Calls still waiting on it end then
// (see sendHttp).
struct NetworkAccessDeleter
{
    void operator()(QNetworkAccessManager *nam) const;
};
using OwnedNetworkAccess = std::unique_ptr<QNetworkAccessManager, NetworkAccessDeleter>;

// Every network access manager of the program is made by one of these. The
// application deletes each one still there as it ends, while it is still the
// application, whatever owns it: a manager's network thread must not outlive
// the application. `parent` owns it as any QObject; an owned one is deleted
// later when its owner goes, and not again when the application did first.
QNetworkAccessManager *newNetworkAccess(QObject *parent = nullptr);
OwnedNetworkAccess newOwnedNetworkAccess();

// Sends one request and waits for the whole answer without blocking the
// event loop. Never throws for HTTP or transport failures; the caller reads
// the status. TLS errors are never ignored.
//
// A request whose header names or values hold control characters (CR and LF
// would start further headers) is refused before anything is sent: the
// answer then has status 0 and an error naming the header.
//
// Every exchange is bounded: without `bounds`, by the defaults of its kind
// (an upload for a multipart or device body, else an ordinary call). A bound
// that is hit aborts the exchange: status 0, `limit` names the bound and
// `errorString` says it in words.
//
// A call whose manager goes while it waits ends then: status 0,
// OperationCanceledError. A caller whose owner may have gone with the
// manager checks for it after the call, as after any other.
QCoro::Task<HttpResponse> sendHttp(QNetworkAccessManager &nam, const QNetworkRequest &request,
                                   const QByteArray &verb, const QByteArray &body = {},
                                   std::optional<HttpBounds> bounds = std::nullopt);

// Whether a request of this verb changes something on the server, so that it
// must reach it at most once per call: Qt would send it again by itself where
// its connection closes before an answer; such a request ends then instead,
// as one whose outcome is unknown (ContentReSendError).
bool goesOutOnce(const QByteArray &verb);

// Starts one request with a plain body (GET without a body by its own
// call); the caller collects the reply, e.g. with awaitHttpReply.
QNetworkReply *startHttpReply(QNetworkAccessManager &nam, const QNetworkRequest &request, const QByteArray &verb,
                              const QByteArray &body);

// The name of the first header of `request` that must not be sent (a control
// character in its name or value), or nothing.
std::optional<QByteArray> refusedHeader(const QNetworkRequest &request);
// The same with a multipart body (the reply owns the multipart afterwards).
// Qt may send this body, and the device body below, again by itself where a
// connection closes unanswered: only for calls that store nothing (a
// transcription). A create or send goes through `sendHttp`/`callApi`.
QCoro::Task<HttpResponse> sendHttpMultipart(QNetworkAccessManager &nam, const QNetworkRequest &request,
                                            const QByteArray &verb, QHttpMultiPart *multipart,
                                            std::optional<HttpBounds> bounds = std::nullopt);
// The same with a body read from `body` as it goes out (a file, say), so a
// large upload is never held in memory. The device must be open and stay
// alive until the task completes.
QCoro::Task<HttpResponse> sendHttpDevice(QNetworkAccessManager &nam, const QNetworkRequest &request,
                                         const QByteArray &verb, QIODevice *body,
                                         std::optional<HttpBounds> bounds = std::nullopt);
// Waits for a reply the caller has started itself (to watch its progress or
// abort it) and collects its answer within `bounds` (counted from now); the
// reply is deleted later.
QCoro::Task<HttpResponse> awaitHttpReply(QNetworkReply *reply, std::optional<HttpBounds> bounds = std::nullopt);

} // namespace platform
