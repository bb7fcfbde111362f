#pragma once

#include "halvo_base/json/json_reader.h"

#include <QList>
#include <QtGlobal>
#include <QString>

namespace halvo_ai_kavra_app {

// One delegated job of a worker session.
struct WorkerJob
{
    QString status;
    QString description;

    static WorkerJob fromJson(const halvo_base::Json &json);
};

// One worker session of the coordinator's queue: its running and queued
// jobs (numbers truncated towards zero) and the jobs themselves.
struct WorkerInfo
{
    QString session = QStringLiteral("?");
    qint64 running = 0;
    qint64 queued = 0;
    QList<WorkerJob> jobs;

    static WorkerInfo fromJson(const halvo_base::Json &json);
    // The session of the coordinator itself (a hub icon, not a robot).
    bool isCoordination() const { return session.startsWith(QStringLiteral("coordination")); }
};

// The colour of a job status: running orange, pending blue grey, completed
// green, failed red, anything else grey.
quint32 workerStatusColor(const QString &status);

// A small label of a worker card: icon name, text and colour.
struct WorkerPill
{
    enum class Kind { running, queued, idle };
    Kind kind;
    QString text;
    quint32 color;
};

// "<n> läuft" while jobs run, "<n> in Queue" while jobs wait, "idle" when
// both counts are exactly 0; negative counts give no pill.
QList<WorkerPill> workerPills(const WorkerInfo &worker);

} // namespace halvo_ai_kavra_app
