#pragma once

#include "halvo_base/json/json_reader.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

namespace kavra_admin {
class KavraApiClient;
}

namespace platform {
class PushChannel;
}

namespace halvo_ai_kavra_app {

// The bridge to remote push: registers the device token with the fleet and
// hands notification taps and silent notifications to the application. Taps
// and silent notifications that arrive before their handler is set are kept
// (the newest tap; every silent one, in order) and delivered when it is.
class PushNotificationService
{
public:
    using PayloadHandler = std::function<void(const halvo_base::Json &payload)>;

    explicit PushNotificationService(std::shared_ptr<platform::PushChannel> channel);
    ~PushNotificationService();
    PushNotificationService(const PushNotificationService &) = delete;
    PushNotificationService &operator=(const PushNotificationService &) = delete;

    // The first call keeps the client and listens on the channel; later
    // calls do nothing. The client must outlive the service.
    void start(const kavra_admin::KavraApiClient *client);
    void setOnTap(PayloadHandler handler);
    void setOnSilent(PayloadHandler handler);

    bool started() const;

    // Shared with the channel handler and the registrations in flight.
    struct State;

private:
    std::shared_ptr<State> m_state;
};

// A channel argument as a payload object: the members of a map whose keys
// are texts; anything that is not a map gives an empty object.
halvo_base::Json payloadFromVariant(const QVariant &argument);

} // namespace halvo_ai_kavra_app
