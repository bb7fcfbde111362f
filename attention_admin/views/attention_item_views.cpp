/*
 * Builds the small widgets that show attention items: badges, chips, action buttons, the
 * placeholder for empty places and the tile of a list row. Enum values of urgency, status and
 * channel are turned into colours, icons and labels in one set of lookups, which the widgets read
 * while they are constructed. Most of what a widget shows is fixed in its constructor, so a
 * changed item needs a new widget; a tile's selection is the exception and can be switched later.
 * Colours go into style sheets as text through one formatter, while the tile paints its selection
 * and bottom line itself. Presses leave through callbacks handed in by the caller, and nothing
 * here changes an item.
 */
#include "attention_admin/views/attention_item_views.h"

#include "attention_admin/models/attention_time_texts.h"
#include "halvo_base/time/clock.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/flow_layout.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_pluggable_ui/views/kit/progress_ring.h"
#include "halvo_pluggable_ui/views/kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace attention_admin {

using halvo_pluggable_ui::MaterialIcon;

// Asks for the preferred theme mode on each call. Style sheets made from the result hold the
// colours as plain text, so a widget keeps the ones it was built with; the tile's paintEvent asks
// again at each paint.
const halvo_pluggable_ui::ColorScheme &attentionScheme()
{
    return halvo_pluggable_ui::colorSchemeFor(halvo_pluggable_ui::preferredThemeMode());
}

// Draws the icon as text in the icon font. The label is a fixed square of `size`, so the glyph
// takes the same room in a row whatever its shape; the background is transparent to let the chip
// or badge behind it show.
QLabel *attentionIconLabel(MaterialIcon icon, int size, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(halvo_pluggable_ui::materialIconText(icon), parent);
    label->setFont(halvo_pluggable_ui::materialIconFont(size));
    label->setFixedSize(size, size);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(u"color: %1; background: transparent;"_qs.arg(AttentionStyles::css(color)));
    return label;
}

// The return after the switch answers for a value outside the enumerators, with the same grey as
// passive. The cases name each level without a default, so a compiler that checks enum switches
// can point at a level added later.
QColor AttentionStyles::urgencyColor(UrgencyLevel urgency)
{
    switch (urgency) {
    case UrgencyLevel::passive: return QColor(0xFF6B7280);
    case UrgencyLevel::normal: return QColor(0xFF3B82F6);
    case UrgencyLevel::important: return QColor(0xFFF59E0B);
    case UrgencyLevel::urgent: return QColor(0xFFEF4444);
    case UrgencyLevel::critical: return QColor(0xFFDC2626);
    }
    return QColor(0xFF6B7280);
}

// A value outside the enumerators gets the icon of normal, while urgencyColor falls back to the
// grey of passive.
MaterialIcon AttentionStyles::urgencyIcon(UrgencyLevel urgency)
{
    switch (urgency) {
    case UrgencyLevel::passive: return MaterialIcon("remove_circle_outline");
    case UrgencyLevel::normal: return MaterialIcon("info");
    case UrgencyLevel::important: return MaterialIcon("warning_amber");
    case UrgencyLevel::urgent: return MaterialIcon("error");
    case UrgencyLevel::critical: return MaterialIcon("report");
    }
    return MaterialIcon("info");
}

// An unknown status gets the grey of resolved, whereas statusIcon falls back to the icon of open.
QColor AttentionStyles::statusColor(ItemStatus status)
{
    switch (status) {
    case ItemStatus::open: return QColor(0xFF3B82F6);
    case ItemStatus::acknowledged: return QColor(0xFF10B981);
    case ItemStatus::snoozed: return QColor(0xFFF59E0B);
    case ItemStatus::resolved: return QColor(0xFF6B7280);
    case ItemStatus::archived: return QColor(0xFF9CA3AF);
    }
    return QColor(0xFF6B7280);
}

