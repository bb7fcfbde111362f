#pragma once

#include "halvo_base/json/json_reader.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace halvo_ai_kavra_app::artifacts {

// The three document folders of the operator's repository on the
// coordinator, each browsed the same way.
enum class ProjectFolder { concepts, knowhow, todos };

// What sets one folder's browser apart from the others.
struct ProjectFolderSpec
{
    ProjectFolder folder;
    QString root;      // "tarvek-r-olund/repos/solo-bench/branches/main/concepts"
    QString rootLabel; // "concepts/"
    bool filesAscending = false;
    bool sharing = false;   // share buttons in the list and on the detail
    bool relativeDetailPath = false; // the detail gets the path below the root
    QString openFailure;    // message when a file cannot be opened
    QString openFailureTag; // "concepts.open_file"
    bool openFailureNamesFile = false;
    // The context keys of the detail.
    QString kind;     // "concept_feedback"
    QString pathKey;  // "concept_path"
    QString titleKey; // "concept_title"
};

const ProjectFolderSpec &projectFolderSpec(ProjectFolder folder);

// One entry of a folder listing.
struct ProjectFileEntry
{
    QString name;
    bool isDir = false;
    QString subtitle; // files only
};

// The shown entries of a listing: folders by name ascending, then files by
// name ascending or descending, names compared by UTF-16 code units; entries
// of another type or without a text name are left out.
struct SortedListing
{
    QList<ProjectFileEntry> folders;
    QList<ProjectFileEntry> files;
};
SortedListing sortListing(const QList<halvo_base::Json> &entries, bool filesAscending);

// "2048 bytes · 2025-01-31": the integer part of a numeric "size" and the
// first ten characters of a "modified" text of at least ten.
QString listingSubtitle(const halvo_base::Json &entry);

// The folder shown: the root, or the root, "/" and the sub-path.
QString absolutePath(const QString &root, const QString &subPath);
// One level up; the root stays the root.
QString parentSubPath(const QString &subPath);
// The sub-path of a folder entered from `subPath`.
QString childSubPath(const QString &subPath, const QString &name);

// The six keys a detail adds to the current context; `fullPath` is the
// file's path from the repository's top.
QMap<QString, QString> detailContextKeys(const ProjectFolderSpec &spec, const QString &fullPath, const QString &title);

// The to-do detail's prefix in front of its path below the root.
inline constexpr const char *kTodoFilesPrefix = "tarvek-r-olund/repos/solo-bench/branches/main/todos/";

} // namespace halvo_ai_kavra_app::artifacts
