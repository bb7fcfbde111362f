#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>

class QToolButton;
class QWidget;

namespace halvo_pluggable_ui {
class ChatAttachmentFullscreenView;
class ChatImageLoader;
class ProgressRing;
} // namespace halvo_pluggable_ui

namespace platform {
class FileDialogs;
}

namespace halvo_ai_kavra_app {

// An image or file behind a URL on a black full-screen page, zoomable from
// 0.5 to 6 times, fetched through the chat's image loader (which sends the
// fleet's key to the fleet only). What is no image shows its file mark,
// name and a hint. "Speichern unter…" downloads it anew and writes it where
// the user chooses; one save at a time.
class MediaPreview final : public QObject
{
    Q_OBJECT
public:
    MediaPreview(QString url, halvo_pluggable_ui::ChatImageLoader *loader,
                 std::shared_ptr<platform::FileDialogs> fileDialogs, QWidget *context);
    ~MediaPreview() override;

    // The last segment of the URL's path, percent-decoded; "datei" when the
    // URL cannot be read or ends in "/".
    static QString fileNameOf(const QString &url);
    // The file name, with ".jpg" added when it holds no ".".
    static QString saveNameOf(const QString &fileName);

    halvo_pluggable_ui::ChatAttachmentFullscreenView *page() const { return m_page; }
    QToolButton *saveButton() const { return m_save; }
    bool isSaving() const { return m_saving; }
    bool showsFallback() const { return m_fallbackShown; }

    QCoro::Task<void> save();

signals:
    void saveFinished(bool ok);

private:
    void setSaving(bool saving);

    QString m_url;
    QPointer<halvo_pluggable_ui::ChatImageLoader> m_loader;
    std::shared_ptr<platform::FileDialogs> m_fileDialogs;
    // The page owns this object.
    halvo_pluggable_ui::ChatAttachmentFullscreenView *m_page = nullptr;
    QToolButton *m_save = nullptr;
    halvo_pluggable_ui::ProgressRing *m_busy = nullptr;
    bool m_saving = false;
    bool m_fallbackShown = false;
};

// Shows the preview over the window of `context`; completes when it closes.
QCoro::Task<void> openMediaPreview(QWidget *context, halvo_pluggable_ui::ChatImageLoader *loader,
                                   std::shared_ptr<platform::FileDialogs> fileDialogs, QString url);

} // namespace halvo_ai_kavra_app
