/*
 * Reads attention records from JSON, writes them back and pins down what is accepted, what is left
 * out and how faults are worded. itemJson and inboxJson build a fresh record on each call, which a
 * test then changes key by key, so no state passes between tests. Good input goes through fromJson
 * and is compared as typed values and as the output of toJson; bad input goes through
 * expectRejected. Comparisons made on dump() or on a list of keys also check order, so the Json
 * type has to keep keys as they were inserted.
 */
#include "halvo_attention/models/attention_records.h"

#include <gtest/gtest.h>

using namespace halvo_attention;

namespace {

// Gives a complete, readable item: dropping or spoiling one key leaves that key as the sole reason
// for a rejection. One time is in UTC and one has an offset, so both forms are read.
Json itemJson()
{
    return Json{{"id", "item-1"},           {"tenant_id", "velmora"},    {"sender_type", "agent"},
                {"subject", "Disk full"},  {"summary", "orlek /var"},   {"urgency", "critical"},
                {"importance", "high"},    {"status", "open"},          {"created_at", "2025-03-05T09:07:00Z"},
                {"updated_at", "2025-03-05T09:08:00+02:00"}};
}

// Leaves out "read", "item" and "snoozed_until", which an inbox entry can do without.
Json inboxJson()
{
    return Json{{"id", "inbox-1"},
                {"attention_item_id", "item-1"},
                {"recipient_id", "user-1"},
                {"status", "open"},
                {"created_at", "2025-03-05T09:07:00Z"},
                {"updated_at", "2025-03-05T09:07:00Z"}};
}

// The record's reader fails with AttentionFormatException and names the key.
template <typename T>
void expectRejected(const Json &json, const std::string &mention)
{
    // An exception of another type is not caught here and fails the running test, so the type is
    // checked as well as the text.
    try {
        T::fromJson(json);
        // ADD_FAILURE records the failure and goes on, so a loop over cases still reaches the
        // later ones.
        ADD_FAILURE() << "read " << json.dump();
    } catch (const AttentionFormatException &error) {
        EXPECT_NE(std::string(error.what()).find(mention), std::string::npos) << error.what();
    }
}

} // namespace

TEST(AttentionRecords, ItemReadsAndWritesBackInItsKeyOrderWithoutAbsentKeys)
{
    Json json = itemJson();
    // A null optional key reads like an absent one, and neither is written back.
    json["body_format"] = nullptr;
    json["category"] = nullptr;
    // The keys go in as z, then a; storage that sorts would turn them round and fail the dump
    // below.
    json["metadata"] = Json{{"z", 1}, {"a", Json::array({true})}};
    const AttentionItem item = AttentionItem::fromJson(json);
    EXPECT_EQ(item.urgency, UrgencyLevel::critical);
    EXPECT_FALSE(item.bodyFormat);
    EXPECT_FALSE(item.category);
    // Zoned times are kept in UTC: the offset time is 07:08 UTC.
    EXPECT_EQ(item.createdAt.timeSpec(), Qt::UTC);
    EXPECT_EQ(item.updatedAt.time(), QTime(7, 8));

    const Json written = item.toJson();
    EXPECT_FALSE(written.contains("category"));
    EXPECT_FALSE(written.contains("body_format"));
    EXPECT_EQ(written["metadata"].dump(), R"({"z":1,"a":[true]})");
    // Milliseconds are written even when the input had none.
    EXPECT_EQ(written["created_at"], "2025-03-05T09:07:00.000Z");
    std::vector<std::string> keys;
    for (const auto &[key, value] : written.items())
        keys.push_back(key);
    // The vectors compare in order. "metadata" was added last above but is expected before
    // "status", so the order comes from toJson and not from the input.
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "tenant_id", "sender_type", "subject", "summary", "urgency",
                                              "importance", "metadata", "status", "created_at", "updated_at"}));
    // Compares the second writing with the first, not with the input, whose times were spelled
    // differently.
    EXPECT_EQ(AttentionItem::fromJson(written).toJson(), written);
}

TEST(AttentionRecords, ZonelessTimesAreLocal)
{
    Json json = itemJson();
    json["created_at"] = "2025-03-05T09:07:00";
    const AttentionItem item = AttentionItem::fromJson(json);
    EXPECT_NE(item.createdAt.timeSpec(), Qt::UTC);
    EXPECT_EQ(item.createdAt.time(), QTime(9, 7));
    // No "Z" is added, so reading the text again gives a local time again; a "Z" would turn 09:07
    // local into 09:07 UTC.
    EXPECT_EQ(item.toJson()["created_at"], "2025-03-05T09:07:00.000");
}

