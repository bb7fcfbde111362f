#pragma once

#include <QDialog>

#include <coroutine>
#include <functional>
#include <optional>

class QScrollArea;

namespace halvo_pluggable_ui {

// co_await DialogFinished{dialog}: resumes on the event loop once an opened
// dialog has finished, with its result code, or with nothing when it went
// without finishing (deleted with its window). Never blocks.
struct DialogFinished
{
    QDialog *dialog = nullptr;

    bool await_ready() const noexcept { return dialog == nullptr; }
    void await_suspend(std::coroutine_handle<> waiting);
    std::optional<int> await_resume() const noexcept { return result; }

    // Set while the awaiting coroutine is suspended, so the awaiter is alive.
    std::optional<int> result = std::nullopt;
};

// For a text that shows in a dialog after it opened (a refusal, a failure):
// once the dialog's layout has taken it, the window of `inside` grows to the
// height its layout needs at its width, so that wrapped lines are not
// squeezed; its width stays as it is.
void fitWindowHeightSoon(QWidget *inside);

// Shows a message that comes into a shown dialog (`show` sets it shown) so
// that `anchor`, the button the pointer pressed, keeps its place on the
// screen: the dialog grows at once by as much as its layout then needs more
// at its width, within its screen's room (the room it had to spare stays
// spared as it was), and moves by as much as the anchor would have moved,
// staying on its screen. A message under the anchor and the fields moves
// none of them; so does one above them where the screen has the room above
// the dialog; one between them moves the fields instead unless the dialog
// keeps the message's room (keepMessageRoom). The dialog may grow to its
// screen's whole height. With `message` given and standing under the
// anchor, the anchor and what stands above it keep their place in the
// dialog to the pixel, however its spare room is shared out anew.
void showHoldingPlace(QWidget *anchor, const std::function<void()> &show, const QWidget *message = nullptr);

// For a step whose content stands in a scroll area of the dialog (a scroll
// area asks for no more than a share of its content's height): once shown,
// the dialog grows by what the area would scroll, within its screen's room,
// so that it scrolls only where the screen has no room for it.
void fitScrolledHeightSoon(QScrollArea *area);

// The most a window opened over the application's window (a dialog, a
// viewer) takes of its screen: nine tenths of its free area each way, frame
// included, so that it stands whole on the screen with the window behind it
// in sight.
QSize roomOnScreen(const QWidget *window);

// Every dialog of the application stands whole on its screen. As it shows,
// one whose content needs more room than roomOnScreen gives it has its
// content put in a scroll area, the button box that ends its column staying
// in view under it, and it takes at most that room; whenever its layout
// asks again while it is shown (a failure, a step that came in), the same
// holds for its screen's whole free area and it moves to stand whole on it.
// The application does this for each dialog as it starts; a dialog needs
// nothing to be covered.
void keepDialogOnScreen(QDialog *dialog, bool opening);

// Gives such a window its first size: `wanted`, or as much of it as its
// screen has room for (roomOnScreen); what it holds scrolls or wraps in that.
void resizeOnScreen(QWidget *window, QSize wanted);

} // namespace halvo_pluggable_ui
