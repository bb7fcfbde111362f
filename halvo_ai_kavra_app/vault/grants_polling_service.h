#pragma once

#include "grants_admin/services/credential_grants_provider.h"
#include "halvo_pluggable_ui/core/poll.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

namespace halvo_ai_kavra_app {

// Whether the application is in the foreground ("resumed") or not; unknown
// until someone tells. On the desktop a `WindowLifecycleWatcher` drives it.
class AppLifecycleObserver : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    std::optional<bool> resumed() const { return m_resumed; }
    // Announces a change only.
    void setResumed(bool resumed);

signals:
    void resumedChanged(bool resumed);

private:
    std::optional<bool> m_resumed;
};

// Asks the credential-grant provider for the pending grants every 10 seconds
// while the application is resumed, and once at once whenever it is resumed
// again; publishes the answer. Ticks never overlap: one that falls while the
// last still waits is skipped, and one that outlives its bound is given up.
// Idle until `start()`.
class GrantsPollingService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int pendingCount READ pendingCount NOTIFY pendingCountChanged)
public:
    static constexpr std::chrono::milliseconds kInterval{10000};

    GrantsPollingService(grants_admin::CredentialGrantsProvider &provider, AppLifecycleObserver &lifecycle,
                         QObject *parent = nullptr);
    ~GrantsPollingService() override;

    // Begins the polling; later calls do nothing.
    void start();
    bool isStarted() const { return m_started; }

    const QList<grants_admin::PendingCredentialGrant> &pendingGrants() const { return m_pendingGrants; }
    int pendingCount() const { return m_pendingCount; }
    const std::optional<QString> &lastError() const { return m_lastError; }

    // For tests: the period, and whether the timer runs or a tick waits.
    void setInterval(std::chrono::milliseconds interval) { m_poll.setInterval(interval); }
    bool isTimerActive() const { return m_poll.isTimerActive(); }
    bool isTickRunning() const { return m_poll.isRunning(); }
    halvo_pluggable_ui::Poll &poll() { return m_poll; }
    // One tick, as the timer runs it.
    void tick();

signals:
    void pendingGrantsChanged();
    void pendingCountChanged(int count);
    void lastErrorChanged();

private:
    void onResumedChanged(bool resumed);
    QCoro::Task<void> runTick(const halvo_pluggable_ui::LoadTicket &tick);

    grants_admin::CredentialGrantsProvider &m_provider;
    QPointer<AppLifecycleObserver> m_lifecycle;
    halvo_pluggable_ui::Poll m_poll;
    QList<grants_admin::PendingCredentialGrant> m_pendingGrants;
    int m_pendingCount = 0;
    std::optional<QString> m_lastError;
    bool m_started = false;
};

} // namespace halvo_ai_kavra_app
