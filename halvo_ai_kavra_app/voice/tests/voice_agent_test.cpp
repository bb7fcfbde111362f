/*
 * Tests the three voice paths: the native assistant that loops between a language model and the
 * machine fleet, the recogniser that records and then transcribes, and the hosted conversation
 * service. HTTP traffic goes to loopback servers with scripted replies, and the tests compare the
 * recorded requests with the state the services expose. In the native tests one spoken input leads
 * to a model request, then to tool calls whose results go back to the model, and ends with a text
 * answer or an error line. The conversation tests instead raise client events and look at what the
 * service makes of them.
 */
#include "halvo_ai_kavra_app/voice/services/chat_voice_service.h"
#include "halvo_ai_kavra_app/voice/services/eleven_labs_service.h"
#include "halvo_ai_kavra_app/voice/services/native_voice_service.h"
#include "halvo_ai_kavra_app/voice/services/speech_to_text_client.h"
#include "halvo_ai_kavra_app/voice/services/transcribing_speech_recognizer.h"
#include "halvo_ai_kavra_app/coordinator/tests/core_test_support.h"
#include "halvo_ai_kavra_app/voice/tests/voice_agent_fakes.h"
#include "halvo_base/time/clock.h"
#include "halvo_log/fakes/scoped_error_reporter.h"
#include "platform/fakes/fake_platform.h"
#include "platform/linux/unavailable_conversation_client.h"
#include "testing/fake_http_service.h"
#include "testing/run_task.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace halvo_ai_kavra_app;
using halvo_base::Json;
using halvo_ai_kavra_app::test::FakeConversationClient;
using halvo_ai_kavra_app::test::FakeSpeechRecognizer;
using kavra_app_tests::bodyOf;
using platform::ConversationStatus;
using testing::FakeHttpService;
using testing::runTask;
using testing::ScriptedReply;
using testing::waitUntil;

namespace {

// Builds a model response with a single text block, which is the shape that ends a tool loop with
// an answer.
QByteArray textReply(const std::string &text)
{
    return halvo_base::dumpJson(Json{{"content", Json::array({Json{{"type", "text"}, {"text", text}}})}});
}

Json toolUse(const std::string &id, const std::string &name, Json input)
{
    return Json{{"type", "tool_use"}, {"id", id}, {"name", name}, {"input", std::move(input)}};
}

// Takes the whole content array, so one reply can mix text with several tool calls.
QByteArray toolReply(Json blocks)
{
    return halvo_base::dumpJson(Json{{"content", std::move(blocks)}});
}

// The assistant over a loopback model provider and fleet, with a recogniser
// and a speech output the test drives.
struct Assistant
{
    // Both addresses in the given endpoints are overwritten, so a caller can only influence the
    // other settings, such as maxToolRounds or maxHistoryTurns. The servers are members and
    // therefore already exist when their addresses are read here.
    explicit Assistant(NativeVoiceEndpoints endpoints = {})
    {
        endpoints.languageModelUrl = model.baseUrl().toString() + u"/"_qs;
        endpoints.fleetUrl = fleet.baseUrl().toString();
        service = std::make_unique<NativeVoiceService>(recognizer, speech, endpoints);
        runTask(service->init());
        service->configure(u"lm-key"_qs, u"op-key"_qs);
    }

    // Speaks one input and waits until it has been answered.
    void ask(const QString &words)
    {
        // The wait below relies on the final result marking the service as busy before say()
        // returns; otherwise it could pass before the answer has begun. A timeout is recorded as a
        // failure, but the calling test goes on.
        runTask(service->startListening());
        recognizer->say(words);
        EXPECT_TRUE(waitUntil([this] { return !service->isProcessing(); }));
    }

    QList<testing::RecordedRequest> modelRequests() const { return model.requestsTo(u"POST"_qs, u"/v1/messages"_qs); }

