/*
 * Checks how DocumentViewState is read from and written to JSON, and how document paths become
 * storage keys. Stored text is parsed, read by fromJson together with a clock, and compared with
 * what toJson gives back. Some malformed parts are skipped or replaced by defaults, while a string
 * where a number belongs throws DocumentViewFormatError.
 */
#include "halvo_pluggable_ui/documents/document_view_state.h"

#include <gtest/gtest.h>

using namespace halvo_pluggable_ui;

namespace {

// Reappears as text in the last reading case, where a comment stored without an update time is
// written with 12:00 on this day, so both must change together. UTC keeps that text independent of
// the machine's time zone.
const QDateTime kNow = QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC);

} // namespace

TEST(DocumentViewState, ReadsLenientlyAndWritesItsForm)
{
    struct Case
    {
        const char *name;
        const char *stored;
        const char *written;
    };
    // Numbers lose their fraction (2.9 gives 2, 9.7 gives 9), and a range with a null element
    // becomes null as a whole. In the last case the path 7 becomes "7", comments "a" go because
    // their value is no list, and the stray 3 under "b" is skipped.
    const Case cases[] = {
        {"empty object", "{}",
         R"({"schema_version":1,"document_path":"","last_visible_range":null,"selected_sections":[],"comments":{}})"},
        {"range truncated, update time kept",
         R"({"schema_version":2.9,"document_path":"a.md","last_visible_range":[3,9.7],
             "updated_at":"2025-01-02T03:04:05Z"})",
         R"({"schema_version":2,"document_path":"a.md","last_visible_range":[3,9],"selected_sections":[],)"
         R"("comments":{},"updated_at":"2025-01-02T03:04:05.000Z"})"},
        {"ranges of the wrong length, a null element, a bad time",
         R"({"last_visible_range":[1,null],"updated_at":"später"})",
         R"({"schema_version":1,"document_path":"","last_visible_range":null,"selected_sections":[],"comments":{}})"},
        {"mistyped entries skipped",
         R"({"document_path":7,"selected_sections":[{"anchor":"a"},"x",{"anchor":"b","text_excerpt":"B"}],
             "comments":{"a":"text","b":[{"id":"c_1","text":"hi","created_at":"2025-01-01T00:00:00Z"},3]}})",
         R"({"schema_version":1,"document_path":"7","last_visible_range":null,)"
         R"("selected_sections":[{"anchor":"a","text_excerpt":""},{"anchor":"b","text_excerpt":"B"}],)"
         R"("comments":{"b":[{"id":"c_1","text":"hi","created_at":"2025-01-01T00:00:00.000Z",)"
         R"("updated_at":"2025-03-01T12:00:00.000Z"}]}})"},
    };
    halvo_base::ManualClock clock(kNow);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto state = DocumentViewState::fromJson(Json::parse(c.stored), clock);
        // The expected text is parsed and dumped too, so whitespace in the literals cannot cause a
        // mismatch.
        EXPECT_EQ(state.toJson().dump(), Json::parse(c.written).dump());
        // What was written reads back as the same state.
        EXPECT_EQ(DocumentViewState::fromJson(state.toJson(), clock), state);
    }
}

TEST(DocumentViewState, UnreadableNumbersFailTheState)
{
    for (const char *stored : {R"({"schema_version":"1"})", R"({"last_visible_range":[1,"2"]})"}) {
        SCOPED_TRACE(stored);
        EXPECT_THROW(DocumentViewState::fromJson(Json::parse(stored)), DocumentViewFormatError);
    }
}

TEST(DocumentViewState, CopyKeepsCarriedFields)
{
    auto state = DocumentViewState::fromJson(
        Json::parse(R"({"schema_version":1,"last_visible_range":[1,2],"updated_at":"2025-01-02T03:04:05Z"})"));
    // Only the path and the sections are passed, so the range and update time compared below can
    // only come from the original.
    const auto copy = state.copyWith(u"b.md"_qs, QList<SelectedSection>{{u"x"_qs, u"X"_qs}});
    EXPECT_EQ(copy.documentPath, u"b.md"_qs);
    EXPECT_EQ(copy.lastVisibleRange, state.lastVisibleRange);
    EXPECT_EQ(copy.updatedAt, state.updatedAt);
    EXPECT_EQ(copy.selectedAnchors(), QSet<QString>{u"x"_qs});
}

TEST(DocumentViewState, SanitisedStorageKeys)
{
    // Separators, spaces and "?" inside a path become underscores, but no key starts with a dot or
    // underscore: "../x" ends as "x". A path with nothing usable left gives "unknown", and 300
    // characters are cut to 240.
    const std::pair<QString, QString> cases[] = {
        {u"projects/a/notes.md"_qs, u"projects_a_notes.md"_qs},
        {u"../x"_qs, u"x"_qs},
        {u"   "_qs, u"unknown"_qs},
        {u"._a"_qs, u"a"_qs},
        {u"..."_qs, u"unknown"_qs},
        {u"a\\b c?.md"_qs, u"a_b_c_.md"_qs},
        {u"Übersicht.md"_qs, u"bersicht.md"_qs},
        {QString(300, u'a'), QString(240, u'a')},
    };
    for (const auto &[path, key] : cases) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(sanitiseDocumentPath(path), key);
    }
}
