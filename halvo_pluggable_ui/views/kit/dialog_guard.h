#pragma once

#include <functional>

class QWidget;

namespace halvo_pluggable_ui {
class SubmitGuard;
}

namespace halvo_pluggable_ui {

// What a user typed into a dialog or sheet goes only when they say so.
//
// Every QDialog of the application is guarded by one filter on the
// application, set up as the application starts: Escape and the window's
// own close (the window manager's close button, Alt+F4) ask first where
// the dialog holds user work, and close it as its reject() does on
// "Verwerfen" only; so does the user's press of its own "Abbrechen",
// "Cancel", "Schliessen" or "Close" (one that names the loss, "Verwerfen",
// drops at once). A new dialog needs nothing to be covered. What the
// dialog's code closes itself (reject(), close()) closes as it says.
// Bottom sheets and the kit's full-window editors ask the same before
// Escape, their own Cancel, a click beside them or a drag down closes them
// (closeAfterAskingAboutWork). The window manager's close of any other
// window (a page shown as a window of its own, the main window) asks the
// same where closing it drops user work: with the program's last main
// window, what any window holds.

// Says that `widget` (a dialog, a sheet's content) holds user work beyond
// its text fields while `holds` answers true: a screenshot taken for it, a
// drawing. The mark goes with the widget; a second call replaces it.
void setHoldsUserWork(QWidget *widget, std::function<bool()> holds);

// Says that `dialog` (a dialog, a sheet's content) stays while `guard` runs
// its save, whose answer shows there (see DialogSave, dialog_save.h): Escape,
// the window's close and, for a sheet, a click beside it or a drag down then
// ask nothing about what was typed (it is not dropped) and say in a note over
// it that the save goes on and that its outcome shows there; the note goes
// when the save ends. What the program itself closes (its quit) closes it as
// ever. A second call replaces it.
void keepOpenWhileSaving(QWidget *dialog, const SubmitGuard *guard);

// Whether `widget` or a widget it lies in is kept open by a save on its way.
bool isSavingInPlace(const QWidget *widget);

// Whether `widget` holds user work: text typed into it (holdsTypedInput),
// work marked on it or on a widget inside it, or work of the register shown
// in it.
bool holdsUserWork(const QWidget *widget);
// Whether `widget` or a widget inside it holds work marked with
// setHoldsUserWork that holds now.
bool holdsMarkedWork(const QWidget *widget);
// Whether the register of unsaved work (UnsavedWork) has an item shown in
// `widget` or inside it: closing it asks as for typed text.
bool showsRegisteredWork(const QWidget *widget);

// Runs `close` at once when `widget` holds no user work, else asks first in
// its language whether to drop it, as closeAfterAsking does for typed text;
// `close` runs on "Verwerfen" only, while the widget is still there. Never
// blocks: the question is window-modal, one at a time per widget. While a
// save of the widget is on its way (keepOpenWhileSaving) it neither asks nor
// closes, but says that the save goes on.
void closeAfterAskingAboutWork(QWidget *widget, std::function<void()> close);

// Whether closing `window` drops user work: work shown in it, or kept by
// the register of unsaved work of the shell it shows (UnsavedWork).
bool windowDropsUserWork(const QWidget *window);

// Closes every window, and so ends the program (its quit key), at once
// where no window holds user work and no register of unsaved work holds
// any, else after asking once over `window` (in the language of the page
// the work is on, naming that page where it is not shown); "Bleiben" keeps
// the program and everything in it as it was.
void quitAfterAsking(QWidget *window);

// The desktop session manager's request to save before the session ends
// (commitDataRequest), as its QSessionManager answers: where work would be
// dropped and the manager lets the program interact, the end is cancelled
// and the question of quitAfterAsking is asked, without waiting for it;
// otherwise the manager is released at once.
struct SessionEnd
{
    std::function<bool()> allowsInteraction;
    std::function<void()> cancel;
    std::function<void()> release;
};
void answerSessionEnd(const SessionEnd &end, QWidget *window);

} // namespace halvo_pluggable_ui
