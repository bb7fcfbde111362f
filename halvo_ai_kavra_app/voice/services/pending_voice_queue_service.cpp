/*
 * Keeps a list in memory that mirrors a folder of record and audio files. The calls that change
 * the queue write or delete files first and then have reload() build the list again from disk, so
 * the list is not edited in place. Calls that touch the folder go through ensureReady() and then
 * test m_usable, since a failed start also counts as ready. Lookups by id search the list alone,
 * so they find nothing until the folder has been read once.
 */
#include "halvo_ai_kavra_app/voice/services/pending_voice_queue_service.h"

#include "halvo_base/time/clock.h"
#include "halvo_log/services/error_reporter.h"
#include "platform/private_files.h"

#include <QPointer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace halvo_ai_kavra_app {

using halvo_base::Json;
using halvo_base::toStdString;

namespace {

const QString kQueueLog = QStringLiteral("kavra_app.pending_voice_queue");

// Writes the whole file through a temporary one, the user's alone (the
// texts and recordings waiting to be sent); throws on failure.
void writeWhole(const QString &path, const QByteArray &bytes)
{
    QString error;
    if (!platform::writePrivateFile(path, bytes, &error))
        throw std::runtime_error(toStdString(u"could not write "_qs + path + u": "_qs + error));
}

} // namespace

// The callback holds a QPointer rather than a bare pointer: if it runs after the service is gone,
// it finds null and emits nothing.
PendingVoiceQueueService::PendingVoiceQueueService(QString directory, const halvo_base::Clock &clock,
                                                   QObject *parent)
    : QObject(parent)
    , m_directory(std::move(directory))
    , m_clock(clock)
    , m_sending([self = QPointer(this)] {
        if (self)
            emit self->changed();
    })
{
}

PendingVoiceQueueService::~PendingVoiceQueueService() = default;

QCoro::Task<void> PendingVoiceQueueService::ensureReady()
{
    if (m_ready)
        co_return;
    // Set before the work, not after it, so a failed start is not tried again; later calls return
    // at once and m_usable alone tells whether the folder can be used.
    m_ready = true;
    // Notes queued by an earlier version may still be readable by others.
    platform::tightenPrivateTree(m_directory);
    if (!platform::makePrivateFolder(m_directory)) {
        halvo_log::ErrorReporter::warn(kQueueLog, u"init_failed"_qs,
                                       u"queue init failed: cannot create "_qs + m_directory, Json::object());
        co_return;
    }
    m_usable = true;
    reload();
}

// Builds the new list aside and swaps it in at the end. With an unusable queue the list becomes
// empty and `changed` is still emitted.
void PendingVoiceQueueService::reload()
{
    QList<PendingVoiceItem> items;
    if (m_usable) {
        const QDir dir(m_directory);
        if (!dir.exists()) {
            halvo_log::ErrorReporter::warn(kQueueLog, u"list_failed"_qs,
                                           u"could not list queue dir: "_qs + m_directory);
        }
        const QFileInfoList entries =
            dir.entryInfoList({u"*.json"_qs}, QDir::Files | QDir::NoSymLinks | QDir::Hidden, QDir::Name);
        for (const QFileInfo &entry : entries) {
            QFile file(entry.filePath());
            std::optional<PendingVoiceItem> item;
            // The reason narrows as the steps succeed: it stays "unreadable file" if opening
            // fails, then becomes "not JSON" or, for JSON that fromJson rejects, "not a queue
            // record".
            QString why = u"unreadable file"_qs;
            if (file.open(QIODevice::ReadOnly)) {
                const auto json = halvo_base::parseJson(file.readAll());
                why = json ? u"not a queue record"_qs : u"not JSON"_qs;
                if (json)
                    item = PendingVoiceItem::fromJson(*json);
            }
            if (!item) {
                Json extra = Json::object();
                extra["path"] = toStdString(entry.filePath());
                halvo_log::ErrorReporter::warn(kQueueLog, u"parse_failed"_qs,
                                               u"could not parse queue entry: "_qs + why, extra);
                // One bad record does not stop the others from being listed. Its file stays on
                // disk, so freeId() still treats that id as taken.
                continue;
            }
            items.append(std::move(*item));
        }
    }
    // The sort is stable, so notes with equal capture times keep the file name order from
    // entryInfoList.
    std::stable_sort(items.begin(), items.end(), [](const PendingVoiceItem &a, const PendingVoiceItem &b) {
        return a.capturedAt < b.capturedAt;
    });
    // The list is replaced before the signal, so slots already read the new one. A loop over
    // items() by reference must not span a call that ends here.
    m_items = std::move(items);
    emit changed();
}

QString PendingVoiceQueueService::pathFor(const QString &id, const char *suffix) const
{
    return QDir(m_directory).filePath(id + QLatin1String(suffix));
}

QString PendingVoiceQueueService::freeId() const
{
    // Two notes in one millisecond must not share their files.
    qint64 id = m_clock.nowMsecsSinceEpoch();
    // The files are checked as well as the list, because a skipped record or an audio file without
    // a record is not listed but would be overwritten. With the clock at 1000 and both 1000.json
    // and 1001.m4a present, the id becomes 1002.
    auto taken = [this](qint64 candidate) {
        const QString text = QString::number(candidate);
        return byId(text).has_value() || QFileInfo::exists(pathFor(text, ".json"))
               || QFileInfo::exists(pathFor(text, ".m4a"));
    };
    while (taken(id))
        ++id;
    return QString::number(id);
}

