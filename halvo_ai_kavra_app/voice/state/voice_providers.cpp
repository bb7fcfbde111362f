/*
 * Decides where voice data lives and builds the note queue and the chat's dictation service on top
 * of that. VoiceConfig::defaults yields the machine's folders without a user id and a user's own
 * folders with one; the providers read the result through voiceConfigProvider. The dictation
 * service also gets a hook that sends a copy of a capture to the coordinator, if its client can be
 * had when the service is built.
 */
#include "halvo_ai_kavra_app/voice/state/voice_providers.h"
#include "halvo_ai_kavra_app/preferences/user_digest.h"
#include "platform/interfaces/exclusive_audio_recorder.h"

#include "halvo_ai_kavra_app/voice/services/chat_voice_service.h"
#include "halvo_ai_kavra_app/coordinator/services/kavra_api_service.h"
#include "halvo_ai_kavra_app/voice/services/pending_voice_queue_service.h"
#include "halvo_ai_kavra_app/voice/services/speech_to_text_client.h"
#include "halvo_ai_kavra_app/coordinator/state/core_providers.h"
#include "halvo_base/time/clock.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_log/services/error_reporter.h"
#include "platform/interfaces/platform_services.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace halvo_ai_kavra_app {

using halvo_pluggable_ui::Provider;
using halvo_pluggable_ui::ProviderContainer;

namespace {

QDir dataFolderOf(const QString &dataFolder)
{
    // An empty argument selects the platform's data folder for this application, so callers
    // without a folder of their own can pass nothing.
    return QDir(dataFolder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) : dataFolder);
}

} // namespace

QString userDataFolder(const QString &dataFolder, const QString &userId)
{
    // A digest, not the id: no id reaches the file system as a path.
    return dataFolderOf(dataFolder).filePath(u"users/"_qs + userDigest(userId));
}

VoiceConfig VoiceConfig::defaults(const QString &dataFolder, const QString &userId)
{
    VoiceConfig config;
    QDir data = dataFolderOf(dataFolder);
    // With "/data" as the data folder, the queue is "/data/voice_queue" without a user and
    // "/data/users/<digest>/voice_queue" with one. The digest has to stay the same for an id, or
    // the user's earlier files would no longer be found.
    if (!userId.isEmpty())
        data.setPath(userDataFolder(dataFolder, userId));
    config.queueDirectory = data.filePath(u"voice_queue"_qs);
    config.recordingsDirectory = data.filePath(u"recordings"_qs);
    // Recordings in progress: in the user's runtime folder (a private one
    // where the session has it), else the cache; never the shared temporary
    // folder.
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        runtime = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    // This folder does not depend on the user id or the data folder, unlike the two above.
    config.tempDirectory = QDir(runtime).filePath(u"halvo-recordings"_qs);
    return config;
}

// Built without a user id, so unless it is overridden the providers below work on the machine's
// folders.
const Provider<VoiceConfig> voiceConfigProvider{
    "voiceConfigProvider", [](ProviderContainer &) { return std::make_shared<VoiceConfig>(VoiceConfig::defaults()); }};

const Provider<PendingVoiceQueueService> pendingVoiceQueueProvider{
    "pendingVoiceQueueProvider", [](ProviderContainer &providers) {
        auto queue = std::make_shared<PendingVoiceQueueService>(providers.read(voiceConfigProvider).queueDirectory,
                                                                halvo_base::SystemClock::instance());
        // The factory is not a coroutine and cannot await this, so the queue may be handed out
        // before the preparation has finished.
        halvo_log::runDetached(queue->ensureReady());
        return queue;
    }};

const Provider<ChatVoiceService> chatVoiceServiceProvider{
    "chatVoiceServiceProvider", [](ProviderContainer &providers) {
        const VoiceConfig &config = providers.read(voiceConfigProvider);
        auto service = std::make_shared<ChatVoiceService>(
            // A recorder of its own: it never cuts another service's recording.
            std::make_shared<platform::ExclusiveAudioRecorder>(providers.read(platformServicesProvider).audioRecorder),
            std::make_shared<SpeechToTextClient>(config.speechToTextUrl), halvo_base::SystemClock::instance(),
            config.tempDirectory);
        std::shared_ptr<KavraApiService> api;
        try {
            api = providers.readShared(kavraApiServiceProvider);
        } catch (...) {
            // No coordinator client: no side copy.
        }
        if (api) {
            // The hook is stored in the service; a shared pointer in it would keep the client
            // alive for as long as the service lives.
            std::weak_ptr<KavraApiService> weakApi = api;
            service->setCaptureHook([weakApi](QByteArray audio, QString name) -> QCoro::Task<void> {
                // Locking gives the coroutine a reference of its own, which holds the client
                // through the upload. The captured weakApi belongs to the lambda and not to the
                // coroutine, so it is read only here, before the first suspension.
                const std::shared_ptr<KavraApiService> client = weakApi.lock();
                if (!client)
                    co_return;
                try {
                    co_await client->uploadExchangeFile(QString::fromLatin1(KavraApiService::kCoordinator), audio,
                                                        name, u"ios-inbox"_qs, true);
                } catch (...) {
                    // The side copy is best effort.
                }
            });
        }
        return service;
    }};

} // namespace halvo_ai_kavra_app
