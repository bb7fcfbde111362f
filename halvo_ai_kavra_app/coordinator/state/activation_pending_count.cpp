/*
 * Polls the coordinator for the number of pending activations while at least one watch handle
 * lives. The first handle clears the old result, asks at once and starts the poll; releasing the
 * last one stops it. An answer passes through ask, which stores count and failure together before
 * it emits countChanged, so listeners can read both.
 */
#include "halvo_ai_kavra_app/coordinator/state/activation_pending_count.h"

#include "halvo_ai_kavra_app/coordinator/services/kavra_api_service.h"
#include "halvo_ai_kavra_app/coordinator/state/core_providers.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_log/services/error_reporter.h"

#include <QPointer>

namespace halvo_ai_kavra_app {

ActivationPendingCount::ActivationPendingCount(const KavraApiService &api, QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_poll(kInterval, [this](const halvo_pluggable_ui::LoadTicket &ticket) { return ask(ticket); }, this)
{
}

ActivationPendingCount::~ActivationPendingCount() = default;

std::shared_ptr<void> ActivationPendingCount::watch()
{
    if (m_watchers++ == 0) {
        // A fresh start: an answer of an earlier watch is dropped.
        m_count.reset();
        m_failed = false;
        halvo_log::runDetached(m_poll.refresh());
        m_poll.start();
    }
    QPointer self(this);
    // A shared_ptr made with a deleter runs it even for a null pointer, so the handle needs no
    // object. Copies of one handle count as one watcher, and the QPointer lets a handle outlive
    // this object.
    return std::shared_ptr<void>(nullptr, [self](void *) {
        if (self)
            self->unwatch();
    });
}

void ActivationPendingCount::refresh()
{
    if (m_watchers == 0)
        return;
    // The poll drops an answer still on its way and asks at once.
    halvo_log::runDetached(m_poll.refresh());
}

void ActivationPendingCount::unwatch()
{
    if (m_watchers > 0 && --m_watchers == 0) {
        m_poll.stop();
        m_poll.cancel();
    }
}

QCoro::Task<void> ActivationPendingCount::ask(const halvo_pluggable_ui::LoadTicket &ticket)
{
    std::optional<int> count;
    try {
        count = int((co_await m_api.listAgentActivationPending()).size());
    } catch (...) {
        halvo_log::reportedFailure(u"activation.pending_count"_qs);
    }
    // The ticket is tested after the wait, as the request may have been replaced or cancelled by
    // then; the stored state then stays as it is.
    if (!ticket)
        co_return;
    m_count = count;
    m_failed = !count;
    emit countChanged(count.value_or(0));
}

const halvo_pluggable_ui::Provider<ActivationPendingCount> activationPendingCountProvider{
    "activationPendingCountProvider", [](halvo_pluggable_ui::ProviderContainer &providers) {
        return std::make_shared<ActivationPendingCount>(providers.read(kavraApiServiceProvider));
    }};

} // namespace halvo_ai_kavra_app
