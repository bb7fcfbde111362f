#pragma once

#include "halvo_ai_kavra_app/home/models/workstream.h"
#include "halvo_pluggable_ui/core/poll.h"

#include <QWidget>
#include <qcoro/qcorotask.h>

#include <exception>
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
// refreshed quietly every 12 seconds while shown (a tick is skipped while a
// load runs) and on request (F5); the load started last wins.
class ActiveWorkstreamsScreen final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kRefreshMs = 12000;

    ActiveWorkstreamsScreen(std::shared_ptr<const kavra_admin::KavraApiClient> client, QString machine, int limit,
                            const halvo_base::Clock &clock = halvo_base::SystemClock::instance(),
                            QWidget *parent = nullptr);

    // The manual reload; its failure is said on the page as every load's (the
    // cached list stays, said to be maybe out of date).
    QCoro::Task<void> refresh();
    const std::optional<QList<Workstream>> &cached() const { return m_cached; }
    bool loading() const { return m_loading; }
    halvo_pluggable_ui::Poll &poll() { return m_poll; }
    // What the poll runs: a quiet reload, skipped while a load runs.
    void tick();

signals:
    void shown(); // after every redraw of the list

private:
    // Shows the list, or the error while no list is shown; over a list
    // shown, the failure of the latest load, if it failed.
    QCoro::Task<void> load(const halvo_pluggable_ui::LoadTicket &ticket);
    void showList();
    void showError(const QString &text);

    std::shared_ptr<const kavra_admin::KavraApiClient> m_client;
    QString m_machine;
    int m_limit;
    const halvo_base::Clock &m_clock;
    std::optional<QList<Workstream>> m_cached;
    bool m_loading = false;
    // The words of the latest load where it failed with a list shown.
    std::optional<QString> m_refreshFailure;
    halvo_pluggable_ui::Poll m_poll;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_bodyLayout = nullptr;
};

} // namespace halvo_ai_kavra_app
