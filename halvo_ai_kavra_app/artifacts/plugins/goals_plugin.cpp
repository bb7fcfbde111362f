/*
 * Adds the goal tree to the shell: one navigation entry for "/goals" and a fresh GoalsRootScreen
 * per build. The planning services kept since construction are narrowed there to what the screen
 * takes, and the context notifier comes from the providers of the build call.
 */
#include "halvo_ai_kavra_app/artifacts/plugins/goals_plugin.h"

#include "halvo_ai_kavra_app/artifacts/views/goals_root_screen.h"

#include "halvo_pluggable_ui/core/context_providers.h"
#include "halvo_pluggable_ui/core/current_context.h"
#include "halvo_pluggable_ui/core/provider_container.h"

using namespace Qt::Literals::StringLiterals;
using halvo_pluggable_ui::MaterialIcon;
using halvo_pluggable_ui::NavigationItem;

namespace halvo_ai_kavra_app::artifacts {

GoalsPlugin::GoalsPlugin(PlanningPluginServices services)
    : m_services(std::move(services))
{
}

QList<NavigationItem> GoalsPlugin::navigationItems() const
{
    NavigationItem item{u"goals"_s, u"Goals"_s, MaterialIcon("outlined_flag"), MaterialIcon("flag"), u"/goals"_s};
    item.group = m_services.group;
    return {item};
}

QWidget *GoalsPlugin::build(const halvo_pluggable_ui::BuildContext &context) const
{
    GoalServices services;
    services.client = m_services.todos.client;
    services.clipboard = m_services.todos.clipboard;
    services.clock = m_services.todos.clock;
    // The shell's context notifier; a host without one goes without.
    try {
        // The screen gets a plain pointer and no ownership, so the provider container has to
        // outlive it. When read throws, the member keeps its default.
        services.context = &context.providers.read(halvo_pluggable_ui::currentContextProvider);
    } catch (const std::exception &) {
    }
    return new GoalsRootScreen(std::move(services), context.parent);
}

} // namespace halvo_ai_kavra_app::artifacts
