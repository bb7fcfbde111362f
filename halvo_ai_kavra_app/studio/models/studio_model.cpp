/*
 * Holds the studio's fixed tables of tenants, entity types and layers, and the functions that turn
 * loosely shaped JSON into texts, rows, groups and request bodies. The tables are built on first
 * use and never change, so lookups hand out pointers into them. jsonTextForm is the common ground
 * for showing values: field display and feedback grouping both go through it. Nothing here does
 * input or output, and no function depends on an earlier call. Readers of whole answers throw
 * std::runtime_error on a wrong kind, while helpers for single relation records fall back to
 * defaults.
 */
#include "halvo_ai_kavra_app/studio/models/studio_model.h"
#include "halvo_base/text/count_text.h"
#include "halvo_base/text/slug.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

#include <stdexcept>

namespace halvo_ai_kavra_app::studio {

// Calls itself for nested values and writes strings without quotes, so {"a": ["x", 1]} becomes
// "{a: [x, 1]}". The result is meant for reading and cannot be parsed back: the string "null" and
// a real null look the same.
QString jsonTextForm(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::string:
        return halvo_base::toQString(value.get<std::string>());
    case Json::value_t::null:
        return u"null"_qs;
    case Json::value_t::boolean:
        return value.get<bool>() ? u"true"_qs : u"false"_qs;
    case Json::value_t::number_integer:
        return QString::number(value.get<qint64>());
    case Json::value_t::number_unsigned:
        return QString::number(value.get<quint64>());
    case Json::value_t::number_float: {
        const double d = value.get<double>();
        // The 17-digit form stands for values that the loop cannot confirm: NaN is unequal to
        // itself, so no candidate ever matches it.
        QString text = QString::number(d, 'g', 17);
        // The shortest text that reads back as the same number.
        for (int precision = 1; precision <= 17; ++precision) {
            // For 2.5 one digit does not read back as the same number, two digits do, and the loop
            // stops at "2.5".
            const QString candidate = QString::number(d, 'g', precision);
            if (candidate.toDouble() == d) {
                text = candidate;
                break;
            }
        }
        // Keeps a float recognisable as one: 3.0 is found as "3" and becomes "3.0". Exponents,
        // infinities and NaN must not get the suffix.
        if (!text.contains(u'.') && !text.contains(u'e') && !text.contains(u"inf") && !text.contains(u"nan"))
            text += u".0"_qs;
        return text;
    }
    case Json::value_t::array: {
        QStringList items;
        for (const Json &item : value)
            items << jsonTextForm(item);
        return u"["_qs + items.join(u", "_qs) + u"]"_qs;
    }
    case Json::value_t::object: {
        QStringList items;
        for (auto it = value.begin(); it != value.end(); ++it)
            items << halvo_base::toQString(it.key()) + u": "_qs + jsonTextForm(it.value());
        return u"{"_qs + items.join(u", "_qs) + u"}"_qs;
    }
    // Binary and discarded values have no text form and give an empty text.
    default:
        return {};
    }
}

// ---- Tenants ----------------------------------------------------------------

const QList<StudioTenant> &studioTenants()
{
    // A function-local static is initialised once, even when several threads call at the same
    // time, and its elements keep their addresses afterwards. findStudioTenant relies on that.
    static const QList<StudioTenant> tenants{
        {u"halvo"_qs, u"Halvo"_qs, u"Cross-cutting ecosystem"_qs, 0xFF1A3A5C, MaterialIcon("wb_sunny")},
        {u"velmora"_qs, u"Velmora"_qs, u"Active products + commercial"_qs, 0xFFEA580C, MaterialIcon("business")},
        {u"quenlo"_qs, u"Quenlo"_qs, u"Consulting"_qs, 0xFF0891B2, MaterialIcon("groups")},
        {u"drovani"_qs, u"Drovani"_qs, u"Movement therapy"_qs, 0xFF7C3AED, MaterialIcon("directions_run")},
        {u"tarvek-r-olund"_qs, u"Tarvek R. Olund"_qs, u"Steering + personal"_qs, 0xFF65A30D,
         MaterialIcon("person_outline")},
        {u"altrevo"_qs, u"Altrevo"_qs, u"Coaching"_qs, 0xFFBE185D, MaterialIcon("flight_takeoff")},
    };
    return tenants;
}

