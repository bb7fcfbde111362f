#include "halvo_pluggable_ui/views/kit/dialog_guard.h"

#include "halvo_pluggable_ui/views/kit/back_steps.h"
#include "halvo_pluggable_ui/views/kit/unsaved_work.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QPointer>

#include <algorithm>

namespace halvo_pluggable_ui {

namespace {

// A mark on a widget that holds while its predicate answers true: its work
// beyond text, or a dialog that Escape and the window's close leave open for
// now. A child object, so that it goes with the widget.
enum class MarkKind { userWork, keptOpen };

class PredicateMark final : public QObject
{
public:
    PredicateMark(MarkKind kind, std::function<bool()> holds, QObject *parent)
        : QObject(parent)
        , kind(kind)
        , holds(std::move(holds))
    {
    }
    const MarkKind kind;
    std::function<bool()> holds;
};

// Whether `object` is a mark of that kind that holds now.
bool holdsNow(const QObject *object, MarkKind kind)
{
    auto *mark = dynamic_cast<const PredicateMark *>(object);
    return mark && mark->kind == kind && mark->holds && mark->holds();
}

// Puts a mark of that kind on `widget`, in place of one it had.
void setMark(QWidget *widget, MarkKind kind, std::function<bool()> holds)
{
    if (!widget)
        return;
    for (QObject *child : widget->children()) {
        if (auto *mark = dynamic_cast<PredicateMark *>(child); mark && mark->kind == kind)
            delete child;
    }
    new PredicateMark(kind, std::move(holds), widget);
}

bool isKeptOpen(const QWidget *dialog)
{
    const QObjectList &children = dialog->children();
    return std::any_of(children.begin(), children.end(),
                       [](const QObject *child) { return holdsNow(child, MarkKind::keptOpen); });
}

} // namespace

// The marks are found by their type (they have no meta-object of their own,
// so findChildren<PredicateMark *> would take every object).
bool holdsMarkedWork(const QWidget *widget)
{
    for (const QObject *object : widget->findChildren<QObject *>()) {
        if (holdsNow(object, MarkKind::userWork))
            return true;
    }
    return false;
}

namespace {

// A window whose close ends the program (Qt quits with the last of them):
// shown, of no other window, and not a dialog, tool or popup.
bool isMainWindow(const QWidget *window)
{
    return window->isWindow() && window->isVisible() && !window->parentWidget()
           && window->testAttribute(Qt::WA_QuitOnClose) && window->windowType() == Qt::Window;
}

// Whether closing `window` drops user work: its own (its pages, sheets and
// overlays, the dialogs and windows that belong to it) and, where it is the
// last main window, that of every window shown.
bool isLastMainWindow(const QWidget *window)
{
    const QList<QWidget *> tops = QApplication::topLevelWidgets();
    return isMainWindow(window) && std::none_of(tops.begin(), tops.end(), [window](const QWidget *top) {
               return top != window && isMainWindow(top);
           });
}

// Whether ending the program drops user work: what any window shows, and
// what any register of unsaved work keeps.
bool endingDropsWork()
{
    const QList<QWidget *> tops = QApplication::topLevelWidgets();
    return UnsavedWork::anyHeld() || std::any_of(tops.begin(), tops.end(), [](const QWidget *top) {
               return top->isVisible() && holdsUserWork(top);
           });
}

bool closingDropsWork(const QWidget *window)
{
    return windowDropsUserWork(window) || (isLastMainWindow(window) && endingDropsWork());
}

// Where the work lies that ending the program would drop: in the window
// asked over first (the modal dialog, the main window), then in any other,
// then in the registers.
WorkPlace placeOfEndedWork(const QWidget *over)
{
    const QList<UnsavedWork *> &registers = UnsavedWork::all();
    QList<const QWidget *> windows{over};
    for (const QWidget *top : QApplication::topLevelWidgets()) {
        if (top != over && top->isVisible())
            windows << top;
    }
    for (const QWidget *window : std::as_const(windows)) {
        if (holdsTypedInput(window)) {
            if (const auto place = placeOfWork(window, {}))
                return *place;
        }
    }
    if (const auto place = placeOfWork(nullptr, registers))
        return *place;
    return WorkPlace{{}, pageLanguage(over)};
}

// Asks once over `over` whether to end the program and drop the work; 
// "Verwerfen" closes every window.
void askBeforeEnding(QWidget *over)
{
    const WorkPlace place = placeOfEndedWork(over);
    askBeforeDroppingAt(over, DroppedWork::typed, place, [] { QApplication::closeAllWindows(); });
}

// The window manager's close of a window that is no dialog (the main
// window, a page shown as a window of its own) asks first where closing it
// drops user work; "Verwerfen" closes it, and with the last main window
// every window, as the program's quit does.
bool guardWindowClose(QWidget *window, QEvent *event)
{
    if (!event->spontaneous() || !window->isWindow() || window->windowType() == Qt::Popup
        || window->windowType() == Qt::ToolTip || !closingDropsWork(window))
        return false;
    event->ignore();
    if (isMainWindow(window)) {
        askBeforeEnding(window);
        return true;
    }
    askBeforeDropping(window, DroppedWork::typed, [window = QPointer<QWidget>(window)] {
        if (window)
            window->close();
    });
    return true;
}

// Escape and the window manager's close of every dialog of the application
// ask first where the dialog holds user work; a dialog as it opens takes the
// language of the page shown when it names none. Installed on the application,
// it sees a key as it goes up to the dialog (a field that takes Escape for
// itself keeps it) and a close before the dialog does. The window manager's
// close of any other window asks the same (guardWindowClose).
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
        if (!dialog && type == QEvent::Close && watched->isWidgetType())
            return guardWindowClose(static_cast<QWidget *>(watched), event);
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
        if (isKeptOpen(dialog)) {
            if (type == QEvent::Close)
                event->ignore();
            else
                event->accept();
            return true;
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
    setMark(widget, MarkKind::userWork, std::move(holds));
}

void setKeptOpenWhile(QWidget *dialog, std::function<bool()> kept)
{
    setMark(dialog, MarkKind::keptOpen, std::move(kept));
}

bool holdsUserWork(const QWidget *widget)
{
    return widget && (holdsTypedInput(widget) || holdsMarkedWork(widget) || showsRegisteredWork(widget));
}

bool showsRegisteredWork(const QWidget *widget)
{
    const UnsavedWork *work = UnsavedWork::of(widget);
    if (!work)
        return false;
    const QList<UnsavedItem> &items = work->items();
    return std::any_of(items.begin(), items.end(), [widget](const UnsavedItem &item) {
        return item.shownIn && (item.shownIn == widget || widget->isAncestorOf(item.shownIn));
    });
}

bool windowDropsUserWork(const QWidget *window)
{
    if (!window)
        return false;
    if (holdsUserWork(window))
        return true;
    const UnsavedWork *work = UnsavedWork::of(window);
    return work && work->owner() && work->owner()->window() == window->window() && !work->isEmpty();
}

void quitAfterAsking(QWidget *window)
{
    if (!endingDropsWork() || !window) {
        QApplication::closeAllWindows();
        return;
    }
    // Over a modal dialog where one is open: it blocks the window below.
    QWidget *modal = QApplication::activeModalWidget();
    askBeforeEnding(modal ? modal : window->window());
}

void answerSessionEnd(const SessionEnd &end, QWidget *window)
{
    if (!endingDropsWork() || !window) {
        end.release();
        return;
    }
    if (!end.allowsInteraction()) {
        // Nothing may be asked: the session ends with the work.
        end.release();
        return;
    }
    // The session waits for no answer of ours: the program stops the end
    // and asks as its quit key does; "Verwerfen" ends the program, and the
    // user ends the desktop session again.
    end.cancel();
    end.release();
    QWidget *modal = QApplication::activeModalWidget();
    askBeforeEnding(modal ? modal : window->window());
}

void closeAfterAskingAboutWork(QWidget *widget, std::function<void()> close)
{
    if (!widget)
        return;
    if (holdsTypedInput(widget) || !(holdsMarkedWork(widget) || showsRegisteredWork(widget)))
        closeAfterAsking(widget, std::move(close));
    else
        askBeforeDropping(widget, holdsMarkedWork(widget) ? DroppedWork::attached : DroppedWork::typed,
                          std::move(close));
}

} // namespace halvo_pluggable_ui
