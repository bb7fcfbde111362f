/*
 * Runs the form that creates one grant, from loading the permissions to the finished request. The
 * constructor builds a progress page and a form page and starts the load one event loop turn
 * later; when the load ends, with or without an error, the form replaces the ring and the create
 * button is enabled. Submitting checks the input, copies it into locals and passes the creation to
 * a save helper with a failure handler. Coroutines here may outlive the dialog, so they check a
 * QPointer after waiting before they touch members. The free function at the end opens the dialog
 * and turns its exit code into a result or nothing.
 */
#include "grants_admin/views/grant_create_dialog.h"

#include "gateway_admin/views/gateway_view_helpers.h"
#include "grants_admin/models/grants_texts.h"
#include "grants_admin/services/grants_admin_service.h"
#include "halvo_base/time/local_zone.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_log_views/views/log_and_show_error.h"
#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/dialog_awaiter.h"
#include "halvo_pluggable_ui/views/kit/dialog_save.h"
#include "halvo_pluggable_ui/views/kit/submit_guard.h"
#include "halvo_pluggable_ui/views/kit/fitting_combo_box.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/progress_ring.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_pluggable_ui/core/page_ways.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace grants_admin {

using halvo_log::CaughtError;
using halvo_pluggable_ui::bubbleScheme;
using halvo_pluggable_ui::MaterialIcon;

namespace {

// The label starts empty and hidden. validate() sets its text before showing it, so a message
// appears only after a check has failed.
QLabel *createDialogError(QWidget *parent, const QString &name)
{
    QLabel *label = gateway_admin::gatewayText(QString(), parent, 12, bubbleScheme().error);
    label->setObjectName(name);
    label->hide();
    halvo_pluggable_ui::keepMessageRoom(label);
    return label;
}

} // namespace