// Compares exactly, including case. The pointer leads into the static table, so the caller must
// not delete it; an unknown slug gives nullptr.
const StudioTenant *findStudioTenant(const QString &slug)
{
    for (const StudioTenant &tenant : studioTenants()) {
        if (tenant.slug == slug)
            return &tenant;
    }
    return nullptr;
}

// ---- Entity types -----------------------------------------------------------

const QList<EntityTypeInfo> &entityTypes()
{
    // The last two texts of a row are the folder below the tenant and the file inside an entity's
    // directory. "<slug>" is the placeholder that loadEntityList replaces, so its spelling must
    // stay the same in both places.
    static const QList<EntityTypeInfo> types{
        {u"strategic-theme"_qs, u"Strategic Theme"_qs, 0xFFC2185B, MaterialIcon("center_focus_strong"),
         u"strategic-themes"_qs, u"theme.yaml"_qs},
        {u"goal"_qs, u"Goal"_qs, 0xFF388E3C, MaterialIcon("flag"), u"goals"_qs, u"goal.yaml"_qs},
        {u"capability"_qs, u"Capability"_qs, 0xFF1976D2, MaterialIcon("psychology"), u"capabilities"_qs,
         u"capability.yaml"_qs},
        {u"initiative"_qs, u"Initiative"_qs, 0xFFE65100, MaterialIcon("rocket_launch"), u"initiatives"_qs,
         u"initiative.yaml"_qs},
        {u"artifact"_qs, u"Artifact"_qs, 0xFF7B1FA2, MaterialIcon("inventory_2"), u"artifacts"_qs,
         u"manifest.yaml"_qs},
        {u"feature"_qs, u"Feature"_qs, 0xFF00796B, MaterialIcon("account_tree"), u"features"_qs,
         u"feature.yaml"_qs},
        {u"requirement"_qs, u"Requirement"_qs, 0xFF303F9F, MaterialIcon("check_circle_outline"),
         u"requirements"_qs, u"requirement.yaml"_qs},
        {u"concept"_qs, u"Concept"_qs, 0xFFFF8F00, MaterialIcon("lightbulb"), u"concepts"_qs, u"concept.yaml"_qs},
        {u"plan"_qs, u"Plan"_qs, 0xFF6D4C41, MaterialIcon("map"), u"plans"_qs, u"plan.yaml"_qs},
        {u"work-item"_qs, u"Work Item"_qs, 0xFF00838F, MaterialIcon("task_alt"), u"work-items"_qs,
         u"work-item.yaml"_qs},
        {u"iteration"_qs, u"Iteration"_qs, 0xFF5E35B1, MaterialIcon("timelapse"), u"iterations"_qs,
         u"iteration.yaml"_qs},
        {u"output"_qs, u"Output"_qs, 0xFF00695C, MaterialIcon("description"), u"knowledge-base/outputs"_qs,
         u"<slug>.yaml"_qs},
        {u"business-problem"_qs, u"Business Problem"_qs, 0xFFC62828, MaterialIcon("troubleshoot"),
         u"knowledge-base/domain/business-problems"_qs, u"<slug>.yaml"_qs},
    };
    return types;
}

// Returns a pointer into the static table, or nullptr for an unknown type, which callers have to
// expect.
const EntityTypeInfo *findEntityType(const QString &type)
{
    for (const EntityTypeInfo &info : entityTypes()) {
        if (info.type == type)
            return &info;
    }
    return nullptr;
}

// The position in this list is the sort rank: "strategic-theme" is 0, "goal" 1, "iteration" 10. A
// type that is not listed, "output" and "business-problem" among them, gets 999 and sorts behind
// the rest in groupChildren.
int entityTypeRank(const QString &type)
{
    static const QStringList order{u"strategic-theme"_qs, u"goal"_qs,        u"capability"_qs, u"initiative"_qs,
                                   u"artifact"_qs,        u"feature"_qs,     u"requirement"_qs, u"concept"_qs,
                                   u"plan"_qs,            u"work-item"_qs,   u"iteration"_qs};
    const qsizetype index = order.indexOf(type);
    return index < 0 ? 999 : int(index);
}

