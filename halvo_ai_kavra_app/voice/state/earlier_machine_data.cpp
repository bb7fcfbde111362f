/*
 * Counts, hands over or puts away the voice notes, recordings and history kept for the whole
 * machine. Each operation derives the machine's folders by asking VoiceConfig::defaults without a
 * user id; takeInto moves their files into the folders of one user, setAside into a separate
 * folder and preference group. Both go through moveFiles, which leaves behind whatever it cannot
 * move, so a later count finds it again and the move can be repeated.
 */
#include "halvo_ai_kavra_app/voice/state/earlier_machine_data.h"

#include "halvo_ai_kavra_app/coordinator/services/transcript_history_service.h"
#include "halvo_ai_kavra_app/voice/state/voice_providers.h"
#include "halvo_log/services/error_reporter.h"
#include "platform/interfaces/preferences.h"
#include "platform/private_files.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace halvo_ai_kavra_app {

namespace {

// Names both the folder and the preference group, so changing it would hide the data set aside
// earlier from the checks in setAside.
const QString kAside = QStringLiteral("earlier_version_set_aside");

QFileInfoList filesIn(const QString &folder)
{
    // Hidden files are listed too, so they are counted and moved like the others. Subfolders and
    // symbolic links are not, so moveFiles leaves them where they are.
    return QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
}

int notesIn(const QString &folder)
{
    int notes = 0;
    for (const QFileInfo &file : filesIn(folder))
        notes += file.suffix() == u"json"_qs ? 1 : 0;
    return notes;
}

void reportUnmoved(const QString &what)
{
    halvo_log::ErrorReporter::warn(u"kavra_app.earlier_machine_data"_qs, u"not_moved"_qs,
                                   u"could not move the machine's "_qs + what, halvo_base::Json::object());
}

// Moves every file of `from` into `to` (a private folder made for it), then
// removes `from` once it is empty. A file whose name is taken there stays.
bool moveFiles(const QString &from, const QString &to)
{
    // A missing source counts as moved, which lets a move be repeated after one of the two folders
    // is already done.
    if (!QFileInfo::exists(from))
        return true;
    if (!platform::makePrivateFolder(to)) {
        reportUnmoved(from);
        return false;
    }
    bool whole = true;
    for (const QFileInfo &file : filesIn(from)) {
        const QString target = QDir(to).filePath(file.fileName());
        // A name already present in the target is not overwritten: the check catches it, and
        // QFile::rename refuses an existing target as well. One file that stays does not stop the
        // others.
        if (QFileInfo::exists(target) || !QFile::rename(file.filePath(), target)) {
            reportUnmoved(file.filePath());
            whole = false;
        }
    }
    platform::tightenPrivateTree(to);
    // rmdir removes an empty folder only, so entries that filesIn skipped keep the folder in
    // place.
    if (whole)
        QDir().rmdir(from);
    return whole;
}

} // namespace

EarlierMachineData::EarlierMachineData(QString dataFolder, std::shared_ptr<platform::Preferences> preferences)
    : m_dataFolder(std::move(dataFolder))
    , m_preferences(std::move(preferences))
{
}

EarlierMachineData::Count EarlierMachineData::count() const
{
    const VoiceConfig machine = VoiceConfig::defaults(m_dataFolder);
    Count count;
    count.notes = notesIn(machine.queueDirectory);
    count.recordings = int(filesIn(machine.recordingsDirectory).size());
    if (m_preferences)
        count.historyEntries = int(TranscriptHistoryService(m_preferences).getAll().size());
    return count;
}

bool EarlierMachineData::takeInto(const QString &userId)
{
    // An empty id would make VoiceConfig::defaults return the machine's own folders, so source and
    // target would be the same.
    if (userId.isEmpty())
        return false;
    const VoiceConfig machine = VoiceConfig::defaults(m_dataFolder);
    const VoiceConfig own = VoiceConfig::defaults(m_dataFolder, userId);
    bool whole = moveFiles(machine.queueDirectory, own.queueDirectory);
    // The call stands before "&& whole" so that the recordings are tried even when the notes were
    // not all moved; the other way round, short-circuiting would skip them.
    whole = moveFiles(machine.recordingsDirectory, own.recordingsDirectory) && whole;
    if (m_preferences) {
        TranscriptHistoryService earlier(m_preferences);
        TranscriptHistoryService(m_preferences, userId).takeOver(earlier);
    }
    return whole;
}

bool EarlierMachineData::setAside()
{
    const VoiceConfig machine = VoiceConfig::defaults(m_dataFolder);
    // A second set-aside (an even earlier one declined before) gets a
    // folder of its own.
    QString aside = QDir(QFileInfo(machine.queueDirectory).path()).filePath(kAside);
    if (QFileInfo::exists(aside))
        aside += u'-' + QString::number(QDateTime::currentMSecsSinceEpoch());
    // With "/data" as the data folder, notes go from "/data/voice_queue" to
    // "/data/earlier_version_set_aside/voice_queue".
    bool whole = moveFiles(machine.queueDirectory, QDir(aside).filePath(u"voice_queue"_qs));
    whole = moveFiles(machine.recordingsDirectory, QDir(aside).filePath(u"recordings"_qs)) && whole;
    if (m_preferences) {
        QString group = kAside;
        const QStringList keys = m_preferences->keys();
        // The slash limits the match to keys inside the plain group. Folder and group are checked
        // separately, so one may get a time suffix while the other does not.
        if (std::any_of(keys.begin(), keys.end(), [](const QString &key) { return key.startsWith(kAside + u'/'); }))
            group += u'-' + QString::number(QDateTime::currentMSecsSinceEpoch());
        TranscriptHistoryService(m_preferences).moveUnder(group);
    }
    return whole;
}

QString EarlierMachineData::describe(const Count &count)
{
    QStringList parts;
    if (count.notes > 0)
        parts.append(count.notes == 1 ? u"1 Sprachnotiz"_qs : u"%1 Sprachnotizen"_qs.arg(count.notes));
    if (count.recordings > 0)
        parts.append(count.recordings == 1 ? u"1 Aufnahme"_qs : u"%1 Aufnahmen"_qs.arg(count.recordings));
    if (count.historyEntries > 0)
        parts.append(count.historyEntries == 1 ? u"1 Eintrag im Verlauf"_qs
                                               : u"%1 Einträge im Verlauf"_qs.arg(count.historyEntries));
    if (parts.size() <= 1)
        return parts.join(QString());
    const QString last = parts.takeLast();
    // The last part is joined with "und", the ones before it with commas: one note and two
    // recordings give "1 Sprachnotiz und 2 Aufnahmen".
    return parts.join(u", "_qs) + u" und "_qs + last;
}

} // namespace halvo_ai_kavra_app
