#include "platform/private_temp_dir.h"

#include "platform/private_files.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QStandardPaths>

#include <cstdio>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace platform {

namespace {

constexpr QFileDevice::Permissions kOwnerOnly = kPrivateFolderRights;

bool isPlainFileName(const QString &name)
{
    return !name.isEmpty() && name != u"."_s && name != u".."_s && !name.contains(u'/') && !name.contains(u'\\')
           && !name.contains(QChar(0));
}

} // namespace

QString privateTempDir()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    if (base.isEmpty())
        base = QDir::tempPath();
    const QString path = base + u"/halvo-"_s + QString::number(::getuid());
    QFileInfo info(path);
    if (!info.exists()) {
        // Made with the user's rights only from the start.
        if (!QDir().mkdir(path, kOwnerOnly))
            return {};
        info = QFileInfo(path);
    }
    // Another user's folder or a link planted under the name is never used.
    if (info.isSymLink() || !info.isDir() || info.ownerId() != ::getuid())
        return {};
    if (unixRights(info.permissions()) != kOwnerOnly && !QFile::setPermissions(path, kOwnerOnly))
        return {};
    return path;
}

std::optional<QString> writePrivateTempFile(const QString &name, const QByteArray &bytes)
{
    if (!isPlainFileName(name))
        return std::nullopt;
    const QString dir = privateTempDir();
    if (dir.isEmpty())
        return std::nullopt;
    const QString path = dir + u'/' + name;
    // Written beside the final name and renamed to it, so that a reader
    // never sees half a file. A temporary copy needs no flush to the disk:
    // a crash loses it either way, and the flush of a large download costs
    // more than writing it. The earlier file goes first, since a rename
    // over it makes some file systems flush the new one.
    QTemporaryFile file(path + u".XXXXXX"_s);
    if (!file.open())
        return std::nullopt;
    if (file.write(bytes) != bytes.size() || !file.flush())
        return std::nullopt;
    file.close();
    ::unlink(QFile::encodeName(path).constData());
    if (::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        return std::nullopt;
    file.setAutoRemove(false);
    return path;
}

} // namespace platform
