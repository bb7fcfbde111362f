/*
 * Sends a failed submission again without doubling it, and keeps the marks that show which items
 * are on their way. When the earlier outcome is unknown, the coordinator's activity is read,
 * matching entries are counted, and the count is compared with the copies this client already
 * knows of; only a surplus means the earlier send arrived. The marks are separate from this:
 * sendAgainOnce neither takes nor checks one, so a caller holds a claim around the call.
 */
#include "halvo_ai_kavra_app/coordinator/state/send_again.h"

#include "halvo_ai_kavra_app/coordinator/services/kavra_api_service.h"
#include "halvo_log/models/caught_error.h"
#include "halvo_log/services/error_reporter.h"
#include "platform/net/failure_words.h"

#include <stdexcept>

namespace halvo_ai_kavra_app {

SendingMarks::SendingMarks(std::function<void()> changed)
    : m_changed(std::make_shared<std::function<void()>>(std::move(changed)))
{
}

SendingMarks::Claim SendingMarks::claim(const QString &id)
{
    Claim claim;
    // Checking and marking happen without a wait between them, so of two paths on one thread only
    // the first gets a claim that tests true.
    if (m_ids->contains(id))
        return claim;
    m_ids->insert(id);
    claim.m_ids = m_ids;
    claim.m_changed = m_changed;
    claim.m_id = id;
    // Called last, so a listener already finds the id marked.
    if (*m_changed)
        (*m_changed)();
    return claim;
}

SendingMarks::Claim::Claim(Claim &&other) noexcept
    : m_ids(std::move(other.m_ids))
    , m_changed(std::move(other.m_changed))
    , m_id(std::move(other.m_id))
{
    // The emptied claim releases nothing when it is destroyed; the mark now goes with the new one.
    other.m_ids.reset();
}

SendingMarks::Claim &SendingMarks::Claim::operator=(Claim &&other) noexcept
{
    if (this != &other) {
        // The mark held until now is dropped first, otherwise its id would stay marked with no
        // claim left to remove it.
        release();
        m_ids = std::move(other.m_ids);
        m_changed = std::move(other.m_changed);
        m_id = std::move(other.m_id);
        other.m_ids.reset();
    }
    return *this;
}

SendingMarks::Claim::~Claim()
{
    release();
}

void SendingMarks::Claim::release()
{
    if (!m_ids)
        return;
    // The mark is gone and this claim is empty before the listener runs, so the listener sees the
    // new state and a second release does nothing. The set and the callback are shared, so a claim
    // may outlive its SendingMarks; what the callback captures has to live as long as the last
    // claim.
    m_ids->remove(m_id);
    m_ids.reset();
    if (m_changed && *m_changed)
        (*m_changed)();
}

QString chatSessionOf(const std::optional<halvo_base::Json> &context)
{
    if (!context)
        return {};
    return halvo_base::readString(halvo_base::readObject(*context, "extra"), "chat_session_key");
}

namespace {

// Clocks that differ: an entry this much older than the send is still its.
constexpr qint64 kClockSlackSeconds = 5 * 60;

QDateTime lookUpFrom(const EarlierSend &earlier)
{
    // A send stamped 10:00 is looked for from 09:55 on, in UTC.
    return earlier.sentAt.toUTC().addSecs(-kClockSlackSeconds);
}

} // namespace

int knownDeliveries(const KavraApiService &api, const EarlierSend &earlier)
{
    // An earlier copy that may have arrived is taken for what the activity
    // lists first: sending this one again then makes the copies meant. One
    // that went out within the longest wait before `sentAt` may be this
    // one's own send (a queued text is stamped when its send failed).
    std::optional<QDateTime> unknownBefore;
    // With a send at 10:00 and a longest wait of two minutes the bound is 09:58. Without a valid
    // time no bound is passed.
    if (earlier.sentAt.isValid())
        unknownBefore = earlier.sentAt.toUTC().addMSecs(-api.longestWait().count());
    return api.deliveredSince(earlier.machines, earlier.chatSession, earlier.text, lookUpFrom(earlier),
                              unknownBefore);
}

void noteFoundDelivered(const KavraApiService &api, const EarlierSend &earlier)
{
    api.noteDelivered(earlier.machines, earlier.chatSession, earlier.text, lookUpFrom(earlier));
}

bool activityListsSubmission(const QList<halvo_base::Json> &activity, const EarlierSend &earlier,
                             int knownDelivered)
{
    const QDateTime from = lookUpFrom(earlier);
    int found = 0;
    const QString wanted = earlier.text.trimmed();
    QStringList routes;
    for (const QString &machine : earlier.machines)
        routes.append(u"/api/"_qs + machine + u"/process-content"_qs);
    for (const halvo_base::Json &entry : activity) {
        // Only surrounding white space is forgiven; the words must otherwise match exactly, case
        // included.
        if (halvo_base::readString(entry, "summary").trimmed() != wanted)
            continue;
        if (!routes.contains(halvo_base::readString(entry, "path")))
            continue;
        if (halvo_base::readString(entry, "chat_session") != earlier.chatSession)
            continue;
        const qint64 status = halvo_base::readInt(entry, "status");
        // An entry with a status outside 200 to 299 was not accepted, so it is no proof of
        // arrival.
        if (status < 200 || status > 299)
            continue;
        const QDateTime at = QDateTime::fromString(halvo_base::readString(entry, "created_at"), Qt::ISODateWithMs);
        if (at.isValid() && at >= from)
            ++found;
    }
    // With one copy known, one entry in the activity is that copy and the answer is no; two
    // entries leave one over, which is the earlier send.
    return found > knownDelivered;
}

// The submission and the send function are taken by value and so last through the waits; the
// client is a bare pointer and must outlive the call.
QCoro::Task<SendAgainResult> sendAgainOnce(const KavraApiService *api, EarlierSend earlier,
                                           std::function<QCoro::Task<void>()> send)
{
    // A failure known to be final needs no look-up, so this path works without a client.
    if (earlier.outcomeUnknown) {
        QList<halvo_base::Json> activity;
        try {
            // Thrown inside the try, so a missing client reaches the caller as the same worded
            // error as a failed read.
            if (!api)
                throw std::runtime_error("the coordinator's activity cannot be read without its client");
            activity = co_await api->listOperatorActivity();
        } catch (...) {
            // Whether it arrived cannot be told: it is not sent blindly.
            const halvo_log::CaughtError caught = halvo_log::CaughtError::current();
            throw platform::WordedError("the coordinator's activity could not be read before sending again: "
                                            + caught.text.toStdString(),
                                        u"Ob die Nachricht schon angekommen ist, lässt sich gerade nicht prüfen; "
                                        u"sie wurde nicht noch einmal gesendet. "_qs
                                            + caught.shownWords());
        }
        if (activityListsSubmission(activity, earlier, knownDeliveries(*api, earlier))) {
            halvo_log::ErrorReporter::info(u"kavra_app.send_again"_qs, u"found_before_sending_again"_qs,
                                           u"an earlier send had arrived; not sent again"_qs);
            // Must follow the comparison: recorded before it, this copy would count as known, the
            // surplus would disappear and the text would go out twice.
            noteFoundDelivered(*api, earlier);
            co_return SendAgainResult::alreadyTaken;
        }
        // Looked up and not there: the earlier send did not arrive.
        for (const QString &machine : earlier.machines)
            api->noteNotDelivered(machine, earlier.chatSession, earlier.text);
    }
    // A failure of the send leaves through here unchanged, so "sent" is returned only when it
    // finished without one.
    co_await send();
    co_return SendAgainResult::sent;
}

} // namespace halvo_ai_kavra_app
