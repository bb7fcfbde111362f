#pragma once

#include "halvo_pluggable_ui/views/kit/create_once.h"

#include "halvo_ai_kavra_app/users/models/kavra_user.h"
#include "halvo_ai_kavra_app/users/models/user_admin_rules.h"

#include <QSet>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QAbstractButton;
class QCheckBox;

namespace kavra_admin {
class KavraApiClient;
}
namespace platform {
class Clipboard;
}

namespace halvo_ai_kavra_app {

class UserFormField;
class UserSaveAction;

// What the user screens share: the fleet client, the coordinator and the
// clipboard of the error dialog's copy button.
struct UserScreenServices
{
    std::shared_ptr<const kavra_admin::KavraApiClient> client;
    QString machine = QStringLiteral("talvik");
    std::shared_ptr<platform::Clipboard> clipboard;
};

// Creates a user (no user given) or edits one: every field for an
// administrator, only the display name in self-service mode. Checks run on
// save; a save while one runs does nothing. Emits saved() after a
// successful save and closes.
class UserFormScreen final : public QWidget
{
    Q_OBJECT
public:
    UserFormScreen(UserScreenServices services, std::optional<KavraUser> user, bool selfService,
                   QWidget *parent = nullptr);

    bool creating() const { return !m_user.has_value(); }
    bool selfService() const { return m_selfService; }
    bool saving() const { return m_saving; }
    bool slugTouched() const { return m_slug.touched(); }
    QSet<QString> chosenRoles() const { return m_roles; }
    UserFormField *emailField() const { return m_email; }
    UserFormField *nameField() const { return m_name; }
    UserFormField *slugField() const { return m_slugField; }
    QCheckBox *roleBox(const QString &role) const;

    QCoro::Task<void> submit();

signals:
    void saved();

private:
    void onEmailChanged(const QString &email);
    void onSlugChanged(const QString &slug);
    bool runChecks();
    void setSaving(bool saving);

    UserScreenServices m_services;
    std::optional<KavraUser> m_user;
    bool m_selfService;
    SlugFollower m_slug;
    QSet<QString> m_roles;
    bool m_saving = false;
    // The creates of this form (see halvo_pluggable_ui::CreateOnce).
    halvo_pluggable_ui::CreateOnce m_creates{this, u"users"_qs};
    UserFormField *m_email = nullptr;
    UserFormField *m_name = nullptr;
    UserFormField *m_slugField = nullptr;
    QList<QCheckBox *> m_roleBoxes;
    UserSaveAction *m_save = nullptr;
};

// Sets a user's password (administrator, without the current one) or
// changes it with the current one. Passwords are sent exactly as typed and
// leave with the screen; they are never logged.
class PasswordResetScreen final : public QWidget
{
    Q_OBJECT
public:
    enum class PwMode { adminSet, change };

    PasswordResetScreen(UserScreenServices services, QString slug, QString displayName, QWidget *parent = nullptr);
    ~PasswordResetScreen() override;

    PwMode mode() const { return m_mode; }
    void setMode(PwMode mode);
    bool saving() const { return m_saving; }
    UserFormField *currentField() const { return m_current; }
    UserFormField *newField() const { return m_new; }
    UserFormField *confirmField() const { return m_confirm; }

    QCoro::Task<void> submit();

private:
    void setSaving(bool saving);

    UserScreenServices m_services;
    QString m_slug;
    PwMode m_mode = PwMode::adminSet;
    bool m_saving = false;
    QAbstractButton *m_setSegment = nullptr;
    QAbstractButton *m_changeSegment = nullptr;
    class QLabel *m_explanation = nullptr;
    UserFormField *m_current = nullptr;
    UserFormField *m_new = nullptr;
    UserFormField *m_confirm = nullptr;
    UserSaveAction *m_save = nullptr;
};

} // namespace halvo_ai_kavra_app
