#pragma once


#include "halvo_auth/models/grant_info.h"

#include "grants_admin/views/grants_list_screen.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QLineEdit;
class QPushButton;

namespace platform {
class Clipboard;
}

namespace halvo_pluggable_ui {
class SubmitGuard;
}

namespace grants_admin {

class GrantsAdminService;

// The permission grants, filtered by permission key and user (Enter in a
// filter, "Refresh", "Retry" or F5 reloads): revoke an active one, create a
// new one ("New grant"). Opened with a permission key, that key is the
// preset permission filter.
class GrantsListView final : public GrantsListScreen
{
    Q_OBJECT
public:
    GrantsListView(std::shared_ptr<const GrantsAdminService> service, std::optional<QString> presetPermissionKey,
                   std::shared_ptr<platform::Clipboard> clipboard, QWidget *parent = nullptr);
    ~GrantsListView() override;

    const QList<halvo_auth::GrantInfo> &grants() const { return m_grants; }
    QLineEdit *permissionFilter() const { return m_permissionFilter; }
    QLineEdit *userFilter() const { return m_userFilter; }

    QCoro::Task<void> load() override;
    QCoro::Task<void> revoke(halvo_auth::GrantInfo grant);
    QCoro::Task<void> createGrant();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QList<QWidget *> makeRows(QWidget *parent) override;
    QWidget *makeRow(const halvo_auth::GrantInfo &grant, QWidget *parent);
    void placeNewGrantButton();

    std::shared_ptr<const GrantsAdminService> m_service;
    // The revocations: one at a time, each sent once.
    halvo_pluggable_ui::SubmitGuard *m_revokes = nullptr;
    QList<halvo_auth::GrantInfo> m_grants;
    QLineEdit *m_permissionFilter = nullptr;
    QLineEdit *m_userFilter = nullptr;
    QPushButton *m_newGrant = nullptr;
};

} // namespace grants_admin
