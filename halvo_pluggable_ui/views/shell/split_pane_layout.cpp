/*
 * Arranges a page and its chat panel by hand, without a Qt layout, and lets the user move the
 * split between them. Resizes, showings, divider moves and changes of the chat notifier lead to
 * relayout(), which reads the mode, the window's width and the split fraction and then places or
 * hides the children. The divider only reports sideways distances; the pane turns them into its
 * fraction. Opening the chat goes through the notifier, whose change signal brings the pane back
 * to relayout().
 */
#include "halvo_pluggable_ui/views/shell/split_pane_layout.h"

#include "halvo_pluggable_ui/chat/chat_notifier.h"
#include "halvo_pluggable_ui/core/shell_layout.h"
#include "halvo_pluggable_ui/views/chat/chat_input_bar.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/shell/shell_style.h"

#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace halvo_pluggable_ui {

namespace {

// Above and below the chat button in its strip.
constexpr int kChatButtonMargin = 8;

// The button that opens a closed chat: a rounded square in the primary
// container colour (the secondary one under the pointer) with the focus
// ring, painted by hand rather than through a style sheet.
class ChatFab final : public QToolButton
{
public:
    explicit ChatFab(QWidget *parent)
        : QToolButton(parent)
    {
        setAttribute(Qt::WA_Hover); // repainted as the pointer comes and goes
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ColorScheme &s = shellScheme();
        constexpr qreal radius = 16;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(underMouse() || isDown() ? s.secondaryContainer : s.primaryContainer);
        painter.drawRoundedRect(QRectF(rect()), radius, radius);
        QRect iconArea(QPoint(), iconSize());
        iconArea.moveCenter(rect().center());
        icon().paint(&painter, iconArea);
        if (hasFocus())
            paintFocusRing(painter, QRectF(rect()), radius);
    }
};

} // namespace

SplitDivider::SplitDivider(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"splitDivider"_qs);
    setCursor(Qt::SplitHCursor);
    setFixedWidth(kSplitDividerWidth);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(u"Trennlinie zwischen Seite und Chat"_qs);
    setAccessibleDescription(u"Mit den Pfeiltasten links und rechts verschieben"_qs);
    setToolTip(u"Ziehen oder mit den Pfeiltasten verschieben"_qs);
}

void SplitDivider::paintEvent(QPaintEvent *)
{
    const ColorScheme &s = shellScheme();
    QPainter painter(this);
    QColor background = s.primary;
    background.setAlphaF(0.3f);
    const bool active = m_dragging || hasFocus();
    painter.fillRect(rect(), active ? background : s.outlineVariant);
    // The grip is 2 by 40 pixels around the centre: in a divider 600 pixels high it runs from 280
    // to 320.
    const QRectF grip(width() / 2.0 - 1, height() / 2.0 - 20, 2, 40);
    painter.fillRect(grip, active ? s.primary : s.outline);
}

// Arrow keys send the same signal as the mouse, so the pane applies the same limits to both. Other
// keys go to the base class, which leaves them to the parent.
void SplitDivider::keyPressEvent(QKeyEvent *event)
{
    // One step moves the split by a few per cent of a typical window.
    constexpr qreal kStep = 24;
    switch (event->key()) {
    case Qt::Key_Left:
        emit dragged(-kStep);
        break;
    case Qt::Key_Right:
        emit dragged(kStep);
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

void SplitDivider::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_dragging = true;
    // Global coordinates, because the divider itself moves during the drag: a position relative to
    // it would shift with each relayout and spoil the next distance.
    m_lastX = event->globalPosition().x();
    update();
}

void SplitDivider::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return QWidget::mouseMoveEvent(event);
    const qreal x = event->globalPosition().x();
    const qreal delta = x - m_lastX;
    // Each move reports the distance since the last one, not since the press: positions 100, 110
    // and 125 send 10 and then 15.
    m_lastX = x;
    emit dragged(delta);
}

void SplitDivider::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return QWidget::mouseReleaseEvent(event);
    m_dragging = false;
    update();
}

