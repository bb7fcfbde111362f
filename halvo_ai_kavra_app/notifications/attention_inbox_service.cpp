#include "halvo_ai_kavra_app/notifications/attention_inbox_service.h"
#include "halvo_log/models/caught_error.h"

#include "halvo_ai_kavra_app/notifications/notification_service.h"
#include "halvo_base/time/clock.h"
#include "halvo_log/services/error_reporter.h"
#include "halvo_log/services/global_error_handlers.h"
#include "platform/interfaces/preferences.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <exception>

namespace halvo_ai_kavra_app {

using halvo_base::Json;
using halvo_base::toStdString;
using halvo_log::ErrorReporter;
using halvo_log::stackForReport;

namespace {

const QString kInboxLog = QStringLiteral("kavra_app.attention");

// "created_at" as seconds since the epoch; nothing when absent or not a number.
std::optional<double> createdAt(const Json &ping)
{
    const auto value = ping.find("created_at");
    if (value == ping.end() || !value->is_number())
        return std::nullopt;
    return value->get<double>();
}

QString textOf(const Json &ping, const char *key, const QString &fallback)
{
    const auto value = ping.find(key);
    if (value == ping.end() || !value->is_string())
        return fallback;
    return QString::fromStdString(value->get<std::string>());
}

// The query value of a mark: the shortest text that reads back as the same number.
QString sinceText(double mark)
{
    return QString::fromStdString(Json(mark).dump());
}

// Shows one ping as a local notification: its title (the application's name
// when it has none), ": " and its body.
QCoro::Task<void> firePing(NotificationService &notifications, const Json &ping)
{
    const QString id = textOf(ping, "id", QString());
    const QString title = textOf(ping, "title", u"Halvo AI Kavra"_qs);
    const QString body = textOf(ping, "body", QString());
    co_await notifications.notifyCompleted(title + u": "_qs + body, id);
    ErrorReporter::info(kInboxLog, u"ping_fired"_qs, title, Json{{"id", toStdString(id)}, {"body_len", body.size()}});
}

} // namespace

AttentionInboxService::AttentionInboxService(AttentionInboxApi &api, NotificationService &notifications,
                                             std::shared_ptr<platform::Preferences> preferences,
                                             const halvo_base::Clock &clock, QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_notifications(notifications)
    , m_preferences(std::move(preferences))
    , m_clock(clock)
    , m_machine(api.attentionMachine())
    , m_poll(kPollInterval, [this](const halvo_pluggable_ui::LoadTicket &ticket) { return runPoll(ticket); }, this)
{
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &AttentionInboxService::stop);
}

AttentionInboxService::~AttentionInboxService() = default;

QString AttentionInboxService::lastSeenKey(const QString &machine)
{
    return u"attention_inbox.last_seen_ts."_qs + machine;
}

void AttentionInboxService::setPollInterval(std::chrono::milliseconds interval)
{
    m_poll.setInterval(interval);
}

void AttentionInboxService::start()
{
    if (m_started)
        return;
    m_started = true;
    ErrorReporter::info(kInboxLog, u"start"_qs,
                        u"polling "_qs + m_machine + u" every "_qs
                            + QString::number(std::chrono::duration_cast<std::chrono::seconds>(kPollInterval).count())
                            + u"s"_qs);
    loadMark();
    m_poll.start();
}

void AttentionInboxService::stop()
{
    m_poll.stop();
}

double AttentionInboxService::nowSeconds() const
{
    return double(m_clock.nowMsecsSinceEpoch()) / 1000.0;
}

void AttentionInboxService::loadMark()
{
    const QString key = lastSeenKey(m_machine);
    if (!m_preferences || !m_preferences->contains(key)) {
        ErrorReporter::info(kInboxLog, u"lastseen_absent"_qs, u"first launch on this device — catchup mode armed"_qs,
                            Json{{"machine", toStdString(m_machine)}});
        return;
    }
    bool ok = false;
    const double stored = m_preferences->value(key).toDouble(&ok);
    if (!ok || !std::isfinite(stored)) {
        ErrorReporter::warn(kInboxLog, u"lastseen_load_failed"_qs,
                            u"stored mark is not a number: "_qs + m_preferences->value(key).toString(),
                            Json{{"machine", toStdString(m_machine)}, {"stack", toStdString(stackForReport())}});
        m_catchUp = true;
        return;
    }
    m_lastSeen = stored;
    m_catchUp = false;
    ErrorReporter::info(kInboxLog, u"lastseen_loaded"_qs, u"resuming from persisted ts"_qs,
                        Json{{"machine", toStdString(m_machine)}, {"last_seen_ts", stored}});
}

void AttentionInboxService::storeMark()
{
    if (m_preferences && m_lastSeen)
        m_preferences->setValue(lastSeenKey(m_machine), *m_lastSeen);
}

QCoro::Task<void> AttentionInboxService::poll()
{
    if (!m_started || m_poll.isRunning())
        co_return;
    co_await m_poll.refresh();
}

QCoro::Task<void> AttentionInboxService::runPoll(const halvo_pluggable_ui::LoadTicket &ticket)
{
    QPointer self(this);
    std::optional<halvo_log::CaughtError> failure;
    try {
        std::optional<QString> since;
        if (m_lastSeen)
            since = sinceText(*m_lastSeen);
        QList<Json> pings = co_await m_api.getAttentionPending(since);
        // Gone or given up.
        if (!ticket)
            co_return;

        if (pings.isEmpty()) {
            if (m_catchUp) {
                m_catchUp = false;
                m_lastSeen = nowSeconds();
                storeMark();
            }
            co_return;
        }

        std::stable_sort(pings.begin(), pings.end(), [](const Json &a, const Json &b) {
            return createdAt(a).value_or(0.0) < createdAt(b).value_or(0.0);
        });

        const bool catchUpPoll = m_catchUp;
        m_catchUp = false;
        if (catchUpPoll) {
            ErrorReporter::info(kInboxLog, u"catchup_skip_and_ack"_qs,
                                u"first-launch catchup: silently acking "_qs + QString::number(pings.size())
                                    + u" historical ping(s) without firing"_qs,
                                Json{{"machine", toStdString(m_machine)}, {"count", pings.size()}});
        }

        const double now = nowSeconds();
        const std::optional<double> markBefore = m_lastSeen;
        int fired = 0;
        int silencedAge = 0;
        int silencedHardCap = 0;
        int acknowledged = 0;
        // The first ping left for the next poll, when this one stops early.
        std::optional<qsizetype> leftAt;
        for (qsizetype index = 0; index < pings.size(); ++index) {
            const Json &ping = pings[index];
            const auto id = ping.find("id");
            if (id == ping.end() || !id->is_string())
                continue;
            const QString pingId = QString::fromStdString(id->get<std::string>());
            if (m_seenIds.contains(pingId))
                continue;
            // A bounded run: a backlog is taken a share per poll, and a run
            // given up takes no further ping.
            if (acknowledged >= kMaxAcksPerPoll || !ticket) {
                leftAt = index;
                break;
            }
            // Before any wait: an overlapping caller never takes the same ping.
            m_seenIds.insert(pingId);

            const std::optional<double> created = createdAt(ping);
            if (created && (!m_lastSeen || *created > *m_lastSeen))
                m_lastSeen = created;

            QString reason;
            if (!catchUpPoll) {
                if (created && *created < now - kAgeCapSeconds) {
                    reason = u"age-cap"_qs;
                    ++silencedAge;
                } else if (fired >= kMaxFiredPerPoll) {
                    reason = u"hard-cap"_qs;
                    ++silencedHardCap;
                } else {
                    co_await firePing(m_notifications, ping);
                    if (!self)
                        co_return;
                    ++fired;
                }
            }
            if (!reason.isEmpty()) {
                Json extra{{"id", toStdString(pingId)}, {"reason", toStdString(reason)}};
                extra["age_seconds"] = created ? Json(std::round((now - *created) * 10.0) / 10.0) : Json(nullptr);
                extra["fired_this_poll"] = fired;
                ErrorReporter::info(kInboxLog, u"ping_silenced"_qs,
                                    u"silent-ack instead of fire (reason="_qs + reason + u")"_qs, extra);
            }

            std::optional<halvo_log::CaughtError> ackFailure;
            ++acknowledged;
            try {
                co_await m_api.ackAttention(pingId);
            } catch (const std::exception &error) {
                ackFailure = halvo_log::CaughtError::fromException(error);
            }
            if (!self)
                co_return;
            if (ackFailure)
                ErrorReporter::warn(kInboxLog, u"ack_failed"_qs, ackFailure->text, Json{{"ping_id", toStdString(pingId)}});
        }

        if (leftAt) {
            // The mark stays below the pings left over, so that the next
            // fetch still offers them; a catch-up goes on silently.
            const double leftCreated = createdAt(pings[*leftAt]).value_or(0.0);
            m_lastSeen = markBefore;
            for (qsizetype index = 0; index < *leftAt; ++index) {
                const std::optional<double> created = createdAt(pings[index]);
                if (created && *created < leftCreated && (!m_lastSeen || *created > *m_lastSeen))
                    m_lastSeen = created;
            }
            m_catchUp = catchUpPoll;
            ErrorReporter::info(kInboxLog, u"poll_backlog"_qs,
                                u"acknowledged "_qs + QString::number(acknowledged) + u", "_qs
                                    + QString::number(pings.size() - *leftAt) + u" left for the next poll"_qs,
                                Json{{"machine", toStdString(m_machine)},
                                     {"acknowledged", acknowledged},
                                     {"left", pings.size() - *leftAt}});
        }

        if (silencedAge > 0 || silencedHardCap > 0) {
            ErrorReporter::info(kInboxLog, u"poll_cap_summary"_qs,
                                u"fired="_qs + QString::number(fired) + u" silenced_age="_qs
                                    + QString::number(silencedAge) + u" silenced_hardcap="_qs
                                    + QString::number(silencedHardCap),
                                Json{{"machine", toStdString(m_machine)},
                                     {"fired", fired},
                                     {"silenced_age", silencedAge},
                                     {"silenced_hard_cap", silencedHardCap},
                                     {"total_pings_this_poll", pings.size()}});
        }
        storeMark();
    } catch (const std::exception &error) {
        failure = halvo_log::CaughtError::fromException(error);
    }
    if (!self || !failure)
        co_return;
    ErrorReporter::warn(kInboxLog, u"poll_failed"_qs, failure->text,
                        Json{{"machine", toStdString(m_machine)}, {"stack", toStdString(stackForReport())}});
}

} // namespace halvo_ai_kavra_app
