#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QPair>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QHttpMultiPart;
class QIODevice;
class QNetworkAccessManager;
class QNetworkRequest;

namespace platform {

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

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

    bool answered() const { return status > 0; }
    bool isSuccess() const { return status >= 200 && status < 300; }
    // No usable answer: none at all, a connection, TLS, redirect or proxy
    // failure, or an answer cut off in the middle.
    bool transportFailed() const;
    // Header value by case-insensitive name (empty when absent).
    QByteArray header(const QByteArray &name) const;
};

// Deletes a client's network access manager later: its last call may end
// inside one of the manager's own signals.
struct NetworkAccessDeleter
{
    void operator()(QNetworkAccessManager *nam) const;
};
using OwnedNetworkAccess = std::unique_ptr<QNetworkAccessManager, NetworkAccessDeleter>;

// Sends one request and waits for the whole answer without blocking the
// event loop. Never throws for HTTP or transport failures; the caller reads
// the status. TLS errors are never ignored.
//
// A request whose header names or values hold control characters (CR and LF
// would start further headers) is refused before anything is sent: the
// answer then has status 0 and an error naming the header. With `maxBodyBytes` at 0 or more, a longer answer body
// aborts the exchange (status 0, an error naming the limit).
QCoro::Task<HttpResponse> sendHttp(QNetworkAccessManager &nam, const QNetworkRequest &request,
                                   const QByteArray &verb, const QByteArray &body = {},
                                   qint64 maxBodyBytes = -1);

// The name of the first header of `request` that must not be sent (a control
// character in its name or value), or nothing.
std::optional<QByteArray> refusedHeader(const QNetworkRequest &request);
// The same with a multipart body (the reply owns the multipart afterwards).
QCoro::Task<HttpResponse> sendHttpMultipart(QNetworkAccessManager &nam, const QNetworkRequest &request,
                                            const QByteArray &verb, QHttpMultiPart *multipart);
// The same with a body read from `body` as it goes out (a file, say), so a
// large upload is never held in memory. The device must be open and stay
// alive until the task completes.
QCoro::Task<HttpResponse> sendHttpDevice(QNetworkAccessManager &nam, const QNetworkRequest &request,
                                         const QByteArray &verb, QIODevice *body);
// Waits for a reply the caller has started itself (to watch its progress or
// abort it) and collects its answer; the reply is deleted later. With
// `maxBodyBytes` at 0 or more, a longer answer body aborts the exchange.
QCoro::Task<HttpResponse> awaitHttpReply(QNetworkReply *reply, qint64 maxBodyBytes = -1);

} // namespace platform
