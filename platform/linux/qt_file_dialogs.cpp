#include "platform/linux/qt_file_dialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <qcoro/qcorosignal.h>

namespace platform {

QCoro::Task<OpenFileResult> QtFileDialogs::openFiles(QWidget *parent, OpenFileRequest request)
{
    QPointer<QFileDialog> dialog = new QFileDialog(parent ? parent->window() : nullptr, request.title);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setFileMode(request.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (!request.nameFilters.isEmpty())
        dialog->setNameFilters(request.nameFilters);

    // Fires once the dialog closes, or is destroyed with its window, so the
    // waiting task always ends.
    QTimer end;
    end.setSingleShot(true);
    bool accepted = false;
    QObject::connect(dialog, &QDialog::finished, &end, [&accepted, &end](int result) {
        accepted = result == QDialog::Accepted;
        end.start(0);
    });
    QObject::connect(dialog, &QObject::destroyed, &end, [&end] { end.start(0); });
    dialog->open();
    co_await qCoro(&end, &QTimer::timeout);

    OpenFileResult result;
    if (!dialog)
        co_return result;
    if (accepted) {
        for (const QString &path : dialog->selectedFiles()) {
            const QFileInfo info(path);
            result.files.append(PickedFile{path, info.fileName(), info.exists() ? info.size() : 0});
        }
    }
    dialog->deleteLater();
    co_return result;
}

} // namespace platform
