#include "halvo_ai_kavra_app/coordinator/services/transcript_history_service.h"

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
    if (m_userId.isEmpty())
        return;
    // What an earlier version kept for the whole machine goes to the first
    // user who has none of their own.
    for (const char *name : {kHistoryKey, kSpokenKey}) {
        if (m_preferences->contains(key(name)) || !m_preferences->contains(machineKey(name)))
            continue;
        m_preferences->setValue(key(name), m_preferences->value(machineKey(name)));
        m_preferences->remove(machineKey(name));
    }
}

QString TranscriptHistoryService::key(const char *name) const
{
    return m_userId.isEmpty() ? machineKey(name) : machineKey(name) + u'/' + m_userId;
}

QList<TranscriptEntry> TranscriptHistoryService::getAll()
{
    QList<TranscriptEntry> entries;
    const QString stored = m_preferences->string(key(kHistoryKey));
    if (stored.isEmpty())
        return entries;
    const auto list = halvo_base::parseJson(stored.toUtf8());
    int skipped = 0;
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
    if (ids.contains(threadId))
        return;
    ids.prepend(threadId);
    if (ids.size() > kMaxSpokenIds)
        ids.resize(kMaxSpokenIds);
    m_preferences->setValue(key(kSpokenKey), ids);
}

} // namespace halvo_ai_kavra_app
