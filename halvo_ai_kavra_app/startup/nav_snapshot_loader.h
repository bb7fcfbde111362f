#pragma once

#include "halvo_pluggable_ui/artefacts/halvo_nav_source.h"
#include "halvo_pluggable_ui/artefacts/nav_snapshot.h"

#include <QString>
#include <qcoro/qcorotask.h>

namespace halvo_ai_kavra_app {

// The navigation snapshot shipped with the program.
inline constexpr const char *kBundledSnapshotPath = ":/assets/nav/snapshot.json";
// The local to-do artefact every snapshot gets.
inline constexpr const char *kLocalTodosArtefactId = "artefact:tarvek-r-olund.todos";

// Appends the local to-do artefact node to "data"."nodes" unless a node of
// that id is there already. Without "data" or "nodes" nothing changes; a
// "data" that is no object or "nodes" that is no list of objects throws
// halvo_pluggable_ui::FormatError.
void injectLocalArtefacts(halvo_pluggable_ui::Json &document);

// Reads the snapshot file (a resource path or a file), adds the local
// artefacts and parses it. Any failure prints "bundled snapshot load failed: "
// with the error and answers the empty snapshot.
QCoro::Task<halvo_pluggable_ui::NavSnapshot> loadBundledSnapshot(QString path = QString::fromLatin1(kBundledSnapshotPath));

// The navigation source backed by the shipped snapshot, with the local
// artefacts added.
class PatchedAssetNavSource final : public halvo_pluggable_ui::HalvoNavSource
{
public:
    explicit PatchedAssetNavSource(QString path = QString::fromLatin1(kBundledSnapshotPath));
    QCoro::Task<halvo_pluggable_ui::NavSnapshot> load() override;

private:
    QString m_path;
};

} // namespace halvo_ai_kavra_app
