#pragma once

#include "platform/interfaces/share.h"

#include <memory>

namespace platform {

class FileDialogs;

// The Linux share service: a menu at the anchor with "Kopieren" (texts only),
// "Speichern …" (through the file dialogs) and "Öffnen mit …" (a copy in a
// private temporary folder handed to the desktop's handler).
class MenuShare final : public Share
{
public:
    explicit MenuShare(std::shared_ptr<FileDialogs> fileDialogs);
    Outcome share(QWidget *anchorWidget, ShareRequest request) override;

private:
    std::shared_ptr<FileDialogs> m_fileDialogs;
};

} // namespace platform
