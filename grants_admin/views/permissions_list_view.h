#pragma once

#include "halvo_auth/models/permission_info.h"

#include "grants_admin/views/grants_list_screen.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace platform {
class Clipboard;
}

namespace grants_admin {

class GrantsAdminService;

// The authentication service's permission registry: key, tier, description
// and registering service per row; a row's click hands its permission to
// `onSelect`. Loads when shown, on "Retry" and on pull (F5 in the list).
class PermissionsListView final : public GrantsListScreen
{
    Q_OBJECT
public:
    using OnSelect = std::function<void(const halvo_auth::PermissionInfo &)>;

    PermissionsListView(std::shared_ptr<const GrantsAdminService> service, OnSelect onSelect,
                        std::shared_ptr<platform::Clipboard> clipboard, QWidget *parent = nullptr);
    ~PermissionsListView() override;

    const QList<halvo_auth::PermissionInfo> &permissions() const { return m_permissions; }

    QCoro::Task<void> load() override;

private:
    QList<QWidget *> makeRows(QWidget *parent) override;
    QWidget *makeRow(const halvo_auth::PermissionInfo &permission, QWidget *parent);

    std::shared_ptr<const GrantsAdminService> m_service;
    OnSelect m_onSelect;
    QList<halvo_auth::PermissionInfo> m_permissions;
};

} // namespace grants_admin
