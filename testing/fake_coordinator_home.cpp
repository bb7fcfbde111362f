// The coordinator fake's workstreams and knowledge packs.
#include "testing/fake_coordinator_service.h"

#include "testing/json_reply.h"

#include <QDateTime>

namespace testing {

namespace {

// Serves the active workstreams and the knowledge packs, and lets a pack be regenerated.
// `homeRoute` gets the path segments after api/talvik and answers `std::nullopt` for what it does
// not know, so `dispatch` can try the next route. Packs and their snapshots are kept apart: a
// snapshot is found by "slug/version", and a regeneration updates the pack and adds a snapshot in
// one step.
std::string homeText(const QString &text)
{
    return text.toStdString();
}

// Prefers "slug" and falls back to "id" when "slug" is missing or not a string. Storing and
// looking up snapshots both depend on this choice.
QString packSlugOf(const nlohmann::ordered_json &pack)
{
    for (const char *key : {"slug", "id"}) {
        const auto it = pack.find(key);
        if (it != pack.end() && it->is_string())
            return QString::fromStdString(it->get<std::string>());
    }
    return {};
}

} // namespace

void FakeCoordinatorService::addWorkstream(const Json &workstream)
{
    m_workstreams.append(workstream);
}

// The snapshot is kept only if the pack has a string at generated.version. A pack "ops" at "v3"
// stores it under "ops/v3"; without a version the markdown is dropped.
void FakeCoordinatorService::addKnowledgePack(const Json &pack, const QString &snapshotMarkdown)
{
    m_packs.append(pack);
    const auto generated = pack.find("generated");
    if (generated != pack.end() && generated->is_object() && generated->contains("version")
        && (*generated)["version"].is_string()) {
        m_packSnapshots.insert(packSlugOf(pack) + u'/' + QString::fromStdString((*generated)["version"].get<std::string>()),
                               snapshotMarkdown);
    }
}

std::optional<ScriptedReply> FakeCoordinatorService::homeRoute(const QStringList &rest, const RecordedRequest &request)
{
    const bool get = request.method == u"GET";
    if (get && rest == QStringList{u"workstreams"_qs, u"active"_qs}) {
        bool ok = false;
        const int limit = request.query().queryItemValue(u"limit"_qs).toInt(&ok);
        Json list = Json::array();
        for (const auto &entry : m_workstreams) {
            // The limit applies only when it parses as a number.
            if (ok && int(list.size()) >= limit)
                break;
            list.push_back(entry);
        }
        return jsonReply(Json{{"workstreams", list}});
    }
    if (rest.isEmpty() || rest.first() != u"knowledge-packs")
        return std::nullopt;
    if (get && rest.size() == 1) {
        Json list = Json::array();
        for (const auto &pack : m_packs)
            list.push_back(pack);
        return jsonReply(Json{{"knowledge_packs", list}});
    }
    // `value()` gives an empty string when there is no second segment, as for a POST to the bare
    // collection, where `at()` would be out of range.
    const QString slug = rest.value(1);
    // The iterator is mutable because a regeneration writes into the stored pack.
    auto pack = std::find_if(m_packs.begin(), m_packs.end(), [&](const Json &p) { return packSlugOf(p) == slug; });
    if (pack == m_packs.end())
        return jsonReply(Json{{"error", "unknown pack"}}, 404);
    if (get && rest.size() == 2)
        return jsonReply(*pack);
    if (request.method == u"POST" && rest.size() == 3 && rest.at(2) == u"regenerate") {
        // Checked before anything changes, so a refused request is not counted and leaves the
        // version alone.
        if (request.query().queryItemValue(u"audience"_qs) != u"default")
            return jsonReply(Json{{"error", "audience required"}}, 400);
        ++m_packRegenerations;
        int number = 0;
        const auto generated = pack->find("generated");
        // Drops the leading letter and reads the rest: "v3" gives 3 and the new version is "v4".
        // Text that is not a number gives 0, and so does a pack never generated, which makes the
        // next version "v1".
        if (generated != pack->end() && generated->is_object() && (*generated)["version"].is_string())
            number = QString::fromStdString((*generated)["version"].get<std::string>()).mid(1).toInt();
        const QString version = u"v"_qs + QString::number(number + 1);
        const QString at = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
        (*pack)["generated"] = Json{{"version", homeText(version)}, {"generated_at", homeText(at)}};
        const QString title = pack->contains("title") && (*pack)["title"].is_string()
            ? QString::fromStdString((*pack)["title"].get<std::string>())
            : slug;
        // The new version has its own key, so snapshots of earlier versions stay readable.
        m_packSnapshots.insert(slug + u'/' + version, u"# "_qs + title + u"\n\nSnapshot "_qs + version + u".\n"_qs);
        return jsonReply(Json{{"slug", homeText(slug)}, {"version", homeText(version)}});
    }
    if (get && rest.size() == 4 && rest.at(2) == u"snapshots") {
        const auto it = m_packSnapshots.constFind(slug + u'/' + rest.at(3));
        if (it == m_packSnapshots.cend())
            return ScriptedReply::text("snapshot not found", 404);
        return ScriptedReply::text(it->toUtf8());
    }
    return std::nullopt;
}

} // namespace testing