MaterialIcon AttentionStyles::statusIcon(ItemStatus status)
{
    switch (status) {
    case ItemStatus::open: return MaterialIcon("radio_button_unchecked");
    case ItemStatus::acknowledged: return MaterialIcon("check_circle_outline");
    case ItemStatus::snoozed: return MaterialIcon("snooze");
    case ItemStatus::resolved: return MaterialIcon("task_alt");
    case ItemStatus::archived: return MaterialIcon("archive");
    }
    return MaterialIcon("radio_button_unchecked");
}

// Text shown on the status chip and used as its accessible name. A value outside the enumerators
// gives an empty text.
QString AttentionStyles::statusLabel(ItemStatus status)
{
    switch (status) {
    case ItemStatus::open: return u"Open"_qs;
    case ItemStatus::acknowledged: return u"Acknowledged"_qs;
    case ItemStatus::snoozed: return u"Snoozed"_qs;
    case ItemStatus::resolved: return u"Resolved"_qs;
    case ItemStatus::archived: return u"Archived"_qs;
    }
    return {};
}

// An unknown channel gets the inbox icon of inApp, while channelLabel gives it an empty text.
MaterialIcon AttentionStyles::channelIcon(DeliveryChannel channel)
{
    switch (channel) {
    case DeliveryChannel::inApp: return MaterialIcon("inbox");
    case DeliveryChannel::push: return MaterialIcon("notifications");
    case DeliveryChannel::email: return MaterialIcon("email");
    case DeliveryChannel::sms: return MaterialIcon("sms");
    case DeliveryChannel::webhook: return MaterialIcon("webhook");
    case DeliveryChannel::voipCall: return MaterialIcon("phone");
    case DeliveryChannel::spokenAlert: return MaterialIcon("record_voice_over");
    case DeliveryChannel::googleDocDigest: return MaterialIcon("description");
    case DeliveryChannel::pdfDigest: return MaterialIcon("picture_as_pdf");
    }
    return MaterialIcon("inbox");
}

QString AttentionStyles::channelLabel(DeliveryChannel channel)
{
    switch (channel) {
    case DeliveryChannel::inApp: return u"In-App"_qs;
    case DeliveryChannel::push: return u"Push"_qs;
    case DeliveryChannel::email: return u"Email"_qs;
    case DeliveryChannel::sms: return u"SMS"_qs;
    case DeliveryChannel::webhook: return u"Webhook"_qs;
    case DeliveryChannel::voipCall: return u"VoIP"_qs;
    case DeliveryChannel::spokenAlert: return u"Voice"_qs;
    case DeliveryChannel::googleDocDigest: return u"Google Doc"_qs;
    case DeliveryChannel::pdfDigest: return u"PDF"_qs;
    }
    return {};
}

// Multiplies the colour's own alpha by `opacity`, so a colour that is already translucent gets
// fainter still. An opaque #F59E0B with 0.12 becomes "rgba(245, 158, 11, 0.120)". QString::number
// writes a point as the decimal separator in any locale, which a style sheet needs.
QString AttentionStyles::css(const QColor &color, qreal opacity)
{
    return u"rgba(%1, %2, %3, %4)"_qs.arg(color.red()).arg(color.green()).arg(color.blue()).arg(
        QString::number(color.alphaF() * opacity, 'f', 3));
}

// Fixes only the thickness at one pixel; the length along `orientation` is left to the layout that
// holds the line.
QFrame *attentionDivider(Qt::Orientation orientation, QWidget *parent)
{
    auto *line = new QFrame(parent);
    if (orientation == Qt::Horizontal)
        line->setFixedHeight(1);
    else
        line->setFixedWidth(1);
    line->setStyleSheet(u"background: %1; border: none;"_qs.arg(AttentionStyles::css(attentionScheme().outlineVariant)));
    return line;
}

