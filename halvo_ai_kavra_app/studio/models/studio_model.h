#pragma once

#include "halvo_base/json/json_reader.h"
#include "halvo_pluggable_ui/core/material_icons.h"

#include <QtGlobal>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The strategy studio's tables and the pure functions its screens use:
// tenants, entity types and layers, entity keys and chat keys, slugs and
// write bodies, record fields, relationship grouping, roll-up scopes and the
// feedback units. No widgets.
namespace halvo_ai_kavra_app::studio {

using Json = halvo_base::Json;
using halvo_pluggable_ui::MaterialIcon;

// A JSON value as text: texts as they are, numbers in their shortest form
// (3 gives "3"), true/false, "null", lists as "[a, b]" and maps as
// "{key: value}".
QString jsonTextForm(const Json &value);

// ---- Tenants ----------------------------------------------------------------

struct StudioTenant
{
    QString slug;
    QString name;
    QString tagline;
    quint32 color;
    MaterialIcon icon;
};

// The six tenants, in the order the picker shows them.
const QList<StudioTenant> &studioTenants();
const StudioTenant *findStudioTenant(const QString &slug);

// ---- Entity types -----------------------------------------------------------

// One type of entity as the relationships and the detail label it.
struct EntityTypeInfo
{
    QString type;
    QString label; // singular
    quint32 color;
    MaterialIcon icon;
    QString dir;
    QString fileName;
};

const QList<EntityTypeInfo> &entityTypes();
// Null for a type outside the table.
const EntityTypeInfo *findEntityType(const QString &type);
// Where the children of a type rank among the groups; 999 for types
// outside the hierarchy (outputs, business problems, unknown types).
int entityTypeRank(const QString &type);
// The plural label of a layer's type ("Goals"); the type itself when unknown.
QString entityTypePluralLabel(const QString &type);

// One of the thirteen layers of a tenant as the hub shows them; the
// artifacts open their dashboard instead of a list.
struct EntityLayer
{
    QString label;
    QString subtitle;
    MaterialIcon icon;
    quint32 color;
    QString dir;
    QString entityType;
    QString fileName; // "<slug>" stands for the entity's directory name
    bool opensDashboard = false;
};

const QList<EntityLayer> &entityLayers();

// "<type>/<tenant>/<slug>"
QString entityKey(const QString &type, const QString &tenant, const QString &slug);

// The chat conversations of the studio.
QString tenantChatKey(const QString &tenant);
QString rollupChatKey(const QString &scopeId);

// ---- Entity detail ------------------------------------------------------------

// The record keys that hold relationships and are never shown as fields.
const QStringList &relationKeys();
// The named sub-collections of a type, in order; empty for most types.
QStringList subCollections(const QString &type);
bool hasSubCollections(const QString &type);

// A field value as the detail shows it: a list's items joined with ", ",
// a map as "key: value" lines, anything else as its text.
QString formatFieldValue(const Json &value);

struct EntityField
{
    QString key;
    QString text; // formatted; a row with an empty text shows nothing
};

// The record's fields in order, without "title", "slug", null values and
// the relation keys.
QList<EntityField> visibleFields(const Json &record);

// The record in an answer of the entity call: its "data", the empty map
// when that is absent or null. Throws std::runtime_error when "data" is of
// another kind or the answer is no object.
Json entityRecordFromAnswer(const Json &answer);

// ---- Relationships ----------------------------------------------------------

// One relationship seen from the entity shown: the other end's key split
// into type, tenant and slug, and the texts of the row.
struct RelationRow
{
    bool incoming = false;
    QString otherKey;
    QString otherTitle;
    QString relationType;
    QString type;
    QString tenant;
    QString slug;

    // "<relation> <type>/<tenant>" outgoing, "via <relation> · from <type>/<tenant>" incoming.
    QString subtitle() const;
};

RelationRow relationRow(const Json &record, bool incoming);

struct ChildGroup
{
    QString type;
    QList<Json> records;
};

// The outgoing relationships grouped by the type of their target, ranked
// by the type order; unranked types after them in first-seen order.
QList<ChildGroup> groupChildren(const QList<Json> &outgoing);

// ---- Creation -----------------------------------------------------------------

// The form's name of a type ("goal-edit").
QString entityFormSlug(const QString &type);
// A slug from a title: lower case, umlauts and ß spelt out, runs of other
// characters as one "-", no "-" at either end, "unnamed" when nothing is
// left, at most 60 characters.
QString slugifyTitle(const QString &title);
// The values of the form to write: without "slug", null values and empty
// texts; everything else as the form gave it.
Json entityWriteBody(const Json &values);

// ---- Roll-up ------------------------------------------------------------------

// What a roll-up is of: one entity (its key), a tenant, or one layer of a
// tenant.
struct RollupScope
{
    std::optional<QString> entityKey;
    std::optional<QString> entityTitle;
    std::optional<QString> tenant;
    std::optional<QString> tenantName;
    std::optional<QString> entityType;

    QString scopeId() const;
    QString chatKey() const { return rollupChatKey(scopeId()); }
    QString title() const;
    QString shareSubject() const;
};

// 1 → 2 → … → 6 → 1.
int nextRollupDepth(int depth);

// ---- Feedback units -----------------------------------------------------------

quint32 feedbackStatusColor(const QString &status);
// "2025-03-04T09:15:27Z" gives "2025-03-04 09:15" (no zone conversion);
// other texts are cut to 16 characters; nothing gives "".
QString feedbackFormatDate(const std::optional<QString> &text);
// "1 Rückmeldung", "2 Rückmeldungen".
QString feedbackCountText(qsizetype count);

// The texts of a unit as shown.
QString feedbackAuthor(const Json &record);
QString feedbackStatus(const Json &record);

// A feedback answer of the entity or the sweep. The kinds are the contract
// with the coordinator: "records", "per_entity", "authors" and "statuses"
// must be lists, "aggregations" an object and "count" an integer when
// present; anything else throws std::runtime_error.
struct FeedbackAnswer
{
    QList<Json> records;
    QStringList authors;
    QStringList statuses;
    std::optional<qint64> count;
    qsizetype perEntity = 0;
};

FeedbackAnswer readFeedbackAnswer(const Json &answer);

// The records whose raw "author" and "status" equal the selections (a
// record without "status" matches no selected status).
QList<Json> filterFeedback(const QList<Json> &records, const std::optional<QString> &author,
                           const std::optional<QString> &status);

struct FeedbackGroup
{
    QString key;
    QString title;
    QList<Json> records;
};

// By "target_revision" ("—" when absent), in first-seen order.
QList<FeedbackGroup> revisionGroups(const QList<Json> &records);
// By "entity_key" ("—" when absent); the title is the last record's
// "entity_title", else the key.
QList<FeedbackGroup> entityGroups(const QList<Json> &records);

// "3 Rückmeldungen in 2 Ausgaben".
QString sweepSummary(qint64 count, qsizetype perEntity);

} // namespace halvo_ai_kavra_app::studio
