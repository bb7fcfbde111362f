#pragma once

#include "halvo_base/json/json_reader.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>
#include <variant>

namespace halvo_pluggable_ui {

using halvo_base::Json;

// A navigation snapshot that does not have the expected shape.
class FormatError : public std::runtime_error
{
public:
    explicit FormatError(const QString &message);
    QString message() const { return QString::fromStdString(what()); }
};

// The open counts of an artefact; 0 for each count not given.
struct BadgeCounts
{
    int openBugs = 0;
    int openChanges = 0;
    int openFeatures = 0;
    int inProgress = 0;

    // The count of that name ("openBugs", "openChanges", "openFeatures",
    // "inProgress"); 0 for any other name.
    int byField(const QString &name) const;
    bool operator==(const BadgeCounts &) const = default;
};

// The badge comes from the artefact's own counts; field names which one
// (absent: the open bugs, changes and features together).
struct ArtefactCounter
{
    std::optional<QString> field = {};
    bool operator==(const ArtefactCounter &) const = default;
};

// The badge would come from a service; the client never fetches it.
struct HttpCounter
{
    bool operator==(const HttpCounter &) const = default;
};

using CounterSource = std::variant<ArtefactCounter, HttpCounter>;

// One navigation entry offered for an artefact.
struct ArtefactEntry
{
    QString id = {};
    QString label = {};
    QString route = {};
    std::optional<QString> icon = {}; // a Material icon name
    std::optional<QString> selectedIcon = {};
    std::optional<CounterSource> counter = {};
    QStringList permissions = {};
    bool operator==(const ArtefactEntry &) const = default;
};

// The navigation an artefact offers: its group, entries and the permissions
// all of its entries need.
struct ArtefactUi
{
    QString group = {};
    QList<ArtefactEntry> entries = {};
    QStringList permissions = {};
    bool operator==(const ArtefactUi &) const = default;
};

struct Artefact
{
    QString id = {}; // without the "artefact:" prefix
    std::optional<QString> parentId = {};
    BadgeCounts badgeCounts = {};
    std::optional<ArtefactUi> ui = {};
    bool operator==(const Artefact &) const = default;
};

// The organisation's artefacts and their navigation entries, as shipped with
// the program. Immutable once read; shared read-only.
struct NavSnapshot
{
    QMap<QString, Artefact> artefacts; // by id

    static NavSnapshot empty() { return {}; }

    // Reads a snapshot document. Members the client does not keep are still
    // type-checked; any document of the wrong shape throws FormatError and
    // gives no partial result. A later artefact with an id already read
    // replaces the earlier one.
    static NavSnapshot fromJson(const Json &document);
};

} // namespace halvo_pluggable_ui
