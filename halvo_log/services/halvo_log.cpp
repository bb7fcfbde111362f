/*
 * Filters, collects and uploads log entries. An entry passes the pause check, the level threshold
 * and the rate cap in log before it reaches the buffer, which flush empties into one JSON array
 * for sendBulk. A flush starts when the buffer reaches the batch size or the timer fires. The
 * result of each upload feeds the failure count, and that count sets the pause which log and flush
 * both check. None of this state is locked, so calls belong on the object's thread.
 */
#include "halvo_log/services/halvo_log.h"

#include "halvo_base/ids/ids.h"
#include "halvo_base/net/url_builder.h"
#include "halvo_base/time/clock.h"
#include "halvo_base/time/timestamps.h"
#include "platform/net/http.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

namespace halvo_log {

using halvo_base::Json;
using halvo_base::toStdString;

// The level and tag members are initialised from m_config, not from the parameter, which has been
// moved from by then. This relies on m_config being declared before them.
HalvoLog::HalvoLog(HalvoLogConfig config, QString sessionId, const halvo_base::Clock &clock, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_sessionId(std::move(sessionId))
    , m_clock(clock)
    , m_flushTimer(new QTimer(this))
    , m_defaultLevel(m_config.minLevel)
    , m_tagLevels(m_config.tagLevels)
    , m_network(platform::newNetworkAccess(this))
{
    // Each start gives one flush; the timer stays idle until a new entry is buffered.
    m_flushTimer->setSingleShot(true);
    m_flushTimer->setInterval(m_config.flushInterval);
    connect(m_flushTimer, &QTimer::timeout, this, &HalvoLog::flush);
}

HalvoLog::HalvoLog(HalvoLogConfig config, QString sessionId, QObject *parent)
    : HalvoLog(std::move(config), std::move(sessionId), halvo_base::SystemClock::instance(), parent)
{
}

HalvoLog::~HalvoLog() = default;

QString HalvoLog::generateUuid()
{
    // All 128 bits random: no version or variant bits are set.
    return halvo_base::formatUuid(halvo_base::secureRandomBytes(16));
}

void HalvoLog::setConnection(const QString &baseUrl, const QString &serviceKey)
{
    // sendBulk reads both values as it starts a request, so an upload already in flight keeps the
    // old ones.
    m_config.baseUrl = baseUrl;
    m_config.serviceKey = serviceKey;
}

void HalvoLog::debug(const QString &source, const QString &event, const QString &message, const Json &extra)
{
    log(HalvoLogLevel::debug, source, event, message, extra);
}

void HalvoLog::info(const QString &source, const QString &event, const QString &message, const Json &extra)
{
    log(HalvoLogLevel::info, source, event, message, extra);
}

void HalvoLog::warn(const QString &source, const QString &event, const QString &message, const Json &extra)
{
    log(HalvoLogLevel::warn, source, event, message, extra);
}

void HalvoLog::error(const QString &source, const QString &event, const QString &message, const Json &extra)
{
    log(HalvoLogLevel::error, source, event, message, extra);
}

void HalvoLog::fatal(const QString &source, const QString &event, const QString &message, const Json &extra)
{
    log(HalvoLogLevel::fatal, source, event, message, extra);
}

void HalvoLog::log(HalvoLogLevel level, const QString &source, const QString &event, const QString &message,
                   const Json &extra)
{
    try {
        // While paused, entries are discarded without counting them.
        if (isCurrentlyDisabled())
            return;
        // Checked before the rate cap, so entries below the threshold use up none of the
        // allowance.
        if (!shouldEmit(level, source))
            return;
        if (!admitToBucket())
            return;
        // With the default batchSize of 10, the tenth buffered entry triggers the upload at once,
        // and fewer wait for the timer.
        m_buffer.push_back(buildEntry(level, source, event, message, extra));
        if (int(m_buffer.size()) >= m_config.batchSize)
            flush();
        else
            scheduleFlush();
    } catch (...) {
        // Logging never fails towards its caller.
    }
}

bool HalvoLog::flushPending() const
{
    return m_flushTimer->isActive();
}

void HalvoLog::flush()
{
    // A flush caused by a full batch makes the pending timer needless; the next entry starts a new
    // interval.
    m_flushTimer->stop();
    if (isCurrentlyDisabled())
        return; // the buffer waits for a flush after the pause
    // Comes before the empty check, so dropped entries are announced even when nothing else is
    // buffered.
    prependDroppedSummary();
    if (m_buffer.empty())
        return;
    Json batch = Json::array();
    for (auto &entry : m_buffer)
        batch.push_back(std::move(entry));
    // Cleared before sending because the entries are moved out, and because sendBulk can emit
    // uploadFinished before it returns: a slot that logs then fills a clean buffer.
    m_buffer.clear();
    // Not awaited: several uploads may be in flight at once.
    sendBulk(std::move(batch));
}

// Not a plain query: the first call at or after the end of the pause lifts it and sets the failure
// count to zero. It then takes failureThreshold new failures in a row to pause again.
bool HalvoLog::isCurrentlyDisabled()
{
    if (!m_disabledUntil)
        return false;
    if (m_clock.now() < *m_disabledUntil)
        return true;
    m_disabledUntil.reset();
    m_consecutiveFailures = 0;
    return false;
}

bool HalvoLog::shouldEmit(HalvoLogLevel level, const QString &source) const
{
    // The longest tag that is the source or a dotted prefix of it sets the threshold.
    HalvoLogLevel threshold = m_defaultLevel;
    // The tag "app.net" covers "app.net" and "app.net.http" but not "app.network", where no dot
    // follows. If "app" is set as well, the longer "app.net" wins. Starting at -1 lets an empty
    // tag match an empty source.
    qsizetype longest = -1;
    for (auto it = m_tagLevels.cbegin(); it != m_tagLevels.cend(); ++it) {
        const QString &tag = it.key();
        const bool matches = source == tag
            || (source.size() > tag.size() && source.startsWith(tag) && source.at(tag.size()) == u'.');
        if (matches && tag.size() > longest) {
            longest = tag.size();
            threshold = it.value();
        }
    }
    return level >= threshold;
}

void HalvoLog::trimBucket(qint64 nowMsecs)
{
    // With a window of 60000 and now at 100000 the cutoff is 40000: a stamp of 39999 goes and
    // 40000 stays. Stamps are appended in order of admission, so checking from the front is enough
    // while the clock does not run backwards.
    const qint64 cutoff = nowMsecs - m_config.rateWindow.count();
    while (!m_bucket.empty() && m_bucket.front() < cutoff)
        m_bucket.pop_front();
}

bool HalvoLog::admitToBucket()
{
    const qint64 now = m_clock.nowMsecsSinceEpoch();
    trimBucket(now);
    // With a rateCap of 100, the 101st entry in the window is refused. It is counted but gets no
    // stamp, so refused entries do not prolong the block.
    if (qsizetype(m_bucket.size()) >= m_config.rateCap) {
        ++m_dropped;
        return false;
    }
    m_bucket.push_back(now);
    return true;
}

void HalvoLog::scheduleFlush()
{
    // A running timer is not restarted. Otherwise a steady trickle of entries would keep
    // postponing the flush.
    if (!m_flushTimer->isActive())
        m_flushTimer->start();
}

void HalvoLog::prependDroppedSummary()
{
    if (m_dropped <= 0)
        return;
    const qint64 dropped = m_dropped;
    // The count is reported once; entries refused from here on belong to the next summary.
    m_dropped = 0;
    const qint64 now = m_clock.nowMsecsSinceEpoch();
    trimBucket(now);
    // The summary takes a slot without asking for admission, so the bucket can exceed the cap by
    // one. The comparison in admitToBucket uses >= and copes with that.
    m_bucket.push_back(now);
    Json extra = Json::object();
    extra["dropped"] = dropped;
    extra["reason"] = "local_cap";
    m_buffer.push_front(buildEntry(HalvoLogLevel::warn, QStringLiteral("halvo_log"), QStringLiteral("rate_cap"),
                                   QStringLiteral("halvo_log: local rate cap \u2014 %1 entries dropped in last 60s")
                                       .arg(dropped),
                                   extra));
}

// The time is taken when the entry is built, so it tells when the event was logged, however long
// the entry waits in the buffer.
Json HalvoLog::buildEntry(HalvoLogLevel level, const QString &source, const QString &event, const QString &message,
                          const Json &extra) const
{
    Json entry = Json::object();
    entry["app"] = toStdString(m_config.appName);
    entry["session_id"] = toStdString(m_sessionId);
    entry["level"] = toStdString(wireText(level));
    entry["source"] = toStdString(source);
    entry["event"] = toStdString(event);
    entry["message"] = toStdString(message);
    // QDateTime holds milliseconds, so the microsecond digits are always zero
    // and never written.
    entry["ts"] = toStdString(halvo_base::formatUtcIso(m_clock.now()));
    if (extra.is_object() && !extra.empty())
        entry["extra"] = extra;
    return entry;
}

QCoro::Task<void> HalvoLog::sendBulk(Json batch)
{
    // The client may be destroyed while the upload is awaited, so this guard is checked before any
    // member is used again.
    QPointer<HalvoLog> self(this);
    if (m_config.serviceKey.isEmpty() || m_config.baseUrl.isEmpty() || !m_network) {
        // Without a key (or an address, or after the application ended)
        // nothing is sent; it counts as a failure.
        onFailure();
        emit uploadFinished(false);
        co_return;
    }
    QNetworkRequest request(halvo_base::buildUrl(m_config.baseUrl, QStringLiteral("/api/log/bulk")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader("Authorization", "Bearer " + m_config.serviceKey.toUtf8());
    // The key must not follow a redirect to another host.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    Json body = Json::object();
    body["entries"] = std::move(batch);
    // Raised only after the early return above, so that it pairs with the decrement after the
    // answer.
    ++m_uploadsInFlight;
    const platform::HttpResponse response =
        co_await platform::sendHttp(*m_network, request, QByteArrayLiteral("POST"), halvo_base::dumpJson(body));
    if (!self)
        co_return;
    --m_uploadsInFlight;
    if (response.isSuccess()) {
        // Clears the count but not a pause already set, which still runs to its end.
        m_consecutiveFailures = 0;
    } else {
        // A failed batch is lost: it is neither retried nor buffered again.
        onFailure();
    }
    emit uploadFinished(response.isSuccess());
}

void HalvoLog::onFailure()
{
    // With the defaults, the fifth failure in a row pauses for 300 seconds. Uploads still in
    // flight that fail during the pause move its end further out, as the count is still at or
    // above the threshold.
    ++m_consecutiveFailures;
    if (m_consecutiveFailures >= m_config.failureThreshold)
        m_disabledUntil = m_clock.now().addMSecs(m_config.disableTime.count());
}

} // namespace halvo_log
