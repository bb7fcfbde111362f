#pragma once

#include "halvo_base/json/json_reader.h"

#include <QList>
#include <QString>

#include <optional>

namespace kavra_admin {

// One process listening on a port of a machine's preview pool.
struct PreviewPortListener
{
    int port = 0;
    int slot = 0;
    QString hostname;
    QString url;
    qint64 pid = 0;
    QString command;
    QString user;
    std::optional<QString> title;
    std::optional<QString> sourcePath;
    std::optional<QString> mime;
    // ISO 8601 texts as the machine reports them.
    std::optional<QString> startedAt;
    std::optional<QString> expiresAt;
    std::optional<QString> rendererHint;

    // The last segment of the source path; nothing when there is no path.
    std::optional<QString> sourceFilename() const;

    static PreviewPortListener fromJson(const halvo_base::Json &json);
    halvo_base::Json toJson() const;

    bool operator==(const PreviewPortListener &) const = default;
};

// The preview-port pool of one machine and what listens on it.
struct PreviewPortsSnapshot
{
    int poolFirst = 0;
    int poolLast = 0;
    QList<PreviewPortListener> listeners;

    static PreviewPortsSnapshot fromJson(const halvo_base::Json &json);
    halvo_base::Json toJson() const;

    bool operator==(const PreviewPortsSnapshot &) const = default;
};

} // namespace kavra_admin
