/*
 * Records voice notes into a private folder, keeps the list of them in memory and has them
 * transcribed. startRecording and stopRecording share m_recording, m_startedAt and m_currentPath;
 * a one-second ticker derives the elapsed time from them, and a stopped note goes to the front of
 * m_recordings. The transcription calls mark their note by path, await the request and then clear
 * the mark on success or failure, through updateRecording, which signals the change. Because the
 * service can be destroyed while a coroutine waits, the coroutines check a QPointer to it before
 * they touch members again.
 */
#include "halvo_ai_kavra_app/voice/services/recording_service.h"

#include "halvo_ai_kavra_app/voice/services/speech_to_text_client.h"
#include "halvo_base/net/url_builder.h"
#include "halvo_base/time/clock.h"
#include "halvo_log/models/caught_error.h"
#include "kavra_admin/services/kavra_api_exception.h"
#include "platform/interfaces/audio_recorder.h"
#include "platform/private_files.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <utility>

namespace halvo_ai_kavra_app {

using halvo_base::Json;
using halvo_log::errorText;

namespace {

using Millis = std::chrono::milliseconds;

// AAC-LC, 128 kbit/s, 44.1 kHz stereo, the signal left as it is.
platform::AudioRecordingSettings noteSettings()
{
    platform::AudioRecordingSettings settings;
    settings.bitRate = 128000;
    settings.sampleRate = 44100;
    settings.channels = 2;
    settings.autoGainControl = false;
    settings.echoCancellation = false;
    settings.noiseSuppression = false;
    return settings;
}

// Called before each recording and each listing, so a folder that was removed meanwhile is made
// again. A failure is thrown and stops the caller before it touches any file.
void ensureFolder(const QString &directory)
{
    // Recordings are the user's alone.
    if (!platform::makePrivateFolder(directory))
        throw std::runtime_error(("cannot create the recordings folder " + directory).toStdString());
}

// The fleet's answer object, or the failure the fleet client would report;
// a refusal's reason is read without what `sent` carried.
Json fleetAnswer(const platform::HttpResponse &response, const QNetworkRequest &sent)
{
    // Checked in this order because status and body mean something only once an answer arrived. A
    // status below 400 is accepted here and must still pass the JSON check.
    if (!response.answered())
        throw kavra_admin::KavraApiTransportException(response.errorString.isEmpty() ? u"no answer"_qs
                                                                                     : response.errorString);
    if (response.status >= 400)
        throw kavra_admin::KavraApiException(response.status, QString::fromUtf8(response.body),
                                             platform::refusalReason(response.body, sent));
    auto answer = halvo_base::parseJson(response.body);
    if (!answer || !answer->is_object())
        throw kavra_admin::KavraApiFormatException(u"the answer is not a JSON object"_qs);
    return std::move(*answer);
}

} // namespace

QString RecordingInfo::fileName() const
{
    // "/notes/a.m4a" gives "a.m4a"; a path without a slash is returned whole.
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? path : path.mid(slash + 1);
}

RecordingInfo RecordingInfo::copyWith(std::optional<std::optional<QString>> newTranscript,
                                      std::optional<bool> newTranscribing) const
{
    // The transcript has two layers: an unset outer optional keeps the old text, while a set outer
    // one holding an empty inner one clears it.
    RecordingInfo copy = *this;
    if (newTranscript)
        copy.transcript = *newTranscript;
    if (newTranscribing)
        copy.isTranscribing = *newTranscribing;
    return copy;
}

RecordingService::RecordingService(std::shared_ptr<platform::AudioRecorder> recorder, RecordingServiceConfig config,
                                   const halvo_base::Clock &clock, QObject *parent)
    : QObject(parent)
    , m_recorder(std::move(recorder))
    , m_config(std::move(config))
    , m_clock(clock)
    , m_speechToText(std::make_unique<SpeechToTextClient>(m_config.speechToTextUrl, m_config.transcribeTimeout))
    , m_nam(platform::newOwnedNetworkAccess())
    , m_ticker(new QTimer(this))
{
    // Trimmed once here, so that an address of blanks counts as not configured in postAudioToFleet
    // and "/api/" can be appended without a double slash.
    m_config.fleetUrl = halvo_base::trimTrailingSlashes(m_config.fleetUrl.trimmed());
    m_ticker->setInterval(1000);
    connect(m_ticker, &QTimer::timeout, this, &RecordingService::tick);
}

RecordingService::~RecordingService()
{
    // Releases the microphone even if the owner did not call dispose; after an explicit call this
    // one does nothing.
    dispose();
}

QString RecordingService::fileNameFor(const QDateTime &localStart)
{
    // The stamp has fixed-width fields from year to second, so sorting names as text also sorts
    // them by local time; loadRecordings relies on this.
    QString stamp = localStart.toLocalTime().toString(Qt::ISODateWithMs);
    // Local time without offset: "2025-03-07T14:05:09.123"; the fraction goes.
    if (const qsizetype dot = stamp.indexOf(u'.'); dot >= 0)
        stamp.truncate(dot);
    // Colons are not allowed in file names on some systems, Windows among them.
    stamp.replace(u':', u'-');
    return u"recording-"_qs + stamp + u".m4a"_qs;
}

QCoro::Task<void> RecordingService::startRecording()
{
    // m_starting covers the time in which permission and recorder are awaited and m_recording is
    // still false; without it a second call could start the recorder twice.
    if (m_recording || m_starting || m_disposed)
        co_return;
    m_starting = true;
    // The pointer turns null if the service is destroyed during a wait, and the local shared
    // pointer keeps the recorder alive until its call has finished.
    QPointer self(this);
    std::shared_ptr<platform::AudioRecorder> recorder = m_recorder;
    bool allowed = false;
    try {
        allowed = co_await recorder->hasPermission();
    } catch (...) {
        // A permission query that fails is treated as a refusal, so the caller sees no exception
        // from it.
        allowed = false;
    }
    if (!self)
        co_return;
    if (!allowed) {
        // Has to be cleared on each way out, or later starts would return at the guard above.
        m_starting = false;
        co_return;
    }
    QString path;
    try {
        ensureFolder(m_config.directory);
        path = QDir(m_config.directory).filePath(fileNameFor(m_clock.now()));
        co_await recorder->start(noteSettings(), path);
    } catch (...) {
        // The path is still empty if the folder could not be made, and then there is no file to
        // remove. The failure reaches the caller in either case.
        if (self) {
            m_starting = false;
            if (!path.isEmpty())
                QFile::remove(path);
        }
        throw;
    }
    if (!self)
        co_return;
    m_starting = false;
    m_currentPath = path;
    // Taken after the recorder has started, so the time spent on the permission prompt is not
    // counted in the note's length.
    m_startedAt = m_clock.now();
    // Set before tick is called, because tick stops the ticker when no recording runs.
    m_recording = true;
    emit recordingChanged(true);
    tick();
    m_ticker->start();
}

void RecordingService::tick()
{
    if (!m_recording || !m_startedAt) {
        m_ticker->stop();
        return;
    }
    // Computed from the start time rather than by adding up ticks, so late timer events cause no
    // drift. A clock set back gives 0 instead of a negative time.
    const Millis elapsed{std::max<qint64>(0, m_startedAt->msecsTo(m_clock.now()))};
    if (elapsed != m_elapsed) {
        m_elapsed = elapsed;
        emit elapsedChanged(m_elapsed);
    }
}

QCoro::Task<std::optional<QString>> RecordingService::stopRecording()
{
    if (!m_recording)
        co_return std::nullopt;
    QPointer self(this);
    std::shared_ptr<platform::AudioRecorder> recorder = m_recorder;
    std::optional<QString> path;
    std::exception_ptr failure;
    try {
        path = co_await recorder->stop();
    } catch (...) {
        // A recorder that cannot stop must not leave the service recording
        // for good: the note is over either way.
        failure = std::current_exception();
    }
    // With the service gone its members must not be touched; the path still goes to the caller.
    if (!self)
        co_return path;
    // The state is reset before a stored failure is rethrown further down, so a new recording can
    // start after a failed stop.
    m_recording = false;
    m_ticker->stop();
    emit recordingChanged(false);
    // Must be measured before m_startedAt is cleared in the next step.
    const Millis duration{m_startedAt ? std::max<qint64>(0, m_startedAt->msecsTo(m_clock.now())) : 0};
    m_startedAt.reset();
    if (m_elapsed != Millis(0)) {
        m_elapsed = Millis(0);
        emit elapsedChanged(m_elapsed);
    }
    // Clears the member but keeps the name, which is needed below to find an empty file left
    // behind.
    const QString started = std::exchange(m_currentPath, QString());
    if (failure)
        std::rethrow_exception(failure);
    if (!path) {
        // Nothing was recorded: an empty file left behind would show as a note.
        if (!started.isEmpty() && QFileInfo(started).exists() && QFileInfo(started).size() == 0)
            QFile::remove(started);
        co_return std::nullopt;
    }
    // The recorder writes with the process's default rights; the folder
    // kept others out meanwhile.
    if (QFileInfo::exists(*path))
        platform::makePrivateFile(*path);
    RecordingInfo info;
    info.path = *path;
    info.recordedAt = m_clock.now();
    info.duration = duration;
    // Put in front because the list runs from newest to oldest; no new sort is needed.
    m_recordings.prepend(info);
    publish();
    co_return path;
}

QCoro::Task<void> RecordingService::loadRecordings()
{
    ensureFolder(m_config.directory);
    QDir folder(m_config.directory);
    if (!folder.exists() || !folder.isReadable())
        throw std::runtime_error(("cannot list the recordings folder " + m_config.directory).toStdString());
    // Collected apart from m_recordings, so that an exception halfway leaves the shown list as it
    // was.
    QList<RecordingInfo> loaded;
    const QFileInfoList entries = folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries) {
        const QString path = entry.absoluteFilePath();
        // The comparison is case-sensitive: "note.M4A" is not listed.
        if (!path.endsWith(u".m4a"_qs))
            continue;
        const QDateTime modified = entry.lastModified();
        if (!modified.isValid())
            throw std::runtime_error(("cannot read the modification time of " + path).toStdString());
        // Duration and transcript keep their defaults, so a reload drops transcripts and
        // transcribing marks that were held in memory.
        RecordingInfo info;
        info.path = path;
        info.recordedAt = modified;
        loaded.append(info);
    }
    // The files share one folder, so the names decide: "recording-2025-03-07T14-05-09.m4a" comes
    // before "recording-2025-03-07T14-05-08.m4a". The modification time plays no part in the
    // order.
    std::sort(loaded.begin(), loaded.end(),
              [](const RecordingInfo &a, const RecordingInfo &b) { return a.path > b.path; });
    m_recordings = std::move(loaded);
    publish();
    co_return;
}

