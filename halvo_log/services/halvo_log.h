#pragma once

#include "halvo_base/json/json_reader.h"
#include "halvo_log/models/halvo_log_config.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <deque>
#include <optional>

class QNetworkAccessManager;
class QTimer;

namespace halvo_base {
class Clock;
}

namespace halvo_log {

// The client of the central log service. It filters entries by level and
// source, caps their rate, collects them and uploads them in batches, and
// pauses itself after repeated failed uploads. Logging never blocks, never
// throws and never shows anything; failed uploads are counted silently.
// Used on the thread it lives on; other threads log through ErrorReporter.
class HalvoLog final : public QObject
{
    Q_OBJECT
public:
    // `clock` must outlive the client.
    HalvoLog(HalvoLogConfig config, QString sessionId, const halvo_base::Clock &clock,
             QObject *parent = nullptr);
    HalvoLog(HalvoLogConfig config, QString sessionId, QObject *parent = nullptr);
    ~HalvoLog() override;

    // A fresh session id: sixteen bytes of the secure random source as
    // 36 characters of lowercase hexadecimal grouped 8-4-4-4-12.
    static QString generateUuid();

    // The service address and key, for when they arrive after creation (the
    // key is read from the key store). Entries already buffered go there.
    void setConnection(const QString &baseUrl, const QString &serviceKey);

    // `extra` is an object of further values; null or empty leaves it out.
    void debug(const QString &source, const QString &event, const QString &message, const halvo_base::Json &extra = {});
    void info(const QString &source, const QString &event, const QString &message, const halvo_base::Json &extra = {});
    void warn(const QString &source, const QString &event, const QString &message, const halvo_base::Json &extra = {});
    void error(const QString &source, const QString &event, const QString &message, const halvo_base::Json &extra = {});
    void fatal(const QString &source, const QString &event, const QString &message, const halvo_base::Json &extra = {});
    void log(HalvoLogLevel level, const QString &source, const QString &event, const QString &message,
             const halvo_base::Json &extra = {});

    // Uploads what is buffered now (what the flush timer does when it fires).
    void flush();

    const QString &sessionId() const { return m_sessionId; }
    const HalvoLogConfig &config() const { return m_config; }
    int bufferedCount() const { return int(m_buffer.size()); }
    bool flushPending() const;
    // Uploads sent and not answered yet.
    int uploadsInFlight() const { return m_uploadsInFlight; }
    qint64 consecutiveFailures() const { return m_consecutiveFailures; }
    // Until when uploads are paused, if they are.
    std::optional<QDateTime> pausedUntil() const { return m_disabledUntil; }

signals:
    // An upload ended: `success` for a 2xx answer.
    void uploadFinished(bool success);

private:
    bool isCurrentlyDisabled();
    bool shouldEmit(HalvoLogLevel level, const QString &source) const;
    bool admitToBucket();
    void trimBucket(qint64 nowMsecs);
    void scheduleFlush();
    void prependDroppedSummary();
    halvo_base::Json buildEntry(HalvoLogLevel level, const QString &source, const QString &event,
                                const QString &message, const halvo_base::Json &extra) const;
    QCoro::Task<void> sendBulk(halvo_base::Json batch);
    void onFailure();

    HalvoLogConfig m_config;
    QString m_sessionId;
    const halvo_base::Clock &m_clock;
    std::deque<halvo_base::Json> m_buffer;
    QTimer *m_flushTimer = nullptr;
    qint64 m_consecutiveFailures = 0;
    int m_uploadsInFlight = 0;
    std::optional<QDateTime> m_disabledUntil;
    std::deque<qint64> m_bucket;
    qint64 m_dropped = 0;
    HalvoLogLevel m_defaultLevel;
    QHash<QString, HalvoLogLevel> m_tagLevels;
    // Gone once the application has ended.
    QPointer<QNetworkAccessManager> m_network;
};

} // namespace halvo_log