void PendingVoiceQueueService::writeRecord(const PendingVoiceItem &item)
{
    writeWhole(pathFor(item.id, ".json"), halvo_base::dumpJson(item.toJson()));
}

QCoro::Task<PendingVoiceItem> PendingVoiceQueueService::enqueue(SubmitAttempt firstAttempt, QByteArray audio,
                                                                qint64 recordedDurationMs, Json contextSnapshot,
                                                                PendingVoiceTargets targets)
{
    co_await ensureReady();
    if (!m_usable)
        throw PendingVoiceQueueError("PendingVoiceQueueService not initialized");

    PendingVoiceItem item;
    item.id = freeId();
    item.capturedAt = m_clock.now().toUTC();
    item.audioPath = pathFor(item.id, ".m4a");
    item.audioBytes = audio.size();
    item.recordedDurationMs = recordedDurationMs;
    item.submitAttempts = {std::move(firstAttempt)};
    item.state = PendingVoiceState::pendingTranscription;
    // A snapshot that is not a JSON object, null included, is stored as an empty object.
    item.uiContextSnapshot = contextSnapshot.is_object() ? std::move(contextSnapshot) : Json::object();
    item.targetMachine = std::move(targets.machine);
    item.targetAgent = std::move(targets.agent);
    item.targetTmuxSendTarget = std::move(targets.tmuxSendTarget);
    item.route = std::move(targets.route);

    // Audio goes first: reload() looks only for .json files, so a note cannot be listed before its
    // recording is written. If the record then fails, the audio is deleted and the error passed
    // on, leaving no orphan.
    writeWhole(item.audioPath, audio);
    try {
        writeRecord(item);
    } catch (...) {
        QFile::remove(item.audioPath);
        throw;
    }

    Json extra = Json::object();
    extra["id"] = toStdString(item.id);
    extra["state"] = "pendingTranscription";
    extra["audio_bytes"] = item.audioBytes;
    extra["has_transcript"] = false;
    extra["target_machine"] = toStdString(item.targetMachine.value_or(QString()));
    extra["route"] = toStdString(item.route.value_or(QString()));
    halvo_log::ErrorReporter::info(kQueueLog, u"enqueued"_qs,
                                   u"queued voice item %1 (%2 bytes, transcript=no, state=pendingTranscription)"_qs
                                       .arg(item.id, QString::number(item.audioBytes)),
                                   extra);
    reload();
    co_return item;
}

// Does not check that the id is listed: a note whose record is gone gets a new one. An unusable
// queue is ignored silently, whereas enqueue() throws.
QCoro::Task<void> PendingVoiceQueueService::update(PendingVoiceItem item)
{
    co_await ensureReady();
    if (!m_usable)
        co_return;
    writeRecord(item);
    reload();
}

QCoro::Task<void> PendingVoiceQueueService::recordAttempt(QString id, SubmitAttempt attempt)
{
    const auto item = byId(id);
    if (!item)
        co_return;
    // Works on a copy of the attempts; the listed note changes only when update() has written the
    // record and reloaded.
    QList<SubmitAttempt> attempts = item->submitAttempts;
    attempts.append(std::move(attempt));
    co_await update(item->copyWith(PendingVoiceState::submitFailed, std::nullopt, std::nullopt, attempts));
}

QCoro::Task<void> PendingVoiceQueueService::remove(QString id)
{
    co_await ensureReady();
    if (!m_usable)
        co_return;
    // Looked up before the reload drops the note, since the audio path comes from the record and
    // not from the id.
    const auto item = byId(id);
    QFile::remove(pathFor(id, ".json"));
    if (item && !item->audioPath.isEmpty())
        QFile::remove(item->audioPath);
    Json extra = Json::object();
    extra["id"] = toStdString(id);
    halvo_log::ErrorReporter::info(kQueueLog, u"removed"_qs, u"removed voice item %1 from queue"_qs.arg(id), extra);
    reload();
}

QCoro::Task<std::optional<QByteArray>> PendingVoiceQueueService::readAudio(QString id)
{
    const auto item = byId(id);
    if (!item)
        co_return std::nullopt;
    QFile file(item->audioPath);
    if (!file.open(QIODevice::ReadOnly))
        co_return std::nullopt;
    // An empty recording gives an empty array, which differs from the nullopt of an unknown note
    // or a file that cannot be opened.
    co_return file.readAll();
}

// Returns a copy, so the result stays valid when a reload replaces the list.
std::optional<PendingVoiceItem> PendingVoiceQueueService::byId(const QString &id) const
{
    for (const PendingVoiceItem &item : m_items) {
        if (item.id == id)
            return item;
    }
    return std::nullopt;
}

// Tests and takes the chance in one call. With one attempt the first call stores 1 and returns
// true; the next finds 1 >= 1 and returns false. After recordAttempt() the note has two attempts,
// 1 >= 2 fails, and one more retry is allowed. Pass the current note, as an older copy carries a
// lower count and is refused.
bool PendingVoiceQueueService::takeAutoRetry(const PendingVoiceItem &item)
{
    const auto taken = m_autoRetried.constFind(item.id);
    if (taken != m_autoRetried.constEnd() && *taken >= item.submitAttempts.size())
        return false;
    m_autoRetried.insert(item.id, item.submitAttempts.size());
    return true;
}

} // namespace halvo_ai_kavra_app
