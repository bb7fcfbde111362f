/*
 * Hooks the strategy studio into the plug-in shell: a navigation entry, the start page and a
 * nested route for a single entity. Both page builders go through environmentFor, which completes
 * a copy of the stored environment with services of the shell that asks. The stored environment
 * never changes, so one plug-in can build pages for different contexts.
 */
#include "halvo_ai_kavra_app/studio/plugins/strategy_studio_plugin.h"

#include "halvo_ai_kavra_app/coordinator/state/core_providers.h"
#include "halvo_pluggable_ui/chat/chat_providers.h"
#include "platform/interfaces/platform_services.h"

namespace halvo_ai_kavra_app::studio {

KavraStrategyStudioPlugin::KavraStrategyStudioPlugin(StudioEnvironment environment, QString group)
    : m_environment(std::move(environment))
    , m_group(std::move(group))
{
}

QList<halvo_pluggable_ui::NavigationItem> KavraStrategyStudioPlugin::navigationItems() const
{
    // The icon font has one style: the hub glyph serves as both icons.
    return {{id(), displayName(), "hub", "hub", u"/strategy-studio"_qs, false, {}, std::nullopt, m_group}};
}

StudioEnvironment KavraStrategyStudioPlugin::environmentFor(const halvo_pluggable_ui::BuildContext &context) const
{
    // Works on a copy: the chat belongs to the context at hand and must not stick to the plug-in
    // for the next page.
    StudioEnvironment environment = m_environment;
    environment.services.chat = context.providers.readShared(halvo_pluggable_ui::chatProvider);
    // The forms' file fields need the platform's dialogs; a shell without
    // them goes without.
    if (!environment.services.fileDialogs) {
        // File dialogs given at construction win; the platform is asked only when there are none.
        try {
            environment.services.fileDialogs = context.providers.read(platformServicesProvider).fileDialogs;
        } catch (const halvo_pluggable_ui::UnimplementedError &) {
        }
    }
    return environment;
}

QWidget *KavraStrategyStudioPlugin::build(const halvo_pluggable_ui::BuildContext &context) const
{
    return new StrategyStudioScreen(environmentFor(context), context.parent);
}

QList<halvo_pluggable_ui::Route> KavraStrategyStudioPlugin::childRoutes() const
{
    // The route's builder keeps this plain pointer, so the plug-in must outlive the routes it
    // hands out.
    const KavraStrategyStudioPlugin *self = this;
    return {halvo_pluggable_ui::Route{
        u":type/:tenant/:slug"_qs, u"kavra-strategy-studio-entity"_qs,
        [self](const halvo_pluggable_ui::BuildContext &context, const halvo_pluggable_ui::RouteMatch &match) -> QWidget * {
            return new StudioEntityRoutePage(self->environmentFor(context), match.pathParameters.value(u"type"_qs),
                                             match.pathParameters.value(u"tenant"_qs),
                                             match.pathParameters.value(u"slug"_qs), context.parent);
        },
        {}}};
}

} // namespace halvo_ai_kavra_app::studio
