#pragma once

#include "halvo_base/json/json_reader.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>

namespace halvo_ai_kavra_app {

class KavraApiService;

// A submission to the coordinator that went out before and failed.
struct EarlierSend
{
    QString text;
    QDateTime sentAt;            // when it first went out
    bool outcomeUnknown = false; // no answer told whether it was taken
};

// Whether the coordinator's activity (what Last Interactions lists) holds a
// taken submission of `text` made at `since` or later (less a few minutes
// for clocks that differ). An entry whose time cannot be read is not taken
// for it: an old submission of the same words would pass as this one.
bool activityListsSubmission(const QList<halvo_base::Json> &activity, const QString &text, const QDateTime &since);

enum class SendAgainResult {
    alreadyTaken, // it had arrived after all; nothing was sent
    sent,
};

// The one way to send a failed submission again, whichever path it comes by
// (the chat's banner, the offline text queue, a voice note, a note): where
// the earlier send ended without telling whether it was taken, the
// coordinator's activity is looked up first and nothing is sent when it
// holds the submission. Fails without sending when that cannot be told
// (no `api`, or its activity cannot be read: a WordedError in words), and
// with `send`'s failure when sending fails.
QCoro::Task<SendAgainResult> sendAgainOnce(const KavraApiService *api, EarlierSend earlier,
                                           std::function<QCoro::Task<void>()> send);

} // namespace halvo_ai_kavra_app