// Looked up at each call, so the result follows the input row as it is now. Without a panel, or
// without a row of that name in it, kChatMinWidth alone counts.
int SplitPaneLayout::chatLeastWidth() const
{
    const auto *row = m_chatPanel ? m_chatPanel->findChild<ChatInputRow *>(u"chatInputRow"_qs) : nullptr;
    if (!row)
        return kChatMinWidth;
    // What the panel keeps beside its row is measured from their present widths: a panel of 400
    // with a row of 368 adds 32. Before the row has been given a size its width means nothing, so
    // nothing is added then.
    const int beside = row->testAttribute(Qt::WA_Resized) ? std::max(0, m_chatPanel->width() - row->width()) : 0;
    return std::max(kChatMinWidth, row->oneLineWidth() + beside);
}

SplitPaneLayout::SplitPaneLayout(QWidget *content, QWidget *chatPanel, const ChatPanelConfig &config,
                                 ChatNotifier &chat, QWidget *parent)
    : QWidget(parent)
    , m_content(content)
    , m_chatPanel(chatPanel)
    , m_config(config)
    , m_chat(chat)
    , m_dividerPosition(config.initialFraction)
{
    setObjectName(u"splitPane"_qs);
    // Made in the order Tab visits them: the content, the divider, the chat.
    if (m_content)
        m_content->setParent(this);
    m_divider = new SplitDivider(this);
    if (m_chatPanel)
        m_chatPanel->setParent(this);

    // The fraction is kept rather than a pixel position, so the split carries over when the pane
    // is resized. Each distance is applied to the last limited result, using the pane's present
    // width.
    connect(m_divider, &SplitDivider::dragged, this, [this](qreal delta) {
        m_dividerPosition = draggedFraction(m_dividerPosition, delta, width(), m_config, chatLeastWidth());
        relayout();
    });

    const ColorScheme &s = shellScheme();
    m_chatButton = new ChatFab(this);
    m_chatButton->setObjectName(u"chatFab"_qs);
    m_chatButton->setToolTip(u"Chat"_qs);
    m_chatButton->setAccessibleName(u"Chat"_qs);
    m_chatButton->setFixedSize(56, 56);
    m_chatButton->setIcon(materialQIcon(MaterialIcon("chat"), s.onPrimaryContainer));
    m_chatButton->setIconSize(QSize(24, 24));
    m_chatButton->setCursor(Qt::PointingHandCursor);
    auto *shadow = new QGraphicsDropShadowEffect(m_chatButton);
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 3);
    shadow->setColor(QColor(0, 0, 0, 70));
    m_chatButton->setGraphicsEffect(shadow);
    // The click only asks the notifier; the button does not touch the arrangement itself.
    connect(m_chatButton, &QToolButton::clicked, this, [this] { m_chat.openChatPeek(); });

    connect(&m_chat, &ChatNotifier::changed, this, &SplitPaneLayout::relayout);
    // A provisional arrangement, since the pane may not be in its final window yet; showing and
    // resizing repeat it.
    relayout();
}

void SplitPaneLayout::setShowsChatPanel(bool shows)
{
    if (shows == m_showsChatPanel)
        return;
    m_showsChatPanel = shows;
    // A pane that is not visible yet leaves the rule to showEvent(), which runs it with the real
    // window width.
    if (isVisible())
        runFirstBuildRule();
    relayout();
}

bool SplitPaneLayout::isCompact() const
{
    return isCompactWidth(window()->width(), m_config.compactBreakpoint);
}

ChatPanelMode SplitPaneLayout::shownMode() const
{
    // The flag replaces only a closed mode. If the chat has meanwhile gone to another mode, that
    // one counts.
    const ChatPanelMode mode = m_chat.state().panelMode;
    return m_peekUntilNextMode && mode == ChatPanelMode::closed ? ChatPanelMode::bottomPeek : mode;
}

void SplitPaneLayout::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Must come before relayout(): it may set the peek flag, and the first picture then already
    // has the divider and the chat instead of the chat button.
    runFirstBuildRule();
    relayout();
}

