#pragma once

#include <QDialog>
#include <QPointer>
#include <qcoro/qcorotask.h>

namespace platform {

// Opens `dialog` window-modal with open() and ends once it closes, or is
// destroyed with its window, so the waiting task always ends; whether it was
// accepted. Never blocks.
QCoro::Task<bool> runWindowModalDialog(QPointer<QDialog> dialog);

} // namespace platform
