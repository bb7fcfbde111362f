// The coordinator fake's chat-session documents and project files.
#include "testing/fake_coordinator_service.h"

#include "testing/json_reply.h"

#include <QUrlQuery>

namespace testing {

namespace {

// Serves documents pinned to chat topics: as a list for one topic, as markdown or PDF by path, and
// as plain bytes under their project file path. `dispatch` hands `chatDocumentRoute` the segments
// after api/talvik, once `homeRoute` has declined them. The "path" string inside a pinned entry is
// the lookup key, while the topic matters only for the list.
QString pinnedPathOf(const nlohmann::ordered_json &entry)
{
    const auto it = entry.find("path");
    return it != entry.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

ScriptedReply bytesReply(const QByteArray &body, const QByteArray &contentType)
{
    ScriptedReply reply;
    reply.headers.append({QByteArrayLiteral("Content-Type"), contentType});
    reply.body = body;
    return reply;
}

} // namespace

// Nothing is replaced: two pins of one path are both listed, but a lookup by path serves the one
// added first.
void FakeCoordinatorService::pinChatDocument(const QString &topic, const Json &entry, const QByteArray &content)
{
    m_pinnedDocuments.append(PinnedChatDocument{topic, entry, content});
}

std::optional<ScriptedReply> FakeCoordinatorService::chatDocumentRoute(const QStringList &rest,
                                                                      const RecordedRequest &request)
{
    if (request.method != u"GET" || rest.isEmpty())
        return std::nullopt;
    // Searches the pins of all topics. The pointer refers into `m_pinnedDocuments`, so it holds
    // only until that list changes.
    auto byPath = [this](const QString &path) -> const PinnedChatDocument * {
        for (const auto &document : m_pinnedDocuments) {
            if (pinnedPathOf(document.entry) == path)
                return &document;
        }
        return nullptr;
    };
    if (rest.at(0) == u"chat-sessions") {
        if (rest.size() == 3 && rest.at(2) == u"pinned") {
            Json documents = Json::array();
            for (const auto &document : m_pinnedDocuments) {
                if (document.topic == rest.at(1))
                    documents.push_back(document.entry);
            }
            // A topic without pins cannot be told from an unknown one, so both answer 404.
            if (documents.empty())
                return jsonReply(Json{{"detail", "no such chat session"}}, 404);
            return jsonReply(Json{{"documents", documents}});
        }
        // Queries come form-encoded: "+" is a space.
        QString rawQuery = request.rawQuery;
        // Has to happen before parsing, as `QUrlQuery` leaves "+" alone. "a+b.md" becomes
        // "a%20b.md" and decodes to "a b.md", while a real plus arrives as "%2B" and survives.
        rawQuery.replace(u'+', u"%20"_qs);
        const QString path = QUrlQuery(rawQuery).queryItemValue(u"path"_qs, QUrl::FullyDecoded);
        if (rest.size() == 2 && rest.at(1) == u"read") {
            const PinnedChatDocument *document = byPath(path);
            if (!document)
                return jsonReply(Json{{"detail", "not found"}}, 404);
            return jsonReply(Json{{"path", path.toStdString()}, {"markdown", document->content.toStdString()}});
        }
        if (rest.size() == 2 && rest.at(1) == u"pdf") {
            const PinnedChatDocument *document = byPath(path);
            if (!document)
                return jsonReply(Json{{"detail", "not found"}}, 404);
            return bytesReply(document->content, QByteArrayLiteral("application/pdf"));
        }
        return std::nullopt;
    }
    if (rest.at(0) == u"files" && rest.size() > 1) {
        // Pinned documents only; other project files are the project-files
        // store's.
        const PinnedChatDocument *document = byPath(u"/opt/projects/"_qs + rest.mid(1).join(u'/'));
        // files/a/b.pdf looks up "/opt/projects/a/b.pdf". The project-files store has already had
        // its turn in `dispatch`, so a request gets here only when that store gave no answer.
        if (!document)
            return std::nullopt;
        return bytesReply(document->content, QByteArrayLiteral("application/octet-stream"));
    }
    return std::nullopt;
}

} // namespace testing
