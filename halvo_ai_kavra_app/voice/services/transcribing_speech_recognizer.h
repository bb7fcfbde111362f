#pragma once

#include "platform/interfaces/speech_recognizer.h"

#include <functional>
#include <memory>

class QTimer;

namespace halvo_ai_kavra_app {

class ChatVoiceService;

// Recognition on this desktop: there is no on-device recogniser, so a
// recognition records from the microphone (through a dictation recorder of
// its own) and, when it ends, hands the audio to the installation's
// speech-to-text service; the transcript is the one final result. There are
// no partial results and no end on silence: a recognition ends when stopped
// or after its listening limit. Without a configured speech-to-text service
// recognition is unavailable.
class TranscribingSpeechRecognizer final : public platform::SpeechRecognizer
{
    Q_OBJECT
public:
    TranscribingSpeechRecognizer(std::shared_ptr<ChatVoiceService> recorder, std::function<QString()> key,
                                 QObject *parent = nullptr);
    ~TranscribingSpeechRecognizer() override;

    QCoro::Task<bool> initialize() override;
    QCoro::Task<void> listen(platform::RecognitionOptions options) override;
    QCoro::Task<void> stop() override;
    void cancel() override;

private:
    std::shared_ptr<ChatVoiceService> m_recorder;
    std::function<QString()> m_key;
    QTimer *m_limit = nullptr;
    bool m_listening = false;
};

} // namespace halvo_ai_kavra_app
