/*
 * Fetches http and https bodies for chat bubbles and keeps them in a 32 MiB memory cache.
 * sendsHeadersTo decides whether an address shares the origin of the base address, and fetch lets
 * that answer settle the headers, the redirect rule and the cache key alike. A cache hit returns
 * before m_headers is called; a request that carries headers asks for them anew.
 */
#include "halvo_pluggable_ui/chat/chat_image_loader.h"

#include "halvo_base/net/url_builder.h"
#include "platform/net/http.h"

#include <QNetworkRequest>
#include <QPointer>

namespace halvo_pluggable_ui {

using halvo_base::isWebUrl;

namespace {

constexpr int cacheBytes = 32 * 1024 * 1024;
constexpr int transferTimeoutMs = 30'000;

int effectivePort(const QUrl &url)
{
    // An https address without a port counts as port 443, so it matches a base address that spells
    // out 443.
    return url.port(url.scheme().toLower() == u"https" ? 443 : 80);
}

} // namespace

ChatImageLoader::ChatImageLoader(QNetworkAccessManager &nam, QUrl fleetBaseUrl,
                                 std::function<ImageHeaders()> headers, QObject *parent)
    : QObject(parent)
    , m_nam(nam)
    , m_fleetBaseUrl(std::move(fleetBaseUrl))
    , m_headers(std::move(headers))
    , m_cache(cacheBytes)
{
}

bool ChatImageLoader::sendsHeadersTo(const QUrl &url) const
{
    if (!isWebUrl(url) || !isWebUrl(m_fleetBaseUrl))
        return false;
    return url.scheme().toLower() == m_fleetBaseUrl.scheme().toLower()
        && url.host().compare(m_fleetBaseUrl.host(), Qt::CaseInsensitive) == 0
        && effectivePort(url) == effectivePort(m_fleetBaseUrl);
}

QCoro::Task<std::optional<QByteArray>> ChatImageLoader::fetch(QUrl url, bool withHeaders)
{
    if (!isWebUrl(url))
        co_return std::nullopt;
    const bool authorised = withHeaders && m_headers && sendsHeadersTo(url);
    // The prefix keeps answers fetched with headers apart from plain ones, so a plain fetch is not
    // served a body that was obtained with them.
    const QString cacheKey = (authorised ? u"a:"_qs : u"p:"_qs) + url.toString(QUrl::FullyEncoded);
    if (const QByteArray *cached = m_cache.object(cacheKey))
        co_return *cached;

    QNetworkRequest request(url);
    request.setTransferTimeout(transferTimeoutMs);
    if (authorised) {
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
        const ImageHeaders headers = m_headers();
        for (auto it = headers.begin(); it != headers.end(); ++it)
            request.setRawHeader(it.key().toUtf8(), it.value().toUtf8());
    } else {
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    }

    // The loader may be destroyed while the transfer is awaited, so m_cache is touched only after
    // this pointer has been checked.
    QPointer<ChatImageLoader> self(this);
    const platform::HttpResponse response = co_await platform::sendHttp(
        m_nam, request, "GET", {}, platform::defaultBounds(platform::CallKind::Download).withMaxBody(maxBodyBytes));
    if (!self || !response.isSuccess())
        co_return std::nullopt;
    // The cost is the body's size in bytes, and at least 1 so that empty bodies count too.
    m_cache.insert(cacheKey, new QByteArray(response.body), qMax<qsizetype>(1, response.body.size()));
    co_return response.body;
}

} // namespace halvo_pluggable_ui
