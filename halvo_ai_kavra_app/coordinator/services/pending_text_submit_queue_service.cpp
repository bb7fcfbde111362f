/*
 * Keeps the texts that could not be sent as a list in memory, mirrored as a JSON array in the
 * preferences under a key per user. Operations that change the list first make sure it is the
 * current user's, loading it if not, then edit a copy and pass that to publishAndStore, which
 * swaps it in, signals the change and writes it. Loading goes the other way, from the stored text
 * through parsing and sorting into memory. The key remembered at load ties the list to its owner,
 * so it has to be set before a write.
 */
#include "halvo_ai_kavra_app/coordinator/services/pending_text_submit_queue_service.h"
#include "halvo_ai_kavra_app/preferences/user_digest.h"

#include "halvo_base/time/clock.h"
#include "halvo_log/services/error_reporter.h"
#include "halvo_base/time/local_zone.h"
#include "platform/interfaces/preferences.h"

#include <QPointer>
#include <QSet>

#include <algorithm>

namespace halvo_ai_kavra_app {

using halvo_base::Json;

PendingTextSubmitQueueService::PendingTextSubmitQueueService(std::shared_ptr<platform::Preferences> preferences,
                                                             std::function<QString()> currentUserId,
                                                             const halvo_base::Clock &clock, QObject *parent)
    : QObject(parent)
    , m_preferences(std::move(preferences))
    , m_currentUserId(std::move(currentUserId))
    , m_clock(clock)
    , m_sending([self = QPointer(this)] {
        // The guarded pointer turns null when the queue is destroyed, so a mark that changes after
        // that emits nothing.
        if (self)
            emit self->changed();
    })
{
}

PendingTextSubmitQueueService::~PendingTextSubmitQueueService() = default;

QString PendingTextSubmitQueueService::storageKey() const
{
    return storageKeyFor(m_currentUserId ? m_currentUserId() : QString());
}

QString PendingTextSubmitQueueService::storageKeyFor(const QString &userId)
{
    if (userId.isEmpty())
        return QString::fromLatin1(kKeyPrefix) + QStringLiteral("anon");
    return userPreferenceGroup(userId) + u"/pending_text_queue_v1"_qs;
}

void PendingTextSubmitQueueService::takeOverEarlierKey()
{
    // A missing callback counts as nobody signed in, and the list without a user has no earlier
    // key to move.
    const QString userId = m_currentUserId ? m_currentUserId() : QString();
    if (userId.isEmpty())
        return;
    const QString earlier = QString::fromLatin1(kKeyPrefix) + userId;
    const QString key = storageKeyFor(userId);
    // A list already under the new key wins, so a leftover earlier one cannot replace newer texts.
    if (m_preferences->contains(key) || m_preferences->string(earlier).isEmpty())
        return;
    // Copied before the earlier key is cleared, so the list is under at least one key at each
    // step.
    m_preferences->setValue(key, m_preferences->value(earlier));
    // Removing a key removes the keys under it: where an id goes on with
    // "/", only the value is emptied and the keys under it stay.
    const QStringList keys = m_preferences->keys();
    if (std::none_of(keys.begin(), keys.end(), [&](const QString &other) { return other.startsWith(earlier + u'/'); }))
        m_preferences->remove(earlier);
    else
        m_preferences->setValue(earlier, QString());
}

void PendingTextSubmitQueueService::load()
{
    // Has to run before the stored value is read below, or a list still under the earlier key
    // would be missed.
    takeOverEarlierKey();
    const QString key = storageKey();
    // Compared before the key is overwritten on the next line. On the very first load no key is
    // remembered, so this is false.
    const bool sameUser = m_loadedKey == key;
    m_loadedKey = key;
    QList<PendingTextItem> items;
    const QString stored = m_preferences->string(key);
    if (!stored.isEmpty()) {
        const auto list = halvo_base::parseJson(stored.toUtf8());
        if (list && !list->is_array() && sameUser)
            return;
        if (!list || !list->is_array()) {
            // Not read: kept aside as it is, so that the next write does not
            // store over it.
            const QString aside = key + u"_unreadable"_qs;
            if (!m_preferences->contains(aside))
                m_preferences->setValue(aside, stored);
            halvo_log::ErrorReporter::warn(u"kavra_app.pending_text_queue"_qs, u"unreadable_list_set_aside"_qs,
                                           u"the stored queue could not be read and was kept aside"_qs);
        }
        if (list && list->is_array()) {
            for (const auto &entry : *list) {
                if (auto item = PendingTextItem::fromJson(entry, m_clock))
                    items.append(std::move(*item));
            }
        }
    }
    // Stable, so entries with equal time stamps keep their stored order.
    std::stable_sort(items.begin(), items.end(),
                     [](const PendingTextItem &a, const PendingTextItem &b) { return a.ts < b.ts; });
    m_items = std::move(items);
    emit changed();
}

void PendingTextSubmitQueueService::followUser()
{
    // Before the first load the remembered key is empty and differs from any key, so the first
    // operation loads. After this call m_loadedKey is set, which publishAndStore relies on.
    if (m_loadedKey != storageKey())
        load();
}

QString PendingTextSubmitQueueService::freeId() const
{
    // Two texts queued within one millisecond must not share an id: removing
    // one would remove both.
    QSet<QString> taken;
    for (const auto &item : m_items)
        taken.insert(item.id);
    // Counts up from the current millisecond to the first free number: at 1000, with 1000 and 1001
    // taken, the id becomes 1002.
    qint64 candidate = m_clock.nowMsecsSinceEpoch();
    while (taken.contains(QString::number(candidate)))
        ++candidate;
    return QString::number(candidate);
}

PendingTextItem PendingTextSubmitQueueService::enqueue(const QString &content, std::optional<Json> context,
                                                       std::optional<QString> error, const QString &sessionKey,
                                                       bool outcomeUnknown)
{
    followUser();
    PendingTextItem item;
    item.content = content;
    item.sessionKey = sessionKey;
    item.context = std::move(context);
    item.lastError = std::move(error);
    item.outcomeUnknown = outcomeUnknown;

    // A bubble that failed again (a retry from the chat's banner) is already
    // queued: that copy counts the failure.
    const QString bubbleId = item.userBubbleId();
    // Texts without a bubble id are not matched with each other; each gets an entry of its own.
    if (!bubbleId.isEmpty()) {
        QList<PendingTextItem> items = m_items;
        for (auto &queued : items) {
            if (queued.userBubbleId() != bubbleId)
                continue;
            // The queued copy keeps its id, time stamp, place and content; only the failure
            // details change.
            queued.retries += 1;
            if (item.lastError)
                queued.lastError = item.lastError;
            queued.outcomeUnknown = queued.outcomeUnknown || outcomeUnknown;
            // Copied out before the list is moved away, since the reference points into that list.
            const PendingTextItem updated = queued;
            publishAndStore(std::move(items));
            return updated;
        }
    }

    item.id = freeId();
    item.ts = halvo_base::toLocalZone(m_clock.now());
    QList<PendingTextItem> items = m_items;
    items.append(item);
    publishAndStore(std::move(items));
    return item;
}

void PendingTextSubmitQueueService::remove(const QString &id)
{
    followUser();
    QList<PendingTextItem> items = m_items;
    items.removeIf([&](const PendingTextItem &item) { return item.id == id; });
    publishAndStore(std::move(items));
}

void PendingTextSubmitQueueService::removeForUserBubble(const QString &userBubbleId)
{
    if (userBubbleId.isEmpty())
        return;
    followUser();
    QList<PendingTextItem> items = m_items;
    // Stores and signals only when something was dropped, unlike remove, which does both even for
    // an id that is not queued.
    if (items.removeIf([&](const PendingTextItem &item) { return item.userBubbleId() == userBubbleId; }) > 0)
        publishAndStore(std::move(items));
}

void PendingTextSubmitQueueService::update(const PendingTextItem &item)
{
    followUser();
    QList<PendingTextItem> items = m_items;
    for (auto &queued : items) {
        if (queued.id == item.id)
            queued = item;
    }
    publishAndStore(std::move(items));
}

void PendingTextSubmitQueueService::recordFailure(const QString &id, const QString &error, bool outcomeUnknown)
{
    followUser();
    const auto found = std::find_if(m_items.cbegin(), m_items.cend(),
                                    [&](const PendingTextItem &item) { return item.id == id; });
    if (found == m_items.cend())
        return;
    // Works on a copy, because update replaces the list that the iterator points into. An item
    // with 2 retries is stored with 3.
    PendingTextItem failed = *found;
    failed.retries += 1;
    failed.lastError = error;
    failed.outcomeUnknown = failed.outcomeUnknown || outcomeUnknown;
    update(failed);
}

void PendingTextSubmitQueueService::publishAndStore(QList<PendingTextItem> items)
{
    // Callers run followUser first, so that the list and the key it is written under belong to the
    // same user.
    m_items = std::move(items);
    emit changed();
    // Built from m_items after the signal, so a change made by a directly connected slot is part
    // of what is written here.
    Json list = Json::array();
    for (const auto &item : std::as_const(m_items))
        list.push_back(item.toJson());
    m_preferences->setValue(*m_loadedKey, QString::fromUtf8(halvo_base::dumpJson(list)));
}

} // namespace halvo_ai_kavra_app
