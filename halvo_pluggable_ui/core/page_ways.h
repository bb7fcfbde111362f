#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace halvo_pluggable_ui {

// How a user reaches a page that the program pushes over another one (a
// detail, a form, a tool): the list of every such page is the program's own,
// each way declared beside the code that pushes its page (HALVO_PAGE_WAY),
// so that what walks the client's pages (its tests) finds a new page without
// a list of its own.
struct PageWay
{
    // The object name of the page pushed.
    const char *page;
    // Where the user starts: the id of a navigation entry (its page is the
    // routed one), "header:<value>" for an entry of the header's quick
    // actions, or "page:<object name>" for the page another way opens.
    const char *from;
    // The controls the user clicks there, in order, by object name and
    // separated by " / ": "<button>><action>" chooses the entry of that
    // object name in the button's menu, "<tab bar>#<index>" a tab.
    const char *steps;
    // Pushed only where the window is narrow: a detail that stands beside
    // its list where there is room (SplitBody).
    bool narrow = false;
    // What must hold before the user can start, by name, or null: "unlocked
    // vault" where the page shows what a vault holds only while one of the
    // user's vaults is open (unlocked with its master password on the
    // vaults' page).
    const char *needs = nullptr;
};

// Every way declared in the program, in no particular order.
QList<PageWay> pageWays();

// How a user opens a dialog or a bottom sheet: the same fields, `page`
// naming the dialog's object name (a sheet's: its content's). Declared beside
// the function that opens it (HALVO_DIALOG_WAY), so that what walks the
// client's dialogs finds a new one without a list of its own. A dialog that
// no page opens by a click (the outcome of a failure, a question before a
// close) starts from "anywhere" and has no steps; one opened from another
// dialog starts from "page:<its object name>".
using DialogWay = PageWay;
// Every dialog way declared in the program, in no particular order.
QList<DialogWay> dialogWays();
// The steps of a way, each one control.
QStringList pageWaySteps(const PageWay &way);
// A way's name for a reader: "<page> from <from> by <last step>".
QString pageWayName(const PageWay &way);

// The ways a user sends or creates something (a message, a note, a record):
// each declared by its name right before the function that sends it through
// the submission register (HALVO_SUBMISSION_WAY), so that what presses every
// send and create of the client (its tests) finds a new one without a list
// of its own. One function may serve several ways (a press and an automatic
// retry), and one way several functions (its save and its save again).
QStringList submissionWays();

// Declares a way when the program is loaded (HALVO_PAGE_WAY).
class PageWayDeclaration
{
public:
    explicit PageWayDeclaration(const PageWay &way);
};

// Declares a dialog's way when the program is loaded (HALVO_DIALOG_WAY).
class DialogWayDeclaration
{
public:
    explicit DialogWayDeclaration(const DialogWay &way);
};

// Declares a way of submitting when the program is loaded
// (HALVO_SUBMISSION_WAY).
class SubmissionWayDeclaration
{
public:
    explicit SubmissionWayDeclaration(const char *name);
};

} // namespace halvo_pluggable_ui

#define HALVO_PAGE_WAY_JOIN2(a, b) a##b
#define HALVO_PAGE_WAY_JOIN(a, b) HALVO_PAGE_WAY_JOIN2(a, b)
// Declares how a user reaches the page this code pushes (see PageWay): in a
// source file, at namespace scope.
#define HALVO_PAGE_WAY(...)                                                                                          \
    static const ::halvo_pluggable_ui::PageWayDeclaration HALVO_PAGE_WAY_JOIN(halvoPageWay, __COUNTER__)(          \
        ::halvo_pluggable_ui::PageWay __VA_ARGS__)
// Declares how a user opens the dialog or sheet that the function after it
// opens (see DialogWay): in a source file, at namespace scope, right before
// that function.
#define HALVO_DIALOG_WAY(...)                                                                                        \
    static const ::halvo_pluggable_ui::DialogWayDeclaration HALVO_PAGE_WAY_JOIN(halvoDialogWay, __COUNTER__)(      \
        ::halvo_pluggable_ui::DialogWay __VA_ARGS__)
// Declares a way a user sends or creates something by the function after it
// (see submissionWays): in a source file, at namespace scope, right before
// that function.
#define HALVO_SUBMISSION_WAY(name)                                                                                    \
    static const ::halvo_pluggable_ui::SubmissionWayDeclaration HALVO_PAGE_WAY_JOIN(halvoSubmissionWay, __COUNTER__)( \
        name)
