#include "halvo_pluggable_ui/documents/diagram_renderer.h"

#include "platform/net/http.h"

#include <QNetworkRequest>
#include <QPointer>

namespace halvo_pluggable_ui {
namespace {

constexpr int kCacheBytes = 32 * 1024 * 1024;
constexpr int kTransferTimeoutMs = 30'000;

bool isWebUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == u"http" || scheme == u"https");
}

} // namespace

DiagramRenderer::DiagramRenderer(QNetworkAccessManager &nam, QUrl baseUrl, QObject *parent)
    : QObject(parent)
    , m_nam(nam)
    , m_cache(kCacheBytes)
{
    setBaseUrl(std::move(baseUrl));
}

void DiagramRenderer::setBaseUrl(QUrl baseUrl)
{
    m_baseUrl = std::move(baseUrl);
}

QUrl DiagramRenderer::imageUrl(const QString &source) const
{
    if (!isWebUrl(m_baseUrl))
        return {};
    QString base = m_baseUrl.toString(QUrl::FullyEncoded | QUrl::RemoveQuery | QUrl::RemoveFragment);
    while (base.endsWith(u'/'))
        base.chop(1);
    const QByteArray encoded = source.toUtf8().toBase64(QByteArray::Base64UrlEncoding);
    return QUrl::fromEncoded(base.toLatin1() + "/img/" + encoded + "?type=png", QUrl::StrictMode);
}

QCoro::Task<std::optional<QByteArray>> DiagramRenderer::fetch(QUrl url)
{
    if (!isWebUrl(url))
        co_return std::nullopt;
    const QString key = url.toString(QUrl::FullyEncoded);
    if (const QByteArray *cached = m_cache.object(key))
        co_return *cached;

    QNetworkRequest request(url);
    request.setTransferTimeout(kTransferTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QPointer<DiagramRenderer> self(this);
    const platform::HttpResponse response = co_await platform::sendHttp(m_nam, request, "GET", {}, maxBodyBytes);
    if (!self || !response.isSuccess() || response.body.isEmpty())
        co_return std::nullopt;
    m_cache.insert(key, new QByteArray(response.body), qMax<qsizetype>(1, response.body.size()));
    co_return response.body;
}

} // namespace halvo_pluggable_ui
