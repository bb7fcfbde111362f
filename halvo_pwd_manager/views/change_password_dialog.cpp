/*
 * Asks for the current and a new master password and has the change carried out while the dialog
 * stays open. show() opens it and answers true only if it was accepted. submit() checks the
 * fields, then hands the work to a DialogSave, whose guard switches the busy look on and off and
 * whose failure sink turns exceptions into the message under the fields. Both controllers belong
 * to the caller and may be deleted at any time: the dialog then closes as cancelled, and the
 * running work looks at its pointers again after waiting.
 */
#include "halvo_pwd_manager/views/change_password_dialog.h"

#include "halvo_pwd_manager/crypto/crypto_errors.h"
#include "halvo_pwd_manager/state/pwd_auth_controller.h"
#include "halvo_pwd_manager/state/vault_controller.h"
#include "halvo_pwd_manager/views/entropy_meter.h"
#include "halvo_pwd_manager/views/vault_dialog_parts.h"

#include "halvo_log/services/detached_task.h"
#include "halvo_pluggable_ui/views/kit/css_color.h"
#include "halvo_pluggable_ui/views/kit/dialog_awaiter.h"
#include "halvo_pluggable_ui/views/kit/dialog_save.h"
#include "halvo_pluggable_ui/views/kit/submit_guard.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_pluggable_ui/views/kit/progress_ring.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/shell/shell_style.h"
#include "halvo_pluggable_ui/core/page_ways.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace halvo_pwd_manager {

using halvo_pluggable_ui::cssColor;
using halvo_pluggable_ui::MaterialIcon;

namespace {

// A password line with an eye button that shows or hides it.
QLineEdit *secretLine(const QString &objectName, const QString &placeholder, bool withEye, QWidget *parent)
{
    auto *line = new QLineEdit(parent);
    line->setObjectName(objectName);
    line->setPlaceholderText(placeholder);
    line->setAccessibleName(placeholder);
    line->setEchoMode(QLineEdit::Password);
    line->setMinimumHeight(40);
    if (withEye) {
        // The action belongs to the line edit, so the pointers captured by the handler below stay
        // valid as long as it can be triggered.
        QAction *eye = line->addAction(halvo_pluggable_ui::materialQIcon(MaterialIcon("visibility"), {}, 20),
                                       QLineEdit::TrailingPosition);
        eye->setObjectName(objectName + u"Eye"_qs);
        eye->setToolTip(u"Show"_qs);
        QObject::connect(eye, &QAction::triggered, line, [line, eye] {
            // Names the state after the click: a line that is masked now is about to be shown, and
            // so gets the crossed-out eye and the tooltip "Hide".
            const bool shown = line->echoMode() == QLineEdit::Password;
            line->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
            eye->setIcon(halvo_pluggable_ui::materialQIcon(
                shown ? MaterialIcon("visibility_off") : MaterialIcon("visibility"), {}, 20));
            eye->setToolTip(shown ? u"Hide"_qs : u"Show"_qs);
        });
    }
    return line;
}

// The service did not take the current password.
struct PasswordNotChanged : std::exception
{
};

} // namespace

