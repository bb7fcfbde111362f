#pragma once

#include "halvo_pluggable_ui/plugins/ui_plugin.h"

#include <memory>

namespace kavra_admin {
class KavraApiClient;
}

namespace halvo_ai_kavra_app {

class PinnedPluginsService;

// The start page on "/": a tile for every navigation item of the other
// plug-ins, the user's pins first. The plug-in list is handed in once the
// application has assembled it.
class KavraHomePlugin final : public halvo_pluggable_ui::UIPlugin
{
public:
    explicit KavraHomePlugin(PinnedPluginsService &pins);

    // The application's plug-ins in registration order (this one may be
    // among them: it is left out of the tiles).
    void setPlugins(const QList<std::shared_ptr<halvo_pluggable_ui::UIPlugin>> &plugins);

    QString id() const override { return u"kavra-home"_qs; }
    QString displayName() const override { return u"Home"_qs; }
    QString routePath() const override { return {}; }
    QList<halvo_pluggable_ui::NavigationItem> navigationItems() const override;
    QWidget *build(const halvo_pluggable_ui::BuildContext &context) const override;
    QList<QWidget *> appBarActions(const halvo_pluggable_ui::BuildContext &context) const override;
    QString chatSessionKey(const halvo_pluggable_ui::BuildContext &context) const override;

private:
    PinnedPluginsService &m_pins;
    QList<std::shared_ptr<halvo_pluggable_ui::UIPlugin>> m_plugins;
};

// "/active-workstreams": the coordinator's active workstreams.
class ActiveWorkstreamsPlugin final : public halvo_pluggable_ui::UIPlugin
{
public:
    ActiveWorkstreamsPlugin(std::shared_ptr<const kavra_admin::KavraApiClient> client, std::optional<QString> group);

    QString id() const override { return u"active-workstreams"_qs; }
    QString displayName() const override { return u"Active Workstreams"_qs; }
    QList<halvo_pluggable_ui::NavigationItem> navigationItems() const override;
    QWidget *build(const halvo_pluggable_ui::BuildContext &context) const override;
    // The screen draws its own title bar and goes without the chat.
    bool showsAppBar() const override { return false; }
    bool showsChatPanel() const override { return false; }

private:
    std::shared_ptr<const kavra_admin::KavraApiClient> m_client;
    std::optional<QString> m_group;
};

} // namespace halvo_ai_kavra_app
