#pragma once

#include "halvo_pluggable_ui/chat/chat_state.h"
#include "halvo_pluggable_ui/core/router.h"
#include "halvo_pluggable_ui/plugins/action_plugin.h"
#include "halvo_pluggable_ui/plugins/build_context.h"
#include "halvo_pluggable_ui/plugins/navigation_item.h"
#include "halvo_pluggable_ui/views/kit/back_steps.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class QWidget;

namespace halvo_pluggable_ui {

struct DeviceContext;

// The contract of every screen of the application. A plug-in is created once,
// when the application builds its plug-in list, and outlives every view it
// builds. Everything but onActivate is asked again on every rebuild of the
// shell or the plug-in's page, so it must be cheap and free of side effects;
// onActivate runs after each build of the page and must be safe to repeat.
class UIPlugin
{
public:
    virtual ~UIPlugin() = default;

    // Unique within one registry; also the name of the plug-in's route.
    virtual QString id() const = 0;
    virtual QString displayName() const = 0;
    // The route's path without the leading "/"; empty makes the plug-in the
    // root route "/". Defaults to the id.
    virtual QString routePath() const { return id(); }
    virtual QList<NavigationItem> navigationItems() const = 0;

    // The plug-in's view: a new widget owned by the caller.
    virtual QWidget *build(const BuildContext &context) const = 0;
    // A view for the given device, or null to have build() used.
    virtual QWidget *buildFor(const BuildContext &context, const DeviceContext &device) const;

    virtual QList<std::shared_ptr<ActionPlugin>> actions() const { return {}; }
    virtual QStringList requiredPermissions() const { return {}; }
    // The view is only shown to a signed-in user.
    virtual bool requiresAuth() const { return false; }
    virtual QString appBarTitle() const { return displayName(); }
    // Controls placed in the app bar before the shell's own; new widgets
    // owned by the caller.
    virtual QList<QWidget *> appBarActions(const BuildContext &context) const;
    // Routes nested under the plug-in's route, their paths relative to it.
    virtual QList<Route> childRoutes() const { return {}; }
    // The chat session that belongs to this plug-in.
    virtual QString chatSessionKey(const BuildContext &context) const;
    // The chat panel's mode when the user arrives at the plug-in's route.
    virtual ChatPanelMode defaultChatMode() const { return ChatPanelMode::bottomPeek; }

    // Run after the plug-in's view was built: records "/" + routePath() as
    // the route of the UI context (uiContextProvider), then switches the chat
    // (chatProvider) to chatSessionKey().
    virtual void onActivate(const BuildContext &context) const;

    virtual bool showsAppBar() const { return true; }
    virtual bool showsChatPanel() const { return true; }
    // The language of the plug-in's own words, where it names one: its
    // routed page and every page and dialog opened from it ask in it
    // (setPageLanguage); else the page's own or the kit's default.
    virtual std::optional<PageLanguage> pageLanguage() const { return std::nullopt; }
};

} // namespace halvo_pluggable_ui