QLabel *attentionLabel(const QString &text, int pixelSize, QFont::Weight weight, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    label->setFont(font);
    // Subjects and names come from outside; as plain text, any markup in them is shown letter by
    // letter instead of being rendered.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The equal stretches at the top and the bottom keep the content in the vertical middle. The icon,
// title, hint and action stand below each other, with the spacing before an optional part added
// only when that part is there.
EmptyState::EmptyState(MaterialIcon icon, const QString &title, const QString &hint, QWidget *action, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(48, 48, 48, 48);
    layout->setSpacing(0);
    layout->addStretch(1);
    auto *glyph = attentionIconLabel(icon, 48, attentionScheme().outline, this);
    layout->addWidget(glyph, 0, Qt::AlignHCenter);
    layout->addSpacing(16);
    m_title = attentionLabel(title, 16, QFont::Medium, this);
    m_title->setObjectName(u"attention-empty-title"_qs);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    layout->addWidget(m_title);
    // An empty hint makes neither a label nor a gap, which is why hint() tests the pointer before
    // reading it.
    if (!hint.isEmpty()) {
        layout->addSpacing(8);
        m_hint = attentionLabel(hint, 12, QFont::Normal, this);
        m_hint->setObjectName(u"attention-empty-hint"_qs);
        m_hint->setAlignment(Qt::AlignCenter);
        m_hint->setWordWrap(true);
        // Lets the user mark and copy the hint, for instance when it carries the text of a
        // failure.
        m_hint->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(m_hint);
    }
    if (action) {
        layout->addSpacing(24);
        // The action becomes a child of this widget and is deleted with it, so the caller must not
        // delete or reuse it afterwards.
        action->setParent(this);
        layout->addWidget(action, 0, Qt::AlignHCenter);
    }
    layout->addStretch(1);
}

QString EmptyState::title() const
{
    return m_title->text();
}

QString EmptyState::hint() const
{
    return m_hint ? m_hint->text() : QString();
}

UrgencyBadge::UrgencyBadge(UrgencyLevel urgency, bool compact, QWidget *parent)
    : QFrame(parent)
{
    const QColor color = colorFor(urgency);
    setObjectName(u"attention-urgency-badge"_qs);
    // The accessible name is the badge's only store of its text: text() reads it back, and the
    // full form takes its label from it below. It is set before the compact form returns, so a
    // bare dot still tells its level.
    setAccessibleName(halvo_attention::toJson(urgency).toUpper());
    if (compact) {
        // A square of 8 with a radius of 4 is a round dot. The return leaves this form without a
        // layout or children.
        setFixedSize(8, 8);
        setStyleSheet(u"QFrame#attention-urgency-badge { background: %1; border-radius: 4px; }"_qs.arg(
            AttentionStyles::css(color)));
        return;
    }
    // The selector names the object so that the border and fill apply to the badge alone and are
    // not inherited by the labels in it. The same colour is used three times: at 12% as fill, at
    // 30% as border and in full for icon and text.
    setStyleSheet(u"QFrame#attention-urgency-badge { background: %1; border: 1px solid %2; border-radius: 4px; }"_qs
                      .arg(AttentionStyles::css(color, 0.12), AttentionStyles::css(color, 0.3)));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(6, 2, 6, 2);
    row->setSpacing(4);
    row->addWidget(attentionIconLabel(AttentionStyles::urgencyIcon(urgency), 12, color, this));
    auto *label = attentionLabel(accessibleName(), 11, QFont::DemiBold, this);
    QFont font = label->font();
    // The label's font is read back and changed, so the size and weight set by attentionLabel
    // stay.
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    label->setFont(font);
    label->setStyleSheet(u"color: %1; background: transparent; border: none;"_qs.arg(AttentionStyles::css(color)));
    row->addWidget(label);
}

QString UrgencyBadge::text() const
{
    return accessibleName();
}

StatusChip::StatusChip(ItemStatus status, QWidget *parent)
    : QFrame(parent)
{
    const QColor color = AttentionStyles::statusColor(status);
    setObjectName(u"attention-status-chip"_qs);
    setAccessibleName(AttentionStyles::statusLabel(status));
    // Gives way with "…" where a row is short, as the texts beside it do.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setStyleSheet(u"QFrame#attention-status-chip { background: %1; border-radius: 10px; }"_qs.arg(
        AttentionStyles::css(color, 0.1)));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 3, 10, 3);
    row->setSpacing(4);
    row->addWidget(attentionIconLabel(AttentionStyles::statusIcon(status), 14, color, this));
    // The label may cut the text short in a narrow row; the accessible name, and with it text(),
    // keeps the whole label.
    auto *label = new AttentionElidedLabel(accessibleName(), 1, this);
    QFont font = label->font();
    font.setPixelSize(12);
    font.setWeight(QFont::Medium);
    label->setFont(font);
    label->setStyleSheet(u"color: %1; background: transparent;"_qs.arg(AttentionStyles::css(color)));
    row->addWidget(label);
}