// Builds the whole dialog and wires it up. The controllers must be alive here, but may go later,
// since destroyed() of either one closes the dialog.
ChangePasswordDialog::ChangePasswordDialog(PwdAuthController &auth, VaultController &vault, QWidget *parent)
    : QDialog(parent)
    , m_auth(&auth)
    , m_vault(&vault)
{
    // The vault this dialog changes is gone: nothing is left to change.
    const auto gone = [this] { QDialog::reject(); };
    // With the dialog as context, these connections end with it, so a controller that outlives the
    // dialog calls nothing. The lambda names QDialog's own reject(), which skips any override.
    connect(&auth, &QObject::destroyed, this, gone);
    connect(&vault, &QObject::destroyed, this, gone);
    setObjectName(u"changePasswordDialog"_qs);
    setWindowTitle(u"Change Master Password"_qs);
    const auto &scheme = halvo_pluggable_ui::shellScheme();

    QVBoxLayout *layout = vaultDialogColumn(this);

    auto *titleRow = new QHBoxLayout();
    auto *icon = new QLabel(this);
    icon->setPixmap(halvo_pluggable_ui::materialQIcon(MaterialIcon("lock_reset"), scheme.primary, 24).pixmap(24, 24));
    titleRow->addWidget(icon);
    titleRow->addWidget(vaultDialogTitle(u"Change Master Password"_qs, this), 1);
    layout->addLayout(titleRow);

    auto *content = new QWidget(this);
    content->setFixedWidth(420);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    m_current = secretLine(u"currentPassword"_qs, u"Current Password"_qs, true, content);
    m_new = secretLine(u"newPassword"_qs, u"New Password"_qs, true, content);
    m_meter = new EntropyMeter({}, content);
    m_meter->hide();
    m_confirm = secretLine(u"confirmPassword"_qs, u"Confirm New Password"_qs, false, content);
    m_message = new QLabel(content);
    m_message->setObjectName(u"changePasswordMessage"_qs);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setStyleSheet(u"color: %1;"_qs.arg(cssColor(scheme.error)));
    m_message->hide();
    // Each field keeps its name above it once it is filled.
    const auto addField = [&](const QString &label, QLineEdit *line) {
        auto *name = new QLabel(label, content);
        name->setBuddy(line);
        name->setStyleSheet(u"color: %1;"_qs.arg(cssColor(scheme.onSurfaceVariant)));
        column->addSpacing(2);
        column->addWidget(name);
        column->addWidget(line);
    };
    column->setSpacing(4);
    addField(u"Current Password"_qs, m_current);
    addField(u"New Password"_qs, m_new);
    column->addWidget(m_meter);
    addField(u"Confirm New Password"_qs, m_confirm);
    column->addSpacing(6);
    column->addWidget(m_message);
    // The strength under the new password and the message under the fields
    // keep their room: nothing below them moves when they show.
    halvo_pluggable_ui::keepMessageRoom(m_meter);
    halvo_pluggable_ui::keepMessageRoom(m_message, 2);
    layout->addWidget(content);

    // textChanged also fires for text set by code, so the meter is right however the field was
    // filled. The message below listens to textEdited, which only the user's own editing emits.
    connect(m_new, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_meter->setText(text);
        m_meter->setVisible(!text.isEmpty());
    });
    // The message is about what was typed: it goes when a field changes.
    for (QLineEdit *line : {m_current, m_new, m_confirm})
        connect(line, &QLineEdit::textEdited, this, [this] { setMessage({}); });

    auto *actions = new QHBoxLayout();
    actions->addStretch(1);
    m_cancel = vaultTextButton(u"changePasswordCancel"_qs, u"Cancel"_qs, this);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    // The filled button shows a small progress ring instead of its label
    // while the change runs.
    m_changeFace = new QStackedWidget(this);
    m_change = halvo_pluggable_ui::makeFilledButton(u"changePasswordSubmit"_qs, MaterialIcon("lock_reset"),
                                                    u"Change Password"_qs, m_changeFace);
    // As the default button it also answers to Return pressed in one of the fields.
    m_change->setDefault(true);
    connect(m_change, &QPushButton::clicked, this, [this] { halvo_log::runDetached(submit()); });
    auto *busyFace = new QWidget(m_changeFace);
    busyFace->setStyleSheet(u"background: %1; border-radius: 20px;"_qs.arg(cssColor(scheme.primary)));
    auto *busyRow = new QHBoxLayout(busyFace);
    auto *ring = new halvo_pluggable_ui::ProgressRing(18, 2.0, busyFace);
    ring->setObjectName(u"changePasswordProgress"_qs);
    ring->setColor(scheme.onPrimary);
    busyRow->addStretch(1);
    busyRow->addWidget(ring);
    busyRow->addStretch(1);
    // The order fixes the indices that setBusy() uses: 0 is the button, 1 the progress ring.
    m_changeFace->addWidget(m_change);
    m_changeFace->addWidget(busyFace);
    // The size is fixed to the button's hint but at least 160x40, so a hint of 190x38 gives
    // 190x40. Swapping the faces then doesn't shift the row.
    m_changeFace->setFixedSize(m_change->sizeHint().expandedTo(QSize(160, 40)));
    actions->addWidget(m_cancel);
    actions->addWidget(m_changeFace);
    layout->addLayout(actions);
    // The change runs while the dialog stays; leaving meanwhile says that it
    // goes on.
    m_save = new halvo_pluggable_ui::DialogSave(this);
    connect(m_save->guard(), &halvo_pluggable_ui::SubmitGuard::busyChanged, this, &ChangePasswordDialog::setBusy);
    // Receives what the work in submit() threw. PasswordNotChanged derives from std::exception, so
    // its handler must stand first, or the general one would catch it and the hint about the
    // current password would be lost.
    m_save->setFailureSink([this](std::exception_ptr failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const PasswordNotChanged &) {
            setMessage(u"Failed to change password. Check your current password."_qs);
        } catch (const std::exception &error) {
            setMessage(shownPwdFailure(error, u"pwd.change_password"_qs));
        }
    });
}

