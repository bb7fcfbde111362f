/*
 * Puts the map page into the host shell: it hands out one navigation entry and builds a NavMapView
 * on demand from the client and opener kept since construction.
 */
#include "halvo_ai_kavra_app/map/views/nav_map_plugin.h"

#include "halvo_ai_kavra_app/map/views/nav_map_screen.h"

namespace halvo_ai_kavra_app::map {

NavMapPlugin::NavMapPlugin(std::shared_ptr<const kavra_admin::KavraApiClient> client,
                           std::shared_ptr<platform::UrlOpener> urlOpener)
    : m_client(std::move(client))
    , m_urlOpener(std::move(urlOpener))
{
}

QList<halvo_pluggable_ui::NavigationItem> NavMapPlugin::navigationItems() const
{
    // The icon font has one style: the map glyph serves as both icons.
    return {{u"nav-map"_qs, u"Map"_qs, "map", "map", u"/nav-map"_qs, false, {}, std::nullopt, u"AI Kavra"_qs}};
}

QWidget *NavMapPlugin::build(const halvo_pluggable_ui::BuildContext &context) const
{
    // Each call makes a new view, owned by context.parent through Qt's parent and child rule.
    return new NavMapView(m_client, u"talvik"_qs, m_urlOpener, context.parent);
}

} // namespace halvo_ai_kavra_app::map
