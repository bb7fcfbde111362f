/*
 * Turns the coordinator's artifact index and the project files behind it into records. The index
 * becomes a flat list of shared records, which a second step links into a tree by parent slug.
 * Requirements and iterations come later, for one artifact at a time: its folder is listed,
 * matching files are fetched one after another, and their YAML is parsed on a worker thread. The
 * JSON side is strict and throws on a wrong type, while the YAML side falls back to defaults and
 * drops a file that is no mapping. Slug checks and colour tables complete the model.
 */
#include "halvo_ai_kavra_app/artifacts/models/artifact.h"
#include "kavra_admin/services/kavra_api_exception.h"
#include "halvo_ai_kavra_app/artifacts/models/tree_links.h"

#include "halvo_base/text/slug.h"
#include "halvo_base/text/yaml_document.h"
#include "kavra_admin/services/kavra_api_client.h"

#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;
using halvo_base::Json;

namespace halvo_ai_kavra_app::artifacts {

namespace {

// Stands in for an unknown status or priority; tenantColor returns nothing instead.
constexpr quint32 kArtifactGrey = 0xFF9E9E9E;

// A missing key and a null are the same to the caller, which picks the default. A value such as 7
// throws, and as artifactsFromIndex does not catch it, one bad entry fails the whole index.
std::optional<QString> indexText(const Json &entry, const char *key)
{
    const Json *value = halvo_base::readField(entry, key);
    if (!value || value->is_null())
        return std::nullopt;
    if (!value->is_string())
        throw ArtifactIndexError(std::string("index key \"") + key + "\" is not text");
    return halvo_base::toQString(value->get<std::string>());
}

// The text of a scalar; other nodes in YAML flow form.
std::optional<QString> yamlText(const YAML::Node &map, const char *key)
{
    // The map is const, so looking up a missing key gives an undefined node to test for and does
    // not touch the document.
    const YAML::Node node = map[key];
    if (!node.IsDefined() || node.IsNull())
        return std::nullopt;
    // The scalar's text is taken without regard to its type: `priority: 1` gives "1", where
    // indexText would throw for a JSON number.
    if (node.IsScalar())
        return QString::fromStdString(node.Scalar());
    // A list written over several lines comes out on one, as in "[a, b]".
    YAML::Emitter out;
    out << YAML::Flow << node;
    return QString::fromStdString(out.c_str());
}

// Text that is no YAML and a document that is a list or a scalar end in the same empty result.
// Exceptions other than YAML::Exception pass through to the caller.
std::optional<YAML::Node> yamlMapping(const QString &text)
{
    try {
        YAML::Node document = halvo_base::loadBoundedYaml(text.toStdString());
        if (document.IsMap())
            return document;
    } catch (const YAML::Exception &) {
    }
    return std::nullopt;
}

// The text "name" of a listing entry of the wanted type; none for other
// types; throws for a wanted entry without a text name.
std::optional<QString> listedName(const Json &entry, const char *type)
{
    const Json *kind = halvo_base::readField(entry, "type");
    if (!kind || !kind->is_string() || kind->get<std::string>() != type)
        return std::nullopt;
    // Reached for the wanted type alone, so a nameless folder does not break a search for files.
    const Json *name = halvo_base::readField(entry, "name");
    if (!name || !name->is_string())
        throw ArtifactIndexError("a listing entry has no text name");
    return halvo_base::toQString(name->get<std::string>());
}

} // namespace

QList<ArtifactRef> artifactsFromIndex(const Json &index)
{
    QList<ArtifactRef> artifacts;
    const Json *list = halvo_base::readField(index, "artifacts");
    if (!list || list->is_null())
        return artifacts;
    if (!list->is_array())
        throw ArtifactIndexError("\"artifacts\" is not a list");
    for (const Json &entry : *list) {
        if (!entry.is_object())
            continue;
        auto artifact = std::make_shared<Artifact>();
        // Kept as an optional because the title falls back to it: an entry with just the slug "a"
        // gets the title "a", and an entry with neither gets "?".
        const std::optional<QString> slug = indexText(entry, "slug");
        artifact->tenant = indexText(entry, "tenant").value_or(u"?"_s);
        artifact->slug = slug.value_or(u"?"_s);
        artifact->title = indexText(entry, "title").value_or(slug.value_or(u"?"_s));
        artifact->description = indexText(entry, "description");
        artifact->state = indexText(entry, "state").value_or(u"?"_s);
        artifact->implementationStatus = indexText(entry, "implementation_status");
        artifact->parent = indexText(entry, "parent_of");
        artifacts.append(std::move(artifact));
    }
    return artifacts;
}

// Works on the shared records themselves: the links go into their children lists, and the map and
// the roots refer to the same objects as the list passed in.
ArtifactTree assembleArtifactTree(const QList<ArtifactRef> &artifacts)
{
    ArtifactTree tree;
    // The map has to be complete before linking starts, as a child may stand before its parent in
    // the index. With two records of slug "x", a child that names "x" is given the later one.
    for (const ArtifactRef &artifact : artifacts)
        tree.bySlug.insert(artifact->slug, artifact);
    // value() returns a null reference for an unknown slug, which counts as having no parent. The
    // lambda borrows the tree and is used during this call.
    tree.roots = linkChildrenWithoutLoops(artifacts, [&tree](const Artifact &artifact) {
        return artifact.parent ? tree.bySlug.value(*artifact.parent) : ArtifactRef();
    });
    return tree;
}

bool isRequirementFileName(const QString &name)
{
    // Built once and then shared. "R1.yaml" and "R007.yaml" match; "r1.yaml", "R1.yml" and
    // "R.yaml" do not.
    static const QRegularExpression pattern(u"^R\\d+\\.yaml$"_s);
    return pattern.match(name).hasMatch();
}

// An empty mapping is still a requirement: from "R12.yaml" it gets the id "R12", an empty
// statement, priority "P2" and status "open". The last two repeat the defaults of the struct; keep
// them equal.
std::optional<Requirement> requirementFromYaml(const QString &fileName, const QString &text)
{
    const std::optional<YAML::Node> map = yamlMapping(text);
    if (!map)
        return std::nullopt;
    Requirement requirement;
    requirement.id = yamlText(*map, "id").value_or(fileName.section(u'.', 0, 0));
    requirement.statement = yamlText(*map, "statement").value_or(QString());
    requirement.priority = yamlText(*map, "priority").value_or(u"P2"_s);
    requirement.status = yamlText(*map, "status").value_or(u"open"_s);
    return requirement;
}

std::optional<Iteration> iterationFromYaml(const QString &folder, const QString &text)
{
    const std::optional<YAML::Node> map = yamlMapping(text);
    if (!map)
        return std::nullopt;
    return Iteration{yamlText(*map, "id").value_or(folder), yamlText(*map, "title").value_or(folder),
                     yamlText(*map, "state").value_or(u"?"_s)};
}

// Text order, not number order: "R10" comes before "R2". Records equal in both fields keep the
// order in which they were read.
void sortRequirements(QList<Requirement> &requirements)
{
    std::stable_sort(requirements.begin(), requirements.end(), [](const Requirement &a, const Requirement &b) {
        if (a.priority != b.priority)
            return a.priority < b.priority;
        return a.id < b.id;
    });
}

// Project files are read on a worker: they may be large or hostile. (Outside
// the coroutines: GCC 12 destroys a lambda's captures twice in a coroutine
// frame.)
static QFuture<std::optional<Requirement>> requirementOnWorker(QString fileName, QString text)
{
    // Both strings are captured by copy, so the task owns what it reads, whatever becomes of the
    // caller meanwhile.
    return QtConcurrent::run([fileName, text] { return requirementFromYaml(fileName, text); });
}

static QFuture<std::optional<Iteration>> iterationOnWorker(QString folder, QString text)
{
    // Captures copies for the same reason as requirementOnWorker.
    return QtConcurrent::run([folder, text] { return iterationFromYaml(folder, text); });
}

// A folder that is not there (the coordinator answers so) holds nothing;
// every other failure of a listing is a failure of the load.
static bool isMissingFolder(const kavra_admin::KavraApiException &error)
{
    return error.saysNotThere();
}

// The client is taken by value here and in the other loaders: the coroutine frame then holds a
// share in it across each suspension, where a reference could dangle.
QCoro::Task<QList<ArtifactRef>> loadAllArtifacts(std::shared_ptr<const kavra_admin::KavraApiClient> client)
{
    const Json index = co_await client->getArtifactsIndex();
    co_return artifactsFromIndex(index);
}

// The try block covers the listing alone. An exception while a file is fetched or parsed ends the
// whole load, whereas an empty result skips that file.
QCoro::Task<QList<Requirement>> loadRequirements(std::shared_ptr<const kavra_admin::KavraApiClient> client,
                                                 QString tenant, QString slug)
{
    const QString folder = tenant + u"/artifacts/"_s + slug + u"/requirements"_s;
    QList<Json> entries;
    try {
        entries = co_await client->listProjectFiles(folder);
    } catch (const kavra_admin::KavraApiException &error) {
        // The bare throw passes on the original exception with its type and details.
        if (!isMissingFolder(error))
            throw;
        co_return QList<Requirement>{};
    }
    QList<Requirement> requirements;
    for (const Json &entry : entries) {
        const std::optional<QString> name = listedName(entry, "file");
        // listedName comes first and can throw; the name pattern then drops other files in the
        // folder.
        if (!name || !isRequirementFileName(*name))
            continue;
        // Files are awaited one by one, so the time taken grows with their number.
        const std::optional<QString> text = co_await client->readListedProjectFile(folder + u'/' + *name);
        if (!text)
            continue;
        // A file that does not read as a requirement is skipped.
        QFuture<std::optional<Requirement>> reading = requirementOnWorker(*name, *text);
        if (std::optional<Requirement> requirement = co_await reading)
            requirements.append(std::move(*requirement));
    }
    // Sorted once at the end, after the skipped files have dropped out.
    sortRequirements(requirements);
    co_return requirements;
}

// Like loadRequirements, but the entries wanted are folders, and the text comes from a fixed file
// name inside them: for the folder "i1" it reads
// "<tenant>/artifacts/<slug>/iterations/i1/iteration.yaml". There is no check on the folder's
// name.
QCoro::Task<QList<Iteration>> loadIterations(std::shared_ptr<const kavra_admin::KavraApiClient> client,
                                             QString tenant, QString slug)
{
    const QString folder = tenant + u"/artifacts/"_s + slug + u"/iterations"_s;
    QList<Json> entries;
    try {
        entries = co_await client->listProjectFiles(folder);
    } catch (const kavra_admin::KavraApiException &error) {
        if (!isMissingFolder(error))
            throw;
        co_return QList<Iteration>{};
    }
    QList<Iteration> iterations;
    for (const Json &entry : entries) {
        const std::optional<QString> name = listedName(entry, "dir");
        if (!name)
            continue;
        const std::optional<QString> text =
            co_await client->readListedProjectFile(folder + u'/' + *name + u"/iteration.yaml"_s);
        if (!text)
            continue;
        // A folder whose file does not read as an iteration is skipped.
        QFuture<std::optional<Iteration>> reading = iterationOnWorker(*name, *text);
        if (std::optional<Iteration> iteration = co_await reading)
            iterations.append(std::move(*iteration));
    }
    // Not sorted, unlike the requirements: iterations keep the order of the listing.
    co_return iterations;
}

// The iterations are requested after the requirements have arrived, and a failure of either gives
// no record at all. The artifact is a copy, so the record in the tree keeps its own lists.
QCoro::Task<Artifact> loadArtifactDetail(std::shared_ptr<const kavra_admin::KavraApiClient> client, Artifact artifact)
{
    QList<Requirement> requirements = co_await loadRequirements(client, artifact.tenant, artifact.slug);
    QList<Iteration> iterations = co_await loadIterations(client, artifact.tenant, artifact.slug);
    Artifact detail = artifact;
    detail.requirements = std::move(requirements);
    detail.iterations = std::move(iterations);
    // The copy brought along references to the tree's child records; clearing them leaves the
    // detail without links into the tree.
    detail.children.clear();
    co_return detail;
}

QString autoSlugify(const QString &text)
{
    return halvo_base::slugOf(text);
}

bool isValidSlug(const QString &slug)
{
    static const QRegularExpression pattern(u"^[a-z0-9][a-z0-9-]*$"_s);
    // A trimmed copy is tested: " my-app " passes, while the caller's text keeps its blanks. "a-"
    // passes too, but "-a" and an empty text fail, as the first character must be a letter or
    // digit.
    return pattern.match(slug.trimmed()).hasMatch();
}

// The lookup is exact and case-sensitive. An unknown tenant gives an empty result, so the caller
// can tell it from a listed colour.
std::optional<quint32> tenantColor(const QString &tenant)
{
    static const QHash<QString, quint32> colors{{u"halvo"_s, 0xFF1A3A5C},   {u"drovani"_s, 0xFF7C3AED},
                                             {u"quenlo"_s, 0xFF0891B2},  {u"velmora"_s, 0xFFEA580C},
                                             {u"tarvek-r-olund"_s, 0xFF65A30D}, {u"altrevo"_s, 0xFFBE185D}};
    const auto found = colors.constFind(tenant);
    if (found == colors.constEnd())
        return std::nullopt;
    return *found;
}

quint32 implementationStatusColor(const std::optional<QString> &status)
{
    static const QHash<QString, quint32> colors{{u"idea"_s, 0xFFCA8A04},
                                             {u"partial"_s, 0xFF7C3AED},
                                             {u"implemented"_s, 0xFF15803D},
                                             {u"deprecated"_s, 0xFF6B7280}};
    // A missing status and an unknown one look the same.
    return status ? colors.value(*status, kArtifactGrey) : kArtifactGrey;
}

// goalPriorityColor uses this table as well, so a change here recolours goals too.
quint32 requirementPriorityColor(const QString &priority)
{
    static const QHash<QString, quint32> colors{
        {u"P1"_s, 0xFFDC2626}, {u"P2"_s, 0xFFCA8A04}, {u"P3"_s, 0xFF6B7280}, {u"P4"_s, 0xFF9CA3AF}};
    return colors.value(priority, kArtifactGrey);
}

} // namespace halvo_ai_kavra_app::artifacts
