#include "halvo_ai_kavra_app/agents/services/private_temp_files.h"

#include "platform/private_temp_dir.h"

#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <stdexcept>

namespace halvo_ai_kavra_app {

QString writePrivateTempFile(const QString &name, const QByteArray &bytes)
{
    const std::optional<QString> path = platform::writePrivateTempFile(name, bytes);
    if (!path)
        throw std::runtime_error(
            (u"Die temporäre Kopie „"_qs + name + u"\" konnte nicht geschrieben werden."_qs).toStdString());
    return *path;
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