// An unknown type is returned as its own label, so a new type still shows something readable.
QString entityTypePluralLabel(const QString &type)
{
    static const QHash<QString, QString> labels{
        {u"strategic-theme"_qs, u"Strategic Themes"_qs}, {u"goal"_qs, u"Goals"_qs},
        {u"capability"_qs, u"Capabilities"_qs},         {u"initiative"_qs, u"Initiatives"_qs},
        {u"artifact"_qs, u"Artifacts"_qs},              {u"feature"_qs, u"Features"_qs},
        {u"requirement"_qs, u"Requirements"_qs},        {u"concept"_qs, u"Concepts"_qs},
        {u"plan"_qs, u"Plans"_qs},                      {u"work-item"_qs, u"Work Items"_qs},
        {u"iteration"_qs, u"Iterations"_qs},            {u"output"_qs, u"Outputs"_qs},
        {u"business-problem"_qs, u"Business Problems"_qs},
    };
    return labels.value(type, type);
}

const QList<EntityLayer> &entityLayers()
{
    // Rows carry their own icons and colours instead of taking them from entityTypes, so a change
    // there does not arrive here: "initiative" is 0xFFF57C00 in this table and 0xFFE65100 in the
    // other. The artifact row leaves folder, type and file empty and sets the closing flag
    // instead, so code that builds paths from a row must handle that case.
    static const QList<EntityLayer> layers{
        {u"Strategic Themes"_qs, u"Organizing principle (SAFe, Layer 1.5)"_qs, MaterialIcon("center_focus_strong"),
         0xFFC2185B, u"strategic-themes"_qs, u"strategic-theme"_qs, u"theme.yaml"_qs},
        {u"Goals"_qs, u"Outcome per theme"_qs, MaterialIcon("flag"), 0xFF388E3C, u"goals"_qs, u"goal"_qs,
         u"goal.yaml"_qs},
        {u"Capabilities"_qs, u"What we must be able to do"_qs, MaterialIcon("psychology"), 0xFF1976D2,
         u"capabilities"_qs, u"capability"_qs, u"capability.yaml"_qs},
        {u"Initiatives"_qs, u"Strategic programs"_qs, MaterialIcon("rocket_launch"), 0xFFF57C00, u"initiatives"_qs,
         u"initiative"_qs, u"initiative.yaml"_qs},
        {u"Artifacts"_qs, u"What is being built/delivered"_qs, MaterialIcon("inventory_2"), 0xFF7B1FA2, {}, {}, {},
         true},
        {u"Features"_qs, u"Decompose artifact into feature-tree"_qs, MaterialIcon("account_tree"), 0xFF00796B,
         u"features"_qs, u"feature"_qs, u"feature.yaml"_qs},
        {u"Requirements"_qs, u"What must be true (with AC)"_qs, MaterialIcon("check_circle_outline"), 0xFF303F9F,
         u"requirements"_qs, u"requirement"_qs, u"requirement.yaml"_qs},
        {u"Concepts"_qs, u"Solution approach docs"_qs, MaterialIcon("lightbulb"), 0xFFFF8F00, u"concepts"_qs,
         u"concept"_qs, u"concept.yaml"_qs},
        {u"Plans"_qs, u"Strategic execution chunks"_qs, MaterialIcon("map"), 0xFF6D4C41, u"plans"_qs, u"plan"_qs,
         u"plan.yaml"_qs},
        {u"Work Items"_qs, u"Trackable deliverables w/ hours"_qs, MaterialIcon("task_alt"), 0xFF0097A7,
         u"work-items"_qs, u"work-item"_qs, u"work-item.yaml"_qs},
        {u"Iterations"_qs, u"Executor of selected WIs"_qs, MaterialIcon("timelapse"), 0xFF7E57C2, u"iterations"_qs,
         u"iteration"_qs, u"iteration.yaml"_qs},
        {u"Outputs"_qs, u"Books, sites, campaigns, workshops"_qs, MaterialIcon("inventory_2"), 0xFF00796B,
         u"knowledge-base/outputs"_qs, u"output"_qs, u"<slug>.yaml"_qs},
        {u"Business Problems"_qs, u"Core challenges to solve"_qs, MaterialIcon("troubleshoot"), 0xFFD32F2F,
         u"knowledge-base/domain/business-problems"_qs, u"business-problem"_qs, u"<slug>.yaml"_qs},
    };
    return layers;
}