// A key handed in is kept before any permission is loaded, so showForm() can select it even when
// the load fails.
GrantCreateDialog::GrantCreateDialog(std::optional<QString> permissionKey,
                                     std::shared_ptr<const GrantsAdminService> service,
                                     std::shared_ptr<platform::Clipboard> clipboard, QWidget *parent)
    : QDialog(parent)
    , m_service(std::move(service))
    , m_clipboard(std::move(clipboard))
    , m_chosenKey(std::move(permissionKey))
{
    setObjectName(u"grantCreateDialog"_qs);
    setWindowTitle(u"Create grant"_qs);
    setFixedWidth(480);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);
    column->addWidget(gateway_admin::gatewayHeading(u"Create grant"_qs, this));

    // The order of the pages matters: the ring is added first and gets index 0, the form gets
    // index 1, which showForm() selects by number.
    m_body = new QStackedWidget(this);
    auto *loading = new QWidget(m_body);
    loading->setObjectName(u"permissionsLoading"_qs);
    loading->setFixedHeight(120);
    auto *loadingRow = new QHBoxLayout(loading);
    auto *ring = new halvo_pluggable_ui::ProgressRing(28, 3.0, loading);
    ring->setColor(bubbleScheme().primary);
    loadingRow->addWidget(ring, 0, Qt::AlignCenter);
    m_body->addWidget(loading);

    auto *form = new QWidget(m_body);
    auto *fields = new QFormLayout(form);
    fields->setContentsMargins(0, 0, 0, 0);
    fields->setRowWrapPolicy(QFormLayout::WrapAllRows);
    fields->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

    // The field and its message share one layout, so the message appears directly below the field
    // within the same form row.
    auto *permissionBox = new QVBoxLayout;
    permissionBox->setSpacing(2);
    m_permission = new halvo_pluggable_ui::FittingComboBox(form);
    m_permission->setObjectName(u"grantPermission"_qs);
    m_permission->setPlaceholderText(u"Choose a permission"_qs);
    permissionBox->addWidget(m_permission);
    m_permissionError = createDialogError(form, u"permissionError"_qs);
    permissionBox->addWidget(m_permissionError);
    fields->addRow(u"Permission"_qs, permissionBox);

    m_type = new halvo_pluggable_ui::FittingComboBox(form);
    m_type->setObjectName(u"grantType"_qs);
    m_type->addItems(grantTypes());
    fields->addRow(u"Type"_qs, m_type);

    auto *valueBox = new QVBoxLayout;
    valueBox->setSpacing(2);
    m_value = new QLineEdit(form);
    m_value->setObjectName(u"grantValue"_qs);
    // The combo box shows its first item once filled, and the handler that updates this hint is
    // connected further down, so the hint for the first type has to be set by hand. The list of
    // types must not be empty.
    m_value->setPlaceholderText(grantValueHint(grantTypes().first()));
    valueBox->addWidget(m_value);
    m_valueError = createDialogError(form, u"valueError"_qs);
    valueBox->addWidget(m_valueError);
    halvo_pluggable_ui::dropMessageWhenEdited(m_value, m_valueError, [label = m_valueError] { label->hide(); });
    fields->addRow(u"Value"_qs, valueBox);

    m_reason = new QPlainTextEdit(form);
    m_reason->setObjectName(u"grantReason"_qs);
    // Tab moves on to the next field instead of putting a tab character into the reason.
    m_reason->setTabChangesFocus(true);
    // Two text lines plus 16 pixels for frame and margins: a line spacing of 17 gives a height of
    // 50.
    m_reason->setFixedHeight(m_reason->fontMetrics().lineSpacing() * 2 + 16);
    fields->addRow(u"Reason (optional)"_qs, m_reason);

    auto *expiryRow = new QHBoxLayout;
    m_expiryLabel = new QLabel(expiryLabel(std::nullopt), form);
    m_expiryLabel->setObjectName(u"expiryLabel"_qs);
    expiryRow->addWidget(m_expiryLabel, 1);
    auto *setExpiryButton = new QPushButton(
        halvo_pluggable_ui::materialQIcon(MaterialIcon("calendar_today"), bubbleScheme().primary, 18),
        u"Set expiry"_qs, form);
    setExpiryButton->setObjectName(u"setExpiry"_qs);
    setExpiryButton->setFlat(true);
    halvo_pluggable_ui::setTextColor(setExpiryButton, bubbleScheme().primary);
    expiryRow->addWidget(setExpiryButton);
    m_clearExpiry = halvo_pluggable_ui::makeIconButton(u"clearExpiry"_qs, MaterialIcon("clear"), u"Clear expiry"_qs,
                                                       QColor(), 20, form);
    // Hidden while there is no expiry to clear; setExpiry() shows it together with a date.
    m_clearExpiry->hide();
    expiryRow->addWidget(m_clearExpiry);
    fields->addRow(expiryRow);
    m_body->addWidget(form);
    column->addWidget(m_body);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(u"Cancel"_qs, this);
    m_cancel->setObjectName(u"createCancel"_qs);
    buttons->addWidget(m_cancel);
    m_create = halvo_pluggable_ui::makeFilledButton(u"createSubmit"_qs, MaterialIcon("add"), u"Create"_qs, this);
    m_create->setIcon(QIcon());
    // The text is emptied while saving. The minimum keeps the layout from shrinking the button
    // below 96 pixels when only the ring is left in it.
    m_create->setMinimumWidth(96);
    buttons->addWidget(m_create);
    column->addLayout(buttons);

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // submit() is a coroutine and a click handler cannot wait for it, so it runs detached.
    connect(m_create, &QPushButton::clicked, this, [this] { halvo_log::runDetached(submit()); });
    // The grant is created while the dialog stays; created, it closes, and a
    // failure shows over it with everything chosen and typed.
    m_save = new halvo_pluggable_ui::DialogSave(this);
    m_save->addControl(m_cancel);
    m_save->addControl(m_create);
    connect(m_save->guard(), &halvo_pluggable_ui::SubmitGuard::busyChanged, this, [this](bool busy) {
        // m_ring is a QPointer: it turns null when the ring is deleted, and deleting null does
        // nothing. The handler can therefore run for either state, also twice in a row, without
        // leaving a second ring behind.
        delete m_ring;
        m_create->setText(busy ? QString() : u"Create"_qs);
        if (!busy)
            return;
        auto *ring = new halvo_pluggable_ui::ProgressRing(16, 2.0, m_create);
        ring->setColor(bubbleScheme().onPrimary);
        // The ring is not in a layout, so it is centred by hand: in a button 96 wide it starts at
        // x = (96 - 16) / 2 = 40.
        ring->move((m_create->width() - 16) / 2, (m_create->height() - 16) / 2);
        ring->show();
        m_ring = ring;
    });
    // activated comes only from a choice by the user, unlike currentIndexChanged. Filling the box
    // and selecting an entry in showForm() therefore does not overwrite m_chosenKey.
    connect(m_permission, &QComboBox::activated, this, [this](int index) {
        m_chosenKey = m_permission->itemText(index);
        m_permissionError->hide();
    });
    connect(m_type, &QComboBox::currentTextChanged, this,
            [this](const QString &type) { m_value->setPlaceholderText(grantValueHint(type)); });
    connect(setExpiryButton, &QPushButton::clicked, this, [this] { openExpiryPicker(); });
    connect(m_clearExpiry, &QToolButton::clicked, this, [this] { setExpiry(std::nullopt); });
    // Stays disabled until showForm() has run, since before that there is no form to fill in.
    // submit() checks the loading flag as well, for callers that do not go through the button.
    m_create->setEnabled(false);
    // The first load on the next turn, once the view sits in its window,
    // where a failure can show its dialog.
    QTimer::singleShot(0, this, [this] { halvo_log::runDetached(loadPermissions()); });
}