    // The servers and fakes are declared before the service, so the service is destroyed first and
    // never outlives what it talks to.
    FakeHttpService model;
    FakeHttpService fleet;
    std::shared_ptr<FakeSpeechRecognizer> recognizer = std::make_shared<FakeSpeechRecognizer>();
    std::shared_ptr<platform::FakeTextToSpeech> speech = std::make_shared<platform::FakeTextToSpeech>();
    std::unique_ptr<NativeVoiceService> service;
};

// Asks twice in one conversation, so the first request shows the fixed parts of the body and the
// second shows how the history grows.
TEST(NativeVoiceServiceTest, RequestCarriesModelPromptToolsAndConversationInOrder)
{
    Assistant a;
    a.model.onSequence(u"POST"_qs, u"/v1/messages"_qs,
                       {ScriptedReply::json(textReply("Two machines are online.")),
                        ScriptedReply::json(textReply("All quiet."))});
    a.ask(u"  How is the fleet?  "_qs);
    a.ask(u"And now?"_qs);

    ASSERT_EQ(a.modelRequests().size(), 2);
    // Copied, because modelRequests() returns a temporary list and a reference into it would
    // dangle.
    const testing::RecordedRequest first = a.modelRequests().at(0);
    EXPECT_EQ(first.header("x-api-key"), "lm-key");
    EXPECT_EQ(first.header("anthropic-version"), "2023-06-01");
    EXPECT_EQ(first.header("content-type"), "application/json");
    const Json body = bodyOf(first);
    std::vector<std::string> keys;
    for (const auto &item : body.items())
        keys.push_back(item.key());
    // The comparison is in order, so it depends on Json keeping keys as they were inserted. Sorted
    // keys would give max_tokens, messages, model, system, tools instead.
    EXPECT_EQ(keys, (std::vector<std::string>{"model", "max_tokens", "system", "tools", "messages"}));
    EXPECT_EQ(body["model"], "claude-sonnet-4-20250514");
    EXPECT_EQ(body["max_tokens"], 1024);
    const QString system = QString::fromStdString(body["system"].get<std::string>());
    EXPECT_TRUE(system.startsWith(u"You are a Dededu Ved Uvovevi Durodi assistant. You control Claude Code agents\n"
                                  u"running in tmux sessions on remote Mac development machines.\n\n"_qs));
    EXPECT_TRUE(system.contains(u"1. Check status: listMachines → machineHealth → listAgents\n"_qs));
    EXPECT_TRUE(system.endsWith(u"mention only the key information — not every line.\n"_qs));
    // The prompt ends with a line break, so 21 breaks mean 21 lines, blank ones included. Adding
    // or removing a prompt line has to be matched here.
    EXPECT_EQ(system.count(QLatin1Char('\n')), 21);
    std::vector<std::string> tools;
    for (const Json &tool : body["tools"])
        tools.push_back(tool["name"]);
    EXPECT_EQ(tools, (std::vector<std::string>{"listMachines", "machineHealth", "listAgents", "sendCommand",
                                               "captureOutput", "listActions", "runAction"}));
    EXPECT_EQ(body["tools"][0]["input_schema"].dump(), R"({"type":"object","properties":{},"required":[]})");
    // Index 4 is captureOutput in the order checked above; moving a tool in the list breaks this
    // line too.
    EXPECT_EQ(body["tools"][4]["input_schema"]["properties"]["lines"]["type"], "integer");
    // The input was spoken with two spaces on either side, so this also pins that it is trimmed
    // before it is sent.
    EXPECT_EQ(body["messages"].dump(), R"([{"role":"user","content":"How is the fleet?"}])");

    // The second input carries the whole earlier conversation.
    EXPECT_EQ(bodyOf(a.modelRequests().at(1))["messages"].dump(),
              R"([{"role":"user","content":"How is the fleet?"},{"role":"assistant","content":"Two machines are online."},)"
              R"({"role":"user","content":"And now?"}])");
    EXPECT_EQ(a.speech->spoken, (QStringList{u"Two machines are online."_qs, u"All quiet."_qs}));
    ASSERT_EQ(a.service->messages().size(), 4);
    EXPECT_EQ(a.service->messages().at(0), (ConversationMessage{MessageRole::user, u"How is the fleet?"_qs}));
    EXPECT_EQ(a.service->messages().at(1),
              (ConversationMessage{MessageRole::assistant, u"Two machines are online."_qs}));
}

// Takes one input through three model requests: the first reply asks for two tools, the second for
// one more, and the third gives the answer. It checks the fleet requests, what is sent back to the
// model, and the history that remains.
TEST(NativeVoiceServiceTest, ToolUsesRunAgainstTheFleetAndResultsGoBackInReplyOrder)
{
    Assistant a;
    // The route is registered with the decoded path, while rawPath below is compared in its
    // encoded form. The machine name holds a space and a slash on purpose.
    a.fleet.on(u"GET"_qs, u"/api/par vel/x/tmux/capture"_qs, ScriptedReply::json(R"({"output":"$ ls"})"));
    a.fleet.on(u"POST"_qs, u"/api/parvel/actions/run"_qs, ScriptedReply::json(R"({"ok":true})"));
    // Mixes a text block, a known tool and an unknown one, so the assistant turn sent back has
    // more in it than the calls that can run.
    const Json firstTools = Json::array({Json{{"type", "text"}, {"text", "Looking."}},
                                         toolUse("t1", "captureOutput", {{"machine", "par vel/x"}, {"target", "agent-1"}}),
                                         toolUse("t2", "rebootEverything", Json::object())});
    a.model.onSequence(u"POST"_qs, u"/v1/messages"_qs,
                       {ScriptedReply::json(toolReply(firstTools)),
                        ScriptedReply::json(toolReply(Json::array({toolUse(
                            "t3", "runAction", {{"machine", "parvel"}, {"action", "start_claude"}, {"agent", nullptr}})}))),
                        ScriptedReply::json(textReply("Claude runs."))});
    a.ask(u"start claude"_qs);

    const auto capture = a.fleet.requestsTo(u"GET"_qs, u"/api/par vel/x/tmux/capture"_qs);
    ASSERT_EQ(capture.size(), 1);
    // The slash inside the machine name must become %2F. Left as it is, it would split the name
    // into two path segments and address another route.
    EXPECT_EQ(capture.at(0).rawPath, u"/api/par%20vel%2Fx/tmux/capture"_qs);
    EXPECT_EQ(capture.at(0).rawQuery, u"target=agent-1"_qs);
    EXPECT_EQ(capture.at(0).header("Authorization"), "Bearer op-key");
    const auto run = a.fleet.requestsTo(u"POST"_qs, u"/api/parvel/actions/run"_qs);
    ASSERT_EQ(run.size(), 1);
    // The model passed a null agent; it must be left out of the body, not sent on as null.
    EXPECT_EQ(bodyOf(run.at(0)).dump(), R"({"action":"start_claude"})");

    ASSERT_EQ(a.modelRequests().size(), 3);
    const Json second = bodyOf(a.modelRequests().at(1))["messages"];
    ASSERT_EQ(second.size(), 3u);
    EXPECT_EQ(second[1]["role"], "assistant");
    // The assistant turn goes back unchanged, text block included, because the tool results that
    // follow refer to its calls by their ids.
    EXPECT_EQ(second[1]["content"], firstTools);
    // Both results share one user turn, in the order of the calls. The fleet's response travels as
    // a string, hence the escaped quotes, and the unknown tool gets an error in its own place, so
    // t2 is answered as well as t1.
    EXPECT_EQ(second[2].dump(),
              R"({"role":"user","content":[{"type":"tool_result","tool_use_id":"t1","content":"{\"output\":\"$ ls\"}"},)"
              R"({"type":"tool_result","tool_use_id":"t2","content":"{\"error\":\"Unknown tool: rebootEverything\"}"}]})");
    // The final answer's text alone joins the history after the tool turns.
    const Json history = a.service->history();
    // The six turns are the input, two pairs of tool request and tool results, and the answer at
    // index 5.
    ASSERT_EQ(history.size(), 6u);
    EXPECT_EQ(history[5].dump(), R"({"role":"assistant","content":"Claude runs."})");
    EXPECT_EQ(a.service->messages().constLast().text, u"Claude runs."_qs);
}

