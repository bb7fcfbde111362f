/*
 * Checks how a question's text is split into typed sections and a body, when the answers to those
 * sections count as complete, and how the number of pending activations is fetched.
 * `Question::parse` turns YAML front matter into a list of sections, which the parsing tests reach
 * by position and concrete type. The response tests hand such a list to a
 * `SectionResponseController` filled with answers. The activation test stands apart: its count
 * arrives by HTTP from a fake coordinator, so it has to wait for signals.
 */
#include "halvo_ai_kavra_app/agents/models/question.h"
#include "halvo_ai_kavra_app/coordinator/state/activation_pending_count.h"
#include "halvo_ai_kavra_app/agents/state/section_response_controller.h"
#include "halvo_ai_kavra_app/coordinator/tests/core_test_support.h"
#include "testing/fake_coordinator_service.h"
#include "testing/hostile_yaml.h"
#include "testing/run_task.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using halvo_ai_kavra_app::ChoiceSection;
using halvo_ai_kavra_app::ConfirmSection;
using halvo_ai_kavra_app::FormSection;
using halvo_ai_kavra_app::FreeTextSection;
using halvo_ai_kavra_app::MarkdownSection;
using halvo_ai_kavra_app::MultiChoiceSection;
using halvo_ai_kavra_app::Question;
using halvo_ai_kavra_app::SectionResponseController;
using halvo_ai_kavra_app::UnknownSection;
using halvo_base::Json;

namespace {

// Returns null both when the list is too short and when the section there has another type, so one
// `ASSERT_TRUE` on the result covers both. The pointer is borrowed from `question`, which must
// outlive it.
template <typename T>
const T *sectionAt(const Question &question, int index)
{
    if (index >= question.sections().size())
        return nullptr;
    return dynamic_cast<const T *>(question.sections().at(index).get());
}

} // namespace

TEST(QuestionParse, FrontMatterAndBodyCases)
{
    // Front matter counts only if the first line is exactly `---`, a later line starts with `---`
    // and the YAML between them can be read; otherwise the whole text is the body. A leading `# `
    // heading is dropped only when the front matter is a map: `id: 1` turns `# Titel\n\nText` into
    // `Text`, while a plain sentence leaves the heading. The closing mark is matched by its three
    // dashes alone, so `----` leaves `-` at the start of the body.
    const struct
    {
        const char *name;
        QString text;
        int sections;
        QString body;
    } cases[] = {
        {"empty", u""_qs, 0, u""_qs},
        {"blanks only", u"  \n "_qs, 0, u"  \n "_qs},
        {"no front matter", u"Hallo\nWelt"_qs, 0, u"Hallo\nWelt"_qs},
        {"dashes and a blank", u"--- \nsections: []\n---\nx"_qs, 0, u"--- \nsections: []\n---\nx"_qs},
        {"dashes only", u"---"_qs, 0, u"---"_qs},
        {"unclosed", u"---\nsections:\n  - type: markdown\nbody"_qs, 0, u"---\nsections:\n  - type: markdown\nbody"_qs},
        {"empty front matter", u"---\n---\nbody"_qs, 0, u"---\n---\nbody"_qs},
        {"scalar keeps heading", u"---\nnur ein Satz\n---\n# Titel\n\nText"_qs, 0, u"# Titel\n\nText"_qs},
        {"list front matter", u"---\n- a\n- b\n---\nText"_qs, 0, u"Text"_qs},
        {"malformed yaml", u"---\nsections: [\n---\nText"_qs, 0, u"---\nsections: [\n---\nText"_qs},
        {"map without sections drops heading", u"---\nid: 1\n---\n# Titel\n\nText"_qs, 0, u"Text"_qs},
        {"heading directly followed", u"---\nid: 1\n---\n# Titel\nText"_qs, 0, u"Text"_qs},
        {"blank lines before heading", u"---\nid: 1\n---\n\n\n# Titel\n\nText"_qs, 0, u"Text"_qs},
        {"second-level heading stays", u"---\nid: 1\n---\n## Titel\nText"_qs, 0, u"## Titel\nText"_qs},
        {"indented heading stays", u"---\nid: 1\n---\n  # Titel\nText"_qs, 0, u"  # Titel\nText"_qs},
        {"rest of the closing line stays", u"---\nid: 1\n----\nText"_qs, 0, u"-\nText"_qs},
        {"sections skip non-maps", u"---\nsections:\n  - 7\n  - type: markdown\n    content: x\n---\nB"_qs, 1,
         u"B"_qs},
        {"sections not a list", u"---\nsections: markdown\n---\nB"_qs, 0, u"B"_qs},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Question question = Question::parse(c.text);
        EXPECT_EQ(question.sections().size(), c.sections);
        EXPECT_EQ(question.body(), c.body);
    }
    // Carriage returns read as line feeds.
    const QString unix = u"---\nsections:\n  - type: choice\n    field: a\n---\n# T\n\nText\nmore"_qs;
    QString windows = unix;
    windows.replace(u"\n"_qs, u"\r\n"_qs);
    EXPECT_EQ(Question::parse(windows).body(), Question::parse(unix).body());
    // The bodies could also be equal if neither text had its sections read; the count rules that
    // out.
    EXPECT_EQ(Question::parse(windows).sections().size(), 1);
}

