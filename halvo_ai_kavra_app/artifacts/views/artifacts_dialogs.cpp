/*
 * Builds the planning dialogs from a shared skeleton and turns the user's answer into a coroutine
 * result. A shared helper makes the dialog with its heading and hands back the column, which the
 * public functions then fill with text, fields and buttons. They open the dialog without blocking
 * and suspend until it has finished. The dialog can vanish with its parent window during that
 * wait, so it is held in a QPointer that is checked again before the dialog is read or deleted.
 */
#include "halvo_ai_kavra_app/artifacts/views/artifacts_dialogs.h"
#include "halvo_pluggable_ui/views/kit/state_marks.h"
#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_log/models/caught_error.h"
#include "halvo_log/services/error_reporter.h"
#include "halvo_pluggable_ui/views/kit/dialog_save.h"
#include "halvo_pluggable_ui/views/kit/back_steps.h"
#include "halvo_ai_kavra_app/artifacts/views/planning_style.h"

#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/dialog_awaiter.h"
#include "halvo_pluggable_ui/core/page_ways.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace halvo_ai_kavra_app::artifacts {

namespace {

// Hands back the layout through `column`, with the heading already in it, so whatever the caller
// adds lands below. The dialog is a child of the parent's top-level window and goes with it;
// otherwise the caller has to delete it. A null parent gives a dialog without an owner.
QDialog *planningDialog(QWidget *parent, const QString &objectName, const QString &title, QVBoxLayout *&column)
{
    auto *dialog = new QDialog(parent ? parent->window() : nullptr);
    dialog->setObjectName(objectName);
    dialog->setWindowTitle(title);
    // Closing must not delete the dialog: askText still reads its field after the wait, and the
    // callers call deleteLater() themselves.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(14);
    auto *heading = new QLabel(title, dialog);
    heading->setObjectName(u"dialogTitle"_s);
    // Titles can hold any characters. Without this, QLabel would guess the format and could render
    // something like <b> as markup.
    heading->setTextFormat(Qt::PlainText);
    QFont font = heading->font();
    font.setPixelSize(20);
    heading->setFont(font);
    column->addWidget(heading);
    return dialog;
}

QLabel *planningDialogText(const QString &text, QWidget *dialog)
{
    auto *body = new QLabel(text, dialog);
    body->setObjectName(u"dialogText"_s);
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    // A word-wrapping label has no natural width of its own, so this keeps short dialogs from
    // collapsing into a narrow column.
    body->setMinimumWidth(340);
    body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return body;
}

} // namespace

HALVO_DIALOG_WAY({"messageDialog", "anywhere", ""});
QCoro::Task<void> showMessageDialog(QWidget *parent, QString title, QString text)
{
    QVBoxLayout *column = nullptr;
    // The window can be destroyed while the coroutine is suspended, taking the dialog with it; the
    // pointer then reads null and the cleanup below is skipped.
    QPointer<QDialog> dialog = planningDialog(parent, u"messageDialog"_s, title, column);
    QLabel *said = planningDialogText(text, dialog);
    halvo_pluggable_ui::markAsFailureDisplay(said);
    column->addWidget(said);
    auto *buttons = new QDialogButtonBox(dialog);
    buttons->addButton(u"OK"_s, QDialogButtonBox::AcceptRole)->setObjectName(u"dialogOk"_s);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    column->addWidget(buttons);
    dialog->open();
    co_await halvo_pluggable_ui::DialogFinished{dialog.data()};
    if (dialog)
        dialog->deleteLater();
}

// Leaves destructive off and confirmColor unset, so askConfirmation gives the confirm button no
// style of its own.
ConfirmLook hierarchyWarnLook()
{
    ConfirmLook look;
    look.icon = halvo_pluggable_ui::MaterialIcon("warning");
    look.iconColor = QColor::fromRgba(0xFFCA8A04);
    look.cancelIsDefault = true;
    return look;
}

// Sets confirmColor instead of destructive: the button gets this exact red rather than the
// scheme's error colour.
ConfirmLook hierarchyBlockLook()
{
    ConfirmLook look;
    look.icon = halvo_pluggable_ui::MaterialIcon("block");
    look.iconColor = QColor::fromRgba(0xFFDC2626);
    look.confirmColor = QColor::fromRgba(0xFFD32F2F);
    look.cancelIsDefault = true;
    return look;
}

// Not a coroutine itself: it returns the other overload's task. The strings are moved into
// by-value parameters, which that coroutine keeps in its own frame, so nothing here has to outlive
// the call.
QCoro::Task<bool> askConfirmation(QWidget *parent, QString title, QString text, QString cancelLabel,
                                  QString confirmLabel, bool destructive)
{
    ConfirmLook look;
    look.destructive = destructive;
    return askConfirmation(parent, std::move(title), std::move(text), std::move(cancelLabel), std::move(confirmLabel),
                           look);
}

