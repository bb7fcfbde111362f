#pragma once

#include "halvo_ai_kavra_app/coordinator/models/pending_text_item.h"
#include "halvo_ai_kavra_app/coordinator/state/send_again.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace halvo_base {
class Clock;
}

namespace platform {
class Preferences;
}

namespace halvo_ai_kavra_app {

// The typed chat messages whose submission failed, per signed-in user, in
// the preferences, in the user's group ("users/<digest>/pending_text_queue_v1";
// "pending_text_queue_v1_anon" without a user). A list an earlier version
// kept under the raw id ("pending_text_queue_v1_<user id>") is taken over at
// its user's first load; a stored list that cannot be read is moved aside
// ("..._unreadable"), never written over. The list in memory belongs to the user it was loaded for: an
// operation after a change of user first loads the new user's list, so one
// user's texts never land under another's key. After a load the list is
// ordered by time stamp, oldest first; new texts go to the end.
//
// A text is queued once per chat bubble: queuing a bubble that is already
// queued counts a failed resend on the queued copy instead.
//
// Every change reaches the list (and `changed`) first and is then written.
// UI thread only.
class PendingTextSubmitQueueService final : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *kKeyPrefix = "pending_text_queue_v1_";

    PendingTextSubmitQueueService(std::shared_ptr<platform::Preferences> preferences,
                                  std::function<QString()> currentUserId, const halvo_base::Clock &clock,
                                  QObject *parent = nullptr);
    ~PendingTextSubmitQueueService() override;

    const QList<PendingTextItem> &items() const { return m_items; }
    // The preference key of the user signed in now, and of `userId`.
    QString storageKey() const;
    static QString storageKeyFor(const QString &userId);

    // Replaces the list by the current user's stored one. Nothing stored gives
    // an empty list, a stored value that is JSON but no list keeps the list
    // of this user as it is, anything unreadable gives an empty list; entries
    // that cannot be read are skipped.
    void load();
    // `outcomeUnknown`: the failed send may have been taken all the same; a
    // copy once marked so stays marked.
    PendingTextItem enqueue(const QString &content, std::optional<halvo_base::Json> context,
                            std::optional<QString> error, const QString &sessionKey, bool outcomeUnknown = false);
    void remove(const QString &id);
    // Drops the queued copies of one chat bubble (after it was sent).
    void removeForUserBubble(const QString &userBubbleId);
    void update(const PendingTextItem &item);
    // One more failed resend of the first item with this id; nothing when
    // there is none.
    void recordFailure(const QString &id, const QString &error, bool outcomeUnknown = false);

    // Whether the text is being sent or looked up now (in memory, for every
    // screen that shows it); a mark coming or going emits `changed`.
    bool isSending(const QString &id) const { return m_sending.contains(id); }
    // Marks it as on its way while the claim is held; an empty claim when
    // it is already.
    SendingMarks::Claim markSending(const QString &id) { return m_sending.claim(id); }

signals:
    void changed();

private:
    // The list an earlier version kept under the raw id, moved to the user's group.
    void takeOverEarlierKey();
    // Loads the current user's list when the one in memory is another's.
    void followUser();
    void publishAndStore(QList<PendingTextItem> items);
    QString freeId() const;

    std::shared_ptr<platform::Preferences> m_preferences;
    std::function<QString()> m_currentUserId;
    const halvo_base::Clock &m_clock;
    QList<PendingTextItem> m_items;
    std::optional<QString> m_loadedKey; // whose list m_items is
    SendingMarks m_sending;
};

} // namespace halvo_ai_kavra_app
