#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QPair>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

class QHttpMultiPart;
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
    QByteArray body;
    HttpHeaders headers;
    QNetworkReply::NetworkError networkError = QNetworkReply::NoError;
    QString errorString;

    bool answered() const { return status > 0; }
    bool isSuccess() const { return status >= 200 && status < 300; }
    // Header value by case-insensitive name (empty when absent).
    QByteArray header(const QByteArray &name) const;
};

// Sends one request and waits for the whole answer without blocking the
// event loop. Never throws for HTTP or transport failures; the caller reads
// the status. TLS errors are never ignored.
QCoro::Task<HttpResponse> sendHttp(QNetworkAccessManager &nam, const QNetworkRequest &request,
                                   const QByteArray &verb, const QByteArray &body = {});
// The same with a multipart body (the reply owns the multipart afterwards).
QCoro::Task<HttpResponse> sendHttpMultipart(QNetworkAccessManager &nam, const QNetworkRequest &request,
                                            const QByteArray &verb, QHttpMultiPart *multipart);
// Waits for a reply the caller has started itself (to watch its progress or
// abort it) and collects its answer; the reply is deleted later.
QCoro::Task<HttpResponse> awaitHttpReply(QNetworkReply *reply);

} // namespace platform
