#pragma once

#include "halvo_ai_kavra_app/coordinator/state/send_again.h"
#include "halvo_ai_kavra_app/voice/models/pending_voice_item.h"

#include <QDateTime>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>

namespace halvo_ai_kavra_app {

class KavraApiService;
class ThreadNotifier;
class PendingVoiceQueueService;

// The coordinator's own target, for notes queued without an agent.
inline constexpr const char *kCoordinatorAgent = "coordination:main";

// Sends a queued note with `text`: to the coordinator as a voice transcript
// with its audio (uploaded first; a failed upload sends without it), or into
// its stored terminal session. A note an earlier attempt of which went out
// without telling whether it was taken goes to the coordinator through
// sendAgainOnce: found taken, nothing is sent and the result says so. The
// note is marked as on its way in `queue` while it goes and until its
// outcome is written on it: sent or found taken, it leaves the queue;
// failed, the failure is recorded as one more attempt. One marked already is
// not sent (`underway`), nor is one no longer queued (sent by another path
// meanwhile), which fails in words.
// Throws when the send fails ("No tmux target stored on this item" without
// a terminal target; "submitTranscript returned null" with the pipeline's
// cause when the coordinator refused).
// A note into a terminal an earlier attempt of which may have run (its
// outcome unknown) goes again only once the user said "Send anyway"
// (`sendAnyway`): a terminal has nothing to look up. Without it, it fails
// in words before anything is marked, sent or recorded.
QCoro::Task<SendAgainResult> sendPendingVoiceItem(const KavraApiService &api, ThreadNotifier &threads,
                                                  PendingVoiceQueueService &queue, PendingVoiceItem item, QString text,
                                                  bool toCoordinator, bool sendAnyway = false);
// Whether sending `item` that way needs the user's "Send anyway" first.
bool needsSendAnyway(const PendingVoiceItem &item, bool toCoordinator);

// A failed attempt made from the error in flight: its text, kind and the
// HTTP status when the error carried one.
SubmitAttempt attemptFromError(std::exception_ptr error, const QDateTime &at);

// How long after its last failed attempt a note is sent again on its own:
// 10 s after one attempt, 30 s after two, 90 s after three.
std::chrono::seconds autoRetryWait(int attempts);
// Whether a note is sent again on its own at `now`: its send failed on a
// passing server error, it has a transcript, 1 to 3 attempts, and the wait
// for its number of attempts has passed; never one into a terminal that
// may have run (`needsSendAnyway`), which waits for the user.
bool qualifiesForAutoRetry(const PendingVoiceItem &item, const QDateTime &now);

} // namespace halvo_ai_kavra_app
