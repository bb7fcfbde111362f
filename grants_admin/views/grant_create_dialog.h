#pragma once

#include "halvo_pluggable_ui/views/kit/create_once.h"
#include "halvo_pluggable_ui/views/kit/dialog_save.h"

#include "halvo_auth/models/permission_info.h"

#include <QDate>
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QCalendarWidget;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace platform {
class Clipboard;
}

namespace grants_admin {

class GrantsAdminService;

// The dialog closed with a grant created.
struct GrantCreateResult
{
};

// "Create grant": a permission (preset to the key handed in, else the first
// loaded one), a grant type, a value, an optional reason and an optional
// expiry date. A failed creation keeps the dialog open with its input.
class GrantCreateDialog final : public QDialog
{
    Q_OBJECT
public:
    // After a create that may have stored the grant (see
    // halvo_pluggable_ui::CreateOnce), the same saved again, also in a
    // dialog opened again, looks in the permission's grants first.
    GrantCreateDialog(std::optional<QString> permissionKey, std::shared_ptr<const GrantsAdminService> service,
                      std::shared_ptr<platform::Clipboard> clipboard, QWidget *parent = nullptr);
    ~GrantCreateDialog() override;

    bool isLoadingPermissions() const { return m_loadingPermissions; }
    bool isSubmitting() const;
    const std::optional<QString> &chosenKey() const { return m_chosenKey; }
    const std::optional<QDate> &expiry() const { return m_expiry; }
    // Sets the expiry as the picker would (tests; the picker itself).
    void setExpiry(std::optional<QDate> date);
    // Opens the date picker: from tomorrow to 3650 days on.
    QDialog *openExpiryPicker();

    QCoro::Task<void> submit();

private:
    QCoro::Task<void> loadPermissions();
    void showForm();
    bool validate();

    std::shared_ptr<const GrantsAdminService> m_service;
    std::shared_ptr<platform::Clipboard> m_clipboard;
    halvo_pluggable_ui::CreateOnce m_creates{this, u"grants/grants"_qs};
    std::optional<QString> m_chosenKey;
    std::optional<QDate> m_expiry;
    QList<halvo_auth::PermissionInfo> m_permissions;
    bool m_loadingPermissions = true;
    halvo_pluggable_ui::DialogSave *m_save = nullptr;
    QPointer<QWidget> m_ring;
    QStackedWidget *m_body = nullptr;
    QComboBox *m_permission = nullptr;
    QLabel *m_permissionError = nullptr;
    QComboBox *m_type = nullptr;
    QLineEdit *m_value = nullptr;
    QLabel *m_valueError = nullptr;
    QPlainTextEdit *m_reason = nullptr;
    QLabel *m_expiryLabel = nullptr;
    QToolButton *m_clearExpiry = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_create = nullptr;
};

// Opens the dialog over `parent` (not blocking); completes with a result
// when a grant was created, with nothing when the dialog closed otherwise.
QCoro::Task<std::optional<GrantCreateResult>> showGrantCreateDialog(QWidget *parent,
                                                                    std::optional<QString> permissionKey,
                                                                    std::shared_ptr<const GrantsAdminService> service,
                                                                    std::shared_ptr<platform::Clipboard> clipboard);

} // namespace grants_admin
