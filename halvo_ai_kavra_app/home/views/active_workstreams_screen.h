#pragma once

#include "halvo_ai_kavra_app/home/models/workstream.h"

#include <QTimer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QStackedLayout;
class QVBoxLayout;
class QLabel;

namespace kavra_admin {
class KavraApiClient;
}

namespace halvo_ai_kavra_app {

// A card of one workstream: worker dot and title, the counts, the current
// activity while a worker runs, and the top open requirements. A tap opens
// the workstream's detail.
class WorkstreamCard final : public QFrame
{
    Q_OBJECT
public:
    WorkstreamCard(const Workstream &workstream, const halvo_base::Clock &clock, QWidget *parent = nullptr);

signals:
    void opened();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};

// The read-only detail of one workstream, as the card had it.
class WorkstreamDetailScreen final : public QWidget
{
    Q_OBJECT
public:
    WorkstreamDetailScreen(Workstream workstream, const halvo_base::Clock &clock, QWidget *parent = nullptr);
};

// "Active Workstreams": the coordinator's active workstreams as cards,
// refreshed quietly every 12 seconds (a tick is skipped while a load runs)
// and on request (F5).
class ActiveWorkstreamsScreen final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kRefreshMs = 12000;

    ActiveWorkstreamsScreen(std::shared_ptr<const kavra_admin::KavraApiClient> client, QString machine, int limit,
                            const halvo_base::Clock &clock = halvo_base::SystemClock::instance(),
                            QWidget *parent = nullptr);

    // The manual reload; its failure reaches the caller (the cached list stays).
    QCoro::Task<void> refresh();
    const std::optional<QList<Workstream>> &cached() const { return m_cached; }
    bool loading() const { return m_loading; }
    QTimer &timer() { return m_timer; }
    // What the timer runs: a quiet reload, skipped while a load runs.
    void tick();

signals:
    void shown(); // after every redraw of the list

private:
    QCoro::Task<QList<Workstream>> load();
    QCoro::Task<void> start();
    QCoro::Task<void> silentRefresh();
    void showList();
    void showError(const QString &text);

    std::shared_ptr<const kavra_admin::KavraApiClient> m_client;
    QString m_machine;
    int m_limit;
    const halvo_base::Clock &m_clock;
    std::optional<QList<Workstream>> m_cached;
    QTimer m_timer;
    int m_loadsRunning = 0;
    bool m_loading = false;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_bodyLayout = nullptr;
};

} // namespace halvo_ai_kavra_app