// The form "type/tenant/slug" is taken apart again by relationRow and groupChildren. Nothing is
// escaped, so a slash inside the type or tenant would shift the parts.
QString entityKey(const QString &type, const QString &tenant, const QString &slug)
{
    return type + u'/' + tenant + u'/' + slug;
}

QString tenantChatKey(const QString &tenant)
{
    return u"strategy-studio:tenant="_qs + tenant;
}

// The prefix differs from the one in tenantChatKey, so a roll-up over a whole tenant, whose scope
// id is just the tenant, still gets a key of its own.
QString rollupChatKey(const QString &scopeId)
{
    return u"strategy-studio:rollup:"_qs + scopeId;
}

// ---- Entity detail ------------------------------------------------------------

const QStringList &relationKeys()
{
    // visibleFields hides these keys from the plain field list; a relation key missing here would
    // show up there as an ordinary field.
    static const QStringList keys{
        u"pursued_by_artifacts"_qs, u"pursued_by_requirements"_qs, u"parent_goal"_qs,
        u"theme"_qs,                u"enables_goals"_qs,           u"enables_capabilities"_qs,
        u"pursues_goals"_qs,        u"parent_of"_qs,               u"linked_features"_qs,
        u"addresses_requirements"_qs, u"supersedes"_qs,            u"implements_requirements"_qs,
        u"selected_work_items"_qs,
    };
    return keys;
}

// Types without sub-collections give an empty list, and hasSubCollections is derived from that, so
// a new type needs an entry only here.
QStringList subCollections(const QString &type)
{
    if (type == u"output")
        return {u"versions"_qs, u"revisions"_qs, u"variants"_qs, u"feedbacks"_qs, u"attachments"_qs, u"iterations"_qs};
    if (type == u"business-problem")
        return {u"attachments"_qs, u"transcripts"_qs, u"references"_qs, u"feedbacks"_qs, u"iterations"_qs};
    return {};
}

bool hasSubCollections(const QString &type)
{
    return !subCollections(type).isEmpty();
}

// Differs from jsonTextForm only at the outermost level: a list loses its brackets and an object
// gets one line per key. [1, [2, 3]] becomes "1, [2, 3]", with the inner list still bracketed.
QString formatFieldValue(const Json &value)
{
    if (value.is_array()) {
        QStringList items;
        for (const Json &item : value)
            items << jsonTextForm(item);
        return items.join(u", "_qs);
    }
    if (value.is_object()) {
        QStringList lines;
        for (auto it = value.begin(); it != value.end(); ++it)
            lines << halvo_base::toQString(it.key()) + u": "_qs + jsonTextForm(it.value());
        return lines.join(u'\n');
    }
    return jsonTextForm(value);
}

// Keeps the record's own iteration order. Null values are dropped, but empty texts and empty lists
// stay as fields with an empty value; a record that is no object has no fields.
QList<EntityField> visibleFields(const Json &record)
{
    QList<EntityField> fields;
    if (!record.is_object())
        return fields;
    for (auto it = record.begin(); it != record.end(); ++it) {
        const QString key = halvo_base::toQString(it.key());
        if (key == u"title" || key == u"slug" || it.value().is_null() || relationKeys().contains(key))
            continue;
        fields.append({key, formatFieldValue(it.value())});
    }
    return fields;
}

// Missing or null "data" counts as an empty record, for which visibleFields then returns nothing.
// Any other kind is an error, so a malformed answer is not mistaken for an empty entity.
Json entityRecordFromAnswer(const Json &answer)
{
    if (!answer.is_object())
        throw std::runtime_error("entity answer is not an object");
    const auto data = answer.find("data");
    if (data == answer.end() || data->is_null())
        return Json::object();
    if (!data->is_object())
        throw std::runtime_error("entity \"data\" is not an object");
    return *data;
}

