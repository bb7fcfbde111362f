#pragma once

#include "halvo_pluggable_ui/artefacts/artefact_plugin.h"
#include "halvo_pluggable_ui/artefacts/nav_snapshot.h"
#include "halvo_pluggable_ui/plugins/ui_plugin.h"

#include <QStringView>

#include <functional>
#include <memory>
#include <optional>

namespace halvo_pluggable_ui {

using IconResolver = std::function<std::optional<MaterialIcon>(QStringView)>;

// The plug-in made for one navigation entry of an artefact: the snapshot gives
// its id ("<artefact id>/<entry id>"), label, route, icons, badge, group and
// permissions; the artefact plug-in's view builder for the entry gives its
// view ("No view registered ..." when it has none).
class ArtefactEntryUIPlugin : public UIPlugin
{
public:
    ArtefactEntryUIPlugin(std::shared_ptr<const ArtefactPlugin> plugin, Artefact artefact, ArtefactEntry entry,
                          IconResolver iconResolver = defaultIconResolver(),
                          MaterialIcon fallbackIcon = MaterialIcon("extension"));

    QString id() const override;
    QString displayName() const override { return m_entry.label; }
    QString routePath() const override;
    QList<NavigationItem> navigationItems() const override;
    QWidget *build(const BuildContext &context) const override;
    QStringList requiredPermissions() const override;
    bool requiresAuth() const override { return !requiredPermissions().isEmpty(); }
    std::optional<PageLanguage> pageLanguage() const override;
    QList<QWidget *> appBarActions(const BuildContext &context) const override;

    // The icons of the navigation item.
    MaterialIcon icon() const;
    MaterialIcon selectedIcon() const;
    // The count the entry's counter names, if it has an artefact counter.
    std::optional<int> badge() const;

    const Artefact &artefact() const { return m_artefact; }
    const ArtefactEntry &entry() const { return m_entry; }

    static IconResolver defaultIconResolver();

private:
    std::optional<MaterialIcon> resolve(const std::optional<QString> &name) const;

    std::shared_ptr<const ArtefactPlugin> m_plugin;
    Artefact m_artefact;
    ArtefactEntry m_entry;
    IconResolver m_iconResolver;
    MaterialIcon m_fallbackIcon;
};

// One ArtefactEntryUIPlugin per entry of each artefact plug-in's artefact, in
// the order of the plug-ins and, within each, of the entries. A plug-in whose
// artefact is missing from the snapshot, or has no navigation block, adds
// nothing and leaves a debug line.
QList<std::shared_ptr<UIPlugin>> shimArtefactPlugins(const QList<std::shared_ptr<ArtefactPlugin>> &plugins,
                                                     const NavSnapshot &snapshot);

} // namespace halvo_pluggable_ui
