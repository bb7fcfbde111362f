/*
 * Carries a text or transcript to an agent through KavraApiService and then follows its job.
 * submitOnce guards and looks up before it goes through submitTranscript, which puts the accepted
 * thread at the front of m_state, records it in the history and starts the poll. The poll calls
 * runPass, which takes the watched threads through refresh, where job answers change the state and
 * raise notifications. The state is replaced whole through setState, so changed() follows each
 * replacement. The coroutines can outlive the notifier, so after a wait they check a QPointer or
 * the load ticket before touching members.
 */
#include "halvo_ai_kavra_app/coordinator/state/thread_notifier.h"

#include "platform/net/failure_words.h"

#include "halvo_ai_kavra_app/coordinator/services/kavra_api_service.h"
#include "halvo_ai_kavra_app/notifications/notification_service.h"
#include "halvo_ai_kavra_app/coordinator/services/transcript_history_service.h"
#include "halvo_base/time/clock.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_log/services/error_reporter.h"
#include "halvo_log/services/global_error_handlers.h"

#include <QPointer>

#include <algorithm>

#include <stdexcept>

namespace halvo_ai_kavra_app {

using halvo_base::Json;
using halvo_base::toStdString;
using halvo_log::ErrorReporter;
using halvo_log::stackForReport;

namespace {

const QString kThreadLog = QStringLiteral("kavra_app.threads");

// Turns an empty text into JSON null, so a log entry shows a skill that was not given as null
// rather than as "".
Json textOrNull(const QString &text)
{
    return text.isEmpty() ? Json(nullptr) : Json(toStdString(text));
}

} // namespace

// The api, the notifications and the clock are held by reference and must outlive the notifier;
// only the history is shared. The poll is set up here but not started: the first accepted
// submission does that through startPollingIfNeeded.
ThreadNotifier::ThreadNotifier(KavraApiService &api, std::shared_ptr<TranscriptHistoryService> history,
                               NotificationService &notifications, const halvo_base::Clock &clock, QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_history(std::move(history))
    , m_notifications(notifications)
    , m_clock(clock)
    , m_poll(kPollInterval, [this](const halvo_pluggable_ui::LoadTicket &ticket) { return runPass(ticket); }, this)
{
}

ThreadNotifier::~ThreadNotifier() = default;

void ThreadNotifier::setPollInterval(std::chrono::milliseconds interval)
{
    m_poll.setInterval(interval);
}

// Callers copy m_state, change the copy and move it in here. The signal comes after the
// assignment, so a slot that reads state() sees the new threads.
void ThreadNotifier::setState(ThreadState state)
{
    m_state = std::move(state);
    emit changed();
}

namespace {

// What marks one send of `submitOnce` as on its way.
QString submissionMark(const QString &machine, const std::optional<Json> &context, const QString &content)
{
    // The content is trimmed, so " ja " and "ja" give the same mark: machine talvik and session
    // default make "talvik", "default" and "ja" joined by line breaks. The target is not part of
    // it.
    return machine + u'\n' + chatSessionOf(context) + u'\n' + content.trimmed();
}

} // namespace

// Builds its key with the same function as the claim in submitOnce; a key put together differently
// would not match a send on its way.
bool ThreadNotifier::isSubmitting(const QString &machine, const std::optional<Json> &context,
                                  const QString &content) const
{
    return m_submitting.contains(submissionMark(machine, context, content));
}

QCoro::Task<SendAgainResult> ThreadNotifier::submitOnce(QString machine, QString target, QString content,
                                                        std::optional<Json> context, QString source,
                                                        SubmitOptions options)
{
    // Claimed before the first co_await, so a second call cannot slip in between the check and the
    // claim. The claim lives in the coroutine's frame and so covers the look-up as well as the
    // send.
    SendingMarks::Claim mark = m_submitting.claim(submissionMark(machine, context, content));
    if (!mark)
        co_return SendAgainResult::underway;
    const QString session = chatSessionOf(context);
    const std::optional<QDateTime> unknownAt = m_api.unknownSendAt(machine, session, content);
    // Without an earlier send of unknown outcome the time falls back to now and the flag is false;
    // with one, its own time goes along for the look-up.
    const EarlierSend earlier{content, unknownAt.value_or(m_clock.now()), unknownAt.has_value(), {machine}, session};
    QPointer<ThreadNotifier> self(this);
    co_return co_await sendAgainOnce(&m_api, earlier, [self, machine, target, content, context, source,
                                                       options]() -> QCoro::Task<void> {
        // The look-up may have waited before this runs, and the notifier may be gone by then.
        if (!self)
            throw platform::WordedError("the thread pipeline went before sending",
                                        u"Die Nachricht wurde nicht gesendet."_qs);
        // submitTranscript reports a failure as an empty result, while callers of submitOnce
        // expect an exception, so the lines below turn one into the other.
        if (co_await self->submitTranscript(machine, target, content, context, source, options))
            co_return;
        // Rethrowing the stored exception keeps its type and its words for the user, which the
        // text in failureDetail would lose.
        if (self && self->lastFailure())
            std::rethrow_exception(self->lastFailure());
        throw platform::WordedError("the submission failed", u"Die Nachricht wurde nicht gesendet."_qs);
    });
}

QCoro::Task<std::optional<VoiceThread>> ThreadNotifier::submitTranscript(QString machine, QString target,
                                                                         QString content,
                                                                         std::optional<Json> context,
                                                                         QString source, SubmitOptions options)
{
    Json entryExtra = Json::object();
    entryExtra["machine"] = toStdString(machine);
    entryExtra["agent"] = toStdString(target);
    // The length counts UTF-16 units and the runes count code points: "Grüße 👋" logs 8 and 7,
    // because the emoji takes two units.
    entryExtra["content_length"] = content.size();
    entryExtra["content_runes"] = content.toUcs4().size();
    // A context that is present but JSON null counts as none.
    entryExtra["has_context"] = context.has_value() && !context->is_null();
    entryExtra["skill"] = textOrNull(options.skill);
    entryExtra["source"] = toStdString(source);
    entryExtra["has_audio_r2"] = !options.audioR2Key.isEmpty();
    ErrorReporter::info(kThreadLog, u"submit_transcript_entry"_qs,
                        u"L3 provider: handing transcript to KavraApiService"_qs, entryExtra);

    // Taken before the wait; afterwards it is the only way to tell whether members may still be
    // used.
    QPointer<ThreadNotifier> self(this);
    VoiceThread thread;
    try {
        const Json answer = co_await m_api.submitTranscript(machine, target, content, context, source, options.skill,
                                                           options.audioR2Key, options.audioBytesCount,
                                                           options.audioSha256);
        if (!self)
            co_return std::nullopt;
        const std::optional<QString> threadId = halvo_base::readOptionalString(answer, "thread_id");
        // Taken or not, the answer does not tell: without its thread the
        // submission may stand on the coordinator all the same.
        if (!threadId) {
            // Thrown inside the try, so it takes the same path as a failed request. The last
            // argument marks the outcome as unknown, which makes a later send look first.
            throw platform::WordedError("the answer carries no thread_id text",
                                        u"Der Server hat eine unerwartete Antwort geschickt."_qs, true);
        }
        thread.threadId = *threadId;
        thread.jobId = halvo_base::readOptionalString(answer, "job_id");
        thread.machine = machine;
        thread.agent = target;
        thread.createdAt = m_clock.now();
        thread.updatedAt = thread.createdAt;
        thread.content = content;
        // Copied after the wait, so threads that other submissions or a poll pass changed
        // meanwhile are kept.
        ThreadState next = m_state;
        next.threads.prepend(thread);
        next.failureDetail.reset();
        // Cleared before setState, because a slot on changed() may ask for lastFailure() at once.
        m_lastFailure = nullptr;
        setState(std::move(next));
    } catch (const std::exception &error) {
        if (!self)
            co_return std::nullopt;
        // Stored before setState for the same reason: listeners find the failure together with its
        // detail.
        m_lastFailure = std::current_exception();
        ThreadState next = m_state;
        next.failureDetail = u"Failed to submit: "_qs + QString::fromStdString(error.what());
        setState(std::move(next));
        Json extra = Json::object();
        extra["machine"] = toStdString(machine);
        extra["agent"] = toStdString(target);
        extra["skill"] = textOrNull(options.skill);
        extra["has_context"] = context.has_value() && !context->is_null();
        extra["content_len"] = content.size();
        extra["stack"] = toStdString(stackForReport());
        ErrorReporter::warn(kThreadLog, u"submit_transcript_failed"_qs, QString::fromStdString(error.what()), extra);
        co_return std::nullopt;
    }

    // The coordinator has already accepted the submission here, so a history that cannot be
    // written is only logged; the thread is still polled and returned.
    try {
        const TargetParts parts = splitTarget(target);
        TranscriptEntry entry;
        entry.id = thread.threadId;
        entry.at = thread.createdAt;
        entry.machine = machine;
        entry.session = parts.session;
        entry.window = parts.window;
        entry.text = content;
        m_history->record(entry);
    } catch (const std::exception &error) {
        Json extra = Json::object();
        extra["stack"] = toStdString(stackForReport());
        ErrorReporter::warn(kThreadLog, u"transcript_history_record_failed"_qs, QString::fromStdString(error.what()),
                            extra);
    }
    startPollingIfNeeded();
    co_return thread;
}

// Decides both ways: called after a submission and at the end of a pass, it starts the poll or
// stops it by whether a thread is still watched.
void ThreadNotifier::startPollingIfNeeded()
{
    const bool anyWatched = std::any_of(m_state.threads.cbegin(), m_state.threads.cend(),
                                        [](const VoiceThread &thread) { return thread.isWatched(); });
    if (anyWatched)
        m_poll.startWaiting();
    else
        m_poll.stop();
}

QCoro::Task<void> ThreadNotifier::runPass(const halvo_pluggable_ui::LoadTicket &ticket)
{
    // A copy, because refresh replaces m_state and a submission can prepend to it during a wait. A
    // thread added meanwhile is left to the next pass.
    QList<VoiceThread> watched;
    for (const auto &thread : std::as_const(m_state.threads)) {
        if (thread.isWatched())
            watched.append(thread);
    }
    for (const VoiceThread &thread : watched) {
        co_await refresh(thread, ticket);
        // A ticket that no longer holds ends the pass before m_state or the poll is touched again.
        if (!ticket)
            co_return;
    }
    // Stop at once when nothing is left to watch, rather than one pass later.
    startPollingIfNeeded();
}

// The thread is passed by value and keeps the status from before the request, against which the
// new one is compared.
QCoro::Task<void> ThreadNotifier::refresh(VoiceThread thread, const halvo_pluggable_ui::LoadTicket &ticket)
{
    if (!thread.jobId)
        co_return;
    QPointer<ThreadNotifier> self(this);
    try {
        const Json job = co_await m_api.getJob(thread.machine, *thread.jobId);
        if (!ticket)
            co_return;
        // The thread is found again by its id in the current list, since its position may have
        // shifted during the request.
        ThreadState next = m_state;
        for (auto &current : next.threads) {
            if (current.threadId == thread.threadId)
                current = current.withJob(job);
        }
        next.failureDetail.reset();
        setState(std::move(next));

        const std::optional<QString> status = halvo_base::readOptionalString(job, "status");
        if (!status || *status == thread.status)
            co_return;
        // One key for each status and thread, such as "completed:thread-1". A thread that returns
        // to waiting_answer after another status finds its key here and stays silent.
        const QString key = *status + u':' + thread.threadId;
        if (m_notified.contains(key))
            co_return;
        // Inserted before the wait, so another refresh cannot raise the same notification
        // meanwhile. One that throws is not tried again.
        m_notified.insert(key);
        if (*status == u"completed"_qs) {
            co_await m_notifications.notifyCompleted(
                halvo_base::readOptionalString(halvo_base::readObject(job, "result"), "summary"), thread.threadId);
        } else if (*status == u"waiting_answer"_qs) {
            co_await m_notifications.notifyQuestion(halvo_base::readOptionalString(job, "pending_question"),
                                                    thread.threadId);
        } else if (*status == u"failed"_qs) {
            co_await m_notifications.notifyFailed(halvo_base::readOptionalString(job, "error"), thread.threadId);
        }
    } catch (const std::exception &) {
        // The thread keeps its last state; the next pass asks again.
    }
}

} // namespace halvo_ai_kavra_app