// ---- Relationships ----------------------------------------------------------

namespace {

// Accepts strings only: a number or null under the key gives the fallback, whereas feedbackTextOr
// would turn the number into text.
QString studioTextOr(const Json &record, const char *key, const QString &fallback)
{
    const auto it = record.find(key);
    if (it == record.end() || !it->is_string())
        return fallback;
    return halvo_base::toQString(it->get<std::string>());
}

} // namespace

// An outgoing row reads "supersedes goal/t", an incoming one "via supersedes · from goal/t".
QString RelationRow::subtitle() const
{
    const QString where = type + u'/' + tenant;
    if (incoming)
        return u"via "_qs + relationType + u" · from "_qs + where;
    return relationType + u' ' + where;
}

// The direction picks the far end of the relation: for an incoming record that is the source, for
// an outgoing one the target.
RelationRow relationRow(const Json &record, bool incoming)
{
    RelationRow row;
    row.incoming = incoming;
    row.otherKey = studioTextOr(record, incoming ? "source" : "target", {});
    // The key must be read before the title, which falls back to it.
    row.otherTitle = studioTextOr(record, incoming ? "source_title" : "target_title", row.otherKey);
    row.relationType = studioTextOr(record, "type", u"?"_qs);
    // "goal/t/x" gives type "goal", tenant "t" and slug "x". value() returns an empty text for an
    // index past the end, so a short or empty key leaves parts blank instead of failing.
    const QStringList parts = row.otherKey.split(u'/');
    row.type = parts.value(0);
    row.tenant = parts.value(1);
    row.slug = parts.value(2);
    return row;
}

// Groups form in first-seen order and are then ranked. Targets of the types feature, output, goal,
// feature give the groups feature (2 records), output and goal, sorted to goal (1), feature (5),
// output (999). Records without a text "target" share a group with an empty type.
QList<ChildGroup> groupChildren(const QList<Json> &outgoing)
{
    QList<ChildGroup> groups;
    for (const Json &record : outgoing) {
        const QString target = studioTextOr(record, "target", {});
        const QString type = target.section(u'/', 0, 0);
        auto it = std::find_if(groups.begin(), groups.end(), [&](const ChildGroup &g) { return g.type == type; });
        if (it == groups.end())
            groups.append({type, {record}});
        else
            it->records.append(record);
    }
    // The sort must be stable, because types without a rank share 999 and keep their first-seen
    // order only that way.
    std::stable_sort(groups.begin(), groups.end(), [](const ChildGroup &a, const ChildGroup &b) {
        return entityTypeRank(a.type) < entityTypeRank(b.type);
    });
    return groups;
}

// ---- Creation -----------------------------------------------------------------

QString entityFormSlug(const QString &type)
{
    return type + u"-edit"_qs;
}

// The result is never empty and has at most 60 UTF-16 units. Titles whose slugs agree in the first
// 60 units give the same result, so it is no guarantee of uniqueness.
QString slugifyTitle(const QString &title)
{
    const QString text = halvo_base::slugOf(title);
    if (text.isEmpty())
        return u"unnamed"_qs;
    return text.left(60);
}

// Leaves out "slug", nulls and empty strings at the top level only; nested values are copied
// whole. {"slug": "x", "title": "A", "note": "", "n": 0} becomes {"title": "A", "n": 0}, as zero,
// false and empty lists count as values.
Json entityWriteBody(const Json &values)
{
    Json body = Json::object();
    if (!values.is_object())
        return body;
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (it.key() == "slug" || it.value().is_null())
            continue;
        if (it.value().is_string() && it.value().get<std::string>().empty())
            continue;
        body[it.key()] = it.value();
    }
    return body;
}

// ---- Roll-up ------------------------------------------------------------------

QString RollupScope::scopeId() const
{
    // An entity key outranks tenant and type. Otherwise the id is "t" for a tenant alone and
    // "t/goal" for a tenant with a type; the result feeds rollupChatKey, so changing the form
    // changes the chat keys.
    if (entityKey)
        return *entityKey;
    if (!entityType)
        return tenant.value_or(QString());
    return tenant.value_or(QString()) + u'/' + *entityType;
}

