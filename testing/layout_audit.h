#pragma once

#include <QList>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>

class QAbstractScrollArea;
class QLabel;
class QWidget;

namespace testing {

// What the layout audit looks at in a window as it is shown now, each
// visible widget of it (dialogs and other windows apart):
// - a text fits its place: a label's (rich text and markdown laid out as a
//   document at the label's width), a button's, a drop-down's, a tab's, an
//   item view's and a read-only text view's text is drawn whole in what its
//   widget and the widgets around it show, elided with "…" or wrapped; a
//   word of a wrapped text is not wider than its line and a wrapped text not
//   taller than its label or view. Text that a scroll area scrolls out of
//   view is not cut; beyond a view whose scroll bar is off, it is;
// - an elided text shows at least four characters of itself (a text that
//   short is whole or not cut at all);
// - no two widgets that take a click (buttons, fields, drop-downs, tabs,
//   item views, rows with the pointing hand or named as a record's row,
//   card or tile) overlap, unless one holds the other, and no text lies
//   under or over such a widget that does not hold it;
// - no scroll area holds text or a control wider than its view, which it
//   would have to scroll sideways for; a strip made to scroll sideways (a row of chips)
//   whose content is wider than it shows its scroll bar;
// - the floating feedback controls (the trigger dot, the feedback button,
//   the review button) and a message bar (the kit's snackbar) cover nothing
//   that takes a click;
// - a label cut on one line has less room than its whole text: it is not
//   given the width it asks for, nor does its row (its parent and the two
//   above) leave that room free beside it (a chip in a row of chips);
// - a form's field and running text (a label or view whose text wraps) are
//   at most the readable measure wide;
// - in a record's row wider than the readable measure no part (a status
//   tick, a menu, a time) stands far from the text before it;
// - a navigation entry (the kit's mark; a rail group's header) shows whole
//   or not at all: its list's view cuts none of it (what a widget's mask
//   leaves out is not shown), and its name ("shownLabel") is not cut with "…";
// - a single-line field's text stands at least 4 px clear of its focus
//   frame on either side (a drop-down's or spin box's field: of its holder's).
// Each finding is one line: the rule, the widget (object name, class,
// text) and the numbers. With `part`, only the widgets in it (a sheet over
// the window's page) are looked at, and what floats over the window.
QStringList auditLayout(QWidget *window, QWidget *part = nullptr);

// A focused button draws its label as it draws it unfocused: the focus ring
// (the kit's, or a style of the button's own for the focus) neither lies on
// the label's glyphs nor takes room from the label (a ":focus { border }"
// that narrows it and cuts its descenders). Each shown button with text that
// the keyboard reaches is given the focus in turn and drawn at the window's
// scale, with its text and without (what differs is the label's ink), and
// the ink unfocused is compared with the ink focused. The focus goes back
// where it was; focus changes tell nobody meanwhile (a form marks a field it
// leaves as touched). Findings as auditLayout's; with `part`, its buttons only.
QStringList auditFocusRings(QWidget *window, QWidget *part = nullptr);

// `part` of the window (the area itself, or a panel that holds it) audited
// as `area` shows each part of what it scrolls: from its top to its end,
// most of a view at a time (auditLayout passes over what is scrolled out of
// view). Each finding once, and one ("never in view") for each of `items`,
// widgets in the area, that no stop brought into view. The area is left
// where it stood.
QStringList auditScrolledThrough(QWidget *window, QWidget *part, QAbstractScrollArea *area,
                                 const QList<QPointer<QWidget>> &items);

// A message about a field goes once the user has filled the field in. Each
// of `messages` (the labels a check of the form just showed) that stands
// under a field (a line, a text, a drop-down; just below it, in its
// columns) has that field filled in as a user does, value after value until
// the message goes: a letter typed at its end, then in place of what it
// holds a word, a number, a longer name, an address, an e-mail address (each
// the field takes), or the next choice of a drop-down; what it held is typed
// back afterwards. A message that shows the same words after every value is
// a finding ("stale field message"). The focus goes back where it was. With
// `part`, its fields only.
QStringList auditStaleFieldMessages(QWidget *window, QWidget *part, const QList<QPointer<QLabel>> &messages);

// Makes the test platform's one screen `size`, with no panel taking room
// from it, as a user's screen of that size: a window is placed, and a dialog
// takes its first size (at most two thirds of the screen each way), against
// its screen, whatever window stands behind it. Only Qt's offscreen platform
// (that tests run on) lets a program set its screen; elsewhere, and where
// the screen does not take the size, this returns false.
// At `scale` (device pixels per pixel: 2, a fractional 1.5), the screen is
// `size` in pixels as a window lays itself out, `size` times `scale` in
// device pixels, as a desktop set to that scale has it.
bool useScreenOfSize(QSize size, qreal scale = 1);

// A widget as a finding names it: its object name, else its class and the
// nearest named ancestor, and its text where it has one.
QString describeWidget(const QWidget *widget);

} // namespace testing