TEST(AttentionRecords, StrictReadingRejectsEachKindOfFault)
{
    struct Case
    {
        const char *key;
        Json value;
        const char *mention;
        // Takes the key out instead of setting `value`. This tells an absent key from a null one;
        // the first two cases expect the same message for both.
        bool remove = false;
    };
    const Case cases[] = {
        {"subject", Json(), "\"subject\" is missing", true},
        {"subject", Json(), "\"subject\" is missing"},
        {"subject", 12, "\"subject\" must be a text"},
        {"urgency", "CRITICAL", "no matching element for \"CRITICAL\""},
        {"body_format", "rtf", "BodyFormat: no matching element"},
        {"sender_ref", 3, "\"sender_ref\" must be a text"},
        {"metadata", Json::array(), "\"metadata\" must be an object"},
        {"created_at", "yesterday", "not an ISO 8601 time"},
    };
    for (const Case &c : cases) {
        Json json = itemJson();
        if (c.remove)
            json.erase(c.key);
        else
            json[c.key] = c.value;
        // The cases share one assertion, so the key is added to a failure's message to tell them
        // apart.
        SCOPED_TRACE(c.key);
        expectRejected<AttentionItem>(json, c.mention);
    }
    expectRejected<AttentionItem>(Json::array(), "expected an object");
}

TEST(AttentionRecords, InboxEntryReadDefaultsToUnreadAndAlwaysWritesIt)
{
    const InboxItem entry = InboxItem::fromJson(inboxJson());
    EXPECT_FALSE(entry.read);
    EXPECT_FALSE(entry.item);
    const Json written = entry.toJson();
    // False is written although the input had no such key, unlike "snoozed_until", which stays out
    // while unset.
    EXPECT_EQ(written["read"], false);
    EXPECT_FALSE(written.contains("snoozed_until"));

    Json withItem = inboxJson();
    // Null must not fail the reading, while the text "yes" further down must.
    withItem["read"] = nullptr;
    withItem["item"] = itemJson();
    withItem["snoozed_until"] = "tomorrow 9:00"; // left as text
    const InboxItem nested = InboxItem::fromJson(withItem);
    // ASSERT ends the test here, before an empty item would be dereferenced.
    ASSERT_TRUE(nested.item);
    EXPECT_EQ(nested.item->subject, u"Disk full"_qs);
    EXPECT_EQ(nested.snoozedUntil, u"tomorrow 9:00"_qs);

    // The rest of withItem was read just before, so the urgency is the one fault; the nested
    // item's message has to reach the caller of InboxItem.
    withItem["item"]["urgency"] = "loud";
    expectRejected<InboxItem>(withItem, "UrgencyLevel: no matching element for \"loud\"");
    Json badRead = inboxJson();
    badRead["read"] = "yes";
    expectRejected<InboxItem>(badRead, "\"read\" must be true or false");
}

TEST(AttentionRecords, ChannelWireTextsAreSnakeCaseAndExact)
{
    const ChannelRule rule = ChannelRule::fromJson(Json{{"channel", "in_app"}, {"enabled", true}, {"priority", 2}});
    EXPECT_EQ(rule.channel, DeliveryChannel::inApp);
    EXPECT_EQ(rule.toJson().dump(), R"({"channel":"in_app","enabled":true,"priority":2})");
    // The C++ name of the value is not accepted in place of its wire text "in_app".
    expectRejected<ChannelRule>(Json{{"channel", "inApp"}, {"enabled", true}, {"priority", 2}},
                                "DeliveryChannel: no matching element");
    // A fraction is rejected instead of being cut to 2.
    expectRejected<ChannelRule>(Json{{"channel", "sms"}, {"enabled", true}, {"priority", 2.5}},
                                "\"priority\" must be an integer");
    // Beyond the range of a 64-bit integer: rejected, not wrapped to a negative priority.
    expectRejected<ChannelRule>(Json{{"channel", "sms"}, {"enabled", true}, {"priority", 18446744073709551615ull}},
                                "\"priority\" must be an integer within range");
    for (DeliveryChannel channel : {DeliveryChannel::voipCall, DeliveryChannel::spokenAlert,
                                    DeliveryChannel::googleDocDigest, DeliveryChannel::pdfDigest})
        EXPECT_EQ(DeliveryChannelFromJson(toJson(channel)), channel);
    // The loop above would also pass with one wrong text used in both directions, so this fixes
    // the text itself.
    EXPECT_EQ(toJson(DeliveryChannel::googleDocDigest), u"google_doc_digest"_qs);
    EXPECT_EQ(toString(UrgencyLevel::critical), u"UrgencyLevel.critical"_qs);
    EXPECT_EQ(toString(DeliveryChannel::voipCall), u"DeliveryChannel.voipCall"_qs);
}