// Runs each table row as a conversation of its own: the model asks for the row's tool once, and
// the single fleet request that follows is compared with the row.
TEST(NativeVoiceServiceTest, EachToolSendsItsRequest)
{
    struct Case
    {
        const char *tool;
        Json input;
        QString method;
        QString rawPath;
        QString rawQuery;
        // Left empty for the GET rows, where the body is not compared.
        std::string body;
    };
    // In the captureOutput row the target %1 has to arrive as target=%251, since the percent sign
    // itself needs encoding; sent raw, it would read as the start of an escape. The number 50
    // becomes plain text in the query.
    const QList<Case> cases{
        {"listMachines", Json::object(), u"GET"_qs, u"/api/machines"_qs, {}, ""},
        {"machineHealth", {{"machine", "parvel"}}, u"GET"_qs, u"/api/parvel/health"_qs, {}, ""},
        {"listAgents", {{"machine", "parvel"}}, u"GET"_qs, u"/api/parvel/tmux/agents"_qs, {}, ""},
        {"sendCommand", {{"machine", "parvel"}, {"target", "agent-1"}, {"command", "git status"}}, u"POST"_qs,
         u"/api/parvel/tmux/send"_qs, {}, R"({"target":"agent-1","command":"git status"})"},
        {"captureOutput", {{"machine", "parvel"}, {"target", "%1"}, {"lines", 50}}, u"GET"_qs,
         u"/api/parvel/tmux/capture"_qs, u"target=%251&lines=50"_qs, ""},
        {"listActions", {{"machine", "parvel"}}, u"GET"_qs, u"/api/parvel/actions/list"_qs, {}, ""},
        {"runAction", {{"machine", "parvel"}, {"action", "interrupt_agent"}, {"agent", "agent-2"}}, u"POST"_qs,
         u"/api/parvel/actions/run"_qs, {}, R"({"action":"interrupt_agent","agent":"agent-2"})"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tool);
        // A new assistant for each row keeps the request count at one and the message positions
        // fixed, with nothing left over from the row before.
        Assistant a;
        a.fleet.onAny([](const testing::RecordedRequest &) { return ScriptedReply::json(R"({"ok":true})"); });
        a.model.onSequence(u"POST"_qs, u"/v1/messages"_qs,
                           {ScriptedReply::json(toolReply(Json::array({toolUse("t", c.tool, c.input)}))),
                            ScriptedReply::json(textReply("Done."))});
        a.ask(u"go"_qs);
        // A failed ASSERT leaves the whole test, so the rows after it do not run; the trace above
        // names the row that stopped it.
        ASSERT_EQ(a.fleet.requests().size(), 1);
        const testing::RecordedRequest request = a.fleet.requests().at(0);
        EXPECT_EQ(request.method, c.method);
        EXPECT_EQ(request.rawPath, c.rawPath);
        EXPECT_EQ(request.rawQuery, c.rawQuery);
        if (!c.body.empty())
            EXPECT_EQ(bodyOf(request).dump(), c.body);
        // In the second model request, message 0 is the input, 1 the tool request and 2 the tool
        // results.
        const Json results = bodyOf(a.modelRequests().at(1))["messages"][2]["content"];
        EXPECT_EQ(results[0]["content"], R"({"ok":true})");
    }
}

