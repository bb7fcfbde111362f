/*
 * Checks the state objects that describe what the user is looking at, through the JSON they
 * produce. The two notifier tests are table-driven: each case runs its steps on a new notifier,
 * then compares the state's JSON dump with the case's literal. The copy, return value, change
 * signal and device text are checked directly. A new scenario for a notifier is therefore one more
 * row in a table.
 */
#include "halvo_pluggable_ui/core/current_context.h"
#include "halvo_pluggable_ui/core/device_context.h"
#include "halvo_pluggable_ui/core/ui_context.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <functional>

using namespace halvo_pluggable_ui;

namespace {

// Parsing and dumping again strips the line breaks and indentation of the raw literals, so they
// can be laid out for reading and still equal the compact output of toJson().
std::string canonical(const char *json)
{
    return Json::parse(json).dump();
}

} // namespace

// UIContext writes its members even when unset, as null, [] or {}, so each literal lists them all.
// Setting a route also turns currentView from null into "main", while selecting an entity leaves
// both null.
TEST(UIContext, JsonFollowsWhatTheOperatorDid)
{
    struct Case
    {
        const char *name;
        std::function<void(UIContextNotifier &)> steps;
        const char *json;
    };
    const Case cases[] = {
        {"fresh", [](UIContextNotifier &) {},
         R"({"currentRoute":null,"currentView":null,"selectedEntity":null,"focusedField":null,
             "selectedItems":[],"breadcrumbs":[],"errorState":null,"metadata":{}})"},
        {"route", [](UIContextNotifier &n) { n.updateRoute(u"/kavra-machines"_qs); },
         R"({"currentRoute":"/kavra-machines","currentView":"main","selectedEntity":null,"focusedField":null,
             "selectedItems":[],"breadcrumbs":[],"errorState":null,"metadata":{}})"},
        {"entity without data", [](UIContextNotifier &n) { n.selectEntity(u"report"_qs, u"r-7"_qs); },
         R"({"currentRoute":null,"currentView":null,"selectedEntity":{"type":"report","id":"r-7","data":null},
             "focusedField":null,"selectedItems":[],"breadcrumbs":[],"errorState":null,"metadata":{}})"},
        {"route after entity keeps the entity",
         [](UIContextNotifier &n) {
             n.selectEntity(u"recipient"_qs, u"u1"_qs, Json{{"name", "Ada"}});
             // The entity is selected first, so this call would expose a route change that cleared
             // the selection or its data.
             n.updateRoute(u"/attention"_qs);
         },
         R"({"currentRoute":"/attention","currentView":"main",
             "selectedEntity":{"type":"recipient","id":"u1","data":{"name":"Ada"}},
             "focusedField":null,"selectedItems":[],"breadcrumbs":[],"errorState":null,"metadata":{}})"},
    };
    for (const auto &c : cases) {
        // The trace adds the case name to a failure message, and EXPECT_EQ lets the remaining
        // cases run after one fails.
        SCOPED_TRACE(c.name);
        UIContextNotifier notifier;
        c.steps(notifier);
        EXPECT_EQ(notifier.state().toJson().dump(), canonical(c.json));
    }
}

TEST(UIContext, CopyWithEmptiesTheReservedMembers)
{
    UIContext context;
    // Both members are filled before the copy; otherwise the emptiness checked below would prove
    // nothing about copyWith.
    context.selectedItems.append(SelectedEntity{u"a"_qs, u"1"_qs, std::nullopt});
    context.metadata["x"] = 1;
    const UIContext copy = context.copyWith(u"/r"_qs);
    EXPECT_EQ(copy.currentRoute, u"/r"_qs);
    EXPECT_TRUE(copy.selectedItems.isEmpty());
    EXPECT_EQ(copy.metadata, Json::object());
}

// In contrast to UIContext, empty members are missing from this JSON, so an untouched context is
// "{}". std::nullopt, or an omitted route, means "leave as it is".
TEST(CurrentContext, PatchesReplaceWhatTheyNameAndJsonLeavesOutTheEmpty)
{
    using Extra = QMap<QString, QString>;
    struct Case
    {
        const char *name;
        std::function<void(CurrentContextNotifier &)> steps;
        const char *json;
    };
    const Case cases[] = {
        {"initial", [](CurrentContextNotifier &) {}, "{}"},
        {"route only", [](CurrentContextNotifier &n) { n.patch(std::nullopt, u"/todos"_qs); },
         R"({"route":"/todos"})"},
        {"extra only", [](CurrentContextNotifier &n) { n.patch(Extra{{u"view"_qs, u"list"_qs}}); },
         R"({"extra":{"view":"list"}})"},
        {"extra keeps the route",
         [](CurrentContextNotifier &n) {
             n.patch(std::nullopt, u"/todos"_qs);
             n.patch(Extra{{u"kind"_qs, u"tmux_pane"_qs}});
         },
         R"({"route":"/todos","extra":{"kind":"tmux_pane"}})"},
        {"route keeps the extra",
         [](CurrentContextNotifier &n) {
             n.patch(Extra{{u"kind"_qs, u"tmux_pane"_qs}});
             n.patch(std::nullopt, u"/b"_qs);
         },
         R"({"route":"/b","extra":{"kind":"tmux_pane"}})"},
        {"extra is replaced, not merged",
         [](CurrentContextNotifier &n) {
             n.patch(Extra{{u"a"_qs, u"1"_qs}, {u"b"_qs, u"2"_qs}});
             // The second map takes the place of the first, so "a" and "b" must both be gone
             // rather than joined by "tmux_target".
             n.patch(Extra{{u"tmux_target"_qs, u"s:w"_qs}});
         },
         R"({"extra":{"tmux_target":"s:w"}})"},
        {"an emptied extra disappears",
         [](CurrentContextNotifier &n) {
             n.patch(Extra{{u"a"_qs, u"1"_qs}}, u"/x"_qs);
             // An empty map is still a value, unlike std::nullopt: it clears the extra, and the
             // route "/x" from the first patch stays.
             n.patch(Extra{});
         },
         R"({"route":"/x"})"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CurrentContextNotifier notifier;
        c.steps(notifier);
        EXPECT_EQ(notifier.state().toJson().dump(), canonical(c.json));
    }

    CurrentContextNotifier notifier;
    // A spy records only from its construction on, so it has to exist before the patch whose
    // single signal is counted.
    QSignalSpy changed(&notifier, &CurrentContextNotifier::changed);
    const CurrentContext returned = notifier.patch(std::nullopt, u"/r"_qs);
    EXPECT_EQ(returned, notifier.state());
    EXPECT_EQ(changed.count(), 1);
}

TEST(DeviceContext, DesktopTextForm)
{
    // Fractional sizes show that the text rounds to the nearest integer: 1280.4 gives 1280 and
    // 799.6 gives 800, where truncation would give 799.
    const DeviceContext device = DeviceContext::of(QSizeF(1280.4, 799.6));
    EXPECT_EQ(device.toString(), u"DeviceContext(class=DeviceClass.desktop, platform=linux, size=1280x800, "
                                 "input=InputType.mouse, hwKeyboard=true)"_qs);
}
