/*
 * Builds the JSON schemas of the attention forms, turns stored profiles into form values and form
 * output into request bodies, and maps selectors, statuses, event types and check answers to
 * texts, colours and icons. Preferences and availability go round in a circle: the schema names
 * the fields, the form values fill them under the same keys, and the save body reads those keys
 * back. A key or a default changed in one of the three therefore has to change in the others. The
 * functions keep no state between calls; they share only constant tables.
 */
#include "attention_admin/models/attention_forms.h"

#include "halvo_base/json/json_reader.h"

#include <array>

namespace attention_admin {

using halvo_base::toStdString;

namespace {

// Each name serves as the key of the stored rules, as the key in the save body and, with
// "_channels" appended, as the form key. buildPreferenceSchema spells the five form keys out by
// hand, so another urgency needs its own property there as well.
constexpr std::array<const char *, 5> kFormUrgencies = {"passive", "normal", "important", "urgent", "critical"};
constexpr std::array<const char *, 5> kFormWeekdays = {"monday", "tuesday", "wednesday", "thursday", "friday"};

// The text of a form value, none for null, a missing key or a non-text.
std::optional<std::string> formText(const Json &output, const char *key)
{
    const auto found = output.find(key);
    // The type check comes before get, which throws on a value that is not a string; a time field
    // cleared to null thus reads as no text.
    if (found == output.end() || !found->is_string())
        return std::nullopt;
    return found->get<std::string>();
}

// The fallback stands in for a missing key, null and a non-text, but an empty text is a text and
// stays: {"locale": null} gives "en" for the fallback "en", {"locale": ""} gives "".
std::string formTextOr(const Json &output, const char *key, const char *fallback)
{
    return formText(output, key).value_or(fallback);
}

// Both lists are copied in the order given and are not compared, so the caller has to keep
// `defaults` within `choices`.
Json channelArray(const char *title, std::initializer_list<const char *> choices,
                  std::initializer_list<const char *> defaults)
{
    // The enum starts as an explicit empty array, so the property has a list there even before the
    // first choice is appended.
    Json items{{"type", "string"}, {"enum", Json::array()}};
    for (const char *choice : choices)
        items["enum"].push_back(choice);
    Json defaultList = Json::array();
    for (const char *value : defaults)
        defaultList.push_back(value);
    return Json{{"type", "array"}, {"title", title}, {"items", items}, {"default", defaultList}};
}

// The JSON object copies the characters of both texts, so the pointers need to live only for the
// length of the call; buildAvailabilitySchema relies on this.
Json timeProperty(const char *title, const char *defaultValue)
{
    return Json{{"type", "string"}, {"title", title}, {"format", "time"}, {"default", defaultValue}};
}

// Each pair becomes one choice, with the value to store under "const" and the words to show under
// "title": {"once_daily", "Once daily"} gives {"const": "once_daily", "title": "Once daily"}. The
// save bodies work with the value, so a title can change without touching them.
Json oneOf(std::initializer_list<std::pair<const char *, const char *>> entries)
{
    Json list = Json::array();
    for (const auto &[value, title] : entries)
        list.push_back(Json{{"const", value}, {"title", title}});
    return list;
}

// Needs a non-empty word, because the first character is written without a check. "monday" becomes
// "Monday".
QString capitalised(const char *word)
{
    QString text = QString::fromLatin1(word);
    text[0] = text[0].toUpper();
    return text;
}

} // namespace

Json buildPreferenceSchema()
{
    Json properties = Json::object();
    // The choices widen with the urgency: two channels for passive, three for normal and
    // important, five for urgent and critical. "sms" and "webhook" appear in the last two alone.
    properties["passive_channels"] =
        channelArray("Passive \u2014 How to deliver low-priority items", {"in_app", "email"}, {"in_app"});
    // Added after the property has been assigned, as assigning the property later would replace
    // the whole object and lose this key.
    properties["passive_channels"]["x-description"] = "No interruption. Inbox only or next digest.";
    properties["normal_channels"] =
        channelArray("Normal \u2014 Should be seen eventually", {"in_app", "push", "email"}, {"in_app"});
    properties["important_channels"] =
        channelArray("Important \u2014 Should be seen soon", {"in_app", "push", "email"}, {"in_app", "push"});
    properties["urgent_channels"] = channelArray("Urgent \u2014 Needs quick attention",
                                                 {"in_app", "push", "email", "sms", "webhook"},
                                                 {"in_app", "push", "email"});
    properties["critical_channels"] = channelArray("Critical \u2014 Immediate action required",
                                                   {"in_app", "push", "email", "sms", "webhook"},
                                                   {"in_app", "push", "email"});
    properties["critical_channels"]["x-description"] =
        "Critical alerts always require acknowledgement and trigger escalation.";
    // These three values decide what preferenceSaveBody writes: no digest for "never", one
    // delivery time for "once_daily" and two for "twice_daily".
    properties["digest_frequency"] =
        Json{{"type", "string"},
             {"title", "Digest Frequency"},
             {"oneOf", oneOf({{"never", "Never"}, {"once_daily", "Once daily"}, {"twice_daily", "Twice daily"}})},
             {"default", "once_daily"}};
    // The four time defaults of this schema return as fallbacks in preferenceSaveBody, where a
    // missing or cleared time is replaced by the same text.
    properties["digest_time_1"] = timeProperty("Digest delivery time", "09:00");
    properties["digest_time_2"] = timeProperty("Second digest time (if twice daily)", "17:00");
    properties["dnd_enabled"] = Json{{"type", "boolean"}, {"title", "Enable Do Not Disturb"}, {"default", false}};
    properties["dnd_start"] = timeProperty("DND Start", "22:00");
    properties["dnd_end"] = timeProperty("DND End", "08:00");
    properties["dnd_critical_override"] =
        Json{{"type", "boolean"},
             {"title", "Allow critical alerts during DND"},
             {"default", true},
             {"x-description", "If enabled, critical alerts will still be delivered during Do Not Disturb hours."}};
    return Json{{"type", "object"}, {"properties", properties}, {"required", Json::array()}};
}

// Writes a channel key for each urgency, with an empty array where the profile has no enabled
// rule, so that "no channel" stays distinct from a missing key. The digest times work the other
// way round: their keys appear only when the profile stores such times.
Json preferenceFormValues(const halvo_attention::PreferenceProfile &profile)
{
    Json values = Json::object();
    for (const char *urgency : kFormUrgencies) {
        Json channels = Json::array();
        // The stored rules are searched as a sequence of pairs, once for each urgency, and a key
        // outside the table is passed over. The channels keep the order of the stored rules;
        // enabled rules for push and sms with a disabled one for email give ["push", "sms"].
        for (const auto &[key, rules] : profile.defaultUrgencyRules) {
            if (key != QLatin1String(urgency))
                continue;
            for (const halvo_attention::ChannelRule &rule : rules) {
                // The form knows only chosen and not chosen, so a disabled rule reads the same as
                // no rule.
                if (rule.enabled)
                    channels.push_back(toStdString(halvo_attention::toJson(rule.channel)));
            }
        }
        values[std::string(urgency) + "_channels"] = channels;
    }
    // A saved "Never" is an empty list; a profile that never had digest
    // settings gets the schema's default.
    std::string frequency = "once_daily";
    if (profile.digestSettings) {
        if (profile.digestSettings->isEmpty()) {
            frequency = "never";
        } else {
            // The form has room for one digest setting, so the first one counts. The empty list
            // was handled above, which constFirst needs.
            const halvo_attention::DigestSettings &first = profile.digestSettings->constFirst();
            frequency = toStdString(first.frequency);
            // An absent list of times is treated as an empty one. With ["08:00"] only
            // "digest_time_1" is written; a third time and later ones are not read.
            const QStringList times = first.deliveryTimes.value_or(QStringList());
            if (!times.isEmpty())
                values["digest_time_1"] = toStdString(times.at(0));
            if (times.size() > 1)
                values["digest_time_2"] = toStdString(times.at(1));
        }
    }
    values["digest_frequency"] = frequency;
    // Do Not Disturb counts as on exactly when at least one window is stored. The flag also guards
    // the two constFirst calls below, which need a list that is present and not empty.
    const bool dnd = profile.dndWindows && !profile.dndWindows->isEmpty();
    values["dnd_enabled"] = dnd;
    values["dnd_start"] = dnd ? toStdString(profile.dndWindows->constFirst().startTime) : "22:00";
    values["dnd_end"] = dnd ? toStdString(profile.dndWindows->constFirst().endTime) : "08:00";
    values["dnd_critical_override"] = true;
    return values;
}

// Names all five urgencies even when the form gives no list for one; that urgency then gets an
// empty array instead of being left out.
Json preferenceSaveBody(const Json &formOutput)
{
    Json rules = Json::object();
    for (const char *urgency : kFormUrgencies) {
        Json list = Json::array();
        const auto found = formOutput.find(std::string(urgency) + "_channels");
        if (found != formOutput.end() && found->is_array()) {
            // The priority is the position in the form's list and starts again at 1 for each
            // urgency: ["email", "in_app"] gives email priority 1 and in_app priority 2.
            qint64 priority = 1;
            for (const Json &channel : *found)
                list.push_back(Json{{"channel", channel}, {"enabled", true}, {"priority", priority++}});
        }
        rules[urgency] = list;
    }
    Json windows = Json::array();
    const auto dnd = formOutput.find("dnd_enabled");
    // The order of the tests matters: get<bool> throws on a null or a text, so the type is checked
    // first. Such a value counts as switched off, which leaves the list of windows empty.
    if (dnd != formOutput.end() && dnd->is_boolean() && dnd->get<bool>()) {
        // The form has no field for days, so the window carries all seven numbers from 0 to 6. A
        // start later than the end, as in 22:00 to 08:00, is passed on as it stands.
        windows.push_back(Json{{"start_time", formTextOr(formOutput, "dnd_start", "22:00")},
                               {"end_time", formTextOr(formOutput, "dnd_end", "08:00")},
                               {"days", {0, 1, 2, 3, 4, 5, 6}}});
    }
    Json digests = Json::array();
    const std::string frequency = formTextOr(formOutput, "digest_frequency", "never");
    // A missing frequency is treated as "never". The empty list this leaves behind is what
    // preferenceFormValues reads back as "never", so the choice survives a round trip.
    if (frequency != "never") {
        Json times = Json::array({formTextOr(formOutput, "digest_time_1", "09:00")});
        // The second time counts for "twice_daily" alone: "once_daily" with 09:00 and 17:00 in the
        // fields still sends ["09:00"].
        if (frequency == "twice_daily")
            times.push_back(formTextOr(formOutput, "digest_time_2", "17:00"));
        digests.push_back(Json{{"frequency", frequency}, {"channels", {"email"}}, {"delivery_times", times}});
    }
    return Json{{"default_urgency_rules", rules}, {"dnd_windows", windows}, {"digest_settings", digests}};
}

Json buildAvailabilitySchema()
{
    Json properties = Json::object();
    for (const char *day : kFormWeekdays) {
        const QString name = capitalised(day);
        // The temporary std::string lives until the end of the whole statement, so c_str() stays
        // valid while timeProperty copies it. For "monday" this makes the key "monday_start" with
        // the title "Monday Start".
        properties[std::string(day) + "_start"] = timeProperty(toStdString(name + u" Start"_qs).c_str(), "08:00");
        properties[std::string(day) + "_end"] = timeProperty(toStdString(name + u" End"_qs).c_str(), "17:00");
    }
    return Json{{"type", "object"}, {"properties", properties}, {"required", Json::array()}};
}

// Without a profile or without working hours the result is an object with no keys; a weekday that
// is not stored adds no keys either, rather than showing default hours as if they had been saved.
Json availabilityFormValues(const std::optional<halvo_attention::AvailabilityProfile> &profile)
{
    Json values = Json::object();
    if (!profile || !profile->workingHours)
        return values;
    for (const char *day : kFormWeekdays) {
        // The weekday table drives the search, so the output runs from Monday to Friday whatever
        // the stored order, and a stored "saturday" matches nothing.
        for (const auto &[key, entry] : *profile->workingHours) {
            if (key != QLatin1String(day))
                continue;
            std::string start = "08:00";
            std::string end = "17:00";
            for (const auto &[field, value] : entry) {
                if (field == u"start")
                    start = toStdString(value);
                else if (field == u"end")
                    end = toStdString(value);
            }
            values[std::string(day) + "_start"] = start;
            values[std::string(day) + "_end"] = end;
            // The first entry for a day settles it.
            break;
        }
    }
    return values;
}

// Uses formText without a fallback on purpose of the result: a cleared time has to drop the day,
// not turn into default hours. With "tuesday_start" null and "tuesday_end" at "17:00", the body
// has no "tuesday" at all.
Json availabilitySaveBody(const Json &formOutput)
{
    Json hours = Json::object();
    for (const char *day : kFormWeekdays) {
        const auto start = formText(formOutput, (std::string(day) + "_start").c_str());
        const auto end = formText(formOutput, (std::string(day) + "_end").c_str());
        if (start && end)
            hours[day] = Json{{"start", *start}, {"end", *end}};
    }
    return Json{{"working_hours", hours}};
}

Json buildEscalationPolicySchema()
{
    Json properties = Json::object();
    // The name is the one required field and needs three characters, so "ab" does not meet the
    // schema; policyDraft does not check the length again.
    properties["name"] = Json{{"type", "string"},
                              {"title", "Policy Name"},
                              {"minLength", 3},
                              {"x-placeholder", "e.g. Infrastructure Incident Escalation"}};
    properties["description"] = Json{{"type", "string"}, {"title", "Description"}, {"format", "textarea"}};
    return Json{{"type", "object"}, {"required", {"name"}}, {"properties", properties}};
}

// The two fields treat absence differently: a missing name becomes an empty string, while a
// missing description stays unset and can be told apart from an empty one.
PolicyDraft policyDraft(const Json &formOutput)
{
    PolicyDraft draft;
    draft.name = QString::fromStdString(formTextOr(formOutput, "name", ""));
    if (const auto description = formText(formOutput, "description"))
        draft.description = QString::fromStdString(*description);
    return draft;
}

// Each type reads its own optional field and has its own substitute: "on_call_role" without a role
// gives "Notify on-call primary", "group" without a reference "Notify group: unknown".
QString selectorDescription(const halvo_attention::RecipientSelector &selector)
{
    if (selector.type == u"specific")
        return u"Notify specific recipient: "_qs + selector.recipientId.value_or(u"unknown"_qs);
    if (selector.type == u"on_call_role")
        return u"Notify on-call "_qs + selector.role.value_or(u"primary"_qs);
    if (selector.type == u"group")
        return u"Notify group: "_qs + selector.groupRef.value_or(u"unknown"_qs);
    return u"Unknown selector"_qs;
}

QString escalationDelayText(qint64 afterSeconds)
{
    // Integer division: 900 seconds give "After 15m", 59 seconds "After 0m".
    return u"After %1m"_qs.arg(afterSeconds / 60);
}

Json buildRecipientSchema()
{
    Json properties = Json::object();
    properties["type"] = Json{{"type", "string"},
                              {"title", "Recipient Type"},
                              {"oneOf", oneOf({{"human", "Human"}, {"agent", "Agent"}, {"service", "Service"}})},
                              {"default", "human"}};
    properties["display_name"] = Json{{"type", "string"}, {"title", "Display Name"}, {"minLength", 2}};
    // One text field for possibly several addresses; recipientCreateBody turns the text into a
    // list.
    properties["email_addresses"] = Json{{"type", "string"},
                                         {"title", "Email Addresses"},
                                         {"format", "email"},
                                         {"x-placeholder", "Comma-separated emails"}};
    properties["timezone"] = Json{{"type", "string"},
                                  {"title", "Timezone"},
                                  {"default", "Europe/Zurich"},
                                  {"x-placeholder", "e.g. Europe/Zurich"}};
    properties["locale"] = Json{{"type", "string"},
                                {"title", "Locale"},
                                {"default", "en"},
                                {"oneOf", oneOf({{"en", "English"}, {"de", "Deutsch"}, {"fr", "Francais"}})}};
    return Json{{"type", "object"}, {"required", {"type", "display_name"}}, {"properties", properties}};
}

Json recipientCreateBody(const Json &formOutput)
{
    Json body = Json::object();
    body["type"] = formTextOr(formOutput, "type", "human");
    const auto name = formOutput.find("display_name");
    // Copied as it stands instead of being read as text, so the key is in the body even without a
    // name, then with null.
    body["display_name"] = name != formOutput.end() ? *name : Json(nullptr);
    // An empty text has to be caught here, since splitting it would still yield one empty part and
    // the body would carry [""].
    if (const auto emails = formText(formOutput, "email_addresses"); emails && !emails->empty()) {
        Json list = Json::array();
        for (const QString &part : QString::fromStdString(*emails).split(u','))
            list.push_back(toStdString(part.trimmed()));
        body["email_addresses"] = list;
    }
    body["timezone"] = formTextOr(formOutput, "timezone", "Europe/Zurich");
    body["locale"] = formTextOr(formOutput, "locale", "en");
    return body;
}

// A status outside the three known ones is shown under its own name in grey, so "scheduled" reads
// "scheduled". The leading FF in each colour makes it opaque.
DigestBadge digestStatusBadge(const QString &status)
{
    if (status == u"sent")
        return {u"Sent"_qs, 0xFF10B981};
    if (status == u"failed")
        return {u"Failed"_qs, 0xFFEF4444};
    if (status == u"pending")
        return {u"Pending"_qs, 0xFFF59E0B};
    return {status, 0xFF6B7280};
}

QString digestShortDate(const QDateTime &time)
{
    return time.toString(u"dd.MM"_qs);
}

AuditEventStyle auditEventStyle(const QString &eventType)
{
    struct Entry
    {
        const char16_t *type;
        quint32 color;
        const char *icon;
    };
    // Static, so the table is built once. The icon names are string literals, which is why the
    // bare pointer in the result stays valid after the return.
    static const Entry kStyles[] = {
        {u"item.created", 0xFF3B82F6, "add_circle_outline"},
        {u"policy.assigned", 0xFF8B5CF6, "policy"},
        {u"recipient.resolved", 0xFF06B6D4, "people"},
        {u"availability.evaluated", 0xFF14B8A6, "event_available"},
        {u"delivery.queued", 0xFFF59E0B, "schedule"},
        {u"delivery.sent", 0xFF10B981, "send"},
        {u"delivery.delivered", 0xFF10B981, "check"},
        {u"delivery.failed", 0xFFEF4444, "error_outline"},
        {u"item.opened", 0xFF6366F1, "visibility"},
        {u"item.acknowledged", 0xFF10B981, "check_circle"},
        {u"item.snoozed", 0xFFF59E0B, "snooze"},
        {u"item.delegated", 0xFF8B5CF6, "person_add"},
        {u"item.resolved", 0xFF6B7280, "task_alt"},
        {u"escalation.triggered", 0xFFEF4444, "stacked_line_chart"},
        {u"escalation.delivered", 0xFFEF4444, "notifications_active"},
        {u"admin.override", 0xFFDC2626, "admin_panel_settings"},
    };
    for (const Entry &entry : kStyles) {
        if (eventType == QStringView(entry.type))
            return {entry.color, entry.icon};
    }
    // An event type that is not in the table still gets a style, grey with a neutral icon, so
    // callers need no check for unknown types.
    return {0xFF6B7280, "radio_button_unchecked"};
}

QString auditTimeText(const QDateTime &time)
{
    return time.toString(u"HH:mm:ss dd.MM.yyyy"_qs);
}

// An answer without "valid", or with a value that is not a boolean, is reported as broken.
// {"valid": false, "brokenAt": "evt_9"} gives "Hash chain broken at event evt_9."; without
// "brokenAt" the text is "Hash chain broken."
AuditVerdict auditVerdict(const Json &answer)
{
    const auto valid = answer.find("valid");
    if (valid != answer.end() && valid->is_boolean() && valid->get<bool>())
        return {AuditVerdict::valid, u"Hash chain is valid. Audit trail integrity verified."_qs};
    QString text = u"Hash chain broken"_qs;
    const auto brokenAt = answer.find("brokenAt");
    // A string is taken out with get because dump would keep its quotation marks; other values,
    // such as the number 7, are written as their JSON text.
    if (brokenAt != answer.end() && !brokenAt->is_null())
        text += u" at event "_qs
                + (brokenAt->is_string() ? QString::fromStdString(brokenAt->get<std::string>())
                                         : QString::fromStdString(brokenAt->dump()));
    return {AuditVerdict::broken, text + u'.'};
}

AuditVerdict auditVerificationFailure(const QString &errorText)
{
    return {AuditVerdict::failed, u"Verification failed: "_qs + errorText};
}

} // namespace attention_admin
