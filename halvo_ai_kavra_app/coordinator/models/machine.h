#pragma once

#include "halvo_base/json/json_reader.h"

#include <QList>
#include <QString>

#include <optional>

namespace halvo_ai_kavra_app {

// A fleet machine as the coordinator lists it. `online` is not read from the
// listing: the machine state's refresh sets it from the health check.
struct Machine
{
    QString name;
    QString description;
    bool online = false;

    static Machine fromJson(const halvo_base::Json &json);
    halvo_base::Json toJson() const;
    bool operator==(const Machine &) const = default;
};

// One terminal agent: a pane of a session that runs an agent.
struct TmuxAgent
{
    QString name;
    QString paneId;
    std::optional<QString> currentCommand;
    QString session;

    static TmuxAgent fromJson(const halvo_base::Json &json);
    halvo_base::Json toJson() const;
    TmuxAgent withSession(const QString &newSession) const;
    bool operator==(const TmuxAgent &) const = default;
};

struct MachineWithAgents
{
    Machine machine;
    QList<TmuxAgent> agents;
    bool operator==(const MachineWithAgents &) const = default;
};

// The session names of a sessions listing: text elements, and the text
// "name" of object elements; anything else and empty names are dropped.
QStringList readSessionNames(const halvo_base::Json &response);
// The agents of an agents listing. Agents without a session of their own get
// the listing's "session", else `askedSession`, else stay without one.
QList<TmuxAgent> readAgentListing(const halvo_base::Json &response, const std::optional<QString> &askedSession);

} // namespace halvo_ai_kavra_app
