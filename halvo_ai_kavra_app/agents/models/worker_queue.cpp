/*
 * Reads worker sessions from JSON and derives the colours and small labels that describe their
 * load. The pills are computed from the two counts alone; the job list does not affect them.
 */
#include "halvo_ai_kavra_app/agents/models/worker_queue.h"

namespace halvo_ai_kavra_app {

using halvo_base::Json;
using halvo_base::readString;

namespace {

// Shared by job statuses and pills, so running work has the same colour in both.
constexpr quint32 kOrange = 0xFFFF9800;
constexpr quint32 kBlueGrey = 0xFF607D8B;
constexpr quint32 kGreen = 0xFF4CAF50;
constexpr quint32 kRed = 0xFFF44336;
constexpr quint32 kGrey = 0xFF9E9E9E;

} // namespace

WorkerJob WorkerJob::fromJson(const Json &json)
{
    return WorkerJob{readString(json, "status"), readString(json, "description")};
}

WorkerInfo WorkerInfo::fromJson(const Json &json)
{
    WorkerInfo worker;
    worker.session = readString(json, "session", QStringLiteral("?"));
    // A fraction is cut towards zero; what is no number counts as none.
    worker.running = halvo_base::readInt(json, "running", 0);
    worker.queued = halvo_base::readInt(json, "queued", 0);
    const Json jobs = halvo_base::readArray(json, "jobs");
    for (const Json &job : jobs)
        worker.jobs.append(WorkerJob::fromJson(job));
    return worker;
}

quint32 workerStatusColor(const QString &status)
{
    // The comparison is exact and case-sensitive, so "Running" ends up grey.
    if (status == u"running")
        return kOrange;
    if (status == u"pending")
        return kBlueGrey;
    if (status == u"completed")
        return kGreen;
    if (status == u"failed")
        return kRed;
    return kGrey;
}

QList<WorkerPill> workerPills(const WorkerInfo &worker)
{
    // Running and queued pills can appear together, running first: counts 2 and 1 give "2 läuft"
    // and "1 in Queue". Counts -1 and 0 give an empty list, since idle needs both at 0.
    QList<WorkerPill> pills;
    if (worker.running > 0)
        pills.append({WorkerPill::Kind::running, QStringLiteral("%1 läuft").arg(worker.running), kOrange});
    if (worker.queued > 0)
        pills.append({WorkerPill::Kind::queued, QStringLiteral("%1 in Queue").arg(worker.queued), kBlueGrey});
    if (worker.running == 0 && worker.queued == 0)
        pills.append({WorkerPill::Kind::idle, QStringLiteral("idle"), kGreen});
    return pills;
}

} // namespace halvo_ai_kavra_app
