#include "halvo_pluggable_ui/artefacts/nav_snapshot.h"

#include <cmath>
#include <limits>

namespace halvo_pluggable_ui {

using halvo_base::toQString;

FormatError::FormatError(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

int BadgeCounts::byField(const QString &name) const
{
    if (name == u"openBugs")
        return openBugs;
    if (name == u"openChanges")
        return openChanges;
    if (name == u"openFeatures")
        return openFeatures;
    if (name == u"inProgress")
        return inProgress;
    return 0;
}

namespace {

// Strict reading of one object, naming the offending member by its path.
class Reader
{
public:
    Reader(const Json &object, QString path)
        : m_object(object)
        , m_path(std::move(path))
    {
    }

    const Json *field(const char *key) const
    {
        const auto it = m_object.find(key);
        return it == m_object.end() || it->is_null() ? nullptr : &*it;
    }

    QString pathOf(const char *key) const { return m_path.isEmpty() ? QString::fromLatin1(key) : m_path + u'.' + QString::fromLatin1(key); }

    [[noreturn]] void fail(const char *key, const char *expected) const
    {
        throw FormatError(pathOf(key) + u": expected "_qs + QString::fromLatin1(expected));
    }

    QString requiredString(const char *key) const
    {
        const Json *value = field(key);
        if (!value || !value->is_string())
            fail(key, "a string");
        return toQString(value->get<std::string>());
    }

    std::optional<QString> optionalString(const char *key) const
    {
        const Json *value = field(key);
        if (!value)
            return std::nullopt;
        if (!value->is_string())
            fail(key, "a string or null");
        return toQString(value->get<std::string>());
    }

    // An object member, or nothing when it is missing or holds another type.
    const Json *objectIfAny(const char *key) const
    {
        const Json *value = field(key);
        return value && value->is_object() ? value : nullptr;
    }

    // An array member or null; null and missing give an empty array.
    const Json &arrayOrNull(const char *key) const
    {
        static const Json none = Json::array();
        return containerOrNull(key, &Json::is_array, none, "an array or null");
    }

    // An object member or null; null and missing give an empty object.
    const Json &objectOrNull(const char *key) const
    {
        static const Json none = Json::object();
        return containerOrNull(key, &Json::is_object, none, "an object or null");
    }

    QStringList stringListOrNull(const char *key) const
    {
        QStringList out;
        const Json &list = arrayOrNull(key);
        for (size_t i = 0; i < list.size(); ++i) {
            if (!list[i].is_string())
                throw FormatError(pathOf(key) + u'[' + QString::number(i) + u"]: expected a string"_qs);
            out.append(toQString(list[i].get<std::string>()));
        }
        return out;
    }

    // A count: a number, truncated to a whole number, or null (0).
    int count(const char *key) const
    {
        const Json *value = field(key);
        if (!value)
            return 0;
        if (!value->is_number())
            fail(key, "a number or null");
        const double number = std::trunc(value->get<double>());
        constexpr double lo = std::numeric_limits<int>::min();
        constexpr double hi = std::numeric_limits<int>::max();
        return int(std::clamp(number, lo, hi));
    }

    QString childPath(const char *key, size_t index) const { return pathOf(key) + u'[' + QString::number(index) + u']'; }

private:
    const Json &containerOrNull(const char *key, bool (Json::*isKind)() const noexcept, const Json &none,
                                const char *expected) const
    {
        const Json *value = field(key);
        if (!value)
            return none;
        if (!(value->*isKind)())
            fail(key, expected);
        return *value;
    }

    const Json &m_object;
    QString m_path;
};

CounterSource readCounter(const Reader &counter)
{
    const Json *source = counter.field("source");
    if (source && source->is_string()) {
        const std::string &kind = source->get_ref<const std::string &>();
        if (kind == "artefact") {
            counter.optionalString("ref");
            return ArtefactCounter{counter.optionalString("field")};
        }
        if (kind == "http") {
            counter.requiredString("endpoint");
            counter.optionalString("ttl");
            return HttpCounter{};
        }
    }
    const QString shown = !source ? u"null"_qs
                          : source->is_string() ? toQString(source->get<std::string>())
                                                : toQString(source->dump());
    throw FormatError(u"Unknown counter source: "_qs + shown);
}

ArtefactEntry readEntry(const Reader &entry)
{
    ArtefactEntry out;
    out.id = entry.requiredString("id");
    out.label = entry.requiredString("label");
    out.route = entry.requiredString("route");
    entry.optionalString("deepLink");
    out.icon = entry.optionalString("icon");
    out.selectedIcon = entry.optionalString("selectedIcon");
    if (const Json *counter = entry.objectIfAny("counter"))
        out.counter = readCounter(Reader(*counter, entry.pathOf("counter")));
    out.permissions = entry.stringListOrNull("permissions");
    return out;
}

ArtefactUi readUi(const Reader &ui)
{
    ArtefactUi out;
    ui.requiredString("plugin");
    out.group = ui.requiredString("group");
    if (const Json *tile = ui.objectIfAny("tile")) {
        const Reader tileReader(*tile, ui.pathOf("tile"));
        for (const char *key : {"icon", "accent", "summary"})
            tileReader.optionalString(key);
    }
    const Json &entries = ui.arrayOrNull("entries");
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!entries[i].is_object())
            throw FormatError(ui.childPath("entries", i) + u": expected an object"_qs);
        out.entries.append(readEntry(Reader(entries[i], ui.childPath("entries", i))));
    }
    out.permissions = ui.stringListOrNull("permissions");
    return out;
}

Artefact readArtefact(const Reader &node)
{
    static const QString prefix = u"artefact:"_qs;
    Artefact out;
    out.id = node.requiredString("id");
    if (out.id.startsWith(prefix))
        out.id = out.id.mid(prefix.size());
    node.requiredString("label");
    out.parentId = node.optionalString("parentId");
    node.optionalString("domain"); // "build" or "operate"; not kept
    if (const Json *counts = node.objectIfAny("badgeCounts")) {
        const Reader reader(*counts, node.pathOf("badgeCounts"));
        out.badgeCounts = {reader.count("openBugs"), reader.count("openChanges"), reader.count("openFeatures"),
                           reader.count("inProgress")};
    }
    if (const Json *ui = node.objectIfAny("ui"))
        out.ui = readUi(Reader(*ui, node.pathOf("ui")));
    return out;
}

} // namespace

NavSnapshot NavSnapshot::fromJson(const Json &document)
{
    if (!document.is_object())
        throw FormatError(u"snapshot: expected an object"_qs);
    const Reader top(document, {});
    for (const char *key : {"scope", "version", "hash", "generatedAt"})
        top.optionalString(key);

    const Reader data(top.objectOrNull("data"), u"data"_qs);
    const Json &nodes = data.arrayOrNull("nodes");
    NavSnapshot snapshot;
    for (size_t i = 0; i < nodes.size(); ++i) {
        const Json &node = nodes[i];
        if (!node.is_object())
            throw FormatError(data.childPath("nodes", i) + u": expected an object"_qs);
        const auto kind = node.find("kind");
        if (kind == node.end() || *kind != "artefact")
            continue;
        Artefact artefact = readArtefact(Reader(node, data.childPath("nodes", i)));
        snapshot.artefacts.insert(artefact.id, std::move(artefact));
    }
    return snapshot;
}

} // namespace halvo_pluggable_ui