void SplitPaneLayout::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void SplitPaneLayout::runFirstBuildRule()
{
    // Only a build that shows the chat panel counts; on a wide screen a
    // closed chat opens as the peek once, right after this build, where it
    // has room beside the page.
    if (m_firstBuildDone || !m_showsChatPanel)
        return;
    // Set before the tests below, so the one chance is used up even if they fail: a window that
    // starts compact and is widened later does not open the chat by itself.
    m_firstBuildDone = true;
    // Without a room callback the chat counts as having room.
    if (isCompact() || m_chat.state().panelMode != ChatPanelMode::closed || (m_chatRoom && !m_chatRoom()))
        return;
    m_peekUntilNextMode = true;
    // The zero timer waits for the event loop, so the notifier is not changed in the middle of the
    // showing. With the pane as context, the call is dropped if the pane is gone by then.
    QTimer::singleShot(0, this, [this] {
        // Cleared first, so that a relayout() set off by the notifier follows its real mode.
        m_peekUntilNextMode = false;
        m_chat.openChatPeek();
        // Repeated here so the layout also drops the provisional peek if the notifier reports no
        // change.
        relayout();
    });
}

void SplitPaneLayout::relayout()
{
    const int w = width();
    const int h = height();
    const auto place = [](QWidget *widget, const QRect &geometry) {
        if (!widget)
            return;
        // Showing belongs to placing, because an earlier arrangement may have hidden the widget.
        widget->setGeometry(geometry);
        widget->show();
    };
    const auto hide = [](QWidget *widget) {
        if (widget)
            widget->hide();
    };

    // Only what this arrangement leaves out is hidden: the divider under a
    // drag keeps the pointer only while it stays shown.
    if (!m_showsChatPanel) {
        hide(m_divider);
        hide(m_chatButton);
        hide(m_chatPanel);
        place(m_content, rect());
        return;
    }
    const ChatPanelMode mode = shownMode();
    if (isCompact()) {
        hide(m_divider);
        hide(m_chatButton);
        switch (mode) {
        case ChatPanelMode::closed:
            hide(m_chatPanel);
            place(m_content, rect());
            break;
        case ChatPanelMode::bottomPeek: {
            int chatHeight = 0;
            // As high as the panel asks for, but at most half the pane. With hints of 300 and 320,
            // a pane of 700 gives the chat 320 and one of 500 gives it 250. Without a panel the
            // height stays 0 and the page fills the pane.
            if (m_chatPanel)
                chatHeight = std::min(std::max(m_chatPanel->sizeHint().height(),
                                               m_chatPanel->minimumSizeHint().height()),
                                      h / 2);
            place(m_content, QRect(0, 0, w, h - chatHeight));
            place(m_chatPanel, QRect(0, h - chatHeight, w, chatHeight));
            break;
        }
        case ChatPanelMode::fullscreen:
            hide(m_content);
            place(m_chatPanel, rect());
            break;
        }
        return;
    }
    if (mode == ChatPanelMode::closed) {
        hide(m_divider);
        hide(m_chatPanel);
        // The chat button stands in a strip of its own below the page: over
        // the page it would cover the controls at the page's end (a form's
        // full-width button), however far the page is scrolled.
        const int strip = kChatButtonMargin + m_chatButton->height() + kChatButtonMargin;
        // With the 56-pixel button the strip is 8 + 56 + 8 = 72 high: in a pane of 800 the page
        // gets 728 and the button starts at 736. A pane lower than the strip gives the page height
        // 0, not a negative one.
        place(m_content, QRect(0, 0, w, std::max(0, h - strip)));
        m_chatButton->move(w - 16 - m_chatButton->width(), h - kChatButtonMargin - m_chatButton->height());
        m_chatButton->show();
        m_chatButton->raise();
        return;
    }
    hide(m_chatButton);
    // Every mode but closed arrives here, so the peek and full screen look the same on a wide
    // window. The three widths are laid end to end from the left.
    const SplitWidths widths = splitWidths(w, m_dividerPosition, chatLeastWidth());
    place(m_content, QRect(0, 0, widths.content, h));
    place(m_divider, QRect(widths.content, 0, widths.divider, h));
    place(m_chatPanel, QRect(widths.content + widths.divider, 0, widths.chat, h));
}

} // namespace halvo_pluggable_ui