QCoro::Task<void> RecordingService::deleteRecording(QString path)
{
    // A file that is already gone counts as deleted and its entry is still dropped. If removal
    // fails, the exception leaves the list untouched.
    if (QFile::exists(path) && !QFile::remove(path))
        throw std::runtime_error(("cannot delete " + path).toStdString());
    const qsizetype removed =
        m_recordings.removeIf([&path](const RecordingInfo &info) { return info.path == path; });
    if (removed > 0)
        publish();
    co_return;
}

void RecordingService::setTranscript(const QString &path, const QString &transcript)
{
    // The unset last argument leaves a running transcription's mark alone.
    updateRecording(path, std::optional<QString>(transcript), std::nullopt);
}

void RecordingService::updateRecording(const QString &path, std::optional<std::optional<QString>> transcript,
                                       std::optional<bool> transcribing)
{
    // Changes the first entry with this path and signals once. An unknown path does nothing, so a
    // note deleted during its transcription is not brought back by the result.
    for (RecordingInfo &info : m_recordings) {
        if (info.path == path) {
            info = info.copyWith(transcript, transcribing);
            publish();
            return;
        }
    }
}

void RecordingService::publish()
{
    emit recordingsChanged();
}

void RecordingService::endTranscription(const QString &path, std::optional<QString> transcript)
{
    // Stays unset when no transcript came, which keeps the old text; passing the empty inner
    // optional straight on would erase it.
    std::optional<std::optional<QString>> change;
    if (transcript)
        change = std::move(transcript);
    updateRecording(path, change, false);
}

