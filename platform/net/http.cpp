#include "platform/net/http.h"

#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <qcoro/qcoronetworkreply.h>

#include <memory>

namespace platform {
namespace {

struct ReplyDeleter
{
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};

QCoro::Task<HttpResponse> collect(QNetworkReply *raw)
{
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(raw);
    if (!reply->isFinished())
        co_await reply.get();
    HttpResponse response;
    response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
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

QByteArray HttpResponse::header(const QByteArray &name) const
{
    return findHttpHeader(headers, name).value_or(QByteArray());
}

QCoro::Task<HttpResponse> sendHttp(QNetworkAccessManager &nam, const QNetworkRequest &request,
                                   const QByteArray &verb, const QByteArray &body)
{
    QNetworkReply *reply = nullptr;
    if (verb == "GET" && body.isEmpty())
        reply = nam.get(request);
    else if (verb == "DELETE" && body.isEmpty())
        reply = nam.deleteResource(request);
    else
        reply = nam.sendCustomRequest(request, verb, body);
    co_return co_await collect(reply);
}

QCoro::Task<HttpResponse> sendHttpMultipart(QNetworkAccessManager &nam, const QNetworkRequest &request,
                                            const QByteArray &verb, QHttpMultiPart *multipart)
{
    QNetworkReply *reply = nam.sendCustomRequest(request, verb, multipart);
    multipart->setParent(reply);
    co_return co_await collect(reply);
}

QCoro::Task<HttpResponse> awaitHttpReply(QNetworkReply *reply)
{
    return collect(reply);
}

} // namespace platform