// Follows the same precedence as scopeId. Each part has a fallback: the entity title gives way to
// its key, the tenant's name to its slug, and that to an empty text.
QString RollupScope::title() const
{
    if (entityKey)
        return u"Rollup: "_qs + entityTitle.value_or(*entityKey);
    const QString name = tenantName.value_or(tenant.value_or(QString()));
    if (!entityType)
        return name;
    return name + u" · "_qs + *entityType;
}

// Every branch carries the "Rollup: " prefix here, while title() uses it only for a single entity.
QString RollupScope::shareSubject() const
{
    if (entityKey)
        return u"Rollup: "_qs + entityTitle.value_or(*entityKey);
    const QString name = tenantName.value_or(tenant.value_or(QString()));
    if (!entityType)
        return u"Rollup: "_qs + name;
    return u"Rollup: "_qs + name + u" · "_qs + *entityType;
}

int nextRollupDepth(int depth)
{
    // Cycles through 1 to 6: 3 gives 4, and 6 gives 1. The remainder of a negative number is not
    // positive in C++, so 6 is added before the second remainder; -1 becomes 5 and then 6.
    return ((depth % 6) + 6) % 6 + 1;
}

// ---- Feedback units -----------------------------------------------------------

quint32 feedbackStatusColor(const QString &status)
{
    // Statuses are compared exactly, so any other spelling gets the grey at the end.
    if (status == u"open")
        return 0xFF1976D2;
    if (status == u"triaged")
        return 0xFF7B1FA2;
    if (status == u"applied")
        return 0xFF388E3C;
    if (status == u"rejected")
        return 0xFFC62828;
    return 0xFF757575;
}

// "yyyy-MM-ddTHH:mm:ss+02:00" becomes "yyyy-MM-dd HH:mm". The digits are cut out as they stand,
// with no conversion between time zones and no check that they form a real date.
QString feedbackFormatDate(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return {};
    static const QRegularExpression stamp(u"^(\\d{4}-\\d{2}-\\d{2})T(\\d{2}:\\d{2})"_qs);
    const auto match = stamp.match(*text);
    if (match.hasMatch())
        return match.captured(1) + u' ' + match.captured(2);
    // Text in another form is shown as it is, cut to 16 characters, the length of the formatted
    // stamp.
    return text->left(16);
}

QString feedbackCountText(qsizetype count)
{
    return halvo_base::countText(count, u"Rückmeldung", u"Rückmeldungen");
}

namespace {

// Only a missing or null value gives the fallback; every other kind goes through jsonTextForm, so
// a revision number 3 reads "3".
QString feedbackTextOr(const Json &record, const char *key, const QString &fallback)
{
    const auto it = record.find(key);
    if (it == record.end() || it->is_null())
        return fallback;
    return jsonTextForm(*it);
}

// Missing or null is an empty list, any other non-list throws with the key's name, and elements of
// any kind are turned into text.
QStringList feedbackTextList(const Json &aggregations, const char *key)
{
    QStringList values;
    const auto it = aggregations.find(key);
    if (it == aggregations.end() || it->is_null())
        return values;
    if (!it->is_array())
        throw std::runtime_error(std::string("feedback \"aggregations\".\"") + key + "\" is not a list");
    for (const Json &value : *it)
        values << jsonTextForm(value);
    return values;
}

// No selection lets every record pass. With one, the raw value must be an equal string: a number 3
// does not match "3", and a record without the key matches no selection.
bool feedbackMatches(const Json &record, const char *key, const std::optional<QString> &selected)
{
    if (!selected)
        return true;
    const auto it = record.find(key);
    return it != record.end() && *it == Json(halvo_base::toStdString(*selected));
}

// Compares keys in their text form, so a revision 3 and a revision "3" fall into one group. Groups
// and the records inside them keep the order of the input.
QList<FeedbackGroup> groupFeedbackBy(const QList<Json> &records, const char *key, const char *titleKey)
{
    QList<FeedbackGroup> groups;
    for (const Json &record : records) {
        const QString groupKey = feedbackTextOr(record, key, u"—"_qs);
        auto it = std::find_if(groups.begin(), groups.end(), [&](const FeedbackGroup &g) { return g.key == groupKey; });
        if (it == groups.end()) {
            groups.append({groupKey, groupKey, {}});
            // append() may move the elements and invalidates `it`, so it is set again to the group
            // just added.
            it = groups.end() - 1;
        }
        it->records.append(record);
        // Each record sets the title anew, so the last record of a group decides it. Without a
        // title key the title stays the group's key.
        if (titleKey)
            it->title = feedbackTextOr(record, titleKey, groupKey);
    }
    return groups;
}

} // namespace

