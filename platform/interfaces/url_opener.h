#pragma once

#include <QUrl>

namespace platform {

// Opens an address in the system browser (or the handler the desktop has
// for its scheme). Returns false when nothing could open it. Only web and
// mail addresses are opened: addresses come from agents and servers, and
// other schemes would hand them to arbitrary local handlers (files, scripts).
class UrlOpener
{
public:
    virtual ~UrlOpener() = default;
    virtual bool openUrl(const QUrl &url) = 0;

    // Whether an address is of a scheme that may be opened (http, https,
    // mailto) and names something to open.
    static bool mayOpen(const QUrl &url)
    {
        if (!url.isValid())
            return false;
        const QString scheme = url.scheme().toLower();
        if (scheme == QLatin1String("mailto"))
            return !url.path().isEmpty();
        return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
    }
};

} // namespace platform