GrantCreateDialog::~GrantCreateDialog() = default;

// The service is copied to a local so that it stays alive during the wait even if the dialog is
// destroyed. The error is stored and shown later because co_await is not allowed inside a catch
// block.
QCoro::Task<void> GrantCreateDialog::loadPermissions()
{
    QPointer<GrantCreateDialog> self(this);
    const auto service = m_service;
    std::optional<CaughtError> failure;
    QList<halvo_auth::PermissionInfo> permissions;
    try {
        permissions = co_await service->listPermissions();
    } catch (...) {
        failure = CaughtError::current();
    }
    // From here on members are used, so a dialog that was destroyed during the wait ends the
    // coroutine first.
    if (!self)
        co_return;
    m_loadingPermissions = false;
    m_permissions = permissions;
    // The first loaded key is only a default and never replaces a key that was handed in. After a
    // failed load the list is empty, and without a preset key nothing is chosen.
    if (!m_chosenKey && !m_permissions.isEmpty())
        m_chosenKey = m_permissions.first().key;
    // The form is shown before the error is reported, so the error dialog stands over a form
    // instead of over a ring that keeps turning.
    showForm();
    if (failure)
        co_await halvo_log_views::logAndShowError(this, m_clipboard, u"Failed to load permissions"_qs, *failure,
                                                  u"grants_admin.list_permissions"_qs);
}

// Fills the box from m_permissions and selects m_chosenKey. With the keys a and b loaded and x
// chosen, the box holds x, a, b with x selected; with b chosen it holds a, b with b selected.
void GrantCreateDialog::showForm()
{
    m_permission->clear();
    for (const halvo_auth::PermissionInfo &permission : m_permissions)
        m_permission->addItem(permission.key);
    if (m_chosenKey) {
        // findText compares the whole text and its case by default, so a key that differs only in
        // case counts as not found and gets its own entry.
        int index = m_permission->findText(*m_chosenKey);
        // A key that no registered permission has (a filter text) is kept
        // and sent as it is.
        if (index < 0) {
            m_permission->insertItem(0, *m_chosenKey);
            index = 0;
        }
        m_permission->setCurrentIndex(index);
    } else {
        // Index -1 means no selection, which lets the placeholder text show.
        m_permission->setCurrentIndex(-1);
    }
    m_body->setCurrentIndex(1);
    m_create->setEnabled(true);
    m_value->setFocus();
}

