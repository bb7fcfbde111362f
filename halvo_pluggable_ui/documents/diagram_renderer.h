#pragma once

#include <QByteArray>
#include <QCache>
#include <QObject>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <optional>

class QNetworkAccessManager;

namespace halvo_pluggable_ui {

// The client of the diagram-rendering service: a GET of
// "<base>/img/<source as UTF-8, URL-safe Base64 with fill>?type=png"
// answers a PNG of the diagram. The base address is an installation
// setting; without one (or with one that is not http or https) nothing is
// fetched. Answers are kept in a small cache by address.
class DiagramRenderer final : public QObject
{
    Q_OBJECT
public:
    explicit DiagramRenderer(QNetworkAccessManager &nam, QUrl baseUrl = {}, QObject *parent = nullptr);

    // The largest image a fetch accepts.
    static constexpr qint64 maxBodyBytes = 16 * 1024 * 1024;

    void setBaseUrl(QUrl baseUrl);
    const QUrl &baseUrl() const { return m_baseUrl; }

    // The image address of a diagram source; empty without a usable base.
    QUrl imageUrl(const QString &source) const;

    // The PNG bytes; nothing without a base address, when the exchange
    // fails, on an error status or an oversized answer.
    QCoro::Task<std::optional<QByteArray>> fetch(QUrl url);

private:
    QNetworkAccessManager &m_nam;
    QUrl m_baseUrl;
    QCache<QString, QByteArray> m_cache;
};

} // namespace halvo_pluggable_ui