// Front matter that names itself or expands past reason reads as malformed
// YAML: no sections, the whole text as body. Before, the walk recursed
// without end (ending the process) or ran for minutes.
TEST(QuestionParse, SelfReferringAndExplodingFrontMatterIsMalformed)
{
    // The first three cases put the loop in different places (the whole map of an unknown section,
    // a markdown content, a form schema), since each is converted on its own. `&a [*a]` is a list
    // whose only item is the list itself. The last two are finite but huge: nine levels of ten
    // aliases stand for 10^9 values when written out.
    const struct
    {
        const char *name;
        std::string frontMatter;
    } cases[] = {
        {"unknown section holding itself", "sections:\n  - type: other\n    " + testing::selfReferencingYaml()},
        {"markdown content holding itself", "sections:\n  - type: markdown\n    content: &a [*a]\n"},
        {"form schema holding itself", "sections:\n  - type: form\n    schema: &s {properties: *s}\n"},
        {"nine levels of ten aliases",
         testing::yamlAliasBomb(9, "bomb") + "sections:\n  - type: other\n    data: *bomb\n"},
        {"aliases of a long scalar",
         testing::yamlLongScalarBomb(3000, 4, "bomb") + "sections:\n  - type: other\n    data: *bomb\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = u"---\n"_qs + QString::fromStdString(c.frontMatter) + u"---\n# T\n\nText"_qs;
        const Question question = Question::parse(text);
        // One bad section costs the whole list; no part of the front matter is kept.
        EXPECT_TRUE(question.sections().isEmpty());
        // The body still holds the `---` marks and `# T`. Had the front matter been taken as a
        // map, the body would be just `Text`.
        EXPECT_EQ(question.body(), text);
    }
}

TEST(QuestionParse, SectionKeysAndConversions)
{
    // The indices used below follow the order of this list, so a section added in the middle
    // shifts all checks after it.
    const Question question = Question::parse(uR"(---
sections:
  - type: Markdown
  - type: choice
    field: 7
    label: true
    options: [1, 2]
    optional: "true"
  - type: multi_choice
    field: many
    options: eins
    optional: true
  - type: free_text
    field: note
    min_lines: 2.5
    max_lines: abc
  - type: confirm
    field: ok
  - type: form
    field: f1
    form_version: 1
    schema: [a]
  - type: form
    field: f2
    form: slug
    schema:
      type: object
      properties:
        n: {type: integer, default: 3, flag: yes, on: true}
  - type: free_text
    field: second
    optional: yes
    min_lines: 3
  - no_type: here
---
Body)"_qs);
    ASSERT_EQ(question.sections().size(), 9);

    const auto *unknown = sectionAt<UnknownSection>(question, 0);
    ASSERT_TRUE(unknown);
    // Type names are case-sensitive: `Markdown` is not `markdown`. An unknown section keeps its
    // type and its whole map instead of being dropped.
    EXPECT_EQ(unknown->type, u"Markdown"_qs);
    EXPECT_EQ(unknown->map, Json({{"type", "Markdown"}}));

    const auto *choice = sectionAt<ChoiceSection>(question, 1);
    ASSERT_TRUE(choice);
    // Scalars are turned into text where text is expected: the number 7 becomes "7", the boolean
    // true becomes "true", and the options 1 and 2 become strings too.
    EXPECT_EQ(choice->field, u"7"_qs);
    EXPECT_EQ(choice->label, std::optional<QString>(u"true"_qs));
    EXPECT_EQ(choice->options, (QStringList{u"1"_qs, u"2"_qs}));
    EXPECT_FALSE(choice->optional) << "a quoted true is no flag";

    const auto *multi = sectionAt<MultiChoiceSection>(question, 2);
    ASSERT_TRUE(multi);
    // A single word in place of a list gives no options, yet the section itself stays.
    EXPECT_TRUE(multi->options.isEmpty());
    EXPECT_TRUE(multi->optional);

    // Line counts that are no whole numbers take the defaults; the rest stays.
    const auto *freeText = sectionAt<FreeTextSection>(question, 3);
    ASSERT_TRUE(freeText);
    EXPECT_EQ(freeText->minLines, 1);
    EXPECT_EQ(freeText->maxLines, 4);
    EXPECT_EQ(freeText->field, u"note"_qs);

    const auto *confirm = sectionAt<ConfirmSection>(question, 4);
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->confirmLabel, u"OK"_qs);
    EXPECT_EQ(confirm->denyLabel, u"Abbrechen"_qs);
    EXPECT_FALSE(confirm->isOptional());

    const auto *listSchema = sectionAt<FormSection>(question, 5);
    ASSERT_TRUE(listSchema);
    // A schema must be a map; the list `[a]` is ignored, but the form section is kept.
    EXPECT_FALSE(listSchema->schema.has_value());
    const auto *inlineSchema = sectionAt<FormSection>(question, 6);
    ASSERT_TRUE(inlineSchema && inlineSchema->schema);
    EXPECT_EQ((*inlineSchema->schema)["properties"]["n"]["default"], Json(3));
    // Unlike YAML 1.1, where `yes` and `on` are booleans, the value `yes` stays a string here and
    // `on` stays usable as a key. Only `true` becomes a boolean.
    EXPECT_EQ((*inlineSchema->schema)["properties"]["n"]["flag"], Json("yes"));
    EXPECT_EQ((*inlineSchema->schema)["properties"]["n"]["on"], Json(true));

    const auto *second = sectionAt<FreeTextSection>(question, 7);
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->optional) << "yes is no flag";
    EXPECT_EQ(second->minLines, 3);
    // An entry without a type is still a map, so it becomes an unknown section with an empty type;
    // only entries that are no maps are skipped.
    EXPECT_EQ(sectionAt<UnknownSection>(question, 8)->type, u""_qs);

    // The number 1 from `f1` is given as text. `f2` names no version and does not clear it.
    EXPECT_EQ(question.formVersion(), std::optional<QString>(u"1"_qs));
    // Nine sections less the two unknown ones, at index 0 and 8.
    EXPECT_EQ(question.inputSections().size(), 7);
}

