#pragma once

#include "halvo_base/json/json_reader.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>
#include <stdexcept>

namespace kavra_admin {
class KavraApiClient;
}

namespace halvo_ai_kavra_app::studio {

// A YAML text that is no readable entity: malformed, not one mapping, a key
// or a title or description that is not text.
class EntityYamlError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// One YAML document as JSON. Plain scalars are typed by the YAML core
// schema from their text (null and ~, true/false in three spellings, never
// yes/on; integers in decimal, 0o and 0x; floats), quoted or tagged scalars
// are text, and "!!int"-style tags are honoured. Throws EntityYamlError.
halvo_base::Json parseYamlDocument(const std::string &text);

// One listed entity of a layer.
struct EntityListEntry
{
    QString name; // the directory's name: the slug
    QString title;
    std::optional<QString> description;
    std::optional<QString> status;
    halvo_base::Json data; // the whole mapping

    bool operator==(const EntityListEntry &) const = default;
};

// The entry of the entity in directory `slug` from its YAML text. Throws
// EntityYamlError when the text is no mapping with text keys, or the title
// or description is there but not text.
EntityListEntry entityListEntryFromYaml(const QString &slug, const std::string &yaml);

// By title, code unit by code unit ("Zeta" before "alpha").
void sortEntityList(QList<EntityListEntry> &entries);

// The entities of `<tenant>/<dir>`: the listing, then each directory's YAML
// file ("<slug>" in `fileName` replaced), read one after another; unreadable
// entities are left out, a missing layer (404) is empty. Other listing
// failures reach the caller.
QCoro::Task<QList<EntityListEntry>> loadEntityList(std::shared_ptr<const kavra_admin::KavraApiClient> client,
                                                   QString tenant, QString dir, QString fileName);

} // namespace halvo_ai_kavra_app::studio
