/*
 * Drives the voice screen through both of its modes, with loopback HTTP services and platform
 * fakes in place of the real ones. A test stores settings on the rig first, then opens the screen,
 * because the screen picks its page from the stored mode and keys. After that the test plays the
 * outside world: it sets the state of the conversation client or speaks through the recognizer,
 * and reads the result from widgets found by object name. The rig keeps its own handles on the
 * fakes the services use, so one action can be checked both on the screen and at the service
 * behind it.
 */
#include "platform/net/failure_words.h"
#include "halvo_ai_kavra_app/voice/services/eleven_labs_service.h"
#include "halvo_ai_kavra_app/voice/services/native_voice_service.h"
#include "halvo_ai_kavra_app/preferences/services/storage_service.h"
#include "halvo_ai_kavra_app/coordinator/services/kavra_api_service.h"
#include "halvo_ai_kavra_app/preferences/state/settings_notifier.h"
#include "halvo_ai_kavra_app/voice/tests/voice_agent_fakes.h"
#include "halvo_ai_kavra_app/voice/tests/voice_app.h"
#include "halvo_ai_kavra_app/voice/views/voice_screen.h"
#include "halvo_base/json/json_reader.h"
#include "halvo_log/fakes/scoped_error_reporter.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "platform/fakes/fake_platform.h"
#include "platform/linux/unavailable_conversation_client.h"
#include "testing/fake_http_service.h"
#include "testing/run_task.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace halvo_ai_kavra_app;
using halvo_ai_kavra_app::test::FakeConversationClient;
using halvo_ai_kavra_app::test::FakeSpeechRecognizer;
using kavra_app_tests::screenshotPath;
using platform::ConversationStatus;
using testing::FakeHttpService;
using testing::runTask;
using testing::ScriptedReply;
using testing::waitUntil;

namespace {

// The voice screen over device settings, both assistants (the command one
// against a loopback model provider and fleet) and fake platform services.
struct VoiceRig
{
    // The loopback services and platform fakes are members with their own initialisers, so they
    // exist before this body runs. The body builds the three pointers that start out null:
    // settings, native and agent.
    VoiceRig()
    {
        // An empty object is a valid answer that carries no value, so a test starts only from the
        // settings it stores itself.
        config.on(u"GET"_qs, u"/api/config"_qs, ScriptedReply::json("{}"));
        KavraApiServiceSettings coordinator;
        coordinator.baseUrl = config.baseUrl().toString();
        settings = std::make_unique<SettingsNotifier>(
            std::make_shared<StorageService>(platform.preferences, platform.keyStore), installationConfigFetcher(coordinator), QString());
        // Waits for the load to finish, so that a test's own settings are stored after it and not
        // overwritten by it.
        runTask(settings->load());
        NativeVoiceEndpoints endpoints;
        endpoints.languageModelUrl = model.baseUrl().toString();
        endpoints.fleetUrl = fleet.baseUrl().toString();
        native = std::make_shared<NativeVoiceService>(recognizer, platform.textToSpeech, endpoints);
        // The factory runs when a client is asked for, not here, so a test can still set
        // linuxClient after building the rig. It captures this, so the rig has to stay where it
        // was built.
        agent = std::make_shared<ElevenLabsService>([this]() -> std::unique_ptr<platform::ConversationClient> {
            if (linuxClient)
                return std::make_unique<platform::UnavailableConversationClient>();
            auto made = std::make_unique<FakeConversationClient>();
            // Keeps a started conversation in the connecting state until the test sets the next
            // one. Otherwise the spinner and the CONNECTING text could not be checked.
            made->connectAtOnce = false;
            // The caller gets the ownership. The rig keeps a plain pointer to the client made
            // last, valid only as long as that client lives.
            client = made.get();
            return made;
        });
    }

    // Call this after the settings are stored and linuxClient is set. The screen must really be
    // shown, because isVisible() is false for children of a window that is not.
    VoiceScreen &open()
    {
        screen = std::make_unique<VoiceScreen>(
            VoiceScreenServices{settings.get(), native, agent, platform.audioRecorder});
        screen->resize(720, 640);
        screen->show();
        return *screen;
    }

