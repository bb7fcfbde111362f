/*
 * Turns pending voice items and their submit attempts into JSON and back, and maps the item states
 * to the names stored there. Reading is strict about the fields an item can't do without and
 * lenient about the optional ones: a missing required field rejects the whole item, while an
 * absent optional one stays unset. The small readers at the top set that rule by giving nullopt
 * for whatever is not a string. Changed items are made as copies, so the source item stays as it
 * was.
 */
#include "halvo_ai_kavra_app/voice/models/pending_voice_item.h"

#include "halvo_base/time/timestamps.h"

#include <array>
#include <cmath>

namespace halvo_ai_kavra_app {

using halvo_base::Json;
using halvo_base::toQString;
using halvo_base::toStdString;

namespace {

Json optionalText(const std::optional<QString> &text)
{
    return text ? Json(toStdString(*text)) : Json(nullptr);
}

// A missing key, a JSON null and a value of another type all give nullopt. An empty string is a
// value and is kept.
std::optional<QString> textOrNull(const Json &json, const char *key)
{
    const Json *value = halvo_base::readField(json, key);
    if (value && value->is_string())
        return toQString(value->get_ref<const std::string &>());
    return std::nullopt;
}

// A time written without a zone is taken as UTC, which matches the UTC form that toJson writes.
std::optional<QDateTime> readTime(const Json &json, const char *key)
{
    const auto text = textOrNull(json, key);
    if (!text)
        return std::nullopt;
    return halvo_base::parseTimestamp(*text, halvo_base::ZonelessAs::Utc);
}

} // namespace

// These names are the stored form, so they must stay in step with pendingVoiceStateFromName, or a
// saved item would come back in another state.
QString pendingVoiceStateName(PendingVoiceState state)
{
    switch (state) {
    case PendingVoiceState::pendingTranscription:
        return QStringLiteral("pendingTranscription");
    case PendingVoiceState::pendingSubmit:
        return QStringLiteral("pendingSubmit");
    case PendingVoiceState::submitFailed:
        return QStringLiteral("submitFailed");
    }
    // Reached only by a value outside the enum, which gets the same fallback as an unknown name
    // does on reading.
    return QStringLiteral("pendingSubmit");
}

// The match is exact, including case. Another name, for example "submitfailed", gives
// pendingSubmit instead of an error.
PendingVoiceState pendingVoiceStateFromName(const QString &name)
{
    if (name == u"pendingTranscription")
        return PendingVoiceState::pendingTranscription;
    if (name == u"submitFailed")
        return PendingVoiceState::submitFailed;
    return PendingVoiceState::pendingSubmit;
}

// Time and error text are always written; the other keys appear only when they hold something. An
// attempt with status 503 and nothing more gives "at", "error" and "status_code".
Json SubmitAttempt::toJson() const
{
    Json json = Json::object();
    json["at"] = toStdString(halvo_base::formatUtcIso(at));
    // The member is called detail but the key is "error"; fromJson reads the same key.
    json["error"] = toStdString(detail);
    if (errorType)
        json["error_type"] = toStdString(*errorType);
    if (statusCode)
        json["status_code"] = *statusCode;
    if (outcomeUnknown)
        json["outcome_unknown"] = true;
    if (!words.isEmpty())
        json["words"] = toStdString(words);
    return json;
}

// An attempt needs both a time and an error text, though the text may be empty. The remaining
// fields may be absent.
std::optional<SubmitAttempt> SubmitAttempt::fromJson(const Json &json)
{
    if (!json.is_object())
        return std::nullopt;
    const auto at = readTime(json, "at");
    const auto error = textOrNull(json, "error");
    if (!at || !error)
        return std::nullopt;
    SubmitAttempt attempt;
    attempt.at = *at;
    attempt.detail = *error;
    attempt.errorType = textOrNull(json, "error_type");
    attempt.words = textOrNull(json, "words").value_or(QString());
    if (const auto status = halvo_base::readOptionalInt(json, "status_code"))
        attempt.statusCode = static_cast<int>(*status);
    // toJson leaves this key out when the flag is false, so a missing key has to read as false.
    attempt.outcomeUnknown = halvo_base::readBool(json, "outcome_unknown");
    return attempt;
}

// A known status code decides alone: 404 gives false even if the text mentions " 503". The text is
// searched only when no code was recorded.
bool SubmitAttempt::isTransient5xx() const
{
    if (statusCode)
        return *statusCode >= 500 && *statusCode <= 599;
    // The space before the numbers keeps longer ones from matching at their end: "error 503"
    // matches, "id 1503" does not.
    static const std::array<QLatin1String, 5> patterns{QLatin1String("status code of 5"), QLatin1String(" 500"),
                                                       QLatin1String(" 502"), QLatin1String(" 503"),
                                                       QLatin1String(" 504")};
    // The patterns are in lower case, so the text is lowered first; "Status code of 502" then
    // matches the first one.
    const QString lower = detail.toLower();
    for (const QLatin1String &pattern : patterns) {
        if (lower.contains(pattern))
            return true;
    }
    return false;
}

// Unlike a submit attempt, an item writes its unset optional fields as null, so its set of keys is
// the same each time.
Json PendingVoiceItem::toJson() const
{
    Json json = Json::object();
    json["id"] = toStdString(id);
    json["captured_at"] = toStdString(halvo_base::formatUtcIso(capturedAt));
    json["audio_path"] = toStdString(audioPath);
    json["audio_bytes"] = audioBytes;
    json["recorded_duration_ms"] = recordedDurationMs;
    json["transcript"] = optionalText(transcript);
    json["transcribed_at"] = transcribedAt ? Json(toStdString(halvo_base::formatUtcIso(*transcribedAt))) : Json(nullptr);
    Json attempts = Json::array();
    for (const SubmitAttempt &attempt : submitAttempts)
        attempts.push_back(attempt.toJson());
    json["submit_attempts"] = std::move(attempts);
    json["state"] = toStdString(pendingVoiceStateName(state));
    // A snapshot that is not an object is stored as an empty object, which is the form fromJson
    // accepts.
    json["ui_context_snapshot"] = uiContextSnapshot.is_object() ? uiContextSnapshot : Json::object();
    json["target_machine"] = optionalText(targetMachine);
    json["target_agent"] = optionalText(targetAgent);
    json["target_tmux_send_target"] = optionalText(targetTmuxSendTarget);
    json["route"] = optionalText(route);
    return json;
}

std::optional<PendingVoiceItem> PendingVoiceItem::fromJson(const Json &json)
{
    if (!json.is_object())
        return std::nullopt;
    const auto id = textOrNull(json, "id");
    const auto capturedAt = readTime(json, "captured_at");
    const auto audioPath = textOrNull(json, "audio_path");
    const auto audioBytes = halvo_base::readOptionalInt(json, "audio_bytes");
    const auto duration = halvo_base::readOptionalInt(json, "recorded_duration_ms");
    const auto state = textOrNull(json, "state");
    // These six fields are required. Zero bytes or a zero duration pass, since only presence is
    // checked here.
    if (!id || !capturedAt || !audioPath || !audioBytes || !duration || !state)
        return std::nullopt;

    PendingVoiceItem item;
    item.id = *id;
    item.capturedAt = *capturedAt;
    item.audioPath = *audioPath;
    item.audioBytes = *audioBytes;
    item.recordedDurationMs = *duration;
    item.transcript = textOrNull(json, "transcript");
    item.transcribedAt = readTime(json, "transcribed_at");
    // A missing or null list means no attempts. Another type, or one unreadable entry, rejects the
    // whole item: with three entries of which the second lacks "at", the result is nullopt, not an
    // item with two attempts.
    if (const Json *attempts = halvo_base::readField(json, "submit_attempts"); attempts && !attempts->is_null()) {
        if (!attempts->is_array())
            return std::nullopt;
        for (const Json &entry : *attempts) {
            const auto attempt = SubmitAttempt::fromJson(entry);
            if (!attempt)
                return std::nullopt;
            item.submitAttempts.append(*attempt);
        }
    }
    // The state must be present as a string, but a name that is not known does not reject the
    // item; it becomes pendingSubmit.
    item.state = pendingVoiceStateFromName(*state);
    if (const Json *snapshot = halvo_base::readField(json, "ui_context_snapshot"); snapshot && snapshot->is_object())
        item.uiContextSnapshot = *snapshot;
    item.targetMachine = textOrNull(json, "target_machine");
    item.targetAgent = textOrNull(json, "target_agent");
    item.targetTmuxSendTarget = textOrNull(json, "target_tmux_send_target");
    item.route = textOrNull(json, "route");
    return item;
}

// The state is always replaced, while nullopt for another argument keeps the present value. A
// transcript can therefore be changed but not unset through this method.
PendingVoiceItem PendingVoiceItem::copyWith(PendingVoiceState nextState, std::optional<QString> nextTranscript,
                                            std::optional<QDateTime> nextTranscribedAt,
                                            std::optional<QList<SubmitAttempt>> nextAttempts) const
{
    PendingVoiceItem next = *this;
    next.state = nextState;
    if (nextTranscript)
        next.transcript = std::move(nextTranscript);
    if (nextTranscribedAt)
        next.transcribedAt = std::move(nextTranscribedAt);
    // The given list replaces the old attempts and is not appended, so a caller adding one must
    // pass the earlier attempts along with it.
    if (nextAttempts)
        next.submitAttempts = std::move(*nextAttempts);
    return next;
}

} // namespace halvo_ai_kavra_app
