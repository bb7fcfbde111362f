#include "platform/private_files.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace platform {

namespace {

// Sets the rights unless they are set already; a link is left alone.
bool setRights(const QFileInfo &info, QFileDevice::Permissions rights)
{
    if (info.isSymLink() || info.ownerId() != ::getuid())
        return false;
    return unixRights(info.permissions()) == rights || QFile::setPermissions(info.filePath(), rights);
}

} // namespace

QFileDevice::Permissions unixRights(QFileDevice::Permissions permissions)
{
    return permissions & QFileDevice::Permissions(0x7077);
}

bool makePrivateFolder(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    // The missing folders from the top down, each owner-only when made.
    QStringList missing;
    for (QString at = clean; !QFileInfo::exists(at); at = QFileInfo(at).path()) {
        missing.prepend(at);
        if (QFileInfo(at).path() == at)
            break;
    }
    for (const QString &folder : std::as_const(missing)) {
        if (!QDir().mkdir(folder, kPrivateFolderRights) && !QFileInfo(folder).isDir())
            return false;
    }
    const QFileInfo info(clean);
    return info.isDir() && setRights(info, kPrivateFolderRights);
}

bool makePrivateFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kPrivateFileRights))
            return false;
        return true;
    }
    return info.isFile() && setRights(info, kPrivateFileRights);
}

bool writePrivateFile(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile file(path);
    // The temporary file takes these rights before anything is written.
    const bool written = file.open(QIODevice::WriteOnly) && file.setPermissions(kPrivateFileRights)
                         && file.write(bytes) == bytes.size() && file.commit();
    if (!written && error)
        *error = file.errorString();
    return written;
}

void tightenPrivateTree(const QString &path)
{
    const QFileInfo root(path);
    if (!root.isDir() || !setRights(root, kPrivateFolderRights))
        return;
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isSymLink())
            continue;
        setRights(info, info.isDir() ? kPrivateFolderRights : kPrivateFileRights);
    }
}

QStringList applicationFolders()
{
    QStringList folders;
    // The settings file sits in the organisation's folder, beside the
    // application's configuration folder.
    const QString settingsFolder = QFileInfo(QSettings().fileName()).path();
    for (const QString &folder :
         {settingsFolder, QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation),
          QStandardPaths::writableLocation(QStandardPaths::AppDataLocation),
          QStandardPaths::writableLocation(QStandardPaths::CacheLocation)}) {
        if (!folder.isEmpty() && !folders.contains(folder))
            folders.append(folder);
    }
    return folders;
}

void makeApplicationFilesPrivate()
{
    for (const QString &folder : applicationFolders())
        tightenPrivateTree(folder);
}

} // namespace platform
