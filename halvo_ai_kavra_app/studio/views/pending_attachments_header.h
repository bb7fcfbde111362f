#pragma once

#include <QPointer>
#include <QWidget>

namespace halvo_pluggable_ui {
class ChatImageLoader;
}

namespace halvo_ai_kavra_app {

class PendingAttachmentsNotifier;

// The attachments staged for the next chat message as a strip of
// thumbnails above the chat input; a thumbnail opens the file full-screen,
// its remove control takes it off the list. Takes no space while nothing is
// staged.
class PendingAttachmentsHeader final : public QWidget
{
    Q_OBJECT
public:
    PendingAttachmentsHeader(PendingAttachmentsNotifier &pending, halvo_pluggable_ui::ChatImageLoader *loader = nullptr,
                             QWidget *parent = nullptr);

    // How many thumbnails the strip shows.
    int count() const { return m_count; }

private:
    void follow();

    QPointer<PendingAttachmentsNotifier> m_pending;
    QPointer<halvo_pluggable_ui::ChatImageLoader> m_loader;
    QWidget *m_row = nullptr;
    int m_count = 0;
};

} // namespace halvo_ai_kavra_app
