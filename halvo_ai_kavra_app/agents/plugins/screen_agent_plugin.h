#pragma once

#include "halvo_ai_kavra_app/agents/views/screen_agent_screen.h"
#include "halvo_pluggable_ui/plugins/ui_plugin.h"

#include <functional>
#include <optional>

namespace halvo_ai_kavra_app {

// "/screen-agent": the operator's workspace, with its own header and chat
// input (no app bar and no chat panel of the shell). The header actions (the
// quick actions and the account) are made for each build from its context.
class ScreenAgentPlugin final : public halvo_pluggable_ui::UIPlugin
{
public:
    using HeaderActions = std::function<QList<QWidget *>(const halvo_pluggable_ui::BuildContext &context)>;

    ScreenAgentPlugin(ScreenAgentServices services, HeaderActions headerActions, std::optional<QString> group);

    QString id() const override { return u"screen-agent"_qs; }
    QString displayName() const override { return u"Screen Agent"_qs; }
    QList<halvo_pluggable_ui::NavigationItem> navigationItems() const override;
    QWidget *build(const halvo_pluggable_ui::BuildContext &context) const override;
    // The chat's session when it names an agent pane, else the operator's
    // coordination session.
    QString chatSessionKey(const halvo_pluggable_ui::BuildContext &context) const override;
    bool showsAppBar() const override { return false; }
    bool showsChatPanel() const override { return false; }

private:
    ScreenAgentServices m_services;
    HeaderActions m_headerActions;
    std::optional<QString> m_group;
};

} // namespace halvo_ai_kavra_app
