/*
 * Fetches text or bytes over HTTPS from a preview host and listens to that host's event stream for
 * change signals. Both fetch calls run through one shared request coroutine that turns an
 * oversized, missing or non-200 answer into an exception, so callers receive only complete 200
 * bodies. The event stream borrows the client's network manager, TLS settings and request counter,
 * but handles its own long-lived reply. It splits arriving bytes into lines, emits changed() for
 * matching ones and emits ended() once when the reply finishes.
 */
#include "kavra_admin/services/preview_host_client.h"

#include "platform/net/http.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStringDecoder>

namespace kavra_admin {

namespace {

// The charset named in the header wins, with or without quotes: `text/html; charset="UTF-8"`
// yields UTF-8. Without one, a JSON type is read as UTF-8 and everything else as ISO-8859-1.
QString decodeBody(const QByteArray &body, const QByteArray &contentType)
{
    static const QRegularExpression charsetPattern(u"charset\\s*=\\s*\"?([^\";\\s]+)"_qs,
                                                   QRegularExpression::CaseInsensitiveOption);
    const QString type = QString::fromLatin1(contentType);
    const QRegularExpressionMatch match = charsetPattern.match(type);
    QByteArray charset = match.hasMatch() ? match.captured(1).toLatin1() : QByteArray();
    if (charset.isEmpty())
        charset = type.contains(u"json"_qs, Qt::CaseInsensitive) ? "utf-8" : "iso-8859-1";
    QStringDecoder decoder(charset.constData());
    // An encoding name Qt does not know falls back to Latin-1, which maps every byte to a
    // character and so cannot fail.
    if (!decoder.isValid())
        return QString::fromLatin1(body);
    return decoder.decode(body);
}

// The parameters are taken by value because the coroutine frame must own them: the manager and
// counter then outlive a client destroyed while the request is suspended.
QCoro::Task<platform::HttpResponse> fetchWith(std::shared_ptr<QNetworkAccessManager> network, QSslConfiguration ssl,
                                              std::shared_ptr<int> requests, QUrl url)
{
    QNetworkRequest request(url);
    request.setSslConfiguration(ssl);
    // Counted before sending, so failed requests count too.
    ++*requests;
    const platform::HttpResponse response =
        co_await platform::sendHttp(*network, request, "GET", {},
                                    platform::defaultBounds(platform::CallKind::Download).withMaxBody(PreviewHostClient::maxBodyBytes));
    if (response.tooLarge) {
        // Shifting by 20 divides by 1,048,576, turning bytes into whole MiB: 8,388,608 would give
        // 8.
        const int mebibytes = PreviewHostClient::maxBodyBytes >> 20;
        throw PreviewTransportException(
            u"answer past %1 MiB"_qs.arg(mebibytes),
            platform::Words(u"Die Antwort ist größer als %1 MiB und wird nicht angezeigt."_qs.arg(mebibytes),
                            u"The answer is larger than %1 MiB and is not shown."_qs.arg(mebibytes)));
    }
    if (!response.answered())
        throw PreviewTransportException(response.errorString, platform::responseWords(response, request));
    // Other success codes, such as 204 or 206, are thrown as well.
    if (response.status != 200)
        throw PreviewHttpException(response.status, response.reasonPhrase);
    co_return response;
}

QCoro::Task<QString> fetchTextWith(std::shared_ptr<QNetworkAccessManager> network, QSslConfiguration ssl,
                                   std::shared_ptr<int> requests, QUrl url)
{
    const platform::HttpResponse response = co_await fetchWith(network, ssl, requests, url);
    co_return decodeBody(response.body, response.header("Content-Type"));
}

QCoro::Task<QByteArray> fetchBytesWith(std::shared_ptr<QNetworkAccessManager> network, QSslConfiguration ssl,
                                       std::shared_ptr<int> requests, QUrl url)
{
    const platform::HttpResponse response = co_await fetchWith(network, ssl, requests, url);
    co_return response.body;
}

QUrl hostUrl(const QString &hostname, const QString &path)
{
    return QUrl(u"https://"_qs + hostname + path);
}

} // namespace

// what() reads like "404 Not Found", while the words meant for display are derived from the status
// alone.
PreviewHttpException::PreviewHttpException(int status, const QString &reasonPhrase)
    : std::runtime_error((QString::number(status) + u' ' + reasonPhrase).toStdString())
    , platform::WordedFailure(platform::statusWords(status))
    , m_status(status)
{
}

PreviewTransportException::PreviewTransportException(const QString &message, platform::Words words)
    : std::runtime_error(message.toStdString())
    , platform::WordedFailure(std::move(words))
{
}

PreviewHostClient::PreviewHostClient(QList<QSslCertificate> extraAuthorities)
    : m_network(platform::newOwnedNetworkAccess())
    , m_extraAuthorities(std::move(extraAuthorities))
    , m_ssl(QSslConfiguration::defaultConfiguration())
{
    // The extra authorities are added to the default ones, so publicly signed hosts still verify.
    // The member is read here because the parameter has been moved from.
    if (!m_extraAuthorities.isEmpty())
        m_ssl.addCaCertificates(m_extraAuthorities);
    // Preview hosts answer on their own; nothing is followed elsewhere.
    m_network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

PreviewHostClient::~PreviewHostClient() = default;

QUrl PreviewHostClient::pageUrl(const QString &hostname)
{
    return hostUrl(hostname, {});
}

QUrl PreviewHostClient::rawUrl(const QString &hostname)
{
    return hostUrl(hostname, u"/raw"_qs);
}

QUrl PreviewHostClient::eventsUrl(const QString &hostname)
{
    return hostUrl(hostname, u"/events"_qs);
}

// Hands copies of the shared state to a free coroutine, so nothing in flight refers back to this
// object.
QCoro::Task<QString> PreviewHostClient::fetchText(QUrl url) const
{
    return fetchTextWith(m_network, m_ssl, m_requests, std::move(url));
}

QCoro::Task<QByteArray> PreviewHostClient::fetchBytes(QUrl url) const
{
    return fetchBytesWith(m_network, m_ssl, m_requests, std::move(url));
}

// Holding the shared manager keeps it alive for the reply, even if the client goes first.
PreviewEventStream::PreviewEventStream(const PreviewHostClient &client, const QString &hostname, QObject *parent)
    : QObject(parent)
    , m_network(client.m_network)
{
    QNetworkRequest request(PreviewHostClient::eventsUrl(hostname));
    request.setSslConfiguration(client.m_ssl);
    request.setRawHeader("Accept", "text/event-stream");
    request.setRawHeader("Cache-Control", "no-store");
    ++*client.m_requests;
    // Without bounds, deliberately: the stream lasts as long as the preview
    // is open, and its lines are read and dropped as they arrive, so nothing
    // piles up; the page ends it by deleting this object.
    m_reply = m_network->get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, &PreviewEventStream::readLines);
    connect(m_reply, &QNetworkReply::finished, this, &PreviewEventStream::finish);
}

PreviewEventStream::~PreviewEventStream()
{
    if (m_reply) {
        // Disconnecting must come before abort(), which emits finished() at once and would
        // otherwise run finish() on an object being destroyed.
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

void PreviewEventStream::readLines()
{
    if (!m_reply)
        return;
    for (const QString &line : m_splitter.feed(m_reply->readAll())) {
        if (isPreviewChangeSignal(line))
            emit changed();
    }
}

// Runs when the stream closes normally and also when it fails; ended() does not tell the two
// apart.
void PreviewEventStream::finish()
{
    if (!m_reply)
        return;
    // Drains bytes still buffered in the reply before the splitter gives up its last, unterminated
    // line.
    readLines();
    if (const std::optional<QString> rest = m_splitter.finish(); rest && isPreviewChangeSignal(*rest))
        emit changed();
    // Deletion is deferred because this slot runs inside the reply's own signal. Clearing the
    // pointer before ended() means a listener that deletes this object leaves the destructor
    // nothing to abort.
    m_reply->deleteLater();
    m_reply = nullptr;
    emit ended();
}

} // namespace kavra_admin
