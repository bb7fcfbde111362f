/*
 * Exercises the studio's model functions directly on literal values, with no widget and no server
 * involved. The path runs from form input (slug and write body) over what a record shows (fields,
 * relations, rollup scopes) to feedback and the fixed tables of tenants and types. Many cases sit
 * in small local tables that one loop walks. Lists are compared as a whole, so the order of a
 * result counts as much as its content. The tests share no state and can run in any order.
 */
#include "halvo_ai_kavra_app/studio/models/studio_model.h"

#include <gtest/gtest.h>

using namespace halvo_ai_kavra_app::studio;

// Umlauts and ß are spelled out, while other characters outside a-z and 0-9 act as separators:
// "Café" loses its é and then the hyphen that would end the slug. A run of separators gives one
// hyphen, and a title that leaves nothing becomes "unnamed", so a slug is not empty.
TEST(StudioSlug, FollowsTheTitleRules)
{
    const QString seventyLetters = QString(70, u'a');
    // 59 letters, a separator and one more letter make 61 characters, so the limit of 60 takes off
    // just the c and leaves the hyphen standing at the end. Trimming hyphens therefore has to
    // happen before the cut; trimming again afterwards would break this case.
    const QString cutAfterSeparator = QString(59, u'b') + u" c"_qs; // "-" is the 60th character
    const struct
    {
        QString title;
        QString slug;
    } cases[] = {
        {u"Über Größe & Maß"_qs, u"ueber-groesse-mass"_qs},
        {u"ÄRGER ÖL ÜBEL"_qs, u"aerger-oel-uebel"_qs},
        {u"Straße"_qs, u"strasse"_qs},
        {u"Café"_qs, u"caf"_qs},
        {u"---"_qs, u"unnamed"_qs},
        {u"   "_qs, u"unnamed"_qs},
        {u""_qs, u"unnamed"_qs},
        {u"  Grow   revenue!!  2027 "_qs, u"grow-revenue-2027"_qs},
        {u"a/b\\c..d"_qs, u"a-b-c-d"_qs},
        {seventyLetters, QString(60, u'a')},
        {cutAfterSeparator, QString(59, u'b') + u"-"_qs},
    };
    // All cases fail on the same line, so the title is streamed out to tell which one it was.
    for (const auto &c : cases)
        EXPECT_EQ(slugifyTitle(c.title), c.slug) << c.title.toStdString();
}

// Emptiness is judged by kind, not by truthiness: 0, false, an empty array and a text of one blank
// are real values and are sent. The slug goes even when the form supplies one. Of the eight keys
// below, five remain.
TEST(StudioWriteBody, DropsSlugNullsAndEmptyTextsAndKeepsTheRest)
{
    const Json values{{"title", "  Spaced title "}, {"slug", "chosen-by-form"}, {"description", ""},
                      {"owner", nullptr}, {"tags", Json::array()}, {"hours", 0}, {"done", false}, {"note", " "}};
    const Json body = entityWriteBody(values);
    // The extra parentheses keep the preprocessor from splitting the braced list into several
    // macro arguments at its commas.
    EXPECT_EQ(body, (Json{{"title", "  Spaced title "}, {"tags", Json::array()}, {"hours", 0}, {"done", false},
                          {"note", " "}}));
    EXPECT_EQ(entityFormSlug(u"goal"_qs), u"goal-edit");
}

