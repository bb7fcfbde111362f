#pragma once

#include "halvo_base/json/json_reader.h"

#include <QDateTime>
#include <QList>
#include <QStringList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <QSet>

namespace halvo_ai_kavra_app {

class KavraApiService;

// A submission to the coordinator that went out before and failed.
struct EarlierSend
{
    QString text;
    QDateTime sentAt;            // when it first went out
    bool outcomeUnknown = false; // no answer told whether it was taken
    // Where it went: the machines whose submission route it took (a queued
    // chat message went to the coordinator first and to its session's
    // machine when sent again) and the chat session it was sent in (the
    // context's "chat_session_key"; empty when none).
    QStringList machines;
    QString chatSession;
};

// The chat session a submission's context names ("extra"."chat_session_key"),
// empty when it names none.
QString chatSessionOf(const std::optional<halvo_base::Json> &context);

// Whether the coordinator's activity (what Last Interactions lists) holds a
// taken submission of the same words to the same place (one of its
// machines' submission route, its chat session) made at its time or later
// (less a few minutes for clocks that differ) beyond the `knownDelivered`
// copies of them this client delivered there itself in that time: "ja"
// answered at 10:00 and again at 10:02 is the 10:02 one only where the
// activity lists two. An entry whose time cannot be read is not taken for
// it: an old submission of the same words would pass as this one; nor is
// one to another machine or chat session: a short answer sent to another
// agent would.
bool activityListsSubmission(const QList<halvo_base::Json> &activity, const EarlierSend &earlier,
                             int knownDelivered);

// The copies of `earlier`'s words this client delivered to its place in the
// time its look-up reads, and those that went out before it there and may
// have arrived (`api`'s register of deliveries, kept for the user across a
// restart).
int knownDeliveries(const KavraApiService &api, const EarlierSend &earlier);
// Records that `earlier` was found arrived, so that the next look-up of the
// same words counts it as this client's.
void noteFoundDelivered(const KavraApiService &api, const EarlierSend &earlier);

enum class SendAgainResult {
    alreadyTaken, // it had arrived after all; nothing was sent
    sent,
    underway, // another send or look-up of it is on its way; nothing was sent
};

// Which submissions of a list are being sent or looked up now (in memory):
// the mark is on the item, so that every path that sends it (another
// screen, the same screen opened again, an automatic retry) sees it.
class SendingMarks
{
public:
    // Calls `changed` whenever a mark comes or goes (the list's own signal).
    explicit SendingMarks(std::function<void()> changed);

    bool contains(const QString &id) const { return m_ids->contains(id); }
    bool isEmpty() const { return m_ids->isEmpty(); }

    // Held while the item is on its way; the mark goes with it.
    class Claim
    {
    public:
        Claim() = default;
        Claim(Claim &&other) noexcept;
        Claim &operator=(Claim &&other) noexcept;
        Claim(const Claim &) = delete;
        Claim &operator=(const Claim &) = delete;
        ~Claim();
        explicit operator bool() const { return m_ids != nullptr; }

    private:
        friend class SendingMarks;
        void release();
        std::shared_ptr<QSet<QString>> m_ids;
        std::shared_ptr<std::function<void()>> m_changed;
        QString m_id;
    };
    // Marks `id`; an empty claim when it is marked already.
    Claim claim(const QString &id);

private:
    std::shared_ptr<QSet<QString>> m_ids = std::make_shared<QSet<QString>>();
    std::shared_ptr<std::function<void()>> m_changed;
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
