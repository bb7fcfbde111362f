/*
 * Fetches the pending credential grants through a Poll and publishes each answer as a list, its
 * count and the last error. The provider is a plain reference and must outlive the service, while
 * the lifecycle object may go first. Foreground changes pause and unpause the poll, and runTick()
 * publishes only while its ticket still holds.
 */
#include "halvo_ai_kavra_app/vault/grants_polling_service.h"
#include "halvo_log/services/error_reporter.h"

#include "halvo_log/services/detached_task.h"


namespace halvo_ai_kavra_app {

void AppLifecycleObserver::setResumed(bool resumed)
{
    // An unset state equals neither true nor false, so the first call is announced even when it
    // says false.
    if (m_resumed == resumed)
        return;
    m_resumed = resumed;
    emit resumedChanged(resumed);
}

GrantsPollingService::GrantsPollingService(grants_admin::CredentialGrantsProvider &provider,
                                           AppLifecycleObserver &lifecycle, QObject *parent)
    : QObject(parent)
    , m_provider(provider)
    , m_lifecycle(&lifecycle)
    , m_poll(kInterval, [this](const halvo_pluggable_ui::LoadTicket &tick) { return runTick(tick); }, this)
{
}

GrantsPollingService::~GrantsPollingService() = default;

void GrantsPollingService::start()
{
    if (m_started)
        return;
    m_started = true;
    if (m_lifecycle) {
        connect(m_lifecycle, &AppLifecycleObserver::resumedChanged, this, &GrantsPollingService::onResumedChanged);
        // An unknown state counts as resumed. The pause is set before the poll starts, so a start
        // in the background sends nothing.
        m_poll.setPaused(!m_lifecycle->resumed().value_or(true));
    }
    m_poll.start();
}

void GrantsPollingService::onResumedChanged(bool resumed)
{
    m_poll.setPaused(!resumed);
}

void GrantsPollingService::tick()
{
    m_poll.runNow();
}

QCoro::Task<void> GrantsPollingService::runTick(const halvo_pluggable_ui::LoadTicket &tick)
{
    QList<grants_admin::PendingCredentialGrant> grants;
    std::optional<QString> error;
    try {
        grants = (co_await m_provider.listPending()).grants;
    } catch (...) {
        error = halvo_log::reportedFailure(u"kavra_app.grants_poll"_qs);
    }
    // A tick that was given up publishes neither its grants nor its error.
    if (!tick)
        co_return;
    if (error) {
        m_lastError = error;
        emit lastErrorChanged();
        co_return;
    }
    m_pendingGrants = std::move(grants);
    emit pendingGrantsChanged();
    // Compared before the overwrite: going from {g1} to {g2} announces the list but no new count.
    const bool countChanged = m_pendingCount != m_pendingGrants.size();
    m_pendingCount = int(m_pendingGrants.size());
    if (countChanged)
        emit pendingCountChanged(m_pendingCount);
    if (m_lastError) {
        m_lastError.reset();
        emit lastErrorChanged();
    }
}

} // namespace halvo_ai_kavra_app
