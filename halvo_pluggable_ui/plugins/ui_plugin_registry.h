#pragma once

#include "halvo_pluggable_ui/plugins/ui_plugin.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace halvo_pluggable_ui {

// The actions collected from the registered plug-ins, in order, each once.
class ActionRegistry
{
public:
    void registerAction(std::shared_ptr<ActionPlugin> action);
    void registerAll(const QList<std::shared_ptr<ActionPlugin>> &actions);
    QList<std::shared_ptr<ActionPlugin>> actions() const { return m_actions; }
    void clear() { m_actions.clear(); }

private:
    QList<std::shared_ptr<ActionPlugin>> m_actions;
};

// The plug-ins of one running application, in registration order.
class UIPluginRegistry
{
public:
    // A plug-in whose id is already registered is dropped with its actions;
    // the first one wins.
    void registerPlugin(std::shared_ptr<UIPlugin> plugin);
    void registerAll(const QList<std::shared_ptr<UIPlugin>> &plugins);

    QList<std::shared_ptr<UIPlugin>> plugins() const { return m_plugins; }
    ActionRegistry &actionRegistry() { return m_actions; }
    const ActionRegistry &actionRegistry() const { return m_actions; }

    // The navigation items of all plug-ins in order, without those that need
    // a sign-in while nobody is signed in, those with a refused permission and
    // those whose route an earlier item has.
    QList<NavigationItem> getNavigationItems(const std::function<bool(const QString &)> &hasPermission,
                                             bool isAuthenticated) const;

    // The first plug-in whose route path equals the first segment of the
    // location's path ("" for "/" and for the empty location), or null.
    std::shared_ptr<UIPlugin> getPluginForRoute(const QString &location) const;

    void clear();

private:
    QList<std::shared_ptr<UIPlugin>> m_plugins;
    ActionRegistry m_actions;
};

} // namespace halvo_pluggable_ui
