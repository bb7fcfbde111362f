#pragma once

#include "halvo_base/json/json_reader.h"

#include <QHash>
#include <QList>
#include <QtGlobal>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <stdexcept>

namespace kavra_admin {
class KavraApiClient;
}

namespace halvo_ai_kavra_app::artifacts {

// An index answer that cannot be read: "artifacts" not a list, or a key of
// an entry that is neither text nor null.
class ArtifactIndexError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct Requirement
{
    QString id;
    QString statement;
    QString priority = QStringLiteral("P2");
    QString status = QStringLiteral("open");
};

struct Iteration
{
    QString id;
    QString title;
    QString state = QStringLiteral("?");
};

struct Artifact;
using ArtifactRef = std::shared_ptr<Artifact>;

// One node of the artifact tree. The records of one index load are shared
// by the root screen and the details opened from it.
struct Artifact
{
    QString tenant = QStringLiteral("?");
    QString slug = QStringLiteral("?");
    QString title = QStringLiteral("?");
    std::optional<QString> description;
    QString state = QStringLiteral("?");
    std::optional<QString> implementationStatus;
    std::optional<QString> parent; // the parent's slug ("parent_of")
    QList<Requirement> requirements;
    QList<Iteration> iterations;
    QList<ArtifactRef> children;
};

// The index's "artifacts" list in index order; entries that are not objects
// are skipped. Throws ArtifactIndexError.
QList<ArtifactRef> artifactsFromIndex(const halvo_base::Json &index);

// The tree over one index load: slug map (a later slug replaces an earlier
// one), the children lists filled in index order, the roots in index order
// (no parent, a parent that names no key of the map, or one whose link
// would close a loop).
struct ArtifactTree
{
    QHash<QString, ArtifactRef> bySlug;
    QList<ArtifactRef> roots;
};
ArtifactTree assembleArtifactTree(const QList<ArtifactRef> &artifacts);

// Requirement files: "R<digits>.yaml", case-sensitive.
bool isRequirementFileName(const QString &name);
// One requirement file; nothing unless the document is a mapping (or the
// text is no YAML). The id falls back to the name up to its first dot.
std::optional<Requirement> requirementFromYaml(const QString &fileName, const QString &text);
// One "iteration.yaml"; id and title fall back to the folder name.
std::optional<Iteration> iterationFromYaml(const QString &folder, const QString &text);
// By priority text, then by id text, both by code units.
void sortRequirements(QList<Requirement> &requirements);

// Reading through the coordinator. A folder that is not there gives an empty
// list; every other failure of a listing fails the load (a requirement that
// could not be read is not a requirement that is not there); a bad file is
// skipped alone; an entry of the wanted type without a text name throws
// ArtifactIndexError.
QCoro::Task<QList<ArtifactRef>> loadAllArtifacts(std::shared_ptr<const kavra_admin::KavraApiClient> client);
QCoro::Task<QList<Requirement>> loadRequirements(std::shared_ptr<const kavra_admin::KavraApiClient> client,
                                                 QString tenant, QString slug);
QCoro::Task<QList<Iteration>> loadIterations(std::shared_ptr<const kavra_admin::KavraApiClient> client,
                                             QString tenant, QString slug);
// A new record with the requirements and iterations of `artifact`; fails
// as its listings fail.
QCoro::Task<Artifact> loadArtifactDetail(std::shared_ptr<const kavra_admin::KavraApiClient> client, Artifact artifact);

// "Über Größe!" -> "ueber-groesse".
QString autoSlugify(const QString &text);
// "^[a-z0-9][a-z0-9-]*$" after trimming.
bool isValidSlug(const QString &slug);

// Colours as ARGB; nothing where the theme's primary colour stands in.
std::optional<quint32> tenantColor(const QString &tenant);
quint32 implementationStatusColor(const std::optional<QString> &status);
quint32 requirementPriorityColor(const QString &priority);

} // namespace halvo_ai_kavra_app::artifacts
