#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

namespace platform {

// One file chosen in a file dialog.
struct PickedFile
{
    std::optional<QString> path;
    QString name;
    // Bytes; 0 when not known.
    qint64 size = 0;

    friend bool operator==(const PickedFile &, const PickedFile &) = default;
};

struct OpenFileRequest
{
    QString title;
    bool multiple = false;
    // Name filters such as "Images (*.png *.jpg)"; empty for any file.
    QStringList nameFilters;
    // The folder the dialog starts in; empty for the dialog's own choice.
    QString directory;
};

// What a dialog gave: the chosen files (empty when cancelled), or the error
// that kept it from opening.
struct OpenFileResult
{
    QList<PickedFile> files;
    std::optional<QString> error;
};

struct SaveFileRequest
{
    QString title;
    // The name the dialog proposes.
    QString suggestedName;
    // The folder the dialog starts in; empty for the dialog's own choice.
    QString directory;
};

// The system's file dialogs. They never block the UI thread: the task ends
// when the user closes the dialog. A dialog belongs to the window of `parent`
// and closes with it; the task then ends as cancelled.
class FileDialogs
{
public:
    virtual ~FileDialogs() = default;
    virtual QCoro::Task<OpenFileResult> openFiles(QWidget *parent, OpenFileRequest request) = 0;
    // Asks where to save a file: the chosen path, or nothing when cancelled.
    virtual QCoro::Task<std::optional<QString>> chooseSaveLocation(QWidget *parent, SaveFileRequest request) = 0;
};

} // namespace platform