TEST(AttentionRecords, ProfilesKeepTheirOrderAndRejectWrongNestedTypes)
{
    const Json preferences{{"id", "p"},
                           {"recipient_id", "user-1"},
                           {"default_urgency_rules",
                            {{"urgent", {Json{{"channel", "push"}, {"enabled", true}, {"priority", 1}}}},
                             {"critical", Json::array()}}},
                           {"dnd_windows", nullptr},
                           {"created_at", "2025-01-01T00:00:00Z"},
                           {"updated_at", "2025-01-01T00:00:00Z"}};
    const PreferenceProfile profile = PreferenceProfile::fromJson(preferences);
    // The index below needs an entry to look at, so a wrong size ends the test.
    ASSERT_EQ(profile.defaultUrgencyRules.size(), 2u);
    // "urgent" stays ahead of "critical" as in the input; an alphabetical map would swap them.
    EXPECT_EQ(profile.defaultUrgencyRules[0].first, u"urgent"_qs);
    EXPECT_FALSE(profile.dndWindows);
    EXPECT_FALSE(profile.toJson().contains("dnd_windows"));
    // The empty list for "critical" is kept, so it stays distinct from a level that is not listed.
    EXPECT_EQ(profile.toJson()["default_urgency_rules"].dump(),
              R"({"urgent":[{"channel":"push","enabled":true,"priority":1}],"critical":[]})");
    Json noRules = preferences;
    noRules.erase("default_urgency_rules");
    expectRejected<PreferenceProfile>(noRules, "\"default_urgency_rules\" is missing");

    // The number 8 is the fault; the valid "17:00" beside it does not save the entry.
    const Json availability{{"id", "a"},
                            {"recipient_id", "user-1"},
                            {"working_hours", {{"monday", {{"start", 8}, {"end", "17:00"}}}}},
                            {"created_at", "2025-01-01T00:00:00Z"},
                            {"updated_at", "2025-01-01T00:00:00Z"}};
    expectRejected<AvailabilityProfile>(availability, "\"working_hours\" must be an object of texts");

    // One text among the numbers rejects the whole list.
    expectRejected<TimeWindow>(Json{{"start_time", "22:00"}, {"end_time", "07:00"}, {"days", {1, "2"}}},
                               "\"days\" must be a list of integers");
}

TEST(AttentionRecords, DigestAndPolicyOptionalKeys)
{
    const Json digestJson{{"id", "d"},           {"tenant_id", "t"},     {"recipient_id", "r"},
                          {"digest_type", "daily"}, {"item_ids", {"a"}}, {"status", "sent"},
                          {"scheduled_for", "2025-01-01T08:00:00Z"},      {"sent_at", nullptr},
                          {"created_at", "2025-01-01T07:00:00Z"}};
    const Digest digest = Digest::fromJson(digestJson);
    EXPECT_FALSE(digest.sentAt);
    EXPECT_FALSE(digest.toJson().contains("sent_at"));
    Json badIds = digestJson;
    badIds["item_ids"] = Json::array({1});
    expectRejected<Digest>(badIds, "\"item_ids\" must be a list of texts");

    // Built in code instead of read, so the dump shows what unset fields give: a zero
    // "after_seconds" and no key for requireAck.
    EscalationStep step;
    step.order = 1;
    step.recipientSelector.type = u"group"_qs;
    step.recipientSelector.groupRef = u"ops"_qs;
    step.channels = {DeliveryChannel::spokenAlert};
    EXPECT_EQ(step.toJson().dump(),
              R"({"order":1,"after_seconds":0,"recipient_selector":{"type":"group","group_ref":"ops"},)"
              R"("channels":["spoken_alert"]})");
    // False is not the same as unset here: it has to survive the writing and reading.
    step.requireAck = false;
    EXPECT_EQ(EscalationStep::fromJson(step.toJson()).requireAck, false);
}
