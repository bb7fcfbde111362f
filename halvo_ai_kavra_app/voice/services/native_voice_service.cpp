/*
 * Holds a spoken conversation using the system's speech recognition and speech output, with a
 * language model that can act on machines through tools. Final words from the recognizer enter a
 * queue, which drainInputs answers one at a time. For each input, handleUserInput calls the model,
 * runs the requested tools as fleet requests, sends their results back and repeats until a reply
 * asks for none; that reply is shown and spoken. m_history carries the turns from one input to the
 * next and is trimmed in whole exchanges. The coroutines check a QPointer before they touch
 * members after a wait, since the service may be gone by then.
 */
#include "halvo_ai_kavra_app/voice/services/native_voice_service.h"

#include "platform/net/failure_words.h"
#include "halvo_base/net/url_builder.h"
#include "halvo_log/models/caught_error.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_log/services/error_reporter.h"
#include "platform/interfaces/speech_recognizer.h"
#include "platform/interfaces/text_to_speech.h"
#include "platform/net/http.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>

#include <stdexcept>

namespace halvo_ai_kavra_app {

using halvo_base::Json;

namespace {

const QString kNativeLog = u"kavra_app.native_voice"_qs;

// A failed exchange with the model or the fleet; its text reaches the user.
// What() is the detail for the log; the words (the general ones unless
// given) what the user reads.
class VoiceRequestError : public platform::WordedError
{
public:
    // Without words of its own an error shows the general ones, so the technical detail does not
    // reach the user by default.
    explicit VoiceRequestError(const std::string &detail, platform::Words words = platform::generalFailureWords())
        : WordedError(detail, std::move(words))
    {
    }
};

Json stringProperty(const char *description)
{
    return Json{{"type", "string"}, {"description", description}};
}

// Builds one tool entry in the form the model's API expects: a name, a description and a JSON
// schema for the input. A null properties value becomes an empty object, so a tool without inputs
// still has a complete schema.
Json tool(const char *name, const char *description, Json properties, std::vector<std::string> required)
{
    Json schema;
    schema["type"] = "object";
    schema["properties"] = properties.is_null() ? Json::object() : std::move(properties);
    schema["required"] = Json(required);
    Json definition;
    definition["name"] = name;
    definition["description"] = description;
    definition["input_schema"] = std::move(schema);
    return definition;
}

// The machine of a tool's input, which must be text.
QString machineOf(const Json &input)
{
    const Json *machine = halvo_base::readField(input, "machine");
    if (!machine || !machine->is_string())
        throw VoiceRequestError("input \"machine\" is missing or not a string");
    return QString::fromStdString(machine->get<std::string>());
}

// An input value as a text: strings as they are, anything else as JSON.
QString textOf(const Json &value)
{
    // The number 50 and the string "50" both become 50; dumping the string as JSON would add
    // quotes to it.
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString::fromUtf8(halvo_base::dumpJson(value));
}

void reportVoiceFailure(const QString &message, const std::exception_ptr &error)
{
    if (auto *reporter = halvo_log::ErrorReporter::instance())
        reporter->report(halvo_log::CaughtError::fromExceptionPtr(error), std::nullopt, kNativeLog, message);
}

// What a tool's failure tells the model: the error's own text, which names
// what failed (the user reads its words).
Json toolFailure(const std::exception_ptr &error)
{
    // Returned as an ordinary result, so the model can read the failure and react to it.
    return Json{{"error", halvo_base::toStdString(halvo_log::CaughtError::fromExceptionPtr(error).text)}};
}

} // namespace

NativeVoiceService::NativeVoiceService(std::shared_ptr<platform::SpeechRecognizer> recognizer,
                                       std::shared_ptr<platform::TextToSpeech> speech, NativeVoiceEndpoints endpoints,
                                       QObject *parent)
    : QObject(parent)
    , m_recognizer(std::move(recognizer))
    , m_speech(std::move(speech))
    , m_endpoints(std::move(endpoints))
    , m_nam(platform::newOwnedNetworkAccess())
{
    // The request paths begin with a slash, so trailing ones are cut from the base. A blank
    // address becomes empty, which callModel and fleetRequest take as not configured.
    m_endpoints.languageModelUrl = halvo_base::trimTrailingSlashes(m_endpoints.languageModelUrl.trimmed());
    m_endpoints.fleetUrl = halvo_base::trimTrailingSlashes(m_endpoints.fleetUrl.trimmed());
    if (m_recognizer)
        connect(m_recognizer.get(), &platform::SpeechRecognizer::recognized, this, &NativeVoiceService::onRecognized);
}

NativeVoiceService::~NativeVoiceService()
{
    dispose();
}

const QString &NativeVoiceService::systemPrompt()
{
    // Built once and sent with every model request. The empty entries become blank lines between
    // the sections. The workflow names tools, so those names have to agree with toolDefinitions().
    static const QString prompt = QStringList{
        u"You are a Dededu Ved Uvovevi Durodi assistant. You control Claude Code agents"_qs,
        u"running in tmux sessions on remote Mac development machines."_qs,
        QString(),
        u"IMPORTANT: Keep responses SHORT and concise — they will be read aloud by text-to-speech."_qs,
        u"Use 1-2 sentences max. No code blocks, no tables, no markdown formatting."_qs,
        QString(),
        u"Available machines: Call listMachines to see what's online. Currently: parvel."_qs,
        QString(),
        u"Workflow:"_qs,
        u"1. Check status: listMachines → machineHealth → listAgents"_qs,
        u"2. See what an agent is doing: captureOutput with target name"_qs,
        u"3. Give an agent a task: sendCommand with the command text"_qs,
        u"4. Start a new agent: runAction with action \"start_claude\""_qs,
        u"5. Interrupt an agent: runAction with action \"interrupt_agent\""_qs,
        QString(),
        u"Safety rules:"_qs,
        u"- Always check machine health before sending commands."_qs,
        u"- Never send destructive commands without explicit confirmation."_qs,
        u"- If a machine is unreachable, say so clearly."_qs,
        QString(),
        u"When summarizing terminal output, mention only the key information — not every line."_qs,
    }.join(QLatin1Char('\n')) + QLatin1Char('\n');
    return prompt;
}

// The names and inputs declared here must match the branches of fleetCallFor; a tool declared only
// here would be answered with "Unknown tool". The last argument of each entry lists the inputs the
// model must supply.
const Json &NativeVoiceService::toolDefinitions()
{
    static const Json tools = [] {
        const Json machine = stringProperty("Machine name");
        Json list = Json::array();
        list.push_back(tool("listMachines", "List all registered machines in the kavra", Json::object(), {}));
        list.push_back(tool("machineHealth", "Check if a specific machine is online and healthy",
                            Json{{"machine", stringProperty("Machine name, e.g. \"parvel\"")}}, {"machine"}));
        list.push_back(tool("listAgents", "List all tmux agents (windows/panes) running on a machine",
                            Json{{"machine", machine}}, {"machine"}));
        list.push_back(tool("sendCommand", "Send a command or text to a specific tmux agent",
                            Json{{"machine", machine},
                                 {"target", stringProperty("Agent name e.g. \"agent-1\" or pane ID")},
                                 {"command", stringProperty("The command to send")}},
                            {"machine", "target", "command"}));
        // The line count is left out of the required list, so the model may omit it; fleetCallFor
        // then sends no such parameter.
        list.push_back(tool("captureOutput", "Capture terminal output from a tmux agent",
                            Json{{"machine", machine},
                                 {"target", stringProperty("Agent name or pane ID")},
                                 {"lines", Json{{"type", "integer"},
                                                {"description", "Number of lines to capture (default 200)"}}}},
                            {"machine", "target"}));
        list.push_back(tool("listActions", "List predefined actions available on a machine",
                            Json{{"machine", machine}}, {"machine"}));
        // The agent is optional in the schema because only some actions need one.
        list.push_back(tool("runAction", "Run a predefined action on a machine",
                            Json{{"machine", machine},
                                 {"action", stringProperty(
                                                "Action key e.g. \"start_claude\", \"interrupt_agent\", \"git_status\"")},
                                 {"agent", stringProperty("Agent target (required for agent-specific actions)")}},
                            {"machine", "action"}));
        return list;
    }();
    return tools;
}

// May be called again: the recognizer is initialized only until it has succeeded once, while the
// speech settings and their connection are renewed each time.
QCoro::Task<void> NativeVoiceService::init()
{
    QPointer self(this);
    if (!m_available && m_recognizer) {
        bool available = false;
        try {
            // A failure is reported and counts as not available, so speech output is still set up
            // below.
            available = co_await m_recognizer->initialize();
        } catch (...) {
            reportVoiceFailure(u"Speech recognition could not be set up"_qs, std::current_exception());
        }
        if (!self)
            co_return;
        m_available = available;
    }
    if (m_speech) {
        m_speech->setLanguage(u"en-US"_qs);
        m_speech->setRate(0.5);
        // Removes the connection of an earlier call; without this, each further init() would add
        // another handler for the same signal.
        disconnect(m_speech.get(), nullptr, this, nullptr);
        connect(m_speech.get(), &platform::TextToSpeech::stateChanged, this,
                [this](platform::TextToSpeech::State state) {
                    // Paused counts as speaking, so startListening and dispose still stop an
                    // answer that is only paused.
                    setSpeaking(state == platform::TextToSpeech::State::Speaking
                                || state == platform::TextToSpeech::State::Paused);
                });
    }
}

// Requests read the keys when they are built, so new keys apply from the next request on.
void NativeVoiceService::configure(QString languageModelKey, QString operatorKey)
{
    m_languageModelKey = std::move(languageModelKey);
    m_operatorKey = std::move(operatorKey);
}

QCoro::Task<void> NativeVoiceService::startListening()
{
    if (!m_available || !m_recognizer || m_listening)
        co_return;
    QPointer self(this);
    // Output is stopped first, so the microphone does not pick up the spoken answer.
    if (m_speaking)
        co_await stopSpeaking();
    if (!self)
        co_return;
    setPartial(QString());
    // Set before the recognizer is awaited, so a second call during that wait returns at the guard
    // above. A failure takes it back.
    setListening(true);
    try {
        co_await m_recognizer->listen(platform::RecognitionOptions{});
    } catch (...) {
        reportVoiceFailure(u"Listening could not start"_qs, std::current_exception());
        if (self)
            setListening(false);
    }
}

QCoro::Task<void> NativeVoiceService::stopListening()
{
    QPointer self(this);
    if (m_recognizer) {
        try {
            co_await m_recognizer->stop();
        } catch (...) {
            reportVoiceFailure(u"Listening could not be stopped"_qs, std::current_exception());
        }
    }
    // Listening ends here even when the recognizer's stop failed, so the flag cannot stay on after
    // the user has stopped.
    if (self)
        setListening(false);
}

QCoro::Task<void> NativeVoiceService::stopSpeaking()
{
    // m_speaking is not changed here; it follows from the stateChanged signal connected in init().
    if (m_speech)
        m_speech->stop();
    co_return;
}

// Cancels or stops only what is running by the flags. The listening flag is cleared directly,
// without a signal, as this also runs from the destructor.
void NativeVoiceService::dispose()
{
    if (m_recognizer && m_listening)
        m_recognizer->cancel();
    if (m_speech && m_speaking)
        m_speech->stop();
    m_listening = false;
}

// Interim words only update the partial transcript. Final words end listening and, unless blank,
// join the queue; the answer runs detached because a slot cannot await it.
void NativeVoiceService::onRecognized(const QString &words, bool final)
{
    setPartial(words);
    if (!final)
        return;
    setListening(false);
    const QString text = words.trimmed();
    if (text.isEmpty())
        return;
    m_inputs.push_back(text);
    halvo_log::runDetached(drainInputs());
}

QCoro::Task<void> NativeVoiceService::drainInputs()
{
    // Inputs are answered one after the other, in the order they were heard.
    if (m_draining)
        co_return;
    // Lets one loop run at a time. If B is heard while A is being answered, the call for B returns
    // at once and the running loop takes B after A.
    m_draining = true;
    QPointer self(this);
    while (self && !m_inputs.empty()) {
        // Taken out of the queue before the wait, because new inputs may be added to it meanwhile.
        QString text = m_inputs.front();
        m_inputs.pop_front();
        co_await handleUserInput(std::move(text));
    }
    if (self)
        m_draining = false;
}

// Answers one input, from its first display to the reply. An exception on the way becomes an
// "Error: " message in the conversation and does not reach drainInputs, so the next queued input
// is still handled.
QCoro::Task<void> NativeVoiceService::handleUserInput(QString text)
{
    QPointer self(this);
    addMessage(MessageRole::user, text);
    setPartial(QString());
    setProcessing(true);
    m_history.push_back(Json{{"role", "user"}, {"content", text.toStdString()}});
    trimHistory();
    // The tool rounds grow this copy, and m_history takes it over only when the exchange succeeds.
    // After a failure the history holds the user's words but no half-finished tool round.
    Json working = m_history;
    try {
        Json content;
        for (int round = 0;; ++round) {
            // A copy goes out, as working is still needed for the turns that follow.
            Json sent = working;
            const Json reply = co_await callModel(std::move(sent));
            if (!self)
                co_return;
            content = halvo_base::readArray(reply, "content");
            Json requests = Json::array();
            for (const Json &block : content) {
                if (block.is_object() && halvo_base::readString(block, "type") == u"tool_use"_qs)
                    requests.push_back(block);
            }
            if (requests.empty())
                break;
            // Round counts from 0 and is tested only when tools are asked for. With a limit of 2,
            // the replies of rounds 0 and 1 get their tools run, and a third reply asking again
            // throws; a third reply without requests is still accepted.
            if (round >= m_endpoints.maxToolRounds)
                throw VoiceRequestError("the model asked for tools in more than "
                                        + std::to_string(m_endpoints.maxToolRounds) + " rounds");
            // The whole reply is kept, texts included, since the tool results that follow refer to
            // the requests in it by id.
            working.push_back(Json{{"role", "assistant"}, {"content", content}});
            Json results = Json::array();
            for (const Json &request : requests) {
                const Json *field = halvo_base::readField(request, "input");
                // A request without an input field is treated as one with no inputs.
                Json input = field ? *field : Json::object();
                QString name = halvo_base::readString(request, "name");
                // Tools run one after the other in the order asked, so a command sent first has
                // been answered before a later capture goes out.
                const Json result = co_await executeTool(std::move(name), std::move(input));
                if (!self)
                    co_return;
                results.push_back(Json{{"type", "tool_result"},
                                       {"tool_use_id", halvo_base::readString(request, "id").toStdString()},
                                       {"content", halvo_base::dumpJson(result).toStdString()}});
            }
            // The results of one round go back together in a single user turn.
            working.push_back(Json{{"role", "user"}, {"content", std::move(results)}});
        }
        // Only the last reply is read here; text that came along with tool requests stays in the
        // history but is neither shown nor spoken.
        QStringList texts;
        for (const Json &block : content) {
            if (block.is_object() && halvo_base::readString(block, "type") == u"text"_qs)
                texts.append(halvo_base::readString(block, "text"));
        }
        const QString answer = texts.join(QLatin1Char('\n'));
        m_history = std::move(working);
        // An empty answer adds no message and no assistant turn, and nothing is spoken.
        if (!answer.isEmpty()) {
            addMessage(MessageRole::assistant, answer);
            m_history.push_back(Json{{"role", "assistant"}, {"content", answer.toStdString()}});
            if (m_speech) {
                // The speech object is passed as a parameter and so held by the coroutine, which
                // may run on after the service is gone.
                auto speak = [](std::shared_ptr<platform::TextToSpeech> speech, QString text) -> QCoro::Task<void> {
                    co_await speech->speak(std::move(text));
                };
                // Not awaited, so processing ends and the next input can start while the answer is
                // still being read aloud.
                halvo_log::runDetached(speak(m_speech, answer));
            }
        }
        trimHistory();
    } catch (...) {
        if (!self)
            co_return;
        // The answers show on the voice page, which speaks English.
        const QString line = u"Error: "_qs + halvo_log::CaughtError::current().shownWords(platform::Language::english);
        addMessage(MessageRole::assistant, line);
        qDebug().noquote() << u"[NativeVoice] "_qs + line;
    }
    // Reached after success and after failure alike. Between two queued inputs the flag therefore
    // goes off and on again.
    setProcessing(false);
}

// Sends the given turns together with the prompt and the tools, and returns the reply object.
// Every other outcome is thrown for handleUserInput to show.
QCoro::Task<Json> NativeVoiceService::callModel(Json messages)
{
    if (m_endpoints.languageModelUrl.isEmpty())
        throw VoiceRequestError("language model provider not configured");
    Json body;
    body["model"] = "claude-sonnet-4-20250514";
    body["max_tokens"] = 1024;
    body["system"] = systemPrompt().toStdString();
    body["tools"] = toolDefinitions();
    body["messages"] = std::move(messages);

    QNetworkRequest request(halvo_base::buildUrl(m_endpoints.languageModelUrl, u"/v1/messages"_qs));
    request.setRawHeader("x-api-key", m_languageModelKey.toUtf8());
    request.setRawHeader("anthropic-version", "2023-06-01");
    request.setRawHeader("content-type", "application/json");
    // This limit applies while no data moves; the one given to sendHttp below covers the whole
    // exchange and is twice as long. With 60 s here, the exchange may take 120 s.
    request.setTransferTimeout(static_cast<int>(m_endpoints.languageModelTimeout.count()));
    // The model may think for up to its time-out before the first byte of
    // its answer.
    const platform::HttpResponse response =
        co_await platform::sendHttp(*m_nam, request, "POST", halvo_base::dumpJson(body),
                                    platform::defaultBounds().withOverall(2 * m_endpoints.languageModelTimeout));
    // Without an answer there is no status to name, so this case is told apart from a refusal by
    // the server.
    if (!response.answered())
        throw VoiceRequestError("language model request failed: " + response.errorString.toStdString(),
                                platform::responseWords(response, request));
    // At most 300 bytes of the body go into the detail, enough for an error text without flooding
    // the log with a long page.
    if (!response.isSuccess())
        throw VoiceRequestError("language model request failed with status " + std::to_string(response.status) + ": "
                                    + response.body.left(300).toStdString(),
                                platform::responseWords(response, request));
    const auto reply = halvo_base::parseJson(response.body);
    if (!reply || !reply->is_object())
        throw VoiceRequestError("language model reply is not a JSON object");
    co_return *reply;
}

// Turns a tool request into a request description without sending anything. An unknown name gives
// nothing; a missing machine throws from machineOf. Branches that set no verb leave the default of
// FleetCall.
std::optional<FleetCall> NativeVoiceService::fleetCallFor(const QString &name, const Json &input)
{
    // Encoding keeps the machine name within one path segment. For "parvel" and "/health" the
    // result is "/api/parvel/health".
    const auto machinePath = [&input](const QString &rest) {
        return u"/api/"_qs + halvo_base::encodePathSegment(machineOf(input)) + rest;
    };
    FleetCall call;
    if (name == u"listMachines"_qs) {
        call.path = u"/api/machines"_qs;
    } else if (name == u"machineHealth"_qs) {
        call.path = machinePath(u"/health"_qs);
    } else if (name == u"listAgents"_qs) {
        call.path = machinePath(u"/tmux/agents"_qs);
    } else if (name == u"sendCommand"_qs) {
        call.verb = "POST";
        call.path = machinePath(u"/tmux/send"_qs);
        Json body;
        // An absent target or command is sent as null, leaving it to the fleet to answer; that
        // answer then goes back to the model.
        body["target"] = input.value("target", Json());
        body["command"] = input.value("command", Json());
        call.body = std::move(body);
    } else if (name == u"captureOutput"_qs) {
        call.path = machinePath(u"/tmux/capture"_qs);
        // A query value has to be text, so an absent target becomes an empty one, and a line count
        // given as the number 50 is written as "50".
        call.query.append({u"target"_qs, textOf(input.value("target", Json("")))});
        if (input.contains("lines"))
            call.query.append({u"lines"_qs, textOf(input["lines"])});
    } else if (name == u"listActions"_qs) {
        call.path = machinePath(u"/actions/list"_qs);
    } else if (name == u"runAction"_qs) {
        call.verb = "POST";
        call.path = machinePath(u"/actions/run"_qs);
        Json body;
        body["action"] = input.value("action", Json());
        // Left out when absent or null, so the body names an agent only if the model gave one.
        if (input.contains("agent") && !input["agent"].is_null())
            body["agent"] = input["agent"];
        call.body = std::move(body);
    } else {
        return std::nullopt;
    }
    return call;
}

// Both the building and the sending of the call are guarded, so a failure comes back as an object
// with an "error" text. One failed tool therefore does not end the exchange.
QCoro::Task<Json> NativeVoiceService::executeTool(QString name, Json input)
{
    // An input that is not an object is replaced by an empty one: listMachines still works, while
    // tools that need a machine report it as missing.
    if (!input.is_object())
        input = Json::object();
    std::optional<FleetCall> call;
    try {
        call = fleetCallFor(name, input);
    } catch (...) {
        co_return toolFailure(std::current_exception());
    }
    if (!call)
        co_return Json{{"error", "Unknown tool: " + name.toStdString()}};
    Json result;
    try {
        result = co_await fleetRequest(std::move(*call));
    } catch (...) {
        result = toolFailure(std::current_exception());
    }
    co_return result;
}

// Sends one call with the operator's key and returns the reply object, throwing otherwise;
// executeTool turns what is thrown into a result for the model.
QCoro::Task<Json> NativeVoiceService::fleetRequest(FleetCall call)
{
    if (m_endpoints.fleetUrl.isEmpty())
        throw VoiceRequestError("fleet API not configured");
    QNetworkRequest request(halvo_base::buildUrl(m_endpoints.fleetUrl, call.path, call.query));
    request.setRawHeader("Authorization", "Bearer " + m_operatorKey.toUtf8());
    request.setTransferTimeout(static_cast<int>(m_endpoints.fleetTimeout.count()));
    QByteArray payload;
    // Calls without a body send neither a content type nor a payload.
    if (call.body) {
        request.setRawHeader("Content-Type", "application/json");
        payload = halvo_base::dumpJson(*call.body);
    }
    const platform::HttpResponse response = co_await platform::sendHttp(*m_nam, request, call.verb, payload);
    if (!response.answered())
        throw VoiceRequestError("fleet request failed: " + response.errorString.toStdString(),
                                platform::responseWords(response, request));
    if (!response.isSuccess())
        throw VoiceRequestError("fleet request failed with status " + std::to_string(response.status) + ": "
                                    + response.body.left(300).toStdString(),
                                platform::responseWords(response, request));
    const auto reply = halvo_base::parseJson(response.body);
    // A reply that is valid JSON but, say, an array is also a failure, as callers expect an
    // object.
    if (!reply || !reply->is_object())
        throw VoiceRequestError("fleet reply is not a JSON object");
    co_return *reply;
}

void NativeVoiceService::trimHistory()
{
    // Tool results are user turns too, but their content is an array; only the user's own words
    // have a string there.
    const auto startsInput = [](const Json &turn) {
        return halvo_base::readString(turn, "role") == u"user"_qs && turn.contains("content")
               && turn["content"].is_string();
    };
    // With a limit of 4 and the turns input, tool request, tool result, answer, input, the size is
    // 5: the first input goes, then the three turns up to the next input, which leaves one.
    while (static_cast<int>(m_history.size()) > m_endpoints.maxHistoryTurns) {
        // Drop the oldest input with every turn that belongs to it, so the
        // conversation still begins with a user's words and no tool result
        // loses its request.
        m_history.erase(m_history.begin());
        while (!m_history.empty() && !startsInput(m_history.front()))
            m_history.erase(m_history.begin());
    }
}

// Like the setters below, this signals real changes only and stores the value first, so slots read
// the new one.
void NativeVoiceService::setListening(bool on)
{
    if (m_listening == on)
        return;
    m_listening = on;
    emit listeningChanged();
}

void NativeVoiceService::setSpeaking(bool on)
{
    if (m_speaking == on)
        return;
    m_speaking = on;
    emit speakingChanged();
}

void NativeVoiceService::setProcessing(bool on)
{
    if (m_processing == on)
        return;
    m_processing = on;
    emit processingChanged();
}

void NativeVoiceService::setPartial(const QString &text)
{
    if (m_partial == text)
        return;
    m_partial = text;
    emit partialTranscriptChanged();
}

// Feeds the list that is shown; m_history, which the model gets, is kept separately, so error
// lines added here are not sent to it.
void NativeVoiceService::addMessage(MessageRole role, const QString &text)
{
    m_messages.append(ConversationMessage{role, text});
    emit messagesChanged();
}

} // namespace halvo_ai_kavra_app
