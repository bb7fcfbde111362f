/*
 * Runs the save of a dialog or sheet as a coroutine and settles what follows it. Both ways to
 * start one wrap the caller's save in closingAfter and hand the result to the guard, which the
 * constructors also register as what keeps the dialog open. When the save returns, the wrapper
 * marks the typed text as saved, then runs the callback or closes the dialog or sheet. An
 * exception skips all of that and goes to the failure sink, which showFailureIn sets to a label.
 */
#include "halvo_pluggable_ui/views/kit/dialog_save.h"

#include "halvo_pluggable_ui/views/kit/back_steps.h"
#include "halvo_pluggable_ui/views/kit/bottom_sheet.h"
#include "halvo_pluggable_ui/views/kit/dialog_awaiter.h"
#include "halvo_pluggable_ui/views/kit/dialog_guard.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_pluggable_ui/views/kit/state_marks.h"
#include "halvo_pluggable_ui/views/kit/submit_guard.h"

#include "halvo_log/models/caught_error.h"
#include "halvo_log/services/error_reporter.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

namespace halvo_pluggable_ui {

void markTypedAsSaved(QWidget *dialog)
{
    // The search goes through all descendants, and the text recorded is what a field holds at this
    // moment, not when the save began.
    for (QWidget *field : dialog->findChildren<QWidget *>()) {
        if (auto *line = qobject_cast<QLineEdit *>(field))
            markAsSaved(line, line->text());
        else if (auto *plain = qobject_cast<QPlainTextEdit *>(field))
            markAsSaved(plain, plain->toPlainText());
        else if (auto *rich = qobject_cast<QTextEdit *>(field))
            markAsDropped(rich);
    }
}

namespace {

// The column (or row) of `layout` or of a layout in it that holds `widget`.
QBoxLayout *boxHolding(QLayout *layout, const QWidget *widget)
{
    // This also ends the recursion: an item that is a widget or a spacer has no layout.
    if (!layout)
        return nullptr;
    for (int at = 0; at < layout->count(); ++at) {
        QLayoutItem *item = layout->itemAt(at);
        // A grid or form layout gives null here, as it has no last place to move to.
        if (item->widget() == widget)
            return qobject_cast<QBoxLayout *>(layout);
        if (QBoxLayout *inner = boxHolding(item->layout(), widget))
            return inner;
    }
    return nullptr;
}

// The line goes last in the column that holds it, under the dialog's
// buttons: a failure longer than its room grows the dialog below everything
// the user pointed at, so that nothing moves.
void placeLast(QWidget *line)
{
    QWidget *holder = line->parentWidget();
    QBoxLayout *box = holder ? boxHolding(holder->layout(), line) : nullptr;
    if (!box || box->direction() != QBoxLayout::TopToBottom || box->itemAt(box->count() - 1)->widget() == line)
        return;
    // A column of fields, line, buttons becomes fields, buttons, line. The line keeps its parent
    // throughout.
    box->removeWidget(line);
    box->addWidget(line);
}

} // namespace

DialogSave::DialogSave(QWidget *dialog)
    : QObject(dialog)
    , m_dialog(dialog)
    , m_guard(new SubmitGuard(this))
{
    keepOpenWhileSaving(dialog, m_guard);
}

// The form's guard is not owned here, so it must live as long as this object is used.
DialogSave::DialogSave(QWidget *dialog, SubmitGuard *formGuard)
    : QObject(dialog)
    , m_dialog(dialog)
    , m_guard(formGuard)
{
    keepOpenWhileSaving(dialog, m_guard);
}

void DialogSave::addControl(QWidget *control)
{
    m_guard->addControl(control);
}

void DialogSave::addButton(QAbstractButton *button, const QString &busyText)
{
    m_guard->addButton(button, busyText);
    // Only the first button is remembered as the one to hold in place; later ones still go to the
    // guard.
    if (!m_button)
        m_button = button;
}

void DialogSave::setFailureSink(FailureSink sink)
{
    m_guard->setErrorSink(std::move(sink));
}

void DialogSave::showFailureIn(QLabel *line, std::function<QString(std::exception_ptr failure)> words)
{
    placeLast(line);
    keepMessageRoom(line, 2);
    // Read as what it is wherever failures are looked for.
    markAsFailureDisplay(line);
    // The sink lives with the guard, which may be a form's own, so it must not count on the line
    // or this object still being there.
    QPointer<QLabel> shown(line);
    QPointer<DialogSave> self(this);
    setFailureSink([shown, self, words = std::move(words)](std::exception_ptr failure) {
        // The words come before the check of the line, so that a failure is logged even when the
        // line is gone.
        const QString text = words(failure);
        if (!shown)
            return;
        const auto showIt = [&] {
            shown->setText(text);
            shown->show();
        };
        // A dialog grows to it, holding the pressed button; a sheet fits
        // its content itself.
        // (A form's own guard holds the form's submit button.)
        QAbstractButton *pressed = !self ? nullptr : self->m_button ? self->m_button.data() : self->m_guard->firstButton();
        if (qobject_cast<QDialog *>(shown->window()))
            showHoldingPlace(pressed ? static_cast<QWidget *>(pressed) : shown.data(), showIt, shown);
        else
            showIt();
    });
    // With the line as context the connection ends with it.
    connect(m_guard, &SubmitGuard::busyChanged, line, [line](bool busy) {
        if (busy)
            line->hide();
    });
}

void DialogSave::showFailureIn(QLabel *line, const QString &prefix, const QString &source,
                               platform::Language language)
{
    showFailureIn(line, [prefix, source, language](std::exception_ptr failure) {
        return prefix
               + halvo_log::reportedFailure(halvo_log::CaughtError::fromExceptionPtr(failure), source, {}, language);
    });
}

bool DialogSave::run(std::function<QCoro::Task<void>()> save, std::function<void()> saved)
{
    return m_guard->run(closingAfter(std::move(save), std::move(saved)));
}

QCoro::Task<bool> DialogSave::runHere(std::function<QCoro::Task<void>()> save, std::function<void()> saved)
{
    return m_guard->runHere(closingAfter(std::move(save), std::move(saved)));
}

std::function<QCoro::Task<void>()> DialogSave::closingAfter(std::function<QCoro::Task<void>()> save,
                                                            std::function<void()> saved)
{
    // The captures live in this function object, not in the coroutine's frame, so it must be kept
    // until the task ends.
    return [this, save = std::move(save), saved = std::move(saved)]() -> QCoro::Task<void> {
        // Taken before the wait, because the dialog can be destroyed during it; afterwards members
        // are touched only if this is still set.
        QPointer self(this);
        co_await save();
        if (!self)
            co_return;
        // Comes before the callback, which may delete the dialog.
        markTypedAsSaved(m_dialog);
        if (saved) {
            saved();
        } else if (auto *dialog = qobject_cast<QDialog *>(m_dialog)) {
            dialog->accept();
        } else if (BottomSheet *sheet = BottomSheet::of(m_dialog)) {
            sheet->close();
        }
    };
}

bool DialogSave::isSaving() const
{
    return m_guard->isBusy();
}

} // namespace halvo_pluggable_ui
