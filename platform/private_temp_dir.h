#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace platform {

// The user's private folder for temporary copies (shared documents, zipped
// folders, previews): "halvo-<uid>" under the temporary location, readable
// by the owner only (0700). Made when missing; an existing folder is used
// only when it is a real folder owned by the user, and its rights are set to
// 0700 again. Empty when no such folder can be had.
QString privateTempDir();

// Writes `bytes` atomically to the file `name` in the private folder,
// replacing a file of that name. The name must be a plain file name (no
// folder separators, not "." or ".."). The file's path, or nothing when the
// name is not allowed or the file cannot be written.
std::optional<QString> writePrivateTempFile(const QString &name, const QByteArray &bytes);

} // namespace platform