void RecordingService::failTranscription(const QString &path, const char *label, const std::exception &error)
{
    // The stored transcript is kept; only the mark goes.
    updateRecording(path, std::nullopt, false);
    qWarning().noquote() << "[Recording]" << label << errorText(error);
}

QCoro::Task<QString> RecordingService::transcribe(QString path, QString speechToTextKey)
{
    QPointer self(this);
    // Set before the request starts; both the normal and the failing way below clear it again.
    updateRecording(path, std::nullopt, true);
    try {
        const QString transcript =
            co_await m_speechToText->transcribeFile(path, speechToTextKey, u"nova-3"_qs, "audio/m4a");
        if (self)
            endTranscription(path, transcript);
        co_return transcript;
    } catch (const std::exception &error) {
        if (self)
            failTranscription(path, "Transcription error:", error);
        throw;
    }
}

QCoro::Task<Json> RecordingService::postAudioToFleet(QString path, QString operatorKey, QString route, QString query)
{
    if (m_config.fleetUrl.isEmpty())
        throw kavra_admin::KavraApiTransportException(u"the fleet API is not configured"_qs);
    // On the heap because the form reads from it during the asynchronous send, after this block
    // has been set up.
    auto *file = new QFile(path);
    if (!file->open(QIODevice::ReadOnly)) {
        const QString why = file->errorString();
        // The form that later owns the file does not exist yet, so it is freed here, after its
        // error text has been copied.
        delete file;
        throw std::runtime_error(("cannot read the recording: " + why).toStdString());
    }
    // One file part "audio", read from the disk while it is sent.
    auto *multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QVariant(u"form-data; name=\"audio\"; filename=\"audio.m4a\""_qs));
    part.setHeader(QNetworkRequest::ContentTypeHeader, QVariant(u"audio/m4a"_qs));
    part.setBodyDevice(file);
    // From here on the file is deleted together with the form.
    file->setParent(multipart);
    multipart->append(part);

    QUrl url = halvo_base::buildUrl(m_config.fleetUrl, u"/api/"_qs + route);
    if (!query.isEmpty())
        url.setQuery(query);
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Bearer " + operatorKey.toUtf8());
    // In milliseconds. Qt applies it to a stretch without any bytes moving, not to the whole
    // transfer, so a long upload that keeps moving is not cut off.
    request.setTransferTimeout(static_cast<int>(m_config.transcribeTimeout.count()));
    // A redirect to another origin is not followed, so the bearer key is not carried to a
    // different host.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    co_return fleetAnswer(co_await platform::sendHttpMultipart(*m_nam, request, "POST", multipart), request);
}

