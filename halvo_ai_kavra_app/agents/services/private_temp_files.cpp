#include "halvo_ai_kavra_app/agents/services/private_temp_files.h"

#include <QDir>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <stdexcept>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace halvo_ai_kavra_app {

namespace {

[[noreturn]] void failTempFolder(const QString &what)
{
    throw std::runtime_error(what.toStdString());
}

} // namespace

QString privateTempFolder()
{
    const QString folder = QDir::tempPath() + u"/halvo-ai-kavra-"_qs + QString::number(getuid());
    const QByteArray native = QFile::encodeName(folder);
    if (mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        failTempFolder(u"Temporärer Ordner nicht anlegbar: "_qs + QString::fromLocal8Bit(std::strerror(errno)));
    struct stat info{};
    if (lstat(native.constData(), &info) != 0)
        failTempFolder(u"Temporärer Ordner nicht lesbar: "_qs + QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISDIR(info.st_mode) || info.st_uid != getuid())
        failTempFolder(u"Temporärer Ordner gehört nicht diesem Benutzer: "_qs + folder);
    if ((info.st_mode & 0777) != 0700 && chmod(native.constData(), 0700) != 0)
        failTempFolder(u"Temporärer Ordner nicht privat: "_qs + folder);
    return folder;
}

QString writePrivateTempFile(const QString &name, const QByteArray &bytes)
{
    if (name.isEmpty() || name.contains(u'/') || name == u"." || name == u"..")
        failTempFolder(u"Ungültiger Dateiname: "_qs + name);
    const QString path = privateTempFolder() + u'/' + name;
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        failTempFolder(u"Datei nicht schreibbar: "_qs + file.errorString());
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(bytes) != bytes.size() || !file.commit())
        failTempFolder(u"Datei nicht geschrieben: "_qs + file.errorString());
    return path;
}

QCoro::Task<QString> writePrivateTempFileAsync(QString name, QByteArray bytes)
{
    // The worker hands back its failure's text; it is thrown here again.
    auto job = [name, bytes] {
        try {
            return std::pair<QString, QString>(writePrivateTempFile(name, bytes), QString());
        } catch (const std::exception &error) {
            return std::pair<QString, QString>(QString(), QString::fromUtf8(error.what()));
        }
    };
    QFuture<std::pair<QString, QString>> future = QtConcurrent::run(job);
    const std::pair<QString, QString> written = co_await future;
    if (!written.second.isEmpty())
        throw std::runtime_error(written.second.toStdString());
    co_return written.first;
}

} // namespace halvo_ai_kavra_app
