#pragma once

#include <QString>
#include <QVariant>

#include <functional>

namespace platform {

// The channel on which a native push side would call the application:
// "onDeviceToken", "onRegistrationError", "onNotificationTap" and
// "onSilentNotification", each with one argument. Calls arrive on the UI
// thread.
class PushChannel
{
public:
    using MethodHandler = std::function<void(const QString &method, const QVariant &argument)>;

    static constexpr const char *kChannelName = "com.quenlo.halvoaikavra/apns";

    virtual ~PushChannel() = default;
    // Replaces the handler of incoming calls.
    virtual void setMethodHandler(MethodHandler handler) = 0;
};

} // namespace platform
