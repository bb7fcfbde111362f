#pragma once

#include <QColor>
#include <QString>

#include <functional>

class QBoxLayout;
class QLabel;
class QLayout;
class QMargins;
class QVBoxLayout;
class QWidget;

namespace halvo_ai_kavra_app {

// Opens a route on the application's router: pushes it, so that back
// returns to the screen that opened it.
using RouteOpener = std::function<void(const QString &route)>;

// Pushes `route` on the router of the application that holds `widget`;
// nothing outside the shell.
void pushRouteFrom(QWidget *widget, const QString &route);

// A label in a small style and the given colour, word-wrapped when asked.
QLabel *homeSmallLabel(const QString &text, const QColor &color, QWidget *parent, bool wrap = false);
// The upper-case heading of a group: small, semibold, letter spacing 1.0.
QLabel *homeGroupHeading(const QString &text, QWidget *parent);
// Deletes every item of `layout` and the widgets they hold.
void clearHomeLayout(QLayout *layout);
// Puts `widget` in the middle of a column, between two stretches.
void addHomeCentered(QBoxLayout *column, QWidget *widget);
// A spinning progress circle, for a page's first load.
QWidget *homeSpinner(QWidget *parent);
// A frameless scrolling area under `page`'s layout holding a new body with a
// column of the given margins; answers the column.
// With `readable`, the body keeps the kit's readable measure on a wide
// window, centred (forms, detail pages, lists of cards and rows); a matrix
// keeps the width it is given.
QVBoxLayout *addHomeScrollBody(QWidget *page, QWidget *&body, const QMargins &margins, bool readable = false);
// `color` at `alpha` (0..1) opacity.
QColor homeTint(QColor color, qreal alpha);

} // namespace halvo_ai_kavra_app
