/*
 * Fills the given fake artifacts service with goals of four tenants, each a Json record passed to
 * addGoal. One lambda builds the common fields, and the two records that carry longer texts are
 * completed before they are added. Targets are worked out from the current date, so upcoming ones
 * stay ahead and overdue ones stay behind, whatever day the program starts.
 */
#include "testing/stand_in/stand_in_goals.h"

#include "testing/fake_artifacts_service.h"

#include <QDate>

namespace testing {

void seedStandInGoals(FakeArtifactsService &artifacts)
{
    using Json = FakeArtifactsService::Json;
    // Takes an empty target or parent to mean none and then leaves the key out of the record
    // altogether. The parent must be a string and not null, because its first character is read to
    // test for emptiness.
    const auto goal = [&](const char *tenant, const char *slug, const char *title, const char *priority,
                          const char *status, const std::string &target, const char *parent) {
        Json entry{{"tenant", tenant}, {"slug", slug}, {"title", title}, {"priority", priority}, {"status", status}};
        if (!target.empty())
            entry["target_date"] = target;
        if (*parent)
            entry["parent_goal"] = parent;
        return entry;
    };
    const QDate today = QDate::currentDate();
    // Whole calendar years keep the targets on the right side of today: on any day of 2030 a
    // target built from nextYear lies in 2031 and one built from lastYear in 2029.
    const std::string nextYear = std::to_string(today.year() + 1);
    const std::string lastYear = std::to_string(today.year() - 1);

    Json client = goal("halvo", "kavra-everywhere", "AI Kavra ist der tägliche Arbeitsplatz der Flotte", "P1",
                       "in_progress", nextYear + "-Q2", "");
    client["description"] = "Jede Operatorin arbeitet mit Chat, Agenten und Planung in einem Fenster.";
    client["success_criteria"] = "Fünf Operatoren nutzen den Client an fünf Tagen pro Woche.";
    client["why"] = "Weniger Kontextwechsel, schnellere Reaktion auf Alarme.";
    // The first two entries are bare slugs, while the third names its tenant before a slash.
    client["pursued_by_artifacts"] = Json::array({"kavra-client", "planning-screens", "drovani/data-platform"});
    artifacts.addGoal(client);
    artifacts.addGoal(goal("halvo", "fast-start", "Start in unter zwei Sekunden", "P2", "accepted", nextYear + "-03-01", ""));
    artifacts.addGoal(goal("halvo", "keyboard-only", "Alles per Tastatur bedienbar", "P2", "proposed", "", ""));
    artifacts.addGoal(goal("halvo", "offline-notes", "Sprachnotizen auch offline", "P3", "proposed", "", ""));
    artifacts.addGoal(goal("halvo", "zero-crashes", "Keine Abstürze im Quartal", "P1", "met", lastYear + "-Q4", ""));
    artifacts.addGoal(goal("halvo", "docs-complete", "Handbuch deckt jede Ansicht ab", "P4", "withdrawn", "", ""));
    const char *steps[] = {"chat", "agents", "voice", "home", "map", "todos", "concepts", "artifacts", "goals", "settings"};
    // n is the position in steps and picks both values below. Positions 0, 3, 6 and 9 (chat, home,
    // concepts, settings) get P1. The first three are met, the next three in progress and the last
    // four proposed, so reordering steps changes which view has which state.
    int n = 0;
    for (const char *step : steps) {
        const std::string slug = std::string("kavra-") + step;
        const std::string title = std::string("Ansicht „") + step + "“ im Alltag erprobt";
        artifacts.addGoal(goal("halvo", slug.c_str(), title.c_str(), n % 3 ? "P2" : "P1",
                               n < 3 ? "met" : (n < 6 ? "in_progress" : "proposed"), "", "kavra-everywhere"));
        ++n;
    }
    // Its parent is itself a sub-goal, made by the loop above from "chat", which gives the tree a
    // third level: kavra-everywhere, kavra-chat, chat-latency.
    artifacts.addGoal(goal("halvo", "chat-latency", "Antwort im Chat unter einer Sekunde", "P2", "proposed", "",
                           "kavra-chat"));

    const char *quenlo[][2] = {{"billing-replaced", "Altes Billing abgelöst"},
                               {"invoices-on-time", "Rechnungen am ersten Werktag"},
                               {"dunning-automated", "Mahnwesen automatisiert"},
                               {"tax-reports", "Steuerberichte auf Knopfdruck"},
                               {"self-service", "Kunden ändern Stammdaten selbst"},
                               {"audit-ready", "Jederzeit prüfbereit"},
                               {"cost-insight", "Kosten pro Kunde sichtbar"}};
    // Counts from zero again, so that only the first two rows get P1 and the other five P3.
    n = 0;
    for (const auto &[slug, title] : quenlo) {
        artifacts.addGoal(goal("quenlo", slug, title, n < 2 ? "P1" : "P3", "accepted", "", ""));
        ++n;
    }

    // Ten days back from today, written as a full ISO date; on 5 January this gives 26 December of
    // the year before.
    Json overdueDay = goal("drovani", "ingest-live", "Ingest-Pipeline produktiv", "P1", "in_progress",
                           today.addDays(-10).toString(Qt::ISODate).toStdString(), "");
    overdueDay["description"] = "Alle Quellen laufen über die neue Pipeline.";
    artifacts.addGoal(overdueDay);
    // The first root goal the list shows has a sub-goal.
    artifacts.addGoal(goal("drovani", "sources-mapped", "Alle Quellen erfasst", "P2", "accepted", "", "ingest-live"));
    artifacts.addGoal(goal("drovani", "one-data-model", "Ein Datenmodell für alle Produkte", "P2", "accepted",
                           lastYear + "-Q3", ""));
    // Puts the quarter before the year, unlike the other quarter targets here, which read year,
    // hyphen, quarter.
    artifacts.addGoal(goal("drovani", "lineage", "Herkunft jedes Datensatzes nachvollziehbar", "P2", "proposed",
                           "Q3 " + nextYear, ""));

    // The parent lives in another tenant, so it is written as tenant/slug; parents within the same
    // tenant are bare slugs.
    artifacts.addGoal(goal("tarvek-r-olund", "field-ready", "Außendienst arbeitet mit dem Client", "P2", "proposed",
                           nextYear + "-Q1", "halvo/kavra-everywhere"));
    artifacts.addGoal(goal("tarvek-r-olund", "route-sync", "Touren synchron auf allen Geräten", "P3", "proposed", "", ""));
}

} // namespace testing
