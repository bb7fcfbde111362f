#pragma once

#include "testing/fake_http_service.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <optional>

namespace testing {

// The project files of the coordinator's repositories:
//
//   GET /api/talvik/files/<folder>              the folder's listing: a JSON list of
//                                               {"name", "type" "dir"|"file", "size", "modified"}
//   GET /api/talvik/files/<file>                the file's text
//   GET /api/talvik/files/<folder>?format=zip   the folder as a ZIP archive
//
// Folders exist through the files in them (and empty ones through
// addFolder); anything else answers 404.
class FakeProjectFilesService
{
public:
    std::optional<ScriptedReply> handle(const RecordedRequest &request);

    // `path` from the top, without leading "/"; `modified` ISO 8601.
    void addFile(const QString &path, const QByteArray &content, const QString &modified = {});
    void addFolder(const QString &path);
    void removeFile(const QString &path) { m_files.remove(path); }
    std::optional<QByteArray> file(const QString &path) const;
    // The names of the files directly in a folder.
    QStringList fileNames(const QString &folder) const;

private:
    struct StoredFile
    {
        QByteArray content;
        QString modified;
    };
    bool isFolder(const QString &path) const;

    QMap<QString, StoredFile> m_files;
    QMap<QString, bool> m_folders;
};

} // namespace testing
