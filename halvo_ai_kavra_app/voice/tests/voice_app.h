/*
 * Assembles the voice features for GUI tests, with real services over loopback servers and fake
 * devices. The constructor builds the services first, then replaces the matching providers, so
 * code that reads the container and tests that use the members share the same objects. Time comes
 * from the rig's clock, which the failure helpers also count back from. Further helpers put failed
 * notes into the queue, and find or close message boxes.
 */
#pragma once

#include "halvo_ai_kavra_app/voice/services/chat_voice_service.h"
#include "halvo_ai_kavra_app/voice/services/pending_voice_queue_service.h"
#include "halvo_ai_kavra_app/voice/services/speech_to_text_client.h"
#include "halvo_ai_kavra_app/coordinator/state/coordinator_hooks.h"
#include "halvo_ai_kavra_app/coordinator/state/core_providers.h"
#include "halvo_ai_kavra_app/voice/state/voice_providers.h"
#include "halvo_ai_kavra_app/voice/tests/voice_test_support.h"
#include "halvo_pluggable_ui/chat/chat_input_bridge.h"
#include "halvo_pluggable_ui/core/provider_container.h"
#include "testing/run_task.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTemporaryDir>

namespace kavra_app_tests {

using namespace halvo_ai_kavra_app;
using halvo_base::Json;
using halvo_pluggable_ui::ChatInputBridge;
using halvo_pluggable_ui::ProviderContainer;
using testing::FakeHttpService;
using testing::runTask;
using testing::ScriptedReply;
using testing::waitUntil;

// The application's voice side in one provider container over a loopback
// coordinator and speech service, with fake platform services and one clock.
struct VoiceApp
{
    // `rigThreads`: the screens follow the rig's thread pipeline (on the test
    // clock) instead of one of their own. `receiveTimeout`: how long the
    // coordinator client waits for an answer.
    explicit VoiceApp(bool rigThreads = false,
                      std::chrono::milliseconds receiveTimeout = KavraApiServiceSettings{}.receiveTimeout)
    {
        // The bridge is shared by the whole process, so a voice mark left behind by an earlier
        // test is used up here before it can affect this one.
        ChatInputBridge::instance().consumeNextSubmitIsVoice();
        // The thread pipeline's history and the screens read the same
        // preferences, as in the program.
        platform.preferences = rig.service.preferences;
        rig.service.userId = kVoiceUser;
        // Must be set before the client is built from these settings on the next line.
        rig.service.settings.receiveTimeout = receiveTimeout;
        api = std::make_shared<KavraApiService>(rig.service.settings);
        voice = std::make_shared<ChatVoiceService>(
            platform.audioRecorder, std::make_shared<SpeechToTextClient>(speech.baseUrl().toString()), rig.clock,
            temp.path());
        queue = std::make_shared<PendingVoiceQueueService>(rig.folder.filePath(u"queue"_qs), rig.clock);
        auto config = std::make_shared<VoiceConfig>(VoiceConfig::defaults());
        config->speechToTextUrl = speech.baseUrl().toString();
        // Reads the member on each call, so a test can change key after construction. The lambda
        // holds this, so the config must not be used after the VoiceApp is gone.
        config->speechToTextKey = [this] { return key; };

        std::vector<halvo_pluggable_ui::ProviderOverride> overrides;
        overrides.push_back(platformServicesProvider.overrideWithValue(
            std::make_shared<platform::PlatformServices>(platform.services())));
        overrides.push_back(currentUserIdProvider.overrideWithValue(
            std::make_shared<std::function<QString()>>([] { return kVoiceUser; })));
        overrides.push_back(kavraApiServiceProvider.overrideWithValue(api));
        overrides.push_back(coordinatorMessageHandlerOverride());
        overrides.push_back(voiceConfigProvider.overrideWithValue(config));
        overrides.push_back(chatVoiceServiceProvider.overrideWithValue(voice));
        overrides.push_back(pendingVoiceQueueProvider.overrideWithValue(queue));
        if (rigThreads) {
            // The rig owns the notifier, so the shared pointer gets a deleter that does nothing;
            // an ordinary one would delete a member of the rig.
            overrides.push_back(threadProvider.overrideWithValue(
                std::shared_ptr<ThreadNotifier>(&rig.threads, [](ThreadNotifier *) {})));
        }
        // Copied to the member before the local list is moved into the container below; the other
        // way round the member would end up with a moved-from list.
        this->overrides = overrides;
        providers = std::make_unique<ProviderContainer>(std::move(overrides));
        runTask(queue->ensureReady());
    }

    // Returns the first visible message box, or null when none is open. Hidden boxes are skipped,
    // since a closed box can remain among the top-level widgets.
    QMessageBox *infoBox() const
    {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (auto *box = qobject_cast<QMessageBox *>(top); box && box->isVisible())
                return box;
        }
        return nullptr;
    }

    void closeInfoBoxes()
    {
        // The loop ends because close() hides a box, and infoBox() then passes over it.
        while (QMessageBox *box = infoBox())
            box->close();
    }

    // Dates the attempt back from the test clock: a secondsAgo of 30 gives a failure half a minute
    // before the clock's present time.
    SubmitAttempt failure(int secondsAgo, const QString &error = u"POST /api/talvik/process-content → 503"_qs)
    {
        return SubmitAttempt{rig.clock.now().addSecs(-secondsAgo), error, u"KavraApiServiceException"_qs, {}};
    }

    // A note whose send failed `attempts` times, the last `secondsAgo`.
    PendingVoiceItem failedNote(int attempts, int secondsAgo, const QString &text = u"Bitte prüfen"_qs)
    {
        PendingVoiceItem note = runTask(queue->enqueue(failure(secondsAgo), "audio", 4200, Json::object(),
                                                       PendingVoiceTargets{u"talvik"_qs, u"coordination:main"_qs,
                                                                           u"coordination:main"_qs,
                                                                           u"coordinator"_qs}));
        // The note is queued with one attempt, but the update hands over a list of its own. With
        // attempts 3 and secondsAgo 60 it holds three entries, each dated 60 seconds back.
        QList<SubmitAttempt> all;
        for (int i = 0; i < attempts; ++i)
            all.append(failure(secondsAgo));
        runTask(queue->update(note.copyWith(PendingVoiceState::submitFailed, text, rig.clock.now(), all)));
        // Read back from the queue, because note still holds the state from before the update.
        return *queue->byId(note.id);
    }

    kavra_app_tests::VoiceRig rig;
    FakeHttpService speech;
    platform::FakePlatform platform;
    QTemporaryDir temp;
    QString key = u"stt-key"_qs;
    std::shared_ptr<KavraApiService> api;
    std::shared_ptr<ChatVoiceService> voice;
    std::shared_ptr<PendingVoiceQueueService> queue;
    // What the container was made with, for a shell over the same objects.
    std::vector<halvo_pluggable_ui::ProviderOverride> overrides;
    // Declared last and so destroyed first, while the rig's notifier and the services it refers to
    // still exist.
    std::unique_ptr<ProviderContainer> providers;
};

// Where a GUI test draws a page for review.
inline QString screenshotPath(const QString &name)
{
    // The folder is a string literal fixed at build time. mkpath() creates missing parent folders
    // and accepts one that already exists; the image itself is left to the caller.
    const QString folder = QStringLiteral(HALVO_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    return folder + u"/"_qs + name;
}

} // namespace kavra_app_tests
