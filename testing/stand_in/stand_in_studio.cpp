/*
 * Fills the strategy fake with a small, linked set of records, repeated for six tenants. Edit
 * forms and operator activity are stored once, outside the tenant loop; entities, files,
 * relationships, feedback, the empty roll-up and the dashboard rows are added anew for each
 * tenant. The slugs are the same everywhere, so only the tenant part of a key tells two records
 * apart. Relationships and feedback refer to entities by such keys, written by hand, so renaming a
 * slug means changing each place that uses it. Times are counted back from the moment of seeding,
 * which keeps the data looking recent.
 */
#include "testing/stand_in/stand_in_studio.h"

#include "testing/fake_strategy_service.h"

#include <QDateTime>

namespace testing {

namespace {

using Json = FakeStrategyService::Json;

// Gives whole seconds in UTC with a trailing "Z": at 12:00:00, studioIso(1800) ends in
// "T11:30:00Z". The clock is read at each call, so two records seeded with the same offset can
// differ by a second.
std::string studioIso(qint64 secondsAgo)
{
    return QDateTime::currentDateTimeUtc().addSecs(-secondsAgo).toString(Qt::ISODate).toStdString();
}

// A simple edit form for every type: title, description, status.
Json studioEditSchema(const std::string &type)
{
    // Only `title` is required, with at least three characters. The type goes into the help text
    // alone, so "goal" yields "Worum geht es bei diesem goal?" and the forms are otherwise
    // identical. Each status option pairs the stored value (`const`) with its German label, and
    // "draft" is the preset.
    return Json{{"type", "object"},
                {"required", Json::array({"title"})},
                {"properties",
                 Json{{"title", Json{{"type", "string"}, {"title", "Titel"}, {"minLength", 3}}},
                      {"description", Json{{"type", "string"}, {"title", "Beschreibung"}, {"format", "textarea"},
                                           {"description", "Worum geht es bei diesem " + type + "?"}}},
                      {"status", Json{{"type", "string"},
                                      {"title", "Status"},
                                      {"oneOf", Json::array({Json{{"const", "draft"}, {"title", "Entwurf"}},
                                                             Json{{"const", "active"}, {"title", "Aktiv"}},
                                                             Json{{"const", "done"}, {"title", "Erledigt"}}})},
                                      {"default", "draft"}}},
                      {"owner", Json{{"type", "string"}, {"title", "Verantwortlich"}}}}}};
}

} // namespace

void seedStandInStudio(FakeStrategyService &store, const QString &apiKey)
{
    // The calls below fill the store object directly and pass no key.
    store.requireApiKey(apiKey);
    // Each type used with addEntity below is listed here; a new entity type needs its entry too,
    // or it has no edit form.
    const char *types[] = {"strategic-theme", "goal",     "capability", "initiative", "artifact", "feature", "requirement",
                           "concept",         "plan",     "work-item",  "iteration",  "output",   "business-problem"};
    // The form name is the type plus a suffix: "work-item" is stored as "work-item-edit".
    for (const char *type : types)
        store.setFormSchema(QString::fromLatin1(type) + u"-edit"_qs, studioEditSchema(type));

    // The operator activity is kept by slug alone.
    store.addOperatorActivity(u"grow-revenue"_qs, Json{{"source", "chat"}, {"ts", studioIso(1800)},
                                                       {"summary", "Asked the coordinator for the revenue roll-up."}});
    // 9000 seconds is two and a half hours, so this note is older than the chat line above. Both
    // calls stay outside the tenant loop, as inside it they would be made six times for the same
    // slug.
    store.addOperatorActivity(u"grow-revenue"_qs, Json{{"source", "voice"}, {"ts", studioIso(9000)},
                                                       {"summary", "Dictated a note on churn targets."}});
    // One of the slugs contains hyphens itself, so a tenant cannot be told from other parts of a
    // name by splitting at "-".
    const QStringList tenants{u"halvo"_qs, u"velmora"_qs, u"quenlo"_qs, u"drovani"_qs, u"tarvek-r-olund"_qs, u"altrevo"_qs};
    for (const QString &tenant : tenants) {
        const std::string t = tenant.toStdString();
        // Puts the type first, then tenant and slug: key("goal", "grow-revenue") for "halvo" is
        // "goal/halvo/grow-revenue". The parts are not checked against the store here, so a
        // misspelt slug still compiles and names an entity that was not seeded.
        const auto key = [&](const char *type, const char *slug) { return QString::fromLatin1(type) + u'/' + tenant + u'/' + QString::fromLatin1(slug); };
        store.addEntity(u"strategic-theme"_qs, tenant, u"customer-trust"_qs,
                        Json{{"title", "Customer trust"}, {"description", "Everything " + t + " does earns or spends trust."},
                             {"status", "active"}, {"horizon", "2026–2028"}});
        // The fullest of the goals, and the hub of the relationships below. `theme` holds the bare
        // slug of the theme above, without type or tenant, while the matching relationship uses
        // full keys.
        store.addEntity(u"goal"_qs, tenant, u"grow-revenue"_qs,
                        Json{{"title", "Grow recurring revenue"},
                             {"description", "Double the recurring revenue of " + t + " within two years."},
                             {"status", "active"}, {"priority", "P1"}, {"target_date", "2027-06-30"},
                             {"success_criteria", Json::array({"ARR doubled", "churn below 3 %"})},
                             {"theme", "customer-trust"}, {"owner", Json{{"name", "Mara"}, {"team", "growth"}}}});
        // The three goals differ on purpose-relevant fields: the first has `status`, this one has
        // `state` instead, and the next has neither but a numeric `maturity`. A reader that looks
        // at `status` alone finds it on just one of them.
        store.addEntity(u"goal"_qs, tenant, u"reduce-toil"_qs,
                        Json{{"title", "Reduce operational toil"}, {"description", "Fewer manual steps per release."},
                             {"state", "draft"}, {"priority", "P2"}});
        store.addEntity(u"goal"_qs, tenant, u"zeta-expansion"_qs,
                        Json{{"title", "Zeta expansion"}, {"description", "Open the northern market."}, {"maturity", 2}});
        // Has no description, so readers have to cope with the missing key.
        store.addEntity(u"capability"_qs, tenant, u"self-service-onboarding"_qs,
                        Json{{"title", "Self-service onboarding"}, {"status", "building"}});
        store.addEntity(u"initiative"_qs, tenant, u"pricing-rework"_qs,
                        Json{{"title", "Pricing rework"}, {"description", "Simpler plans, usage-based add-ons."},
                             {"status", "in_progress"}, {"budget_hours", 320}});
        // The list of linked features is present but empty, which is a different case from the
        // entities that lack the key.
        store.addEntity(u"feature"_qs, tenant, u"plan-picker"_qs,
                        Json{{"title", "Plan picker"}, {"status", "active"}, {"linked_features", Json::array()}});
        store.addEntity(u"requirement"_qs, tenant, u"invoice-export"_qs,
                        Json{{"title", "Invoices export as PDF"}, {"status", "open"},
                             {"acceptance", Json::array({"PDF/A", "one file per month"})}});
        store.addEntity(u"requirement"_qs, tenant, u"sso-login"_qs,
                        Json{{"title", "Single sign-on for teams"}, {"status", "met"}});
        store.addEntity(u"concept"_qs, tenant, u"usage-metering"_qs,
                        Json{{"title", "Usage metering"}, {"description", "How usage is counted and billed."}});
        store.addEntity(u"plan"_qs, tenant, u"q3-plan"_qs, Json{{"title", "Q3 delivery plan"}, {"status", "draft"}});
        store.addEntity(u"work-item"_qs, tenant, u"wi-pricing-page"_qs,
                        Json{{"title", "Pricing page"}, {"status", "in_progress"}, {"hours", 24}});
        // Selects the work item by its bare slug, so this text must follow when "wi-pricing-page"
        // is renamed.
        store.addEntity(u"iteration"_qs, tenant, u"iteration-7"_qs,
                        Json{{"title", "Iteration 7"}, {"selected_work_items", Json::array({"wi-pricing-page"})}});
        store.addEntity(u"output"_qs, tenant, u"field-guide"_qs,
                        Json{{"title", "Field guide for operators"}, {"description", "A short book for new operators."},
                             {"status", "draft"}, {"format", "book"}});
        store.addEntity(u"business-problem"_qs, tenant, u"slow-onboarding"_qs,
                        Json{{"title", "Onboarding takes too long"}, {"description", "New customers wait a week."}});
        store.addEntity(u"artifact"_qs, tenant, u"billing-service"_qs,
                        Json{{"title", "Billing service"}, {"description", "Invoices, plans and payments."}});
        // A stray file beside the entity directories and an unreadable entity.
        store.putFile(tenant + u"/goals/README.md"_qs, u"Goals of the tenant.\n"_qs);
        // The bracket opens a YAML list that is not closed, so parsing the file fails. It lies in
        // its own directory, like an entity would, next to the goals that can be read.
        store.putFile(tenant + u"/goals/broken/goal.yaml"_qs, u"title: [unclosed\n"_qs);

        // The first key is the source and the second the target, so direction matters: the theme
        // is the parent of the goal.
        store.addRelationship(key("strategic-theme", "customer-trust"), key("goal", "grow-revenue"), u"parent_of"_qs);
        // Five relationships lead out of this goal, to two requirements, a feature, an initiative
        // and an output; the theme's is the one that leads in.
        store.addRelationship(key("goal", "grow-revenue"), key("requirement", "invoice-export"), u"pursued_by"_qs);
        store.addRelationship(key("goal", "grow-revenue"), key("requirement", "sso-login"), u"pursued_by"_qs);
        store.addRelationship(key("goal", "grow-revenue"), key("feature", "plan-picker"), u"enables"_qs);
        store.addRelationship(key("goal", "grow-revenue"), key("initiative", "pricing-rework"), u"pursued_by"_qs);
        store.addRelationship(key("goal", "grow-revenue"), key("output", "field-guide"), u"documented_in"_qs);
        store.addRelationship(key("initiative", "pricing-rework"), key("work-item", "wi-pricing-page"), u"parent_of"_qs);
        // Gives "invoice-export" a second incoming relationship besides the goal's, so the
        // requirement is reached both from the goal and from an artifact.
        store.addRelationship(key("artifact", "billing-service"), key("requirement", "invoice-export"), u"implements"_qs);

        // Converted once, because the three feedback units below belong to the same output and
        // Json takes a std::string.
        const std::string output = key("output", "field-guide").toStdString();
        // The only unit with an `anchor`, a quoted passage the remark refers to; the others
        // concern their entity as a whole.
        store.addFeedback(Json{{"entity_key", output}, {"author", "mara"}, {"status", "open"},
                               {"created_at", studioIso(7200)}, {"target_revision", "r3"},
                               {"anchor", "Operators start with the dashboard."},
                               {"body", "Start with the chat instead; the dashboard comes second."}});
        store.addFeedback(Json{{"entity_key", output}, {"author", "jonas"}, {"status", "applied"},
                               {"created_at", studioIso(86400)}, {"target_revision", "r3"},
                               {"body", "Chapter two needs a diagram of the fleet."}});
        // Three days old and aimed at revision "r2", whereas the other two units on this output
        // name "r3".
        store.addFeedback(Json{{"entity_key", output}, {"author", "mara"}, {"status", "rejected"},
                               {"created_at", studioIso(3 * 86400)}, {"target_revision", "r2"},
                               {"body", "Rename the book."}});
        // Belongs to another entity and carries no `target_revision`. With it the four units cover
        // four states: open, applied, rejected and triaged.
        store.addFeedback(Json{{"entity_key", key("business-problem", "slow-onboarding").toStdString()},
                               {"author", "lea"}, {"status", "triaged"}, {"created_at", studioIso(5 * 3600)},
                               {"body", "Measured: 6.5 days on average."}});

        // The coordinator has not rolled the goal up yet: its roll-up comes
        // back without content.
        store.setEmptyRollup(key("goal", "grow-revenue"));

        // The rows are filled by position, so the order of the members is part of the data. The
        // two slugs "billing-service" and "field-guide" also exist as entities above; the other
        // four appear on the dashboard only.
        const struct
        {
            const char *slug;
            const char *title;
            const char *type;
            const char *state;
            // Six integers in a row: swapping two in a row below would go unnoticed by the
            // compiler. For "billing-service" they read 12 in total, 8 met, 3 open, 1 in progress,
            // 0 blocked and 4 iterations.
            int total, met, open, inProgress, blocked, iterations;
            // Seconds since the last change; a negative value means that no time is known. The
            // rows range from ten minutes (600) to 400 days.
            qint64 ago;
        } artifacts[] = {
            {"billing-service", "Billing service", "code-repo", "active", 12, 8, 3, 1, 0, 4, 3600},
            {"customer-portal", "Customer portal", "composite-app", "building", 9, 2, 5, 2, 1, 2, 86400 * 3},
            {"pricing-concept", "Pricing concept", "concept", "draft", 0, 0, 0, 0, 0, 0, 86400 * 40},
            {"onboarding-funnel", "Onboarding funnel", "funnel", "live", 4, 4, 0, 0, 0, 1, 600},
            {"field-guide", "Field guide for operators", "output", "draft", 3, 1, 2, 0, 0, 0, 86400 * 400},
            {"ops-runbook", "Ops runbook", "code-repo", "paused", 5, 5, 0, 0, 0, 0, -1},
        };
        for (const auto &a : artifacts) {
            Json entry{{"tenant", t}, {"slug", a.slug}, {"title", a.title}, {"type", a.type}, {"state", a.state},
                       {"requirements", Json{{"total", a.total}, {"met", a.met}, {"open", a.open},
                                             {"in_progress", a.inProgress}, {"blocked", a.blocked}}},
                       {"iterations_count", a.iterations}};
            // Leaves the key out altogether instead of writing null. With -1, "ops-runbook" is the
            // one row this applies to; 0 would still give the current time.
            if (a.ago >= 0)
                entry["last_touched"] = studioIso(a.ago);
            // Rows with open requirements get the same two samples, whatever the count:
            // "customer-portal" has 5 open and still lists two. The second sample has no `status`
            // and writes its priority in lower case, so readers meet both spellings.
            if (a.open > 0)
                entry["top_open"] = Json::array({Json{{"id", "R-1"}, {"statement", "Export invoices as PDF"}, {"priority", "P1"}, {"status", "open"}},
                                                 Json{{"id", "R-4"}, {"statement", ""}, {"priority", "p2"}}});
            // Runs for each row and tenant, giving 36 dashboard rows; `tenant` inside the entry is
            // what separates equal slugs.
            store.addDashboardArtifact(entry);
        }
    }
}

} // namespace testing
