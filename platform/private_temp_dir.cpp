#include "platform/private_temp_dir.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace platform {

namespace {

constexpr QFileDevice::Permissions kOwnerOnly =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// The owner, group and other rights, without Qt's "user" bits (the
// rights of the running process, which mirror the owner's here).
QFileDevice::Permissions unixRights(QFileDevice::Permissions permissions)
{
    return permissions & QFileDevice::Permissions(0x7077);
}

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
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return std::nullopt;
    if (file.write(bytes) != bytes.size() || !file.commit())
        return std::nullopt;
    return path;
}

} // namespace platform
