/*
 * Answers the files route from an in-memory map of paths to contents: a file's text, a folder
 * listing in JSON or a ZIP archive. Paths are kept without outer slashes, so a folder's contents
 * are found by comparing key prefixes rather than by walking a tree. A request without the zip
 * format is first looked up among the stored files, then as a folder, and one that fits neither is
 * handed back as nullopt. Files and explicitly added folders sit in two maps, and a listing merges
 * both.
 */
#include "testing/fake_project_files_service.h"

#include <QBuffer>
#include <QDateTime>
#include <QSet>
#include <nlohmann/json.hpp>
#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>

namespace testing {

namespace {

// Strips slashes at both ends so that stored keys and request paths compare equal: "/docs/a/"
// becomes "docs/a", and "/" becomes the empty path of the root.
QString trimmedFilesPath(QString path)
{
    while (path.startsWith(u'/'))
        path.remove(0, 1);
    while (path.endsWith(u'/'))
        path.chop(1);
    return path;
}

} // namespace

void FakeProjectFilesService::addFile(const QString &path, const QByteArray &content, const QString &modified)
{
    const QString clean = trimmedFilesPath(path);
    m_files.insert(clean, StoredFile{content, modified.isEmpty()
                                                  ? QDateTime::currentDateTimeUtc().toString(Qt::ISODate)
                                                  : modified});
}

void FakeProjectFilesService::addFolder(const QString &path)
{
    m_folders.insert(trimmedFilesPath(path), true);
}

// A missing file gives nullopt, which keeps it apart from a stored file with empty content.
std::optional<QByteArray> FakeProjectFilesService::file(const QString &path) const
{
    const auto found = m_files.constFind(trimmedFilesPath(path));
    if (found == m_files.constEnd())
        return std::nullopt;
    return found->content;
}

QStringList FakeProjectFilesService::fileNames(const QString &folder) const
{
    const QString prefix = trimmedFilesPath(folder) + u'/';
    QStringList names;
    for (auto it = m_files.constBegin(); it != m_files.constEnd(); ++it) {
        if (it.key().startsWith(prefix) && !it.key().mid(prefix.size()).contains(u'/'))
            names.append(it.key().mid(prefix.size()));
    }
    return names;
}

// A folder need not be stored itself: the file "docs/a/b.txt" makes both "docs" and "docs/a"
// folders. The root counts even in an empty store, so it lists as [] instead of going unanswered.
bool FakeProjectFilesService::isFolder(const QString &path) const
{
    if (path.isEmpty() || m_folders.contains(path))
        return true;
    const QString prefix = path + u'/';
    for (auto it = m_files.constBegin(); it != m_files.constEnd(); ++it) {
        if (it.key().startsWith(prefix))
            return true;
    }
    for (auto it = m_folders.constBegin(); it != m_folders.constEnd(); ++it) {
        if (it.key().startsWith(prefix))
            return true;
    }
    return false;
}

std::optional<ScriptedReply> FakeProjectFilesService::handle(const RecordedRequest &request)
{
    static const QString base = QStringLiteral("/api/talvik/files");
    // Requiring the slash after the base keeps a path such as "/api/talvik/filesystem" from being
    // taken.
    if (request.method != u"GET" || !(request.path == base || request.path.startsWith(base + u'/')))
        return std::nullopt;
    const QString path = trimmedFilesPath(request.path.mid(base.size()));
    const bool zip = request.query().queryItemValue(QStringLiteral("format")) == u"zip";
    // With format=zip the file lookup is skipped, so a plain file's path then counts as no folder
    // and is passed on.
    if (!zip) {
        const auto stored = m_files.constFind(path);
        if (stored != m_files.constEnd())
            return ScriptedReply::text(stored->content);
    }
    // Neither a file nor a folder of this store: the coordinator's other
    // routes (pinned chat documents) may hold it, else it answers 404.
    if (!isFolder(path))
        return std::nullopt;
    // The closing slash keeps "docs2/x" out of "docs"; the root needs an empty prefix because keys
    // have no leading slash.
    const QString prefix = path.isEmpty() ? QString() : path + u'/';
    if (zip) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        QuaZip archive(&buffer);
        if (!archive.open(QuaZip::mdCreate))
            return ScriptedReply::json(R"({"detail":"zip failed"})", 500);
        // Entry names are relative to the requested folder: "docs/a/b.txt" zipped from "docs"
        // becomes "a/b.txt". Folders without files leave no trace in the archive.
        for (auto it = m_files.constBegin(); it != m_files.constEnd(); ++it) {
            if (!it.key().startsWith(prefix))
                continue;
            QuaZipFile entry(&archive);
            if (!entry.open(QIODevice::WriteOnly, QuaZipNewInfo(it.key().mid(prefix.size()))))
                return ScriptedReply::json(R"({"detail":"zip failed"})", 500);
            entry.write(it->content);
            entry.close();
        }
        // Closing writes the ZIP's central directory, so the bytes are a complete archive only
        // after this and must not be copied earlier.
        archive.close();
        ScriptedReply reply;
        reply.headers = {{"Content-Type", "application/zip"}};
        reply.body = bytes;
        return reply;
    }
    // The names directly in the folder, each once.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    // Shared by both loops below, so a folder known through a file and through addFolder is listed
    // once.
    QSet<QString> seen;
    const auto addFolderEntry = [&](const QString &rest) {
        const QString name = rest.section(u'/', 0, 0);
        // The name is empty when the root itself was added as a folder.
        if (!name.isEmpty() && !seen.contains(name)) {
            seen.insert(name);
            list.push_back({{"name", name.toStdString()}, {"type", "dir"}});
        }
    };
    for (auto it = m_files.constBegin(); it != m_files.constEnd(); ++it) {
        if (!it.key().startsWith(prefix))
            continue;
        const QString rest = it.key().mid(prefix.size());
        if (rest.contains(u'/')) {
            addFolderEntry(rest);
        } else if (!seen.contains(rest)) {
            seen.insert(rest);
            list.push_back({{"name", rest.toStdString()},
                            {"type", "file"},
                            {"size", it->content.size()},
                            {"modified", it->modified.toStdString()}});
        }
    }
    for (auto it = m_folders.constBegin(); it != m_folders.constEnd(); ++it) {
        if (it.key().startsWith(prefix))
            addFolderEntry(it.key().mid(prefix.size()));
    }
    return ScriptedReply::json(QByteArray::fromStdString(list.dump()));
}

} // namespace testing
