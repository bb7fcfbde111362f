/*
 * Keeps two bounded lists in the preferences: transcript entries as one JSON text, and thread ids
 * as a string list. A change reads the whole list, edits the copy, cuts it to its limit and writes
 * it back under a key built from the user id. Reading the history also leaves a count of skipped
 * entries behind, which takeOver needs to decide whether the source may be deleted. When data
 * moves between keys, the new place is written before the old one is removed.
 */
#include "halvo_ai_kavra_app/coordinator/services/transcript_history_service.h"

#include "halvo_ai_kavra_app/preferences/user_digest.h"
#include "halvo_log/services/error_reporter.h"
#include "platform/interfaces/preferences.h"

namespace halvo_ai_kavra_app {

using halvo_base::Json;

namespace {

QString machineKey(const char *name)
{
    return QString::fromLatin1(name);
}

} // namespace

TranscriptHistoryService::TranscriptHistoryService(std::shared_ptr<platform::Preferences> preferences, QString userId)
    : m_preferences(std::move(preferences))
    , m_userId(std::move(userId))
{
}

QString TranscriptHistoryService::key(const char *name) const
{
    // An empty user id gives the bare name, such as "transcript_history_v1"; otherwise the user's
    // group and a slash go before it.
    return m_userId.isEmpty() ? machineKey(name) : userPreferenceGroup(m_userId) + u'/' + machineKey(name);
}

bool TranscriptHistoryService::holdsAnything() const
{
    return m_preferences->contains(key(kHistoryKey)) || m_preferences->contains(key(kSpokenKey));
}

void TranscriptHistoryService::takeOver(TranscriptHistoryService &earlier)
{
    QList<TranscriptEntry> entries = getAll();
    // Own entries stay in front, so the cut in storeAll falls on the earlier ones first: 150 here
    // and 100 there make 250, and the last 50 of the earlier list are dropped. This getAll also
    // sets earlier.m_lastSkipped, so it must run before that count is read.
    entries.append(earlier.getAll());
    // What could not be read there is not lost here: it stays where it is.
    const bool earlierWhole = earlier.m_lastSkipped == 0;
    if (!entries.isEmpty())
        storeAll(entries);
    QStringList ids = m_preferences->value(key(kSpokenKey)).toStringList();
    // The other list's ids are read through this service's preferences, so both services must
    // stand on the same store, under different keys.
    for (const QString &id : m_preferences->value(earlier.key(kSpokenKey)).toStringList())
        if (!ids.contains(id))
            ids.append(id);
    if (!ids.isEmpty())
        storeSpoken(std::move(ids));
    // Removed only now that this one holds it.
    if (earlierWhole)
        m_preferences->remove(earlier.key(kHistoryKey));
    m_preferences->remove(earlier.key(kSpokenKey));
}

void TranscriptHistoryService::moveUnder(const QString &group)
{
    for (const char *name : {kHistoryKey, kSpokenKey}) {
        if (!m_preferences->contains(key(name)))
            continue;
        m_preferences->setValue(group + u'/' + machineKey(name), m_preferences->value(key(name)));
        m_preferences->remove(key(name));
    }
}

QList<TranscriptEntry> TranscriptHistoryService::getAll()
{
    QList<TranscriptEntry> entries;
    m_lastSkipped = 0;
    const QString stored = m_preferences->string(key(kHistoryKey));
    if (stored.isEmpty())
        return entries;
    const auto list = halvo_base::parseJson(stored.toUtf8());
    int skipped = 0;
    // A text that is no JSON array counts as one skip, so takeOver leaves it in place instead of
    // deleting it.
    if (!list || !list->is_array()) {
        skipped = 1;
    } else {
        for (const auto &element : *list) {
            if (auto entry = TranscriptEntry::fromJson(element))
                entries.append(std::move(*entry));
            else
                ++skipped;
        }
    }
    m_lastSkipped = skipped;
    if (skipped > 0 && !m_skipReported) {
        m_skipReported = true;
        Json extra = Json::object();
        extra["skipped"] = skipped;
        extra["kept"] = entries.size();
        halvo_log::ErrorReporter::warn(u"kavra_app.transcript_history"_qs, u"unreadable_entries_skipped"_qs,
                                       u"skipped unreadable transcript history entries"_qs, extra);
    }
    return entries;
}

void TranscriptHistoryService::record(const TranscriptEntry &entry)
{
    QList<TranscriptEntry> entries = getAll();
    entries.prepend(entry);
    storeAll(std::move(entries));
}

void TranscriptHistoryService::storeAll(QList<TranscriptEntry> entries)
{
    // The newest come first, so cutting the end drops the oldest: with 200 stored, a new entry
    // pushes out the last.
    if (entries.size() > kMaxEntries)
        entries.resize(kMaxEntries);
    Json list = Json::array();
    for (const auto &e : entries)
        list.push_back(e.toJson());
    m_preferences->setValue(key(kHistoryKey), QString::fromUtf8(halvo_base::dumpJson(list)));
}

void TranscriptHistoryService::clear()
{
    m_preferences->remove(key(kHistoryKey));
}

QSet<QString> TranscriptHistoryService::getSpokenSummaryIds() const
{
    const QStringList ids = m_preferences->value(key(kSpokenKey)).toStringList();
    return QSet<QString>(ids.begin(), ids.end());
}

void TranscriptHistoryService::markSummarySpoken(const QString &threadId)
{
    QStringList ids = m_preferences->value(key(kSpokenKey)).toStringList();
    // A known id keeps its place and nothing is written.
    if (ids.contains(threadId))
        return;
    ids.prepend(threadId);
    storeSpoken(std::move(ids));
}

void TranscriptHistoryService::storeSpoken(QStringList ids)
{
    if (ids.size() > kMaxSpokenIds)
        ids.resize(kMaxSpokenIds);
    m_preferences->setValue(key(kSpokenKey), ids);
}

} // namespace halvo_ai_kavra_app
