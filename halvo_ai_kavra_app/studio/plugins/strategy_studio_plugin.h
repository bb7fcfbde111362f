#pragma once

#include "halvo_ai_kavra_app/studio/views/strategy_studio_screen.h"
#include "halvo_pluggable_ui/plugins/ui_plugin.h"

namespace halvo_ai_kavra_app::studio {

// The strategy studio: route "/strategy-studio" shows the way into the
// studio; "/strategy-studio/<type>/<tenant>/<slug>" (opened by the strip of
// recently visited entities) shows that entity's detail.
class KavraStrategyStudioPlugin final : public halvo_pluggable_ui::UIPlugin
{
public:
    // `environment` without the chat, which each view takes from its shell.
    KavraStrategyStudioPlugin(StudioEnvironment environment, QString group = QStringLiteral("AI Kavra"));

    QString id() const override { return u"kavra-strategy-studio"_qs; }
    QString displayName() const override { return u"Strategy Studio"_qs; }
    QString routePath() const override { return u"strategy-studio"_qs; }
    QList<halvo_pluggable_ui::NavigationItem> navigationItems() const override;
    QWidget *build(const halvo_pluggable_ui::BuildContext &context) const override;
    QList<halvo_pluggable_ui::Route> childRoutes() const override;

private:
    StudioEnvironment environmentFor(const halvo_pluggable_ui::BuildContext &context) const;

    StudioEnvironment m_environment;
    QString m_group;
};

} // namespace halvo_ai_kavra_app::studio
