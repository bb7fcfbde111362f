#pragma once

#include "halvo_base/json/json_reader.h"
#include "halvo_pluggable_ui/core/poll.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace halvo_pluggable_ui {
class SubmitGuard;
}

namespace halvo_pwd_manager {
class PwdApiClient;
class VaultConnectionManager;
} // namespace halvo_pwd_manager

namespace pwd_admin {

// "2026-03-05T09:07:00Z" -> "2026-03-05"; shorter texts whole.
QString agentVaultShortDate(const QString &text);

// The agents' requests for server-side secrets with a status filter and the
// decisions deny, once and five minutes (one by one or for all pending), and
// the provisioned secrets. Reloads every 5 s while shown; a tick is skipped
// while a reload runs, and only the latest reload started shows its result.
// One decision (single or bulk) runs at a time; its buttons wait meanwhile.
class AgentVaultBody final : public QWidget
{
    Q_OBJECT
public:
    using Json = halvo_base::Json;
    static constexpr std::chrono::milliseconds kRefreshInterval{5000};
    static constexpr char kNoVaultText[] =
        "No unlocked halvo-pwd vault. Open the Vaults plugin first and unlock one (any vault — the first "
        "authenticated connection is used).";

    explicit AgentVaultBody(halvo_pwd_manager::VaultConnectionManager *manager, QWidget *parent = nullptr);

    const QList<Json> &requests() const { return m_requests; }
    const QList<Json> &secrets() const { return m_secrets; }
    const std::optional<QString> &error() const { return m_error; }
    bool isLoading() const { return m_loading; }
    const QString &filter() const { return m_filter; }
    void setFilter(const QString &filter);
    void setSecretsExpanded(bool expanded);

    QCoro::Task<void> refresh();
    QCoro::Task<void> decide(QString id, QString decision);
    QCoro::Task<void> bulkDecide(QString decision);
    // What the periodic timer runs: nothing while a reload is under way.
    void tick();
    bool isDeciding() const;

private:
    QCoro::Task<void> load(const halvo_pluggable_ui::LoadTicket &load);
    void addDecisionButton(QPushButton *button, std::function<QCoro::Task<void>()> action);
    std::shared_ptr<halvo_pwd_manager::PwdApiClient> client() const;
    void rebuild();
    QWidget *requestCard(const Json &request, QWidget *parent);
    QWidget *secretRow(const Json &secret, QWidget *parent);
    QCoro::Task<void> markRotated(QString key);
    QCoro::Task<void> editSecretMeta(Json secret);

    QPointer<halvo_pwd_manager::VaultConnectionManager> m_manager;
    QList<Json> m_requests;
    QList<Json> m_secrets;
    // Whether the latest load that ended read the secrets: their count and
    // "none yet" stand only over a read.
    bool m_secretsRead = false;
    std::optional<QString> m_error;
    bool m_loading = false;
    QString m_filter = QStringLiteral("pending");
    bool m_secretsExpanded = false;
    halvo_pluggable_ui::Poll m_poll;
    halvo_pluggable_ui::SubmitGuard *m_decisions = nullptr;

    QLabel *m_secretsCount = nullptr;
    QLabel *m_secretsChevron = nullptr;
    QWidget *m_secretsList = nullptr;
    QList<QPushButton *> m_segments;
    QPushButton *m_refresh = nullptr;
    QWidget *m_bulkBar = nullptr;
    QLabel *m_bulkCount = nullptr;
    QPushButton *m_bulkDeny = nullptr;
    QPushButton *m_bulkAllow = nullptr;
    QStackedWidget *m_body = nullptr;
    QWidget *m_errorPage = nullptr;
    QLabel *m_errorText = nullptr;
    QLabel *m_emptyText = nullptr;
    QWidget *m_cards = nullptr;
    QVBoxLayout *m_cardColumn = nullptr;
};

} // namespace pwd_admin
