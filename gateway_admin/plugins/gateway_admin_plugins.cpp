/*
 * Connects the six gateway screens to the navigation of the host application. asArtefact makes the
 * artefact plug-in, whose table maps entry ids to factories; a plug-in made from it builds its
 * screen and, for requests, agents, grants and services, the app-bar buttons. Screens and buttons
 * read the same GatewayProviders from the build context, and that is how a button's action can
 * reach what a screen shows. The service buttons also need the services screen itself and look for
 * it in their window when clicked.
 */
#include "gateway_admin/plugins/gateway_admin_plugins.h"

#include "halvo_pluggable_ui/views/kit/overlay_owner.h"

#include "gateway_admin/state/gateway_state.h"
#include "gateway_admin/views/access_requests_screen.h"
#include "gateway_admin/views/agents_screen.h"
#include "gateway_admin/views/gateway_view_helpers.h"
#include "gateway_admin/views/grants_screen.h"
#include "gateway_admin/views/services_screen.h"
#include "gateway_admin/views/usage_screen.h"
#include "halvo_log/services/detached_task.h"
#include "gateway_admin/views/dashboard_screen.h"
#include "halvo_pluggable_ui/core/provider_container.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/core/page_ways.h"

#include <QLabel>
#include <QPointer>
#include <QToolButton>

