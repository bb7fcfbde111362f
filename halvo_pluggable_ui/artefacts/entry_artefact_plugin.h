#pragma once

#include "halvo_pluggable_ui/artefacts/artefact_plugin.h"
#include "halvo_pluggable_ui/plugins/entry_plugin.h"
#include "halvo_pluggable_ui/plugins/ui_plugin.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace halvo_pluggable_ui {

// An artefact whose entries are shown by view plug-ins: each entry's
// plug-in is made the first time the entry is built (or asked for) and kept
// for the artefact plug-in's life.
class EntryArtefactPlugin : public ArtefactPlugin
{
public:
    using MakePlugin = std::function<std::shared_ptr<UIPlugin>()>;
    struct Entry
    {
        QString id;
        MakePlugin make;
    };

    EntryArtefactPlugin(QString artefactId, QList<Entry> entries);

    // The entry `spec.id` shown by a `ViewEntryPlugin` of `spec` and `makeView`.
    static Entry viewEntry(EntrySpec spec, ViewEntryPlugin::MakeView makeView);
    // The entry whose view is `new View(held..., parent)`.
    template <typename View, typename... Held>
    static Entry screenEntry(EntrySpec spec, Held... held)
    {
        return viewEntry(std::move(spec), [held...](const BuildContext &context) -> QWidget * {
            return new View(held..., context.parent);
        });
    }

    QString artefactId() const override { return m_artefactId; }
    // One builder per entry; a new map on every call.
    QMap<QString, ArtefactViewBuilder> views() const override;
    // Those of the entry's own plug-in.
    QList<QWidget *> appBarActions(const QString &entry, const BuildContext &context) const override;
    // That of the entry's own plug-in where it names one.
    std::optional<PageLanguage> entryPageLanguage(const QString &entry) const override;

    // The plug-in of an entry, made on first use; null for an unknown entry.
    const UIPlugin *plugin(const QString &entry) const;
    // The entries' plug-ins made so far.
    int pluginsMade() const;

protected:
    // The plug-in of an entry if it was made already, else null.
    template <typename Plugin>
    const Plugin *madePlugin(const QString &entry) const
    {
        return dynamic_cast<const Plugin *>(made(entry));
    }

private:
    struct Slot
    {
        Entry entry;
        mutable std::shared_ptr<UIPlugin> plugin;
    };
    const Slot *slot(const QString &entry) const;
    const UIPlugin *made(const QString &entry) const;

    QString m_artefactId;
    std::vector<Slot> m_slots;
};

} // namespace halvo_pluggable_ui
