#include "halvo_pluggable_ui/plugins/ui_plugin.h"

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

void UIPlugin::onActivate(const BuildContext &) const
{
}

} // namespace halvo_pluggable_ui
