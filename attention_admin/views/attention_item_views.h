#pragma once

#include "halvo_attention/models/attention_records.h"
#include "halvo_pluggable_ui/core/material_icons.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"

#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;

namespace halvo_base {
class Clock;
}

namespace halvo_pluggable_ui {
struct ColorScheme;
}

namespace attention_admin {

using halvo_attention::AttentionItem;
using halvo_attention::DeliveryChannel;
using halvo_attention::ItemStatus;
using halvo_attention::UrgencyLevel;

// The colour tables of the attention views.
struct AttentionStyles
{
    static QColor urgencyColor(UrgencyLevel urgency);
    static halvo_pluggable_ui::MaterialIcon urgencyIcon(UrgencyLevel urgency);
    static QColor statusColor(ItemStatus status);
    static halvo_pluggable_ui::MaterialIcon statusIcon(ItemStatus status);
    static QString statusLabel(ItemStatus status);
    static halvo_pluggable_ui::MaterialIcon channelIcon(DeliveryChannel channel);
    static QString channelLabel(DeliveryChannel channel);
    // "rgba(r, g, b, a)" for style sheets.
    static QString css(const QColor &color, qreal opacity = 1.0);
};

// A centred panel: a 48-point icon in the outline colour, the title, an
// optional hint and an optional action (a button, owned by the panel).
class EmptyState : public QWidget
{
    Q_OBJECT
public:
    EmptyState(halvo_pluggable_ui::MaterialIcon icon, const QString &title, const QString &hint = {},
               QWidget *action = nullptr, QWidget *parent = nullptr);
    QString title() const;
    QString hint() const;

private:
    QLabel *m_title = nullptr;
    QLabel *m_hint = nullptr;
};

// A dot of the urgency colour (compact), or a label with the urgency icon and
// the wire text in capitals ("CRITICAL").
class UrgencyBadge : public QFrame
{
    Q_OBJECT
public:
    UrgencyBadge(UrgencyLevel urgency, bool compact, QWidget *parent = nullptr);
    static QColor colorFor(UrgencyLevel urgency) { return AttentionStyles::urgencyColor(urgency); }
    QString text() const;
};

// A pill with the status icon and label in the status colour.
class StatusChip : public QFrame
{
    Q_OBJECT
public:
    explicit StatusChip(ItemStatus status, QWidget *parent = nullptr);
    QString text() const;
};

// The channels in their order as a wrapping row of chips; nothing for none.
class ChannelChips : public QWidget
{
    Q_OBJECT
public:
    explicit ChannelChips(const QList<DeliveryChannel> &channels, QWidget *parent = nullptr);
};

// "Acknowledge", "Snooze" (only with `showSnooze`), "Resolve" and "Delegate";
// a button without an action is disabled. While busy only a spinner shows.
class AttentionActionButtons : public QWidget
{
    Q_OBJECT
public:
    struct Actions
    {
        std::function<void()> onAcknowledge;
        std::function<void()> onSnooze;
        std::function<void()> onResolve;
        std::function<void()> onDelegate;
    };
    AttentionActionButtons(Actions actions, bool showSnooze, bool busy, QWidget *parent = nullptr);
};

// One row of an item list: urgency dot, subject, optional status chip; the
// summary; category tag, relative time and sender reference. A click anywhere
// runs `onTap`.
class AttentionItemTile : public QFrame
{
    Q_OBJECT
public:
    AttentionItemTile(const AttentionItem &item, bool selected, bool showStatus, std::function<void()> onTap,
                      const halvo_base::Clock &clock, QWidget *parent = nullptr);
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    // The height of a tile showing every part: a two-line summary, a
    // category, a sender and, when asked, the status.
    static int fullHeight(bool showStatus, const halvo_base::Clock &clock);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    std::function<void()> m_onTap;
    QColor m_urgency;
    bool m_selected;
};

// Outside text cut to at most `lines` lines at the width it is given.
using AttentionElidedLabel = halvo_pluggable_ui::ElidedLabel;

// The colour scheme of the current theme.
const halvo_pluggable_ui::ColorScheme &attentionScheme();
// An icon glyph of a pixel size in a colour.
QLabel *attentionIconLabel(halvo_pluggable_ui::MaterialIcon icon, int size, const QColor &color, QWidget *parent);
// A one-pixel line in the divider colour.
QFrame *attentionDivider(Qt::Orientation orientation, QWidget *parent);
// A label in a pixel size and weight.
QLabel *attentionLabel(const QString &text, int pixelSize, QFont::Weight weight, QWidget *parent);

} // namespace attention_admin
