/*
 * Keeps the client's local zone in one process-wide cache and converts wall times with it. Each
 * request compares the TZ variable and, at intervals, the identity of the zone files with the
 * values last seen, and looks the zone up again when one differs. The conversions use that zone or
 * one the caller already holds, and fall back to Qt's local time when it is invalid.
 */
#include "halvo_base/time/local_zone.h"

#include <sys/stat.h>

namespace halvo_base {

namespace {

// Device, inode, modification time and size go in, so a file swapped by rename shows through its
// inode even if its time stamp is old. A path that cannot be read adds "-;", so creating or
// deleting it counts as a change too.
void appendIdentity(QByteArray &out, const char *path)
{
    struct stat info {};
    // The link itself and what it points to: tools replace either.
    for (const bool follow : {false, true}) {
        const int failed = follow ? ::stat(path, &info) : ::lstat(path, &info);
        if (failed != 0) {
            out += "-;";
            continue;
        }
        out += QByteArray::number(quint64(info.st_dev)) + ':' + QByteArray::number(quint64(info.st_ino)) + ':'
            + QByteArray::number(qint64(info.st_mtim.tv_sec)) + '.' + QByteArray::number(qint64(info.st_mtim.tv_nsec))
            + ':' + QByteArray::number(qint64(info.st_size)) + ';';
    }
}

LocalZoneCache &processCache()
{
    static LocalZoneCache cache(LocalZoneCache::systemSource());
    return cache;
}

} // namespace

LocalZoneCache::LocalZoneCache(Source source, std::chrono::milliseconds fileCheckInterval)
    : m_source(std::move(source))
    , m_interval(fileCheckInterval)
{
}

LocalZoneCache::Source LocalZoneCache::systemSource()
{
    Source source;
    source.variable = [] { return qgetenv("TZ"); };
    source.files = [] {
        QByteArray identity;
        for (const char *path : {"/etc/localtime", "/etc/timezone", "/etc/TZ"})
            appendIdentity(identity, path);
        return identity;
    };
    source.lookup = [] { return QTimeZone::systemTimeZone(); };
    return source;
}

QTimeZone LocalZoneCache::zone()
{
    const QByteArray variable = m_source.variable ? m_source.variable() : QByteArray();
    const auto now = std::chrono::steady_clock::now();
    // Held through the lookup, so threads that arrive together wait for one result instead of each
    // loading the zone.
    std::lock_guard lock(m_mutex);
    bool changed = !m_loaded || variable != m_env;
    // A changed file may go unnoticed for up to one interval; a changed TZ is seen on the next
    // call.
    if (!m_loaded || now - m_checkedAt >= m_interval) {
        m_checkedAt = now;
        QByteArray files = m_source.files ? m_source.files() : QByteArray();
        changed = changed || files != m_files;
        m_files = std::move(files);
    }
    if (changed) {
        m_env = variable;
        m_zone = m_source.lookup();
        m_loaded = true;
        ++m_lookups;
    }
    return m_zone;
}

quint64 LocalZoneCache::lookups() const
{
    std::lock_guard lock(m_mutex);
    return m_lookups;
}

QTimeZone localZone()
{
    return processCache().zone();
}

quint64 localZoneLookups()
{
    return processCache().lookups();
}

QDateTime toLocalZone(const QDateTime &time)
{
    return toLocalZone(time, localZone());
}

QDateTime toLocalZone(const QDateTime &time, const QTimeZone &zone)
{
    return zone.isValid() ? time.toTimeZone(zone) : time.toLocalTime();
}

QDateTime localDateTime(QDate date, QTime time)
{
    return localDateTime(date, time, localZone());
}

QDateTime localDateTime(QDate date, QTime time, const QTimeZone &zone)
{
    const QDateTime local = zone.isValid() ? QDateTime(date, time, zone) : QDateTime(date, time, Qt::LocalTime);
    if (local.isValid())
        return local;
    // A time that the clocks skip when daylight saving starts does not exist;
    // it is read as the clocks would show it had they not been put forward
    // (02:30 in a 02:00 to 03:00 gap becomes 03:30), so the result is always
    // a valid time.
    const QDateTime asUtc(date, time, Qt::UTC);
    // A day earlier the offset from before the jump still applies: going from +1 to +2 hours,
    // 02:30 less 3600 s is 01:30 UTC, shown as 03:30.
    const QDateTime dayBefore = asUtc.addDays(-1);
    const int offsetBefore = zone.isValid() ? zone.offsetFromUtc(dayBefore) : dayBefore.toLocalTime().offsetFromUtc();
    return toLocalZone(asUtc.addSecs(-offsetBefore), zone);
}

QDateTime currentLocalTime()
{
    return toLocalZone(QDateTime::currentDateTimeUtc());
}

bool isLocalZone(const QDateTime &time)
{
    switch (time.timeSpec()) {
    case Qt::LocalTime:
        return true;
    case Qt::TimeZone:
        return time.timeZone() == localZone();
    default:
        return false;
    }
}

} // namespace halvo_base
