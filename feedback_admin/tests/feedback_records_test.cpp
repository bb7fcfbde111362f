/*
 * Checks how reports, screenshots and statistics are read from JSON: which keys they need, what
 * stands in for absent ones, and that a wrongly typed value throws FeedbackTypeError instead of
 * being converted. The model tests build their JSON in memory and pass it to a fromJson function,
 * so they share no state and need no service. The failing reads start from a valid object and
 * change one key at a time, so a failure points at that key.
 */
#include "feedback_admin/models/report.h"

#include <gtest/gtest.h>

using namespace feedback_admin;
using halvo_base::Json;

namespace {

// Returned by value, so a caller can add or erase keys without touching another test. It has no
// status key, and a report read from it is a draft.
Json minimalReport()
{
    return Json{{"id", "r1"}, {"app_id", "halvo-ai-kavra"}, {"email", "ana@halvo.example"},
                {"created_at", "2026-03-05T14:07:00Z"}};
}

} // namespace

TEST(ReportStatus, WireTextsReadAndWriteThroughOneTable)
{
    const struct
    {
        std::optional<QString> wire;
        ReportStatus status;
    } cases[] = {
        {u"new"_qs, ReportStatus::newReport},     {u"in_review"_qs, ReportStatus::inReview},
        {u"accepted"_qs, ReportStatus::accepted}, {u"rejected"_qs, ReportStatus::rejected},
        {u"resolved"_qs, ReportStatus::resolved}, {u"draft"_qs, ReportStatus::draft},
        {u"archived"_qs, ReportStatus::draft},    {u"NEW"_qs, ReportStatus::draft},
        {std::nullopt, ReportStatus::draft},
    };
    // The last three cases fall back to draft: an unknown text, a known text in the wrong case,
    // and no text. Matching is therefore case-sensitive, and an unknown text is not an error.
    for (const auto &c : cases)
        EXPECT_EQ(reportStatusFromApi(c.wire), c.status) << c.wire.value_or(u"(none)"_qs).toStdString();
    EXPECT_EQ(reportStatusWire(ReportStatus::inReview), u"in_review");
    EXPECT_EQ(reportStatusLabel(ReportStatus::inReview), u"In Review");
    EXPECT_EQ(reviewStatuses().size(), 5);
    EXPECT_FALSE(reviewStatuses().contains(ReportStatus::draft));
}

TEST(Report, ReadsEveryFieldAndKeepsTheZoneOfItsTimes)
{
    Json json = minimalReport();
    json["route"] = "/fb-reports";
    json["viewport_width"] = 1280;
    json["viewport_height"] = 800;
    json["created_at"] = "2026-03-05T16:07:00+02:00";
    json["submitted_at"] = "2026-03-05 14:09:30";
    json["status"] = "rejected";
    json["reviewer_notes"] = "dup";
    const Report report = Report::fromJson(json);
    EXPECT_EQ(report.route, u"/fb-reports"_qs);
    EXPECT_EQ(report.viewportWidth, 1280);
    EXPECT_EQ(report.status, ReportStatus::rejected);
    EXPECT_EQ(report.reviewerNotes, u"dup"_qs);
    // With a designator: the same instant in UTC, shown as 14:07.
    EXPECT_EQ(report.createdAt.timeSpec(), Qt::UTC);
    EXPECT_EQ(report.createdAt.toString(u"yyyy-MM-dd HH:mm"_qs), u"2026-03-05 14:07");
    // Without one: wall-clock time, unchanged.
    ASSERT_TRUE(report.submittedAt);
    EXPECT_NE(report.submittedAt->timeSpec(), Qt::UTC);
    EXPECT_EQ(report.submittedAt->toString(u"HH:mm:ss"_qs), u"14:09:30");
    // Compares JSON with JSON: whatever toJson writes must survive being read and written again,
    // the zoned and the zoneless time included.
    EXPECT_EQ(Report::fromJson(report.toJson()).toJson(), report.toJson());

    Json draftJson = minimalReport();
    draftJson["submitted_at"] = nullptr;
    const Report draft = Report::fromJson(draftJson);
    EXPECT_FALSE(draft.isSubmitted());
    EXPECT_EQ(draft.status, ReportStatus::draft);
    EXPECT_FALSE(draft.route);
}

TEST(Report, AMissingRequiredKeyOrAMistypedValueFailsTheRead)
{
    const struct
    {
        const char *key;
        Json value; // null: the key is removed
    } cases[] = {
        {"id", nullptr},
        {"email", nullptr},
        {"created_at", nullptr},
        {"app_id", 7},
        {"viewport_width", "1280"},
        {"viewport_height", 800.5},
        {"viewport_height", 18446744073709551615ull}, // not wrapped to a negative height
        {"route", Json::array()},
        {"status", 1},
        {"created_at", "yesterday"},
        {"submitted_at", "2026-13-01T00:00:00Z"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.value.dump());
        Json json = minimalReport();
        // Null serves as the mark for removal, so this table cannot express a key that is present
        // with a null value.
        if (c.value.is_null())
            json.erase(c.key);
        else
            json[c.key] = c.value;
        EXPECT_THROW(Report::fromJson(json), FeedbackTypeError);
    }
}

TEST(Screenshot, DefaultsItsIndexAndNeedsItsKeys)
{
    const Json json{{"id", "s1"}, {"report_id", "r1"}, {"r2_key", "screenshots/r1/s1.png"},
                    {"captured_at", "2026-03-05T14:07:00Z"}};
    const Screenshot shot = Screenshot::fromJson(json);
    EXPECT_EQ(shot.sequenceIndex, 0);
    EXPECT_FALSE(shot.comment);
    // Each round erases one key from a fresh copy, so a throw can only come from that key.
    for (const char *key : {"id", "report_id", "r2_key", "captured_at"}) {
        Json missing = json;
        missing.erase(key);
        EXPECT_THROW(Screenshot::fromJson(missing), FeedbackTypeError) << key;
    }
    Json mistyped = json;
    mistyped["sequence_index"] = "2";
    EXPECT_THROW(Screenshot::fromJson(mistyped), FeedbackTypeError);
}

TEST(FeedbackStats, EmptyAnswerReadsAsZerosAndNullCountsAsZero)
{
    const FeedbackStats empty = FeedbackStats::fromJson(Json::object());
    EXPECT_EQ(empty.totalReports, 0);
    EXPECT_EQ(empty.submittedReports, 0);
    EXPECT_EQ(empty.totalScreenshots, 0);
    EXPECT_TRUE(empty.byStatus.isEmpty());

    const FeedbackStats stats = FeedbackStats::fromJson(
        Json{{"total_reports", 7}, {"submitted_reports", 10}, {"by_status", {{"new", 3}, {"resolved", nullptr}}}});
    // 7 reports less 10 submitted gives -3: the difference is passed on as it is, not raised to
    // zero.
    EXPECT_EQ(stats.drafts(), -3);
    EXPECT_EQ(stats.byStatus.value(u"new"_qs), 3);
    EXPECT_TRUE(stats.byStatus.contains(u"resolved"_qs));
    // The fallback of -1 would show if the key had been dropped, so 0 means that the null entry
    // was kept and counted as zero.
    EXPECT_EQ(stats.byStatus.value(u"resolved"_qs, -1), 0);
    EXPECT_THROW(FeedbackStats::fromJson(Json{{"total_reports", "7"}}), FeedbackTypeError);
    EXPECT_THROW(FeedbackStats::fromJson(Json{{"by_status", {{"new", "3"}}}}), FeedbackTypeError);
}
