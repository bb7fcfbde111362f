#pragma once

#include "halvo_ai_kavra_app/artifacts/models/project_files.h"
#include "halvo_ai_kavra_app/artifacts/views/todos_tab_screen.h"

#include "halvo_pluggable_ui/plugins/ui_plugin.h"

#include <memory>
#include <optional>

namespace halvo_pluggable_ui {
class DiagramRenderer;
}

namespace platform {
class Share;
}

namespace halvo_ai_kavra_app::artifacts {

// What the planning plug-ins hand to their screens.
struct PlanningPluginServices
{
    TodoServices todos;
    std::shared_ptr<platform::Share> share;
    // The documents' diagrams; none shows a diagram's failure.
    halvo_pluggable_ui::DiagramRenderer *diagrams = nullptr;
    std::optional<QString> group = QStringLiteral("AI Kavra");
};

// "/personal-todos": the signed-in user's to-do list.
class PersonalTodosPlugin final : public halvo_pluggable_ui::UIPlugin
{
public:
    explicit PersonalTodosPlugin(PlanningPluginServices services);
    QString id() const override { return QStringLiteral("personal-todos"); }
    QString displayName() const override { return QStringLiteral("Meine TODOs"); }
    QList<halvo_pluggable_ui::NavigationItem> navigationItems() const override;
    QWidget *build(const halvo_pluggable_ui::BuildContext &context) const override;

private:
    PlanningPluginServices m_services;
};

// "/todos", "/knowhow", "/concepts": the browsers of the document folders.
class ProjectFolderPlugin final : public halvo_pluggable_ui::UIPlugin
{
public:
    ProjectFolderPlugin(ProjectFolder folder, PlanningPluginServices services);
    QString id() const override;
    QString displayName() const override;
    QList<halvo_pluggable_ui::NavigationItem> navigationItems() const override;
    QWidget *build(const halvo_pluggable_ui::BuildContext &context) const override;

private:
    ProjectFolder m_folder;
    PlanningPluginServices m_services;
};

// "/artifacts": the artifact tree.
class ArtifactsPlugin final : public halvo_pluggable_ui::UIPlugin
{
public:
    explicit ArtifactsPlugin(PlanningPluginServices services);
    QString id() const override { return QStringLiteral("artifacts"); }
    QString displayName() const override { return QStringLiteral("Artifacts"); }
    QList<halvo_pluggable_ui::NavigationItem> navigationItems() const override;
    QWidget *build(const halvo_pluggable_ui::BuildContext &context) const override;

private:
    PlanningPluginServices m_services;
};

// The plug-ins of the personal to-dos and the document folders, in order:
// to-dos, then the to-do, know-how and concepts folders, then the artifacts.
QList<std::shared_ptr<halvo_pluggable_ui::UIPlugin>> planningPlugins(const PlanningPluginServices &services);

} // namespace halvo_ai_kavra_app::artifacts
