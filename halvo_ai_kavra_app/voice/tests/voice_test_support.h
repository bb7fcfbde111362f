#pragma once

#include "halvo_ai_kavra_app/notifications/notification_service.h"
#include "halvo_ai_kavra_app/voice/services/pending_voice_queue_service.h"
#include "halvo_ai_kavra_app/coordinator/services/transcript_history_service.h"
#include "halvo_ai_kavra_app/coordinator/state/thread_notifier.h"
#include "halvo_ai_kavra_app/coordinator/tests/core_test_support.h"
#include "halvo_base/time/clock.h"
#include "testing/fake_coordinator_service.h"

#include <QTemporaryDir>

namespace kavra_app_tests {

// The voice side over a loopback coordinator: the coordinator client, the
// thread pipeline and a pending voice queue in a temporary folder, all on
// one test clock.
// The user the rig's screens are signed in as.
inline const QString kVoiceUser = QStringLiteral("u-anna");

struct VoiceRig
{
    VoiceRig()
        : service(coordinator.baseUrl())
        // The user's history, as the program's thread pipeline keeps it.
        , history(std::make_shared<halvo_ai_kavra_app::TranscriptHistoryService>(service.preferences, kVoiceUser))
        , notifications(platformNotifications)
        , threads(service.service(), history, notifications, clock)
        , queue(folder.filePath(QStringLiteral("voice_queue")), clock)
    {
        coordinator.http().on(QStringLiteral("POST"), QStringLiteral("/api/audio/upload"),
                              testing::ScriptedReply::json(R"({"r2_key":"audio/k1","bytes":5,"sha256":"ab12"})"));
    }

    halvo_ai_kavra_app::KavraApiService &api() { return service.service(); }

    testing::FakeCoordinatorService coordinator;
    ServiceRig service;
    std::shared_ptr<halvo_ai_kavra_app::TranscriptHistoryService> history;
    std::shared_ptr<platform::FakeLocalNotifications> platformNotifications =
        std::make_shared<platform::FakeLocalNotifications>();
    halvo_ai_kavra_app::NotificationService notifications;
    halvo_base::ManualClock clock{QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC)};
    halvo_ai_kavra_app::ThreadNotifier threads;
    QTemporaryDir folder;
    halvo_ai_kavra_app::PendingVoiceQueueService queue;
};

} // namespace kavra_app_tests
