/*
 * Turns one set of planning services into five navigation entries and their screens: the personal
 * to-dos, three browsers of document folders and the artifact tree. Each plug-in stores a copy of
 * the services, and its build picks out those its screen takes. Notifiers of the shell are looked
 * up only at build time, through the providers in the build context, so the plug-ins can be made
 * before any of them exists.
 */
#include "halvo_ai_kavra_app/artifacts/plugins/planning_plugins.h"

#include "halvo_ai_kavra_app/artifacts/views/artifacts_root_screen.h"
#include "halvo_ai_kavra_app/artifacts/views/project_file_browser.h"
#include "halvo_ai_kavra_app/coordinator/state/core_providers.h"

#include "halvo_pluggable_ui/chat/chat_notifier.h"
#include "halvo_pluggable_ui/chat/chat_providers.h"
#include "halvo_pluggable_ui/core/context_providers.h"
#include "halvo_pluggable_ui/core/current_context.h"
#include "halvo_pluggable_ui/core/provider_container.h"

using namespace Qt::Literals::StringLiterals;
using halvo_pluggable_ui::BuildContext;
using halvo_pluggable_ui::MaterialIcon;
using halvo_pluggable_ui::NavigationItem;

namespace halvo_ai_kavra_app::artifacts {

PersonalTodosPlugin::PersonalTodosPlugin(PlanningPluginServices services)
    : m_services(std::move(services))
{
}

QList<NavigationItem> PersonalTodosPlugin::navigationItems() const
{
    NavigationItem item{u"personal-todos"_s, u"Meine TODOs"_s, MaterialIcon("checklist"), MaterialIcon("checklist_rtl"),
                        u"/personal-todos"_s};
    item.group = m_services.group;
    return {item};
}

QWidget *PersonalTodosPlugin::build(const BuildContext &context) const
{
    return new TodosTabScreen(m_services.todos, u"talvik"_s, context.parent);
}

ProjectFolderPlugin::ProjectFolderPlugin(ProjectFolder folder, PlanningPluginServices services)
    : m_folder(folder)
    , m_services(std::move(services))
{
}

QString ProjectFolderPlugin::id() const
{
    // The to-do folder leaves the switch by break and is answered by the return below, so every
    // path returns a value. With no default label, a compiler can warn about a folder added to the
    // enum but not handled here.
    switch (m_folder) {
    case ProjectFolder::concepts:
        return u"concepts"_s;
    case ProjectFolder::knowhow:
        return u"knowhow"_s;
    case ProjectFolder::todos:
        break;
    }
    return u"todos"_s;
}

QString ProjectFolderPlugin::displayName() const
{
    switch (m_folder) {
    case ProjectFolder::concepts:
        return u"Konzepte"_s;
    case ProjectFolder::knowhow:
        return u"Knowhow"_s;
    case ProjectFolder::todos:
        break;
    }
    return u"Todos"_s;
}

QList<NavigationItem> ProjectFolderPlugin::navigationItems() const
{
    MaterialIcon icon = MaterialIcon("check_circle_outline");
    MaterialIcon selected = MaterialIcon("check_circle");
    // The to-do folder keeps the check marks set above. The other two folders use the same icon
    // selected and unselected.
    if (m_folder == ProjectFolder::knowhow) {
        icon = MaterialIcon("menu_book");
        selected = MaterialIcon("menu_book");
    } else if (m_folder == ProjectFolder::concepts) {
        icon = MaterialIcon("architecture");
        selected = MaterialIcon("architecture");
    }
    // Path and id come from one source, so they can't drift apart: for the know-how folder id()
    // gives "knowhow" and the path becomes "/knowhow".
    NavigationItem item{id(), displayName(), icon, selected, u"/"_s + id()};
    item.group = m_services.group;
    return {item};
}

QWidget *ProjectFolderPlugin::build(const BuildContext &context) const
{
    ProjectFileServices files;
    files.client = m_services.todos.client;
    files.clipboard = m_services.todos.clipboard;
    files.share = m_services.share;
    files.diagrams = m_services.diagrams;
    // The shell's shared notifiers; a host without them goes without.
    try {
        files.currentContext = &context.providers.read(halvo_pluggable_ui::currentContextProvider);
    } catch (const std::exception &) {
    }
    // A try block of its own, so that a host lacking the context notifier can still supply the
    // chat, and the other way round.
    try {
        files.chat = &context.providers.read(halvo_pluggable_ui::chatProvider);
    } catch (const std::exception &) {
    }
    return new ProjectFileBrowser(m_folder, std::move(files), u"talvik"_s, context.parent);
}

ArtifactsPlugin::ArtifactsPlugin(PlanningPluginServices services)
    : m_services(std::move(services))
{
}

QList<NavigationItem> ArtifactsPlugin::navigationItems() const
{
    NavigationItem item{u"artifacts"_s, u"Artifacts"_s, MaterialIcon("account_tree"), MaterialIcon("account_tree"),
                        u"/artifacts"_s};
    item.group = m_services.group;
    return {item};
}

QWidget *ArtifactsPlugin::build(const BuildContext &context) const
{
    ArtifactScreenServices services;
    services.client = m_services.todos.client;
    services.clipboard = m_services.todos.clipboard;
    // The shell's shared notifiers; a host without them goes without.
    try {
        services.context = &context.providers.read(halvo_pluggable_ui::currentContextProvider);
    } catch (const std::exception &) {
    }
    try {
        // Taken as a shared pointer, unlike the context above: the screen's services hold a share
        // in the thread notifier, while the context notifier is only pointed to and must outlive
        // the screen.
        services.threads = context.providers.readShared(threadProvider);
    } catch (const std::exception &) {
    }
    return new ArtifactsRootScreen(std::move(services), context.parent);
}

QList<std::shared_ptr<halvo_pluggable_ui::UIPlugin>> planningPlugins(const PlanningPluginServices &services)
{
    // Every plug-in copies the struct, but the shared pointers in the copies still lead to the
    // same objects, and the diagram renderer is a plain pointer that none of them owns.
    // GoalsPlugin takes the same services but isn't in this list.
    return {std::make_shared<PersonalTodosPlugin>(services),
            std::make_shared<ProjectFolderPlugin>(ProjectFolder::todos, services),
            std::make_shared<ProjectFolderPlugin>(ProjectFolder::knowhow, services),
            std::make_shared<ProjectFolderPlugin>(ProjectFolder::concepts, services),
            std::make_shared<ArtifactsPlugin>(services)};
}

} // namespace halvo_ai_kavra_app::artifacts
