#include "halvo_ai_kavra_app/startup/kavra_app_plugins.h"


#include "halvo_ai_kavra_app/agents/views/worker_queue_screen.h"
#include "halvo_ai_kavra_app/coordinator/state/core_providers.h"
#include "halvo_ai_kavra_app/home/plugins/home_plugins.h"
#include "halvo_ai_kavra_app/preferences/state/settings_notifier.h"
#include "halvo_ai_kavra_app/voice/views/driving_mode.h"
#include "halvo_ai_kavra_app/voice/views/recording_screen.h"
#include "halvo_ai_kavra_app/voice/views/voice_screen.h"
#include "platform/interfaces/platform_services.h"
#include "halvo_pluggable_ui/core/device_context.h"
#include "halvo_pluggable_ui/core/provider_container.h"
#include "halvo_pluggable_ui/plugins/entry_plugin.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/shell/pluggable_app.h"
#include "halvo_pluggable_ui/views/shell/shell_style.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>

namespace halvo_ai_kavra_app {

using halvo_pluggable_ui::BuildContext;
using halvo_pluggable_ui::DeviceClass;
using halvo_pluggable_ui::DeviceContext;
using halvo_pluggable_ui::EntryPlugin;
using halvo_pluggable_ui::EntrySpec;
using halvo_pluggable_ui::MaterialIcon;
using halvo_pluggable_ui::NavigationItem;
using halvo_pluggable_ui::UIPlugin;

namespace {

const QString kRosterGroup = u"AI Kavra"_qs;

// The header controls of one view, bound to the container it is built in
// (which outlives it).
HeaderActions boundHeaderActions(const HeaderActionsBuilder &builder, const BuildContext &context)
{
    if (!builder)
        return {};
    halvo_pluggable_ui::ProviderContainer *providers = &context.providers;
    return [builder, providers](QWidget *parent) { return builder(BuildContext{*providers, parent}); };
}

// The feed's services completed from the container: the file dialogs of the
// media preview and the clipboard of the error dialog.
LastInteractionsServices completedServices(LastInteractionsServices services, const BuildContext &context)
{
    try {
        const auto &platform = context.providers.read(platformServicesProvider);
        if (!services.fileDialogs)
            services.fileDialogs = platform.fileDialogs;
        if (!services.clipboard)
            services.clipboard = platform.clipboard;
    } catch (const halvo_pluggable_ui::UnimplementedError &) {
        // A shell without the platform's services (its own tests).
    }
    return services;
}

// "/last-interactions": the operator's activity feed with the header controls.
class RosterLastInteractionsPlugin final : public EntryPlugin
{
public:
    RosterLastInteractionsPlugin(LastInteractionsServices services, HeaderActionsBuilder headerActions)
        : EntryPlugin(EntrySpec{u"last-interactions"_qs, u"Last Interactions"_qs, MaterialIcon("history"),
                                MaterialIcon("history"), {}, kRosterGroup})
        , m_services(std::move(services))
        , m_headerActions(std::move(headerActions))
    {
    }
    QWidget *build(const BuildContext &context) const override
    {
        return new LastInteractionsScreen(completedServices(m_services, context),
                                          boundHeaderActions(m_headerActions, context), context.parent);
    }
    bool showsAppBar() const override { return false; }
    bool showsChatPanel() const override { return false; }

private:
    LastInteractionsServices m_services;
    HeaderActionsBuilder m_headerActions;
};

// "/worker-queue": the coordinator's delegated work with the header controls.
class RosterWorkerQueuePlugin final : public EntryPlugin
{
public:
    RosterWorkerQueuePlugin(const KavraApiService *api, HeaderActionsBuilder headerActions)
        : EntryPlugin(EntrySpec{u"worker-queue"_qs, u"Worker Queue"_qs, MaterialIcon("account_tree"),
                                MaterialIcon("account_tree"), {}, kRosterGroup})
        , m_api(api)
        , m_headerActions(std::move(headerActions))
    {
    }
    QWidget *build(const BuildContext &context) const override
    {
        return new WorkerQueueScreen(*m_api, boundHeaderActions(m_headerActions, context), context.parent);
    }
    bool showsAppBar() const override { return false; }
    bool showsChatPanel() const override { return false; }

private:
    const KavraApiService *m_api;
    HeaderActionsBuilder m_headerActions;
};

// "/driving": the hands-free screen towards the coordinator; "Fertig" goes
// back to where the user came from.
class RosterDrivingModePlugin final : public EntryPlugin
{
public:
    RosterDrivingModePlugin()
        : EntryPlugin(EntrySpec{u"driving-mode"_qs, u"Autofahr-Modus"_qs, MaterialIcon("directions_car"),
                                MaterialIcon("directions_car"), u"driving"_qs, kRosterGroup})
    {
    }
    QWidget *build(const BuildContext &context) const override
    {
        try {
            auto *screen = new DrivingModeScreen(context.providers, std::nullopt, std::nullopt, std::nullopt,
                                                 context.parent);
            QObject::connect(screen, &DrivingModeScreen::closeRequested, screen, [screen] {
                for (QWidget *w = screen; w; w = w->parentWidget()) {
                    if (auto *app = qobject_cast<halvo_pluggable_ui::PluggableApp *>(w)) {
                        if (app->router().canPop())
                            app->router().pop();
                        else
                            app->router().go(u"/"_qs);
                        return;
                    }
                }
            });
            return screen;
        } catch (const halvo_pluggable_ui::UnimplementedError &) {
            // Without the platform's speech and microphone services.
            auto *label = new QLabel(u"Der Autofahr-Modus ist auf diesem System nicht verfügbar."_qs, context.parent);
            label->setAlignment(Qt::AlignCenter);
            label->setWordWrap(true);
            return label;
        }
    }
};

// The screen agent as the roster offers it: its own plug-in, with the last
// interactions beside it on desktop and tablet-landscape layouts (3 to 2),
// without the shell's app bar and chat panel (it carries its own chat input
// and the header controls), and with the chat session it keeps.
class RosterScreenAgentPlugin final : public UIPlugin
{
public:
    RosterScreenAgentPlugin(std::shared_ptr<UIPlugin> inner, LastInteractionsServices services)
        : m_inner(std::move(inner))
        , m_services(std::move(services))
    {
    }
    QString id() const override { return m_inner->id(); }
    QString displayName() const override { return m_inner->displayName(); }
    QString routePath() const override { return m_inner->routePath(); }
    QList<NavigationItem> navigationItems() const override { return m_inner->navigationItems(); }
    QWidget *build(const BuildContext &context) const override { return m_inner->build(context); }
    QWidget *buildFor(const BuildContext &context, const DeviceContext &device) const override
    {
        if (device.deviceClass != DeviceClass::desktop && device.deviceClass != DeviceClass::tabletLandscape)
            return nullptr;
        auto *row = new QWidget(context.parent);
        row->setObjectName(u"screenAgentWithInteractions"_qs);
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        QWidget *agent = m_inner->build(context.withParent(row));
        if (agent)
            layout->addWidget(agent, 3);
        auto *divider = new QFrame(row);
        divider->setFixedWidth(1);
        divider->setStyleSheet(
            u"background: %1; border: none;"_qs.arg(halvo_pluggable_ui::shellScheme().outlineVariant.name()));
        layout->addWidget(divider);
        // The header controls stand once, in the workspace's bar.
        if (m_services.api)
            layout->addWidget(new LastInteractionsScreen(completedServices(m_services, context), {}, row), 2);
        return row;
    }
    QList<std::shared_ptr<halvo_pluggable_ui::ActionPlugin>> actions() const override { return m_inner->actions(); }
    QStringList requiredPermissions() const override { return m_inner->requiredPermissions(); }
    bool requiresAuth() const override { return m_inner->requiresAuth(); }
    QString appBarTitle() const override { return m_inner->appBarTitle(); }
    QList<halvo_pluggable_ui::Route> childRoutes() const override { return m_inner->childRoutes(); }
    halvo_pluggable_ui::ChatPanelMode defaultChatMode() const override { return m_inner->defaultChatMode(); }
    QString chatSessionKey(const BuildContext &context) const override { return m_inner->chatSessionKey(context); }
    bool showsAppBar() const override { return false; }
    bool showsChatPanel() const override { return false; }

private:
    std::shared_ptr<UIPlugin> m_inner;
    LastInteractionsServices m_services;
};

void appendMade(QList<std::shared_ptr<UIPlugin>> &plugins, const PluginFactory &factory)
{
    if (!factory)
        return;
    if (auto plugin = factory())
        plugins.append(std::move(plugin));
}

} // namespace

QList<std::shared_ptr<UIPlugin>> KavraAppPlugins::all(const KavraAppPluginServices &services,
                                                      const KavraAppPluginFactories &factories)
{
    QList<std::shared_ptr<UIPlugin>> plugins;
    const KavraApiService *api = services.interactions.api;
    // 1, 2: voice and the voice-note recorder, over the device settings.
    if (services.settings) {
        plugins.append(std::make_shared<KavraVoicePlugin>(services.settings, kRosterGroup));
        plugins.append(std::make_shared<KavraRecordingPlugin>(
            [settings = services.settings] { return settings ? settings->state() : SettingsState{}; }, kRosterGroup));
    }
    // 3: the strategy studio.
    appendMade(plugins, factories.strategyStudio);
    // 4: the screen agent, with the last interactions beside it.
    if (factories.screenAgent) {
        if (auto agent = factories.screenAgent())
            plugins.append(std::make_shared<RosterScreenAgentPlugin>(std::move(agent), services.interactions));
    }
    // 5: the active workstreams, over the fleet client.
    if (services.fleetClient)
        plugins.append(std::make_shared<ActiveWorkstreamsPlugin>(services.fleetClient, kRosterGroup));
    // 6: user management.
    appendMade(plugins, factories.userManagement);
    // 7, 8: the activity feed and the worker queue, over the coordinator.
    if (api) {
        plugins.append(std::make_shared<RosterLastInteractionsPlugin>(services.interactions, services.headerActions));
        plugins.append(std::make_shared<RosterWorkerQueuePlugin>(api, services.headerActions));
    }
    // 9: settings.
    appendMade(plugins, factories.settings);
    // 10: the driving mode, with the voice side (speech, microphone).
    if (services.settings)
        plugins.append(std::make_shared<RosterDrivingModePlugin>());
    // 11: the account.
    appendMade(plugins, factories.account);
    // 12, 13: the toolbox and, under an entry of its own, its QR-bill scanner.
    plugins.append(std::make_shared<halvo_pluggable_ui::ToolboxPlugin>(kRosterGroup, services.tools));
    plugins.append(std::make_shared<halvo_pluggable_ui::SwissQrScannerPlugin>(kRosterGroup, services.tools));
    // 14, 15: the personal to-dos and the bubble gallery.
    appendMade(plugins, factories.personalTodos);
    appendMade(plugins, factories.bubbleGallery);
    return plugins;
}

} // namespace halvo_ai_kavra_app