// One call meets a fleet that answers 503, the other carries a number where a machine name
// belongs. Neither may end the conversation: both come back as error results, and the model still
// gives its answer.
TEST(NativeVoiceServiceTest, ToolFailuresReachTheModelAsErrors)
{
    Assistant a;
    a.fleet.on(u"GET"_qs, u"/api/parvel/health"_qs, ScriptedReply::text("down", 503));
    a.model.onSequence(u"POST"_qs, u"/v1/messages"_qs,
                       {ScriptedReply::json(toolReply(Json::array(
                            {toolUse("a", "machineHealth", {{"machine", "parvel"}}),
                             toolUse("b", "listAgents", {{"machine", 7}})}))),
                        ScriptedReply::json(textReply("parvel is down."))});
    a.ask(u"health"_qs);
    const Json results = bodyOf(a.modelRequests().at(1))["messages"][2]["content"];
    ASSERT_EQ(results.size(), 2u);
    for (const Json &result : results) {
        // A result that is not valid JSON becomes a null value, for which contains() is false, so
        // the check fails with a message instead of throwing.
        const Json content = halvo_base::parseJson(QByteArray::fromStdString(result["content"])).value_or(Json());
        EXPECT_TRUE(content.contains("error")) << content.dump();
    }
    // Results keep the order of the calls, so index 0 is the health request, and its error must
    // name the HTTP status.
    EXPECT_NE(results[0]["content"].get<std::string>().find("503"), std::string::npos);
    EXPECT_EQ(a.service->messages().constLast().text, u"parvel is down."_qs);
}

