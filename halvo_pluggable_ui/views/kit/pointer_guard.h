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
//   interval and distance) is not delivered, nor its release, where that
//   click changed what stands under the pointer: what it landed on went,
//   moved or grew (a card's expansion), another item of a list came into
//   its place, or the click opened something over it (a sheet or its
//   panel, a dialog, a list loading where an error view stood). The second
//   click does not go through to what now stands under the pointer. It is
//   judged as the window system hands it to the window, before any widget
//   sees it, so a dropped press moves no focus. What the click left as it
//   was takes a quick press of its own: itself (a double click on what
//   stays), its neighbour (two rows clicked in turn near their edge), the
//   same control made anew in its place (same kind, name, words and place).
//   A popup's own presses follow Qt's rules.

// Whether `widget` is a value control that takes the wheel only while it
// has the focus. Decided by its kind (its base classes), never by name.
bool takesWheelOnlyWhenFocused(const QWidget *widget);

} // namespace halvo_pluggable_ui
