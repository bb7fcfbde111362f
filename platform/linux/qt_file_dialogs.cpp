#include "platform/linux/qt_file_dialogs.h"

#include "platform/linux/window_modal_dialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFutureInterface>
#include <QPointer>
#include <qcoro/qcorofuture.h>

#include <memory>

namespace platform {

QCoro::Task<OpenFileResult> QtFileDialogs::openFiles(QWidget *parent, OpenFileRequest request)
{
    QPointer<QFileDialog> dialog = new QFileDialog(parent ? parent->window() : nullptr, request.title);
    dialog->setObjectName(u"fileDialog"_qs);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setFileMode(request.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (!request.nameFilters.isEmpty())
        dialog->setNameFilters(request.nameFilters);
    if (!request.directory.isEmpty())
        dialog->setDirectory(request.directory);

    const bool accepted = co_await runWindowModalDialog(dialog.data());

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

QCoro::Task<std::optional<QString>> QtFileDialogs::chooseSaveLocation(QWidget *parent, SaveFileRequest request)
{
    QPointer<QFileDialog> dialog = new QFileDialog(parent ? parent->window() : nullptr, request.title);
    dialog->setObjectName(u"fileDialog"_qs);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    if (!request.directory.isEmpty())
        dialog->setDirectory(request.directory);
    if (!request.suggestedName.isEmpty())
        dialog->selectFile(request.suggestedName);

    const bool accepted = co_await runWindowModalDialog(dialog.data());

    if (!dialog)
        co_return std::nullopt;
    std::optional<QString> chosen;
    if (accepted && !dialog->selectedFiles().isEmpty())
        chosen = dialog->selectedFiles().constFirst();
    dialog->deleteLater();
    co_return chosen;
}

} // namespace platform