TEST(NativeVoiceServiceTest, RoundCapEndsAModelThatAlwaysAsksForAnotherTool)
{
    NativeVoiceEndpoints endpoints;
    endpoints.maxToolRounds = 3;
    Assistant a(endpoints);
    a.fleet.on(u"GET"_qs, u"/api/machines"_qs, ScriptedReply::json(R"({"machines":[]})"));
    // Registered with on(), not as a sequence, so the model gives this same tool request each time
    // it is asked.
    a.model.on(u"POST"_qs, u"/v1/messages"_qs,
               ScriptedReply::json(toolReply(Json::array({toolUse("t", "listMachines", Json::object())}))));
    a.ask(u"loop"_qs);

    // With a cap of 3, the first three replies each lead to a fleet call. The fourth reply asks
    // for a tool again, which is no longer run, and the answer ends as an error. That makes four
    // model requests but three fleet requests.
    EXPECT_EQ(a.modelRequests().size(), 4);
    EXPECT_EQ(a.fleet.requests().size(), 3);
    EXPECT_FALSE(a.service->isProcessing());
    EXPECT_TRUE(a.service->messages().constLast().text.startsWith(u"Error: "_qs));
    // The error is shown as a message but not read aloud.
    EXPECT_TRUE(a.speech->spoken.isEmpty());
    // History keeps the input, not the tool rounds of the failed answer.
    EXPECT_EQ(a.service->history().dump(), R"([{"role":"user","content":"loop"}])");
}

// Covers two answers that bring no usable text: a refused request, and a successful reply whose
// only block is of an unknown type. Both leave the input in the history.
TEST(NativeVoiceServiceTest, FailedModelRequestBecomesAnErrorLineAndKeepsTheInput)
{
    Assistant a;
    a.model.onSequence(u"POST"_qs, u"/v1/messages"_qs,
                       {ScriptedReply::json(R"({"error":"invalid x-api-key"})", 401),
                        ScriptedReply::json(R"({"content":[{"type":"tool_use_only"}]})")});
    a.ask(u"first"_qs);
    ASSERT_EQ(a.service->messages().size(), 2);
    const ConversationMessage error = a.service->messages().at(1);
    EXPECT_EQ(error.role, MessageRole::assistant);
    // In the voice page's words; the request and its status go to the log.
    EXPECT_EQ(error.text, u"Error: The sign-in has expired or was not accepted. The service gives as its reason: "
                          u"invalid x-api-key"_qs);
    EXPECT_TRUE(a.speech->spoken.isEmpty());

    // A reply without text adds no line and no final turn.
    a.ask(u"second"_qs);
    // The error line is shown to the user but is not part of the conversation sent to the model,
    // so two user turns follow each other.
    EXPECT_EQ(bodyOf(a.modelRequests().at(1))["messages"].dump(),
              R"([{"role":"user","content":"first"},{"role":"user","content":"second"}])");
    // The three lines are the first input, its error and the second input; the history holds just
    // the two inputs.
    EXPECT_EQ(a.service->messages().size(), 3);
    EXPECT_EQ(a.service->history().size(), 2u);
}

