#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace halvo_pluggable_ui {

class UnsavedWork;

// What was kept of the user's unsaved work when the session ended without
// the user's choice: the places it lies in, in the words the user knows
// them by, and those whose work could not be kept.
struct KeptWorkSummary
{
    QStringList kept;
    QStringList notKept;
    // The file could not be written: nothing was kept.
    bool failed = false;
    bool isEmpty() const { return kept.isEmpty() && notKept.isEmpty(); }
};

// A session the user did not end (the service no longer takes its sign-in)
// cannot ask before its shell goes. What the user typed, staged or
// collected is kept instead for the same user's next sign-in, in `file` (a
// file of the user's own, 0600, in a folder that is theirs): every item of
// `work` (each as its `keep` gives it), the text typed into the dialogs open
// over `window` and `route`, the page shown.
KeptWorkSummary keepUnsavedWork(const UnsavedWork &work, const QWidget *window, const QString &route,
                                const QString &file);

// Brings what `file` keeps back into `work` (its owner the same user's new
// shell): each item through the restorer of its key, or into the register
// as it was kept (a terminal's draft, which its pane takes when shown); a
// dialog's text goes back into the dialog of that name when it is next
// shown. The file is removed. Answers the page to go back to (empty when
// nothing was kept).
QString restoreKeptWork(UnsavedWork &work, const QString &file);

// The sign-in page's words for what was kept.
QString keptWorkWords(const KeptWorkSummary &summary);

} // namespace halvo_pluggable_ui