    // Searches the whole tree below the screen. Null means that no widget has this name or that
    // the one found is not a T, so a test can also use it to prove that something was not built.
    template <typename T = QWidget>
    T *find(const QString &name) const
    {
        return screen->findChild<T *>(name);
    }
    // A missing widget counts as not shown, so a false result does not tell hidden from absent.
    // Where several widgets share a name, as the quick actions do, the first one found stands for
    // them.
    bool shown(const QString &name) const
    {
        QWidget *widget = find(name);
        return widget && widget->isVisible();
    }
    QString statusText() const { return find<QLabel>(u"voiceStatus"_qs)->text(); }
    // The quick actions share one object name and are told apart by their accessible name. Gives
    // null when no button has the label.
    QPushButton *chip(const QString &label) const
    {
        for (QPushButton *button : screen->findChildren<QPushButton *>(u"quickAction"_qs)) {
            if (button->accessibleName() == label)
                return button;
        }
        return nullptr;
    }
    // Role, text and tentativeness of the bubbles, top to bottom.
    QStringList bubbles() const
    {
        QStringList out;
        for (TranscriptBubble *bubble : screen->findChildren<TranscriptBubble *>()) {
            // A tentative user text "Hi" becomes "user:Hi (tentative)". The three values go in
            // with one arg call, so a percent sign and digit inside a bubble's text are not
            // replaced in turn.
            out.append(u"%1:%2%3"_qs.arg(bubble->role() == MessageRole::user ? u"user"_qs : u"assistant"_qs,
                                         bubble->text(), bubble->isTentative() ? u" (tentative)"_qs : QString()));
        }
        return out;
    }

