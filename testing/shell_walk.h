#pragma once

#include <QList>
#include <QString>
#include <QWidget>

namespace halvo_pluggable_ui {
class PluggableApp;
struct NavigationItem;
} // namespace halvo_pluggable_ui

namespace testing {

class PaintLog;

// What the tests that walk the signed-in shell read of it.

// Every entry of the shell's navigation, whatever the user's permissions.
QList<halvo_pluggable_ui::NavigationItem> navigationEntries(halvo_pluggable_ui::PluggableApp &shell);

// The route of the entry whose id is `id` or ends in "/<id>"; empty when none.
QString routeOfEntry(halvo_pluggable_ui::PluggableApp &shell, const QString &id);

// The page pushed last, over the shell or on a navigator of one of its
// pages inside `window`; null when none is.
QWidget *topPushedPage(halvo_pluggable_ui::PluggableApp &shell, const QWidget &window);

// The paint mark to wait on for the page of `route`, taken before going
// there: a page shown already is not painted anew by going to it, so any
// painting since it showed counts (0).
quint64 markBeforeGoing(halvo_pluggable_ui::PluggableApp &shell, const PaintLog &paints, const QString &route);

// The first visible widget of type T in `window`, named `name` when one is
// given.
template <typename T>
T *shownIn(const QWidget &window, const QString &name = {})
{
    for (T *widget : window.findChildren<T *>(name)) {
        if (widget->isVisible())
            return widget;
    }
    return nullptr;
}

} // namespace testing
