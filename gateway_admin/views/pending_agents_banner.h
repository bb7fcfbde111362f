#pragma once

#include "gateway_admin/state/gateway_state.h"

#include <QFrame>
#include <QMap>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace gateway_admin {

// What a rejection reports back to the terminal session the agent waits in.
struct PendingAgentRejection
{
    QString machine;
    QString session;
    QString agentId;
    QString themedNameOrId;
    QString serviceName;
};
using PendingAgentRejected = std::function<QCoro::Task<void>(PendingAgentRejection)>;

// One waiting agent: who wants which service, and "Approve & grant" /
// "Reject + tell tmux". A decision in flight disables both buttons; a
// failed one shows its text in the tile.
class PendingAgentTile final : public QFrame
{
    Q_OBJECT
public:
    PendingAgentTile(PendingAgent agent, QString machine, QString session, PendingAgentRejected onRejected,
                     std::function<void()> onResolved, QWidget *parent = nullptr);

    const PendingAgent &agent() const { return m_agent; }
    bool busy() const { return m_busy; }
    QString errorText() const;
    QCoro::Task<void> approve();
    QCoro::Task<void> reject();

private:
    QCoro::Task<void> decide(bool approving);
    void setBusy(bool busy);

    PendingAgent m_agent;
    QString m_machine;
    QString m_session;
    PendingAgentRejected m_onRejected;
    std::function<void()> m_onResolved;
    bool m_busy = false;
    QLabel *m_error = nullptr;
    QPushButton *m_approve = nullptr;
    QPushButton *m_reject = nullptr;
    QWidget *m_spinner = nullptr;
};

// The agents of one machine's terminal session that wait at the gateway:
// the first three as tiles and a line naming how many more wait, with the
// gateway console's address. Nothing while the machine or session is empty,
// before the first answer and while the list is empty. A failed poll is said
// with its retry, over the last list (said to be maybe out of date) or
// alone. Banners of one machine and session share one poll (every 30 s).
class PendingAgentsBanner final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kShownAgents = 3;

    PendingAgentsBanner(std::shared_ptr<GatewayProviders> providers, QString machine, QString session,
                        PendingAgentRejected onRejected, QString consoleUrl, QWidget *parent = nullptr);
    ~PendingAgentsBanner() override;

    QList<PendingAgentTile *> tiles() const;
    // The "+N more pending" line, or an empty text when none is shown.
    QString moreText() const;
    // The failure of the latest poll, or an empty text when it succeeded.
    QString failureText() const;

private:
    void redraw();

    std::shared_ptr<GatewayProviders> m_providers;
    PendingAgentsContext m_key;
    PendingAgentRejected m_onRejected;
    QString m_consoleUrl;
    QVBoxLayout *m_column = nullptr;
    QLabel *m_more = nullptr;
    QWidget *m_failure = nullptr;
    QLabel *m_failureText = nullptr;
    QMap<QString, QPointer<PendingAgentTile>> m_tiles;
    std::unique_ptr<AsyncFamily<PendingAgentsContext, QList<PendingAgent>>::Watch> m_watch;
};

} // namespace gateway_admin
