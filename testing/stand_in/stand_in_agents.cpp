#include "testing/stand_in/stand_in_agents.h"

#include "testing/fake_coordinator_service.h"

#include <QDateTime>

namespace testing {

namespace {

const char *kQuestionBody = R"(---
id: q-deploy
severity: question
sections:
  - type: markdown
    content: "Der Build **2025.03** ist grün. Bevor ich ausrolle, brauche ich ein paar Entscheidungen."
  - type: choice
    field: target
    label: Zielumgebung
    options: [staging, production]
  - type: multi_choice
    field: notify
    label: Wen benachrichtigen?
    options: [Team, Support, Kunden]
    optional: true
  - type: free_text
    field: note
    label: Hinweis für das Changelog
    placeholder: Was ist neu?
    min_lines: 2
    max_lines: 5
    optional: true
  - type: confirm
    field: migrate
    label: Datenbank-Migration jetzt ausführen?
    confirm_label: Ausführen
    deny_label: Später
  - type: form
    field: window
    label: Wartungsfenster
    schema:
      type: object
      properties:
        start:
          type: string
          title: Beginn
        minutes:
          type: integer
          title: Dauer (Minuten)
      required: [start]
  - type: form
    field: rollback
    label: Rollback-Plan
    form: rollback-plan
    form_version: "2"
  - type: rating
    field: mood
---
# Ausrollen von 2025.03

Bitte beantworte die Fragen unten.
)";

} // namespace

void seedAgentInbox(FakeCoordinatorService &coordinator)
{
    using Json = FakeCoordinatorService::Json;
    const double now = double(QDateTime::currentSecsSinceEpoch());
    coordinator.addOutboxMessage(
        QStringLiteral("talvik"),
        Json{{"slug", "release-worker"}, {"id", "r-101"}, {"severity", "info"}, {"audience", "coordinator"},
             {"subject", "Nächtlicher Build fertig"}, {"state", "open"}, {"modified_at", now - 3600},
             {"body", "Alle 412 Tests sind grün; das Artefakt liegt im Exchange-Ordner."}});
    coordinator.addOutboxMessage(
        QStringLiteral("talvik"),
        Json{{"slug", "infra-worker"}, {"id", "b-7"}, {"severity", "blocker"}, {"audience", "coordinator"},
             {"subject", "Zertifikat läuft in 3 Tagen ab"}, {"state", "open"}, {"modified_at", now - 600},
             {"body", "Das TLS-Zertifikat von preview-03 läuft ab. Ich brauche die Freigabe für die Erneuerung."}});
    coordinator.addOutboxMessage(QStringLiteral("talvik"),
                                 Json{{"slug", "release-worker"}, {"id", "q-deploy"}, {"severity", "question"},
                                      {"audience", "coordinator"}, {"subject", "Ausrollen von 2025.03"},
                                      {"state", "open"}, {"modified_at", now - 120},
                                      {"body", "Bitte beantworte die Fragen zum Ausrollen."},
                                      {"raw_body", kQuestionBody}});
    coordinator.setFormSchema(
        QStringLiteral("rollback-plan"),
        Json{{"type", "object"},
             {"properties",
              Json{{"strategy", Json{{"type", "string"}, {"title", "Strategie"}, {"enum", Json::array({"revert", "hotfix"})}}},
                   {"owner", Json{{"type", "string"}, {"title", "Verantwortlich"}}}}}});
    coordinator.addActivation(Json{{"id", "act-1"},
                                   {"title", "Gateway-Zugang für den Build-Agenten"},
                                   {"body", "Der Agent möchte das Artefakt-Repository über das Gateway lesen."},
                                   {"detail", "Dienst: artifact-store · geschätzt 40 Aufrufe"},
                                   {"agent_id", "orlek/build-agent"},
                                   {"kind", "gateway"}});
    coordinator.addActivation(Json{{"id", "act-2"},
                                   {"title", "Schreibrecht auf den Kalender"},
                                   {"body", "Zum Eintragen des Wartungsfensters."},
                                   {"agent_id", "talvik/concierge"}});
}

} // namespace testing
