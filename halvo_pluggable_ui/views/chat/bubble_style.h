#pragma once

#include "halvo_pluggable_ui/chat/chat_message.h"
#include "halvo_pluggable_ui/core/material_icons.h"
#include "halvo_pluggable_ui/views/kit/readable_measure.h"

#include <QColor>
#include <QFont>
#include <QString>

class QFrame;
class QLabel;
class QWidget;

namespace halvo_pluggable_ui {

struct ColorScheme;
class MarkdownView;

// The colour scheme that matches the application's current palette.
const ColorScheme &bubbleScheme();

QColor withAlpha(QColor color, qreal alpha);

// A rounded box for bubble content; an invalid border colour draws none.
QFrame *makeBubbleBox(const QColor &background, const QColor &border, int radius, QWidget *parent = nullptr);
void setBubbleBoxColors(QFrame *box, const QColor &background, const QColor &border, int radius);

// A round avatar with an icon.
QWidget *makeAvatar(MaterialIcon icon, const QColor &background, const QColor &foreground,
                    QWidget *parent = nullptr);

// Lays `owner` out as the row of an agent-side bubble: an avatar on the
// left, then a rounded box that takes the width. Returns the box.
QFrame *makeAgentBubbleRow(QWidget *owner, MaterialIcon icon, const QColor &avatarBackground,
                           const QColor &avatarForeground, const QColor &boxBackground, const QColor &boxBorder);

// An icon glyph as a label of the given pixel size.
QLabel *makeIconLabel(MaterialIcon icon, const QColor &color, int size, QWidget *parent = nullptr);
void setIconLabel(QLabel *label, MaterialIcon icon, const QColor &color, int size);

// The palette's text colours (plain and button text) of one widget.
void setTextColor(QWidget *widget, const QColor &color);
// A widget that paints its own background in `color`.
void fillBackground(QWidget *widget, const QColor &color);

// Body text styles relative to the application font.
QFont smallBodyFont();
QFont labelFont(int weight = QFont::Normal);

// A message's metadata and context, null when it has none.
const Json &metadataOf(const ChatMessage &message);
const Json &contextOf(const ChatMessage &message);

// The widest a bubble's text grows, however wide its column: the kit's
// readable measure less the bubble's inner margins.
inline constexpr int kBubbleTextMeasure = kReadableWidth - 24;

// Markdown in a bubble's side colours, inline code on the surface colour. It
// asks for the width its text takes, up to kBubbleTextMeasure.
MarkdownView *makeBubbleMarkdown(const QString &text, const QColor &textColor, const QFont &font,
                                 bool selectable, QWidget *parent = nullptr);

} // namespace halvo_pluggable_ui
