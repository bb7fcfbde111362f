#include "halvo_pluggable_ui/artefacts/entry_artefact_plugin.h"

#include <algorithm>

namespace halvo_pluggable_ui {

EntryArtefactPlugin::EntryArtefactPlugin(QString artefactId, QList<Entry> entries)
    : m_artefactId(std::move(artefactId))
{
    m_slots.reserve(entries.size());
    for (Entry &entry : entries)
        m_slots.push_back(Slot{std::move(entry), nullptr});
}

EntryArtefactPlugin::Entry EntryArtefactPlugin::viewEntry(EntrySpec spec, ViewEntryPlugin::MakeView makeView)
{
    QString id = spec.id;
    return Entry{std::move(id), [spec = std::move(spec), makeView = std::move(makeView)] {
                     return std::make_shared<ViewEntryPlugin>(spec, makeView);
                 }};
}

const EntryArtefactPlugin::Slot *EntryArtefactPlugin::slot(const QString &entry) const
{
    const auto found =
        std::find_if(m_slots.cbegin(), m_slots.cend(), [&entry](const Slot &s) { return s.entry.id == entry; });
    return found == m_slots.cend() ? nullptr : &*found;
}

const UIPlugin *EntryArtefactPlugin::made(const QString &entry) const
{
    const Slot *found = slot(entry);
    return found ? found->plugin.get() : nullptr;
}

const UIPlugin *EntryArtefactPlugin::plugin(const QString &entry) const
{
    const Slot *found = slot(entry);
    if (!found)
        return nullptr;
    if (!found->plugin)
        found->plugin = found->entry.make();
    return found->plugin.get();
}

int EntryArtefactPlugin::pluginsMade() const
{
    return int(std::count_if(m_slots.cbegin(), m_slots.cend(), [](const Slot &s) { return bool(s.plugin); }));
}

QList<QWidget *> EntryArtefactPlugin::appBarActions(const QString &entry, const BuildContext &context) const
{
    const UIPlugin *own = plugin(entry);
    return own ? own->appBarActions(context) : QList<QWidget *>{};
}

std::optional<PageLanguage> EntryArtefactPlugin::entryPageLanguage(const QString &entry) const
{
    const UIPlugin *own = plugin(entry);
    if (const auto language = own ? own->pageLanguage() : std::nullopt)
        return language;
    return pageLanguage();
}

QMap<QString, ArtefactViewBuilder> EntryArtefactPlugin::views() const
{
    QMap<QString, ArtefactViewBuilder> builders;
    for (const Slot &s : m_slots) {
        builders.insert(s.entry.id, [this, entry = s.entry.id](const BuildContext &context, const ArtefactState &) {
            return plugin(entry)->build(context);
        });
    }
    return builders;
}

} // namespace halvo_pluggable_ui
