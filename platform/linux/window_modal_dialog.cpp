#include "platform/linux/window_modal_dialog.h"

#include <QFutureInterface>
#include <qcoro/qcorofuture.h>

#include <memory>

namespace platform {

QCoro::Task<bool> runWindowModalDialog(QPointer<QDialog> dialog)
{
    auto end = std::make_shared<QFutureInterface<void>>();
    end->reportStarted();
    auto finish = [end] {
        if (!end->isFinished())
            end->reportFinished();
    };
    auto accepted = std::make_shared<bool>(false);
    QObject::connect(dialog, &QDialog::finished, dialog, [accepted, finish](int result) {
        *accepted = result == QDialog::Accepted;
        finish();
    });
    QObject::connect(dialog, &QObject::destroyed, finish);
    dialog->open();
    co_await end->future();
    co_return *accepted;
}

} // namespace platform
