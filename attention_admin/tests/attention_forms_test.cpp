/*
 * Checks the conversions behind the admin forms: stored profile to form values, form output to the
 * JSON body that is saved, and the texts shown for escalations, digests and audit events. Most
 * tests run a table of cases through one function and compare the results with literal values.
 * Where a body is compared through dump(), the order of its keys counts as well as its content.
 * The preference and availability tests also feed the result of loading into saving, so defaults
 * filled in on one side must suit the other. No state is shared between tests.
 */
#include "attention_admin/models/attention_forms.h"

#include <gtest/gtest.h>

using namespace attention_admin;
using halvo_attention::AvailabilityProfile;
using halvo_attention::PreferenceProfile;

namespace {

// Builds a profile from a minimal valid record plus the entries a case cares about. The merge is
// shallow: a key in extra replaces the whole base value, so a case that passes
// default_urgency_rules starts from its own rules and not from a mix. Keys the case leaves out,
// such as dnd_windows or digest_settings, stay absent, which is how the defaults are reached.
PreferenceProfile preferenceProfile(Json extra)
{
    Json profile{{"id", "p1"},
                 {"recipient_id", "r1"},
                 {"default_urgency_rules", Json::object()},
                 {"created_at", "2025-03-01T10:00:00Z"},
                 {"updated_at", "2025-03-01T10:00:00Z"}};
    for (const auto &[key, value] : extra.items())
        profile[key] = value;
    return PreferenceProfile::fromJson(profile);
}

// Returns the keys in iteration order. The expected lists are not alphabetical, so the comparisons
// pass only while Json keeps insertion order; a sorting map would put critical_channels first.
std::vector<std::string> keysOf(const Json &object)
{
    std::vector<std::string> keys;
    for (const auto &[key, value] : object.items())
        keys.push_back(key);
    return keys;
}

} // namespace

TEST(AttentionFormSchemas, PropertiesInOrderWithTheirExactTexts)
{
    const Json preferences = buildPreferenceSchema();
    EXPECT_EQ(keysOf(preferences["properties"]),
              (std::vector<std::string>{"passive_channels", "normal_channels", "important_channels", "urgent_channels",
                                        "critical_channels", "digest_frequency", "digest_time_1", "digest_time_2",
                                        "dnd_enabled", "dnd_start", "dnd_end", "dnd_critical_override"}));
    // Titles are compared byte for byte, dash included, so even a small change of wording in the
    // schema must be repeated here.
    EXPECT_EQ(preferences["properties"]["passive_channels"]["title"], "Passive \u2014 How to deliver low-priority items");
    EXPECT_EQ(preferences["properties"]["critical_channels"]["items"]["enum"],
              Json::array({"in_app", "push", "email", "sms", "webhook"}));
    EXPECT_EQ(preferences["properties"]["dnd_critical_override"]["x-description"],
              "If enabled, critical alerts will still be delivered during Do Not Disturb hours.");
    // No preference field is required, so preferenceSaveBody must cope with null and missing
    // entries. The SaveBody test covers that side.
    EXPECT_EQ(preferences["required"], Json::array());

    const Json availability = buildAvailabilitySchema();
    // Ten entries fit a start and an end for each of five days. The AvailabilityForm test shows
    // the matching rule for data: saturday is dropped on load and on save.
    EXPECT_EQ(availability["properties"].size(), 10u);
    EXPECT_EQ(keysOf(availability["properties"]).front(), "monday_start");
    // The default of 17:00 is also the value availabilityFormValues fills in when a stored day has
    // no end.
    EXPECT_EQ(availability["properties"]["friday_end"],
              (Json{{"type", "string"}, {"title", "Friday End"}, {"format", "time"}, {"default", "17:00"}}));

    EXPECT_EQ(buildEscalationPolicySchema()["required"], Json::array({"name"}));
    EXPECT_EQ(keysOf(buildRecipientSchema()["properties"]),
              (std::vector<std::string>{"type", "display_name", "email_addresses", "timezone", "locale"}));
    // A new object on every call.
    Json first = buildPreferenceSchema();
    first["properties"].erase("dnd_end");
    EXPECT_EQ(buildPreferenceSchema()["properties"].size(), 12u);
}

