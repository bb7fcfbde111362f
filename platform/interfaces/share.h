#pragma once

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QString>

class QWidget;

namespace platform {

// One file handed to the share service, held in memory.
struct SharedFile
{
    QByteArray bytes;
    QString mimeType; // "text/markdown", "application/zip", ...
    QString name;     // the file name offered to the receiver, no folders

    bool operator==(const SharedFile &) const = default;
};

// What to share: a text or named files (the files win when both are given),
// with a subject, offered at `anchor` (in the coordinates of the anchor
// widget; an empty rectangle means the whole widget).
struct ShareRequest
{
    QString text;
    QList<SharedFile> files;
    QString subject;
    QRect anchor;

    bool operator==(const ShareRequest &) const = default;
};

// Hands a text or files to the desktop: on Linux a menu at the anchor to
// copy the text, save it (or the files) through the file dialogs, or open it
// with the desktop's handler. share() never blocks: it answers whether the
// offer was shown; Unavailable (nothing to share, no anchor window, no way to
// hand it on) lets the caller fall back to its own way.
class Share
{
public:
    enum class Outcome { Shown, Unavailable };

    virtual ~Share() = default;
    virtual Outcome share(QWidget *anchorWidget, ShareRequest request) = 0;
};

} // namespace platform
