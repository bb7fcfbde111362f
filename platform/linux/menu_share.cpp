/*
 * Offers a text or a set of files in a popup menu to copy, save or open elsewhere. share() turns
 * the request into a list of files and gives each menu entry its own copy, because it returns
 * while the menu is still open. Saving runs as a coroutine that asks for one place per file;
 * opening writes private copies and passes them to the desktop.
 */
#include "platform/linux/menu_share.h"

#include "platform/private_temp_dir.h"

#include "platform/interfaces/file_dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>
#include <qcoro/qcorotask.h>

namespace platform {

namespace {

// The files of a request; a text becomes one markdown file named after the
// subject.
QList<SharedFile> shareFilesOf(const ShareRequest &request)
{
    // Files win: when there are any, the request's text is not turned into a file.
    if (!request.files.isEmpty())
        return request.files;
    QString name = request.subject.trimmed();
    // Each run of other characters becomes one underscore: " Notes: May/June " ends up as "Notes_
    // May_June.md", and an empty subject as "shared.md".
    name.replace(QRegularExpression(u"[^A-Za-z0-9._ -]+"_qs), u"_"_qs);
    if (name.isEmpty())
        name = u"shared"_qs;
    return {SharedFile{request.text.toUtf8(), u"text/plain"_qs, name + u".md"_qs}};
}

// A file name without folders or dot-names, so that a name from a server
// cannot reach outside the folder it is written to.
QString safeShareName(const QString &name)
{
    // Only the last part counts: "../../a.txt" gives "a.txt", while "dir/" and ".." give "shared".
    QString base = QFileInfo(name).fileName();
    if (base.isEmpty() || base == u"." || base == u"..")
        base = u"shared"_qs;
    return base;
}

bool writeShareFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(bytes);
    // QSaveFile writes beside the target and replaces it only here. After a failed write commit()
    // returns false and an existing file stays as it was.
    return file.commit();
}

// The parameters are held by value because the menu and its lambda may be gone while a dialog is
// open; the parent turns null if its widget is destroyed.
QCoro::Task<void> saveSharedFiles(QPointer<QWidget> parent, std::shared_ptr<FileDialogs> dialogs,
                                  std::shared_ptr<const QList<SharedFile>> files)
{
    for (const SharedFile &shared : *files) {
        // Named, not a temporary inside the co_await expression.
        SaveFileRequest request;
        request.title = u"Speichern"_qs;
        request.suggestedName = safeShareName(shared.name);
        const auto path = co_await dialogs->chooseSaveLocation(parent, std::move(request));
        // Without a chosen place the whole run ends; the remaining files are not asked for.
        if (!path)
            co_return;
        writeShareFile(*path, shared.bytes);
    }
}

void openSharedFiles(const QList<SharedFile> &files)
{
    // Copies in the user's private folder, replaced by name: the handler
    // reads them after this call.
    for (const SharedFile &shared : files) {
        if (const auto path = writePrivateTempFile(safeShareName(shared.name), shared.bytes))
            QDesktopServices::openUrl(QUrl::fromLocalFile(*path));
    }
}

} // namespace

MenuShare::MenuShare(std::shared_ptr<FileDialogs> fileDialogs)
    : m_fileDialogs(std::move(fileDialogs))
{
}

Share::Outcome MenuShare::share(QWidget *anchorWidget, ShareRequest request)
{
    // A hidden anchor or a request with neither text nor files has nothing to show.
    if (!anchorWidget || !anchorWidget->isVisible() || (request.text.isEmpty() && request.files.isEmpty()))
        return Outcome::Unavailable;
    auto *menu = new QMenu(anchorWidget);
    menu->setObjectName(u"shareMenu"_qs);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (!request.subject.isEmpty())
        menu->addSection(request.subject);
    const QList<SharedFile> files = shareFilesOf(request);
    if (request.files.isEmpty()) {
        menu->addAction(u"Kopieren"_qs, [text = request.text] {
            if (auto *clipboard = QGuiApplication::clipboard())
                clipboard->setText(text);
        });
    }
    if (m_fileDialogs) {
        QPointer<QWidget> parent(anchorWidget);
        menu->addAction(u"Speichern …"_qs, [parent, dialogs = m_fileDialogs, files] {
            // The task is not awaited: a QCoro task starts at once and goes on without its handle.
            saveSharedFiles(parent, dialogs, std::make_shared<const QList<SharedFile>>(files));
        });
    }
    menu->addAction(u"Öffnen mit …"_qs, [files] { openSharedFiles(files); });
    // An empty anchor means the whole widget. The rectangle is in the widget's coordinates, and
    // the menu opens at its lower left corner.
    const QRect anchor = request.anchor.isEmpty() ? anchorWidget->rect() : request.anchor;
    // popup() returns at once, so Shown says the menu is up, not that an entry was chosen.
    menu->popup(anchorWidget->mapToGlobal(anchor.bottomLeft()));
    return Outcome::Shown;
}

} // namespace platform
