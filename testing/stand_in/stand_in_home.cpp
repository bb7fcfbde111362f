/*
 * Fills a fake coordinator with workstreams and knowledge packs, as plain Json records. All times
 * are offsets from one reading of the clock, so they look recent on any day. The records differ on
 * purpose in which fields they have, so a reader of this data meets full and sparse ones alike.
 */
#include "testing/stand_in/stand_in_home.h"

#include "halvo_base/time/timestamps.h"
#include "testing/fake_coordinator_service.h"

#include <QDateTime>

namespace testing {

void seedStandInHome(FakeCoordinatorService &coordinator)
{
    using Json = FakeCoordinatorService::Json;
    // Read once so that the stamps keep exact distances: the first workstream's activity began 300
    // seconds ago and its last sign of life came 95 seconds ago, 205 seconds later.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto ago = [&](qint64 seconds) { return halvo_base::formatUtcIso(now.addSecs(-seconds)).toStdString(); };

    // Seven items are open but only three are listed, so the count cannot be taken from the list.
    // One priority is written in lower case, "p2", unlike its neighbours.
    coordinator.addWorkstream(Json{
        {"tenant", "quenlo"}, {"artifact_slug", "halvo-ai-kavra"}, {"title", "Halvo AI Kavra Desktop-Client"},
        {"open_count", 7}, {"met_count", 31}, {"open_todos", 2}, {"worker_active", true},
        {"last_activity", ago(95)}, {"current_activity", "Baut die Startseite mit den Plug-in-Kacheln"},
        {"activity_since", ago(300)},
        {"top_3_open", Json::array({Json{{"id", "R12"}, {"priority", "P1"}, {"statement", "Pins in Operator-Reihenfolge zeigen"}},
                                    Json{{"id", "R14"}, {"priority", "p2"}, {"statement", "Workstreams alle 12 Sekunden auffrischen"}},
                                    Json{{"id", "R20"}, {"priority", "P3"}, {"statement", "Knowledge Packs teilen"}}})}});
    // No worker is active, and the current_activity and activity_since fields are absent rather
    // than empty.
    coordinator.addWorkstream(Json{{"tenant", "quenlo"}, {"artifact_slug", "talvik-coordinator"},
                                   {"title", "Talvik Coordinator"}, {"open_count", 3}, {"met_count", 12},
                                   {"open_todos", 0}, {"worker_active", false}, {"last_activity", ago(3 * 3600)},
                                   {"top_3_open", Json::array({Json{{"id", "R3"}, {"priority", "P4"},
                                                                    {"statement", "Snapshots versionieren"}}})}});
    // Has no title, no open_todos and no list of open items, though open_count is 1; only the slug
    // can name it.
    coordinator.addWorkstream(Json{{"tenant", "velmora"}, {"artifact_slug", "attention-routing"},
                                   {"open_count", 1}, {"met_count", 8}, {"worker_active", false},
                                   {"last_activity", ago(13 * 86400)}});

    // Layers and sources each come in three shapes: a whole artifact, chosen sections or another
    // pack, and a path, requirements or decisions. The pack it refers to, fleet-glossary, is added
    // below. The version v3 stands both in the record and in the heading of the text, so change
    // the two together.
    coordinator.addKnowledgePack(
        Json{{"slug", "halvo-client-basics"}, {"title", "Halvo Client Basics"}, {"scope", "project"},
             {"description", "Was ein Agent über den Desktop-Client wissen muss: Aufbau, Plug-ins und Dienste."},
             {"layers", Json::array({Json{{"artifact", "halvo-ai-kavra"}, {"full", true}},
                                     Json{{"artifact", "talvik-coordinator"}, {"sections", Json::array({"api", "routes"})}},
                                     Json{{"knowledge_pack", "fleet-glossary"}}})},
             {"sources", Json::array({Json{{"path", "docs/architecture.md"}},
                                      Json{{"requirements_from", "halvo-ai-kavra"}},
                                      Json{{"decisions_from", "talvik-coordinator"}}})},
             {"generated", Json{{"version", "v3"}, {"generated_at", ago(2 * 86400)}}}},
        QStringLiteral("# Halvo Client Basics (v3)\n\nDer Client zeigt jede Funktion als Plug-in.\n"));
    // No generated field and no text argument mark the pack that has never been generated; its
    // layers and sources are present but empty.
    coordinator.addKnowledgePack(Json{{"slug", "fleet-glossary"}, {"title", "Fleet Glossary"}, {"scope", "theme"},
                                      {"layers", Json::array()}, {"sources", Json::array()}});
}

} // namespace testing