// The one place that changes m_expiry, so the date, its label and the clear button stay in step.
// Passing nothing removes the expiry.
void GrantCreateDialog::setExpiry(std::optional<QDate> date)
{
    m_expiry = date;
    m_expiryLabel->setText(expiryLabel(date));
    m_clearExpiry->setVisible(date.has_value());
}

HALVO_DIALOG_WAY({"expiryPicker", "page:grantCreateDialog", "setExpiry"});
// The returned pointer is valid only until the picker closes, because WA_DeleteOnClose deletes it
// then. The call does not wait: the chosen date arrives later through the accepted signal, and
// cancelling leaves m_expiry as it was.
QDialog *GrantCreateDialog::openExpiryPicker()
{
    const ExpiryRange range = expiryRange(halvo_base::currentLocalTime().date(), m_expiry);
    auto *picker = new QDialog(this);
    picker->setObjectName(u"expiryPicker"_qs);
    picker->setWindowTitle(u"Expiry date"_qs);
    picker->setAttribute(Qt::WA_DeleteOnClose);
    picker->setWindowModality(Qt::WindowModal);
    auto *column = new QVBoxLayout(picker);
    auto *calendar = new QCalendarWidget(picker);
    calendar->setObjectName(u"expiryCalendar"_qs);
    // The range is set before the selected date, so that the initial date is held against the
    // final limits.
    calendar->setDateRange(range.earliest, range.latest);
    calendar->setSelectedDate(range.initial);
    calendar->setGridVisible(false);
    column->addWidget(calendar);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, picker);
    column->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, picker, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, picker, &QDialog::reject);
    // A double click on a date, or Enter, accepts it without the OK button.
    connect(calendar, &QCalendarWidget::activated, picker, &QDialog::accept);
    // The calendar is read while accepted is being handled. The picker's deletion is deferred to
    // the event loop, so its child still exists at this point.
    connect(picker, &QDialog::accepted, this, [this, calendar] { setExpiry(calendar->selectedDate()); });
    picker->open();
    return picker;
}

// Both fields are checked without an early return, so that all messages appear in one go. A value
// of blanks only counts as empty, matching the trimming in submit().
bool GrantCreateDialog::validate()
{
    bool valid = true;
    if (!m_chosenKey || m_chosenKey->isEmpty()) {
        m_permissionError->setText(u"Choose a permission"_qs);
        m_permissionError->show();
        valid = false;
    } else {
        m_permissionError->hide();
    }
    if (m_value->text().trimmed().isEmpty()) {
        m_valueError->setText(u"Required"_qs);
        m_valueError->show();
        valid = false;
    } else {
        m_valueError->hide();
    }
    return valid;
}

