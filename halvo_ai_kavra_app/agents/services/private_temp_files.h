#pragma once

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

namespace halvo_ai_kavra_app {

// Writes `bytes` atomically to `name` in the user's private temporary folder
// (platform::privateTempDir, 0700), replacing a file of that name; the
// file's path. Fails with std::runtime_error when the name is no plain file
// name or the folder or the file cannot be written.
QString writePrivateTempFile(const QString &name, const QByteArray &bytes);
// The same on a worker thread, so that large files keep the window free.
QCoro::Task<QString> writePrivateTempFileAsync(QString name, QByteArray bytes);

} // namespace halvo_ai_kavra_app