// The first input takes four turns and the second two, which makes six against a cap of 5.
// Dropping only the oldest turn would leave a tool request without its input, so the first input
// goes with its four turns. Two turns remain, and the third input and its answer bring the history
// to four.
TEST(NativeVoiceServiceTest, HistoryIsCappedAtWholeInputs)
{
    NativeVoiceEndpoints endpoints;
    endpoints.maxHistoryTurns = 5;
    Assistant a(endpoints);
    a.fleet.on(u"GET"_qs, u"/api/machines"_qs, ScriptedReply::json(R"({})"));
    a.model.onSequence(u"POST"_qs, u"/v1/messages"_qs,
                       {ScriptedReply::json(toolReply(Json::array({toolUse("t", "listMachines", Json::object())}))),
                        ScriptedReply::json(textReply("one")), ScriptedReply::json(textReply("two")),
                        ScriptedReply::json(textReply("three"))});
    a.ask(u"q1"_qs); // four turns: input, tool request, tool results, answer
    a.ask(u"q2"_qs);
    a.ask(u"q3"_qs);
    // The request goes out before the third answer exists, so it carries three turns, while the
    // history checked afterwards has four.
    const Json last = bodyOf(a.modelRequests().constLast())["messages"];
    EXPECT_EQ(last.dump(), R"([{"role":"user","content":"q2"},{"role":"assistant","content":"two"},)"
                           R"({"role":"user","content":"q3"}])");
    EXPECT_EQ(a.service->history().size(), 4u);
}

// Goes through the listening states in one test. The steps build on each other, since the first
// four share one assistant and its recogniser.
TEST(NativeVoiceServiceTest, ListeningRules)
{
    Assistant a;
    a.model.on(u"POST"_qs, u"/v1/messages"_qs, ScriptedReply::json(textReply("ok")));

    // An empty final result sends nothing.
    runTask(a.service->startListening());
    EXPECT_TRUE(a.service->isListening());
    EXPECT_EQ(a.recognizer->lastOptions.locale, u"en_US"_qs);
    EXPECT_EQ(a.recognizer->lastOptions.listenFor, std::chrono::seconds(30));
    a.recognizer->say(u"hel"_qs, false);
    EXPECT_EQ(a.service->partialTranscript(), u"hel"_qs);
    // A final result of blanks counts as empty: listening ends, but no message is added and no
    // model request is made.
    a.recognizer->say(u"   "_qs);
    EXPECT_FALSE(a.service->isListening());
    EXPECT_TRUE(a.service->messages().isEmpty());
    EXPECT_TRUE(a.modelRequests().isEmpty());

    // Listening while an answer is spoken stops the speech first.
    a.ask(u"hello"_qs);
    // ask() only waits for the processing to end, so the start of the speech has to be awaited
    // separately.
    ASSERT_TRUE(waitUntil([&] { return a.service->isSpeaking(); }));
    runTask(a.service->startListening());
    EXPECT_EQ(a.speech->stops, 1);
    EXPECT_FALSE(a.service->isSpeaking());
    runTask(a.service->stopListening());
    EXPECT_FALSE(a.service->isListening());

    // A recogniser that cannot start is reported, not left listening.
    a.recognizer->failListen = true;
    runTask(a.service->startListening());
    EXPECT_FALSE(a.service->isListening());

    // Without recognition nothing happens.
    Assistant none;
    none.recognizer->available = false;
    NativeVoiceService unavailable(none.recognizer, none.speech, {});
    runTask(unavailable.init());
    runTask(unavailable.startListening());
    EXPECT_FALSE(unavailable.isListening());
    // The start must be refused before it reaches the recogniser; a call to listen() would have
    // raised this counter.
    EXPECT_EQ(none.recognizer->listens, 0);
}

