#include "halvo_pluggable_ui/plugins/ui_plugin.h"

#include "halvo_pluggable_ui/chat/chat_providers.h"
#include "halvo_pluggable_ui/core/context_providers.h"

namespace halvo_pluggable_ui {

QWidget *UIPlugin::buildFor(const BuildContext &, const DeviceContext &) const
{
    return nullptr;
}

QList<QWidget *> UIPlugin::appBarActions(const BuildContext &) const
{
    return {};
}

QString UIPlugin::chatSessionKey(const BuildContext &) const
{
    return u"plugin:"_qs + id();
}

void UIPlugin::onActivate(const BuildContext &context) const
{
    context.providers.read(uiContextProvider).updateRoute(u"/"_qs + routePath());
    context.providers.read(chatProvider).switchSession(chatSessionKey(context));
}

} // namespace halvo_pluggable_ui