QString StatusChip::text() const
{
    return accessibleName();
}

ChannelChips::ChannelChips(const QList<DeliveryChannel> &channels, QWidget *parent)
    : QWidget(parent)
{
    // The chips wrap onto further lines when the width is too small for one row, with 4 pixels
    // between them.
    auto *flow = new halvo_pluggable_ui::FlowLayout(this, 4, 4);
    flow->setContentsMargins(0, 0, 0, 0);
    const auto &scheme = attentionScheme();
    for (DeliveryChannel channel : channels) {
        auto *chip = new QFrame(this);
        chip->setObjectName(u"attention-channel-chip"_qs);
        chip->setAccessibleName(AttentionStyles::channelLabel(channel));
        chip->setStyleSheet(u"QFrame#attention-channel-chip { background: %1; border-radius: 10px; }"_qs.arg(
            AttentionStyles::css(scheme.surfaceContainer)));
        auto *row = new QHBoxLayout(chip);
        row->setContentsMargins(8, 3, 10, 3);
        row->setSpacing(4);
        row->addWidget(attentionIconLabel(AttentionStyles::channelIcon(channel), 14, scheme.onSurfaceVariant, chip));
        row->addWidget(attentionLabel(chip->accessibleName(), 12, QFont::Normal, chip));
        flow->addWidget(chip);
    }
    // Without channels the widget takes up no height in the layout around it.
    if (channels.isEmpty())
        setFixedHeight(0);
}

