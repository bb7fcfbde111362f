#pragma once

#include "halvo_base/json/json_reader.h"

#include <QtGlobal>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace halvo_ai_kavra_app {

// A named bundle of knowledge the coordinator generates into versioned
// markdown snapshots. Read only from the coordinator's records.
struct KnowledgePack
{
    QString slug;  // "slug", else "id"
    QString title; // "title", else "slug" (never "id")
    QString scope;
    std::optional<QString> description;
    QList<halvo_base::Json> layers;
    QList<halvo_base::Json> sources;
    std::optional<QString> version;      // of the current snapshot
    std::optional<QDateTime> generatedAt; // of the current snapshot

    // Throws HomeRecordFormatError when a text member is not a text or
    // "layers", "sources" or "generated" has the wrong shape.
    static KnowledgePack fromJson(const halvo_base::Json &json);
};

// The colour (ARGB) of a scope ("personal", "project", "theme", "task"; grey else).
quint32 knowledgePackScopeColor(const QString &scope);
// "Layer → pack: …", "Layer → artifact: … (full)" / " [a, b]", "Layer: …".
QString describeKnowledgePackLayer(const halvo_base::Json &layer);
// "Source: …", "Requirements from: …", "Decisions from: …".
QString describeKnowledgePackSource(const halvo_base::Json &source);
// "<base>/<slug>/<version or v1>"; a trailing slash of the base is not doubled.
QString knowledgePackShareLink(const QString &baseUrl, const KnowledgePack &pack);

} // namespace halvo_ai_kavra_app
