#pragma once

#include "halvo_pluggable_ui/core/poll.h"
#include "halvo_pluggable_ui/core/provider_container.h"

#include <QObject>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

namespace halvo_ai_kavra_app {

class KavraApiService;

// The number of agent activation requests waiting for a decision, asked of
// the coordinator while somebody watches it: at once, then 15 seconds after
// each answer. Nothing is known before the first answer, nor after a failed
// call (failed(): the count is unknown then, never 0).
class ActivationPendingCount final : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kInterval{15000};

    explicit ActivationPendingCount(const KavraApiService &api, QObject *parent = nullptr);
    ~ActivationPendingCount() override;

    // Keeps the count polled while the handle lives. A watch after the last
    // one ended starts afresh and asks at once.
    std::shared_ptr<void> watch();
    bool isWatched() const { return m_watchers > 0; }
    // Asks again now, while watched (a request was decided): an answer still
    // on its way is dropped for the new one.
    void refresh();
    std::optional<int> count() const { return m_count; }
    // Whether the last call failed.
    bool failed() const { return m_failed; }

signals:
    // The count, or 0 after a failed call.
    void countChanged(int count);

private:
    void unwatch();
    QCoro::Task<void> ask(const halvo_pluggable_ui::LoadTicket &ticket);

    const KavraApiService &m_api;
    int m_watchers = 0;
    std::optional<int> m_count;
    bool m_failed = false;
    halvo_pluggable_ui::Poll m_poll;
};

// The application's one pending-activation count over the coordinator client.
extern const halvo_pluggable_ui::Provider<ActivationPendingCount> activationPendingCountProvider;

} // namespace halvo_ai_kavra_app
