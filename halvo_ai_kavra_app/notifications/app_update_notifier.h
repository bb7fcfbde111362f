#pragma once

#include "halvo_pluggable_ui/core/poll.h"
#include "platform/net/http.h"

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

namespace halvo_ai_kavra_app {

// What the install site publishes against the running build.
struct AppUpdateInfo
{
    // The source revision the running build was made from; none when the
    // build carries none.
    std::optional<QString> currentCommit;
    // "commit" of the published version record, trimmed.
    std::optional<QString> latestCommit;
    // "built_at" of the published version record, as given.
    std::optional<QString> builtAt;

    // Both commits known and neither the beginning of the other (a short and
    // a long form of one revision are the same build).
    bool updateAvailable() const;
    // A copy with the current commit replaced when one is given.
    AppUpdateInfo copyWith(const std::optional<QString> &currentCommit = std::nullopt) const;

    bool operator==(const AppUpdateInfo &) const = default;
};

// Reads the install site's version record ("/version.json") right after it
// is made and then every 300 s, each read limited to 5 s, and keeps what it
// read as its state. A failed read changes nothing and is not reported; the
// next read tries again. Reads never overlap, and without an install site
// address nothing is read. Polling goes with the notifier and stops when the
// application quits.
class AppUpdateNotifier final : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kRefreshInterval{300'000};
    static constexpr std::chrono::milliseconds kRequestTimeout{5'000};

    AppUpdateNotifier(QString installSiteUrl, std::optional<QString> currentCommit, QObject *parent = nullptr);
    ~AppUpdateNotifier() override;

    const AppUpdateInfo &state() const { return m_state; }
    const QString &installSiteUrl() const { return m_installSiteUrl; }

    // Reads the record once; returns at once while a read runs. Never throws.
    QCoro::Task<void> refresh();

    // For tests: the refresh interval and the limit of one read.
    void setRefreshInterval(std::chrono::milliseconds interval);
    void setRequestTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }
    bool isRefreshing() const { return m_poll.isRunning(); }
    bool isTimerActive() const { return m_poll.isStarted(); }

signals:
    void changed();

private:
    void setState(AppUpdateInfo state);
    QCoro::Task<void> read(const halvo_pluggable_ui::LoadTicket &ticket);

    QString m_installSiteUrl;
    AppUpdateInfo m_state;
    platform::OwnedNetworkAccess m_network;
    std::chrono::milliseconds m_timeout = kRequestTimeout;
    halvo_pluggable_ui::Poll m_poll;
};

} // namespace halvo_ai_kavra_app
