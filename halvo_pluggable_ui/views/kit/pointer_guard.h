#pragma once

class QWidget;

namespace halvo_pluggable_ui {

// The wheel and a quick second press act only on what the user aimed at.
// Two filters on the application, set up as every application of this code
// starts (the program's and every test program's), cover every widget
// without a line of its own:
//
// - The wheel scrolls. A value control (a drop-down, a spin box or date
//   field, a slider or dial, a tab bar) changes its value by the wheel only
//   while it has the focus; otherwise the wheel goes on to what scrolls
//   around it, and the wheel no longer gives such a control the focus.
// - A press that comes quickly after a click (within the double-click
//   interval and distance) whose click closed or moved what it landed on
//   (hidden, deleted, moved on the screen, another item of a list in its
//   place) is not delivered, nor its release, where it lands on something
//   else: the second click does not go through to what now stands under
//   the pointer (a dialog's button pressed twice, a double click on a list
//   that the first click changed). A quick press on another widget while
//   the first stands where it stood is a click of its own.

// Whether `widget` is a value control that takes the wheel only while it
// has the focus. Decided by its kind (its base classes), never by name.
bool takesWheelOnlyWhenFocused(const QWidget *widget);

} // namespace halvo_pluggable_ui
