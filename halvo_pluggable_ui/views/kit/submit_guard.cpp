#include "halvo_pluggable_ui/views/kit/submit_guard.h"

#include "halvo_pluggable_ui/views/kit/screen_language.h"

#include "halvo_log/models/caught_error.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_log/services/error_reporter.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QColor>
#include <QWidget>

namespace halvo_pluggable_ui {

SubmitGuard::SubmitGuard(QObject *parent)
    : QObject(parent)
{
}

SubmitGuard::~SubmitGuard() = default;

void SubmitGuard::addControl(QWidget *control)
{
    // Rows rebuilt while the guard lives leave their deleted controls behind.
    m_controls.removeIf([](const QPointer<QWidget> &entry) { return entry.isNull(); });
    m_controls.append(control);
    if (m_busy)
        control->setEnabled(false);
}

void SubmitGuard::addButton(QAbstractButton *button, const QString &busyText)
{
    m_buttons.removeIf([](const Button &entry) { return entry.button.isNull(); });
    m_buttons.append(Button{button, busyText, button->text()});
    if (m_busy) {
        button->setEnabled(false);
        button->setText(busyText);
    }
}

QAbstractButton *SubmitGuard::firstButton() const
{
    for (const Button &entry : m_buttons) {
        if (entry.button)
            return entry.button;
    }
    return nullptr;
}

bool SubmitGuard::run(std::function<QCoro::Task<void>()> action)
{
    if (m_busy)
        return false;
    halvo_log::runDetached(runAction(std::move(action)));
    return true;
}

QCoro::Task<bool> SubmitGuard::runHere(std::function<QCoro::Task<void>()> action)
{
    if (m_busy)
        co_return false;
    co_await runAction(std::move(action));
    co_return true;
}

void SubmitGuard::setBusy(bool busy)
{
    m_busy = busy;
    QWidget *const focused = QApplication::focusWidget();
    if (busy) {
        // The focus on a control about to wait is taken off it first: Qt
        // would hand it to the next control that takes focus, and a scroll
        // area would follow it away from where the user pressed.
        const auto holds = [focused](QWidget *control) {
            return control && focused && (control == focused || control->isAncestorOf(focused));
        };
        bool ours = false;
        for (const auto &control : std::as_const(m_controls))
            ours = ours || holds(control);
        for (const auto &entry : std::as_const(m_buttons))
            ours = ours || holds(entry.button);
        m_focusBefore = ours ? focused : nullptr;
        if (ours)
            focused->clearFocus();
    }
    for (const auto &control : std::as_const(m_controls)) {
        if (control)
            control->setEnabled(!busy);
    }
    for (auto &entry : m_buttons) {
        if (!entry.button)
            continue;
        if (busy) {
            entry.idleText = entry.button->text();
            if (!entry.busyText.isEmpty())
                entry.button->setText(entry.busyText);
        } else if (!entry.busyText.isEmpty()) {
            entry.button->setText(entry.idleText);
        }
        entry.button->setEnabled(!busy);
    }
    if (busy) {
        m_focusMovedTo = QApplication::focusWidget();
    } else if (m_focusBefore && m_focusBefore->isEnabled() && m_focusBefore->isVisible()) {
        QWidget *const now = QApplication::focusWidget();
        QWidget *const window = m_focusBefore->window();
        // Where a window opened over the control's meanwhile (a question, a
        // failure said in a dialog) has the focus now, the control has it
        // again in its window, from when that window is active again.
        const bool overIt = now && now->window() != window && !window->focusWidget();
        if (now == m_focusMovedTo.data() || overIt)
            m_focusBefore->setFocus(Qt::OtherFocusReason);
    }
    if (!busy) {
        m_focusBefore = nullptr;
        m_focusMovedTo = nullptr;
    }
    emit busyChanged(busy);
}

QCoro::Task<void> SubmitGuard::runAction(std::function<QCoro::Task<void>()> action)
{
    QPointer self(this);
    setBusy(true);
    std::exception_ptr failure;
    try {
        co_await action();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        if (self)
            setBusy(false);
        co_return;
    }
    // Handled here whatever happens: logged as a failure, and said where the
    // form still is. A form closed while its request ran has nobody to tell.
    const halvo_log::CaughtError caught = halvo_log::CaughtError::fromExceptionPtr(failure);
    halvo_log::reportedFailure(caught, u"submit"_qs);
    if (!self)
        co_return;
    setBusy(false);
    showFailure(failure);
}

void SubmitGuard::showFailure(const std::exception_ptr &failure)
{
    QWidget *anchor = nullptr;
    for (const auto &entry : std::as_const(m_buttons))
        anchor = anchor ? anchor : entry.button.data();
    for (const auto &control : std::as_const(m_controls))
        anchor = anchor ? anchor : control.data();
    const QString text = halvo_log::CaughtError::fromExceptionPtr(failure).shownWords(screenLanguage(anchor));
    emit failed(text);
    if (m_errorSink) {
        m_errorSink(failure);
        return;
    }
    if (anchor)
        MessageBar::showFailure(anchor, text);
}

} // namespace halvo_pluggable_ui
