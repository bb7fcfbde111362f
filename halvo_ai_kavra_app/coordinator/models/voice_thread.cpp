/*
 * Carries a submission's state forward from job answers and splits target addresses. Applying a
 * job answer leaves the thread itself alone and returns a copy, in which question, progress and
 * attachments are replaced outright, so a field missing from the answer clears the old one.
 */
#include "halvo_ai_kavra_app/coordinator/models/voice_thread.h"

namespace halvo_ai_kavra_app {

using halvo_base::Json;

namespace {

QList<Json> objectList(const Json &object, std::string_view key)
{
    QList<Json> out;
    for (const auto &element : halvo_base::readArray(object, key)) {
        if (element.is_object())
            out.append(element);
    }
    return out;
}

} // namespace

bool VoiceThread::isActive() const
{
    return status == u"pending"_qs || status == u"running"_qs || status == u"waiting_answer"_qs;
}

VoiceThread VoiceThread::withJob(const Json &job) const
{
    VoiceThread copy = *this;
    const std::optional<QString> jobStatus = halvo_base::readOptionalString(job, "status");
    if (jobStatus)
        copy.status = *jobStatus;
    const Json result = halvo_base::readObject(job, "result");
    // Only a completed job touches the result: other states keep the previous one, while
    // completion without an object clears it.
    if (jobStatus == u"completed"_qs) {
        const Json *given = halvo_base::readField(job, "result");
        copy.result = given && given->is_object() ? std::optional<Json>(*given) : std::nullopt;
    }
    copy.pendingQuestion = halvo_base::readOptionalString(job, "pending_question");
    copy.progress = objectList(job, "progress");
    copy.pendingAttachments = objectList(job, "pending_attachments");
    copy.attachments = objectList(result, "attachments");
    return copy;
}

TargetParts splitTarget(const QString &target)
{
    const QStringList pieces = target.split(u':');
    TargetParts parts;
    const QString first = pieces.value(0);
    if (!first.isEmpty() && first != u"coordination"_qs)
        parts.session = first;
    // Everything after the first colon is the window: "main:1:2" gives session "main" and window
    // "1:2".
    if (pieces.size() >= 2)
        parts.window = pieces.mid(1).join(u':');
    return parts;
}

} // namespace halvo_ai_kavra_app