TEST(PreferenceForm, ProfileToFormValues)
{
    struct Case
    {
        const char *name;
        Json profile;
        // Only the listed keys are compared, so a case can stay short, and further form values do
        // not make it fail.
        Json expected; // the entries checked
    };
    // In the second case sms has priority 2, push 1 and email 3. Push is disabled and disappears,
    // and the rest come out as sms, email. In the third case two windows and two digest settings
    // are stored, but only the first of each reaches the form, as the form has a single set of
    // fields for them. A missing digest_settings gives once_daily, while an empty list gives
    // never, so the two must not be treated alike.
    const Case cases[] = {
        {"no settings at all",
         Json::object(),
         {{"passive_channels", Json::array()},
          {"critical_channels", Json::array()},
          {"digest_frequency", "once_daily"},
          {"dnd_enabled", false},
          {"dnd_start", "22:00"},
          {"dnd_end", "08:00"},
          {"dnd_critical_override", true}}},
        {"disabled rules are left out, stored order kept",
         {{"default_urgency_rules",
           {{"urgent",
             {Json{{"channel", "sms"}, {"enabled", true}, {"priority", 2}},
              Json{{"channel", "push"}, {"enabled", false}, {"priority", 1}},
              Json{{"channel", "email"}, {"enabled", true}, {"priority", 3}}}}}}},
         {{"urgent_channels", {"sms", "email"}}, {"normal_channels", Json::array()}}},
        {"first window and first digest setting, with their stored times",
         {{"dnd_windows",
           {Json{{"start_time", "21:30"}, {"end_time", "06:45"}, {"days", {0}}},
            Json{{"start_time", "12:00"}, {"end_time", "13:00"}, {"days", {1}}}}},
          {"digest_settings",
           {Json{{"frequency", "twice_daily"}, {"channels", {"email"}}, {"delivery_times", {"07:15", "18:30"}}},
            Json{{"frequency", "once_daily"}, {"channels", {"email"}}}}}},
         {{"dnd_enabled", true},
          {"dnd_start", "21:30"},
          {"dnd_end", "06:45"},
          {"digest_frequency", "twice_daily"},
          {"digest_time_1", "07:15"},
          {"digest_time_2", "18:30"}}},
        {"an empty digest list is what never saves", {{"digest_settings", Json::array()}}, {{"digest_frequency", "never"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Json values = preferenceFormValues(preferenceProfile(c.profile));
        // value() with a null default turns a missing key into an ordinary mismatch that names the
        // key. Indexing a const Json with a missing key would be undefined behaviour instead.
        for (const auto &[key, value] : c.expected.items())
            EXPECT_EQ(values.value(key, Json()), value) << key;
    }
    // Without a stored digest setting the form value for the time is absent, not filled with a
    // default. The fallback is applied only on saving.
    EXPECT_FALSE(preferenceFormValues(preferenceProfile(Json::object())).contains("digest_time_1"));
}

TEST(PreferenceForm, SaveBody)
{
    // A null frequency saves the same empty list as "never". All five urgency levels are sent even
    // when nothing is chosen, each as an empty array, and the dump fixes their order.
    const Json allEmpty = preferenceSaveBody(Json{{"digest_frequency", nullptr}});
    EXPECT_EQ(allEmpty.dump(),
              R"({"default_urgency_rules":{"passive":[],"normal":[],"important":[],"urgent":[],"critical":[]},)"
              R"("dnd_windows":[],"digest_settings":[]})");

    struct Case
    {
        const char *name;
        Json output;
        // Empty expectations are spelled Json::array() because an empty Json{} is null, which does
        // not equal [].
        Json windows;
        Json digests;
    };
    // The fallbacks are 22:00 to 08:00 for the window, 09:00 for the first digest and 17:00 for
    // the second. once_daily sends one delivery time and twice_daily sends two, so a null
    // digest_time_2 still yields 08:30 and 17:00. The form output holds no days, and a saved
    // window covers 0 to 6.
    const Case cases[] = {
        {"dnd off ignores the times, never ignores digest times",
         {{"dnd_enabled", false}, {"dnd_start", "20:00"}, {"digest_frequency", "never"}, {"digest_time_1", "10:00"}},
         Json::array(),
         Json::array()},
        {"null times fall back",
         {{"dnd_enabled", true}, {"dnd_start", nullptr}, {"dnd_end", nullptr}, {"digest_frequency", "once_daily"},
          {"digest_time_1", nullptr}},
         Json::array({Json{{"start_time", "22:00"}, {"end_time", "08:00"}, {"days", {0, 1, 2, 3, 4, 5, 6}}}}),
         Json::array({Json{{"frequency", "once_daily"}, {"channels", {"email"}}, {"delivery_times", {"09:00"}}}})},
        {"twice daily sends both times",
         {{"dnd_enabled", true}, {"dnd_start", "23:00"}, {"dnd_end", "07:00"}, {"digest_frequency", "twice_daily"},
          {"digest_time_1", "08:30"}, {"digest_time_2", nullptr}},
         Json::array({Json{{"start_time", "23:00"}, {"end_time", "07:00"}, {"days", {0, 1, 2, 3, 4, 5, 6}}}}),
         Json::array(
             {Json{{"frequency", "twice_daily"}, {"channels", {"email"}}, {"delivery_times", {"08:30", "17:00"}}}})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Json body = preferenceSaveBody(c.output);
        EXPECT_EQ(body["dnd_windows"], c.windows);
        EXPECT_EQ(body["digest_settings"], c.digests);
    }

    // Priority comes from the position in the chosen list, counted from 1: sms becomes 1 and push
    // 2. The order of the channels is therefore data and must survive the form.
    const Json rules = preferenceSaveBody(Json{{"critical_channels", {"sms", "push"}}})["default_urgency_rules"];
    EXPECT_EQ(rules["critical"].dump(),
              R"([{"channel":"sms","enabled":true,"priority":1},{"channel":"push","enabled":true,"priority":2}])");
}

TEST(PreferenceForm, RoundTripKeepsTheProfile)
{
    // The data stays within what the form can express: one window on all seven days, one digest
    // setting sent by email, and enabled rules numbered from 1 without gaps. A window for day 0
    // only would come back with all seven days, and priorities 2 and 3 would come back as 1 and 2.
    const Json stored{{"default_urgency_rules",
                       {{"normal", {Json{{"channel", "in_app"}, {"enabled", true}, {"priority", 1}}}},
                        {"critical",
                         {Json{{"channel", "push"}, {"enabled", true}, {"priority", 1}},
                          Json{{"channel", "sms"}, {"enabled", true}, {"priority", 2}}}}}},
                      {"dnd_windows", {Json{{"start_time", "22:00"}, {"end_time", "07:00"}, {"days", {0, 1, 2, 3, 4, 5, 6}}}}},
                      {"digest_settings",
                       {Json{{"frequency", "twice_daily"}, {"channels", {"email"}}, {"delivery_times", {"08:00", "16:00"}}}}}};
    const Json body = preferenceSaveBody(preferenceFormValues(preferenceProfile(stored)));
    EXPECT_EQ(body["default_urgency_rules"]["critical"], stored["default_urgency_rules"]["critical"]);
    EXPECT_EQ(body["dnd_windows"], stored["dnd_windows"]);
    EXPECT_EQ(body["digest_settings"], stored["digest_settings"]);
    // What "Never" saves loads as "Never" again.
    const Json never = preferenceSaveBody(Json{{"digest_frequency", "never"}});
    EXPECT_EQ(preferenceFormValues(preferenceProfile(Json{{"digest_settings", never["digest_settings"]}}))["digest_frequency"],
              "never");
}

TEST(AvailabilityForm, ValuesAndBody)
{
    // Days are stored out of order on purpose: saturday, monday, wednesday. The form values follow
    // the week, saturday is skipped, and monday gets the end it lacks.
    Json stored{{"id", "a1"},
                {"recipient_id", "r1"},
                {"working_hours",
                 {{"saturday", {{"start", "10:00"}, {"end", "12:00"}}},
                  {"monday", {{"start", "07:00"}}},
                  {"wednesday", {{"start", "09:00"}, {"end", "13:00"}}}}},
                {"created_at", "2025-03-01T10:00:00Z"},
                {"updated_at", "2025-03-01T10:00:00Z"}};
    const Json values = availabilityFormValues(AvailabilityProfile::fromJson(stored));
    EXPECT_EQ(values, (Json{{"monday_start", "07:00"},
                            {"monday_end", "17:00"},
                            {"wednesday_start", "09:00"},
                            {"wednesday_end", "13:00"}}));
    // With no stored profile the form gets an empty object, not the default hours.
    EXPECT_EQ(availabilityFormValues(std::nullopt), Json::object());

    EXPECT_EQ(availabilitySaveBody(values).dump(),
              R"({"working_hours":{"monday":{"start":"07:00","end":"17:00"},"wednesday":{"start":"09:00","end":"13:00"}}})");
    // Saving is stricter than loading: a day needs both times. Monday with a null end is left out
    // entirely, not completed with 17:00, and working_hours is still sent as an empty object.
    EXPECT_EQ(availabilitySaveBody(Json{{"monday_start", "08:00"}, {"monday_end", nullptr}, {"saturday_start", "09:00"}}),
              (Json{{"working_hours", Json::object()}}));
}

TEST(EscalationTexts, SelectorsDelaysAndDraft)
{
    // Missing details have fallbacks: a specific selector without an id reads unknown, and an
    // on-call selector without a role reads primary. A type with no text of its own, here
    // round_robin, gives "Unknown selector".
    const struct
    {
        Json selector;
        const char *text;
    } selectors[] = {
        {{{"type", "specific"}, {"recipient_id", "r-7"}}, "Notify specific recipient: r-7"},
        {{{"type", "specific"}}, "Notify specific recipient: unknown"},
        {{{"type", "on_call_role"}}, "Notify on-call primary"},
        {{{"type", "on_call_role"}, {"role", "secondary"}}, "Notify on-call secondary"},
        {{{"type", "group"}, {"group_ref", "ops"}}, "Notify group: ops"},
        {{{"type", "round_robin"}}, "Unknown selector"},
    };
    for (const auto &c : selectors)
        EXPECT_EQ(selectorDescription(halvo_attention::RecipientSelector::fromJson(c.selector)), QString::fromUtf8(c.text));

    // Delays are whole minutes rounded down: 59 seconds gives 0, 90 gives 1 and 900 gives 15.
    const std::pair<qint64, const char *> delays[] = {{0, "After 0m"}, {59, "After 0m"}, {90, "After 1m"}, {900, "After 15m"}};
    for (const auto &[seconds, text] : delays)
        EXPECT_EQ(escalationDelayText(seconds), QString::fromUtf8(text));

    // A null description becomes an unset optional in the draft, not an empty string.
    EXPECT_FALSE(policyDraft(Json{{"name", "Ops"}, {"description", nullptr}}).description);
    EXPECT_EQ(policyDraft(Json{{"name", "Ops"}, {"description", "Page"}}).description, u"Page"_qs);
}

TEST(RecipientForm, CreateBody)
{
    const struct
    {
        const char *name;
        Json output;
        const char *body;
    } cases[] = {
        {"untouched optional fields fall back",
         {{"type", nullptr}, {"display_name", "Ops"}, {"email_addresses", nullptr}, {"timezone", nullptr}, {"locale", nullptr}},
         R"({"type":"human","display_name":"Ops","timezone":"Europe/Zurich","locale":"en"})"},
        {"one address",
         {{"type", "agent"}, {"display_name", "Bot"}, {"email_addresses", "bot@x.example"}, {"timezone", "UTC"}, {"locale", "de"}},
         R"({"type":"agent","display_name":"Bot","email_addresses":["bot@x.example"],"timezone":"UTC","locale":"de"})"},
        {"parts trimmed, a trailing comma keeps an empty part",
         {{"display_name", "Ops"}, {"email_addresses", " a@x.example , b@x.example,"}},
         R"({"type":"human","display_name":"Ops","email_addresses":["a@x.example","b@x.example",""],"timezone":"Europe/Zurich","locale":"en"})"},
        {"an empty text sends no list",
         {{"display_name", "Ops"}, {"email_addresses", ""}},
         R"({"type":"human","display_name":"Ops","timezone":"Europe/Zurich","locale":"en"})"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(recipientCreateBody(c.output).dump(), c.body);
    }
}

TEST(DigestAndAuditTexts, BadgesStylesAndDates)
{
    // A status without a badge of its own keeps its raw text, here lower-case scheduled, and gets
    // the colour that an unlisted audit event also gets.
    const struct
    {
        const char *status;
        const char *text;
        quint32 color;
    } badges[] = {{"sent", "Sent", 0xFF10B981},
                  {"failed", "Failed", 0xFFEF4444},
                  {"pending", "Pending", 0xFFF59E0B},
                  {"scheduled", "scheduled", 0xFF6B7280}};
    for (const auto &c : badges) {
        const DigestBadge badge = digestStatusBadge(QString::fromUtf8(c.status));
        EXPECT_EQ(badge.text, QString::fromUtf8(c.text));
        EXPECT_EQ(badge.argb, c.color);
    }
    // The single-digit day, month, hour, minute and second show that each is padded to two digits.
    // The expected hour equals the UTC hour given, so converting to local time would fail on a
    // machine in another zone.
    const QDateTime time(QDate(2025, 3, 4), QTime(7, 5, 9), Qt::UTC);
    EXPECT_EQ(digestShortDate(time), u"04.03"_qs);
    EXPECT_EQ(auditTimeText(time), u"07:05:09 04.03.2025"_qs);
    EXPECT_EQ(auditEventStyle(u"delivery.failed"_qs).argb, 0xFFEF4444u);
    // The icon is a C string, so STREQ compares the characters where EXPECT_EQ would compare
    // pointers.
    EXPECT_STREQ(auditEventStyle(u"admin.override"_qs).icon, "admin_panel_settings");
    EXPECT_STREQ(auditEventStyle(u"custom.step"_qs).icon, "radio_button_unchecked");
    EXPECT_EQ(auditEventStyle(u"custom.step"_qs).argb, 0xFF6B7280u);
}

TEST(DigestAndAuditTexts, ChainVerdicts)
{
    // Only the boolean true counts as valid; the string "true" and an empty answer both give
    // broken. brokenAt may be text or a number, and when it is null or missing the message leaves
    // out the event.
    const struct
    {
        Json answer;
        AuditVerdict::Kind kind;
        const char *text;
    } cases[] = {
        {{{"valid", true}}, AuditVerdict::valid, "Hash chain is valid. Audit trail integrity verified."},
        {{{"valid", "true"}}, AuditVerdict::broken, "Hash chain broken."},
        {{{"valid", false}, {"brokenAt", "evt_9"}}, AuditVerdict::broken, "Hash chain broken at event evt_9."},
        {{{"valid", false}, {"brokenAt", 7}}, AuditVerdict::broken, "Hash chain broken at event 7."},
        {{{"valid", false}, {"brokenAt", nullptr}}, AuditVerdict::broken, "Hash chain broken."},
        {Json::object(), AuditVerdict::broken, "Hash chain broken."},
    };
    for (const auto &c : cases) {
        const AuditVerdict verdict = auditVerdict(c.answer);
        EXPECT_EQ(verdict.kind, c.kind) << c.answer.dump();
        EXPECT_EQ(verdict.text, QString::fromUtf8(c.text));
    }
    // A check that could not be carried out has its own kind, failed, so a connection error is not
    // shown as a broken chain.
    const AuditVerdict failed = auditVerificationFailure(u"Connection refused"_qs);
    EXPECT_EQ(failed.kind, AuditVerdict::failed);
    EXPECT_EQ(failed.text, u"Verification failed: Connection refused"_qs);
}
