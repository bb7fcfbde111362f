#pragma once

#include "platform/net/failure_words.h"

#include <QObject>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>

class QAbstractButton;
class QLabel;
class QWidget;

namespace halvo_pluggable_ui {

class SubmitGuard;

// The one way a dialog or sheet sends what was typed into it: it stays while
// the save is on its way and its answer comes to it. Made on the dialog (or a
// sheet's content), it runs each save through its SubmitGuard: the controls
// added wait disabled and the button says that it saves; Escape, the window's
// close and a sheet's own ways of closing say that the save goes on instead
// of asking about what was typed (keepOpenWhileSaving). A save that ends well
// closes the dialog (its accept()), or runs what the dialog shows next, and
// what was typed then counts as saved, so that leaving a result shown
// afterwards asks nothing. A save that fails leaves everything typed in place
// and hands the failure to the sink, which shows it in the dialog.
class DialogSave final : public QObject
{
public:
    using FailureSink = std::function<void(std::exception_ptr failure)>;

    explicit DialogSave(QWidget *dialog);
    // For a dialog whose form sends through a guard of its own (a smart
    // form's submit): its saves keep the dialog open the same way.
    DialogSave(QWidget *dialog, SubmitGuard *formGuard);

    SubmitGuard *guard() const { return m_guard; }
    // Disabled while a save is on its way.
    void addControl(QWidget *control);
    // Disabled and showing `busyText` while a save is on its way.
    void addButton(QAbstractButton *button, const QString &busyText);
    // Where a failure is shown, in the dialog. Without one the guard shows it
    // in a message bar of the window and hands it on.
    void setFailureSink(FailureSink sink);
    // Shows a failure in `line`, a hidden label of the dialog, in the words
    // `words` gives for it (which logs it). The line is placed last in the
    // column that holds it, under the buttons, and keeps the room of two
    // lines from the start, so a failure moves no field or button; a longer
    // one grows a dialog downwards, its width kept, and where anything would
    // still move the first button added (of a form's own guard: its first)
    // is held under the pointer (a sheet fits it). The next save hides it.
    void showFailureIn(QLabel *line, std::function<QString(std::exception_ptr failure)> words);
    // The same with the failure's words after `prefix` ("Error: "), in
    // `language`, logged under `source`.
    void showFailureIn(QLabel *line, const QString &prefix, const QString &source, platform::Language language);

    // Runs `save` unless one is on its way; false when it did not run. When
    // it ends well `saved` runs, where none is given the dialog's accept()
    // (a sheet's content: its sheet closes).
    bool run(std::function<QCoro::Task<void>()> save, std::function<void()> saved = {});
    // The same, for a caller that waits: returns once the save has ended,
    // false at once where one is on its way.
    QCoro::Task<bool> runHere(std::function<QCoro::Task<void>()> save, std::function<void()> saved = {});
    bool isSaving() const;

private:
    std::function<QCoro::Task<void>()> closingAfter(std::function<QCoro::Task<void>()> save,
                                                     std::function<void()> saved);

    QWidget *m_dialog;
    SubmitGuard *m_guard;
    // The button a save is started with, which a failure holds in place.
    QPointer<QAbstractButton> m_button;
};

// What a save took counts as saved: each field of `dialog` that holds typed
// text keeps it, and leaving asks about it no more until it is edited again
// (a dialog that shows its result after the save: a new key, a done step).
void markTypedAsSaved(QWidget *dialog);

} // namespace halvo_pluggable_ui
