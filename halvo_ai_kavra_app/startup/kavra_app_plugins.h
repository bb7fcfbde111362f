#pragma once

#include "halvo_ai_kavra_app/agents/views/agent_widgets.h"
#include "halvo_ai_kavra_app/agents/views/last_interactions_screen.h"
#include "halvo_pluggable_ui/plugins/toolbox_plugin.h"
#include "halvo_pluggable_ui/plugins/ui_plugin.h"

#include <QPointer>

#include <functional>
#include <memory>

namespace kavra_admin {
class KavraApiClient;
}

namespace halvo_ai_kavra_app {

class SettingsNotifier;

// The header controls (quick actions and account button) for a view being
// built: new widgets for `context.parent`.
using HeaderActionsBuilder = std::function<QList<QWidget *>(const halvo_pluggable_ui::BuildContext &context)>;

// Makes one plug-in; empty where its feature is not part of this build.
using PluginFactory = std::function<std::shared_ptr<halvo_pluggable_ui::UIPlugin>()>;

// What the application's own plug-ins are made with: the fleet client, the
// header controls (made once by the root), the device settings, the tools'
// services and the activity feed's services (the coordinator client among
// them). A plug-in whose service is missing is left out.
struct KavraAppPluginServices
{
    std::shared_ptr<const kavra_admin::KavraApiClient> fleetClient;
    HeaderActionsBuilder headerActions;
    QPointer<SettingsNotifier> settings;
    halvo_pluggable_ui::ToolServices tools;
    LastInteractionsServices interactions;
};

// The makers of the roster's plug-ins that live in features of their own,
// each at its fixed place of the roster. An empty maker, or one that makes
// nothing, leaves its place out (the roster is shorter, never a tile that
// leads nowhere); adding a feature means filling its maker where the root
// assembles the list (HalvoApp::build).
struct KavraAppPluginFactories
{
    PluginFactory strategyStudio; // 3, "kavra-strategy-studio"
    // 4, "screen-agent": the roster places the last interactions beside it on
    // wide layouts and decides its chat session (see below).
    PluginFactory screenAgent;
    PluginFactory userManagement; // 6, "user-management"
    PluginFactory settings;       // 9, "kavra-settings"
    PluginFactory account;        // 11, "kavra-account"
    PluginFactory personalTodos;  // 14, "personal-todos"
    PluginFactory bubbleGallery;  // 15, "debug-bubbles"
};

// The application's own plug-ins in their fixed order: voice, recording,
// strategy studio, screen agent, active workstreams, users, last
// interactions, worker queue, settings, driving mode, account, toolbox,
// QR-bill scanner, personal to-dos, bubble gallery. Every call makes new
// plug-ins and has no other effect.
class KavraAppPlugins
{
public:
    static QList<std::shared_ptr<halvo_pluggable_ui::UIPlugin>> all(const KavraAppPluginServices &services,
                                                                    const KavraAppPluginFactories &factories = {});
};

} // namespace halvo_ai_kavra_app