// The recogniser hears nothing while recording: listen() starts the recorder, and the words arrive
// as one final result once stop() has had the recording transcribed.
TEST(TranscribingSpeechRecognizerTest, RecordsAndTranscribesThroughTheSpeechService)
{
    FakeHttpService speech;
    speech.on(u"POST"_qs, u"/v1/listen"_qs,
              ScriptedReply::json(R"({"results":{"channels":[{"alternatives":[{"transcript":"list all agents"}]}]}})"));
    QTemporaryDir temp;
    auto recorder = std::make_shared<platform::FakeAudioRecorder>();
    // Varies only the address of the speech service; the recorder and the temporary folder are
    // shared, so the test can watch one recorder.
    const auto make = [&](const QString &url) {
        return std::make_shared<ChatVoiceService>(recorder, std::make_shared<SpeechToTextClient>(url),
                                                  halvo_base::SystemClock::instance(), temp.path());
    };
    // This one does have a key, so the address it was made with is what keeps it from being
    // available.
    TranscribingSpeechRecognizer unconfigured(make(QString()), [] { return u"k"_qs; });
    EXPECT_FALSE(runTask(unconfigured.initialize()));

    TranscribingSpeechRecognizer recognizer(make(speech.baseUrl().toString()), [] { return u"stt-key"_qs; });
    EXPECT_TRUE(runTask(recognizer.initialize()));
    QStringList finals;
    QObject::connect(&recognizer, &platform::SpeechRecognizer::recognized,
                     [&](const QString &words, bool final) { if (final) finals.append(words); });
    runTask(recognizer.listen({}));
    EXPECT_TRUE(recorder->recording);
    runTask(recognizer.stop());
    EXPECT_EQ(finals, QStringList{u"list all agents"_qs});
    EXPECT_EQ(speech.lastRequest()->header("Authorization"), "Token stt-key");

    // A failed transcription still ends the recognition, with no words.
    speech.on(u"POST"_qs, u"/v1/listen"_qs, ScriptedReply::text("busy", 503));
    runTask(recognizer.listen({}));
    runTask(recognizer.stop());
    // The empty entry matters: whoever waits for a final result is told that the recognition is
    // over even when the transcription failed.
    EXPECT_EQ(finals, (QStringList{u"list all agents"_qs, QString()}));
}

