/*
 * Turns one microphone recording into one final recognition result. listen starts the recorder and
 * a single-shot timer; stop, called from outside or by that timer, ends the recording, awaits the
 * transcript and emits it, while cancel drops the recording without a result. They share
 * m_listening: it is set once recording runs and cleared before stop or cancel touches the
 * recorder, so the first of them wins and a later one returns at once.
 */
#include "halvo_ai_kavra_app/voice/services/transcribing_speech_recognizer.h"

#include "halvo_ai_kavra_app/voice/services/chat_voice_service.h"
#include "halvo_log/models/caught_error.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_log/services/error_reporter.h"

#include <QPointer>
#include <QTimer>

#include <stdexcept>

namespace halvo_ai_kavra_app {

TranscribingSpeechRecognizer::TranscribingSpeechRecognizer(std::shared_ptr<ChatVoiceService> recorder,
                                                           std::function<QString()> key, QObject *parent)
    : SpeechRecognizer(parent)
    , m_recorder(std::move(recorder))
    , m_key(std::move(key))
    , m_limit(new QTimer(this))
{
    m_limit->setSingleShot(true);
    connect(m_limit, &QTimer::timeout, this, [this] { halvo_log::runDetached(stop()); });
}

TranscribingSpeechRecognizer::~TranscribingSpeechRecognizer()
{
    if (m_listening)
        m_recorder->dispose();
}

QCoro::Task<bool> TranscribingSpeechRecognizer::initialize()
{
    co_return m_recorder->speechToTextConfigured();
}

QCoro::Task<void> TranscribingSpeechRecognizer::listen(platform::RecognitionOptions options)
{
    if (m_listening)
        throw std::runtime_error("a recognition is already running");
    // The recogniser can be destroyed while the start is awaited; the guarded pointer then reads
    // null and no member is touched.
    QPointer self(this);
    co_await m_recorder->start();
    if (!self)
        co_return;
    // A start that returns without recording becomes an exception here, so m_listening stays false
    // and the timer is not started.
    if (m_recorder->state() != ChatVoiceState::recording)
        throw std::runtime_error(m_recorder->microphoneMissing() ? "no microphone" : "recording did not start");
    m_listening = true;
    m_limit->start(options.listenFor);
}

QCoro::Task<void> TranscribingSpeechRecognizer::stop()
{
    if (!m_listening)
        co_return;
    m_listening = false;
    m_limit->stop();
    QPointer self(this);
    QString words;
    try {
        // The key is asked for at each stop, not kept from construction.
        words = co_await m_recorder->stopAndTranscribe(m_key ? m_key() : QString());
    } catch (const std::exception &error) {
        if (auto *reporter = halvo_log::ErrorReporter::instance())
            reporter->report(halvo_log::CaughtError::fromException(error), std::nullopt, u"kavra_app.native_voice"_qs,
                             u"Recognition failed"_qs);
        // A failed transcription still ends in a final result, with empty words.
        words.clear();
    }
    if (self)
        emit recognized(words, true);
}

void TranscribingSpeechRecognizer::cancel()
{
    if (!m_listening)
        return;
    m_listening = false;
    m_limit->stop();
    halvo_log::runDetached(m_recorder->cancel());
}

} // namespace halvo_ai_kavra_app
