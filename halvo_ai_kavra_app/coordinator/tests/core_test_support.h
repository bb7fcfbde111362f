#pragma once

#include "halvo_ai_kavra_app/coordinator/services/device_identity.h"
#include "halvo_ai_kavra_app/coordinator/services/kavra_api_service.h"
#include "halvo_ai_kavra_app/coordinator/state/core_providers.h"
#include "halvo_base/json/json_reader.h"
#include "halvo_log/fakes/scoped_error_reporter.h"
#include "platform/fakes/fake_platform.h"
#include "testing/fake_http_service.h"

#include <QList>
#include <QString>

#include <memory>

namespace kavra_app_tests {

using halvo_base::Json;

// The log entries of one event, in order.
inline QList<Json> withEvent(const QList<Json> &entries, const char *event)
{
    QList<Json> out;
    for (const auto &entry : entries) {
        if (entry.value("event", "") == event)
            out.append(entry);
    }
    return out;
}

// The JSON body a loopback service received (null when it is not JSON).
inline Json bodyOf(const testing::RecordedRequest &request)
{
    return halvo_base::parseJson(request.body).value_or(Json());
}

// A coordinator client against a loopback service, with the sign-in values a
// test may change and a count of the session ends it asked for.
struct ServiceRig
{
    explicit ServiceRig(const QUrl &baseUrl)
    {
        settings.baseUrl = baseUrl.toString();
        settings.uploadAccountId = QStringLiteral("11111111-2222-4333-8444-555555555555");
        settings.currentUserId = [this] { return userId; };
        settings.currentSessionToken = [this] { return sessionToken; };
        settings.endSession = [this] { ++sessionEnds; };
        settings.deviceIdentity = deviceIdentity;
        settings.preferences = preferences;
    }

    halvo_ai_kavra_app::KavraApiService &service()
    {
        if (!m_service)
            m_service = std::make_unique<halvo_ai_kavra_app::KavraApiService>(settings);
        return *m_service;
    }

    QString userId;
    QString sessionToken;
    int sessionEnds = 0;
    std::shared_ptr<platform::FakePreferences> preferences = std::make_shared<platform::FakePreferences>();
    std::shared_ptr<halvo_ai_kavra_app::DeviceIdentity> deviceIdentity =
        std::make_shared<halvo_ai_kavra_app::DeviceIdentity>(preferences);
    halvo_ai_kavra_app::KavraApiServiceSettings settings;

private:
    std::unique_ptr<halvo_ai_kavra_app::KavraApiService> m_service;
};

// The provider overrides of the coordinator's road: the platform's services,
// the rig's signed-in user and `api`.
inline std::vector<halvo_pluggable_ui::ProviderOverride> coordinatorOverrides(
    platform::FakePlatform &platform, ServiceRig &rig, std::shared_ptr<halvo_ai_kavra_app::KavraApiService> api)
{
    using namespace halvo_ai_kavra_app;
    std::vector<halvo_pluggable_ui::ProviderOverride> overrides;
    overrides.push_back(platformServicesProvider.overrideWithValue(
        std::make_shared<platform::PlatformServices>(platform.services())));
    overrides.push_back(currentUserIdProvider.overrideWithValue(
        std::make_shared<std::function<QString()>>([&rig] { return rig.userId; })));
    overrides.push_back(kavraApiServiceProvider.overrideWithValue(std::move(api)));
    return overrides;
}

} // namespace kavra_app_tests
