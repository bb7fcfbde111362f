#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QTimeZone>

#include <chrono>
#include <functional>
#include <mutex>

namespace halvo_base {

// The local time zone of the client, looked up once and again only when the
// zone settings change.
//
// A QDateTime in Qt::LocalTime asks the C library on every conversion, and
// with TZ unset the C library checks /etc/localtime each time. Every local
// time of the client is therefore held in the QTimeZone that this cache keeps.
class LocalZoneCache
{
public:
    struct Source
    {
        // Identities of the zone settings; a different value means the zone
        // may have changed. `variable` is read on every use, `files` at most
        // once per check interval.
        std::function<QByteArray()> variable;
        std::function<QByteArray()> files;
        // The expensive part: finding and loading the zone.
        std::function<QTimeZone()> lookup;
    };

    explicit LocalZoneCache(Source source,
                            std::chrono::milliseconds fileCheckInterval = std::chrono::milliseconds(1000));

    QTimeZone zone();
    // How many times the zone has been looked up.
    quint64 lookups() const;

    // The system's zone settings: TZ, /etc/localtime and /etc/timezone.
    static Source systemSource();

private:
    Source m_source;
    std::chrono::milliseconds m_interval;
    mutable std::mutex m_mutex;
    bool m_loaded = false;
    QByteArray m_env;
    QByteArray m_files;
    std::chrono::steady_clock::time_point m_checkedAt{};
    QTimeZone m_zone;
    quint64 m_lookups = 0;
};

// The process-wide cache of the system's zone. Safe from any thread.
QTimeZone localZone();
quint64 localZoneLookups();

// Local wall time. Where no zone can be found, Qt's own local time.
QDateTime toLocalZone(const QDateTime &time);
QDateTime localDateTime(QDate date, QTime time);
// The same in a zone the caller took from localZone() once, for passes that
// convert many times: each lookup of the zone reads the environment.
QDateTime toLocalZone(const QDateTime &time, const QTimeZone &zone);
QDateTime localDateTime(QDate date, QTime time, const QTimeZone &zone);
QDateTime currentLocalTime();
// Whether `time` is a local wall time (of the zone as it is now).
bool isLocalZone(const QDateTime &time);

} // namespace halvo_base
