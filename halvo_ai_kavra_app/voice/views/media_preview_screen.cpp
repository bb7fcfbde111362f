/*
 * Shows an image or file behind a URL on a full-screen page and saves its bytes where the user
 * chooses. openMediaPreview() creates a MediaPreview, whose constructor builds the page and then
 * makes itself the page's child, so the page decides how long both live. The save button starts
 * save(), which fetches the bytes through the loader, asks for a path and writes the file.
 * m_saving keeps a second save out meanwhile, and a step that fails throws into one handler that
 * logs it and shows a message.
 */
#include "halvo_ai_kavra_app/voice/views/media_preview_screen.h"

#include "halvo_log/services/detached_task.h"
#include "halvo_log/services/error_reporter.h"
#include "halvo_pluggable_ui/views/kit/dialog_awaiter.h"
#include "halvo_pluggable_ui/chat/chat_image_loader.h"
#include "halvo_pluggable_ui/views/chat/chat_attachment_views.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/kit/progress_ring.h"
#include "platform/interfaces/file_dialogs.h"
#include "halvo_pluggable_ui/core/page_ways.h"

#include <QDir>
#include <QLabel>
#include <QSaveFile>
#include <QStandardPaths>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <qcoro/qcorosignal.h>

#include <stdexcept>

namespace halvo_ai_kavra_app {

using halvo_base::Json;
using halvo_pluggable_ui::MaterialIcon;

HALVO_DIALOG_WAY({"attachmentFullscreen", "last-interactions", "interactionThumbnail"});
MediaPreview::MediaPreview(QString url, halvo_pluggable_ui::ChatImageLoader *loader,
                           std::shared_ptr<platform::FileDialogs> fileDialogs, QWidget *context)
    : m_url(std::move(url))
    , m_loader(loader)
    , m_fileDialogs(std::move(fileDialogs))
{
    halvo_pluggable_ui::ChatAttachment attachment;
    attachment.id = m_url;
    attachment.url = m_url;
    attachment.name = fileNameOf(m_url);
    attachment.mimeType = u"image/*"_qs; // tried as an image first
    m_page = new halvo_pluggable_ui::ChatAttachmentFullscreenView(attachment, loader,
                                                                  context ? context->window() : nullptr);
    m_page->setZoomLimits(0.5, 6.0);
    // From here on the page deletes this object, so nobody else may. That also lets the callbacks
    // handed to the page capture this.
    setParent(m_page);

    const QString name = attachment.name;
    // The name is captured by value because the callback runs after the constructor has returned.
    // m_fallbackShown is not set back, so it tells that the fallback was built at some time.
    m_page->setBrokenImageFallback([this, name](QWidget *parent) {
        m_fallbackShown = true;
        auto *page = new QWidget(parent);
        page->setObjectName(u"mediaFallback"_qs);
        auto *column = new QVBoxLayout(page);
        column->addStretch(1);
        auto *icon = new QLabel(page);
        icon->setPixmap(halvo_pluggable_ui::materialQIcon(MaterialIcon("insert_drive_file"), Qt::white, 96).pixmap(96, 96));
        icon->setAlignment(Qt::AlignCenter);
        column->addWidget(icon);
        for (const QString &line : {name, u"Keine Bildvorschau möglich."_qs,
                                    u"Klicke oben auf „Speichern unter…“, um die Datei zu sichern."_qs}) {
            auto *label = new QLabel(line, page);
            label->setTextFormat(Qt::PlainText);
            label->setAlignment(Qt::AlignCenter);
            label->setWordWrap(true);
            label->setStyleSheet(u"color: white;"_qs);
            column->addWidget(label);
        }
        column->addStretch(1);
        return page;
    });

    m_busy = new halvo_pluggable_ui::ProgressRing(20, 2.0);
    m_busy->setColor(Qt::white);
    // The fetch reports no progress, so the ring gets no value to show.
    m_busy->setValue(std::nullopt);
    m_busy->hide();
    m_page->addBarAction(m_busy);
    m_save = new QToolButton;
    m_save->setObjectName(u"saveMedia"_qs);
    m_save->setToolTip(u"Speichern unter…"_qs);
    m_save->setAccessibleName(u"Speichern unter…"_qs);
    m_save->setAutoRaise(true);
    m_save->setIconSize(QSize(24, 24));
    m_save->setIcon(halvo_pluggable_ui::materialQIcon(MaterialIcon("save_alt"), Qt::white, 24));
    m_page->addBarAction(m_save);
    // save() is a coroutine and a click handler cannot wait for it, so it runs detached.
    connect(m_save, &QToolButton::clicked, this, [this] { halvo_log::runDetached(save()); });
    // The page, not its close button, has the focus when it opens.
    m_page->setFocusPolicy(Qt::StrongFocus);
    m_page->setFocus();
}

MediaPreview::~MediaPreview() = default;

QString MediaPreview::fileNameOf(const QString &url)
{
    // Strict mode refuses a malformed URL instead of repairing it. The path is decoded before it
    // is split and leaves out the query: "/a/My%20Pic.png?w=2" gives "My Pic.png", "/a%2Fb.png"
    // gives "b.png", and "/a/" gives an empty name and so "datei".
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || url.isEmpty())
        return u"datei"_qs;
    const QString name = parsed.path(QUrl::FullyDecoded).section(u'/', -1);
    return name.isEmpty() ? u"datei"_qs : name;
}

