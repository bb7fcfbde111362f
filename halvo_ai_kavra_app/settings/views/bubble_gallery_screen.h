#pragma once

#include "halvo_base/time/clock.h"
#include "halvo_pluggable_ui/chat/chat_message.h"

#include <QList>
#include <QString>
#include <QWidget>

namespace halvo_ai_kavra_app {

// One sample of the gallery: a caption over a bubble.
struct BubbleGalleryItem
{
    QString caption;
    halvo_pluggable_ui::ChatMessage message;
};

// The nine samples, their times taken from `now`.
QList<BubbleGalleryItem> bubbleGalleryItems(const QDateTime &now);

// "Bubble Gallery (concept #21)": every kind of chat bubble with sample
// content, drawn by the chat panel's bubble view. Built anew (with fresh
// times) each time it is opened; keeps nothing and calls no service.
class BubbleGalleryScreen final : public QWidget
{
    Q_OBJECT
public:
    explicit BubbleGalleryScreen(const halvo_base::Clock &clock = halvo_base::SystemClock::instance(),
                                 QWidget *parent = nullptr);
};

} // namespace halvo_ai_kavra_app
