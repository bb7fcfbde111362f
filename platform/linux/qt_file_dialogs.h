#pragma once

#include "platform/interfaces/file_dialogs.h"

namespace platform {

// File dialogs through QFileDialog, opened window-modal with open(): the
// event loop keeps running while the user chooses.
class QtFileDialogs final : public FileDialogs
{
public:
    QCoro::Task<OpenFileResult> openFiles(QWidget *parent, OpenFileRequest request) override;
    QCoro::Task<std::optional<QString>> chooseSaveLocation(QWidget *parent, SaveFileRequest request) override;
};

} // namespace platform
