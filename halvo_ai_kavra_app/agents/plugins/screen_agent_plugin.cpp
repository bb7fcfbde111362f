/*
 * Offers the shell a navigation entry, the workspace widget and the chat session key. The
 * constructor puts one WorkspaceSession into the services, which are handed to each screen built;
 * the chat key is read from that same object, so it follows what is opened there.
 */
#include "halvo_ai_kavra_app/agents/plugins/screen_agent_plugin.h"

#include "halvo_pluggable_ui/plugins/build_context.h"

namespace halvo_ai_kavra_app {

using halvo_pluggable_ui::MaterialIcon;

// A session already present in the passed services is replaced by the new one.
ScreenAgentPlugin::ScreenAgentPlugin(ScreenAgentServices services, HeaderActions headerActions,
                                     std::optional<QString> group)
    : m_services(std::move(services))
    , m_headerActions(std::move(headerActions))
    , m_group(std::move(group))
{
    // The user's shell makes the plug-in once: the session open in the
    // workspace lasts as long as the shell.
    m_services.session = std::make_shared<WorkspaceSession>();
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
    // Calling an empty std::function would throw, so a plug-in made without header actions passes
    // an empty list.
    QList<QWidget *> actions = m_headerActions ? m_headerActions(context) : QList<QWidget *>{};
    return new ScreenAgentScreen(context.providers, m_services, std::move(actions), u"talvik"_qs, context.parent);
}

QString ScreenAgentPlugin::chatSessionKey(const halvo_pluggable_ui::BuildContext &) const
{
    return m_services.session->chatKey();
}

} // namespace halvo_ai_kavra_app
