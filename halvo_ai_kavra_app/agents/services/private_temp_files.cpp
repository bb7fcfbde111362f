/*
 * Turns the optional path returned by the platform's file writer into either a path or an
 * exception, once blocking and once as a coroutine using a worker thread.
 */
#include "halvo_ai_kavra_app/agents/services/private_temp_files.h"

#include "platform/private_temp_dir.h"

#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <stdexcept>

namespace halvo_ai_kavra_app {

namespace {

std::runtime_error notWritten(const QString &name)
{
    return std::runtime_error(
        (u"Die temporäre Kopie „"_qs + name + u"\" konnte nicht geschrieben werden."_qs).toStdString());
}

} // namespace

QString writePrivateTempFile(const QString &name, const QByteArray &bytes)
{
    const std::optional<QString> path = platform::writePrivateTempFile(name, bytes);
    if (!path)
        throw notWritten(name);
    return *path;
}

QCoro::Task<QString> writePrivateTempFileAsync(QString name, QByteArray bytes)
{
    // The lambda copies name and bytes, so the worker does not depend on the coroutine's frame. A
    // failed write is thrown only after the await, to whoever awaits the task.
    QFuture<std::optional<QString>> future =
        QtConcurrent::run([name, bytes] { return platform::writePrivateTempFile(name, bytes); });
    const std::optional<QString> path = co_await future;
    if (!path)
        throw notWritten(name);
    co_return *path;
}

} // namespace halvo_ai_kavra_app