TEST(StudioFields, LeaveOutTitleSlugNullsAndRelationKeysAndFormatValues)
{
    const Json record{{"title", "T"},
                      {"slug", "s"},
                      {"status", "active"},
                      {"gone", nullptr},
                      {"parent_goal", "x"},
                      {"selected_work_items", Json::array({"a"})},
                      {"numbers", Json::array({1, 2, 3})},
                      {"owner", Json{{"name", "Mara"}, {"hours", 2.5}}},
                      {"empty", Json::array()},
                      {"flag", true}};
    const QList<EntityField> fields = visibleFields(record);
    QStringList keys;
    for (const auto &field : fields)
        keys << field.key;
    // The keys come in the record's own order, which is not alphabetical ("status" stands before
    // "empty"), so the check also relies on Json keeping the order of insertion.
    EXPECT_EQ(keys, (QStringList{u"status"_qs, u"numbers"_qs, u"owner"_qs, u"empty"_qs, u"flag"_qs}));
    // Positions count the visible fields, not the record's keys. A list is joined with commas, and
    // an object becomes one "name: value" line per entry.
    EXPECT_EQ(fields.at(1).text, u"1, 2, 3");
    EXPECT_EQ(fields.at(2).text, u"name: Mara\nhours: 2.5");
    EXPECT_TRUE(fields.at(3).text.isEmpty()); // no row, yet the header stays
    EXPECT_EQ(fields.at(4).text, u"true");
    EXPECT_EQ(relationKeys().size(), 13);
    // Every key here falls under one of the exclusions, "theme" as a relation key, so the result
    // is an empty list and not an error.
    EXPECT_TRUE(visibleFields(Json{{"title", "T"}, {"slug", "s"}, {"theme", "x"}, {"n", nullptr}}).isEmpty());
}

TEST(StudioRecord, TakesDataWhenAnObjectAndFailsOtherwise)
{
    // A missing "data" and a null one both mean an empty record. A value of another kind throws,
    // and that includes the empty array, which does not pass as an empty object.
    EXPECT_EQ(entityRecordFromAnswer(Json{{"key", "k"}}), Json::object());
    EXPECT_EQ(entityRecordFromAnswer(Json{{"data", nullptr}}), Json::object());
    EXPECT_EQ(entityRecordFromAnswer(Json{{"data", Json{{"title", "x"}}}}), (Json{{"title", "x"}}));
    EXPECT_THROW(entityRecordFromAnswer(Json{{"data", "text"}}), std::runtime_error);
    EXPECT_THROW(entityRecordFromAnswer(Json{{"data", Json::array()}}), std::runtime_error);
}

TEST(StudioRelationships, GroupChildrenByTargetTypeInHierarchyOrder)
{
    // The part of the target before the first slash is the type that groups the relation, so only
    // the targets differ between these records.
    const auto rel = [](const char *target) { return Json{{"source", "goal/velmora/g"}, {"target", target}, {"type", "r"}}; };
    // "output" has no rank of its own and leads the unranked tail only because o1 comes first
    // here. The last record has no target and ends up in a group whose type is empty.
    const QList<Json> outgoing{rel("output/velmora/o1"),      rel("requirement/velmora/r1"), rel("mystery/velmora/m"),
                               rel("feature/velmora/f1"),     rel("requirement/velmora/r2"), rel("business-problem/quenlo/b"),
                               Json{{"source", "goal/velmora/g"}}};
    const QList<ChildGroup> groups = groupChildren(outgoing);
    QStringList types;
    // Folding type and size into one text lets a single comparison cover order, names and counts;
    // the entry ":1" is the group with the empty type.
    for (const auto &group : groups)
        types << group.type + u':' + QString::number(group.records.size());
    // Ranked types first; the rest as they first appeared.
    EXPECT_EQ(types, (QStringList{u"feature:1"_qs, u"requirement:2"_qs, u"output:1"_qs, u"mystery:1"_qs,
                                  u"business-problem:1"_qs, u":1"_qs}));
    // Records keep their incoming order within a group: r1, then r2, although another type stood
    // between them.
    EXPECT_EQ(groups.at(1).records.at(1)["target"], "requirement/velmora/r2");
}