HALVO_SUBMISSION_WAY("grants admin's grant");
QCoro::Task<void> GrantCreateDialog::submit()
{
    // The order matters: validate() changes the error labels, so it runs only when no save is
    // under way and the permissions have arrived.
    if (m_save->isSaving() || m_loadingPermissions || !validate())
        co_return;
    // validate() has just made sure that a key is present. The input is copied before the first
    // wait, so later edits in the form do not change what is sent or compared.
    const QString key = *m_chosenKey;
    const QString type = m_type->currentText().isEmpty() ? grantTypes().first() : m_type->currentText();
    const QString value = m_value->text().trimmed();
    const std::optional<QString> reason = filterValue(m_reason->toPlainText());
    // The picker yields a plain date; it becomes a point in time only here, and no date stays an
    // absent value.
    const std::optional<QDateTime> expiresAt = m_expiry ? std::optional(expiryTime(*m_expiry)) : std::nullopt;
    const auto service = m_service;
    QPointer<GrantCreateDialog> self(this);
    // Context for the error log: the key and the type, without the value or the reason.
    const halvo_base::Json extra{{"permission_key", key.toStdString()}, {"grant_type", type.toStdString()}};
    // The handler holds a QPointer instead of this, so a failure that arrives after the dialog is
    // gone shows nothing here.
    m_save->setFailureSink([self, extra](std::exception_ptr error) {
        if (self)
            halvo_log::runDetached(halvo_log_views::logAndShowError(
                self, self->m_clipboard, u"Failed to create grant"_qs, CaughtError::fromExceptionPtr(error),
                u"grants_admin.create_grant"_qs, std::nullopt, extra));
    });
    // The work takes copies of everything it needs, including m_creates, and does not capture the
    // dialog. A coroutine lambda reads its captures from the closure object, so that object has to
    // live until the task ends.
    co_await m_save->runHere([creates = m_creates, service, key, type, value, reason, expiresAt]() mutable -> QCoro::Task<void> {
        // The grants not revoked that hold every value sent (an expiry by
        // whether it has one, which the service may round). One that stood
        // before the create went out is another one, however recent; one
        // made since is the one a create that may have stored it made,
        // whatever the service's clock says.
        const auto matching = [service, key, type, value, reason, expiresAt]() -> QCoro::Task<QStringList> {
            QStringList ids;
            for (const halvo_auth::GrantInfo &grant : co_await service->listGrants(key)) {
                // The reasons are compared as optionals: an absent reason equals an absent one,
                // but not an empty string.
                if (grant.grantType == type && grant.grantValue == value && grant.reason == reason && !grant.revokedAt
                    && grant.expiresAt.has_value() == expiresAt.has_value())
                    ids.append(grant.id);
            }
            co_return ids;
        };
        // Handed over before run(), so that ids standing before the request can be told from later
        // ones: with a before and a, b afterwards, b is new.
        creates.readingBefore(matching);
        // The first argument identifies the create by its content. The separator keeps
        // neighbouring fields apart: without it, "ab" then "c" would read the same as "a" then
        // "bc". An absent reason and an empty one give the same text.
        co_await creates.run(
            QStringList{key, type, value, reason.value_or(QString()),
                        expiresAt ? expiresAt->toString(Qt::ISODate) : QString()}
                .join(QChar(0x1f)),
            [matching](halvo_pluggable_ui::CreateOnce::Earlier earlier) -> QCoro::Task<bool> {
                co_return earlier.anyNew(co_await matching());
            },
            [service, key, type, value, reason, expiresAt]() -> QCoro::Task<void> {
                co_await service->createGrant(key, type, value, reason, expiresAt);
            });
    });
}

bool GrantCreateDialog::isSubmitting() const
{
    return m_save->isSaving();
}

HALVO_DIALOG_WAY({"grantCreateDialog", "grants-browser", "newGrant"});
// The dialog belongs to the parent, which may destroy it during the wait, hence the guard before
// it is deleted. deleteLater lets any of the dialog's handlers still on the stack finish first.
QCoro::Task<std::optional<GrantCreateResult>> showGrantCreateDialog(QWidget *parent,
                                                                    std::optional<QString> permissionKey,
                                                                    std::shared_ptr<const GrantsAdminService> service,
                                                                    std::shared_ptr<platform::Clipboard> clipboard)
{
    auto *dialog = new GrantCreateDialog(std::move(permissionKey), std::move(service), std::move(clipboard), parent);
    dialog->setWindowModality(Qt::WindowModal);
    QPointer<QDialog> guard(dialog);
    dialog->open();
    const std::optional<int> result = co_await halvo_pluggable_ui::DialogFinished{dialog};
    if (guard)
        guard->deleteLater();
    // An empty optional is unequal to any code, so an end without a code counts like a cancel.
    if (result == QDialog::Accepted)
        co_return GrantCreateResult{};
    co_return std::nullopt;
}

} // namespace grants_admin
