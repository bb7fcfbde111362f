/*
 * Shows the notifier's staged attachments as one row widget, which is thrown away and built anew
 * on each change signal. The constructor connects the signal and then runs the same method once,
 * so attachments staged earlier appear at once. Removing a thumbnail goes through the notifier,
 * not through the row.
 */
#include "halvo_ai_kavra_app/studio/views/pending_attachments_header.h"

#include "halvo_ai_kavra_app/coordinator/state/pending_attachments_notifier.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_pluggable_ui/chat/chat_image_loader.h"
#include "halvo_pluggable_ui/views/chat/chat_attachment_views.h"
#include "halvo_pluggable_ui/views/shell/shell_style.h"

#include <QVBoxLayout>

namespace halvo_ai_kavra_app {

PendingAttachmentsHeader::PendingAttachmentsHeader(PendingAttachmentsNotifier &pending,
                                                   halvo_pluggable_ui::ChatImageLoader *loader, QWidget *parent)
    : QWidget(parent)
    , m_pending(&pending)
    , m_loader(loader)
{
    setObjectName(u"pendingAttachmentsHeader"_qs);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    connect(&pending, &PendingAttachmentsNotifier::changed, this, &PendingAttachmentsHeader::follow);
    follow();
}

void PendingAttachmentsHeader::follow()
{
    // The old row goes first, even when the new list turns out empty. Nulling m_row keeps the next
    // call from retiring it twice.
    if (m_row) {
        layout()->removeWidget(m_row);
        halvo_pluggable_ui::retireWidget(m_row);
        m_row = nullptr;
    }
    const QList<halvo_pluggable_ui::ChatAttachment> staged =
        m_pending ? m_pending->state() : QList<halvo_pluggable_ui::ChatAttachment>{};
    m_count = int(staged.size());
    if (staged.isEmpty()) {
        // Not shown at all, so it takes no space.
        setFixedHeight(0);
        hide();
        return;
    }
    // Guarded pointers, since the row's callbacks may run after the notifier or this header is
    // gone.
    QPointer<PendingAttachmentsNotifier> pending = m_pending;
    QPointer<PendingAttachmentsHeader> self(this);
    m_row = new halvo_pluggable_ui::ChatAttachmentRow(
        staged,
        [pending](const halvo_pluggable_ui::ChatAttachment &attachment) {
            if (pending)
                pending->remove(attachment.id);
        },
        [self](const halvo_pluggable_ui::ChatAttachment &attachment) {
            if (self)
                halvo_log::runDetached(
                    halvo_pluggable_ui::ChatAttachmentFullscreenView::open(self, attachment, self->m_loader));
        },
        m_loader, this);
    layout()->addWidget(m_row);
    // Undoes setFixedHeight(0), which pins both minimum and maximum to 0. Without this the strip
    // would stay flat after it had once been empty.
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
    show();
}

} // namespace halvo_ai_kavra_app