bool ChangePasswordDialog::isBusy() const
{
    return m_save->isSaving();
}

QString ChangePasswordDialog::message() const
{
    // Asks for visibility relative to the dialog, so a message counts even while the dialog itself
    // isn't on screen.
    return m_message->isVisibleTo(this) ? m_message->text() : QString();
}

void ChangePasswordDialog::setMessage(const QString &text)
{
    m_message->setText(text);
    m_message->setVisible(!text.isEmpty());
}

void ChangePasswordDialog::setBusy(bool busy)
{
    // Cancel and submit are locked for the time of the change, so neither can be clicked twice or
    // in between.
    m_cancel->setEnabled(!busy);
    m_change->setEnabled(!busy);
    m_changeFace->setCurrentIndex(busy ? 1 : 0);
}

// The checks run from the cheapest to the one that needs the vault, and the first that fails sets
// the message and ends the attempt. Until runHere() nothing waits, so a caller sees the message or
// the busy state at once.
QCoro::Task<void> ChangePasswordDialog::submit()
{
    // The click handler is not the only caller, so a disabled button isn't enough to keep a second
    // change from starting beside the first.
    if (isBusy())
        co_return;
    const QString current = m_current->text();
    const QString fresh = m_new->text();
    // The confirmation isn't looked at here: left empty beside a filled new password, it is
    // reported as a mismatch below.
    if (current.isEmpty() || fresh.isEmpty()) {
        setMessage(u"All fields are required"_qs);
        co_return;
    }
    if (fresh != m_confirm->text()) {
        setMessage(u"New passwords do not match"_qs);
        co_return;
    }
    // size() counts UTF-16 units, so a character outside the basic plane, such as many emoji,
    // counts as two.
    if (fresh.size() < kMinimumLength) {
        setMessage(u"New password must be at least 8 characters"_qs);
        co_return;
    }
    if (!m_auth || !m_vault)
        co_return;
    setMessage({});
    // The work below dereferences the vault, which is null until one has been loaded.
    if (!m_vault->vault()) {
        setMessage(u"No vault loaded"_qs);
        co_return;
    }
    // The work captures copies of the guarded pointers and the typed texts rather than the dialog,
    // so it doesn't touch the fields, and edits made meanwhile don't affect it.
    co_await m_save->runHere([auth = m_auth, vault = m_vault, current, fresh]() -> QCoro::Task<void> {
        const bool changed = co_await auth->changeMasterPassword(current, fresh, *vault->vault());
        // A plain "no" is turned into an exception so that it takes the same way as other
        // failures; returning normally would count as success.
        if (!changed)
            throw PasswordNotChanged();
        // The controllers go with their connection: the dialog then closes.
        if (!auth || !vault)
            co_return;
        // Fetches the vault again so that its local version matches the one on the service. If the
        // session was locked meanwhile there are no keys, and the reload is left out while the
        // change itself stands.
        if (const DerivedKeysPtr keys = auth->unlockedKeys())
            co_await vault->loadVault(keys);
    });
}

HALVO_DIALOG_WAY({"changePasswordDialog", "page:vaultSettingsDialog", "masterPasswordTile"});
// The awaited answer for callers. The dialog is a child of the context and can be deleted with it
// during the wait, hence the QPointer.
QCoro::Task<bool> ChangePasswordDialog::show(QWidget *context, PwdAuthController &auth, VaultController &vault)
{
    QPointer dialog = new ChangePasswordDialog(auth, vault, context);
    dialog->setModal(true);
    dialog->QDialog::open();
    const std::optional<int> result = co_await halvo_pluggable_ui::DialogFinished{dialog.data()};
    // Deletion is deferred, because the dialog may still be in the middle of handling the signal
    // that finished it.
    if (dialog)
        dialog->deleteLater();
    // An empty result compares unequal to Accepted, so a dialog that went without a result also
    // answers false.
    co_return result == QDialog::Accepted;
}

} // namespace halvo_pwd_manager
