#pragma once

#include <QUrl>

namespace platform {

// Opens an address in the system browser (or the handler the desktop has
// for its scheme). Returns false when nothing could open it.
class UrlOpener
{
public:
    virtual ~UrlOpener() = default;
    virtual bool openUrl(const QUrl &url) = 0;
};

} // namespace platform
