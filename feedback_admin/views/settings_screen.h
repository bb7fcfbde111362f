#pragma once

#include "halvo_pluggable_ui/core/latest_load.h"
#include "halvo_pluggable_ui/views/kit/create_once.h"

#include "halvo_base/json/json_reader.h"

#include <QList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace halvo_pluggable_ui {
class LoadStateView;
class SubmitGuard;
}

namespace feedback_admin {

class FeedbackApiClient;

// The service's lists for the applications that send feedback: webhooks
// (each subscribed to "feedback.created") and allowed users (addresses or
// "@domain"; none means every address is accepted). Entries are only added
// and deleted. Loads both lists when it starts; a list that failed to load
// says so in its section, with "Try again", never as an empty list.
class FeedbackSettingsScreen : public QWidget
{
    Q_OBJECT
public:
    explicit FeedbackSettingsScreen(std::shared_ptr<const FeedbackApiClient> client, QWidget *parent = nullptr);

    void loadWebhooks();
    void loadAllowedUsers();
    QCoro::Task<void> addWebhook();
    QCoro::Task<void> addAllowedUser();
    QCoro::Task<void> deleteWebhook(qint64 id);
    QCoro::Task<void> deleteAllowedUser(qint64 id);

    // The entries of the last load; none while loading or after a failure.
    QList<halvo_base::Json> webhooks() const { return listed(m_webhooks); }
    QList<halvo_base::Json> allowedUsers() const { return listed(m_allowedUsers); }
    bool isLoadingWebhooks() const { return m_webhooks.isRunning(); }
    bool isLoadingAllowedUsers() const { return m_allowedUsers.isRunning(); }

signals:
    void stateChanged();

private:
    using Entries = halvo_pluggable_ui::LatestValue<QList<halvo_base::Json>>;
    static QList<halvo_base::Json> listed(const Entries &entries)
    {
        return entries.value() ? *entries.value() : QList<halvo_base::Json>();
    }
    void refreshWebhooks();
    void refreshAllowedUsers();

    std::shared_ptr<const FeedbackApiClient> m_client;
    // The adds of a webhook and of an allowed user.
    halvo_pluggable_ui::CreateOnce m_webhookCreates{this, u"feedback/webhooks"_qs};
    halvo_pluggable_ui::CreateOnce m_userCreates{this, u"feedback/allowed-users"_qs};
    // The rows' deletes: one at a time, each sent once.
    halvo_pluggable_ui::SubmitGuard *m_rowDeletes = nullptr;
    Entries m_webhooks;
    Entries m_allowedUsers;

    QLineEdit *m_hookAppId = nullptr;
    QLineEdit *m_hookUrl = nullptr;
    QLineEdit *m_userAppId = nullptr;
    QLineEdit *m_userPattern = nullptr;
    // Why the last add of a webhook, of an allowed user failed.
    QLabel *m_hookFailure = nullptr;
    QLabel *m_userFailure = nullptr;
    QVBoxLayout *m_hookRows = nullptr;
    QVBoxLayout *m_userRows = nullptr;
    halvo_pluggable_ui::LoadStateView *m_hookState = nullptr;
    halvo_pluggable_ui::LoadStateView *m_userState = nullptr;
};

} // namespace feedback_admin