    FakeHttpService config;
    FakeHttpService model;
    FakeHttpService fleet;
    FakeHttpService logService;
    // Built on logService, so it has to be declared after it: members are constructed in
    // declaration order and destroyed in reverse.
    halvo_log::ScopedErrorReporter reporter{logService};
    platform::FakePlatform platform;
    std::unique_ptr<SettingsNotifier> settings;
    std::shared_ptr<FakeSpeechRecognizer> recognizer = std::make_shared<FakeSpeechRecognizer>();
    std::shared_ptr<NativeVoiceService> native;
    std::shared_ptr<ElevenLabsService> agent;
    // Null until the factory has run, and it stays null when linuxClient is set.
    FakeConversationClient *client = nullptr;
    bool linuxClient = false;
    // Declared last and so destroyed first, while the settings it holds by plain pointer still
    // exist.
    std::unique_ptr<VoiceScreen> screen;
};

// Each case leaves out one setting that its mode needs. The text names what the mode requires, so
// in command mode it lists both keys even when just one is missing.
TEST(VoiceScreenTest, AModeWithoutItsSettingsSaysWhatIsMissing)
{
    struct Case
    {
        VoiceMode mode;
        QString agentId;
        QString claudeKey;
        QString apiKey;
        QString expected;
    };
    const QList<Case> cases{
        {VoiceMode::conversation, {}, u"sk"_qs, u"op"_qs, u"Configure your ElevenLabs Agent ID in Settings."_qs},
        {VoiceMode::command, u"agent-x"_qs, u"sk"_qs, {}, u"Configure your Claude API Key and AI Kavra API Key in Settings."_qs},
        {VoiceMode::command, u"agent-x"_qs, {}, u"op"_qs, u"Configure your Claude API Key and AI Kavra API Key in Settings."_qs},
    };
    for (const Case &c : cases) {
        // A new rig for each case, so that no key stored for one case can complete the settings of
        // the next.
        VoiceRig rig;
        runTask(rig.settings->setVoiceMode(c.mode));
        // An empty value in the table means the setting is not stored at all, rather than stored
        // as empty text.
        if (!c.agentId.isEmpty())
            runTask(rig.settings->setAgentId(c.agentId));
        if (!c.claudeKey.isEmpty())
            runTask(rig.settings->setClaudeApiKey(c.claudeKey));
        if (!c.apiKey.isEmpty())
            runTask(rig.settings->setApiKey(c.apiKey));
        rig.open();
        ASSERT_NE(rig.find<QLabel>(u"voiceNotConfigured"_qs), nullptr);
        EXPECT_EQ(rig.find<QLabel>(u"voiceNotConfigured"_qs)->text(), c.expected);
        // Null, not merely hidden: the page shown without settings has no microphone button at
        // all.
        EXPECT_EQ(rig.find(u"voiceMicButton"_qs), nullptr);
        if (c.mode == VoiceMode::conversation)
            EXPECT_TRUE(rig.screen->grab().save(screenshotPath(u"voice-not-configured.png"_qs)));
    }
    // Completing the settings while the screen is open shows the mode at once.
    VoiceRig rig;
    rig.open();
    runTask(rig.settings->setAgentId(u"agent-x"_qs));
    // Lets events posted by the settings change run before the screen is read.
    QCoreApplication::processEvents();
    EXPECT_TRUE(rig.shown(u"voiceMicButton"_qs));
    EXPECT_EQ(rig.find<QLabel>(u"modeBadgeText"_qs)->text(), u"Conversation"_qs);
}

// Takes one conversation from disconnected through connecting and connected back to disconnected.
// The client waits for the test to move it on, so each state can be looked at in turn.
TEST(VoiceScreenTest, ConversationModeFollowsTheAgent)
{
    VoiceRig rig;
    runTask(rig.settings->setAgentId(u"agent-x"_qs));
    rig.open();
    EXPECT_EQ(rig.statusText(), u"DISCONNECTED"_qs);
    EXPECT_FALSE(rig.shown(u"quickAction"_qs));
    EXPECT_FALSE(rig.shown(u"voiceMuteButton"_qs));
    EXPECT_TRUE(rig.shown(u"voiceEmptyHint"_qs));

    // Without the microphone nothing starts.
    rig.platform.audioRecorder->inputPresent = false;
    QTest::mouseClick(rig.find<QToolButton>(u"voiceMicButton"_qs), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return halvo_pluggable_ui::MessageBar::current(rig.screen.get()); }));
    EXPECT_EQ(halvo_pluggable_ui::MessageBar::current(rig.screen.get())->text(), u"Microphone permission required"_qs);
    ASSERT_NE(rig.client, nullptr); // made when the screen asked whether conversations work here
    // The client exists by now but was not started, so the microphone is checked before the agent
    // is called.
    EXPECT_TRUE(rig.client->startedWith.isEmpty());

    rig.platform.audioRecorder->inputPresent = true;
    QTest::mouseClick(rig.find<QToolButton>(u"voiceMicButton"_qs), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return rig.client && !rig.client->startedWith.isEmpty(); }));
    EXPECT_EQ(rig.client->startedWith, QStringList{u"agent-x"_qs});
    EXPECT_EQ(rig.statusText(), u"CONNECTING"_qs);
    // The spinner takes the button's place while connecting, so a second click cannot start
    // another conversation.
    EXPECT_FALSE(rig.shown(u"voiceMicButton"_qs));
    EXPECT_TRUE(rig.shown(u"voiceMicSpinner"_qs));

    // The checks follow without a wait, so the screen has to react to the client's signals
    // directly and not through a queued update.
    rig.client->setStatus(ConversationStatus::connected);
    EXPECT_EQ(rig.statusText(), u"CONNECTED"_qs);
    EXPECT_TRUE(rig.shown(u"quickAction"_qs));
    EXPECT_TRUE(rig.shown(u"voiceMuteButton"_qs));
    EXPECT_FALSE(rig.shown(u"voiceSpeaking"_qs));
    emit rig.client->modeChanged(true);
    EXPECT_TRUE(rig.shown(u"voiceSpeaking"_qs));

    emit rig.client->messageReceived(u"How are the machines?"_qs, platform::ConversationClient::Source::user);
    emit rig.client->messageReceived(u"Both machines are healthy and three agents are running."_qs,
                                     platform::ConversationClient::Source::agent);
    // Unfinished texts get bubbles of their own below the finished ones, the user's before the
    // agent's.
    emit rig.client->tentativeUserTranscript(u"What is agent one"_qs);
    emit rig.client->tentativeAgentResponse(u"Agent one is"_qs);
    EXPECT_EQ(rig.bubbles(), (QStringList{u"user:How are the machines?"_qs,
                                          u"assistant:Both machines are healthy and three agents are running."_qs,
                                          u"user:What is agent one (tentative)"_qs,
                                          u"assistant:Agent one is (tentative)"_qs}));

    QTest::mouseClick(rig.chip(u"Agents"_qs), Qt::LeftButton);
    // The chip's label and what it sends differ: "Agents" sends the full sentence to the agent.
    EXPECT_EQ(rig.client->sent, QStringList{u"List all agents"_qs});
    // Hidden first, so that the message bar is not in the picture.
    halvo_pluggable_ui::MessageBar::current(rig.screen.get())->hide();
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_TRUE(rig.screen->grab().save(screenshotPath(u"voice-conversation.png"_qs)));

    // The quick actions go as soon as the conversation is left.
    rig.client->setStatus(ConversationStatus::disconnecting);
    EXPECT_FALSE(rig.shown(u"quickAction"_qs));
    QTest::mouseClick(rig.find<QToolButton>(u"voiceMicButton"_qs), Qt::LeftButton); // hidden: nothing
    rig.client->setStatus(ConversationStatus::disconnected);
    EXPECT_TRUE(rig.shown(u"voiceMicButton"_qs));
    // The transcript outlives the conversation: two finished and two tentative bubbles are still
    // there, and the click on the hidden button added none.
    EXPECT_EQ(rig.bubbles().size(), 4);
}

