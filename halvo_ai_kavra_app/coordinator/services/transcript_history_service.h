#pragma once

#include "halvo_ai_kavra_app/coordinator/models/transcript_entry.h"

#include <QList>
#include <QSet>
#include <QStringList>
#include <QString>

#include <memory>

namespace platform {
class Preferences;
}

namespace halvo_ai_kavra_app {

// The device-local history of what was sent to the agents (newest first, at
// most 200 entries) and the ids of threads whose summary was read aloud
// (newest first, at most 500), of one signed-in user. Both live in the
// preferences in the user's group ("users/<digest>/transcript_history_v1");
// without a user, under the machine's keys an earlier version wrote, which
// nobody gets unasked (`EarlierMachineData`). Nothing is kept in memory, so
// instances side by side see the same lists.
//
// A stored entry that cannot be read is skipped and the others are kept; the
// first skip an instance meets is reported once. `record` writes back only
// the readable entries.
class TranscriptHistoryService
{
public:
    static constexpr const char *kHistoryKey = "transcript_history_v1";
    static constexpr const char *kSpokenKey = "spoken_summary_thread_ids_v1";
    static constexpr int kMaxEntries = 200;
    static constexpr int kMaxSpokenIds = 500;

    explicit TranscriptHistoryService(std::shared_ptr<platform::Preferences> preferences, QString userId = {});

    QList<TranscriptEntry> getAll();
    void record(const TranscriptEntry &entry);
    void clear();

    QSet<QString> getSpokenSummaryIds() const;
    void markSummarySpoken(const QString &threadId);

    // Whether anything is stored here.
    bool holdsAnything() const;
    // Takes what `earlier` holds in after this one's own (older entries
    // last, within the limits) and removes it there.
    void takeOver(TranscriptHistoryService &earlier);
    // Moves what is stored here, unread and unchanged, under `group` (where
    // nobody reads it).
    void moveUnder(const QString &group);

private:
    QString key(const char *name) const;
    void storeAll(QList<TranscriptEntry> entries);
    void storeSpoken(QStringList ids);

    std::shared_ptr<platform::Preferences> m_preferences;
    QString m_userId;
    bool m_skipReported = false;
    // Entries the last read could not read.
    int m_lastSkipped = 0;
};

} // namespace halvo_ai_kavra_app