namespace gateway_admin {

using halvo_pluggable_ui::BuildContext;
using halvo_pluggable_ui::MaterialIcon;
using halvo_pluggable_ui::EntrySpec;

namespace {

// An app-bar button that opens the dialog `make` makes over the window; the
// dialog is deleted when closed.
QToolButton *gatewayDialogAction(const BuildContext &context, const QString &objectName, const QString &text,
                                 std::function<QDialog *(std::shared_ptr<GatewayProviders>, QWidget *)> make)
{
    QToolButton *add = halvo_pluggable_ui::makeIconButton(objectName, MaterialIcon("add"), text, QColor(), 24,
                                                          context.parent);
    // Read while the bar is built and captured as a shared pointer, because the click comes after
    // this call, when the context reference may no longer be valid.
    std::shared_ptr<GatewayProviders> providers = context.providers.readShared(gatewayProvidersProvider);
    // The button is also the connection's context object, so the handler goes with it and the raw
    // pointer it captures cannot be used after the button is deleted.
    QObject::connect(add, &QToolButton::clicked, add, [add, providers, make] {
        // The window is asked for at the click, since the button may have been placed in another
        // one after it was made.
        QDialog *dialog = make(providers, add->window());
        // The user's: it goes with the shell, and its creates are the shell's.
        halvo_pluggable_ui::belongToOverlayOwner(dialog, add);
        // Each click makes a new dialog; without this flag, closed ones would pile up until their
        // owner is deleted.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // open() shows the dialog as window-modal and returns at once, so no nested event loop
        // runs inside the click.
        dialog->open();
    });
    return add;
}

} // namespace

// The id is written again as a key in the artefact's table and in dashboardPlugin(), so it must be
// changed in all three places.
DashboardPlugin::DashboardPlugin()
    : EntryPlugin(EntrySpec{u"gw-dashboard"_qs, u"Dashboard"_qs, MaterialIcon("dashboard"), MaterialIcon("dashboard")})
{
}

QWidget *DashboardPlugin::build(const BuildContext &context) const
{
    return new DashboardScreen(context.providers.readShared(gatewayProvidersProvider),
                               halvo_base::SystemClock::instance(), context.parent);
}

AccessRequestsPlugin::AccessRequestsPlugin()
    : EntryPlugin(EntrySpec{u"gw-requests"_qs, u"Requests"_qs, MaterialIcon("approval"), MaterialIcon("approval")})
{
}

// Makes the refresh button with the pending count laid over it. The count is updated through a
// watch on the providers, and a click invalidates both the pending stream and the request lists.
QList<QWidget *> AccessRequestsPlugin::appBarActions(const BuildContext &context) const
{
    std::shared_ptr<GatewayProviders> providers = context.providers.readShared(gatewayProvidersProvider);
    QToolButton *refresh = halvo_pluggable_ui::makeIconButton(u"gatewayRefresh"_qs, MaterialIcon("refresh"),
                                                              u"Refresh"_qs, QColor(), 24, context.parent);
    // A child of the button, so it is drawn over it and deleted with it. No layout places it,
    // hence the fixed height and the move below; the height of 16 is twice the corner radius of 8,
    // which makes the ends round.
    auto *badge = new QLabel(refresh);
    badge->setObjectName(u"refreshBadge"_qs);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet(u"QLabel { background-color: #FB8C00; color: white; border-radius: 8px;"
                         " padding: 0px 4px; font-size: 10px; font-weight: 600; }"_qs);
    badge->setFixedHeight(16);
    badge->move(20, 0);
    // The button deletes its children before its connections are dropped, so the watch can briefly
    // outlive the label. The guard is null by then and the update is skipped.
    QPointer<QLabel> guard(badge);
    const auto show = [guard, providers] {
        if (guard)
            showPendingRequestsBadge(guard, *providers);
    };
    // The watch lives as long as the button.
    auto watch = std::shared_ptr(providers->watchPendingRequests(show));
    // The handler does not use watch; capturing it is what keeps it alive, because the connection
    // holds the handler and the button holds the connection. Without the capture the watch would
    // end when this method returns.
    QObject::connect(refresh, &QToolButton::clicked, refresh, [providers, watch] {
        providers->pendingRequestsStreamProvider.invalidate(Unit{});
        providers->accessRequestsProvider.invalidateAll();
    });
    // Sets the badge from the present state, without waiting for the first change.
    show();
    return {refresh};
}

QWidget *AccessRequestsPlugin::build(const BuildContext &context) const
{
    return new AccessRequestsScreen(context.providers.readShared(gatewayProvidersProvider),
                                    halvo_base::SystemClock::instance(), context.parent);
}

// One clearing service is made here and shared by the register dialog and the agents screen.
// Without a clipboard m_secrets is null, and both receive that null.
AgentsPlugin::AgentsPlugin(std::shared_ptr<platform::Clipboard> clipboard)
    : EntryPlugin(EntrySpec{u"gw-agents"_qs, u"Agents"_qs, MaterialIcon("smart_toy"), MaterialIcon("smart_toy")})
    , m_secrets(clipboard ? std::make_shared<platform::ClipboardClearService>(std::move(clipboard)) : nullptr)
{
}

// The last two texts repeat the entry id and the object name of the button made below, so a rename
// has to be done in both places.
HALVO_DIALOG_WAY({"registerAgentDialog", "gw-agents", "registerAgentAction"});
QList<QWidget *> AgentsPlugin::appBarActions(const BuildContext &context) const
{
    // The handler captures a copy of m_secrets, not the plug-in, so it does not depend on how long
    // the plug-in lives.
    return {gatewayDialogAction(context, u"registerAgentAction"_qs, u"Register Agent"_qs,
                                [secrets = m_secrets](std::shared_ptr<GatewayProviders> providers, QWidget *window) {
                                    return new RegisterAgentDialog(std::move(providers), secrets, window);
                                })};
}

QWidget *AgentsPlugin::build(const BuildContext &context) const
{
    return new AgentsScreen(context.providers.readShared(gatewayProvidersProvider), m_secrets,
                            halvo_base::SystemClock::instance(), context.parent);
}

GrantsPlugin::GrantsPlugin()
    : EntryPlugin(EntrySpec{u"gw-grants"_qs, u"Grants"_qs, MaterialIcon("key"), MaterialIcon("key")})
{
}

// These texts, too, must match the entry id and the object name given to the button below.
HALVO_DIALOG_WAY({"createGrantDialog", "gw-grants", "createGrantAction"});
QList<QWidget *> GrantsPlugin::appBarActions(const BuildContext &context) const
{
    return {gatewayDialogAction(context, u"createGrantAction"_qs, u"Create Direct Grant"_qs,
                                [](std::shared_ptr<GatewayProviders> providers, QWidget *window) {
                                    return new CreateGrantDialog(std::move(providers), window);
                                })};
}

QWidget *GrantsPlugin::build(const BuildContext &context) const
{
    return new GrantsScreen(context.providers.readShared(gatewayProvidersProvider), halvo_base::SystemClock::instance(),
                            context.parent);
}

// Unlike AgentsPlugin, this one keeps the clipboard as it is, without a clearing service, and
// build() passes it to the screen.
ServicesPlugin::ServicesPlugin(std::shared_ptr<platform::Clipboard> clipboard)
    : EntryPlugin(EntrySpec{u"gw-services"_qs, u"Services"_qs, MaterialIcon("dns"), MaterialIcon("dns")})
    , m_clipboard(std::move(clipboard))
{
}

QList<QWidget *> ServicesPlugin::appBarActions(const BuildContext &context) const
{
    // The actions work on the screen they stand above: the services screen
    // of the same window.
    QToolButton *paste = halvo_pluggable_ui::makeIconButton(u"createFromClipboardAction"_qs, MaterialIcon("content_paste"),
                                                            u"Create from Clipboard"_qs, QColor(), 24, context.parent);
    QToolButton *add = halvo_pluggable_ui::makeIconButton(u"addServiceAction"_qs, MaterialIcon("add"), u"Add Service"_qs,
                                                          QColor(), 24, context.parent);
    // The screen is searched for at each click, because it may be built after the buttons or
    // replaced, and a pointer taken here could dangle. If the window holds no services screen, the
    // click does nothing. The paste runs as a detached task, so the click returns without waiting
    // for it.
    QObject::connect(paste, &QToolButton::clicked, paste, [paste] {
        if (auto *screen = paste->window()->findChild<ServicesScreen *>())
            halvo_log::runDetached(screen->createFromClipboard());
    });
    QObject::connect(add, &QToolButton::clicked, add, [add] {
        // No service is passed, so the form opens for a new one.
        if (auto *screen = add->window()->findChild<ServicesScreen *>())
            screen->showFormDialog(std::nullopt);
    });
    return {paste, add};
}

QWidget *ServicesPlugin::build(const BuildContext &context) const
{
    return new ServicesScreen(context.providers.readShared(gatewayProvidersProvider), m_clipboard, context.parent);
}

UsagePlugin::UsagePlugin()
    : EntryPlugin(EntrySpec{u"gw-usage"_qs, u"Usage"_qs, MaterialIcon("analytics"), MaterialIcon("analytics")})
{
}

QWidget *UsagePlugin::build(const BuildContext &context) const
{
    return new UsageScreen(context.providers.readShared(gatewayProvidersProvider), context.parent);
}

// The factories run after this constructor has returned, so they capture the clipboard by value.
// Services and agents thus share one clipboard object. A new screen needs a row here whose key
// equals the id in its plug-in's EntrySpec.
GatewayAdminArtefactPlugin::GatewayAdminArtefactPlugin(std::shared_ptr<platform::Clipboard> clipboard)
    : EntryArtefactPlugin(
          u"velmora.infrastructure.halvo_ai_gateway"_qs,
          {{u"gw-dashboard"_qs, [] { return std::make_shared<DashboardPlugin>(); }},
           {u"gw-requests"_qs, [] { return std::make_shared<AccessRequestsPlugin>(); }},
           {u"gw-services"_qs, [clipboard] { return std::make_shared<ServicesPlugin>(clipboard); }},
           {u"gw-agents"_qs, [clipboard] { return std::make_shared<AgentsPlugin>(clipboard); }},
           {u"gw-grants"_qs, [] { return std::make_shared<GrantsPlugin>(); }},
           {u"gw-usage"_qs, [] { return std::make_shared<UsagePlugin>(); }}})
{
}

std::shared_ptr<GatewayAdminArtefactPlugin> GatewayAdminPlugins::asArtefact(std::shared_ptr<platform::Clipboard> clipboard)
{
    return std::make_shared<GatewayAdminArtefactPlugin>(std::move(clipboard));
}

} // namespace gateway_admin
