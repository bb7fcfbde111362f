/*
 * Supplies two pages to the application's plug-in system: a start page with tiles for the other
 * plug-ins, and a page of the coordinator's active workstreams. The start page gets its plug-ins
 * through setPlugins, and build passes the list held at that moment to the tiles, so the list has
 * to be set before the page is built. Tiles, app bar button and pins page share one pins service,
 * held by reference, which therefore has to outlive them.
 */
#include "halvo_ai_kavra_app/home/plugins/home_plugins.h"

#include "halvo_ai_kavra_app/home/views/active_workstreams_screen.h"
#include "halvo_ai_kavra_app/home/views/pinned_plugins_screen.h"
#include "halvo_ai_kavra_app/home/views/plugin_nav_tiles.h"
#include "halvo_ai_kavra_app/preferences/services/pinned_plugins_service.h"
#include "halvo_pluggable_ui/core/page_ways.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/page_bar.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"

#include <QPointer>
#include <QToolButton>

namespace halvo_ai_kavra_app {

using halvo_pluggable_ui::BuildContext;
using halvo_pluggable_ui::MaterialIcon;
using halvo_pluggable_ui::NavigationItem;

KavraHomePlugin::KavraHomePlugin(PinnedPluginsService &pins)
    : m_pins(pins)
{
}

void KavraHomePlugin::setPlugins(const QList<std::shared_ptr<halvo_pluggable_ui::UIPlugin>> &plugins)
{
    // Never itself: the page leaves it out anyway, and holding itself would
    // keep the plug-in alive for ever.
    m_plugins.clear();
    // The list was cleared above, so a second call replaces the earlier plug-ins instead of adding
    // to them.
    for (const auto &plugin : plugins) {
        if (plugin.get() != this)
            m_plugins.append(plugin);
    }
}

QList<NavigationItem> KavraHomePlugin::navigationItems() const
{
    return {NavigationItem{u"kavra-home"_qs, u"Home"_qs, MaterialIcon("home"), MaterialIcon("home"), u"/"_qs}};
}

QWidget *KavraHomePlugin::build(const BuildContext &context) const
{
    // The loader copies this pointer rather than `this`, so it depends on the service's lifetime
    // and not on the plug-in's.
    PinnedPluginsService *pins = &m_pins;
    // Without an opener of its own the page pushes onto the router above it.
    auto *tiles = new PluginNavTiles(m_plugins, id(), [pins] { return pins->getAll(); }, {}, context.parent);
    // A pin switched on a page over the home page shows there at once.
    QObject::connect(pins, &PinnedPluginsService::changed, tiles, &PluginNavTiles::reloadPins);
    return tiles;
}

HALVO_PAGE_WAY({"pinnedPluginsScreen", "kavra-home", "openPinnedPlugins"});
QList<QWidget *> KavraHomePlugin::appBarActions(const BuildContext &context) const
{
    auto *button = new QToolButton(context.parent);
    button->setObjectName(u"openPinnedPlugins"_qs);
    button->setAutoRaise(true);
    button->setIcon(halvo_pluggable_ui::materialQIcon(MaterialIcon("push_pin")));
    button->setAccessibleName(u"Pinned Plugins"_qs);
    halvo_pluggable_ui::setPlainToolTip(button, u"Pinned Plugins"_qs);
    PinnedPluginsService *pins = &m_pins;
    // The button is the connection's context object as well as its sender, so the handler ends
    // with the button.
    QObject::connect(button, &QToolButton::clicked, button, [button, pins] {
        halvo_pluggable_ui::pushPage(button, new PinnedPluginsScreen(*pins));
    });
    return {button};
}

QString KavraHomePlugin::chatSessionKey(const BuildContext &) const
{
    return u"coordination-tarvek-olund"_qs;
}

ActiveWorkstreamsPlugin::ActiveWorkstreamsPlugin(std::shared_ptr<const kavra_admin::KavraApiClient> client,
                                                 std::optional<QString> group)
    : m_client(std::move(client))
    , m_group(std::move(group))
{
}

QList<NavigationItem> ActiveWorkstreamsPlugin::navigationItems() const
{
    NavigationItem item{u"active-workstreams"_qs, u"Active Workstreams"_qs, MaterialIcon("work_outline"),
                        MaterialIcon("work"), u"/active-workstreams"_qs};
    // The group stands behind further members of the aggregate, so it is set by name. Without a
    // group the item's tile lands under "Allgemein".
    item.group = m_group;
    return {item};
}

QWidget *ActiveWorkstreamsPlugin::build(const BuildContext &context) const
{
    // The name and the 10 end up in the request, as in /api/talvik/workstreams/active with
    // limit=10.
    return new ActiveWorkstreamsScreen(m_client, u"talvik"_qs, 10, halvo_base::SystemClock::instance(), context.parent);
}

} // namespace halvo_ai_kavra_app
