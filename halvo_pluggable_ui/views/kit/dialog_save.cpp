#include "halvo_pluggable_ui/views/kit/dialog_save.h"

#include "halvo_pluggable_ui/views/kit/back_steps.h"
#include "halvo_pluggable_ui/views/kit/bottom_sheet.h"
#include "halvo_pluggable_ui/views/kit/dialog_awaiter.h"
#include "halvo_pluggable_ui/views/kit/dialog_guard.h"
#include "halvo_pluggable_ui/views/kit/submit_guard.h"

#include "halvo_log/models/caught_error.h"
#include "halvo_log/services/error_reporter.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

namespace halvo_pluggable_ui {

void markTypedAsSaved(QWidget *dialog)
{
    for (QWidget *field : dialog->findChildren<QWidget *>()) {
        if (auto *line = qobject_cast<QLineEdit *>(field))
            markAsSaved(line, line->text());
        else if (auto *plain = qobject_cast<QPlainTextEdit *>(field))
            markAsSaved(plain, plain->toPlainText());
        else if (auto *rich = qobject_cast<QTextEdit *>(field))
            markAsDropped(rich);
    }
}

DialogSave::DialogSave(QWidget *dialog)
    : QObject(dialog)
    , m_dialog(dialog)
    , m_guard(new SubmitGuard(this))
{
    keepOpenWhileSaving(dialog, m_guard);
}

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
}

void DialogSave::setFailureSink(FailureSink sink)
{
    m_guard->setErrorSink(std::move(sink));
}

void DialogSave::showFailureIn(QLabel *line, std::function<QString(std::exception_ptr failure)> words)
{
    QPointer<QLabel> shown(line);
    setFailureSink([shown, words = std::move(words)](std::exception_ptr failure) {
        const QString text = words(failure);
        if (!shown)
            return;
        shown->setText(text);
        shown->show();
        // A dialog grows to it; a sheet fits its content itself.
        if (qobject_cast<QDialog *>(shown->window()))
            fitWindowHeightSoon(shown);
    });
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
    return [this, save = std::move(save), saved = std::move(saved)]() -> QCoro::Task<void> {
        QPointer self(this);
        co_await save();
        if (!self)
            co_return;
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