// Where no conversation can be held (this system has no client of the voice
// agent's vendor), the screen offers the command-mode assistant instead.
TEST(VoiceScreenTest, OnThisSystemTheScreenStartsInCommandMode)
{
    VoiceRig rig;
    rig.linuxClient = true;
    runTask(rig.settings->setAgentId(u"agent-x"_qs));
    runTask(rig.settings->setClaudeApiKey(u"sk-claude"_qs));
    runTask(rig.settings->setApiKey(u"op-key"_qs));
    // The stored mode is still conversation, so the Command badge below comes from the screen's
    // own choice and not from the settings.
    ASSERT_EQ(rig.settings->state().voiceMode, VoiceMode::conversation);
    rig.open();
    EXPECT_EQ(rig.find<QLabel>(u"modeBadgeText"_qs)->text(), u"Command"_qs);
    // The command assistant gets ready asynchronously after the screen opens, so the status is
    // read only once that is done.
    ASSERT_TRUE(waitUntil([&] { return rig.screen->nativeInitialised(); }));
    EXPECT_EQ(rig.statusText(), u"READY"_qs);
    EXPECT_TRUE(rig.shown(u"voiceMicButton"_qs));
}

// A conversation that fails to start says so in the page's English, and the
// screen stays ready for another try.
TEST(VoiceScreenTest, AFailedConversationStartShowsItsError)
{
    VoiceRig rig;
    runTask(rig.settings->setAgentId(u"agent-x"_qs));
    rig.open();
    ASSERT_NE(rig.client, nullptr);
    // The client was made when the screen opened, so the failure can be set before the click that
    // starts it.
    rig.client->failStart = true;
    QTest::mouseClick(rig.find<QToolButton>(u"voiceMicButton"_qs), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return halvo_pluggable_ui::MessageBar::current(rig.screen.get()); }));
    // The whole text is compared: a fixed beginning and the general failure words, with no
    // technical detail in between or after.
    EXPECT_EQ(halvo_pluggable_ui::MessageBar::current(rig.screen.get())->text(),
              u"The conversation could not be started: "_qs + platform::generalFailureWords().english);
    EXPECT_EQ(rig.agent->status(), ConversationStatus::disconnected);
    EXPECT_EQ(rig.statusText(), u"DISCONNECTED"_qs);
    EXPECT_TRUE(rig.shown(u"voiceMicButton"_qs));
    EXPECT_TRUE(rig.find<QToolButton>(u"voiceMicButton"_qs)->isEnabled());
}

