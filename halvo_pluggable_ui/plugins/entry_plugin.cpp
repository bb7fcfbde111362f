#include "halvo_pluggable_ui/plugins/entry_plugin.h"

namespace halvo_pluggable_ui {

EntryPlugin::EntryPlugin(EntrySpec spec)
    : m_spec(std::move(spec))
{
}

ViewEntryPlugin::ViewEntryPlugin(EntrySpec spec, MakeView makeView)
    : EntryPlugin(std::move(spec))
    , m_makeView(std::move(makeView))
{
}

QList<NavigationItem> EntryPlugin::navigationItems() const
{
    NavigationItem item{m_spec.id, m_spec.label, m_spec.icon, m_spec.selectedIcon, u"/"_qs + routePath()};
    item.group = m_spec.group;
    return {item};
}

} // namespace halvo_pluggable_ui
