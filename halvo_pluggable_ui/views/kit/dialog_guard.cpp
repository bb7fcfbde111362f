#include "halvo_pluggable_ui/views/kit/dialog_guard.h"

#include "halvo_pluggable_ui/core/page_ways.h"

#include "halvo_pluggable_ui/views/kit/back_steps.h"
#include "halvo_pluggable_ui/views/kit/bottom_sheet.h"
#include "halvo_pluggable_ui/views/kit/unsaved_work.h"
#include "halvo_pluggable_ui/views/kit/kit_question.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_pluggable_ui/views/kit/submit_guard.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

#include <algorithm>

namespace halvo_pluggable_ui {

namespace {

// A mark on a widget that holds while its predicate answers true: its work
// beyond text, or a dialog that Escape and the window's close leave open while
// its save is on its way (the save's guard beside it). A child object, so
// that it goes with the widget.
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
    QPointer<const SubmitGuard> save;
};

// Whether `object` is a mark of that kind that holds now.
bool holdsNow(const QObject *object, MarkKind kind)
{
    auto *mark = dynamic_cast<const PredicateMark *>(object);
    return mark && mark->kind == kind && mark->holds && mark->holds();
}

// Puts a mark of that kind on `widget`, in place of one it had.
PredicateMark *setMark(QWidget *widget, MarkKind kind, std::function<bool()> holds)
{
    if (!widget)
        return nullptr;
    for (QObject *child : widget->children()) {
        if (auto *mark = dynamic_cast<PredicateMark *>(child); mark && mark->kind == kind)
            delete child;
    }
    return new PredicateMark(kind, std::move(holds), widget);
}

// The guard of the save on its way that keeps `widget` open: marked on it,
// on a widget it lies in (a field of the dialog) or on one inside it (a
// sheet's content), or null.
const SubmitGuard *saveUnderway(const QWidget *widget)
{
    const auto keptBy = [](const QObject *object) -> const SubmitGuard * {
        return holdsNow(object, MarkKind::keptOpen) ? static_cast<const PredicateMark *>(object)->save.data()
                                                     : nullptr;
    };
    for (const QWidget *w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        for (const QObject *child : w->children()) {
            if (const SubmitGuard *guard = keptBy(child))
                return guard;
        }
    }
    if (!widget)
        return nullptr;
    for (const QObject *object : widget->findChildren<QObject *>()) {
        if (const SubmitGuard *guard = keptBy(object))
            return guard;
    }
    return nullptr;
}

// Says over `widget`, in its language, that its save goes on and that its
// outcome shows there, instead of closing it. One note at a time; it goes
// when the save ends, so that the outcome is in sight.
HALVO_DIALOG_WAY({"saveUnderwayNote", "anywhere", ""});
void sayTheSaveGoesOn(QWidget *widget, const SubmitGuard *guard)
{
    constexpr const char *kNoted = "halvoSaveUnderwayNoted";
    if (!widget || !guard || widget->property(kNoted).toBool())
        return;
    const bool german = pageLanguage(widget) == PageLanguage::german;
    QVBoxLayout *column = nullptr;
    QDialog *note =
        kitQuestion(widget, u"saveUnderwayNote"_qs, german ? u"Wird gespeichert"_qs : u"Still saving"_qs, &column);
    auto *text = new PlainLabel(german ? u"Was du eingegeben hast, ist unterwegs. Dieses Fenster bleibt, bis die Antwort "
                                         u"da ist: Gespeichert schliesst es sich, sonst steht hier, was fehlschlug, mit "
                                         u"allem, was du eingegeben hast."_qs
                                       : u"What you entered is on its way. This window stays until the answer comes: "
                                         u"once saved it closes, otherwise it says here what failed, with everything "
                                         u"you entered."_qs,
                                note);
    text->setObjectName(u"saveUnderwayText"_qs);
    text->setWordWrap(true);
    text->setMinimumWidth(320);
    column->addWidget(text);
    auto *buttons = new QDialogButtonBox(note);
    QPushButton *ok = buttons->addButton(u"OK"_qs, QDialogButtonBox::AcceptRole);
    ok->setObjectName(u"saveUnderwayOk"_qs);
    QObject::connect(buttons, &QDialogButtonBox::accepted, note, &QDialog::accept);
    column->addWidget(buttons);
    widget->setProperty(kNoted, true);
    QObject::connect(note, &QObject::destroyed, widget, [widget = QPointer<QWidget>(widget)] {
        if (widget)
            widget->setProperty(kNoted, false);
    });
    QObject::connect(guard, &SubmitGuard::busyChanged, note, [note](bool busy) {
        if (!busy)
            note->close();
    });
    note->open();
    ok->setFocus(Qt::OtherFocusReason);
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
// A shown window with a save on its way, or null.
const QWidget *windowSavingNow()
{
    for (const QWidget *top : QApplication::topLevelWidgets()) {
        if (top->isVisible() && saveUnderway(top))
            return top;
    }
    return nullptr;
}

bool endingDropsWork()
{
    const QList<QWidget *> tops = QApplication::topLevelWidgets();
    return UnsavedWork::anyHeld() || windowSavingNow() || std::any_of(tops.begin(), tops.end(), [](const QWidget *top) {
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
    // A save on its way is not "lost": the question says that it goes on and
    // that ending now leaves its outcome unseen.
    if (const QWidget *saving = windowSavingNow()) {
        askBeforeDroppingAt(over, DroppedWork::saving, WorkPlace{{}, pageLanguage(saving)},
                            [] { QApplication::closeAllWindows(); });
        return;
    }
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

// Whether `button` cancels or closes what it stands in without naming the
// loss: "Abbrechen", "Cancel", "Schliessen", "Close", a button named so, or
// the reject role of a button box. One that names it ("Verwerfen",
// "Discard") drops what it names at once.
bool cancelsWithoutNamingTheLoss(QAbstractButton *button)
{
    const QString text = button->text().remove(u'&').trimmed();
    for (const char16_t *word : {u"Verwerfen", u"Discard"}) {
        if (text.compare(QStringView(word), Qt::CaseInsensitive) == 0)
            return false;
    }
    for (const char16_t *word : {u"Abbrechen", u"Cancel", u"Schliessen", u"Close"}) {
        if (text.compare(QStringView(word), Qt::CaseInsensitive) == 0)
            return true;
    }
    if (button->objectName().contains(u"cancel"_qs, Qt::CaseInsensitive))
        return true;
    auto *box = qobject_cast<QDialogButtonBox *>(button->parentWidget());
    return box && box->buttonRole(button) == QDialogButtonBox::RejectRole;
}

// The dialog or sheet a press of `button` leaves: the sheet it stands in,
// else its window where that is a dialog.
QWidget *leftByPressOf(QAbstractButton *button)
{
    for (QWidget *widget = button->parentWidget(); widget; widget = widget->parentWidget()) {
        if (qobject_cast<BottomSheet *>(widget))
            return widget;
        if (widget->isWindow())
            return qobject_cast<QDialog *>(widget);
    }
    return nullptr;
}

// Whether `event` on `button` is the user's press of it as it goes off: the
// release of the left button over it, the release of Space, or Return on it
// where it has the focus.
bool pressGoesOff(QAbstractButton *button, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        return mouse->button() == Qt::LeftButton && button->isDown()
               && button->rect().contains(mouse->position().toPoint());
    }
    case QEvent::KeyRelease: {
        auto *key = static_cast<QKeyEvent *>(event);
        return key->key() == Qt::Key_Space && !key->isAutoRepeat() && button->isDown();
    }
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        auto *push = qobject_cast<QPushButton *>(button);
        return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier
               && push && (push->autoDefault() || push->isDefault()) && button->hasFocus();
    }
    default:
        return false;
    }
}

// A dialog's or sheet's own Cancel or Close, pressed by the user where it
// holds user work, asks first as Escape does; "Verwerfen" then presses it.
bool cancelPressAsked(QAbstractButton *button, QEvent *event)
{
    if (!button->isEnabled() || !pressGoesOff(button, event) || !cancelsWithoutNamingTheLoss(button))
        return false;
    QWidget *left = leftByPressOf(button);
    if (!left || !holdsUserWork(left) || saveUnderway(left))
        return false;
    button->setDown(false);
    event->accept();
    closeAfterAskingAboutWork(left, [button = QPointer<QAbstractButton>(button)] {
        if (button)
            button->click();
    });
    return true;
}

// Escape and the window manager's close of every dialog of the application
// ask first where the dialog holds user work; so does a press of its own
// Cancel or Close (cancelPressAsked); a dialog as it opens takes the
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
        if (type == QEvent::MouseButtonRelease || type == QEvent::KeyRelease || type == QEvent::KeyPress) {
            if (auto *button = qobject_cast<QAbstractButton *>(watched); button && cancelPressAsked(button, event))
                return true;
        }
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
        if (!holdsUserWork(dialog) && !saveUnderway(dialog))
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

void keepOpenWhileSaving(QWidget *dialog, const SubmitGuard *guard)
{
    PredicateMark *mark =
        setMark(dialog, MarkKind::keptOpen, [guard = QPointer<const SubmitGuard>(guard)] { return guard && guard->isBusy(); });
    if (mark)
        mark->save = guard;
}

bool isSavingInPlace(const QWidget *widget)
{
    return saveUnderway(widget) != nullptr;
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
    if (const SubmitGuard *save = saveUnderway(widget)) {
        sayTheSaveGoesOn(widget, save);
        return;
    }
    if (holdsTypedInput(widget) || !(holdsMarkedWork(widget) || showsRegisteredWork(widget)))
        closeAfterAsking(widget, std::move(close));
    else
        askBeforeDropping(widget, holdsMarkedWork(widget) ? DroppedWork::attached : DroppedWork::typed,
                          std::move(close));
}

} // namespace halvo_pluggable_ui
