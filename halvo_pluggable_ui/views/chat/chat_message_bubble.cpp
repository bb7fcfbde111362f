/*
 * Draws one chat message as a widget: build picks a view for the message's kind, and for plain
 * messages buildText assembles avatar, box, folding text, attachments and footer. buildText makes
 * the widgets once, then updateText fills in text, attachments, caption and status through the
 * pointers buildText has set, so it can only run afterwards. setMessage updates the view in place
 * while the kind stays the same; otherwise it deletes the view and builds again. The footer has a
 * height-for-width layout whose arrange both measures and places, so the two agree on where lines
 * break.
 */
#include "halvo_pluggable_ui/views/chat/chat_message_bubble.h"

#include "halvo_pluggable_ui/chat/bubble_text.h"
#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/chat/chat_action_bubble.h"
#include "halvo_pluggable_ui/views/chat/chat_attachment_views.h"
#include "halvo_pluggable_ui/views/chat/chat_rfv_bubble.h"
#include "halvo_pluggable_ui/views/chat/chat_working_bubble.h"
#include "halvo_pluggable_ui/views/chat/collapsible_bubble_content.h"
#include "halvo_pluggable_ui/views/chat/delivery_receipt.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/markdown_view.h"
#include "halvo_pluggable_ui/views/kit/progress_ring.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "platform/interfaces/clipboard.h"

#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace halvo_pluggable_ui {

namespace {

// The line under a text bubble: the time, always whole, then "—" and the
// sender (with the screen the message came from), then the marks (send
// status, delivery, copy). Where the sender does not fit beside the time
// and the marks, it goes to a line of its own below them, cut with "…"
// there; marks that do not fit beside the time wrap as well.
class BubbleFooterLayout final : public QLayout
{
public:
    // Items in this order: the time, the dash, the sender, then the marks.
    static constexpr int kTime = 0;
    static constexpr int kDash = 1;
    // marks() starts right after this position, so whatever is added after the sender counts as a
    // mark.
    static constexpr int kSender = 2;

    explicit BubbleFooterLayout(int spacing)
        : m_spacing(spacing)
    {
        // The size methods and arrange work on the bare rectangle and add no margins, so these
        // have to stay zero.
        setContentsMargins(0, 0, 0, 0);
    }
    ~BubbleFooterLayout() override
    {
        // The layout owns its items but not the widgets behind them, which belong to their parent
        // widget. A QLayout subclass frees its items itself, since its overrides are out of reach
        // once the base destructor runs.
        qDeleteAll(m_items);
    }

