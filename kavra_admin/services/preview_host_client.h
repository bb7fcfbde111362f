#pragma once

#include "platform/net/failure_words.h"

#include "kavra_admin/models/preview_texts.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <memory>
#include <stdexcept>

class QNetworkAccessManager;
class QNetworkReply;

namespace kavra_admin {

// A preview host answered the raw content with a status other than 200;
// the text is the status, a blank and the reason phrase ("503 Service
// Unavailable").
class PreviewHttpException : public std::runtime_error, public platform::WordedFailure
{
public:
    PreviewHttpException(int status, const QString &reasonPhrase);
    int status() const { return m_status; }

private:
    int m_status;
};

// The preview hosts' raw content could not be fetched at all (refused,
// TLS, dropped).
class PreviewTransportException : public std::runtime_error, public platform::WordedFailure
{
public:
    // `message` for the log, `words` for the user.
    PreviewTransportException(const QString &message, platform::Words words);
};

// The connection to the preview hosts, which serve their page at
// "https://<host>", their raw content at "/raw" and a stream of server-sent
// events at "/events". Certificates are checked against the system's
// authorities plus `extraAuthorities` (empty in the program; a test's own
// authority in tests). UI thread only.
class PreviewHostClient
{
public:
    explicit PreviewHostClient(QList<QSslCertificate> extraAuthorities = {});
    ~PreviewHostClient();
    PreviewHostClient(const PreviewHostClient &) = delete;
    PreviewHostClient &operator=(const PreviewHostClient &) = delete;

    const QList<QSslCertificate> &extraAuthorities() const { return m_extraAuthorities; }
    QSslConfiguration sslConfiguration() const { return m_ssl; }

    static QUrl pageUrl(const QString &hostname);
    static QUrl rawUrl(const QString &hostname);
    static QUrl eventsUrl(const QString &hostname);

    // The largest answer a fetch takes (text and images alike).
    static constexpr qint64 maxBodyBytes = 4 * 1024 * 1024;

    // A plain GET: the body of a 200 answer, decoded by the charset its
    // content type names (UTF-8 for JSON without one, else Latin-1).
    // Fails with PreviewHttpException or PreviewTransportException (also for
    // an answer larger than maxBodyBytes, whose download is stopped).
    QCoro::Task<QString> fetchText(QUrl url) const;
    // The same, the body as it came (images).
    QCoro::Task<QByteArray> fetchBytes(QUrl url) const;

    // Requests sent so far (raw content and event streams).
    int requestCount() const { return *m_requests; }

private:
    friend class PreviewEventStream;
    std::shared_ptr<QNetworkAccessManager> m_network;
    QList<QSslCertificate> m_extraAuthorities;
    QSslConfiguration m_ssl;
    std::shared_ptr<int> m_requests = std::make_shared<int>(0);
};

// One connection to a host's event stream, opened when made and closed when
// destroyed. Each line that signals a change emits changed(); when the
// stream ends or fails, ended() follows and nothing reconnects.
class PreviewEventStream : public QObject
{
    Q_OBJECT
public:
    PreviewEventStream(const PreviewHostClient &client, const QString &hostname, QObject *parent = nullptr);
    ~PreviewEventStream() override;

    bool isOpen() const { return !m_reply.isNull(); }

signals:
    void changed();
    void ended();

private:
    void readLines();
    void finish();

    std::shared_ptr<QNetworkAccessManager> m_network;
    QPointer<QNetworkReply> m_reply;
    PreviewLineSplitter m_splitter;
};

} // namespace kavra_admin
