#pragma once

#include "halvo_pluggable_ui/core/provider_container.h"

#include <QObject>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

namespace halvo_ai_kavra_app {

class KavraApiService;

// The number of agent activation requests waiting for a decision, asked of
// the coordinator while somebody watches it: at once, then 15 seconds after
// each answer. A failed call counts as 0; nothing is known before the first
// answer.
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
    std::optional<int> count() const { return m_count; }

signals:
    void countChanged(int count);

private:
    void unwatch();
    QCoro::Task<void> ask();

    const KavraApiService &m_api;
    QTimer m_timer;
    int m_watchers = 0;
    // Bumped at each new start, so an answer of an earlier watch is dropped.
    quint64 m_generation = 0;
    bool m_asking = false;
    std::optional<int> m_count;
};

// The application's one pending-activation count over the coordinator client.
extern const halvo_pluggable_ui::Provider<ActivationPendingCount> activationPendingCountProvider;

} // namespace halvo_ai_kavra_app
