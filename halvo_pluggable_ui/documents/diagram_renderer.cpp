/*
 * Turns a diagram's source text into an image address and fetches the picture behind it, going to
 * the network only when the cache has no answer. imageUrl() gives an empty address without a
 * usable base, and fetch() answers that with nothing, so the two can be chained unchecked.
 */
#include "halvo_pluggable_ui/documents/diagram_renderer.h"

#include "halvo_base/net/url_builder.h"
#include "platform/net/http.h"

#include <QNetworkRequest>
#include <QPointer>

namespace halvo_pluggable_ui {

using halvo_base::isWebUrl;

namespace {

// Counted in bytes, because fetch() inserts each image with its size as the cost. Two images of
// the largest accepted size fit.
constexpr int kCacheBytes = 32 * 1024 * 1024;
constexpr int kTransferTimeoutMs = 30'000;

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
    // URL-safe Base64 needs no further encoding in a path segment.
    const QString encoded = QString::fromLatin1(source.toUtf8().toBase64(QByteArray::Base64UrlEncoding));
    // The base loses its query and fragment, as the path is added behind it. A source of "A" gives
    // the path "/img/QQ==".
    return halvo_base::buildUrl(m_baseUrl.toString(QUrl::FullyEncoded | QUrl::RemoveQuery | QUrl::RemoveFragment),
                                u"/img/"_qs + encoded, {{u"type"_qs, u"png"_qs}});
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
    // Follows redirects, but not from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QPointer<DiagramRenderer> self(this);
    const platform::HttpResponse response = co_await platform::sendHttp(
        m_nam, request, "GET", {}, platform::defaultBounds(platform::CallKind::Download).withMaxBody(maxBodyBytes));
    // The renderer may have been destroyed during the wait, so `self` is tested before the cache
    // is touched. Failed and empty answers are not cached, so the next call asks again.
    if (!self || !response.isSuccess() || response.body.isEmpty())
        co_return std::nullopt;
    m_cache.insert(key, new QByteArray(response.body), qMax<qsizetype>(1, response.body.size()));
    co_return response.body;
}

} // namespace halvo_pluggable_ui