// Follows one service through calls before a session, a running session, a refused second start,
// the end and a restart.
TEST(ElevenLabsServiceTest, FollowsTheClientsEvents)
{
    // Points at the client the service owns, and stays null until the factory runs. That lets the
    // test tell whether a client has been made, and later emit its signals directly.
    FakeConversationClient *client = nullptr;
    ElevenLabsService service([&client] {
        auto made = std::make_unique<FakeConversationClient>();
        client = made.get();
        return made;
    });
    // Before the first start nothing reaches a client.
    runTask(service.endSession());
    runTask(service.toggleMute());
    service.sendTextMessage(u"hi"_qs);
    EXPECT_FALSE(service.isMuted());
    EXPECT_EQ(client, nullptr);

    EXPECT_TRUE(runTask(service.startSession(u"agent-x"_qs)));
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(service.status(), ConversationStatus::connected);
    emit client->tentativeUserTranscript(u"check the"_qs);
    emit client->tentativeAgentResponse(u"Sure"_qs);
    EXPECT_EQ(service.tentativeUserTranscript(), u"check the"_qs);
    // Ends only the user's tentative text; the agent's tentative answer is separate and stays.
    emit client->finalUserTranscript();
    EXPECT_EQ(service.tentativeUserTranscript(), QString());
    EXPECT_EQ(service.tentativeAgentResponse(), u"Sure"_qs);
    emit client->modeChanged(true);
    EXPECT_TRUE(service.isSpeaking());
    emit client->messageReceived(u"check the fleet"_qs, platform::ConversationClient::Source::user);
    emit client->messageReceived(u"All fine."_qs, platform::ConversationClient::Source::agent);
    EXPECT_EQ(service.messages(), (ConversationMessages{{MessageRole::user, u"check the fleet"_qs},
                                                        {MessageRole::assistant, u"All fine."_qs}}));
    runTask(service.toggleMute());
    EXPECT_TRUE(service.isMuted());
    service.sendTextMessage(u"List all agents"_qs);
    EXPECT_EQ(client->sent, QStringList{u"List all agents"_qs});

    // A start while connected changes nothing.
    EXPECT_FALSE(runTask(service.startSession(u"agent-y"_qs)));
    EXPECT_EQ(service.messages().size(), 2);

    // Ending keeps the transcript and the tentative texts; a new start clears the transcript.
    emit client->tentativeAgentResponse(u"Half an answ"_qs);
    // The unfinished answer set just before is there to show that ending a session does not wipe
    // it.
    runTask(service.endSession());
    EXPECT_EQ(service.status(), ConversationStatus::disconnected);
    EXPECT_EQ(service.messages().size(), 2);
    EXPECT_EQ(service.tentativeAgentResponse(), u"Half an answ"_qs);
    // A second run of the factory would overwrite client, so the comparison below shows that the
    // restart reuses the existing client.
    FakeConversationClient *first = client;
    EXPECT_TRUE(runTask(service.startSession(u"agent-x"_qs)));
    EXPECT_EQ(client, first);
    EXPECT_TRUE(service.messages().isEmpty());
}

// Lets a start fail in two ways, with a client that cannot hold conversations and with one that
// fails after reaching connecting. startSession() must return false both times, without leaving
// the status stuck.
TEST(ElevenLabsServiceTest, FailedStartIsReportedAndLeavesTheStatusDisconnected)
{
    FakeHttpService logService;
    // Set up before the service starts, so the failure is captured; the log server is declared
    // first because the reporter works through it.
    halvo_log::ScopedErrorReporter reporter(logService);
    ElevenLabsService service([] { return std::make_unique<platform::UnavailableConversationClient>(); });
    QList<ConversationStatus> seen;
    QObject::connect(&service, &ElevenLabsService::statusChanged, [&] { seen.append(service.status()); });
    EXPECT_FALSE(runTask(service.startSession(u"agent-x"_qs)));
    EXPECT_EQ(service.status(), ConversationStatus::disconnected);
    const QList<Json> entries = reporter.uploadedEntries();
    ASSERT_FALSE(entries.isEmpty());
    EXPECT_NE(entries.constLast().dump().find("Failed to start session"), std::string::npos)
        << entries.constLast().dump();

    // The same with a client that got as far as connecting.
    FakeConversationClient *client = nullptr;
    ElevenLabsService fake([&client] {
        auto made = std::make_unique<FakeConversationClient>();
        // Set inside the factory because the service makes the client during startSession(), which
        // leaves the test no later moment to do it.
        made->failStart = true;
        client = made.get();
        return made;
    });
    EXPECT_FALSE(runTask(fake.startSession(u"agent-x"_qs)));
    EXPECT_EQ(fake.status(), ConversationStatus::disconnected);
    EXPECT_EQ(client->status(), ConversationStatus::disconnected);
}

} // namespace
