#pragma once

#include "halvo_pluggable_ui/views/kit/create_once.h"

#include "halvo_base/json/json_reader.h"

#include <QList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>

class QLineEdit;
class QVBoxLayout;

namespace feedback_admin {

class FeedbackApiClient;

// The service's lists for the applications that send feedback: webhooks
// (each subscribed to "feedback.created") and allowed users (addresses or
// "@domain"; none means every address is accepted). Entries are only added
// and deleted. Loads both lists when it starts; a failed load is silent.
class FeedbackSettingsScreen : public QWidget
{
    Q_OBJECT
public:
    explicit FeedbackSettingsScreen(std::shared_ptr<const FeedbackApiClient> client, QWidget *parent = nullptr);

    QCoro::Task<void> loadWebhooks();
    QCoro::Task<void> loadAllowedUsers();
    QCoro::Task<void> addWebhook();
    QCoro::Task<void> addAllowedUser();
    QCoro::Task<void> deleteWebhook(qint64 id);
    QCoro::Task<void> deleteAllowedUser(qint64 id);

    const QList<halvo_base::Json> &webhooks() const { return m_webhooks; }
    const QList<halvo_base::Json> &allowedUsers() const { return m_allowedUsers; }
    bool isLoadingWebhooks() const { return m_loadingWebhooks; }
    bool isLoadingAllowedUsers() const { return m_loadingAllowedUsers; }

signals:
    void stateChanged();

private:
    void refreshWebhooks();
    void refreshAllowedUsers();

    std::shared_ptr<const FeedbackApiClient> m_client;
    // The adds of a webhook and of an allowed user.
    halvo_pluggable_ui::CreateOnce m_webhookCreates{this, u"feedback/webhooks"_qs};
    halvo_pluggable_ui::CreateOnce m_userCreates{this, u"feedback/allowed-users"_qs};
    QList<halvo_base::Json> m_webhooks;
    QList<halvo_base::Json> m_allowedUsers;
    bool m_loadingWebhooks = true;
    bool m_loadingAllowedUsers = true;

    QLineEdit *m_hookAppId = nullptr;
    QLineEdit *m_hookUrl = nullptr;
    QLineEdit *m_userAppId = nullptr;
    QLineEdit *m_userPattern = nullptr;
    QVBoxLayout *m_hookRows = nullptr;
    QVBoxLayout *m_userRows = nullptr;
};

} // namespace feedback_admin