AttentionActionButtons::AttentionActionButtons(Actions actions, bool showSnooze, bool busy, QWidget *parent)
    : QWidget(parent)
{
    // While an action runs the ring stands in for the buttons, so none can be pressed a second
    // time. The caller builds the widget anew with `busy` off to bring them back.
    if (busy) {
        auto *box = new QHBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        auto *ring = new halvo_pluggable_ui::ProgressRing(20, 2.0, this);
        ring->setObjectName(u"attention-actions-busy"_qs);
        ring->setValue(std::nullopt);
        box->addWidget(ring, 0, Qt::AlignCenter);
        setFixedHeight(36);
        return;
    }
    auto *flow = new halvo_pluggable_ui::FlowLayout(this, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    const QString muted = AttentionStyles::css(attentionScheme().onSurface, 0.38);
    const QString mutedLine = AttentionStyles::css(attentionScheme().onSurface, 0.12);
    // A button without an action says why it takes no press.
    const auto add = [&](QPushButton *button, const std::function<void()> &action, const QString &whyNot) {
        // An empty std::function converts to false, so leaving a callback unset is how a caller
        // switches its button off.
        button->setEnabled(bool(action));
        if (!action)
            halvo_pluggable_ui::setPlainToolTip(button, whyNot);
        // A button without an action must look it.
        button->setStyleSheet(button->styleSheet()
                              + u" QPushButton#%1:disabled { color: %2; border-color: %3; }"_qs.arg(
                                  button->objectName(), muted, mutedLine));
        // The lambda holds its own copy of the callback, since `actions` is a constructor
        // parameter and is gone when the button is clicked. With `this` as context, the connection
        // ends with the widget.
        if (action)
            connect(button, &QPushButton::clicked, this, [action] { action(); });
        flow->addWidget(button);
    };
    auto *acknowledge =
        halvo_pluggable_ui::makeFilledButton(u"attention-acknowledge"_qs, MaterialIcon("check"), u"Acknowledge"_qs, this);
    acknowledge->setIcon(halvo_pluggable_ui::materialQIcon(MaterialIcon("check"), Qt::white, 16));
    acknowledge->setStyleSheet(u"QPushButton#attention-acknowledge { background: #10B981; color: white; font-size: 13px; border: none;"
                               " border-radius: 18px; padding: 8px 16px; }"
                               " QPushButton#attention-acknowledge:hover { background: #0EA371; }"_qs);
    add(acknowledge, actions.onAcknowledge, u"Not available for this item."_qs);
    // Two different cases: with `showSnooze` off there is no snooze button at all, while an empty
    // onSnooze shows it disabled with the reason as its tooltip.
    if (showSnooze) {
        add(halvo_pluggable_ui::makeOutlinedButton(u"attention-snooze"_qs, MaterialIcon("snooze"), u"Snooze"_qs, this),
            actions.onSnooze, u"Not available: the attention service offers no snoozing."_qs);
    }
    add(halvo_pluggable_ui::makeOutlinedButton(u"attention-resolve"_qs, MaterialIcon("task_alt"), u"Resolve"_qs, this),
        actions.onResolve, u"Not available for this item."_qs);
    add(halvo_pluggable_ui::makeOutlinedButton(u"attention-delegate"_qs, MaterialIcon("person_add"), u"Delegate"_qs,
                                               this),
        actions.onDelegate, u"Not available: the attention service offers no delegation."_qs);
}

// Lays out three lines: the urgency dot with the subject, the summary, and the facts. The clock is
// read once, here, so the age shown stands still until the tile is built again. `onTap` may be
// empty; the tile then takes no taps.
AttentionItemTile::AttentionItemTile(const AttentionItem &item, bool selected, bool showStatus,
                                     std::function<void()> onTap, const halvo_base::Clock &clock, QWidget *parent)
    : QFrame(parent)
    , m_onTap(std::move(onTap))
    , m_urgency(AttentionStyles::urgencyColor(item.urgency))
    , m_selected(selected)
{
    setObjectName(u"attention-item-tile"_qs);
    setAccessibleName(item.subject);
    setCursor(Qt::PointingHandCursor);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(0);

    auto *first = new QHBoxLayout;
    first->setSpacing(8);
    first->addWidget(new UrgencyBadge(item.urgency, true, this), 0, Qt::AlignVCenter);
    auto *subject = new AttentionElidedLabel(item.subject, 1, this);
    QFont subjectFont = subject->font();
    subjectFont.setPixelSize(14);
    subjectFont.setWeight(QFont::DemiBold);
    subject->setFont(subjectFont);
    subject->setObjectName(u"attention-tile-subject"_qs);
    // The title has the line to itself; the status goes with the facts below.
    first->addWidget(subject, 1);
    column->addLayout(first);

    column->addSpacing(4);
    auto *summary = new AttentionElidedLabel(item.summary, 2, this);
    QFont summaryFont = summary->font();
    summaryFont.setPixelSize(12);
    summary->setFont(summaryFont);
    // Two lines' room, so that every row of a list is as high as the others;
    // more where its lines are drawn taller (a fallback font's script).
    summary->setMinimumHeight(halvo_pluggable_ui::heightOfLines(summaryFont, 2));
    summary->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    summary->setObjectName(u"attention-tile-summary"_qs);
    summary->setStyleSheet(u"color: %1;"_qs.arg(AttentionStyles::css(palette().color(QPalette::WindowText), 0.7)));
    column->addWidget(summary);

    column->addSpacing(6);
    // Status, category, age and sender, each apart; the texts from outside
    // give way with "…" where the row is short, the age never.
    auto *meta = new QHBoxLayout;
    meta->setSpacing(8);
    if (showStatus)
        meta->addWidget(new StatusChip(item.status, this));
    const auto metaText = [this](const QString &text) {
        auto *label = new AttentionElidedLabel(text, 1, this);
        QFont font = label->font();
        font.setPixelSize(11);
        label->setFont(font);
        return label;
    };
    if (item.category) {
        QLabel *tag = metaText(*item.category);
        tag->setObjectName(u"attention-tile-category"_qs);
        tag->setStyleSheet(u"background: %1; border-radius: 4px; padding: 1px 6px;"_qs.arg(
            AttentionStyles::css(attentionScheme().surfaceContainer)));
        meta->addWidget(tag, 0, Qt::AlignVCenter);
    }
    auto *time = attentionLabel(attentionTileTime(item.createdAt, clock.now()), 11, QFont::Normal, this);
    time->setObjectName(u"attention-tile-time"_qs);
    // The fixed horizontal policy holds the age at its full width, so a shortage is taken by the
    // elided labels beside it.
    time->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    meta->addWidget(time);
    if (item.senderRef) {
        QLabel *sender = metaText(*item.senderRef);
        sender->setObjectName(u"attention-tile-sender"_qs);
        sender->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // The sender takes the rest of the line and is aligned right. Without a sender an empty
        // stretch takes that room instead, keeping the other facts together on the left.
        meta->addWidget(sender, 1);
    } else {
        meta->addStretch(1);
    }
    column->addLayout(meta);
}

// Measures a tile instead of adding up margins and font heights, so the result follows changes to
// the constructor. The sample fills both optional facts and has a summary of 328 characters, to
// give the tallest form. `showStatus` must match that of the list's tiles, because the status chip
// can make the last line higher.
int AttentionItemTile::fullHeight(bool showStatus, const halvo_base::Clock &clock)
{
    AttentionItem sample;
    sample.subject = u"Subject"_qs;
    sample.summary = QString(u"A summary long enough to take two lines. "_qs).repeated(8);
    sample.category = u"category"_qs;
    sample.senderRef = u"sender"_qs;
    sample.createdAt = clock.now();
    const AttentionItemTile tile(sample, false, showStatus, {}, clock);
    return tile.sizeHint().height();
}

// Selection is only painted and does not change the size, so a repaint is enough and no layout is
// needed. An unchanged value causes no repaint.
void AttentionItemTile::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

void AttentionItemTile::mouseReleaseEvent(QMouseEvent *event)
{
    // Acts on release, and only when the pointer is still over the tile: pressing, then dragging
    // off before letting go, cancels the tap. Other releases go on to the base class.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) {
        // The tap may rebuild the list this tile sits in.
        const auto tap = m_onTap;
        tap();
        // The tile may have been deleted by the tap, so no member and no base class call may
        // follow it.
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

void AttentionItemTile::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    // The order matters: the half-transparent fill comes first, then the 3 pixel bar in the
    // urgency colour over its left edge, which would otherwise be tinted by the fill.
    if (m_selected) {
        QColor container = attentionScheme().primaryContainer;
        container.setAlphaF(0.5);
        painter.fillRect(rect(), container);
        painter.fillRect(QRect(0, 0, 3, height()), m_urgency);
    }
    QColor border = attentionScheme().outlineVariant;
    border.setAlphaF(0.3);
    // Separates the tile from the next one by its last pixel row: in a tile 90 high the line lies
    // at y = 89. It is drawn after the fill so that it shows on a selected tile too.
    painter.fillRect(QRect(0, height() - 1, width(), 1), border);
    QFrame::paintEvent(event);
}

} // namespace attention_admin
