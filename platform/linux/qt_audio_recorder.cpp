/*
 * Records the default microphone into an AAC file in an MPEG-4 container. start() builds a fresh
 * chain of input, session and recorder; stop() waits until the recorder has finished and returns
 * the path. The chain stays until release(), the next start() or destruction.
 */
#include "platform/linux/qt_audio_recorder.h"

#include <QAudioDevice>
#include <QAudioInput>
#include <QFileInfo>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaRecorder>
#include <QPointer>
#include <QUrl>
#include <qcoro/qcorosignal.h>

#include <stdexcept>

namespace platform {
namespace {

class QtAudioRecorder final : public AudioRecorder
{
public:
    // Permission here means that the system lists at least one audio input.
    QCoro::Task<bool> hasPermission() override { co_return !QMediaDevices::audioInputs().isEmpty(); }

    QCoro::Task<void> start(AudioRecordingSettings settings, QString path) override
    {
        const QAudioDevice device = QMediaDevices::defaultAudioInput();
        if (device.isNull())
            throw std::runtime_error("no audio input");
        // Ends an earlier recording and drops its chain. The device check comes first, so a
        // missing microphone leaves that recording alone.
        release();
        m_input = std::make_unique<QAudioInput>(device);
        m_session = std::make_unique<QMediaCaptureSession>();
        m_recorder = std::make_unique<QMediaRecorder>();
        m_session->setAudioInput(m_input.get());
        m_session->setRecorder(m_recorder.get());

        QMediaFormat format(QMediaFormat::MPEG4);
        format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
        m_recorder->setMediaFormat(format);
        m_recorder->setAudioBitRate(settings.bitRate);
        m_recorder->setAudioSampleRate(settings.sampleRate);
        m_recorder->setAudioChannelCount(settings.channels);
        m_recorder->setEncodingMode(QMediaRecorder::ConstantBitRateEncoding);
        m_recorder->setOutputLocation(QUrl::fromLocalFile(path));
        m_path = path;
        m_recorder->record();
        if (m_recorder->error() != QMediaRecorder::NoError)
            throw std::runtime_error(m_recorder->errorString().toStdString());
        co_return;
    }

    QCoro::Task<std::optional<QString>> stop() override
    {
        if (!m_recorder)
            co_return std::nullopt;
        // release() can destroy the recorder while this coroutine waits; the guarded pointer then
        // turns null instead of dangling.
        QPointer<QMediaRecorder> recorder = m_recorder.get();
        // A recorder that has already stopped skips the wait, so a second stop() returns the same
        // path again.
        if (recorder->recorderState() != QMediaRecorder::StoppedState) {
            recorder->stop();
            // The file is complete once the recorder reports it stopped.
            while (recorder && recorder->recorderState() != QMediaRecorder::StoppedState)
                co_await qCoro(recorder.data(), &QMediaRecorder::recorderStateChanged);
        }
        if (!recorder)
            co_return std::nullopt;
        // The recorder may have written to another name than the one asked for, so its own answer
        // comes first and the requested path is the fallback.
        QString path = recorder->actualLocation().toLocalFile();
        if (path.isEmpty())
            path = m_path;
        co_return QFileInfo::exists(path) ? std::optional<QString>(path) : std::nullopt;
    }

    void release() override
    {
        if (m_recorder)
            m_recorder->stop();
        // Taken down in the reverse order of start(), so the session outlives the recorder and the
        // input outlives the session. With nothing recorded this does nothing.
        m_recorder.reset();
        m_session.reset();
        m_input.reset();
    }

    ~QtAudioRecorder() override { release(); }

private:
    std::unique_ptr<QAudioInput> m_input;
    std::unique_ptr<QMediaCaptureSession> m_session;
    std::unique_ptr<QMediaRecorder> m_recorder;
    QString m_path;
};

} // namespace

std::shared_ptr<AudioRecorder> makeQtAudioRecorder()
{
    return std::make_shared<QtAudioRecorder>();
}

bool canWriteAacMpeg4()
{
    QMediaFormat format;
    if (!format.supportedFileFormats(QMediaFormat::Encode).contains(QMediaFormat::MPEG4))
        return false;
    // With the container set, the codec query covers only what can be written into MPEG-4, not
    // each codec the system can encode.
    format.setFileFormat(QMediaFormat::MPEG4);
    return format.supportedAudioCodecs(QMediaFormat::Encode).contains(QMediaFormat::AudioCodec::AAC);
}

} // namespace platform
