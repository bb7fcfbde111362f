#include "platform/interfaces/exclusive_audio_recorder.h"

#include <QHash>

namespace platform {

namespace {

// Which recorder holds each device.
QHash<const AudioRecorder *, const ExclusiveAudioRecorder *> &microphoneHolders()
{
    static QHash<const AudioRecorder *, const ExclusiveAudioRecorder *> holders;
    return holders;
}

} // namespace

ExclusiveAudioRecorder::ExclusiveAudioRecorder(std::shared_ptr<AudioRecorder> device)
    : m_device(std::move(device))
{
}

ExclusiveAudioRecorder::~ExclusiveAudioRecorder()
{
    letGo();
}

bool ExclusiveAudioRecorder::holdsMicrophone() const
{
    return m_device && microphoneHolders().value(m_device.get()) == this;
}

void ExclusiveAudioRecorder::letGo()
{
    if (holdsMicrophone())
        microphoneHolders().remove(m_device.get());
}

QCoro::Task<bool> ExclusiveAudioRecorder::hasPermission()
{
    if (!m_device)
        co_return false;
    const std::shared_ptr<AudioRecorder> device = m_device;
    co_return co_await device->hasPermission();
}

QCoro::Task<void> ExclusiveAudioRecorder::start(AudioRecordingSettings settings, QString path)
{
    if (!m_device)
        throw std::runtime_error("no microphone");
    const AudioRecorder *key = m_device.get();
    if (const ExclusiveAudioRecorder *holder = microphoneHolders().value(key); holder && holder != this)
        throw MicrophoneBusyError("Das Mikrofon nimmt gerade für eine andere Aufnahme auf.");
    // Held from the start on, so a second start while this one opens is refused too.
    microphoneHolders().insert(key, this);
    const std::shared_ptr<AudioRecorder> device = m_device;
    try {
        co_await device->start(std::move(settings), std::move(path));
    } catch (...) {
        if (microphoneHolders().value(key) == this)
            microphoneHolders().remove(key);
        throw;
    }
}

QCoro::Task<std::optional<QString>> ExclusiveAudioRecorder::stop()
{
    // Another service's recording is not ours to end.
    if (!holdsMicrophone())
        co_return std::nullopt;
    const std::shared_ptr<AudioRecorder> device = m_device;
    const AudioRecorder *key = device.get();
    std::optional<QString> path;
    try {
        path = co_await device->stop();
    } catch (...) {
        if (microphoneHolders().value(key) == this)
            microphoneHolders().remove(key);
        throw;
    }
    if (microphoneHolders().value(key) == this)
        microphoneHolders().remove(key);
    co_return path;
}

void ExclusiveAudioRecorder::release()
{
    if (!holdsMicrophone())
        return;
    letGo();
    m_device->release();
}

} // namespace platform
