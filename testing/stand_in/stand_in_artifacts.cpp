/*
 * Fills the coordinator's fakes with sample planning data: to-dos dated around the moment of
 * seeding, folders of markdown documents, and an artifact tree with YAML files for requirements
 * and iterations. Each seeding function takes the sub-services it needs from the coordinator and
 * writes straight into them, keeping no state between calls. Tree entries and their YAML files are
 * linked by path alone, "<tenant>/artifacts/<slug>/...", so a slug changed in one place must be
 * changed in the other.
 */
#include "testing/stand_in/stand_in_artifacts.h"

#include "testing/fake_coordinator_service.h"

#include <QDateTime>

namespace testing {

namespace {

using SeedJson = FakeCoordinatorService::Json;

// Writes local wall-clock time without an offset, used for "due_at". 14:30 UTC on a machine at
// UTC+2 becomes "...T16:30:00", so whoever reads the text back has to take it as local time.
std::string seedLocal(const QDateTime &time)
{
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toStdString();
}

// Writes UTC with milliseconds and a trailing "Z", used for created, updated and deadline times.
std::string seedUtc(const QDateTime &time)
{
    return time.toUTC().toString(Qt::ISODateWithMs).toStdString();
}

} // namespace

// The clock is read once, so all offsets count from the same instant. The id counter restarts with
// each call, so a second call on the same coordinator would submit the same ids again.
void seedStandInTodos(FakeCoordinatorService &coordinator)
{
    FakeTodosService &todos = coordinator.todos();
    const QString slug = QStringLiteral("tarvek-olund");
    const QDateTime now = QDateTime::currentDateTime();
    // Ids follow the order of the add() calls: "s100" is the first entry, "s101" the second. A new
    // entry in the middle shifts the ids of all entries after it.
    int id = 100;
    // Takes the entry by value so that it can fill in id, times and state before handing it on.
    const auto add = [&](SeedJson todo, qint64 createdDaysAgo) {
        todo["id"] = "s" + std::to_string(id++);
        todo["created_at"] = seedUtc(now.addDays(-createdDaysAgo));
        // An entry without its own update time counts as untouched since it was created. The first
        // two finished entries below pass one, to look recently closed.
        if (!todo.contains("updated_at"))
            todo["updated_at"] = seedUtc(now.addDays(-createdDaysAgo));
        if (!todo.contains("state"))
            todo["state"] = "open";
        todos.addTodo(slug, todo);
    };
    // Open tasks in three projects and one without.
    add({{"title", "Angebot für das Kundenportal schreiben"}, {"type", "todo"}, {"priority", "P1"},
         {"project", "kunden-portal_neu"}, {"deadline", seedUtc(now.addDays(2))}, {"tags", {"deepwork", "angebot"}}},
        4);
    // Carries urgency and importance numbers in place of a "priority" label.
    add({{"title", "Staging-Datenbank migrieren"}, {"type", "todo"}, {"urgency", 5}, {"importance", 4},
         {"project", "kunden-portal_neu"}, {"tags", {"infra"}}},
        3);
    add({{"title", "Quartalsbericht gegenlesen"}, {"type", "todo"}, {"priority", "P3"}, {"project", "drovani"},
         {"deadline", seedUtc(now.addDays(9))}},
        6);
    add({{"title", "Steuerunterlagen sortieren"}, {"type", "todo"}, {"priority", "P2"}, {"tags", {"privat"}}}, 10);
    add({{"title", "Bücherregal aufbauen"}, {"type", "todo"}, {"state", "in-progress"}}, 12);
    // Dated this week and overdue.
    add({{"title", "Torvan-Call vorbereiten"}, {"type", "appointment"}, {"priority", "P2"},
         {"due_at", seedLocal(now.addSecs(3 * 3600))}, {"tags", {"torvan", "call"}}},
        1);
    // Due yesterday and still open by default, which makes it overdue. The appointment before it
    // is due three hours from now, so seeding after 21:00 dates that one tomorrow.
    add({{"title", "Rechnung an Quenlo senden"}, {"type", "todo"}, {"due_at", seedLocal(now.addDays(-1))},
         {"priority", "P1"}},
        5);
    // Ideas, recurring, done.
    add({{"title", "Newsletter mit Wochenrückblick"}, {"type", "idea"}, {"tags", {"marketing"}}}, 2);
    add({{"title", "Agenten-Dashboard als Kachel"}, {"type", "idea"}}, 8);
    add({{"title", "Backups prüfen"}, {"type", "recurring"}, {"tags", {"infra", "wöchentlich"}}}, 30);
    add({{"title", "Beobachtung: Build wird freitags langsam"}, {"type", "observation"},
         {"due_at", seedLocal(now.addDays(1))}},
        2);
    // Created 14 days ago but updated 7200 seconds, two hours, before seeding.
    add({{"title", "Domain verlängert"}, {"type", "todo"}, {"state", "done"}, {"updated_at", seedUtc(now.addSecs(-7200))}},
        14);
    add({{"title", "Team-Retro moderiert"}, {"type", "appointment"}, {"state", "done"},
         {"updated_at", seedUtc(now.addDays(-1))}},
        7);
    add({{"title", "Alter Entwurf"}, {"type", "todo"}, {"state", "cancelled"}}, 40);
    // The first two names are used as "project" by to-dos above; the third is offered although no
    // to-do names it as its project.
    todos.setTenants(slug, {QStringLiteral("kunden-portal_neu"), QStringLiteral("drovani"), QStringLiteral("quenlo")});
}

void seedStandInProjectFiles(FakeCoordinatorService &coordinator)
{
    FakeProjectFilesService &files = coordinator.projectFiles();
    // The first path part is not the same string as the slug of the to-dos, so the two cannot be
    // swapped.
    const QString base = QStringLiteral("tarvek-r-olund/repos/solo-bench/branches/main/");
    // One shared modification time, three days before seeding, in UTC.
    const QString modified = QDateTime::currentDateTimeUtc().addDays(-3).toString(Qt::ISODate);
    files.addFile(base + QStringLiteral("concepts/agent-handoff.md"),
                  "# Agent hand-off\n\nHow a worker hands a task back to the coordinator.\n\n## Steps\n\n"
                  "1. Summarise the state.\n2. Name open questions.\n\n## Open points\n\n- Timeouts\n",
                  modified);
    // The space in the file name and the mermaid block exercise path handling and diagram
    // rendering.
    files.addFile(base + QStringLiteral("concepts/Roadmap 2026.md"),
                  "# Roadmap 2026\n\n```mermaid\nflowchart LR\n  Q1[Planning screens] --> Q2[Voice everywhere]\n```\n\n"
                  "## Q1\n\nPlanning screens.\n\n## Q2\n\nVoice everywhere.\n",
                  modified);
    files.addFile(base + QStringLiteral("concepts/drafts/voice-first.md"),
                  "# Voice first\n\nDraft.\n\n## Why\n\nHands are busy.\n", modified);
    files.addFile(base + QStringLiteral("concepts/drafts/old/first-idea.md"), "# First idea\n\nKept for history.\n",
                  modified);
    // No file lies below this folder, so it has to be added by itself.
    files.addFolder(base + QStringLiteral("concepts/archive"));
    files.addFile(base + QStringLiteral("KNOW-HOW/tmux.md"),
                  "# tmux\n\n## Sessions\n\n`tmux ls` lists them.\n\n## Panes\n\nSplit with `%`.\n", modified);
    files.addFile(base + QStringLiteral("KNOW-HOW/deploy/rollback.md"),
                  "# Rollback\n\n## When\n\nAfter a failed health check.\n\n## How\n\nRedeploy the last tag.\n",
                  modified);
    files.addFile(base + QStringLiteral("todos/notes/plan.md"),
                  "# Plan\n\n## This week\n\n- Planning screens\n- Stand-in data\n\n## Next\n\n- Goals\n", modified);
    files.addFile(base + QStringLiteral("todos/inbox.md"), "# Inbox\n\n- Read the hand-off concept\n", modified);
}

} // namespace testing

