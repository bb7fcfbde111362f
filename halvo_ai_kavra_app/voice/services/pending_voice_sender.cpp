/*
 * Sends one queued voice note to the coordinator or into a terminal session, and decides when a
 * failed note may go again unasked. sendPendingVoiceItem claims the note in the queue, refreshes
 * its attempts and runs sendOnce; a normal return takes the note off the queue, while an exception
 * becomes a stored attempt through attemptFromError and is passed on. The stored attempts steer
 * the next send: an unknown outcome is looked up first on the way to the coordinator and needs the
 * user's word for a terminal. qualifiesForAutoRetry judges the same attempts by their number, kind
 * and age.
 */
#include "platform/net/failure_words.h"
#include "halvo_pluggable_ui/core/page_ways.h"
#include "halvo_ai_kavra_app/voice/services/pending_voice_sender.h"

#include "halvo_ai_kavra_app/coordinator/services/kavra_api_service.h"
#include "halvo_ai_kavra_app/voice/services/pending_voice_queue_service.h"
#include "halvo_ai_kavra_app/voice/services/speech_to_text_client.h"
#include "halvo_ai_kavra_app/coordinator/state/coordinator_hooks.h"
#include "halvo_ai_kavra_app/coordinator/state/thread_notifier.h"
#include "halvo_base/time/clock.h"
#include "halvo_log/models/caught_error.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace halvo_ai_kavra_app {

namespace {

// The item and both strings are taken by value because the coroutine uses them after it has been
// suspended; the three services are held by reference and must outlive the task.
QCoro::Task<void> submitVoiceNote(const KavraApiService &api, ThreadNotifier &threads, PendingVoiceQueueService &queue,
                                  PendingVoiceItem item, QString machine, QString text)
{
    SubmitOptions options;
    const std::optional<QByteArray> audio = co_await queue.readAudio(item.id);
    // Missing or empty audio skips the upload, and an upload that returns nothing leaves the audio
    // fields unset; the transcript goes out either way. An exception from reading or uploading
    // does fail the send.
    if (audio && !audio->isEmpty()) {
        if (const auto upload = co_await api.uploadAudioForR2(*audio, u"voice-ios"_qs, item.audioPath)) {
            options.audioR2Key = upload->r2Key;
            options.audioBytesCount = upload->bytes;
            options.audioSha256 = upload->sha256;
        }
    }
    // A note without an agent goes to the coordinator itself rather than to
    // an empty target.
    QString agent = item.targetAgent.value_or(QString());
    // Catches an agent that was not set as well as one stored as an empty string.
    if (agent.isEmpty())
        agent = QString::fromLatin1(kCoordinatorAgent);
    std::optional<halvo_base::Json> context;
    if (item.uiContextSnapshot.is_object() && !item.uiContextSnapshot.empty())
        context = item.uiContextSnapshot;
    const auto thread = co_await threads.submitTranscript(machine, agent, text, context, u"voice"_qs, options);
    // A missing thread becomes an exception, so that the caller records a failed attempt instead
    // of removing the note.
    if (!thread)
        throwSubmitReturnedNull(threads);
}

// The send itself, under the note's mark.
HALVO_SUBMISSION_WAY("voice note by hand");
HALVO_SUBMISSION_WAY("voice note's automatic retry");
QCoro::Task<SendAgainResult> sendOnce(const KavraApiService &api, ThreadNotifier &threads,
                                      PendingVoiceQueueService &queue, PendingVoiceItem item, QString text,
                                      bool toCoordinator)
{
    // An absent and an empty machine both fall back to the coordinator; the dereference is reached
    // only when a non-empty name is stored.
    const QString machine = item.targetMachine.value_or(QString()).isEmpty()
                                ? QString::fromLatin1(KavraApiService::kCoordinator)
                                : *item.targetMachine;
    // The terminal way sends the bare text: no audio, no context and no lookup of earlier
    // attempts.
    if (!toCoordinator) {
        const QString target = item.targetTmuxSendTarget.value_or(QString());
        if (target.isEmpty())
            throw platform::WordedError("No tmux target stored on this item",
                                        u"Für diese Notiz ist kein Ziel gespeichert, an das sie gehen kann."_qs);
        co_await api.sendCommand(machine, target, text);
        co_return SendAgainResult::sent;
    }
    // The earliest attempt that may have been taken: the coordinator lists
    // it with the transcript it carried then.
    EarlierSend earlier{item.trimmedTranscript(), {}, false, {machine}, {}};
    if (item.uiContextSnapshot.is_object())
        earlier.chatSession = chatSessionOf(item.uiContextSnapshot);
    // Stops at the first unknown outcome. With attempts failed 10:00, unknown 10:05 and unknown
    // 10:10, sentAt becomes 10:05, so the lookup reaches back far enough to cover both unknown
    // ones.
    for (const SubmitAttempt &attempt : std::as_const(item.submitAttempts)) {
        if (attempt.outcomeUnknown) {
            earlier.sentAt = attempt.at;
            earlier.outcomeUnknown = true;
            break;
        }
    }
    // The send is handed over as a callable, so that it starts only if sendAgainOnce calls it. The
    // note and its texts are captured by value, the services by reference.
    co_return co_await sendAgainOnce(&api, earlier, [&api, &threads, &queue, item, machine, text] {
        return submitVoiceNote(api, threads, queue, item, machine, text);
    });
}

} // namespace

