#include "halvo_pluggable_ui/plugins/ui_plugin_registry.h"

#include <QSet>

#include <algorithm>

namespace halvo_pluggable_ui {

void ActionRegistry::registerAction(std::shared_ptr<ActionPlugin> action)
{
    if (action && !m_actions.contains(action))
        m_actions.append(std::move(action));
}

void ActionRegistry::registerAll(const QList<std::shared_ptr<ActionPlugin>> &actions)
{
    for (const auto &action : actions)
        registerAction(action);
}

void UIPluginRegistry::registerPlugin(std::shared_ptr<UIPlugin> plugin)
{
    if (!plugin)
        return;
    const QString id = plugin->id();
    const bool known = std::any_of(m_plugins.cbegin(), m_plugins.cend(),
                                   [&](const std::shared_ptr<UIPlugin> &p) { return p->id() == id; });
    if (known)
        return;
    m_actions.registerAll(plugin->actions());
    m_plugins.append(std::move(plugin));
}

void UIPluginRegistry::registerAll(const QList<std::shared_ptr<UIPlugin>> &plugins)
{
    for (const auto &plugin : plugins)
        registerPlugin(plugin);
}

QList<NavigationItem> UIPluginRegistry::getNavigationItems(const std::function<bool(const QString &)> &hasPermission,
                                                           bool isAuthenticated) const
{
    QList<NavigationItem> items;
    QSet<QString> routes;
    for (const auto &plugin : m_plugins) {
        for (const NavigationItem &item : plugin->navigationItems()) {
            if (item.requiresAuth && !isAuthenticated)
                continue;
            // A route opens the first plug-in that has it: a second entry for
            // it would only stand elsewhere and mark the first.
            if (routes.contains(item.route))
                continue;
            const bool granted = std::all_of(item.requiredPermissions.cbegin(), item.requiredPermissions.cend(),
                                             [&](const QString &permission) { return hasPermission(permission); });
            if (granted) {
                routes.insert(item.route);
                items.append(item);
            }
        }
    }
    return items;
}

std::shared_ptr<UIPlugin> UIPluginRegistry::getPluginForRoute(const QString &location) const
{
    // The path alone: the query and the fragment play no part.
    QStringView path(location);
    for (const QChar stop : {u'?', u'#'}) {
        const qsizetype end = path.indexOf(stop);
        if (end >= 0)
            path = path.left(end);
    }
    if (path.startsWith(u'/'))
        path = path.mid(1);
    const qsizetype slash = path.indexOf(u'/');
    const QStringView segment = slash >= 0 ? path.left(slash) : path;
    for (const auto &plugin : m_plugins) {
        if (plugin->routePath() == segment)
            return plugin;
    }
    return nullptr;
}

void UIPluginRegistry::clear()
{
    m_plugins.clear();
    m_actions.clear();
}

} // namespace halvo_pluggable_ui
