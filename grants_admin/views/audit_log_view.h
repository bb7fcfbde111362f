#pragma once

#include "halvo_auth/models/audit_entry.h"

#include "grants_admin/views/grants_list_screen.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QComboBox;
class QLineEdit;

namespace platform {
class Clipboard;
}

namespace grants_admin {

class GrantsAdminService;

// The latest 100 entries of the authentication service's audit trail,
// filtered by action (reloads on choosing) and actor (reloads on Enter);
// each row expands to the entry's ids and detail.
class AuditLogView final : public GrantsListScreen
{
    Q_OBJECT
public:
    AuditLogView(std::shared_ptr<const GrantsAdminService> service, std::shared_ptr<platform::Clipboard> clipboard,
                 QWidget *parent = nullptr);
    ~AuditLogView() override;

    const QList<halvo_auth::AuditEntry> &entries() const { return m_entries; }
    QComboBox *actionFilter() const { return m_action; }
    QLineEdit *actorFilter() const { return m_actor; }

    QCoro::Task<void> load() override;

private:
    QList<QWidget *> makeRows(QWidget *parent) override;

    std::shared_ptr<const GrantsAdminService> m_service;
    QList<halvo_auth::AuditEntry> m_entries;
    QComboBox *m_action = nullptr;
    QLineEdit *m_actor = nullptr;
};

} // namespace grants_admin
