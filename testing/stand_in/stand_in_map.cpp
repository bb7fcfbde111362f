/*
 * Fills a fake artifacts service with a landscape of four tenants. Artifacts come first, with
 * slugs derived from their titles; goals, workstreams and relationships then point at them by
 * slugs or keys written out by hand. Renaming a title therefore changes its slug and leaves those
 * references pointing at nothing. A running counter varies the details, so that neighbouring
 * artifacts differ while each run gives the same data.
 */
#include "testing/stand_in/stand_in_map.h"

#include "testing/fake_artifacts_service.h"

namespace testing {

void seedStandInMap(FakeArtifactsService &service, const QString &apiKey)
{
    using Json = FakeArtifactsService::Json;
    // Sets the key on the service before anything is added.
    service.requireApiKey(apiKey);
    // Filled by position from the braces below, so the order of the fields matters.
    struct Tenant
    {
        const char *slug;
        QStringList titles;
    };
    // Holds 11, 7, 9 and 6 titles, 33 artifacts in all. The tenant slugs include hyphens,
    // underscores and both together, as in north-west_hub.
    const QList<Tenant> tenants{
        {"velmora", {u"AI Kavra Fleet"_qs, u"Attention Routing"_qs, u"Central Log"_qs, u"Password Vault"_qs,
                     u"Gateway"_qs, u"Chat Test Bench"_qs, u"Feedback Desk"_qs, u"Voice Notes"_qs,
                     u"Strategy Studio"_qs, u"Navigation Map"_qs, u"Build Farm"_qs}},
        {"north-west_hub", {u"Route Planner"_qs, u"Depot Scheduler"_qs, u"Fleet Telemetry"_qs, u"Driver App"_qs,
                            u"Parcel Tracker"_qs, u"Yard Cameras"_qs, u"Fuel Ledger"_qs}},
        {"orbis_labs", {u"Model Registry"_qs, u"Eval Harness"_qs, u"Data Lake"_qs, u"Label Studio"_qs,
                        u"Feature Store"_qs, u"Notebook Cloud"_qs, u"Experiment Tracker"_qs, u"GPU Scheduler"_qs,
                        u"Inference API"_qs}},
        {"quill-press", {u"Editorial Board"_qs, u"Print Queue"_qs, u"Archive Search"_qs, u"Subscriber Portal"_qs,
                         u"Ad Desk"_qs, u"Newsletter Studio"_qs}},
    };
    // Lower-cases the title and turns each space into a hyphen: "GPU Scheduler" becomes
    // "gpu-scheduler". Other characters pass unchanged, so a title with a slash would add a
    // segment to the key built below.
    const auto slugOf = [](const QString &title) { return title.toLower().replace(u' ', u'-'); };
    // Runs on across tenants and is not reset, so adding or moving a title shifts the details of
    // all artifacts after it.
    int n = 0;
    for (const Tenant &tenant : tenants) {
        for (const QString &title : tenant.titles) {
            const QString slug = slugOf(title);
            const QString t = QString::fromLatin1(tenant.slug);
            service.addArtifact(t, slug, title);
            // The same type/tenant/slug form is used for the relationships further down, for
            // example artifact/velmora/gateway.
            const QString key = u"artifact/"_qs + t + u'/' + slug;
            // The remainders of n choose the variants. For n = 0, ai-kavra-fleet, that means
            // Redis, "2 open changes", an empty roadmap, the single skill "review" and derived
            // true. For n = 1, attention-routing, it means PostgreSQL, "clean", a roadmap file,
            // two skills and derived false. The combination repeats after twelve artifacts, so
            // depot-scheduler at n = 12 matches the first.
            service.setEntity(key, Json{
                {"description", ("## " + title + "\n\n" + title
                                 + " is part of the **" + t + "** landscape. It is built and run by the team's agents;"
                                   " this overview comes from its catalogue entry.\n\n- owned by the platform group\n- reviewed weekly")
                                    .toStdString()},
                {"tech", Json::array({"C++20", "Qt 6", n % 2 ? "PostgreSQL" : "Redis"})},
                {"repo_status", n % 3 ? "clean" : "2 open changes"},
                {"path", ("repos/" + t + "/" + slug).toStdString()},
                {"details", Json{{"concepts", Json::array({"docs/concepts.md", "docs/architecture/"})},
                                 {"tests", Json::array({"tests/unit/", "shared-ci::pipelines/" + slug.toStdString() + ".yml"})},
                                 {"test_overview_url", "https://ci.example.test/" + slug.toStdString()},
                                 {"releases", Json::array({"CHANGELOG.md"})},
                                 {"roadmap", n % 4 ? Json::array({"ROADMAP.md"}) : Json::array()},
                                 {"dependencies", Json::array({"platform-base::lib/core", "https://deps.example.test/" + slug.toStdString()})},
                                 {"manuals", Json::array({"docs/manual.md"})},
                                 {"skills", n % 2 ? Json::array({"deploy", "triage"}) : Json::array({"review"})},
                                 {"goals", Json{{"derived", n % 2 == 0}}}}}});
            ++n;
        }
    }
    // The pursued slugs carry no tenant and belong to artifacts of the goal's own tenant.
    const auto add = [&](const char *tenant, const char *slug, const char *title, const char *priority,
                         QStringList pursued) {
        // Starts as an array, so a goal without artifacts, such as archive-open, still gets an
        // empty list under its key.
        Json list = Json::array();
        for (const QString &p : pursued)
            list.push_back(p.toStdString());
        service.addGoal(Json{{"tenant", tenant}, {"slug", slug}, {"title", title}, {"priority", priority},
                             {"pursued_by_artifacts", list}});
    };
    add("velmora", "zero-pager-nights", "Zero pager nights", "P1", {u"attention-routing"_qs, u"central-log"_qs, u"gateway"_qs});
    add("velmora", "one-click-onboarding", "One-click onboarding", "P2", {u"password-vault"_qs, u"ai-kavra-fleet"_qs});
    add("north-west_hub", "same-day-delivery", "Same-day delivery", "P1",
        {u"route-planner"_qs, u"depot-scheduler"_qs, u"parcel-tracker"_qs, u"driver-app"_qs});
    add("orbis_labs", "weekly-model-release", "Weekly model release", "P2",
        {u"model-registry"_qs, u"eval-harness"_qs, u"inference-api"_qs});
    add("orbis_labs", "halve-gpu-cost", "Halve GPU cost", "P3", {u"gpu-scheduler"_qs});
    add("quill-press", "digital-first", "Digital first", "P2", {u"subscriber-portal"_qs, u"newsletter-studio"_qs});
    add("quill-press", "archive-open", "Open the archive", "P4", {});

    // Also filled by position. open and met are both int, so swapping them in a row would compile
    // without complaint.
    struct Ws
    {
        const char *tenant;
        const char *slug;
        int open;
        int met;
        bool worker;
        QList<std::pair<const char *, const char *>> top;
    };
    // Each slug matches an artifact added above. top holds at most three items, as the field
    // top_3_open says, and open may be larger: route-planner has 11 open and lists three.
    // newsletter-studio has a worker but nothing open or met.
    const QList<Ws> workstreams{
        {"velmora", "attention-routing", 5, 2, true, {{"P1", "Escalate unread critical alerts"}, {"P2", "Digest per team"}}},
        {"velmora", "password-vault", 2, 9, true, {{"P2", "Rotate agent keys"}, {"P3", "Export audit"}}},
        {"velmora", "central-log", 0, 6, false, {}},
        {"velmora", "navigation-map", 9, 1, true, {{"P2", "Six projections"}, {"P2", "Detail drawer"}, {"P3", "Search"}}},
        {"north-west_hub", "route-planner", 11, 3, true, {{"P1", "Avoid closed bridges"}, {"P1", "Live traffic"}, {"P2", "EV range"}}},
        {"north-west_hub", "driver-app", 3, 4, false, {{"P3", "Offline maps"}}},
        {"north-west_hub", "parcel-tracker", 1, 0, false, {{"P2", "Photo proof of delivery"}}},
        {"orbis_labs", "eval-harness", 4, 4, true, {{"P2", "Regression suite"}, {"P4", "Nicer report"}}},
        {"orbis_labs", "gpu-scheduler", 8, 0, false, {{"P2", "Pre-emption"}, {"P3", "Quotas"}}},
        {"orbis_labs", "model-registry", 0, 12, false, {}},
        {"quill-press", "subscriber-portal", 6, 2, true, {{"P1", "Payment retries"}}},
        {"quill-press", "print-queue", 2, 1, false, {{"P3", "Duplex jobs"}}},
        {"quill-press", "newsletter-studio", 0, 0, true, {}},
        {"velmora", "build-farm", 7, 3, true, {{"P2", "Cache warming"}}},
    };
    // The title is rebuilt from the slug, so it stays in lower case: gpu-scheduler gives "gpu
    // scheduler", while the catalogue title is "GPU Scheduler".
    for (const Ws &ws : workstreams) {
        Json top = Json::array();
        for (const auto &[priority, statement] : ws.top)
            top.push_back(Json{{"priority", priority}, {"statement", statement}});
        service.addWorkstream(Json{{"artifact_slug", ws.slug}, {"tenant", ws.tenant},
                                   {"artifact_title", QString::fromLatin1(ws.slug).replace(u'-', u' ').toStdString()},
                                   {"open_count", ws.open}, {"met_count", ws.met}, {"worker_active", ws.worker},
                                   {"top_3_open", top}});
    }
    // Relationships around the artifacts that sort first and a few others.
    const QString fleet = u"artifact/velmora/ai-kavra-fleet"_qs;
    // The first argument is the side that depends, so the four edges run from the fleet artifact
    // to the others.
    for (const char *other : {"artifact/velmora/attention-routing", "artifact/velmora/central-log",
                              "artifact/velmora/gateway", "artifact/velmora/build-farm"})
        service.addRelationship(fleet, QString::fromLatin1(other), u"depends_on"_qs);
    // Here the fleet artifact is the target, so it has edges in both directions. The edge agrees
    // with the goal's own list above, which names ai-kavra-fleet.
    service.addRelationship(u"goal/velmora/one-click-onboarding"_qs, fleet, u"pursued_by"_qs);
    service.addRelationship(u"requirement/velmora/fleet-health"_qs, fleet, u"constrains"_qs);
    // The requirement exists here only as the end of an edge, with no record of its own, so its
    // title is set separately. The same goes for the concept and the feature below.
    service.setTitle(u"requirement/velmora/fleet-health"_qs, u"Fleet health visible at a glance"_qs);
    // This key has four segments instead of three, because the concept's own name contains a
    // slash.
    service.addRelationship(fleet, u"concept/velmora/agents/mesh"_qs, u"explains"_qs);
    service.setTitle(u"concept/velmora/agents/mesh"_qs, u"Agent mesh"_qs);
    const QString ad = u"artifact/quill-press/ad-desk"_qs;
    for (const char *other : {"artifact/quill-press/print-queue", "artifact/quill-press/subscriber-portal",
                              "artifact/quill-press/editorial-board"})
        service.addRelationship(ad, QString::fromLatin1(other), u"depends_on"_qs);
    // Points into ad-desk, while the three edges above lead out of it.
    service.addRelationship(u"feature/quill-press/self-serve-ads"_qs, ad, u"part_of"_qs);
    service.setTitle(u"feature/quill-press/self-serve-ads"_qs, u"Self-serve ads"_qs);
}

} // namespace testing
