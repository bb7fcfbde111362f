#pragma once

#include <chrono>

class QDialog;
class QPushButton;

namespace halvo_pluggable_ui {

// How long a dialog that opened by itself takes no press on its buttons.
inline constexpr std::chrono::milliseconds kLateDialogHold{600};

// Opens a dialog that comes up by itself, as the outcome of something the
// user started earlier (a send that failed after a wait), not at a click of
// theirs: a click or key meant for what stood under the pointer must not
// answer it. Its buttons take no press for `hold` after it shows, and `safe`
// (the answer that starts nothing) is its default and has the focus
// (makeSafeAnswerDefault).
void openLateDialog(QDialog *dialog, QPushButton *safe, std::chrono::milliseconds hold = kLateDialogHold);

} // namespace halvo_pluggable_ui
