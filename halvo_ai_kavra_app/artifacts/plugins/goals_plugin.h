/*
 * Declares the plug-in behind the goal tree's navigation entry; it keeps its own copy of the
 * planning services, and build, being const, can be called repeatedly, each call making a new
 * screen.
 */
#pragma once

#include "halvo_ai_kavra_app/artifacts/plugins/planning_plugins.h"

namespace halvo_ai_kavra_app::artifacts {

// "/goals": the goal tree.
class GoalsPlugin final : public halvo_pluggable_ui::UIPlugin
{
public:
    explicit GoalsPlugin(PlanningPluginServices services);
    QString id() const override { return QStringLiteral("goals"); }
    QString displayName() const override { return QStringLiteral("Goals"); }
    QList<halvo_pluggable_ui::NavigationItem> navigationItems() const override;
    QWidget *build(const halvo_pluggable_ui::BuildContext &context) const override;

private:
    PlanningPluginServices m_services;
};

} // namespace halvo_ai_kavra_app::artifacts
