/*
 * Puts speech, camera, microphone and playback behind objects that are cheap to build and load the
 * media module only when a call needs it. The lazy classes each hold a ModulePart, which resolves
 * its entry on the first get() and remembers the outcome, a failure included. Calls are then
 * passed on to the module's object, or answered with a fallback when get() returns null. Speech
 * and playback also send signals, so they hook the engine's signals to their own once, on the
 * first call that reaches the engine.
 */
#include "platform/linux/lazy_media.h"

#include "platform/linux/module_loader.h"

#include <stdexcept>

namespace platform {
namespace {

class LazyTextToSpeech final : public TextToSpeech
{
public:
    explicit LazyTextToSpeech(const QString &moduleFile)
        : m_engine(moduleFile, "halvo_media_text_to_speech")
    {
    }

    State state() const override
    {
        // Even this question loads the module, since engine() is what triggers the load.
        TextToSpeech *engine = self()->engine();
        return engine ? engine->state() : State::Unavailable;
    }
    QString problem() const override
    {
        TextToSpeech *engine = self()->engine();
        return engine ? engine->problem() : u"Keine Sprachausgabe auf diesem Rechner."_qs;
    }
    // Asking for engine() twice costs little: after the first call get() only hands back the
    // pointer it has stored.
    bool setLanguage(const QString &bcp47) override { return engine() && engine()->setLanguage(bcp47); }
    bool setRate(double rate) override { return engine() && engine()->setRate(rate); }
    QCoro::Task<bool> speak(QString text) override
    {
        if (!engine())
            co_return false;
        // The text is a by-value parameter, so it lives in this coroutine's frame until it is
        // moved on.
        co_return co_await engine()->speak(std::move(text));
    }
    void stop() override
    {
        if (engine())
            engine()->stop();
    }
    void pause() override
    {
        if (engine())
            engine()->pause();
    }
    void resume() override
    {
        if (engine())
            engine()->resume();
    }

private:
    // The const queries may be the first use and then have to load the engine. The cast is well
    // defined because lazyTextToSpeech() creates the object non-const.
    LazyTextToSpeech *self() const { return const_cast<LazyTextToSpeech *>(this); }
    TextToSpeech *engine()
    {
        const bool first = !m_connected;
        TextToSpeech *engine = m_engine.get();
        // The flag keeps the connections single; connecting again would deliver each signal twice.
        // Without an engine it stays false, and later calls get null again with no new attempt to
        // load.
        if (first && engine) {
            m_connected = true;
            // Listeners connect to this object, which exists before the engine does, and receive
            // the engine's signals through it.
            connect(engine, &TextToSpeech::stateChanged, this, &TextToSpeech::stateChanged);
            connect(engine, &TextToSpeech::utteranceEnded, this, &TextToSpeech::utteranceEnded);
        }
        return engine;
    }

    ModulePart<TextToSpeech> m_engine;
    bool m_connected = false;
};

// The camera of a system without the media module.
class NoQrScanner final : public QrScanner
{
public:
    bool isAvailable() const override { return false; }
    QWidget *createViewfinder(QWidget *) override { return nullptr; }
    void start() override {}
    void stop() override {}
};

class LazyQrScanners final : public QrScannerFactory
{
public:
    // The entry name must match the extern "C" function in media_module.cpp letter for letter.
    // ModulePart keeps only the pointer, so it has to be a string literal or live as long.
    explicit LazyQrScanners(const QString &moduleFile)
        : m_factory(moduleFile, "halvo_media_qr_scanners")
    {
    }
    std::unique_ptr<QrScanner> create() override
    {
        // Without the module the caller gets a scanner that says it is unavailable, not a null
        // pointer.
        if (QrScannerFactory *factory = m_factory.get())
            return factory->create();
        return std::make_unique<NoQrScanner>();
    }

private:
    ModulePart<QrScannerFactory> m_factory;
};

class LazyAudioRecorder final : public AudioRecorder
{
public:
    explicit LazyAudioRecorder(const QString &moduleFile)
        : m_recorder(moduleFile, "halvo_media_audio_recorder")
    {
    }
    QCoro::Task<bool> hasPermission() override
    {
        AudioRecorder *recorder = m_recorder.get();
        if (!recorder)
            co_return false;
        co_return co_await recorder->hasPermission();
    }
    QCoro::Task<void> start(AudioRecordingSettings settings, QString path) override
    {
        AudioRecorder *recorder = m_recorder.get();
        // There is no return value to carry the failure, so it travels as an exception that
        // surfaces when the task is awaited. The error text is filled in by get(), which therefore
        // has to run first.
        if (!recorder)
            throw std::runtime_error("No microphone: " + m_recorder.error().toStdString());
        co_await recorder->start(settings, std::move(path));
    }
    QCoro::Task<std::optional<QString>> stop() override
    {
        AudioRecorder *recorder = m_recorder.get();
        if (!recorder)
            co_return std::nullopt;
        co_return co_await recorder->stop();
    }
    void release() override
    {
        if (AudioRecorder *recorder = m_recorder.get())
            recorder->release();
    }

private:
    ModulePart<AudioRecorder> m_recorder;
};

} // namespace

std::shared_ptr<TextToSpeech> lazyTextToSpeech(const QString &moduleFile)
{
    return std::make_shared<LazyTextToSpeech>(moduleFile);
}

std::shared_ptr<QrScannerFactory> lazyQrScanners(const QString &moduleFile)
{
    return std::make_shared<LazyQrScanners>(moduleFile);
}

std::shared_ptr<AudioRecorder> lazyAudioRecorder(const QString &moduleFile)
{
    return std::make_shared<LazyAudioRecorder>(moduleFile);
}

namespace {

class LazyAudioPlayer final : public AudioPlayer
{
public:
    explicit LazyAudioPlayer(const QString &moduleFile)
        : m_engine(moduleFile, "halvo_media_audio_player")
    {
    }

    bool isAvailable() const override
    {
        AudioPlayer *engine = self()->engine();
        return engine && engine->isAvailable();
    }
    QString problem() const override
    {
        AudioPlayer *engine = self()->engine();
        return engine ? engine->problem() : u"Keine Audiowiedergabe auf diesem Rechner."_qs;
    }
    void play(const QUrl &url) override
    {
        // Without an engine the failure is reported through the signal, with the same text that
        // problem() returns, so a listener waiting for finished or failed still gets an answer.
        if (AudioPlayer *player = engine())
            player->play(url);
        else
            emit failed(problem());
    }
    void stop() override
    {
        if (AudioPlayer *player = engine())
            player->stop();
    }

private:
    LazyAudioPlayer *self() const { return const_cast<LazyAudioPlayer *>(this); }
    AudioPlayer *engine()
    {
        const bool first = !m_connected;
        AudioPlayer *engine = m_engine.get();
        // Connects once, as in LazyTextToSpeech: a second round would make finished and failed
        // arrive twice.
        if (first && engine) {
            m_connected = true;
            connect(engine, &AudioPlayer::finished, this, &AudioPlayer::finished);
            connect(engine, &AudioPlayer::failed, this, &AudioPlayer::failed);
        }
        return engine;
    }

    ModulePart<AudioPlayer> m_engine;
    bool m_connected = false;
};

} // namespace

std::shared_ptr<AudioPlayer> lazyAudioPlayer(const QString &moduleFile)
{
    return std::make_shared<LazyAudioPlayer>(moduleFile);
}

} // namespace platform