TEST(StudioRelationships, RowsFallBackAndDescribeBothDirections)
{
    // The flag picks the end that is described: false reads the target and its title, true the
    // source. The key splits at its slashes into type, tenant and slug.
    const RelationRow out = relationRow(Json{{"source", "goal/velmora/g"}, {"target", "feature/quenlo/plan-picker"},
                                             {"type", "enables"}, {"target_title", "Plan picker"}},
                                        false);
    EXPECT_EQ(out.otherTitle, u"Plan picker");
    EXPECT_EQ(out.tenant, u"quenlo");
    EXPECT_EQ(out.slug, u"plan-picker");
    EXPECT_EQ(out.subtitle(), u"enables feature/quenlo");
    // Each field is bad in its own way: the key has two parts instead of three, the type is a
    // number and the title is null. The row still gets built, with an empty slug and "?" as type.
    const RelationRow in = relationRow(Json{{"source", "goal/velmora"}, {"type", 3}, {"source_title", nullptr}}, true);
    EXPECT_EQ(in.otherTitle, u"goal/velmora"); // the key when the title is not text
    EXPECT_EQ(in.relationType, u"?");
    EXPECT_EQ(in.slug, u"");
    EXPECT_EQ(in.subtitle(), u"via ? · from goal/velmora");
}

TEST(StudioRollup, ScopesTitlesSubjectsAndDepthCycle)
{
    // The five positions are entity key, entity title, tenant slug, tenant title and layer. Which
    // of them are filled decides the kind of scope.
    RollupScope entity{u"goal/velmora/g"_qs, u"Grow"_qs, {}, {}, {}};
    RollupScope entityNoTitle{u"goal/velmora/g"_qs, {}, {}, {}, {}};
    RollupScope tenant{{}, {}, u"velmora"_qs, u"Velmora"_qs, {}};
    RollupScope tenantSlugOnly{{}, {}, u"velmora"_qs, {}, {}};
    RollupScope layer{{}, {}, u"velmora"_qs, u"Velmora"_qs, u"initiative"_qs};
    // An entity's title already begins with "Rollup: ", so its share subject equals the title.
    // Tenant and layer titles lack that prefix and gain it only in the subject.
    const struct
    {
        RollupScope scope;
        QString chat, title, subject;
    } cases[] = {
        {entity, u"strategy-studio:rollup:goal/velmora/g"_qs, u"Rollup: Grow"_qs, u"Rollup: Grow"_qs},
        {entityNoTitle, u"strategy-studio:rollup:goal/velmora/g"_qs, u"Rollup: goal/velmora/g"_qs,
         u"Rollup: goal/velmora/g"_qs},
        {tenant, u"strategy-studio:rollup:velmora"_qs, u"Velmora"_qs, u"Rollup: Velmora"_qs},
        {tenantSlugOnly, u"strategy-studio:rollup:velmora"_qs, u"velmora"_qs, u"Rollup: velmora"_qs},
        {layer, u"strategy-studio:rollup:velmora/initiative"_qs, u"Velmora · initiative"_qs,
         u"Rollup: Velmora · initiative"_qs},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.scope.chatKey(), c.chat);
        EXPECT_EQ(c.scope.title(), c.title);
        EXPECT_EQ(c.scope.shareSubject(), c.subject);
    }
    QList<int> depths;
    // Each result is fed back in, so six steps from 2 walk the whole cycle of 1 to 6 and arrive at
    // 2 again.
    int depth = 2;
    for (int i = 0; i < 6; ++i)
        depths << (depth = nextRollupDepth(depth));
    EXPECT_EQ(depths, (QList<int>{3, 4, 5, 6, 1, 2}));
    // -1 modulo 6 counts as 5, and one more gives 6; the plain C++ remainder would be -1 and lead
    // to depth 0.
    EXPECT_EQ(nextRollupDepth(-1), 6); // the remainder is taken as non-negative
    EXPECT_EQ(tenantChatKey(u"quenlo"_qs), u"strategy-studio:tenant=quenlo");
}

