/*
 * Supplies what browsing a project folder needs apart from drawing and requests: the fixed
 * settings of each folder, the path arithmetic for moving up and down, and the turning of a raw
 * JSON listing into sorted entries. A listing goes through sortListing, which asks listingSubtitle
 * for the second line of a file. Sub-paths are relative to the folder's root, and the empty
 * sub-path stands for the root itself. Apart from the constant folder specs nothing is kept
 * between calls.
 */
#include "halvo_ai_kavra_app/artifacts/models/project_files.h"
#include "halvo_base/text/count_text.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;
using halvo_base::Json;

namespace halvo_ai_kavra_app::artifacts {

const ProjectFolderSpec &projectFolderSpec(ProjectFolder folder)
{
    // The specs are function-local statics, built on the first call and kept until the program
    // ends, so callers may hold on to the returned reference. The initialisers are positional: a
    // field added or moved in ProjectFolderSpec must be added or moved in all three.
    static const ProjectFolderSpec concepts{ProjectFolder::concepts,
                                            u"tarvek-r-olund/repos/solo-bench/branches/main/concepts"_s,
                                            u"concepts/"_s,
                                            true,
                                            true,
                                            false,
                                            u"Konzept konnte nicht geöffnet werden."_s,
                                            u"concepts.open_file"_s,
                                            true,
                                            u"concept_feedback"_s,
                                            u"concept_path"_s,
                                            u"concept_title"_s};
    static const ProjectFolderSpec knowhow{ProjectFolder::knowhow,
                                           u"tarvek-r-olund/repos/solo-bench/branches/main/KNOW-HOW"_s,
                                           u"KNOW-HOW/"_s,
                                           false,
                                           false,
                                           false,
                                           u"Know-How-Dokument konnte nicht geöffnet werden."_s,
                                           u"knowhow.open_file"_s,
                                           false,
                                           u"knowhow_feedback"_s,
                                           u"knowhow_path"_s,
                                           u"knowhow_title"_s};
    static const ProjectFolderSpec todos{ProjectFolder::todos,
                                         u"tarvek-r-olund/repos/solo-bench/branches/main/todos"_s,
                                         u"todos/"_s,
                                         false,
                                         false,
                                         true,
                                         u"Todo konnte nicht geöffnet werden."_s,
                                         u"todos.open_file"_s,
                                         false,
                                         u"todo_feedback"_s,
                                         u"todo_path"_s,
                                         u"todo_title"_s};
    // The to-do folder leaves the switch and is returned below it, so every path returns a spec. A
    // new folder without a case of its own would silently get the to-do settings.
    switch (folder) {
    case ProjectFolder::concepts:
        return concepts;
    case ProjectFolder::knowhow:
        return knowhow;
    case ProjectFolder::todos:
        break;
    }
    return todos;
}

QString listingSubtitle(const Json &entry)
{
    QStringList parts;
    if (const Json *size = halvo_base::readField(entry, "size"); size && size->is_number()) {
        // A real size is cut towards zero, so 2048.9 shows as 2048 bytes.
        const qint64 bytes = size->is_number_float() ? qint64(size->get<double>()) : size->get<qint64>();
        parts.append(halvo_base::countText(bytes, u"byte", u"bytes"));
    }
    if (const Json *modified = halvo_base::readField(entry, "modified"); modified && modified->is_string()) {
        // Ten characters are the date part of an ISO time: "2025-01-31T10:00" gives "2025-01-31".
        // A shorter text is dropped whole.
        const QString text = halvo_base::toQString(modified->get<std::string>());
        if (text.size() >= 10)
            parts.append(text.left(10));
    }
    // The separator appears only between two parts; with one part it stands alone, with none the
    // subtitle is empty.
    return parts.join(u" · "_s);
}

SortedListing sortListing(const QList<Json> &entries, bool filesAscending)
{
    SortedListing listing;
    for (const Json &entry : entries) {
        const Json *name = halvo_base::readField(entry, "name");
        const Json *type = halvo_base::readField(entry, "type");
        // Both fields must be strings before get<std::string>() below, which throws for another
        // JSON kind. One malformed entry is thus skipped without losing the listing.
        if (!name || !name->is_string() || !type || !type->is_string())
            continue;
        const std::string kind = type->get<std::string>();
        ProjectFileEntry shown{halvo_base::toQString(name->get<std::string>()), kind == "dir", {}};
        if (kind == "dir")
            listing.folders.append(shown);
        else if (kind == "file") {
            shown.subtitle = listingSubtitle(entry);
            listing.files.append(shown);
        }
    }
    // QString's operator< compares UTF-16 code units.
    const auto ascending = [](const ProjectFileEntry &a, const ProjectFileEntry &b) { return a.name < b.name; };
    // Upper case sorts before lower case here, so "Zeta" comes before "alpha". Entries with equal
    // names keep their order in the listing.
    std::stable_sort(listing.folders.begin(), listing.folders.end(), ascending);
    // Descending order swaps the operands. Negating `ascending` would call equal names less than
    // each other, which std::stable_sort does not allow.
    if (filesAscending)
        std::stable_sort(listing.files.begin(), listing.files.end(), ascending);
    else
        std::stable_sort(listing.files.begin(), listing.files.end(),
                         [](const ProjectFileEntry &a, const ProjectFileEntry &b) { return b.name < a.name; });
    return listing;
}

QString absolutePath(const QString &root, const QString &subPath)
{
    // At the root no "/" is added, so the path has no trailing slash.
    return subPath.isEmpty() ? root : root + u'/' + subPath;
}

QString parentSubPath(const QString &subPath)
{
    if (subPath.isEmpty())
        return subPath;
    // "a/b/c" gives "a/b", and "a" gives the empty sub-path, the root.
    QStringList segments = subPath.split(u'/');
    segments.removeLast();
    return segments.join(u'/');
}

QString childSubPath(const QString &subPath, const QString &name)
{
    // Entering "b" from "a" gives "a/b"; from the root it gives "b" without a leading slash.
    // parentSubPath undoes this step as long as `name` holds no "/".
    return subPath.isEmpty() ? name : subPath + u'/' + name;
}

QMap<QString, QString> detailContextKeys(const ProjectFolderSpec &spec, const QString &fullPath, const QString &title)
{
    return {{u"kind"_s, spec.kind},
            {spec.pathKey, fullPath},
            {spec.titleKey, title},
            {u"tmux_machine"_s, u"talvik"_s},
            {u"tmux_target"_s, u"coordination:main"_s},
            {u"tmux_window"_s, u"main"_s}};
}

} // namespace halvo_ai_kavra_app::artifacts
