#include "halvo_ai_kavra_app/agents/plugins/screen_agent_plugin.h"

#include "halvo_ai_kavra_app/agents/models/screen_agent_rules.h"
#include "halvo_pluggable_ui/chat/chat_notifier.h"
#include "halvo_pluggable_ui/chat/chat_providers.h"
#include "halvo_pluggable_ui/core/provider_container.h"
#include "halvo_pluggable_ui/plugins/build_context.h"

namespace halvo_ai_kavra_app {

using halvo_pluggable_ui::MaterialIcon;

ScreenAgentPlugin::ScreenAgentPlugin(ScreenAgentServices services, HeaderActions headerActions,
                                     std::optional<QString> group)
    : m_services(std::move(services))
    , m_headerActions(std::move(headerActions))
    , m_group(std::move(group))
{
}

QList<halvo_pluggable_ui::NavigationItem> ScreenAgentPlugin::navigationItems() const
{
    halvo_pluggable_ui::NavigationItem item{u"screen-agent"_qs, u"Screen Agent"_qs, MaterialIcon("dashboard_customize"),
                                            MaterialIcon("dashboard_customize"), u"/screen-agent"_qs};
    item.group = m_group;
    return {item};
}

QWidget *ScreenAgentPlugin::build(const halvo_pluggable_ui::BuildContext &context) const
{
    QList<QWidget *> actions = m_headerActions ? m_headerActions(context) : QList<QWidget *>{};
    return new ScreenAgentScreen(context.providers, m_services, std::move(actions), u"talvik"_qs, context.parent);
}

QString ScreenAgentPlugin::chatSessionKey(const halvo_pluggable_ui::BuildContext &context) const
{
    try {
        const QString key = context.providers.read(halvo_pluggable_ui::chatProvider).state().sessionKey;
        if (tmuxTabShowsPane(key))
            return key;
    } catch (const std::exception &) {
        // No chat to read: the coordination session.
    }
    return QString::fromUtf16(kDefaultCoordinationSession);
}

} // namespace halvo_ai_kavra_app
