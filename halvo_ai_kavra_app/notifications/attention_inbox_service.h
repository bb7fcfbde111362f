#pragma once

#include "halvo_base/json/json_reader.h"
#include "halvo_pluggable_ui/core/poll.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

namespace halvo_base {
class Clock;
}

namespace platform {
class Preferences;
}

namespace halvo_ai_kavra_app {

class NotificationService;

// What the poller needs of the coordinator client (which implements it).
class AttentionInboxApi
{
public:
    virtual ~AttentionInboxApi() = default;
    // The coordinator machine whose inbox is polled.
    virtual QString attentionMachine() const = 0;
    virtual QCoro::Task<QList<halvo_base::Json>> getAttentionPending(const std::optional<QString> &since) const = 0;
    virtual QCoro::Task<void> ackAttention(const QString &id) const = 0;
};

// Polls the coordinator's attention inbox (every 8 s from `start` on), turns
// new pings into local notifications and acknowledges every ping it handles.
//
// Three guards keep a flood of pings from becoming a flood of notifications:
// the first poll of a device without a stored mark acknowledges what is
// waiting without a notification (catch-up), pings older than ten minutes
// are acknowledged silently (age cap), and at most three notifications are
// fired per poll (hard cap). The newest "created_at" handled so far is kept in
// the preferences, so a restart resumes where the last run stopped; ids
// handled in this process are never handled again.
//
// A poll acknowledges at most kMaxAcksPerPoll pings (one request each); a
// longer backlog is carried to the next polls, oldest first, with the mark
// kept below what is left and a catch-up going on until the backlog is
// through. So a poll's run stays well within its bound whatever waits.
//
// Polls never overlap: the next goes out an interval after the last one
// ended. A run that outlives its bound is given up: it finishes the ping it
// is at and leaves the rest to the next poll. Polling stops when the
// application quits or the service goes.
class AttentionInboxService final : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kPollInterval{8000};
    static constexpr double kAgeCapSeconds = 600.0;
    static constexpr int kMaxFiredPerPoll = 3;
    static constexpr int kMaxAcksPerPoll = 50;

    AttentionInboxService(AttentionInboxApi &api, NotificationService &notifications,
                          std::shared_ptr<platform::Preferences> preferences, const halvo_base::Clock &clock,
                          QObject *parent = nullptr);
    ~AttentionInboxService() override;

    // The preferences entry of the mark.
    static QString lastSeenKey(const QString &machine);

    // Reads the stored mark, polls once and then on every tick. Once only.
    void start();
    // Stops polling; a poll that is running finishes.
    void stop();

    // One poll, awaited by tests; does nothing before `start` and returns at
    // once while another poll runs.
    QCoro::Task<void> poll();

    // For tests: the polling interval.
    void setPollInterval(std::chrono::milliseconds interval);

    const QString &machine() const { return m_machine; }
    std::optional<double> lastSeen() const { return m_lastSeen; }
    bool catchUp() const { return m_catchUp; }
    bool isStarted() const { return m_started; }
    bool isPolling() const { return m_poll.isRunning(); }
    bool isTimerActive() const { return m_poll.isStarted(); }

private:
    QCoro::Task<void> runPoll(const halvo_pluggable_ui::LoadTicket &ticket);
    void loadMark();
    void storeMark();
    double nowSeconds() const;

    AttentionInboxApi &m_api;
    NotificationService &m_notifications;
    std::shared_ptr<platform::Preferences> m_preferences;
    const halvo_base::Clock &m_clock;
    QString m_machine;
    std::optional<double> m_lastSeen;
    bool m_started = false;
    bool m_catchUp = true;
    QSet<QString> m_seenIds;
    halvo_pluggable_ui::Poll m_poll;
};

} // namespace halvo_ai_kavra_app
