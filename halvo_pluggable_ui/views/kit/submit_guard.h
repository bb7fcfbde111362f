#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>

class QAbstractButton;
class QWidget;

namespace halvo_pluggable_ui {

// The one way an action sends its request: one request per press. While the
// action runs its controls are disabled and its button shows a busy text; a
// press meanwhile (a double click, Enter, a second button of the same
// guard) does nothing. The keyboard focus on a control that waits is taken
// off it, not handed on, and comes back when the action ends unless the
// user moved it meanwhile (a dialog opened over it meanwhile moves nothing:
// the control has it again once its window is active again). When the action fails the controls come back with
// the form as the user left it, and the error is shown: by the error sink
// when one is set, else in a message bar of the window. The failure is
// logged as one handled; it never reaches the process-wide handling of
// uncaught errors, also where the form went while its request ran.
class SubmitGuard final : public QObject
{
    Q_OBJECT
public:
    // Takes the failure instead of the message bar and the process-wide
    // error handling.
    using ErrorSink = std::function<void(std::exception_ptr error)>;

    explicit SubmitGuard(QObject *parent);
    ~SubmitGuard() override;

    // Disabled while an action runs.
    void addControl(QWidget *control);
    // Disabled and showing `busyText` while an action runs; its own text
    // comes back afterwards.
    void addButton(QAbstractButton *button, const QString &busyText);
    void setErrorSink(ErrorSink sink) { m_errorSink = std::move(sink); }
    // The first button added that is still there (the one that starts the
    // action), or null.
    QAbstractButton *firstButton() const;

    // Runs `action` unless one runs already; false when it did not run.
    bool run(std::function<QCoro::Task<void>()> action);
    // The same, for a caller that waits: returns once the action has ended
    // (its failure shown as run() shows it), false at once where one runs
    // already.
    QCoro::Task<bool> runHere(std::function<QCoro::Task<void>()> action);
    bool isBusy() const { return m_busy; }

signals:
    void busyChanged(bool busy);
    void failed(const QString &text);

private:
    struct Button
    {
        QPointer<QAbstractButton> button;
        QString busyText;
        QString idleText;
    };

    void setBusy(bool busy);
    void showFailure(const std::exception_ptr &failure);
    QCoro::Task<void> runAction(std::function<QCoro::Task<void>()> action);

    QList<QPointer<QWidget>> m_controls;
    QList<Button> m_buttons;
    ErrorSink m_errorSink;
    bool m_busy = false;
    // The control the focus was taken off, and where the focus stood then.
    QPointer<QWidget> m_focusBefore;
    QPointer<QWidget> m_focusMovedTo;
};

} // namespace halvo_pluggable_ui
