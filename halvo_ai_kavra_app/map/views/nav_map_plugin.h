/*
 * Declares the plug-in that offers the map page to the shell. It shares ownership of the client
 * and the URL opener, and build passes both on to the view it creates.
 */
#pragma once

#include "halvo_pluggable_ui/plugins/ui_plugin.h"

#include <memory>

namespace kavra_admin {
class KavraApiClient;
}
namespace platform {
class UrlOpener;
}

namespace halvo_ai_kavra_app::map {

// The navigation map as a plug-in: route "/nav-map" in the "AI Kavra" group.
class NavMapPlugin final : public halvo_pluggable_ui::UIPlugin
{
public:
    NavMapPlugin(std::shared_ptr<const kavra_admin::KavraApiClient> client,
                 std::shared_ptr<platform::UrlOpener> urlOpener);

    QString id() const override { return u"nav-map"_qs; }
    QString displayName() const override { return u"Map"_qs; }
    QList<halvo_pluggable_ui::NavigationItem> navigationItems() const override;
    QWidget *build(const halvo_pluggable_ui::BuildContext &context) const override;

private:
    // The view takes its own shared copies, so it may outlast the plug-in.
    std::shared_ptr<const kavra_admin::KavraApiClient> m_client;
    std::shared_ptr<platform::UrlOpener> m_urlOpener;
};

} // namespace halvo_ai_kavra_app::map