TEST(StudioFeedback, DatesColoursAndCounts)
{
    // The text is shortened, not parsed: a T between date and time turns into a blank and 16
    // characters stay. That ends an ISO time at its minutes without converting the offset, and
    // happens to end "Wed, 04 Mar 2025" right after the year.
    const struct
    {
        std::optional<QString> in;
        QString out;
    } dates[] = {
        {std::nullopt, {}},
        {u""_qs, {}},
        {u"2025-03-04T09:15:27Z"_qs, u"2025-03-04 09:15"_qs},
        {u"2025-03-04T09:15:27.123+01:00"_qs, u"2025-03-04 09:15"_qs},
        {u"2025-03-04"_qs, u"2025-03-04"_qs},
        {u"Wed, 04 Mar 2025 09:15:27 GMT"_qs, u"Wed, 04 Mar 2025"_qs},
    };
    for (const auto &d : dates)
        EXPECT_EQ(feedbackFormatDate(d.in), d.out);
    EXPECT_EQ(feedbackStatusColor(u"open"_qs), 0xFF1976D2u);
    EXPECT_EQ(feedbackStatusColor(u"withdrawn"_qs), 0xFF757575u);
    // An unknown status takes the same grey as "withdrawn".
    EXPECT_EQ(feedbackStatusColor(u"later"_qs), 0xFF757575u);
    EXPECT_EQ(feedbackCountText(1), u"1 Rückmeldung");
    EXPECT_EQ(feedbackCountText(2), u"2 Rückmeldungen");
    // Both nouns are counted separately, and zero takes the plural.
    EXPECT_EQ(sweepSummary(1, 1), u"1 Rückmeldung in 1 Ausgabe");
    EXPECT_EQ(sweepSummary(3, 2), u"3 Rückmeldungen in 2 Ausgaben");
    EXPECT_EQ(sweepSummary(0, 0), u"0 Rückmeldungen in 0 Ausgaben");
}

// The display helpers fill in and convert, whereas the filter compares what the record really
// holds. A unit can thus show a status or author that a filter for that very text does not find.
TEST(StudioFeedback, FiltersOnRawValuesAndGroups)
{
    const QList<Json> records{
        Json{{"author", "mara"}, {"target_revision", "r3"}},                     // no status: shown as open
        Json{{"author", "jonas"}, {"status", "open"}, {"target_revision", "r3"}},
        Json{{"author", 7}, {"status", "applied"}},                              // a number as author
    };
    EXPECT_EQ(feedbackStatus(records.at(0)), u"open");
    EXPECT_EQ(feedbackAuthor(records.at(2)), u"7");
    EXPECT_EQ(filterFeedback(records, std::nullopt, u"open"_qs).size(), 1); // the unit without status is hidden
    EXPECT_EQ(filterFeedback(records, u"7"_qs, std::nullopt).size(), 0);    // raw 7 is no text "7"
    EXPECT_EQ(filterFeedback(records, u"mara"_qs, std::nullopt).size(), 1);
    EXPECT_EQ(filterFeedback(records, std::nullopt, std::nullopt).size(), 3);
    // Groups stand in the order in which their keys first appear, and records without a revision
    // gather under a dash.
    const QList<FeedbackGroup> revisions = revisionGroups(records);
    ASSERT_EQ(revisions.size(), 2);
    EXPECT_EQ(revisions.at(0).key, u"r3");
    EXPECT_EQ(revisions.at(0).records.size(), 2);
    EXPECT_EQ(revisions.at(1).key, u"—");

    const QList<Json> sweep{Json{{"entity_key", "output/velmora/a"}, {"entity_title", "Guide"}},
                            Json{{"entity_key", "output/velmora/a"}},
                            Json{{"entity_title", "lost"}}};
    const QList<FeedbackGroup> entities = entityGroups(sweep);
    ASSERT_EQ(entities.size(), 2);
    EXPECT_EQ(entities.at(0).title, u"output/velmora/a"); // the last record's title: its key
    EXPECT_EQ(entities.at(1).key, u"—");
    EXPECT_EQ(entities.at(1).title, u"lost");
}