HALVO_DIALOG_WAY({"confirmDialog", "anywhere", ""});
QCoro::Task<bool> askConfirmation(QWidget *parent, QString title, QString text, QString cancelLabel,
                                  QString confirmLabel, ConfirmLook look)
{
    QVBoxLayout *column = nullptr;
    QPointer<QDialog> dialog = planningDialog(parent, u"confirmDialog"_s, title, column);
    if (look.icon) {
        QLabel *icon = planningIcon(*look.icon, look.iconColor, 32, dialog);
        icon->setObjectName(u"dialogIcon"_s);
        // The heading is already in the column, so index 0 is what puts the icon above it.
        column->insertWidget(0, icon, 0, Qt::AlignLeft);
    }
    column->addWidget(planningDialogText(text, dialog));
    auto *buttons = new QDialogButtonBox(dialog);
    QPushButton *cancel = buttons->addButton(cancelLabel, QDialogButtonBox::RejectRole);
    cancel->setObjectName(u"dialogCancel"_s);
    QPushButton *confirm = buttons->addButton(confirmLabel, QDialogButtonBox::AcceptRole);
    confirm->setObjectName(u"dialogConfirm"_s);
    // Return on no button chooses cancel; on a focused button it presses it.
    if (look.destructive || look.cancelIsDefault)
        halvo_pluggable_ui::makeSafeAnswerDefault(cancel);
    // An explicit confirmColor wins over the error colour of a destructive question. The block
    // look, for example, has destructive off but a valid colour, so the style sheet gets #d32f2f.
    if (look.destructive || look.confirmColor.isValid()) {
        const QColor color =
            look.confirmColor.isValid() ? look.confirmColor : halvo_pluggable_ui::lightColorScheme().error;
        confirm->setStyleSheet(u"QPushButton { color: %1; font-weight: 600; }"_s.arg(color.name()));
    }
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    column->addWidget(buttons);
    dialog->open();
    const std::optional<int> result = co_await halvo_pluggable_ui::DialogFinished{dialog.data()};
    if (dialog)
        dialog->deleteLater();
    // An empty result compares unequal to Accepted, so a dialog that ended without an answer
    // counts as not confirmed.
    co_return result == QDialog::Accepted;
}

HALVO_DIALOG_WAY({"textDialog", "anywhere", ""});
// The outcome is read from the field once the dialog has finished, not passed along by the
// buttons. Cancelling gives nullopt, whereas confirming an empty field gives an engaged but empty
// string; callers have to tell the two apart.
QCoro::Task<std::optional<QString>> askText(QWidget *parent, QString title, QString label, QString hint,
                                            QString cancelLabel, QString confirmLabel,
                                            std::function<QCoro::Task<void>(QString)> store, QString failedText,
                                            QString source)
{
    QVBoxLayout *column = nullptr;
    QPointer<QDialog> dialog = planningDialog(parent, u"textDialog"_s, title, column);
    auto *caption = new QLabel(label, dialog);
    caption->setTextFormat(Qt::PlainText);
    column->addWidget(caption);
    auto *field = new QLineEdit(dialog);
    field->setObjectName(u"dialogField"_s);
    field->setPlaceholderText(hint);
    field->setAccessibleName(label);
    field->setMinimumWidth(340);
    column->addWidget(field);
    auto *buttons = new QDialogButtonBox(dialog);
    QPushButton *cancel = buttons->addButton(cancelLabel, QDialogButtonBox::RejectRole);
    cancel->setObjectName(u"dialogCancel"_s);
    QPushButton *confirm = buttons->addButton(confirmLabel, QDialogButtonBox::AcceptRole);
    confirm->setObjectName(u"dialogConfirm"_s);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // Without a store, confirming closes the dialog at once. With one, the accepted signal starts
    // the save instead, so the dialog can stay open while it runs or after it failed.
    if (!store) {
        QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    } else {
        auto *failure = new QLabel(dialog);
        failure->setObjectName(u"dialogFailure"_s);
        failure->setTextFormat(Qt::PlainText);
        failure->setWordWrap(true);
        // Held to the field's minimum of 340 pixels, so a long failure wraps instead of widening
        // the dialog.
        failure->setMaximumWidth(field->minimumWidth());
        failure->setStyleSheet(u"color: %1;"_s.arg(halvo_pluggable_ui::bubbleScheme().error.name()));
        failure->hide();
        column->addWidget(failure);
        auto *saving = new halvo_pluggable_ui::DialogSave(dialog);
        saving->addControl(field);
        saving->addControl(cancel);
        saving->addButton(confirm, confirmLabel + u"…"_s);
        // failedText and source are copied into the callback, since it runs later, when a save has
        // failed.
        saving->showFailureIn(failure, [failedText, source](std::exception_ptr error) {
            return halvo_log::reportedFailure(halvo_log::CaughtError::fromExceptionPtr(error), source, failedText);
        });
        // The store and the trimmed text are captured by value, so editing the field afterwards
        // cannot change what is being stored.
        QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, [dialog, saving, field, store] {
            // Nothing to store: confirmed as it is.
            const QString text = field->text().trimmed();
            if (text.isEmpty())
                dialog->accept();
            else
                saving->run([store, text] { return store(text); });
        });
    }
    // Added last although created earlier, so that the failure label sits between the field and
    // the buttons.
    column->addWidget(buttons);
    field->setFocus();
    dialog->open();
    const std::optional<int> result = co_await halvo_pluggable_ui::DialogFinished{dialog.data()};
    std::optional<QString> text;
    // The field is a child of the dialog, so it may be read only while the dialog exists. Input of
    // "  Plan A " is returned as "Plan A".
    if (dialog) {
        if (result == QDialog::Accepted)
            text = field->text().trimmed();
        dialog->deleteLater();
    }
    co_return text;
}

} // namespace halvo_ai_kavra_app::artifacts