QCoro::Task<QString> RecordingService::transcribeWhisperViaAgent(QString path, QString operatorKey, QString machine)
{
    QPointer self(this);
    updateRecording(path, std::nullopt, true);
    try {
        // The machine name is encoded as a single path segment; "talvik" gives
        // /api/talvik/transcribe/single?engine=whisper.
        const Json answer = co_await postAudioToFleet(
            path, operatorKey, halvo_base::encodePathSegment(machine) + u"/transcribe/single"_qs, u"engine=whisper"_qs);
        const QString transcript = halvo_base::readString(answer, "transcript");
        if (self)
            endTranscription(path, transcript);
        co_return transcript;
    } catch (const std::exception &error) {
        if (self)
            failTranscription(path, "Whisper transcription error:", error);
        throw;
    }
}

QCoro::Task<Json> RecordingService::transcribeCompareViaAgent(QString path, QString operatorKey, QString machine)
{
    QPointer self(this);
    updateRecording(path, std::nullopt, true);
    try {
        Json answer = co_await postAudioToFleet(
            path, operatorKey, halvo_base::encodePathSegment(machine) + u"/transcribe/compare"_qs, QString());
        // No transcript is passed, so only the mark is cleared and the text the note had before
        // stays.
        if (self)
            endTranscription(path, std::nullopt);
        co_return answer;
    } catch (const std::exception &error) {
        if (self)
            failTranscription(path, "Compare transcription error:", error);
        throw;
    }
}

void RecordingService::dispose()
{
    if (m_disposed)
        return;
    // Set first and not reset, so startRecording refuses from now on and a repeated call returns
    // above without releasing the recorder twice.
    m_disposed = true;
    m_ticker->stop();
    if (m_recorder)
        m_recorder->release();
}

} // namespace halvo_ai_kavra_app
