#pragma once

#include "halvo_base/json/json_reader.h"
#include "halvo_log/models/caught_error.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QWidget;

namespace platform {
class Clipboard;
}

namespace halvo_log_views {

// Logs a caught error under a new error code through the process-wide
// reporter (source `tag`, extra "error_id" with the caller's `extra` on top)
// and, while `screen`'s window is shown, opens the error dialog over it
// without blocking: `message` followed by the error's words, the error's
// own text in the details for support. Completes when the dialog has closed, at once when
// `screen` is gone or hidden; never fails towards the caller.
QCoro::Task<void> logAndShowError(QWidget *screen, std::shared_ptr<platform::Clipboard> clipboard,
                                  QString message, halvo_log::CaughtError error, QString tag,
                                  std::optional<QString> stack = std::nullopt, halvo_base::Json extra = {});

} // namespace halvo_log_views
