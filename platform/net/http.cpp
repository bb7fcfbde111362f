#include "platform/net/http.h"

#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <qcoro/qcoronetworkreply.h>

#include <algorithm>
#include <memory>

namespace platform {
namespace {

struct ReplyDeleter
{
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};

bool isControl(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && byte != '\t') || byte == 0x7f;
}

HttpResponse refusal(QByteArray header)
{
    header.truncate(64);
    header.removeIf(isControl);
    HttpResponse response;
    response.networkError = QNetworkReply::ProtocolInvalidOperationError;
    response.errorString = QStringLiteral("Request not sent: the header \"%1\" holds a line break or another control "
                                          "character")
                               .arg(QString::fromLatin1(header));
    return response;
}

QCoro::Task<HttpResponse> collect(QNetworkReply *raw, qint64 maxBodyBytes = -1)
{
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(raw);
    auto tooLarge = std::make_shared<bool>(false);
    if (maxBodyBytes >= 0) {
        QObject::connect(raw, &QNetworkReply::downloadProgress, raw, [raw, maxBodyBytes, tooLarge](qint64 received, qint64 total) {
            if (!*tooLarge && (received > maxBodyBytes || total > maxBodyBytes)) {
                *tooLarge = true;
                raw->abort();
            }
        });
    }
    if (!reply->isFinished())
        co_await reply.get();
    HttpResponse response;
    if (*tooLarge || (maxBodyBytes >= 0 && reply->bytesAvailable() > maxBodyBytes)) {
        response.networkError = QNetworkReply::OperationCanceledError;
        response.tooLarge = true;
        response.errorString = QStringLiteral("The answer is larger than %1 bytes; its download was stopped").arg(maxBodyBytes);
        co_return response;
    }
    response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    response.reasonPhrase = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    response.body = reply->readAll();
    response.headers = reply->rawHeaderPairs();
    response.networkError = reply->error();
    if (response.networkError != QNetworkReply::NoError)
        response.errorString = reply->errorString();
    co_return response;
}

} // namespace

std::optional<QByteArray> findHttpHeader(const HttpHeaders &headers, const QByteArray &name)
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

bool HttpResponse::transportFailed() const
{
    // Below 200 Qt reports connection, TLS, redirect and proxy failures.
    return !answered() || (networkError != QNetworkReply::NoError && int(networkError) < 200);
}

void NetworkAccessDeleter::operator()(QNetworkAccessManager *nam) const
{
    nam->deleteLater();
}

QByteArray HttpResponse::header(const QByteArray &name) const
{
    return findHttpHeader(headers, name).value_or(QByteArray());
}

std::optional<QByteArray> refusedHeader(const QNetworkRequest &request)
{
    for (const QByteArray &name : request.rawHeaderList()) {
        if (name.isEmpty() || name.contains(':') || std::any_of(name.begin(), name.end(), isControl))
            return name;
        const QByteArray value = request.rawHeader(name);
        if (std::any_of(value.begin(), value.end(), isControl))
            return name;
    }
    return std::nullopt;
}

QCoro::Task<HttpResponse> sendHttp(QNetworkAccessManager &nam, const QNetworkRequest &request,
                                   const QByteArray &verb, const QByteArray &body, qint64 maxBodyBytes)
{
    if (const auto header = refusedHeader(request))
        co_return refusal(*header);
    QNetworkReply *reply = nullptr;
    if (verb == "GET" && body.isEmpty())
        reply = nam.get(request);
    else if (verb == "DELETE" && body.isEmpty())
        reply = nam.deleteResource(request);
    else
        reply = nam.sendCustomRequest(request, verb, body);
    co_return co_await collect(reply, maxBodyBytes);
}

QCoro::Task<HttpResponse> sendHttpMultipart(QNetworkAccessManager &nam, const QNetworkRequest &request,
                                            const QByteArray &verb, QHttpMultiPart *multipart)
{
    if (const auto header = refusedHeader(request)) {
        delete multipart;
        co_return refusal(*header);
    }
    QNetworkReply *reply = nam.sendCustomRequest(request, verb, multipart);
    multipart->setParent(reply);
    co_return co_await collect(reply);
}

QCoro::Task<HttpResponse> sendHttpDevice(QNetworkAccessManager &nam, const QNetworkRequest &request,
                                         const QByteArray &verb, QIODevice *body)
{
    if (const auto header = refusedHeader(request))
        co_return refusal(*header);
    co_return co_await collect(nam.sendCustomRequest(request, verb, body));
}

QCoro::Task<HttpResponse> awaitHttpReply(QNetworkReply *reply, qint64 maxBodyBytes)
{
    return collect(reply, maxBodyBytes);
}

} // namespace platform
