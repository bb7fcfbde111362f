/*
 * Turns the bundled navigation JSON into a snapshot with one locally built to-do node added. The
 * loader registers the resources, reads and parses the file, patches the JSON tree and then
 * converts it. Patching comes before conversion, so the added node is parsed like the shipped
 * ones. Errors thrown while patching or converting end in the loader's catch block, which logs
 * them and falls through to the empty snapshot.
 */
#include "halvo_ai_kavra_app/startup/nav_snapshot_loader.h"

#include "halvo_log/services/global_error_handlers.h"

#include <QDebug>
#include <QFile>

// The asset lives in a static library: its resources are registered by hand.
static void registerAssets()
{
    // Stays outside any namespace because the macro declares an external function that must
    // resolve at global scope.
    Q_INIT_RESOURCE(assets);
}

namespace halvo_ai_kavra_app {

using halvo_pluggable_ui::FormatError;
using halvo_pluggable_ui::Json;
using halvo_pluggable_ui::NavSnapshot;

namespace {

Json localTodosNode()
{
    Json entry = Json::object();
    entry["id"] = "todos-root";
    entry["label"] = "Todos";
    entry["route"] = "/todos";
    Json tile = Json::object();
    tile["icon"] = "check_circle_outline";
    tile["accent"] = "#4CAF50";
    tile["summary"] = "solo-bench todos";
    Json ui = Json::object();
    ui["plugin"] = "todos";
    ui["group"] = "AI Kavra";
    ui["tile"] = tile;
    ui["entries"] = Json::array({entry});
    Json node = Json::object();
    node["id"] = kLocalTodosArtefactId;
    node["kind"] = "artefact";
    node["label"] = "Todos";
    node["parentId"] = "tenant:tarvek-r-olund";
    // Keep this flag and the count below in step: the node is a leaf.
    node["hasChildren"] = false;
    node["childrenCount"] = 0;
    node["sortKey"] = "todos";
    node["domain"] = "operate";
    node["ui"] = ui;
    return node;
}

} // namespace

void injectLocalArtefacts(Json &document)
{
    if (!document.is_object())
        return;
    const auto data = document.find("data");
    if (data == document.end())
        return;
    if (!data->is_object())
        throw FormatError(u"data: expected an object"_qs);
    const auto nodes = data->find("nodes");
    if (nodes == data->end())
        return;
    if (!nodes->is_array())
        throw FormatError(u"data.nodes: expected a list"_qs);
    // The scan stops at the first match, so entries after it are not checked. The append waits
    // until the loop is over, since growing the array would invalidate its iterators. With three
    // other nodes the list grows to four; a second call finds the id and leaves four.
    for (const Json &node : *nodes) {
        if (!node.is_object())
            throw FormatError(u"data.nodes: expected a list of objects"_qs);
        const auto id = node.find("id");
        if (id != node.end() && id->is_string() && *id == kLocalTodosArtefactId)
            return;
    }
    nodes->push_back(localTodosNode());
}

// Nothing in here suspends, so the file is read and parsed on the calling thread before the task
// is handed back.
QCoro::Task<NavSnapshot> loadBundledSnapshot(QString path)
{
    // A function-local static runs the registration once, on the first call, even with several
    // threads, and before the file is opened.
    static const bool registered = (registerAssets(), true);
    Q_UNUSED(registered);
    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(path.toStdString() + ": " + file.errorString().toStdString());
        std::optional<Json> document = halvo_base::parseJson(file.readAll());
        // Stricter than the patch step, which silently accepts a root that is no object; here that
        // counts as a failed load.
        if (!document || !document->is_object())
            throw FormatError(u"snapshot: expected a JSON object"_qs);
        injectLocalArtefacts(*document);
        co_return NavSnapshot::fromJson(*document);
    } catch (const std::exception &error) {
        qDebug().noquote() << u"bundled snapshot load failed: "_qs + QString::fromUtf8(error.what()) + u"\n"_qs
                                  + halvo_log::captureStackTrace();
    }
    co_return NavSnapshot::empty();
}

PatchedAssetNavSource::PatchedAssetNavSource(QString path)
    : m_path(std::move(path))
{
}

QCoro::Task<NavSnapshot> PatchedAssetNavSource::load()
{
    // Nothing is cached: each call reads and patches the file afresh.
    return loadBundledSnapshot(m_path);
}

} // namespace halvo_ai_kavra_app
