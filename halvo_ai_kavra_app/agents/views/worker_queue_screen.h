#pragma once

#include "halvo_ai_kavra_app/agents/models/worker_queue.h"
#include "halvo_ai_kavra_app/agents/views/agent_widgets.h"

#include <QSet>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

class QVBoxLayout;

namespace halvo_ai_kavra_app {

class KavraApiService;

// "Worker Queue": one card per worker session of the coordinator with its
// running and queued jobs, the jobs shown when a card is opened. Loads at
// once, then every 5 seconds while shown (a tick is skipped while the
// previous load runs), and on request; a manual load always starts, and the
// load started last wins. Only reads.
class WorkerQueueScreen final : public CoordinatorListScreen
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kRefreshInterval{5000};

    WorkerQueueScreen(const KavraApiService &api, HeaderActions headerActions, QWidget *parent = nullptr,
                      std::chrono::milliseconds interval = kRefreshInterval);
    ~WorkerQueueScreen() override;

    const std::optional<QList<WorkerInfo>> &workers() const { return m_workers; }
    const std::optional<QString> &error() const { return m_error; }
    bool isLoaded() const { return m_loaded; }

protected:
    QCoro::Task<void> load(const halvo_pluggable_ui::LoadTicket &load) override;
    std::optional<QString> refreshFailure() const override { return m_workers ? m_error : std::optional<QString>(); }
    QWidget *buildBody(QWidget *parent) override;

private:
    QWidget *card(const WorkerInfo &worker, QWidget *parent);

    const KavraApiService &m_api;
    std::optional<QList<WorkerInfo>> m_workers;
    std::optional<QString> m_error;
    bool m_loaded = false;
    // The sessions whose jobs are open, kept across refreshes.
    QSet<QString> m_expanded;
};

} // namespace halvo_ai_kavra_app
