#pragma once

#include <QByteArray>
#include <QCache>
#include <QMap>
#include <QObject>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace halvo_pluggable_ui {

// Request headers by name, as the fleet service hands them out for images.
using ImageHeaders = QMap<QString, QString>;

// Fetches the images and files that chat bubbles show. Their addresses come
// from history lines that agents write, so the fleet's credentials go only
// to the fleet: the headers are sent when scheme, host and port equal those
// of the fleet's base address, and every other address is fetched without
// them. Redirects are followed only within the same origin when headers are
// sent. Only http and https addresses are fetched.
class ChatImageLoader final : public QObject
{
    Q_OBJECT
public:
    ChatImageLoader(QNetworkAccessManager &nam, QUrl fleetBaseUrl,
                    std::function<ImageHeaders()> headers, QObject *parent = nullptr);

    // The largest body a fetch accepts; a longer download is stopped.
    static constexpr qint64 maxBodyBytes = 25 * 1024 * 1024;

    // Whether a fetch of this address carries the headers.
    bool sendsHeadersTo(const QUrl &url) const;

    // The body of a successful answer; nothing for an unfetchable address, a
    // failed exchange, an error status or a body over maxBodyBytes. `withHeaders` false never sends
    // them (staged files are fetched plainly).
    QCoro::Task<std::optional<QByteArray>> fetch(QUrl url, bool withHeaders = true);

private:
    QNetworkAccessManager &m_nam;
    QUrl m_fleetBaseUrl;
    std::function<ImageHeaders()> m_headers;
    QCache<QString, QByteArray> m_cache;
};

} // namespace halvo_pluggable_ui
