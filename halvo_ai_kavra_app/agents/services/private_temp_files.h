#pragma once

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

namespace halvo_ai_kavra_app {

// The user's private folder for temporary copies of documents:
// "halvo-ai-kavra-<uid>" in the system's temporary location, created with
// mode 0700 and kept so. Fails (std::runtime_error) when it cannot be made:
// a file, a link or a folder of another user in its place is never used.
QString privateTempFolder();

// Writes `bytes` atomically to `name` in the private folder (replacing a
// file of that name), readable by the user alone; the file's path. Fails
// with std::runtime_error when the folder or the file cannot be written.
QString writePrivateTempFile(const QString &name, const QByteArray &bytes);
// The same on a worker thread, so that large files keep the window free.
QCoro::Task<QString> writePrivateTempFileAsync(QString name, QByteArray bytes);

} // namespace halvo_ai_kavra_app