// Follows one spoken command from listening through processing to the spoken answer, and checks
// that only a finished phrase reaches the model.
TEST(VoiceScreenTest, CommandModeListensProcessesAndShowsTheAnswer)
{
    VoiceRig rig;
    runTask(rig.settings->setVoiceMode(VoiceMode::command));
    runTask(rig.settings->setClaudeApiKey(u"sk-claude"_qs));
    runTask(rig.settings->setApiKey(u"op-key"_qs));
    const QByteArray answer = halvo_base::dumpJson(halvo_base::Json{
        {"content", halvo_base::Json::array({{{"type", "text"}, {"text", "Started Claude on agent-1 on parvel."}}})}});
    ScriptedReply slow = ScriptedReply::json(answer);
    // The delay keeps the processing state open long enough for waitUntil to see it. With an
    // instant answer it could be over between two looks.
    slow.delayMs = 300;
    rig.model.on(u"POST"_qs, u"/v1/messages"_qs, slow);
    rig.open();
    ASSERT_TRUE(waitUntil([&] { return rig.screen->nativeInitialised(); }));
    EXPECT_EQ(rig.find<QLabel>(u"modeBadgeText"_qs)->text(), u"Command"_qs);
    EXPECT_EQ(rig.statusText(), u"READY"_qs);
    EXPECT_TRUE(rig.shown(u"voiceEmptyHint"_qs));

    // A quick action only starts listening.
    QTest::mouseClick(rig.chip(u"Start Claude"_qs), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return rig.native->isListening(); }));
    EXPECT_EQ(rig.recognizer->listens, 1);
    EXPECT_EQ(rig.statusText(), u"LISTENING"_qs);
    // With false the phrase is still unfinished: it shows as a tentative bubble, and the model
    // gets no request yet.
    rig.recognizer->say(u"Start Claude on"_qs, false);
    EXPECT_EQ(rig.bubbles(), QStringList{u"user:Start Claude on (tentative)"_qs});
    EXPECT_TRUE(rig.model.requests().isEmpty());

    // A finished phrase takes the place of the tentative one and starts the request, which is why
    // two bubbles and not three are expected below.
    rig.recognizer->say(u"Start Claude on agent one"_qs);
    ASSERT_TRUE(waitUntil([&] { return rig.native->isProcessing(); }));
    EXPECT_EQ(rig.statusText(), u"PROCESSING"_qs);
    // A new recording cannot be started while a command is being processed, but the quick actions
    // stay enabled.
    EXPECT_FALSE(rig.find<QToolButton>(u"voiceMicButton"_qs)->isEnabled());
    EXPECT_TRUE(rig.chip(u"Status"_qs)->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !rig.native->isProcessing(); }));
    EXPECT_EQ(rig.model.lastRequest()->header("x-api-key"), "sk-claude");
    // Speaking follows processing without a gap, so no wait is needed. The state then lasts until
    // the button is pressed below.
    EXPECT_EQ(rig.statusText(), u"SPEAKING"_qs);
    EXPECT_EQ(rig.bubbles(), (QStringList{u"user:Start Claude on agent one"_qs,
                                          u"assistant:Started Claude on agent-1 on parvel."_qs}));
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_TRUE(rig.screen->grab().save(screenshotPath(u"voice-command.png"_qs)));

    // The speaker button stops the answer.
    QTest::mouseClick(rig.find<QToolButton>(u"voiceMicButton"_qs), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !rig.native->isSpeaking(); }));
    EXPECT_EQ(rig.statusText(), u"READY"_qs);
}

} // namespace