TEST(QuestionParse, FormVersionIsTheLastOneGiven)
{
    const auto version = [](const char *forms) {
        return Question::parse(u"---\nsections:\n"_qs + QString::fromUtf8(forms) + u"---\n"_qs).formVersion();
    };
    EXPECT_EQ(version("  - {type: form, field: a, form_version: 2}\n"), std::optional<QString>(u"2"_qs));
    EXPECT_EQ(version("  - {type: form, field: a, form_version: 1}\n  - {type: form, field: b, form_version: 2}\n"),
              std::optional<QString>(u"2"_qs));
    // A later form without a version leaves the earlier one in force, so "last" means the last
    // version written, not that of the last form.
    EXPECT_EQ(version("  - {type: form, field: a, form_version: 1}\n  - {type: form, field: b}\n"),
              std::optional<QString>(u"1"_qs));
    EXPECT_EQ(version("  - {type: choice, field: a}\n"), std::nullopt);
}

TEST(SectionResponses, CompletenessOverTheRequiredSections)
{
    const Question question = Question::parse(uR"(---
sections:
  - {type: markdown, content: hi}
  - {type: choice, field: pick, options: [a, b]}
  - {type: multi_choice, field: many, options: [a, b]}
  - {type: free_text, field: note}
  - {type: free_text, field: extra, optional: true}
  - {type: confirm, field: ok}
  - {type: form, field: form, form: slug}
  - {type: choice, options: [a]}
  - {type: rating, field: mood}
---
)"_qs);
    // Nothing is given here for the markdown text, the optional `extra`, the choice without a
    // field or the unknown `rating`, and the set still counts as complete. `false` and an empty
    // object are answers; what matters for them is that the key is present.
    const Json full{{"pick", "a"}, {"many", Json::array({"a"})}, {"note", "x"}, {"ok", false}, {"form", Json::object()}};
    const struct
    {
        const char *name;
        const char *field;
        // An empty optional takes the field's answer away, while a value replaces it.
        std::optional<Json> value;
        bool complete;
    } cases[] = {
        {"everything answered, a denial counts", nullptr, std::nullopt, true},
        {"missing choice", "pick", std::nullopt, false},
        {"blank required text", "note", Json("   "), false},
        {"emptied multiple choice", "many", Json::array(), false},
        {"missing confirmation", "ok", std::nullopt, false},
        {"form untouched", "form", std::nullopt, false},
        {"optional text of blanks", "extra", Json("  "), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SectionResponseController responses;
        for (const auto &entry : full.items())
            responses.set(halvo_base::toQString(entry.key()), entry.value());
        // Applied on top of the full set, so each case differs from a complete one in a single
        // field.
        if (c.field)
            responses.set(QString::fromLatin1(c.field), c.value);
        EXPECT_EQ(responses.isCompleteFor(question.sections()), c.complete);
    }
    // With no sections nothing is required, so even an empty controller is complete.
    EXPECT_TRUE(SectionResponseController().isCompleteFor(Question::parse(u"Text"_qs).sections()));
}

TEST(SectionResponses, NotifiesOnlyForChangesButEveryNewList)
{
    SectionResponseController responses;
    QSignalSpy changed(&responses, &SectionResponseController::changed);
    responses.set(u"a"_qs, Json("x"));
    responses.set(u"a"_qs, Json("x"));
    responses.set(u"b"_qs, std::nullopt);
    responses.set(u"l"_qs, Json::array({"x"}));
    responses.set(u"l"_qs, Json::array({"x"}));
    responses.set(u"a"_qs, std::nullopt);
    // The six calls give four signals: `a` set, `l` set, the equal list `l` set again, and `a`
    // cleared. Repeating the same string and clearing the absent `b` stay silent.
    EXPECT_EQ(changed.count(), 4);
    EXPECT_EQ(responses.values(), Json({{"l", Json::array({"x"})}}));
}

TEST(ActivationCount, AsksWhileWatchedKnowsNoCountAfterAFailureAndStopsWhenUnwatched)
{
    // Declared first so that it outlives the rig and the counter, which talk to it.
    testing::FakeCoordinatorService coordinator;
    coordinator.addActivation(Json{{"id", "a"}});
    coordinator.addActivation(Json{{"id", "b"}});
    kavra_app_tests::ServiceRig rig(coordinator.baseUrl());
    halvo_ai_kavra_app::ActivationPendingCount count(rig.service());
    QSignalSpy counted(&count, &halvo_ai_kavra_app::ActivationPendingCount::countChanged);
    EXPECT_FALSE(count.count().has_value());

    auto watch = count.watch();
    // The first request goes out because of the watch. `wait` runs the event loop and returns
    // false if no signal comes within five seconds.
    ASSERT_TRUE(counted.wait(5000));
    EXPECT_EQ(count.count(), std::optional<int>(2));
    const auto asked = [&] {
        return coordinator.http().requestsTo(u"GET"_qs, u"/api/talvik/agents/activation-pending"_qs).size();
    };
    EXPECT_EQ(asked(), 1);
    EXPECT_EQ(coordinator.http().lastRequest()->query().queryItemValue(u"status"_qs), u"pending"_qs);

    // Unwatched: no further question.
    watch.reset();
    EXPECT_FALSE(count.isWatched());
    // Runs what is still queued, so that a request started after the reset would show up in the
    // count below.
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_EQ(asked(), 1);

    // A new watch asks at once; after a failure no count is known.
    coordinator.http().on(u"GET"_qs, u"/api/talvik/agents/activation-pending"_qs, testing::ScriptedReply::text("", 500));
    auto again = count.watch();
    // The failure has to be signalled too, as the count is replaced by none instead of keeping the
    // old 2.
    ASSERT_TRUE(counted.wait(5000));
    EXPECT_FALSE(count.count().has_value());
    // A missing count alone would look the same as before the first answer; `failed()` tells the
    // two apart.
    EXPECT_TRUE(count.failed());
}