    void addItem(QLayoutItem *item) override { m_items.append(item); }
    int count() const override { return int(m_items.size()); }
    // QList::value gives null past the end, which is how Qt's own loops over itemAt know when to
    // stop.
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override
    {
        // QList::takeAt needs a valid index, while QLayout's contract asks for null when there is
        // none.
        return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    // A dry run of arrange: it breaks the lines for this width and adds up their height without
    // moving an item.
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    QSize sizeHint() const override
    {
        // Everything on one line.
        int width = 0;
        int height = 0;
        for (const QLayoutItem *item : shown(0)) {
            // Spacing goes before each item but the first: widths 40, 10, 120 and 20 with spacing
            // 6 give 190 + 18 = 208.
            width += item->sizeHint().width() + (width > 0 ? m_spacing : 0);
            height = std::max(height, item->sizeHint().height());
        }
        return {width, height};
    }
    QSize minimumSize() const override
    {
        // The time whole, each mark, and the sender at its least beside
        // the dash.
        int width = 0;
        // The widest single piece decides, not the sum, because each mark can wrap to a line of
        // its own.
        for (const QLayoutItem *item : marks())
            width = std::max(width, item->sizeHint().width());
        width = std::max(width, m_items.value(kTime) ? m_items[kTime]->sizeHint().width() : 0);
        width = std::max(width, senderWidth(true));
        // One line's height: the height of more comes from heightForWidth,
        // and a minimum of several lines would make a wide bubble taller.
        int height = 0;
        for (const QLayoutItem *item : shown(0))
            height = std::max(height, item->sizeHint().height());
        return {width, height};
    }
    void setGeometry(const QRect &rect) override
    {
        QLayout::setGeometry(rect);
        // The same walk as in heightForWidth, now setting geometry, so the lines match the height
        // that was promised for this width.
        arrange(rect, true);
    }

private:
    // The shown items from `from` on.
    QList<QLayoutItem *> shown(int from) const
    {
        QList<QLayoutItem *> items;
        for (int i = from; i < m_items.size(); ++i) {
            // A widget's item counts as empty while the widget is hidden, so a hidden ring or
            // error icon takes neither width nor spacing and the other marks close up.
            if (!m_items[i]->isEmpty())
                items.append(m_items[i]);
        }
        return items;
    }
    QList<QLayoutItem *> marks() const { return shown(kSender + 1); }
    // The dash and the sender: whole, or at the sender's least.
    int senderWidth(bool least) const
    {
        // Without a sender the dash has nothing to introduce, so the pair takes no width. The
        // count is checked first because the layout may be asked for sizes before it is filled.
        if (m_items.size() <= kSender || m_items[kSender]->isEmpty())
            return 0;
        const QLayoutItem *sender = m_items[kSender];
        return m_items[kDash]->sizeHint().width() + m_spacing
               + (least ? sender->minimumSize().width() : sender->sizeHint().width());
    }
    int arrange(const QRect &rect, bool apply) const
    {
        // Time, dash and sender are fetched by fixed position, so a layout with fewer than three
        // items is not arranged and has no height.
        if (m_items.size() <= kSender)
            return 0;
        QLayoutItem *time = m_items[kTime];
        QLayoutItem *dash = m_items[kDash];
        QLayoutItem *sender = m_items[kSender];
        const QList<QLayoutItem *> shownMarks = marks();
        int marksWidth = 0;
        for (const QLayoutItem *mark : shownMarks)
            marksWidth += m_spacing + mark->sizeHint().width();
        // The width needed with nothing cut. With spacing 6, time 40, dash 10, sender 120 and one
        // mark of 20 it is 40 + 6 + 136 + 26 = 208, so at 208 all stays on one line and at 207 the
        // sender moves down.
        const int whole = time->sizeHint().width() + m_spacing + senderWidth(false) + marksWidth;
        // The items of each line, left to right, with the width each takes.
        QList<QList<std::pair<QLayoutItem *, int>>> lines(1);
        // Appends an item to the last line, or opens a new one when it does not fit. An empty line
        // takes its item whatever the width, so an item wider than the rectangle leaves no blank
        // line before it.
        const auto put = [&](QLayoutItem *item, int width) {
            QList<std::pair<QLayoutItem *, int>> &line = lines.last();
            int used = 0;
            for (const auto &[placed, taken] : line)
                used += taken + m_spacing;
            if (!line.isEmpty() && used + width > rect.width())
                lines.emplaceBack();
            lines.last().append({item, width});
        };
        const bool oneLine = whole <= rect.width();
        put(time, time->sizeHint().width());
        if (oneLine) {
            put(dash, dash->sizeHint().width());
            put(sender, sender->sizeHint().width());
        }
        // On one line the marks follow the sender; otherwise they come straight after the time and
        // the sender's line is added below them.
        for (QLayoutItem *mark : shownMarks)
            put(mark, mark->sizeHint().width());
        if (!oneLine && !sender->isEmpty()) {
            lines.emplaceBack();
            const int dashWidth = dash->sizeHint().width();
            // With width 100, dash 10 and spacing 6 there is room for 84, so a sender of 120 is
            // cut to 84, while one of 50 keeps its 50. In a very narrow rectangle the sender still
            // gets its minimum width, even if it then sticks out.
            const int room = std::max(rect.width() - dashWidth - m_spacing, sender->minimumSize().width());
            lines.last().append({dash, dashWidth});
            lines.last().append({sender, std::min(sender->sizeHint().width(), room)});
        }
        int y = rect.y();
        bool first = true;
        for (const auto &line : std::as_const(lines)) {
            int height = 0;
            for (const auto &[item, width] : line)
                height = std::max(height, item->sizeHint().height());
            // Lines stand closer together than items do: spacing 6 puts 3 pixels between them.
            if (!first)
                y += m_spacing / 2;
            first = false;
            int x = rect.x();
            for (const auto &[item, width] : line) {
                const int itemHeight = item->sizeHint().height();
                if (apply)
                    item->setGeometry(QRect(x, y + (height - itemHeight) / 2, width, itemHeight));
                x += width + m_spacing;
            }
            y += height;
        }
        // Measured from the rectangle's top, so the result does not depend on where the footer
        // sits.
        return y - rect.y();
    }

    QList<QLayoutItem *> m_items;
    int m_spacing;
};

} // namespace

ChatMessageBubble::ChatMessageBubble(const ChatMessage &message, ChatBubbleServices services, QWidget *parent)
    : QWidget(parent)
    , m_message(message)
    , m_services(std::move(services))
{
    setObjectName(u"messageBubble"_qs);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    build();
}

void ChatMessageBubble::build()
{
    const halvo_base::Clock &clock = m_services.clock ? *m_services.clock : halvo_base::SystemClock::instance();
    const Json metadata = metadataOf(m_message);
    switch (m_message.kind) {
    case ChatBubbleKind::working:
        m_kindView = new ChatWorkingBubble(m_message.content, m_message.timestamp, metadata, clock, this);
        break;
    case ChatBubbleKind::rfv:
        m_kindView = new ChatRfvBubble(m_message, m_services.notifier, this);
        break;
    case ChatBubbleKind::action:
        m_kindView = new ChatActionBubble(m_message, m_services.notifier, this);
        break;
    case ChatBubbleKind::awareness:
        m_kindView = new ChatAwarenessBubble(m_message, m_services.onOpenWorker, this);
        break;
    case ChatBubbleKind::message:
        buildText();
        // buildText has already put its row into the layout, so the shared addWidget below is
        // skipped.
        return;
    }
    layout()->addWidget(m_kindView);
}

void ChatMessageBubble::setMessage(const ChatMessage &message)
{
    const bool sameKind = message.kind == m_message.kind;
    // Stored before anything else, because build and updateText read m_message and not the
    // argument.
    m_message = message;
    if (!sameKind) {
        // Body, attachments and receipt are descendants of the kind view and die with it, so the
        // pointers to them are cleared too. The receipt matters most: buildText sets it only for
        // the user's messages, and updateText tests it for null.
        delete m_kindView;
        m_kindView = nullptr;
        m_textRow = nullptr;
        m_body = nullptr;
        m_attachments = nullptr;
        m_receipt = nullptr;
        build();
        return;
    }
    switch (m_message.kind) {
    case ChatBubbleKind::working:
        // The cast holds because build made m_kindView for this same kind; a new kind needs a case
        // both here and in build.
        static_cast<ChatWorkingBubble *>(m_kindView)->setWorking(message.content, message.timestamp,
                                                                 metadataOf(message));
        break;
    case ChatBubbleKind::rfv: static_cast<ChatRfvBubble *>(m_kindView)->setMessage(message); break;
    case ChatBubbleKind::action: static_cast<ChatActionBubble *>(m_kindView)->setMessage(message); break;
    case ChatBubbleKind::awareness: static_cast<ChatAwarenessBubble *>(m_kindView)->setMessage(message); break;
    case ChatBubbleKind::message: updateText(); break;
    }
}

void ChatMessageBubble::buildText()
{
    const ColorScheme &scheme = bubbleScheme();
    const bool user = m_message.isUser;
    const QColor ink = user ? scheme.onPrimaryContainer : scheme.onSurface;

    m_textRow = new QWidget(this);
    // The text row doubles as the kind view, so setMessage can delete the whole text bubble
    // through the same pointer as the other kinds.
    m_kindView = m_textRow;
    layout()->addWidget(m_textRow);
    auto *row = new QHBoxLayout(m_textRow);
    row->setContentsMargins(0, 0, 0, 16);
    row->setSpacing(8);
    auto *avatar = user ? makeAvatar(MaterialIcon("person"), scheme.primaryContainer, scheme.onPrimaryContainer, m_textRow)
                        : makeAvatar(MaterialIcon("smart_toy"), scheme.secondaryContainer, scheme.onSecondaryContainer,
                                     m_textRow);
    auto *box = makeBubbleBox(user ? scheme.primaryContainer : scheme.surfaceContainerHighest, {}, 12, m_textRow);
    // The bubble grows with its text and its column up to the readable
    // measure; the rest of the row stays empty.
    box->setMaximumWidth(kReadableWidth);
    // The stretch takes the spare width and pushes the user's bubble to the end of the row and
    // other senders' to its start, with the avatar on the outer side.
    if (user) {
        row->addStretch(1);
        row->addWidget(box, 0);
        row->addWidget(avatar, 0, Qt::AlignTop);
    } else {
        row->addWidget(avatar, 0, Qt::AlignTop);
        row->addWidget(box, 0);
        row->addStretch(1);
    }

    m_boxColumn = new QVBoxLayout(box);
    m_boxColumn->setContentsMargins(12, 10, 12, 8);
    m_boxColumn->setSpacing(6);
    m_body = new CollapsibleBubbleContent(
        m_message.content,
        [ink](QWidget *parent, const QString &text) -> QWidget * {
            return makeBubbleMarkdown(text, ink, QApplication::font(), true, parent);
        },
        user ? scheme.onPrimaryContainer : scheme.primary, box);
    m_body->setObjectName(u"messageText"_qs);
    m_boxColumn->addWidget(m_body);

    // BubbleFooterLayout goes by position, so time, dash and caption must be added first and in
    // this order. The widgets are created with the box as parent, since the footer joins the box's
    // column only at the end.
    auto *footer = new BubbleFooterLayout(6);
    // An ink of red 17, green 34 and blue 51 gives "color: rgba(17,34,51,0.6);". The copy icon
    // below uses the same opacity.
    const QString captionStyle = u"color: rgba(%1,%2,%3,0.6);"_qs.arg(ink.red()).arg(ink.green()).arg(ink.blue());
    // The time is never cut: it reads wrong with a digit gone.
    m_time = new QLabel(box);
    m_time->setObjectName(u"captionTime"_qs);
    m_time->setFont(smallBodyFont());
    m_time->setStyleSheet(captionStyle);
    footer->addWidget(m_time);
    auto *dash = new QLabel(u"—"_qs, box);
    dash->setObjectName(u"captionDash"_qs);
    dash->setFont(smallBodyFont());
    dash->setStyleSheet(captionStyle);
    footer->addWidget(dash);
    // Sender and origin give way to the bubble's width, cut with "…" (the
    // whole as tooltip), so that a bubble is never wider than the list.
    m_caption = new ElidedLabel(box);
    m_caption->setObjectName(u"caption"_qs);
    m_caption->setFont(smallBodyFont());
    m_caption->setStyleSheet(captionStyle);
    footer->addWidget(m_caption);
    auto *ring = new ProgressRing(12, 1.5, box);
    ring->setObjectName(u"pendingRing"_qs);
    m_pendingRing = ring;
    footer->addWidget(ring);
    m_failedIcon = makeIconLabel(MaterialIcon("error_outline"), scheme.error, 14, box);
    m_failedIcon->setObjectName(u"failedIcon"_qs);
    footer->addWidget(m_failedIcon);
    if (user) {
        const halvo_base::Clock &clock = m_services.clock ? *m_services.clock : halvo_base::SystemClock::instance();
        m_receipt = new DeliveryReceipt(m_message.timestamp, m_message.deliveredAt, clock, box);
        footer->addWidget(m_receipt);
    }
    auto *copy = new QToolButton(box);
    copy->setObjectName(u"copyMessage"_qs);
    copy->setToolTip(u"Kopieren"_qs);
    copy->setAccessibleName(u"Kopieren"_qs);
    copy->setAutoRaise(true);
    copy->setIcon(materialQIcon(MaterialIcon("content_copy"), withAlpha(ink, 0.6), 14));
    connect(copy, &QToolButton::clicked, this, &ChatMessageBubble::copyContent);
    footer->addWidget(copy);
    m_boxColumn->addLayout(footer);
    // Comes last, as it touches every part made above and sets the time, the caption and which
    // marks show.
    updateText();
}

void ChatMessageBubble::updateText()
{
    const Json metadata = metadataOf(m_message);
    const QList<ChatAttachment> attachments = attachmentsFromMetadata(metadata);
    // Content of only spaces or line breaks counts as blank. With an attachment the row still
    // shows and only the text body is hidden.
    m_emptyText = m_message.content.trimmed().isEmpty() && attachments.isEmpty();
    m_textRow->setVisible(!m_emptyText);

    m_body->setText(m_message.content);
    m_body->setVisible(!m_message.content.trimmed().isEmpty());
    // The attachment views are replaced only when the list changes. The second condition covers a
    // bubble rebuilt after a change of kind: m_attachmentList still holds the old list, perhaps an
    // equal one, but its view is gone.
    if (attachments != m_attachmentList || (!m_attachments && !attachments.isEmpty())) {
        delete m_attachments;
        m_attachments = nullptr;
        m_attachmentList = attachments;
        if (!attachments.isEmpty()) {
            m_attachments = new ChatBubbleAttachments(attachments, m_services.imageLoader, m_services.onOpenFile,
                                                      m_body->parentWidget());
            // Index 0 is the text body and the footer is last, so index 1 puts the attachments
            // between them.
            m_boxColumn->insertWidget(1, m_attachments);
        }
    }

    // Only the user's own messages name the screen they came from; for other senders the origin
    // stays empty and the caption is the sender alone.
    const QString origin = m_message.isUser ? originLabelFor(contextOf(m_message)) : QString();
    const QString sender = senderLabel(m_message.isUser, metadata);
    m_time->setText(formatStamp(m_message.timestamp));
    m_caption->setFullText(origin.isEmpty() ? sender : sender + u" · via "_qs + origin);
    m_fullCaption = bubbleCaption(m_message.timestamp, sender, origin);
    // Ring and error icon exclude each other, and with any other status both are hidden and the
    // footer gives up their room.
    m_pendingRing->setVisible(m_message.status == MessageStatus::pending);
    m_failedIcon->setVisible(m_message.status == MessageStatus::failed);
    if (m_receipt) {
        // A failed message shows the error icon instead of a delivery mark; a pending one shows
        // the ring and the receipt together.
        m_receipt->setVisible(m_message.status != MessageStatus::failed);
        m_receipt->setDeliveredAt(m_message.deliveredAt);
    }
}

QString ChatMessageBubble::caption() const
{
    return m_fullCaption;
}

void ChatMessageBubble::copyContent()
{
    // Copies the message's content as it was received, markdown signs included, not the rendered
    // or folded text. Without a clipboard service it goes to Qt's application clipboard.
    if (m_services.clipboard)
        m_services.clipboard->setText(m_message.content);
    else
        QApplication::clipboard()->setText(m_message.content);
    MessageBar::show(this, u"In Zwischenablage kopiert"_qs, std::chrono::seconds(1));
}

} // namespace halvo_pluggable_ui