namespace testing {

void seedStandInArtifacts(FakeCoordinatorService &coordinator)
{
    FakeArtifactsService &index = coordinator.artifacts();
    FakeProjectFilesService &files = coordinator.projectFiles();
    // Builds one tree entry. The texts may be empty but never null, because their first character
    // is read to decide whether the key is written; an empty text leaves the key out altogether.
    const auto node = [&](const char *tenant, const char *slug, const char *title, const char *parent,
                          const char *status, const char *description) {
        SeedJson entry{{"tenant", tenant}, {"slug", slug}, {"title", title}, {"state", "active"}};
        // Despite its name, "parent_of" holds the slug of this entry's parent: "planning-screens"
        // carries "kavra-client" here.
        if (*parent)
            entry["parent_of"] = parent;
        if (*status)
            entry["implementation_status"] = status;
        if (*description)
            entry["description"] = description;
        index.addArtifactEntry(entry);
    };
    node("halvo", "kavra-client", "AI Kavra Desktop-Client", "", "partial",
         "Der Desktop-Client der Flotte: Chat, Agenten, Planung und Werkzeuge in einem Fenster.");
    node("halvo", "planning-screens", "Planungs-Screens", "kavra-client", "partial",
         "Artifacts, Goals, Konzepte und persönliche TODOs.");
    node("halvo", "todo-list", "Persönliche TODO-Liste", "planning-screens", "implemented", "");
    node("halvo", "artifact-tree", "Artifact-Tree", "planning-screens", "partial", "");
    node("halvo", "goal-tree", "Goal-Tree", "planning-screens", "idea", "");
    // Leaves that sit beside "planning-screens" under the same parent; each row is a slug and its
    // title.
    const char *sevens[][2] = {{"chat-panel", "Chat-Panel"},       {"voice-input", "Voice-Input"},
                               {"home-tiles", "Home-Kacheln"},     {"nav-map", "Navigationskarte"},
                               {"worker-queue", "Worker-Queue"},   {"agent-outbox", "Agent-Outbox"},
                               {"settings", "Einstellungen"}};
    for (const auto &[slug, title] : sevens)
        node("halvo", slug, title, "kavra-client", "implemented", "");
    node("drovani", "data-platform", "Data Platform", "", "idea", "Gemeinsame Datenbasis aller Drovani-Produkte.");
    node("drovani", "ingest", "Ingest-Pipeline", "data-platform", "", "");
    // The implementation status is "deprecated" while the entry's state stays "active", since the
    // helper sets that for every node.
    node("quenlo", "billing", "Billing", "", "deprecated", "Altes Abrechnungssystem, wird abgelöst.");

    // Tenant and slug here must match the "kavra-client" node above.
    const QString requirements = QStringLiteral("halvo/artifacts/kavra-client/requirements/");
    files.addFile(requirements + QStringLiteral("R1.yaml"),
                  "id: R1\nstatement: Der Client startet in unter zwei Sekunden.\npriority: P2\nstatus: met\n");
    // Has no "id", so only the file name says that this is R2.
    files.addFile(requirements + QStringLiteral("R2.yaml"),
                  "statement: Jede Ansicht ist mit der Tastatur bedienbar.\npriority: P1\nstatus: open\n"
                  "rationale: Barrierefreiheit\n");
    // The bracket opens a YAML list that is never closed, so parsing fails. Keep it broken: it is
    // the malformed case.
    files.addFile(requirements + QStringLiteral("R3.yaml"), "statement: [unclosed\n");
    // Separates the two ways of sorting: by plain text R10 comes right after R1, by number it
    // comes after R3.
    files.addFile(requirements + QStringLiteral("R10.yaml"),
                  "id: R10\nstatement: Offline-Warteschlange für Sprachnotizen.\npriority: P2\nstatus: blocked\n");
    // Well-formed YAML with an id, but its file name lacks the R-and-number form of the others.
    files.addFile(requirements + QStringLiteral("notes.yaml"), "id: NOTES\nstatement: nur Notizen\n");
    const QString iterations = QStringLiteral("halvo/artifacts/kavra-client/iterations/");
    files.addFile(iterations + QStringLiteral("2026-11/iteration.yaml"),
                  "id: it-2026-11\ntitle: Planung und Stand-in\nstate: done\n");
    // Gives no "id", unlike the iteration before it, whose id also differs from its folder name.
    files.addFile(iterations + QStringLiteral("2026-12/iteration.yaml"), "title: Goals und Artifacts\nstate: running\n");
    // Creates an iteration folder whose only file is not "iteration.yaml".
    files.addFile(iterations + QStringLiteral("draft/notes.md"), "no iteration file here\n");
}

// Adds a child node only; the parent "ai-kavra-fleet" is named but not created here.
void seedStandInFleetParts(FakeCoordinatorService &coordinator)
{
    coordinator.artifacts().addArtifactEntry(SeedJson{{"tenant", "velmora"},
                                                      {"slug", "fleet-console"},
                                                      {"title", "Fleet Console"},
                                                      {"state", "active"},
                                                      {"parent_of", "ai-kavra-fleet"},
                                                      {"implementation_status", "partial"},
                                                      {"description", "Die Konsole der Flotte."}});
    // The requirement is filed under the parent's slug, not under "fleet-console".
    coordinator.projectFiles().addFile(
        QStringLiteral("velmora/artifacts/ai-kavra-fleet/requirements/R1.yaml"),
        "id: R1\nstatement: Jede Maschine der Flotte ist in der Konsole sichtbar.\npriority: P2\nstatus: open\n");
}

} // namespace testing
