/*
 * Wraps a bare image URL in an attachment made up on the spot, so that the full-screen attachment
 * view can show it, and finishes when that view does.
 */
#include "halvo_pluggable_ui/views/chat/media_preview.h"

#include "halvo_pluggable_ui/views/chat/chat_attachment_views.h"

#include <QUrl>

namespace halvo_pluggable_ui {

QCoro::Task<void> openMediaPreview(QWidget *context, ChatImageLoader *loader, QString url)
{
    ChatAttachment attachment;
    attachment.id = url;
    attachment.url = url;
    attachment.name = QUrl(url).fileName();
    attachment.mimeType = u"image/*"_qs;
    co_await ChatAttachmentFullscreenView::open(context, attachment, loader);
}

} // namespace halvo_pluggable_ui
