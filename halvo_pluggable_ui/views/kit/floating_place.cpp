/*
 * Collects the visible rectangles of the controls under a widget, and picks a spot near a wished
 * place that covers none of a given set. The search tries the wished place first, then a grid of
 * places inside the bounds, nearest first. No state is shared between the two; the wished place,
 * bounds and taken rectangles must be in the same coordinates.
 */
#include "halvo_pluggable_ui/views/kit/floating_place.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTabBar>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>

namespace halvo_pluggable_ui {

namespace {

// The grid's step: a gap that fits the control only between two grid points is not found.
constexpr int kStep = 8;
constexpr int kMargin = 4;

bool isControl(const QWidget *widget)
{
    // A scroll area's view is the area's content, not a control of its own.
    if (const auto *area = qobject_cast<const QAbstractScrollArea *>(widget->parentWidget());
        area && area->viewport() == widget)
        return false;
    if (qobject_cast<const QAbstractButton *>(widget) || qobject_cast<const QLineEdit *>(widget)
        || qobject_cast<const QComboBox *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget)
        || qobject_cast<const QTabBar *>(widget) || qobject_cast<const QAbstractSlider *>(widget)
        || qobject_cast<const QAbstractItemView *>(widget))
        return true;
    // Text that can be typed into; a read-only text view is content.
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(widget))
        return !plain->isReadOnly();
    // A read-only text is settled here, so its cursor and name are not looked at below.
    if (const auto *rich = qobject_cast<const QTextEdit *>(widget))
        return !rich->isReadOnly();
    // What a click opens: a widget that shows the pointing hand, and a
    // record's row, card or tile.
    if (widget->testAttribute(Qt::WA_SetCursor) && widget->cursor().shape() == Qt::PointingHandCursor)
        return true;
    // The word must end the part before the first colon: "fileRow" and "fileRow:12" match,
    // "fileRows" and "list:fileRow" do not.
    static const QRegularExpression record(u"^[^:]*(Row|Card|Tile)(:.*)?$"_qs);
    return !qobject_cast<const QLabel *>(widget) && record.match(widget->objectName()).hasMatch();
}

bool hitsAny(const QRect &place, const QList<QRect> &taken)
{
    return std::any_of(taken.cbegin(), taken.cend(), [&](const QRect &rect) { return rect.intersects(place); });
}

} // namespace

QList<QRect> controlRectsUnder(const QWidget *area)
{
    QList<QRect> rects;
    if (!area)
        return rects;
    for (const QWidget *widget : area->findChildren<QWidget *>()) {
        if (!widget->isVisible() || !isControl(widget))
            continue;
        // Only what shows: a control scrolled out of its list covers nothing.
        const QRect shown = widget->visibleRegion().boundingRect();
        if (shown.isEmpty())
            continue;
        // The visible region is in the widget's own coordinates: a control at y 200 in the area
        // with its top 15 pixels clipped gives a rectangle starting at 215.
        rects.append(QRect(widget->mapTo(area, shown.topLeft()), shown.size()));
    }
    return rects;
}

QRect freePlaceNear(const QRect &preferred, const QRect &bounds, const QList<QRect> &taken)
{
    if (!hitsAny(preferred, taken))
        return preferred;
    // Holds the allowed top left corners, not the free area: for bounds of 400 by 300 at 0,0 and a
    // control of 56 by 56, x runs from 4 to 339 and y from 4 to 239.
    const QRect inner = bounds.adjusted(kMargin, kMargin, -kMargin - preferred.width(), -kMargin - preferred.height());
    if (inner.width() < 0 || inner.height() < 0)
        return preferred;
    QList<QPoint> candidates;
    for (int y = inner.top(); y <= inner.bottom(); y += kStep) {
        for (int x = inner.left(); x <= inner.right(); x += kStep)
            candidates.append(QPoint(x, y));
    }
    const QPoint origin = preferred.topLeft();
    const auto distance = [&](const QPoint &point) {
        const QPoint d = point - origin;
        // The squared distance sorts the same as the distance itself; 64 bits keep the squares
        // from overflowing.
        return qint64(d.x()) * d.x() + qint64(d.y()) * d.y();
    };
    // Stable, so that of equally near places the upper one wins, then the left one.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [&](const QPoint &a, const QPoint &b) { return distance(a) < distance(b); });
    for (const QPoint &candidate : candidates) {
        const QRect place(candidate, preferred.size());
        if (!hitsAny(place, taken))
            return place;
    }
    return preferred;
}

} // namespace halvo_pluggable_ui
