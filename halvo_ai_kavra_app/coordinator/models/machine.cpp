/*
 * Converts machines and terminal agents between the coordinator's JSON and plain value types, and
 * reads the session and agent listings. Reading is lenient: a missing member becomes an empty
 * value rather than an error, so callers see blank names instead of failures. The agent listing is
 * read in two passes, first the elements and then the session filled into agents that lack one.
 */
#include "halvo_ai_kavra_app/coordinator/models/machine.h"

namespace halvo_ai_kavra_app {

using halvo_base::Json;
using halvo_base::readString;
using halvo_base::toStdString;

Machine Machine::fromJson(const Json &json)
{
    Machine machine;
    machine.name = readString(json, "name");
    machine.description = readString(json, "description");
    return machine;
}

// The online flag is left out, so a machine written and read back is offline until its health is
// checked again.
Json Machine::toJson() const
{
    Json json = Json::object();
    json["name"] = toStdString(name);
    json["description"] = toStdString(description);
    return json;
}

TmuxAgent TmuxAgent::fromJson(const Json &json)
{
    TmuxAgent agent;
    agent.name = readString(json, "name");
    agent.paneId = readString(json, "pane_id");
    agent.currentCommand = halvo_base::readOptionalString(json, "current_command");
    agent.session = readString(json, "session");
    return agent;
}

Json TmuxAgent::toJson() const
{
    Json json = Json::object();
    json["name"] = toStdString(name);
    json["pane_id"] = toStdString(paneId);
    // Left out rather than written as null or empty, so reading back gives an absent command
    // again.
    if (currentCommand)
        json["current_command"] = toStdString(*currentCommand);
    json["session"] = toStdString(session);
    return json;
}

TmuxAgent TmuxAgent::withSession(const QString &newSession) const
{
    TmuxAgent copy = *this;
    copy.session = newSession;
    return copy;
}

QStringList readSessionNames(const Json &response)
{
    QStringList names;
    const Json sessions = halvo_base::readArray(response, "sessions");
    // Order and duplicates are kept: ["main", {"name": "dev"}, 7, "main"] gives main, dev, main.
    for (const auto &element : sessions) {
        QString name;
        if (element.is_string())
            name = halvo_base::toQString(element.get<std::string>());
        else if (element.is_object())
            name = readString(element, "name");
        if (!name.isEmpty())
            names.append(name);
    }
    return names;
}

QList<TmuxAgent> readAgentListing(const Json &response, const std::optional<QString> &askedSession)
{
    const QString listingSession =
        halvo_base::readOptionalString(response, "session").value_or(askedSession.value_or(QString()));
    QList<TmuxAgent> agents = halvo_base::readList<TmuxAgent>(response, "agents");
    for (auto &agent : agents) {
        if (agent.session.isEmpty())
            agent.session = listingSession;
    }
    return agents;
}

} // namespace halvo_ai_kavra_app
