#pragma once

#include <QObject>

namespace platform {

// Whether the computer reaches the network, as the system reports it.
class NetworkConnectivity : public QObject
{
    Q_OBJECT
public:
    enum class Reachability { unknown, offline, local, online };

    using QObject::QObject;
    ~NetworkConnectivity() override = default;

    virtual Reachability reachability() = 0;

signals:
    void reachabilityChanged(platform::NetworkConnectivity::Reachability reachability);
};

} // namespace platform
