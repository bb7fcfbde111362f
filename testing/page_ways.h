#pragma once

#include "halvo_pluggable_ui/core/page_ways.h"

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace halvo_pluggable_ui {
class PluggableApp;
} // namespace halvo_pluggable_ui

namespace testing {

class PaintLog;

// Opens the page of a way the program declares (halvo_pluggable_ui::pageWays)
// as a user does, in the signed-in shell shown in `window`: goes to the
// entry it starts from (or opens the page it starts from by that page's own
// way, or chooses the header's quick action), waits for each control to be
// painted where it stands (scrolling a list that holds it below what shows, as
// a user scrolls) and clicks it, and waits for the page. A narrow
// way first makes the window 800 x 600. Gives the page pushed (on a
// navigator of the window, or shown as a window of its own) whose object
// name is the way's page; null, with what went wrong in `why`, when none
// came. Opens a dialog by its way (halvo_pluggable_ui::dialogWays) the same:
// gives the dialog, or the content of the sheet, of that object name; a
// dialog that opens by itself ("anywhere") has no way a user takes.
// Each control is waited for until it shows (`untilShown`, a way expected
// to open), or until the page it is on has settled (its loads done, painted)
// and a few frames more (`untilSettled`, for a way expected not to open,
// which then fails at once instead of after the load bound).
// What a way needs first (PageWay::needs) is brought about before it
// (bringAbout).
// `beforeLastStep` runs right before the way's last click (or its choice
// of the header's action), once what leads there is open: where a test
// changes what the services answer for the page itself and not the way there.
enum class ControlWait { untilShown, untilSettled };
QWidget *openByWay(halvo_pluggable_ui::PluggableApp &shell, QWidget &window, PaintLog &paints,
                   const halvo_pluggable_ui::PageWay &way, QString *why = nullptr,
                   ControlWait controlWait = ControlWait::untilShown,
                   const std::function<void()> &beforeLastStep = {});

// Brings about what a way needs first (PageWay::needs), as a user does, from
// whatever state the page of the need was left in: "unlocked vault" (the
// first vault's card on the vaults' page, its account typed where it is
// locked (knowVaultAccount), and back to the vaults listed, its card marked
// as unlocked), "vaults listed", "log servers listed" (back from the one
// open), "active log server" (the first one's card), "transcribed
// recording" (the first recording's Transcribe), "chat shown in full" (the
// Goals page's chat, by its panel's toggle) and "pinned documents listed"
// (the screen agent's documents tab chosen, back from the document open
// there). False, with why, where it was not reached.
bool bringAbout(halvo_pluggable_ui::PluggableApp &shell, QWidget &window, const char *need, QString *why = nullptr);

// The vault account a way that needs an unlocked vault signs in with (the
// stand-in's), as the user who knows it types it on the vaults' page: set
// by the test before it opens such a way.
void knowVaultAccount(const QString &email, const QString &masterPassword);

// The ways (by halvo_pluggable_ui::pageWayName) that the stand-in's data does
// not lead along: no record of it has what the way clicks, each with why, in
// the source. The leave walk tries each and fails once one opens.
const QStringList &waysTheStandInDoesNotReach();

// The dialogs (by object name) that no way a user takes in the stand-in
// opens and that the looks over the dialogs open no way of their own:
// each with why, in the source. The leave walk opens every way of each that
// starts at a click and fails once one opens.
const QStringList &dialogsTheStandInDoesNotReach();

} // namespace testing
