#include "testing/shell_walk.h"

#include "halvo_pluggable_ui/plugins/ui_plugin_registry.h"
#include "halvo_pluggable_ui/views/shell/pluggable_app.h"
#include "testing/page_state.h"

namespace testing {

QList<halvo_pluggable_ui::NavigationItem> navigationEntries(halvo_pluggable_ui::PluggableApp &shell)
{
    return shell.registry().getNavigationItems([](const QString &) { return true; }, true);
}

QString routeOfEntry(halvo_pluggable_ui::PluggableApp &shell, const QString &id)
{
    for (const auto &item : navigationEntries(shell)) {
        if (item.id == id || item.id.endsWith(u'/' + id))
            return item.route;
    }
    return {};
}

QWidget *topPushedPage(halvo_pluggable_ui::PluggableApp &shell, const QWidget &window)
{
    auto &root = shell.rootNavigator();
    if (root.count() > 1)
        return root.currentWidget();
    for (auto *navigator : window.findChildren<halvo_pluggable_ui::RootNavigator *>()) {
        if (navigator != &root && navigator->isVisible() && navigator->count() > 1)
            return navigator->currentWidget();
    }
    return nullptr;
}

quint64 markBeforeGoing(halvo_pluggable_ui::PluggableApp &shell, const PaintLog &paints, const QString &route)
{
    return shell.router().path() == route ? 0 : paints.mark();
}

} // namespace testing
