#pragma once

class QWidget;

namespace halvo_pluggable_ui {

class Poll;

// Pauses `poll` while `page` is hidden (also under a pushed page or a hidden
// tab) or its window is minimised; when the page shows again, or the window
// is restored, the poll runs once at once. Lasts as long as both live.
void pollWhileShown(Poll &poll, QWidget *page);

} // namespace halvo_pluggable_ui
