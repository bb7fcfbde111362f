#pragma once

#include "halvo_pluggable_ui/core/provider_container.h"

#include <QString>

#include <functional>

namespace halvo_ai_kavra_app {

class ChatVoiceService;
class PendingVoiceQueueService;

// What the voice side is configured with. Start-up overrides it with the
// installation's speech-to-text address and the settings' key; by default
// the service is not configured and no key is set.
struct VoiceConfig
{
    QString speechToTextUrl;
    // The user's speech-to-text key, read at the moment of use.
    std::function<QString()> speechToTextKey = [] { return QString(); };
    // The queue folder ("voice_queue" in the user's folder of the
    // application's data folder).
    QString queueDirectory;
    // The recordings' folder ("recordings" beside it).
    QString recordingsDirectory;
    // Where dictations are recorded.
    QString tempDirectory;

    // The defaults of this machine: the folders in `dataFolder` (the
    // application's data folder where it is empty), in the folder of
    // `userId` there ("users/" and a digest of the id) where one is given,
    // and the temporary folder. What an earlier version kept in the machine's
    // folders goes to nobody unasked (`EarlierMachineData`).
    static VoiceConfig defaults(const QString &dataFolder = {}, const QString &userId = {});
};

// The folder of the user's own files in `dataFolder` (the application's data
// folder where it is empty): "users/" and a digest of the id.
QString userDataFolder(const QString &dataFolder, const QString &userId);

extern const halvo_pluggable_ui::Provider<VoiceConfig> voiceConfigProvider;
// The pending voice queue; its folder is read when it is made.
extern const halvo_pluggable_ui::Provider<PendingVoiceQueueService> pendingVoiceQueueProvider;
// The one dictation recorder. Each recording's audio goes, as a side copy,
// to the coordinator's exchange folder when a coordinator client exists.
extern const halvo_pluggable_ui::Provider<ChatVoiceService> chatVoiceServiceProvider;

} // namespace halvo_ai_kavra_app