QString MediaPreview::saveNameOf(const QString &fileName)
{
    // A dot anywhere counts as an ending: "photo" becomes "photo.jpg", while "scan.pdf" and "v1.2"
    // stay as they are.
    return fileName.contains(u'.') ? fileName : fileName + u".jpg"_qs;
}

void MediaPreview::setSaving(bool saving)
{
    // m_saving changes only here, so the flag, the button and the ring agree.
    m_saving = saving;
    m_save->setEnabled(!saving);
    m_busy->setVisible(saving);
}

HALVO_DIALOG_WAY({"fileDialog", "page:mediaPreviewScreen", "saveMedia"});
QCoro::Task<void> MediaPreview::save()
{
    // No wait lies between this test and setSaving(true), so two quick clicks cannot both get past
    // it.
    if (m_saving)
        co_return;
    // Closing the page can destroy this object while a wait is pending; self is null then.
    QPointer<MediaPreview> self(this);
    setSaving(true);
    // Stays false when the user dismisses the file dialog, so saveFinished(false) covers a cancel
    // as well as a failure.
    bool ok = false;
    try {
        if (!m_loader)
            throw std::runtime_error("no image loader");
        // Downloaded before the dialog opens, so the user is not asked for a place when there is
        // nothing to save.
        const std::optional<QByteArray> bytes = co_await m_loader->fetch(QUrl(m_url));
        if (!self)
            co_return;
        if (!bytes)
            throw std::runtime_error("download failed");
        // An empty body counts as a failure, since it would otherwise leave a file of zero bytes.
        if (bytes->isEmpty())
            throw std::runtime_error("empty response body");
        platform::SaveFileRequest request;
        request.title = u"Speichern unter…"_qs;
        request.suggestedName = saveNameOf(fileNameOf(m_url));
        request.directory = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        const std::optional<QString> path = co_await m_fileDialogs->chooseSaveLocation(m_page, request);
        if (!self)
            co_return;
        // No path means the dialog was dismissed, which is no error and shows no message.
        if (path) {
            // QSaveFile writes to a temporary file and replaces the target only in commit(), so a
            // failed or short write leaves an existing file as it was.
            QSaveFile file(*path);
            if (!file.open(QIODevice::WriteOnly) || file.write(*bytes) != bytes->size() || !file.commit())
                throw std::runtime_error(("cannot write " + *path + ": " + file.errorString()).toStdString());
            ok = true;
        }
    } catch (const std::exception &error) {
        Json extra = Json::object();
        extra["url"] = m_url.toStdString();
        extra["stack"] = nullptr;
        halvo_log::ErrorReporter::warn(u"kavra_app.media_preview"_qs, u"share_failed"_qs,
                                       u"media share failed: "_qs + QString::fromUtf8(error.what()), extra);
        if (self && m_page)
            halvo_pluggable_ui::MessageBar::showFailure(m_page, u"Speichern fehlgeschlagen."_qs);
    }
    // Reached after success, cancel and failure alike. The busy state ends before the signal, so a
    // listener already finds isSaving() false.
    if (self) {
        setSaving(false);
        emit saveFinished(ok);
    }
}

QCoro::Task<void> openMediaPreview(QWidget *context, halvo_pluggable_ui::ChatImageLoader *loader,
                                   std::shared_ptr<platform::FileDialogs> fileDialogs, QString url)
{
    // Not deleted here, as the page owns it.
    auto *preview = new MediaPreview(std::move(url), loader, std::move(fileDialogs), context);
    QPointer<QDialog> page = preview->page();
    // Modality has to be set before the window is shown to take effect.
    page->setWindowModality(Qt::WindowModal);
    page->showFullScreen();
    // Also ends where the page goes with its window, unfinished.
    co_await halvo_pluggable_ui::DialogFinished{page.data()};
}

} // namespace halvo_ai_kavra_app