bool needsSendAnyway(const PendingVoiceItem &item, bool toCoordinator)
{
    // One unknown attempt is enough, even if a later one failed plainly, since the earlier text
    // may still have reached the terminal.
    return !toCoordinator && std::any_of(item.submitAttempts.begin(), item.submitAttempts.end(),
                                         [](const SubmitAttempt &attempt) { return attempt.outcomeUnknown; });
}

QCoro::Task<SendAgainResult> sendPendingVoiceItem(const KavraApiService &api, ThreadNotifier &threads,
                                                  PendingVoiceQueueService &queue, PendingVoiceItem item, QString text,
                                                  bool toCoordinator, bool sendAnyway)
{
    // One send of a note at a time, whichever screen or retry starts it; the
    // mark stays until its outcome is written on the note, so that no other
    // path finds it unmarked and still listed with the outcome before.
    const SendingMarks::Claim mark = queue.markSending(item.id);
    // Without the claim nothing has been read or changed yet, so the path that holds it stays the
    // sole owner of the outcome.
    if (!mark)
        co_return SendAgainResult::underway;
    // The note as it stands now: sent by another path while this one was
    // confirmed, it is not sent again; its attempts are those written on it
    // since (an outcome left unknown meanwhile is looked up first).
    const std::optional<PendingVoiceItem> current = queue.byId(item.id);
    if (!current)
        throw platform::WordedError("the note " + item.id.toStdString() + " has left the queue",
                                    u"Die Notiz steht nicht mehr in der Liste."_qs);
    // Only the attempts are refreshed; text, targets and context stay as the caller passed them.
    item.submitAttempts = current->submitAttempts;
    // This refusal and the one above are thrown outside the try block, so they add no attempt to
    // the note.
    if (needsSendAnyway(item, toCoordinator) && !sendAnyway)
        throw platform::WordedError("the note may have run in its terminal; not sent again without asking",
                                    u"Diese Notiz ist vielleicht schon im Terminal angekommen. Sieh im Fenster nach, "
                                    u"bevor du sie noch einmal sendest."_qs);
    // co_await is not allowed inside a catch handler, so the exception is kept here and recorded
    // after the block.
    std::exception_ptr failure;
    SendAgainResult result = SendAgainResult::sent;
    try {
        result = co_await sendOnce(api, threads, queue, item, text, toCoordinator);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The attempt is written while the mark is still held, and before the rethrow: the next
        // path to claim the note then finds this outcome on it.
        co_await queue.recordAttempt(item.id, attemptFromError(failure, queue.clock().now()));
        std::rethrow_exception(failure);
    }
    // Reached only when sendOnce returned without throwing, which includes a note found already
    // taken. The mark is released after the removal.
    co_await queue.remove(item.id);
    co_return result;
}

SubmitAttempt attemptFromError(std::exception_ptr error, const QDateTime &at)
{
    SubmitAttempt attempt;
    attempt.at = at.toUTC();
    const halvo_log::CaughtError caught = halvo_log::CaughtError::fromExceptionPtr(error);
    attempt.detail = caught.text;
    attempt.errorType = caught.type;
    attempt.outcomeUnknown = platform::outcomeUnknown(error);
    attempt.words = caught.shownWords();
    try {
        // Rethrown so that the catch clauses can tell the concrete type: the two service
        // exceptions supply a status, others leave the field as it was constructed. The pointer
        // must not be null.
        std::rethrow_exception(error);
    } catch (const KavraApiServiceException &failure) {
        attempt.statusCode = failure.status();
    } catch (const SpeechToTextException &failure) {
        attempt.statusCode = failure.status();
    } catch (...) {
    }
    return attempt;
}

std::chrono::seconds autoRetryWait(int attempts)
{
    static constexpr std::array<std::chrono::seconds, 4> waits{std::chrono::seconds(10), std::chrono::seconds(30),
                                                              std::chrono::seconds(90), std::chrono::seconds(300)};
    // The count is turned into an index and held inside the table: 0 or 1 attempts give index 0
    // (10 s), 2 give index 1 (30 s), 7 give index 3 (300 s).
    const int index = std::clamp(attempts - 1, 0, int(waits.size()) - 1);
    return waits[index];
}

bool qualifiesForAutoRetry(const PendingVoiceItem &item, const QDateTime &now)
{
    const int attempts = int(item.submitAttempts.size());
    // The lower bound on attempts also protects constLast below, which must not be called on an
    // empty list.
    if (item.state != PendingVoiceState::submitFailed || item.trimmedTranscript().isEmpty() || attempts < 1
        || attempts > 3)
        return false;
    const SubmitAttempt &last = item.submitAttempts.constLast();
    // Only the last attempt has to be a passing server error, but an unknown outcome in any
    // attempt holds back a terminal note.
    if (!last.isTransient5xx() || needsSendAnyway(item, item.goesToCoordinator()))
        return false;
    // With two attempts and the last at 12:00:00, a check at 12:00:29 sees 29000 ms against 30000
    // and declines; at 12:00:30 it accepts. A clock set back gives a negative span, which declines
    // too.
    return last.at.msecsTo(now) >= std::chrono::milliseconds(autoRetryWait(attempts)).count();
}

} // namespace halvo_ai_kavra_app
