#pragma once

class QWidget;

namespace halvo_pluggable_ui {

// What a widget tells the user about the state of its page, marked so that
// tests and tools find it whatever the screen calls it.
//
// A failure display stands where content could not be loaded or built (the
// kit's error views, a screen's own error panel, an error dialog): every such
// display carries the mark, set here and nowhere else.
void markAsFailureDisplay(QWidget *display);
bool isFailureDisplay(const QWidget *widget);

// A spinning ring or a busy bar is a load in flight unless it shows a live
// state that goes on by itself (a test run at work, an agent's activity):
// such an indicator is marked as live status and is not a load.
void markAsLiveStatus(QWidget *indicator);
bool isLiveStatus(const QWidget *widget);

} // namespace halvo_pluggable_ui