TEST(StudioFeedback, AnswersOfTheWrongKindFail)
{
    // Wrong elements inside a proper list are tolerated: 3 and "x" are no records, the number 2
    // becomes a text, and two of the three per-entity items are objects and count.
    const FeedbackAnswer good = readFeedbackAnswer(
        Json{{"records", Json::array({Json{{"author", "a"}}, 3, "x"})},
             {"aggregations", Json{{"authors", Json::array({"a", 2})}, {"statuses", nullptr}}},
             {"count", 5},
             {"per_entity", Json::array({Json::object(), 1, Json::object()})}});
    EXPECT_EQ(good.records.size(), 1);
    EXPECT_EQ(good.authors, (QStringList{u"a"_qs, u"2"_qs}));
    EXPECT_TRUE(good.statuses.isEmpty());
    EXPECT_EQ(good.count, 5);
    EXPECT_EQ(good.perEntity, 2);
    // An absent count stays unset, so it can be told apart from a real 0.
    EXPECT_FALSE(readFeedbackAnswer(Json::object()).count.has_value());
    // Here the containers themselves are of the wrong kind, and that throws. A count is not
    // converted either: neither the text "5" nor 2.5 is accepted.
    const Json bad[] = {Json::array(),
                        Json{{"records", Json::object()}},
                        Json{{"aggregations", Json::array()}},
                        Json{{"aggregations", Json{{"authors", "mara"}}}},
                        Json{{"count", "5"}},
                        Json{{"count", 2.5}},
                        Json{{"per_entity", Json::object()}}};
    for (const Json &answer : bad)
        EXPECT_THROW(readFeedbackAnswer(answer), std::runtime_error) << answer.dump();
}

TEST(StudioTables, TenantsTypesAndLayers)
{
    QStringList slugs;
    for (const auto &tenant : studioTenants())
        slugs << tenant.slug;
    // The order matters beyond display: the page tests take the second tenant by its index.
    EXPECT_EQ(slugs, (QStringList{u"halvo"_qs, u"velmora"_qs, u"quenlo"_qs, u"drovani"_qs, u"tarvek-r-olund"_qs,
                                  u"altrevo"_qs}));
    EXPECT_EQ(findStudioTenant(u"quenlo"_qs)->color, 0xFF0891B2u);
    EXPECT_EQ(findEntityType(u"artifact"_qs)->fileName, u"manifest.yaml");
    EXPECT_EQ(findEntityType(u"initiative"_qs)->color, 0xFFE65100u); // darker than the hub's tile
    // An unknown type yields a null pointer, so a caller has to check before reading through it.
    EXPECT_EQ(findEntityType(u"nope"_qs), nullptr);
    EXPECT_EQ(entityTypeRank(u"iteration"_qs), 10);
    EXPECT_EQ(entityTypeRank(u"output"_qs), 999);
    EXPECT_EQ(subCollections(u"output"_qs).size(), 6);
    EXPECT_FALSE(hasSubCollections(u"goal"_qs));
    // Fatal on a mismatch, because the checks below index up to 12.
    ASSERT_EQ(entityLayers().size(), 13);
    EXPECT_EQ(entityLayers().at(0).fileName, u"theme.yaml");
    EXPECT_TRUE(entityLayers().at(4).opensDashboard);
    EXPECT_EQ(entityLayers().at(12).dir, u"knowledge-base/domain/business-problems");
    EXPECT_EQ(entityLayers().at(12).fileName, u"<slug>.yaml");
    EXPECT_EQ(entityTypePluralLabel(u"work-item"_qs), u"Work Items");
    // A type missing from the table is its own label.
    EXPECT_EQ(entityTypePluralLabel(u"odd"_qs), u"odd");
}
