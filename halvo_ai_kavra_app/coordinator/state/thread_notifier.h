#pragma once

#include "halvo_ai_kavra_app/coordinator/models/voice_thread.h"
#include "halvo_ai_kavra_app/coordinator/state/send_again.h"
#include "halvo_base/json/json_reader.h"
#include "halvo_pluggable_ui/core/poll.h"

#include <exception>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>


namespace halvo_base {
class Clock;
}

namespace halvo_ai_kavra_app {

class KavraApiService;
class NotificationService;
class TranscriptHistoryService;

struct ThreadState
{
    // Newest first.
    QList<VoiceThread> threads;
    // The detail of the last failed submission ("Failed to submit: ..."),
    // for the log and the detail of errors raised over it; never shown (the
    // failure's words come with lastFailure()).
    std::optional<QString> failureDetail;
};

// What a submission may add to machine, target, content, context and source.
struct SubmitOptions
{
    QString skill;
    QString audioR2Key;
    std::optional<qint64> audioBytesCount;
    QString audioSha256;
};

// The road by which texts, transcripts and notes reach an agent through the
// coordinator. Each accepted submission becomes a VoiceThread, is written to
// the transcript history, and its job is polled while it is active; one local
// notification is raised per thread and status (completed, waiting for an
// answer, failed).
//
// Polling: one pass per interval (3 s) refreshes the watched threads one after
// the other. The next pass goes out an interval after the last one ended, so a
// slow job service never piles up requests, and a pass that outlives its bound
// is given up; polling stops as soon as no thread has a job to watch.
class ThreadNotifier final : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kPollInterval{3000};

    ThreadNotifier(KavraApiService &api, std::shared_ptr<TranscriptHistoryService> history,
                   NotificationService &notifications, const halvo_base::Clock &clock, QObject *parent = nullptr);
    ~ThreadNotifier() override;

    const ThreadState &state() const { return m_state; }
    // What the last failed submission failed with (its words for the user
    // among them); nothing after an accepted one.
    const std::exception_ptr &lastFailure() const { return m_lastFailure; }

    // The new thread, or nothing when the submission failed (the failure is
    // then the state's error). Never throws.
    QCoro::Task<std::optional<VoiceThread>> submitTranscript(QString machine, QString target, QString content,
                                                             std::optional<halvo_base::Json> context, QString source,
                                                             SubmitOptions options = {});

    // Sends as `submitTranscript` does, once: while the same words to the
    // same machine and chat session are on their way nothing goes out
    // (underway), and after a send of them whose outcome was unknown the
    // coordinator's activity is looked up first (`sendAgainOnce`). Throws
    // the failure, in its words.
    QCoro::Task<SendAgainResult> submitOnce(QString machine, QString target, QString content,
                                            std::optional<halvo_base::Json> context, QString source,
                                            SubmitOptions options = {});
    bool isSubmitting(const QString &machine, const std::optional<halvo_base::Json> &context,
                      const QString &content) const;

    // For tests and benchmarks: the polling interval.
    void setPollInterval(std::chrono::milliseconds interval);
    bool isPolling() const { return m_poll.isStarted(); }
    bool passRunning() const { return m_poll.isRunning(); }

signals:
    void changed();

private:
    void setState(ThreadState state);
    void startPollingIfNeeded();
    QCoro::Task<void> runPass(const halvo_pluggable_ui::LoadTicket &ticket);
    QCoro::Task<void> refresh(VoiceThread thread, const halvo_pluggable_ui::LoadTicket &ticket);

    KavraApiService &m_api;
    std::shared_ptr<TranscriptHistoryService> m_history;
    NotificationService &m_notifications;
    const halvo_base::Clock &m_clock;
    ThreadState m_state;
    std::exception_ptr m_lastFailure;
    // The sends of `submitOnce` on their way.
    SendingMarks m_submitting{[self = QPointer<ThreadNotifier>(this)] {
        if (self)
            emit self->changed();
    }};
    halvo_pluggable_ui::Poll m_poll;
    QSet<QString> m_notified;
};

} // namespace halvo_ai_kavra_app
