#pragma once

#include "halvo_ai_kavra_app/agents/views/screen_agent_screen.h"
#include "halvo_pluggable_ui/plugins/ui_plugin.h"

#include <functional>
#include <optional>

namespace halvo_ai_kavra_app {

// "/screen-agent": the operator's workspace, with its own header and chat
// input (no app bar and no chat panel of the shell). The header actions (the
// quick actions and the account) are made for each build from its context.
// Every workspace it builds shares the plug-in's WorkspaceSession.
class ScreenAgentPlugin final : public halvo_pluggable_ui::UIPlugin
{
public:
    using HeaderActions = std::function<QList<QWidget *>(const halvo_pluggable_ui::BuildContext &context)>;

    ScreenAgentPlugin(ScreenAgentServices services, HeaderActions headerActions, std::optional<QString> group);

    QString id() const override { return u"screen-agent"_qs; }
    QString displayName() const override { return u"Screen Agent"_qs; }
    QList<halvo_pluggable_ui::NavigationItem> navigationItems() const override;
    QWidget *build(const halvo_pluggable_ui::BuildContext &context) const override;
    // The session the user has open in the workspace (a terminal session
    // picked there or the coordination session restored), else the default
    // coordination session; never the session of the page shown before.
    QString chatSessionKey(const halvo_pluggable_ui::BuildContext &context) const override;
    bool showsAppBar() const override { return false; }
    bool showsChatPanel() const override { return false; }

private:
    ScreenAgentServices m_services;
    HeaderActions m_headerActions;
    std::optional<QString> m_group;
};

} // namespace halvo_ai_kavra_app
