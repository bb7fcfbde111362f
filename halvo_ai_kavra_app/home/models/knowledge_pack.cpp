/*
 * Reads a knowledge pack from a coordinator record and turns it into display texts, a scope colour
 * and a share link. Reading is strict about shapes it relies on and throws on a mismatch, while
 * layers and sources are kept as raw JSON. The describing functions interpret those raw entries
 * later and fall back to the entry's own text when they recognise no member.
 */
#include "halvo_ai_kavra_app/home/models/knowledge_pack.h"

#include "halvo_ai_kavra_app/home/models/workstream.h"

namespace halvo_ai_kavra_app {

using halvo_base::Json;
using namespace home_json;

namespace {

// A missing or null list reads as empty, while another type throws. The entries themselves are not
// checked, so a list may mix texts and objects.
QList<Json> packEntries(const Json &json, const char *key)
{
    QList<Json> entries;
    const auto it = json.find(key);
    if (it == json.end() || it->is_null())
        return entries;
    if (!it->is_array())
        throw HomeRecordFormatError(std::string("\"") + key + "\" is not a list");
    for (const Json &entry : *it)
        entries.append(entry);
    return entries;
}

// The text form of an entry: a text as it stands, anything else as JSON.
QString packEntryText(const Json &value)
{
    if (value.is_string())
        return halvo_base::toQString(value.get<std::string>());
    return QString::fromUtf8(halvo_base::dumpJson(value));
}

// Returns a pointer into the entry, valid only as long as the entry is. A plain text entry has no
// members and gives nullptr, but a member whose value is null counts as present.
const Json *packMember(const Json &entry, const char *key)
{
    if (!entry.is_object())
        return nullptr;
    const auto it = entry.find(key);
    return it == entry.end() ? nullptr : &*it;
}

} // namespace

KnowledgePack KnowledgePack::fromJson(const Json &json)
{
    KnowledgePack pack;
    // This first read also rejects a record that is not an object, so the plain lookups further
    // down work on an object.
    const auto slug = optionalText(json, "slug");
    const auto id = optionalText(json, "id");
    // The title falls back to the slug as read, not to the one just chosen: {"id":"x"} gives the
    // slug "x" and an empty title.
    pack.slug = slug ? *slug : id.value_or(QString());
    pack.title = optionalText(json, "title").value_or(slug.value_or(QString()));
    pack.scope = optionalText(json, "scope").value_or(QString());
    pack.description = optionalText(json, "description");
    pack.layers = packEntries(json, "layers");
    pack.sources = packEntries(json, "sources");
    // A pack without a snapshot is valid and leaves version and time unset. Inside the object a
    // version that is not a text throws, whereas a time that is not a text is simply dropped.
    const auto generated = json.find("generated");
    if (generated != json.end() && !generated->is_null()) {
        if (!generated->is_object())
            throw HomeRecordFormatError("\"generated\" is not an object");
        pack.version = optionalText(*generated, "version");
        pack.generatedAt = optionalTime(*generated, "generated_at");
    }
    return pack;
}

quint32 knowledgePackScopeColor(const QString &scope)
{
    if (scope == u"personal")
        return 0xFF6A1B9A;
    if (scope == u"project")
        return 0xFF1565C0;
    if (scope == u"theme")
        return 0xFF00838F;
    if (scope == u"task")
        return 0xFFEF6C00;
    return 0xFF757575;
}

// The first known member wins, so an entry with both "knowledge_pack" and "artifact" is described
// as a pack.
QString describeKnowledgePackLayer(const Json &layer)
{
    if (const Json *pack = packMember(layer, "knowledge_pack"))
        return u"Layer → pack: "_qs + packEntryText(*pack);
    if (const Json *artifact = packMember(layer, "artifact")) {
        QString text = u"Layer → artifact: "_qs + packEntryText(*artifact);
        const Json *full = packMember(layer, "full");
        const Json *sections = packMember(layer, "sections");
        // The type is checked before the value is taken because get<bool> throws on other types.
        // Only a real true counts, and it hides the sections.
        // {"artifact":"spec","sections":["a",2]} gives "Layer → artifact: spec [a, 2]".
        if (full && full->is_boolean() && full->get<bool>()) {
            text += u" (full)"_qs;
        } else if (sections && sections->is_array()) {
            QStringList names;
            for (const Json &section : *sections)
                names.append(packEntryText(section));
            text += u" ["_qs + names.join(u", "_qs) + u"]"_qs;
        }
        return text;
    }
    return u"Layer: "_qs + packEntryText(layer);
}

// Members are tried in a fixed order with "path" first. A plain text or an object with none of
// them is shown whole.
QString describeKnowledgePackSource(const Json &source)
{
    if (const Json *path = packMember(source, "path"))
        return u"Source: "_qs + packEntryText(*path);
    if (const Json *from = packMember(source, "requirements_from"))
        return u"Requirements from: "_qs + packEntryText(*from);
    if (const Json *from = packMember(source, "decisions_from"))
        return u"Decisions from: "_qs + packEntryText(*from);
    return u"Source: "_qs + packEntryText(source);
}

QString knowledgePackShareLink(const QString &baseUrl, const KnowledgePack &pack)
{
    QString base = baseUrl;
    // Removes every trailing slash, not just one: "base//" with the slug "s" and no version gives
    // "base/s/v1".
    while (base.endsWith(u'/'))
        base.chop(1);
    return base + u'/' + pack.slug + u'/' + pack.version.value_or(u"v1"_qs);
}

} // namespace halvo_ai_kavra_app
