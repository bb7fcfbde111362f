#pragma once

#include "halvo_pluggable_ui/chat/chat_attachment.h"
#include "halvo_pluggable_ui/core/material_icons.h"

#include <QColor>
#include <QDialog>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>

class QHBoxLayout;
class QLabel;
class QStackedLayout;

namespace halvo_pluggable_ui {

class ChatImageLoader;

// The mark of a file type: PDF red, video blue, word-processing dark blue,
// spreadsheet green, anything else a generic file in the theme's colour.
struct AttachmentTypeMark
{
    MaterialIcon icon;
    QColor color;
};
AttachmentTypeMark attachmentTypeMark(const ChatAttachment &attachment);

// Decodes an image away from the UI thread, scaled down to fit `bound`
// when that is valid. A null image when the bytes are not an image.
QCoro::Task<QImage> decodeImage(QByteArray bytes, QSize bound = {});
// The image of an attachment: its bytes, else fetched from its URL. A null
// image when there is neither, the fetch fails or the data is no image.
QCoro::Task<QImage> loadAttachmentImage(ChatAttachment attachment, QPointer<ChatImageLoader> loader,
                                        bool withHeaders, QSize bound = {});

// One tile of the staged-files strip: the image (from its bytes, else
// fetched plainly) or the type mark with the name, an error overlay when the
// upload failed, and a remove badge.
class ChatAttachmentThumbnail : public QWidget
{
    Q_OBJECT
public:
    ChatAttachmentThumbnail(const ChatAttachment &attachment, int size, std::function<void()> onTap,
                            std::function<void()> onRemove, ChatImageLoader *loader = nullptr,
                            QWidget *parent = nullptr);

    bool showsImage() const;
    QWidget *removeBadge() const { return m_removeBadge; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QCoro::Task<void> loadImage(ChatAttachment attachment, QPointer<ChatImageLoader> loader);

    std::function<void()> m_onTap;
    QLabel *m_image = nullptr;
    QWidget *m_typeTile = nullptr;
    QWidget *m_removeBadge = nullptr;
    int m_size;
};

// The horizontal strip of staged files above the chat input; nothing when
// the list is empty.
class ChatAttachmentRow : public QWidget
{
    Q_OBJECT
public:
    ChatAttachmentRow(const QList<ChatAttachment> &attachments,
                      std::function<void(const ChatAttachment &)> onRemove,
                      std::function<void(const ChatAttachment &)> onTap, ChatImageLoader *loader = nullptr,
                      QWidget *parent = nullptr);
};

// A file inside a bubble: the type mark and the name ("Anhang" without one).
class BubbleFileChip : public QWidget
{
    Q_OBJECT
public:
    BubbleFileChip(const ChatAttachment &attachment, std::function<void()> onTap, QWidget *parent = nullptr);
    bool isTappable() const { return bool(m_onTap); }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void()> m_onTap;
};

// An image inside a bubble, fetched through the loader; a file chip without
// a tap action when it has no source or cannot be shown. Tapping the image
// opens it full screen.
class InlineBubbleImage : public QWidget
{
    Q_OBJECT
public:
    InlineBubbleImage(const ChatAttachment &attachment, ChatImageLoader *loader, QWidget *parent = nullptr);

    enum class Shows { Loading, Image, FileChip };
    Shows shows() const { return m_shows; }

signals:
    void shown(); // the image or the fallback chip replaced the loading box

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QCoro::Task<void> load();
    void showImage(const QImage &image);
    // The file's chip; with the words that the picture could not be
    // fetched where its fetch failed.
    void showChip(bool fetchFailed = false);
    void replaceContent(QWidget *content);

    ChatAttachment m_attachment;
    QPointer<ChatImageLoader> m_loader;
    QStackedLayout *m_stack;
    Shows m_shows = Shows::Loading;
};

// The files of a message: images inline, other files as chips whose tap
// hands the URL to onOpenFile.
class ChatBubbleAttachments : public QWidget
{
    Q_OBJECT
public:
    ChatBubbleAttachments(const QList<ChatAttachment> &attachments, ChatImageLoader *loader,
                          std::function<void(const QString &url)> onOpenFile, QWidget *parent = nullptr);
};

// One attachment on a black full-screen page: the image zoomable from 1 to
// 6 times, or the file's mark and name.
class ChatAttachmentFullscreenView : public QDialog
{
    Q_OBJECT
public:
    ChatAttachmentFullscreenView(const ChatAttachment &attachment, ChatImageLoader *loader,
                                 QWidget *parent = nullptr);

    // Opens the page over the window of `context` and completes when it closes.
    static QCoro::Task<void> open(QWidget *context, ChatAttachment attachment, ChatImageLoader *loader);

    enum class Shows { Loading, Image, BrokenImage, FileMark };
    Shows shows() const { return m_shows; }

    // A control at the right of the top bar.
    void addBarAction(QWidget *widget);
    // What an image that cannot be shown turns into instead of the broken
    // image mark (built once, in the body).
    void setBrokenImageFallback(std::function<QWidget *(QWidget *parent)> fallback);
    // The image's zoom range (1 to 6 unless set before it is shown).
    void setZoomLimits(qreal minZoom, qreal maxZoom);

signals:
    void shown();

private:
    QCoro::Task<void> load(ChatAttachment attachment, QPointer<ChatImageLoader> loader);
    void showImage(const QImage &image);
    void showBroken();

    QHBoxLayout *m_bar = nullptr;
    std::function<QWidget *(QWidget *parent)> m_brokenFallback;
    qreal m_minZoom = 1.0;
    qreal m_maxZoom = 6.0;
    QStackedLayout *m_stack;
    Shows m_shows = Shows::Loading;
};

} // namespace halvo_pluggable_ui
