#pragma once

#include "halvo_ai_kavra_app/voice/models/conversation_message.h"
#include "halvo_base/json/json_reader.h"
#include "platform/net/http.h"

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <deque>
#include <optional>
#include <memory>

namespace platform {
class SpeechRecognizer;
class TextToSpeech;
} // namespace platform

namespace halvo_ai_kavra_app {

// Where the command-mode assistant's two services are, and how far its
// conversation may grow.
struct NativeVoiceEndpoints
{
    // The language-model provider's API base address (installation setting).
    QString languageModelUrl;
    // The fleet main API base address (installation setting).
    QString fleetUrl;
    std::chrono::milliseconds languageModelTimeout{60000};
    std::chrono::milliseconds fleetTimeout{30000};
    // Model replies that may ask for tools within one input; the reply after
    // the last round's tool results ends the input.
    int maxToolRounds = 10;
    // Turns kept in the conversation sent with every request; older ones
    // are dropped from the front, a whole input at a time.
    int maxHistoryTurns = 60;
};

// One request of a tool on the fleet API.
struct FleetCall
{
    QByteArray verb = "GET";
    QString path;
    QList<QPair<QString, QString>> query;
    std::optional<halvo_base::Json> body;
};

// The hands-free fleet assistant of the voice screen's command mode: the
// recogniser's words go to the language model, which answers while calling
// tools against the fleet API; the answer joins the transcript and is read
// aloud. The conversation lives as long as the service. UI thread only.
class NativeVoiceService final : public QObject
{
    Q_OBJECT
public:
    NativeVoiceService(std::shared_ptr<platform::SpeechRecognizer> recognizer,
                       std::shared_ptr<platform::TextToSpeech> speech, NativeVoiceEndpoints endpoints,
                       QObject *parent = nullptr);
    ~NativeVoiceService() override;

    // Sets up the recogniser (once it succeeded, not again) and the speech output.
    QCoro::Task<void> init();
    // Keeps both keys for the requests that follow.
    void configure(QString languageModelKey, QString operatorKey);
    QCoro::Task<void> startListening();
    QCoro::Task<void> stopListening();
    QCoro::Task<void> stopSpeaking();
    // Stops the recogniser and the speech output.
    void dispose();

    bool isAvailable() const { return m_available; }
    bool isListening() const { return m_listening; }
    bool isSpeaking() const { return m_speaking; }
    bool isProcessing() const { return m_processing; }
    const QString &partialTranscript() const { return m_partial; }
    const ConversationMessages &messages() const { return m_messages; }
    // The conversation sent to the model: the turns so far.
    const halvo_base::Json &history() const { return m_history; }

    // The request members and tools the model is sent.
    static const QString &systemPrompt();
    static const halvo_base::Json &toolDefinitions();

signals:
    void listeningChanged();
    void speakingChanged();
    void processingChanged();
    void partialTranscriptChanged();
    void messagesChanged();

private:
    void setListening(bool on);
    void setSpeaking(bool on);
    void setProcessing(bool on);
    void setPartial(const QString &text);
    void addMessage(MessageRole role, const QString &text);
    void onRecognized(const QString &words, bool final);
    QCoro::Task<void> drainInputs();
    QCoro::Task<void> handleUserInput(QString text);
    QCoro::Task<halvo_base::Json> callModel(halvo_base::Json messages);
    QCoro::Task<halvo_base::Json> executeTool(QString name, halvo_base::Json input);
    // One tool's request on the fleet API; none for a tool of another name.
    // Throws when the input lacks what the request needs.
    static std::optional<FleetCall> fleetCallFor(const QString &name, const halvo_base::Json &input);
    QCoro::Task<halvo_base::Json> fleetRequest(FleetCall call);
    void trimHistory();

    std::shared_ptr<platform::SpeechRecognizer> m_recognizer;
    std::shared_ptr<platform::TextToSpeech> m_speech;
    NativeVoiceEndpoints m_endpoints;
    platform::OwnedNetworkAccess m_nam;
    QString m_languageModelKey;
    QString m_operatorKey;

    bool m_available = false;
    bool m_listening = false;
    bool m_speaking = false;
    bool m_processing = false;
    QString m_partial;
    ConversationMessages m_messages;
    halvo_base::Json m_history = halvo_base::Json::array();
    // Inputs recognised while an earlier one is still being answered.
    std::deque<QString> m_inputs;
    bool m_draining = false;
};

} // namespace halvo_ai_kavra_app