QString feedbackAuthor(const Json &record)
{
    return feedbackTextOr(record, "author", u"?"_qs);
}

// A record without a status counts as "open", which also gives it that status's colour in
// feedbackStatusColor.
QString feedbackStatus(const Json &record)
{
    return feedbackTextOr(record, "status", u"open"_qs);
}

// Each part of the answer is optional: missing or null leaves the default of FeedbackAnswer in
// place, while a wrong kind throws and no partly filled answer is returned.
FeedbackAnswer readFeedbackAnswer(const Json &answer)
{
    if (!answer.is_object())
        throw std::runtime_error("feedback answer is not an object");
    FeedbackAnswer out;
    if (const auto records = answer.find("records"); records != answer.end() && !records->is_null()) {
        if (!records->is_array())
            throw std::runtime_error("feedback \"records\" is not a list");
        for (const Json &record : *records) {
            // Elements that are no object are skipped without an error, so `records` can be
            // shorter than the list received.
            if (record.is_object())
                out.records.append(record);
        }
    }
    if (const auto aggregations = answer.find("aggregations");
        aggregations != answer.end() && !aggregations->is_null()) {
        if (!aggregations->is_object())
            throw std::runtime_error("feedback \"aggregations\" is not an object");
        out.authors = feedbackTextList(*aggregations, "authors");
        out.statuses = feedbackTextList(*aggregations, "statuses");
    }
    if (const auto count = answer.find("count"); count != answer.end() && !count->is_null()) {
        // Integers of either sign pass, but a float such as 5.0 is refused. The count is taken as
        // sent and not compared with the records read.
        if (!count->is_number_integer())
            throw std::runtime_error("feedback \"count\" is not an integer");
        out.count = count->get<qint64>();
    }
    if (const auto perEntity = answer.find("per_entity"); perEntity != answer.end() && !perEntity->is_null()) {
        if (!perEntity->is_array())
            throw std::runtime_error("feedback \"per_entity\" is not a list");
        out.perEntity = std::count_if(perEntity->begin(), perEntity->end(), [](const Json &e) { return e.is_object(); });
    }
    return out;
}

// Both selections must match, and the remaining records keep their order, so groups built from the
// result appear in the same sequence as before.
QList<Json> filterFeedback(const QList<Json> &records, const std::optional<QString> &author,
                           const std::optional<QString> &status)
{
    QList<Json> out;
    for (const Json &record : records) {
        if (feedbackMatches(record, "author", author) && feedbackMatches(record, "status", status))
            out.append(record);
    }
    return out;
}

// Records without a revision are gathered under "—", as groupFeedbackBy does for any missing key.
QList<FeedbackGroup> revisionGroups(const QList<Json> &records)
{
    return groupFeedbackBy(records, "target_revision", nullptr);
}

QList<FeedbackGroup> entityGroups(const QList<Json> &records)
{
    return groupFeedbackBy(records, "entity_key", "entity_title");
}

// Each number picks its own word form: 1 and 2 give "1 Rückmeldung in 2 Ausgaben", and zero takes
// the plural.
QString sweepSummary(qint64 count, qsizetype perEntity)
{
    return QString::number(count) + (count == 1 ? u" Rückmeldung"_qs : u" Rückmeldungen"_qs) + u" in "_qs
        + QString::number(perEntity) + (perEntity == 1 ? u" Ausgabe"_qs : u" Ausgaben"_qs);
}

} // namespace halvo_ai_kavra_app::studio
