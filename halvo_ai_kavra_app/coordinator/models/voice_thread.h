#pragma once

#include "halvo_base/json/json_reader.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace halvo_ai_kavra_app {

// One accepted submission as the client follows it.
struct VoiceThread
{
    QString threadId;
    QString machine;
    QString agent; // the target, "<session>:<window>"
    // Without a job there is nothing to follow.
    std::optional<QString> jobId;
    QDateTime createdAt;
    QDateTime updatedAt;
    QString status = QStringLiteral("pending");
    std::optional<halvo_base::Json> result;
    std::optional<QString> pendingQuestion;
    QList<halvo_base::Json> progress;
    QList<halvo_base::Json> pendingAttachments;
    QList<halvo_base::Json> attachments;
    QString content;

    // Pending, running or waiting for an answer.
    bool isActive() const;
    // Active and with a job to poll.
    bool isWatched() const { return isActive() && jobId.has_value(); }
    // A copy with what a job answer says (status, result once completed,
    // question, progress and attachments).
    VoiceThread withJob(const halvo_base::Json &job) const;
};

// Where a target points: "<session>:<window>". The coordinator's own session
// ("coordination") and an empty one count as no session; a target without a
// colon has no window.
struct TargetParts
{
    std::optional<QString> session;
    std::optional<QString> window;
};
TargetParts splitTarget(const QString &target);

} // namespace halvo_ai_kavra_app
