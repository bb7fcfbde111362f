/*
 * Maps log levels to their wire names and builds a configuration that keeps the struct's defaults
 * except for address and key.
 */
#include "halvo_log/models/halvo_log_config.h"

namespace halvo_log {

QString wireText(HalvoLogLevel level)
{
    switch (level) {
    case HalvoLogLevel::debug:
        return QStringLiteral("debug");
    case HalvoLogLevel::info:
        return QStringLiteral("info");
    case HalvoLogLevel::warn:
        return QStringLiteral("warn");
    case HalvoLogLevel::error:
        return QStringLiteral("error");
    case HalvoLogLevel::fatal:
        return QStringLiteral("fatal");
    }
    // Reached only by a value outside the enumerators, such as one made by a cast.
    return QStringLiteral("info");
}

HalvoLogConfig HalvoLogConfig::standard(const QString &baseUrl, const QString &serviceKey)
{
    HalvoLogConfig config;
    config.baseUrl = baseUrl;
    config.serviceKey = serviceKey;
    return config;
}

} // namespace halvo_log
