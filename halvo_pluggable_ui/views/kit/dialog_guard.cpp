#include "halvo_pluggable_ui/views/kit/dialog_guard.h"

#include "halvo_pluggable_ui/views/kit/back_steps.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPointer>

namespace halvo_pluggable_ui {

namespace {

// The mark of a widget's work beyond text, a child object so that it goes
// with the widget.
class UserWorkMark final : public QObject
{
public:
    UserWorkMark(std::function<bool()> holds, QObject *parent)
        : QObject(parent)
        , holds(std::move(holds))
    {
    }
    std::function<bool()> holds;
};

// The marks are found by their type (they have no meta-object of their own,
// so findChildren<UserWorkMark *> would take every object).
bool holdsMarkedWork(const QWidget *widget)
{
    for (const QObject *object : widget->findChildren<QObject *>()) {
        auto *mark = dynamic_cast<const UserWorkMark *>(object);
        if (mark && mark->holds && mark->holds())
            return true;
    }
    return false;
}

// Escape and the window manager's close of every dialog of the application
// ask first where the dialog holds user work; a dialog as it opens takes the
// language of the page shown when it names none. Installed on the application,
// it sees a key as it goes up to the dialog (a field that takes Escape for
// itself keeps it) and a close before the dialog does.
class DialogGuard final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::Close && type != QEvent::Show)
            return false;
        auto *dialog = qobject_cast<QDialog *>(watched);
        if (!dialog || !dialog->isWindow() || !dialog->isVisible())
            return false;
        if (type == QEvent::Show) {
            // What the kit asks over it speaks as the page it opens over.
            takeShownPageLanguage(dialog);
            return false;
        }
        if (type == QEvent::KeyPress) {
            // As QDialog takes it: Escape without modifiers.
            if (!static_cast<QKeyEvent *>(event)->matches(QKeySequence::Cancel))
                return false;
        } else if (!event->spontaneous()) {
            // The dialog's own code closes it: as it says.
            return false;
        }
        if (!holdsUserWork(dialog))
            return false;
        if (type == QEvent::Close)
            event->ignore();
        else
            event->accept();
        closeAfterAskingAboutWork(dialog, [dialog = QPointer<QDialog>(dialog)] {
            if (dialog)
                dialog->reject();
        });
        return true;
    }
};

void guardDialogsOfApplication()
{
    QCoreApplication *application = QCoreApplication::instance();
    application->installEventFilter(new DialogGuard(application));
}

} // namespace

// Every application this code runs in, from the moment it is made.
Q_COREAPP_STARTUP_FUNCTION(guardDialogsOfApplication)

void setHoldsUserWork(QWidget *widget, std::function<bool()> holds)
{
    if (!widget)
        return;
    for (QObject *child : widget->children()) {
        if (dynamic_cast<UserWorkMark *>(child))
            delete child;
    }
    new UserWorkMark(std::move(holds), widget);
}

bool holdsUserWork(const QWidget *widget)
{
    return widget && (holdsTypedInput(widget) || holdsMarkedWork(widget));
}

void closeAfterAskingAboutWork(QWidget *widget, std::function<void()> close)
{
    if (!widget)
        return;
    if (holdsTypedInput(widget) || !holdsMarkedWork(widget))
        closeAfterAsking(widget, std::move(close));
    else
        askBeforeDropping(widget, DroppedWork::attached, std::move(close));
}

} // namespace halvo_pluggable_ui
