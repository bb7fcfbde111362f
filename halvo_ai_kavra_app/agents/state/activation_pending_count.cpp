/*
 * Polls the coordinator for its pending activations while at least one watch handle lives. The
 * first handle asks at once, each accepted answer restarts a single-shot timer, and the timer asks
 * again; the last handle to go stops it. One flag keeps a second request from starting beside a
 * running one, and the generation tells an answer of an earlier watch from a current one.
 */
#include "halvo_ai_kavra_app/agents/state/activation_pending_count.h"

#include "halvo_ai_kavra_app/coordinator/services/kavra_api_service.h"
#include "halvo_ai_kavra_app/coordinator/state/core_providers.h"
#include "halvo_log/services/detached_task.h"

#include <QPointer>

namespace halvo_ai_kavra_app {

ActivationPendingCount::ActivationPendingCount(const KavraApiService &api, QObject *parent)
    : QObject(parent)
    , m_api(api)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(kInterval);
    connect(&m_timer, &QTimer::timeout, this, [this] { halvo_log::runDetached(ask()); });
}

ActivationPendingCount::~ActivationPendingCount() = default;

std::shared_ptr<void> ActivationPendingCount::watch()
{
    if (m_watchers++ == 0) {
        ++m_generation;
        m_count.reset();
        halvo_log::runDetached(ask());
    }
    QPointer self(this);
    // The handle points at nothing; its deleter ends the watch when the last copy goes, and does
    // nothing if this object went first.
    return std::shared_ptr<void>(nullptr, [self](void *) {
        if (self)
            self->unwatch();
    });
}

void ActivationPendingCount::unwatch()
{
    if (m_watchers > 0 && --m_watchers == 0)
        m_timer.stop();
}

QCoro::Task<void> ActivationPendingCount::ask()
{
    if (m_asking || m_watchers == 0)
        co_return;
    QPointer self(this);
    const quint64 generation = m_generation;
    m_asking = true;
    int count = 0;
    try {
        count = int((co_await m_api.listAgentActivationPending()).size());
    } catch (...) {
        count = 0;
    }
    // The object may have been destroyed during the wait, so no member is touched before this
    // check.
    if (!self)
        co_return;
    m_asking = false;
    if (m_watchers == 0)
        co_return;
    if (generation == m_generation) {
        m_count = count;
        emit countChanged(count);
        m_timer.start();
    } else {
        // A new watch began while this answer was on its way: ask for it.
        halvo_log::runDetached(ask());
    }
}

const halvo_pluggable_ui::Provider<ActivationPendingCount> activationPendingCountProvider{
    "activationPendingCountProvider", [](halvo_pluggable_ui::ProviderContainer &providers) {
        return std::make_shared<ActivationPendingCount>(providers.read(kavraApiServiceProvider));
    }};

} // namespace halvo_ai_kavra_app
