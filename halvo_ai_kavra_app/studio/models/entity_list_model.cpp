/*
 * Loads a layer's entities from the coordinator's project files and turns each YAML text into a
 * list entry. loadEntityList walks the directory listing, awaits each file's text and hands it to
 * a worker, where entityListEntryFromYaml parses it by way of parseYamlDocument and the recursive
 * yamlToJson. Failures in a text travel as EntityYamlError or another exception up to the worker
 * function, which turns them into an empty result, so one bad file costs only its own entry. The
 * finished list is sorted once at the end.
 */
#include "halvo_ai_kavra_app/studio/models/entity_list_model.h"

#include "halvo_ai_kavra_app/studio/models/studio_model.h"
#include "halvo_base/text/yaml_document.h"
#include "halvo_base/text/yaml_scalars.h"
#include "kavra_admin/services/kavra_api_client.h"

#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace halvo_ai_kavra_app::studio {

using halvo_base::Json;

namespace {

enum class PlainKind { text, null, boolean, integer, real };

// Only the member that `kind` names holds a reading; the others keep their defaults, so `kind`
// must be checked first.
struct TypedScalar
{
    PlainKind kind = PlainKind::text;
    bool flag = false;
    qint64 integer = 0;
    double real = 0;
};

// The core schema's reading of a plain scalar's text.
TypedScalar typedPlainScalar(const std::string &raw)
{
    TypedScalar out;
    // Only these first characters can start a null, a boolean or a number;
    // every other plain scalar is text without further looking.
    const char first = raw.empty() ? '\0' : raw.front();
    // The test for empty text must come first, because strchr also finds the terminating '\0'.
    // "hello" returns here as text, while "nope" passes and has to fail the checks below.
    if (!raw.empty() && !std::strchr("~nNtTfF+-.0123456789", first))
        return out;
    const QString text = QString::fromStdString(raw);
    if (halvo_base::isYamlCoreNull(text)) {
        out.kind = PlainKind::null;
    } else if (const auto flag = halvo_base::yamlCoreBool(text)) {
        out.kind = PlainKind::boolean;
        out.flag = *flag;
    } else if (const auto integer = halvo_base::yamlCoreInt(text)) {
        // Integers are tried before reals, so a text that both readers accept, such as "12", stays
        // an integer.
        out.kind = PlainKind::integer;
        out.integer = *integer;
    } else if (const auto real = halvo_base::yamlCoreReal(text)) {
        out.kind = PlainKind::real;
        out.real = *real;
    }
    return out;
}

// The tag decides how far the typed reading counts: a quoted "12" stays text, a plain 12 becomes a
// number, and an explicit standard tag demands a fitting value or throws.
Json scalarToJson(const YAML::Node &node)
{
    const std::string &tag = node.Tag();
    // Quoted scalars carry "!", plain ones "?"; an explicit tag names a type.
    if (tag == "!" || tag == "tag:yaml.org,2002:str")
        return node.Scalar();
    TypedScalar typed = typedPlainScalar(node.Scalar());
    if (tag == "?") {
        switch (typed.kind) {
        case PlainKind::null:
            return nullptr;
        case PlainKind::boolean:
            return typed.flag;
        case PlainKind::integer:
            return typed.integer;
        case PlainKind::real:
            // JSON has no infinity and no NaN, so such a value keeps its source text.
            return std::isfinite(typed.real) ? Json(typed.real) : Json(node.Scalar());
        case PlainKind::text:
            return node.Scalar();
        }
    }
    if (tag == "tag:yaml.org,2002:int" && typed.kind == PlainKind::integer)
        return typed.integer;
    // A whole number is accepted under the float tag and widened, so "!!float 3" gives 3.0.
    if (tag == "tag:yaml.org,2002:float" && (typed.kind == PlainKind::real || typed.kind == PlainKind::integer))
        return typed.kind == PlainKind::integer ? double(typed.integer) : typed.real;
    if (tag == "tag:yaml.org,2002:bool" && typed.kind == PlainKind::boolean)
        return typed.flag;
    if (tag == "tag:yaml.org,2002:null")
        return nullptr;
    // Reached when a standard tag matched none of the cases above, for example "!!int abc". Tags
    // outside this namespace fall through and leave the scalar as text.
    if (tag.rfind("tag:yaml.org,2002:", 0) == 0 && tag != "tag:yaml.org,2002:str")
        throw EntityYamlError("scalar does not fit its tag " + tag);
    return node.Scalar();
}

Json yamlToJson(const YAML::Node &node)
{
    switch (node.Type()) {
    case YAML::NodeType::Null:
        return nullptr;
    case YAML::NodeType::Scalar:
        return scalarToJson(node);
    case YAML::NodeType::Sequence: {
        Json list = Json::array();
        for (const auto &element : node)
            list.push_back(yamlToJson(element));
        return list;
    }
    case YAML::NodeType::Map: {
        Json map = Json::object();
        for (const auto &entry : node) {
            // Keys are typed like values, so a plain key 1 becomes an integer and is refused,
            // while a quoted "1" is accepted. A list or mapping as key becomes null here and is
            // refused by the same check.
            const Json key = entry.first.IsScalar() ? scalarToJson(entry.first) : Json();
            if (!key.is_string())
                throw EntityYamlError("mapping key is not text");
            map[key.get<std::string>()] = yamlToJson(entry.second);
        }
        return map;
    }
    default:
        return nullptr;
    }
}

// Missing and null both give nullopt, but an empty text counts as present.
std::optional<QString> entityTextField(const Json &data, const char *key)
{
    const auto it = data.find(key);
    if (it == data.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw EntityYamlError(std::string("\"") + key + "\" is not text");
    return halvo_base::toQString(it->get<std::string>());
}

} // namespace

// Read on a worker: a project file may be large or hostile. (Outside the
// coroutine: GCC 12 destroys a lambda's captures twice in a coroutine frame.)
static QFuture<std::optional<EntityListEntry>> entityOnWorker(QString slug, std::string yaml)
{
    // Both texts are captured by value, since the lambda runs on another thread and may outlive
    // this call.
    return QtConcurrent::run([slug, yaml]() -> std::optional<EntityListEntry> {
        try {
            return entityListEntryFromYaml(slug, yaml);
        } catch (const std::exception &) {
            return std::nullopt;
        }
    });
}

// Parser errors are rewrapped so that callers meet one type; an EntityYamlError from yamlToJson
// passes through the catch unchanged.
Json parseYamlDocument(const std::string &text)
{
    try {
        return yamlToJson(halvo_base::loadBoundedYaml(text));
    } catch (const YAML::Exception &error) {
        throw EntityYamlError(error.what());
    }
}

EntityListEntry entityListEntryFromYaml(const QString &slug, const std::string &yaml)
{
    Json data = parseYamlDocument(yaml);
    if (!data.is_object())
        throw EntityYamlError("the document is not a mapping");
    EntityListEntry entry;
    entry.name = slug;
    entry.title = entityTextField(data, "title").value_or(slug);
    entry.description = entityTextField(data, "description");
    // The first of these keys with a non-null value wins. With "status" null and "state" set to
    // "active" the status is "active"; a "maturity" of 3 would become the text "3".
    for (const char *key : {"status", "state", "maturity"}) {
        const auto it = data.find(key);
        if (it != data.end() && !it->is_null()) {
            entry.status = jsonTextForm(*it);
            break;
        }
    }
    // Moved last, because the title, description and status above are read from `data`.
    entry.data = std::move(data);
    return entry;
}

void sortEntityList(QList<EntityListEntry> &entries)
{
    std::stable_sort(entries.begin(), entries.end(), [](const EntityListEntry &a, const EntityListEntry &b) {
        return QStringView(a.title).compare(QStringView(b.title), Qt::CaseSensitive) < 0;
    });
}

// The parameters are taken by value because the coroutine outlives the caller's expression; the
// shared pointer keeps the client alive across every co_await.
QCoro::Task<QList<EntityListEntry>> loadEntityList(std::shared_ptr<const kavra_admin::KavraApiClient> client,
                                                   QString tenant, QString dir, QString fileName)
{
    const QString base = tenant + u'/' + dir;
    QList<Json> listing;
    try {
        listing = co_await client->listProjectFiles(base);
    } catch (const kavra_admin::KavraApiException &error) {
        // A folder the coordinator says is not there holds nothing.
        if (!error.saysNotThere())
            throw;
        co_return QList<EntityListEntry>{};
    }
    QList<EntityListEntry> entries;
    for (const Json &item : listing) {
        // The object check must stand first: value() throws on anything that is no object.
        if (!item.is_object() || item.value("type", Json()) != Json("dir"))
            continue;
        const auto name = item.find("name");
        if (name == item.end() || !name->is_string())
            continue;
        const QString slug = halvo_base::toQString(name->get<std::string>());
        QString file = fileName;
        // With "<slug>.yaml" and the directory "a" the file is "<base>/a/a.yaml"; a fixed name
        // such as "goal.yaml" is left as it is.
        file.replace(u"<slug>"_qs, slug);
        // One after another: each read waits for the one before. A read that
        // fails fails the list; an entity whose file does not read as one is
        // left out, the others still show.
        const std::optional<QString> text = co_await client->readListedProjectFile(base + u'/' + slug + u'/' + file);
        if (!text)
            continue;
        QFuture<std::optional<EntityListEntry>> reading = entityOnWorker(slug, text->toStdString());
        std::optional<EntityListEntry> entry = co_await reading;
        if (entry)
            entries.append(std::move(*entry));
    }
    sortEntityList(entries);
    co_return entries;
}

} // namespace halvo_ai_kavra_app::studio
