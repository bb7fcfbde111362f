#pragma once

#include <QHash>
#include <QString>

#include <chrono>

namespace halvo_log {

// Severity of a log entry, ascending. The wire form is the lower-case name.
enum class HalvoLogLevel { debug, info, warn, error, fatal };

QString wireText(HalvoLogLevel level);

// How uploads authenticate: `trusted` sends the service key as a bearer token.
enum class HalvoLogMode { trusted };

// The configuration of the central log client. The defaults are the values
// the client runs with; the address and the key come from the installation.
struct HalvoLogConfig
{
    QString baseUrl;
    // "halvolog_" and 32 hexadecimal digits; only ever sent to `baseUrl`.
    QString serviceKey;
    QString appName = QStringLiteral("halvo_ai_kavra_app");
    HalvoLogLevel minLevel = HalvoLogLevel::debug;
    // Per source prefix ("kavra_app.threads"), the lowest level that passes.
    QHash<QString, HalvoLogLevel> tagLevels;
    int batchSize = 10;
    std::chrono::milliseconds flushInterval = std::chrono::seconds(5);
    HalvoLogMode mode = HalvoLogMode::trusted;
    // Entries admitted per rate window.
    int rateCap = 100;
    std::chrono::milliseconds rateWindow = std::chrono::seconds(60);
    // Consecutive failed uploads after which uploads pause for `disableTime`.
    int failureThreshold = 5;
    std::chrono::milliseconds disableTime = std::chrono::seconds(300);

    static HalvoLogConfig standard(const QString &baseUrl, const QString &serviceKey);
};

} // namespace halvo_log
