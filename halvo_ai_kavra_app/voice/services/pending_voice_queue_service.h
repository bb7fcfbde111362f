#pragma once

#include "halvo_ai_kavra_app/coordinator/state/send_again.h"

#include "halvo_ai_kavra_app/voice/models/pending_voice_item.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>
#include <stdexcept>

namespace halvo_base {
class Clock;
}

namespace halvo_ai_kavra_app {

// The queue cannot take a note: its folder could not be made.
class PendingVoiceQueueError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Where a queued note is to be sent when it is sent again.
struct PendingVoiceTargets
{
    std::optional<QString> machine;
    std::optional<QString> agent;
    std::optional<QString> tmuxSendTarget;
    std::optional<QString> route;
};

// The voice notes whose transcription or sending failed, kept so that
// nothing spoken is lost: in one folder, each note as "<id>.m4a" (the audio)
// and "<id>.json" (its record), both written whole through a temporary file.
// Never uses the network. The list is ordered by capture time, oldest first,
// and replaced (with `changed`) after every write. UI thread only.
class PendingVoiceQueueService final : public QObject
{
    Q_OBJECT
public:
    // `directory` is the queue folder, made on first use.
    PendingVoiceQueueService(QString directory, const halvo_base::Clock &clock, QObject *parent = nullptr);
    ~PendingVoiceQueueService() override;

    const QList<PendingVoiceItem> &items() const { return m_items; }
    QString directory() const { return m_directory; }
    bool isReady() const { return m_ready; }

    // Makes the folder and reads it, once; a failure is reported and leaves
    // the queue unusable for this process.
    QCoro::Task<void> ensureReady();
    // Stores a new note in pendingTranscription with its first failed
    // attempt. Its id is the time in milliseconds, raised to the next value
    // no note holds yet. Throws PendingVoiceQueueError when the queue is not
    // usable and std::runtime_error when a file cannot be written.
    QCoro::Task<PendingVoiceItem> enqueue(SubmitAttempt firstAttempt, QByteArray audio, qint64 recordedDurationMs,
                                          halvo_base::Json contextSnapshot, PendingVoiceTargets targets = {});
    // Rewrites the note's record; throws when it cannot be written.
    QCoro::Task<void> update(PendingVoiceItem item);
    // One more failed attempt: the note becomes submitFailed. An unknown id
    // changes nothing.
    QCoro::Task<void> recordAttempt(QString id, SubmitAttempt attempt);
    // Deletes the record and, for a listed note, its audio. Never throws.
    QCoro::Task<void> remove(QString id);
    // The audio of a listed note; nothing when unknown or unreadable.
    QCoro::Task<std::optional<QByteArray>> readAudio(QString id);
    std::optional<PendingVoiceItem> byId(const QString &id) const;

    // Whether the note is being sent or looked up now (in memory, for every
    // screen and the automatic retry); a mark coming or going emits
    // `changed`.
    bool isSending(const QString &id) const { return m_sending.contains(id); }
    // Marks it as on its way while the claim is held; an empty claim when
    // it is already.
    SendingMarks::Claim markSending(const QString &id) { return m_sending.claim(id); }
    // Whether the automatic retry may send the note for the outcome it has
    // now (its number of attempts), taking that chance: the automatic retry
    // runs once per note and outcome, however often a screen that starts it
    // is opened. In memory.
    bool takeAutoRetry(const PendingVoiceItem &item);

    const halvo_base::Clock &clock() const { return m_clock; }
    // Lists the folder again (notes moved in from elsewhere).
    void reload();

signals:
    void changed();

private:
    QString freeId() const;
    QString pathFor(const QString &id, const char *suffix) const;
    void writeRecord(const PendingVoiceItem &item);

    QString m_directory;
    const halvo_base::Clock &m_clock;
    QList<PendingVoiceItem> m_items;
    bool m_ready = false;
    bool m_usable = false;
    SendingMarks m_sending;
    QHash<QString, qsizetype> m_autoRetried; // note id -> its attempts when last retried on its own
};

} // namespace halvo_ai_kavra_app
