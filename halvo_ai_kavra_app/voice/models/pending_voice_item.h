#pragma once

#include "halvo_base/json/json_reader.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace halvo_ai_kavra_app {

// Where a queued voice note stands. Stored by name.
enum class PendingVoiceState { pendingTranscription, pendingSubmit, submitFailed };
QString pendingVoiceStateName(PendingVoiceState state);
// Any unknown name reads as pendingSubmit.
PendingVoiceState pendingVoiceStateFromName(const QString &name);

// One failed attempt to transcribe or send a voice note.
struct SubmitAttempt
{
    QDateTime at;
    // The failure's text, for the log and support ("error" in the record).
    QString detail;
    std::optional<QString> errorType;
    std::optional<int> statusCode;
    // What the user reads of it: the failure's words. Empty in records kept
    // before words were stored; those read as the general words.
    QString words;
    // It went out without an answer that tells whether it was taken.
    bool outcomeUnknown = false;

    // "at", "error", then "error_type", "status_code" and "words" only when
    // set, "outcome_unknown" only when true.
    halvo_base::Json toJson() const;
    // Nothing unless "at" (a time stamp) and "error" (a text) are there.
    static std::optional<SubmitAttempt> fromJson(const halvo_base::Json &json);

    // A passing server error: a status of 500 to 599, or without a status an
    // error text naming one (the status was lost on the way).
    bool isTransient5xx() const;

    bool operator==(const SubmitAttempt &) const = default;
};

// One voice note of the queue: its audio file and its record beside it.
// Changed by copy.
struct PendingVoiceItem
{
    QString id; // decimal milliseconds since the epoch; the stem of both files
    QDateTime capturedAt;
    QString audioPath;
    qint64 audioBytes = 0;
    qint64 recordedDurationMs = 0;
    std::optional<QString> transcript;
    std::optional<QDateTime> transcribedAt;
    QList<SubmitAttempt> submitAttempts;
    PendingVoiceState state = PendingVoiceState::pendingTranscription;
    halvo_base::Json uiContextSnapshot = halvo_base::Json::object();
    std::optional<QString> targetMachine;
    std::optional<QString> targetAgent;
    std::optional<QString> targetTmuxSendTarget;
    std::optional<QString> route; // "coordinator", else the terminal path

    static constexpr const char *kCoordinatorRoute = "coordinator";

    // Every key, always, in the record's order; an absent value as null.
    halvo_base::Json toJson() const;
    // Nothing when a required key is missing or of the wrong type.
    static std::optional<PendingVoiceItem> fromJson(const halvo_base::Json &json);

    PendingVoiceItem copyWith(PendingVoiceState nextState, std::optional<QString> nextTranscript = std::nullopt,
                              std::optional<QDateTime> nextTranscribedAt = std::nullopt,
                              std::optional<QList<SubmitAttempt>> nextAttempts = std::nullopt) const;

    bool goesToCoordinator() const { return route == QLatin1String(kCoordinatorRoute); }
    QString trimmedTranscript() const { return transcript.value_or(QString()).trimmed(); }

    bool operator==(const PendingVoiceItem &) const = default;
};

} // namespace halvo_ai_kavra_app
