#include "halvo_pluggable_ui/views/chat/chat_panel.h"

#include "halvo_pluggable_ui/chat/agent_target.h"
#include "halvo_pluggable_ui/chat/chat_notifier.h"
#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/chat/delivery_receipt.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/kit/progress_ring.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace halvo_pluggable_ui {

namespace {

constexpr int kWorkingWindowSecs = 100;
constexpr int kScrollDelayMs = 100;
constexpr int kScrollDurationMs = 300;
// Bubbles built when a session opens, and built more at a time as the reader
// scrolls up towards older messages.
constexpr qsizetype kInitialBubbles = 20;
constexpr qsizetype kBubblesPerReveal = 20;

QString failedSendsText(int count)
{
    return count == 1 ? u"1 Nachricht nicht zugestellt"_qs : QString::number(count) + u" Nachrichten nicht zugestellt"_qs;
}

// Whether the panel shows only its input bar. A closed panel is seen only as
// the reduced panel a wide shell shows before the chat first opens, so it
// looks reduced too.
bool showsReduced(ChatPanelMode mode)
{
    return mode != ChatPanelMode::fullscreen;
}

// The empty chat's invitation, put on `page` (empty until then).
void fillEmptyState(QWidget *page)
{
    const ColorScheme &scheme = bubbleScheme();
    auto *column = new QVBoxLayout(page);
    column->addStretch(1);
    column->addWidget(makeIconLabel(MaterialIcon("chat_bubble_outline"), withAlpha(scheme.onSurfaceVariant, 0.5), 64,
                                    page),
                      0, Qt::AlignHCenter);
    auto *title = new QLabel(u"Beginne ein Gespräch"_qs, page);
    title->setFont(labelFont(QFont::DemiBold));
    setTextColor(title, scheme.onSurfaceVariant);
    column->addWidget(title, 0, Qt::AlignHCenter);
    auto *hint = new QLabel(u"Frag nach dem, was du gerade siehst"_qs, page);
    hint->setFont(smallBodyFont());
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignHCenter);
    setTextColor(hint, withAlpha(scheme.onSurfaceVariant, 0.7));
    column->addWidget(hint);
    column->addStretch(1);
}

// A key per shown message: its id, and for a repeated id its occurrence.
QString bubbleKey(const QString &id, int occurrence)
{
    return occurrence == 0 ? id : id + QChar(0) + QString::number(occurrence);
}

} // namespace

ChatFailedSendsBanner::ChatFailedSendsBanner(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(u"failedSendsBanner"_qs);
    // A message of its own: a message bar over the window stands clear of it.
    keepMessagesClear(this);
    const ColorScheme &scheme = bubbleScheme();
    fillBackground(this, scheme.errorContainer);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 4, 4, 4);
    column->setSpacing(0);
    m_top = new QHBoxLayout;
    m_top->setSpacing(8);
    column->addLayout(m_top);
    m_bottom = new QHBoxLayout;
    m_bottom->setSpacing(0);
    m_bottom->addStretch(1);
    column->addLayout(m_bottom);
    m_top->addWidget(makeIconLabel(MaterialIcon("error_outline"), scheme.onErrorContainer, 18, this));
    // The text wraps in a narrow column rather than being cut.
    m_label = new QLabel(this);
    m_label->setObjectName(u"failedSendsText"_qs);
    m_label->setFont(smallBodyFont());
    m_label->setWordWrap(true);
    setTextColor(m_label, scheme.onErrorContainer);
    m_top->addWidget(m_label, 1);
    m_retry = new QPushButton(u"Erneut senden"_qs, this);
    m_retry->setObjectName(u"retryFailedSends"_qs);
    m_retry->setFlat(true);
    m_retry->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setTextColor(m_retry, scheme.onErrorContainer);
    m_top->addWidget(m_retry);
    auto *dismiss = new QToolButton(this);
    dismiss->setObjectName(u"dismissFailedSends"_qs);
    dismiss->setToolTip(u"Verwerfen"_qs);
    dismiss->setAccessibleName(u"Verwerfen"_qs);
    dismiss->setAutoRaise(true);
    dismiss->setIcon(materialQIcon(MaterialIcon("close"), scheme.onErrorContainer, 18));
    m_top->addWidget(dismiss, 0, Qt::AlignTop);

    connect(m_retry, &QPushButton::clicked, this, &ChatFailedSendsBanner::retryRequested);
    connect(dismiss, &QToolButton::clicked, this, &ChatFailedSendsBanner::dismissRequested);
}

void ChatFailedSendsBanner::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    placeRetry();
}

void ChatFailedSendsBanner::placeRetry()
{
    // Room for the icon, the text's longest word, the button and the close
    // cross on one line; else the button goes below.
    const QMargins margins = layout()->contentsMargins();
    int needed = margins.left() + margins.right() + 3 * m_top->spacing() + m_retry->sizeHint().width();
    for (int i = 0; i < m_top->count(); ++i) {
        QWidget *item = m_top->itemAt(i)->widget();
        if (item && item != m_retry && item != m_label)
            needed += item->sizeHint().width();
    }
    needed += m_label->minimumSizeHint().width();
    const bool besides = width() >= needed;
    if (besides == (m_top->indexOf(m_retry) >= 0))
        return;
    if (besides)
        m_top->insertWidget(m_top->indexOf(m_label) + 1, m_retry);
    else
        m_bottom->addWidget(m_retry);
}

void ChatFailedSendsBanner::setCount(int count)
{
    m_label->setText(failedSendsText(count));
    setAccessibleName(m_label->text());
    placeRetry();
}

void ChatFailedSendsBanner::setUnderway(bool underway)
{
    const QString label = underway ? u"Wird gesendet …"_qs : u"Erneut senden"_qs;
    m_retry->setEnabled(!underway);
    if (m_retry->text() == label)
        return;
    m_retry->setText(label);
    placeRetry();
}

void ChatFailedSendsBanner::setMessage(const QString &text, const QString &retryLabel)
{
    m_label->setText(text);
    setAccessibleName(text);
    m_retry->setText(retryLabel);
    m_retry->setEnabled(true);
    placeRetry();
}

QString ChatFailedSendsBanner::text() const
{
    return m_label->text();
}

ChatPanel::ChatPanel(ChatNotifier &notifier, ChatPanelOptions options, QWidget *parent)
    : QWidget(parent)
    , m_notifier(&notifier)
    , m_clock(options.clock ? *options.clock : halvo_base::SystemClock::instance())
{
    setObjectName(u"chatPanel"_qs);
    m_services.notifier = &notifier;
    m_services.imageLoader = options.imageLoader;
    m_services.onOpenWorker = options.onOpenWorker;
    m_services.clipboard = options.clipboard;
    m_services.clock = &m_clock;
    if (options.onOpenFile) {
        // The viewer runs on its own; the chat does not wait for it.
        m_services.onOpenFile = [open = options.onOpenFile](const QString &url) { open(url); };
    }

    const ColorScheme &scheme = bubbleScheme();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The message area: an empty state or the list.
    m_messageArea = new QStackedWidget(this);
    // The empty state gets its content when the message area is first shown:
    // the reduced panel, as most screens open, shows only the input bar.
    m_emptyState = new QWidget(m_messageArea);
    m_emptyState->setObjectName(u"chatEmptyState"_qs);
    m_messageArea->addWidget(m_emptyState);
    m_scroll = new QScrollArea(m_messageArea);
    m_scroll->setObjectName(u"chatMessageList"_qs);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_listContent = new QWidget;
    m_listLayout = new QVBoxLayout(m_listContent);
    m_listLayout->setContentsMargins(12, 8, 12, 8);
    m_listLayout->setSpacing(4);
    m_listLayout->addStretch(1);
    m_scroll->setWidget(m_listContent);
    m_scroll->viewport()->installEventFilter(this);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &ChatPanel::revealOlderBubblesNearTop);
    m_messageArea->addWidget(m_scroll);
    column->addWidget(m_messageArea, 1);

    m_olderRow = new QWidget(m_listContent);
    m_olderRow->setObjectName(u"loadOlderRow"_qs);
    m_olderStack = new QStackedLayout(m_olderRow);
    auto *olderButton = new QPushButton(u"↓ Herunterziehen für ältere Nachrichten"_qs, m_olderRow);
    olderButton->setObjectName(u"loadOlder"_qs);
    olderButton->setFlat(true);
    olderButton->setFont(smallBodyFont());
    setTextColor(olderButton, scheme.onSurfaceVariant);
    m_olderStack->addWidget(olderButton);
    auto *spinnerPage = new QWidget(m_olderRow);
    auto *spinnerRow = new QHBoxLayout(spinnerPage);
    spinnerRow->setContentsMargins(0, 4, 0, 4);
    spinnerRow->addWidget(new ProgressRing(16, 2.0, spinnerPage), 0, Qt::AlignHCenter);
    m_olderStack->addWidget(spinnerPage);
    m_olderRow->hide();
    connect(olderButton, &QPushButton::clicked, this, [this] { loadOlderHoldingView(); });

    auto *busy = new QProgressBar(this);
    busy->setObjectName(u"chatBusyBar"_qs);
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedHeight(3);
    busy->hide();
    m_busyBar = busy;
    column->addWidget(m_busyBar);

    // The failed-sends banner and the open-questions header are made when
    // first needed: most sessions never show them.
    m_column = column;

    // The input bar.
    auto *inputBar = new QWidget(this);
    inputBar->setObjectName(u"chatInputBar"_qs);
    auto *barColumn = new QVBoxLayout(inputBar);
    barColumn->setContentsMargins(0, 0, 0, 0);
    barColumn->setSpacing(0);
    m_topLine = new QFrame(inputBar);
    barColumn->addWidget(m_topLine);
    m_attachmentsHeader = options.input.attachmentsHeader;
    if (m_attachmentsHeader)
        barColumn->addWidget(m_attachmentsHeader);
    m_inputRow = new ChatInputRow(notifier, options.input, ChatSubmitKeys::returnSends, u"Nachricht senden"_qs, inputBar);
    barColumn->addWidget(m_inputRow);
    m_toggle = new QToolButton(m_inputRow);
    m_toggle->setObjectName(u"togglePanelSize"_qs);
    m_toggle->setAutoRaise(true);
    m_toggle->setIconSize({24, 24});
    m_inputRow->rowLayout()->insertWidget(0, m_toggle, 0, Qt::AlignBottom);
    // Tab visits the row from left to right, the toggle first.
    QList<QWidget *> rowStops;
    for (QWidget *w = m_inputRow->nextInFocusChain(); m_inputRow->isAncestorOf(w); w = w->nextInFocusChain()) {
        if (w != m_toggle && (w->focusPolicy() & Qt::TabFocus))
            rowStops << w;
    }
    QWidget *previous = m_toggle;
    for (QWidget *stop : rowStops) {
        QWidget::setTabOrder(previous, stop);
        previous = stop;
    }
    inputBar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    column->addWidget(inputBar, 0, Qt::AlignBottom);

    m_workingExpiry.setSingleShot(true);
    connect(&m_workingExpiry, &QTimer::timeout, this, &ChatPanel::refresh);
    m_scrollDelay.setSingleShot(true);
    m_scrollDelay.setInterval(kScrollDelayMs);
    connect(&m_scrollDelay, &QTimer::timeout, this, [this] {
        syncScrollRange();
        QScrollBar *bar = m_scroll->verticalScrollBar();
        m_scrollAnimation.stop();
        m_scrollAnimation.setStartValue(bar->value());
        m_scrollAnimation.setEndValue(bar->maximum());
        m_scrollAnimation.start();
    });
    m_scrollAnimation.setTargetObject(m_scroll->verticalScrollBar());
    m_scrollAnimation.setPropertyName("value");
    m_scrollAnimation.setDuration(kScrollDurationMs);
    m_scrollAnimation.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_scrollAnimation, &QAbstractAnimation::finished, this, &ChatPanel::revealOlderBubblesNearTop);

    connect(m_toggle, &QToolButton::clicked, this, [this] {
        if (m_notifier)
            m_notifier->togglePanelMinimized();
    });
    connect(m_inputRow, &ChatInputRow::sent, this, [this] {
        // A message sent from the reduced panel opens the conversation, so
        // that the message and its answer can be seen.
        if (m_notifier && showsReduced(m_notifier->state().panelMode))
            m_notifier->setPanelMode(ChatPanelMode::fullscreen);
        scrollToBottom();
    });
    connect(&notifier, &ChatNotifier::changed, this, &ChatPanel::refresh);
    refresh();
}

ChatPanel::~ChatPanel()
{
    if (m_notifier) {
        disconnect(m_notifier, nullptr, this, nullptr);
        if (m_pollingActive)
            m_notifier->onChatViewHidden();
    }
}

QList<QWidget *> ChatPanel::listRows() const
{
    QList<QWidget *> rows;
    for (int i = 0; i < m_listLayout->count(); ++i) {
        if (QWidget *widget = m_listLayout->itemAt(i)->widget())
            rows.append(widget);
    }
    return rows;
}

void ChatPanel::refresh()
{
    if (!m_notifier)
        return;
    const ChatState &state = m_notifier->state();
    const bool nearEnd = isNearEnd(); // where the view stood before the change
    syncList(state);
    applyMode(state.panelMode);
    const bool full = !showsReduced(state.panelMode);
    m_busyBar->setVisible(full && state.isProcessing);
    if (!state.failedSends.isEmpty()) {
        banner()->setCount(undeliveredMessageCount(state));
        m_banner->setUnderway(failedSendsUnderway(state));
    }
    if (m_banner)
        m_banner->setVisible(full && !state.failedSends.isEmpty());
    if (!state.historyFailure.isEmpty())
        historyBanner()->setMessage(u"Der Verlauf konnte nicht geladen werden. "_qs + state.historyFailure,
                                    u"Erneut laden"_qs);
    if (m_historyBanner)
        m_historyBanner->setVisible(full && !state.historyFailure.isEmpty());
    autoScroll(state, nearEnd);
    revealOlderBubblesNearTop();
    // Last: reporting may poll, and a poll may change the chat again.
    reportVisibility(state.panelMode != ChatPanelMode::closed);
}

ChatFailedSendsBanner *ChatPanel::banner()
{
    if (m_banner)
        return m_banner;
    m_banner = new ChatFailedSendsBanner(this);
    m_banner->hide();
    // Between the busy bar and the input bar.
    m_column->insertWidget(m_column->indexOf(m_busyBar) + 1, m_banner);
    connect(m_banner, &ChatFailedSendsBanner::retryRequested, this, [this] {
        if (m_notifier)
            m_notifier->retryFailedSends();
    });
    connect(m_banner, &ChatFailedSendsBanner::dismissRequested, this, [this] {
        if (m_notifier)
            m_notifier->clearFailedSends();
    });
    return m_banner;
}

ChatFailedSendsBanner *ChatPanel::historyBanner()
{
    if (m_historyBanner)
        return m_historyBanner;
    m_historyBanner = new ChatFailedSendsBanner(this);
    m_historyBanner->setObjectName(u"historyFailureBanner"_qs);
    m_historyBanner->hide();
    // Over the messages it speaks of.
    m_column->insertWidget(m_column->indexOf(m_busyBar), m_historyBanner);
    connect(m_historyBanner, &ChatFailedSendsBanner::retryRequested, this, [this] {
        if (m_notifier)
            m_notifier->retryHistory();
    });
    connect(m_historyBanner, &ChatFailedSendsBanner::dismissRequested, this, [this] {
        if (m_notifier)
            m_notifier->clearHistoryFailure();
    });
    return m_historyBanner;
}

void ChatPanel::applyMode(ChatPanelMode mode)
{
    const std::optional<ChatPanelMode> previous = m_mode;
    if (previous == mode)
        return;
    m_mode = mode;
    const ColorScheme &scheme = bubbleScheme();
    const bool peek = showsReduced(mode);
    // Filled while the area is still hidden, so that its content shows with it.
    if (!peek && !m_emptyState->layout())
        fillEmptyState(m_emptyState);
    m_messageArea->setVisible(!peek);
    // Reduced, the panel asks for no more height than its input bar.
    setSizePolicy(QSizePolicy::Preferred, peek ? QSizePolicy::Fixed : QSizePolicy::Expanding);
    if (m_attachmentsHeader)
        m_attachmentsHeader->setVisible(!peek);
    // Reduced: a raised bar under a line in the accent colour; full: a divider.
    m_topLine->setFixedHeight(peek ? 2 : 1);
    fillBackground(m_topLine, peek ? scheme.primary : scheme.outlineVariant);
    fillBackground(m_inputRow->parentWidget(), peek ? scheme.surfaceContainerHigh : scheme.surface);
    const QString tip = peek ? u"Chat erweitern"_qs : u"Chat reduzieren"_qs;
    m_toggle->setToolTip(tip);
    m_toggle->setAccessibleName(tip);
    m_toggle->setIcon(materialQIcon(peek ? MaterialIcon("keyboard_arrow_up") : MaterialIcon("keyboard_arrow_down"),
                                    scheme.onSurfaceVariant, 24));
    if ((!previous || *previous == ChatPanelMode::closed) && mode != ChatPanelMode::closed)
        jumpToEnd();
}

void ChatPanel::syncList(const ChatState &state)
{
    // The invitation of an empty chat only where its history was read: a
    // history that could not be read is said over an empty list.
    const bool empty = state.messages.isEmpty() && state.historyFailure.isEmpty();
    m_messageArea->setCurrentWidget(empty ? m_emptyState : static_cast<QWidget *>(m_scroll));
    // Positions: a long chat's messages are looked at, not copied.
    const QList<ChatMessage> &messages = state.messages;
    const ChatBubblePositions partition = chatBubblePositions(messages, m_clock);

    QList<QWidget *> rows;
    rows.reserve(state.messages.size() + 2);
    if (state.hasOlderMessages) {
        m_olderStack->setCurrentIndex(state.isLoadingOlder ? 1 : 0);
        rows.append(m_olderRow);
    }

    // The newest messages get their bubbles; older ones wait until the reader
    // comes near them. Messages that arrive keep the first built one.
    const QList<qsizetype> &regular = partition.regular;
    qsizetype heldBack = std::max<qsizetype>(0, regular.size() - kInitialBubbles);
    if (!m_firstBuiltId.isEmpty()) {
        const auto first = std::find_if(regular.begin(), regular.end(),
                                        [&](qsizetype i) { return messages[i].id == m_firstBuiltId; });
        if (first != regular.end())
            heldBack = first - regular.begin();
    }
    m_heldBack = heldBack;
    m_firstBuiltId = heldBack < regular.size() ? messages[regular[heldBack]].id : QString();
    // Older pages from the service come after every message here has its bubble.
    if (heldBack > 0)
        rows.removeOne(m_olderRow);

    // A bubble's key counts the earlier messages of its id, built or held
    // back; only the ids that get a bubble are counted.
    const qsizetype built = regular.size() - heldBack + partition.pendingRfv.size() + (partition.working ? 1 : 0);
    QHash<QString, int> occurrences;
    occurrences.reserve(built);
    for (qsizetype i = heldBack; i < regular.size(); ++i)
        occurrences.insert(messages[regular[i]].id, 0);
    if (partition.working)
        occurrences.insert(messages[*partition.working].id, 0);
    for (const qsizetype i : partition.pendingRfv)
        occurrences.insert(messages[i].id, 0);
    QHash<QString, ShownBubble> kept;
    kept.reserve(built);
    const auto place = [&](const ChatMessage &message) {
        const QString key = bubbleKey(message.id, occurrences[message.id]++);
        ChatMessageBubble *bubble = nullptr;
        const auto shown = m_bubbles.find(key);
        if (shown != m_bubbles.end()) {
            bubble = shown->bubble;
            if (!(shown->message == message))
                bubble->setMessage(message);
            m_bubbles.erase(shown);
        } else {
            bubble = new ChatMessageBubble(message, m_services, m_listContent);
        }
        kept.insert(key, ShownBubble{message, bubble});
        rows.append(bubble);
    };
    for (qsizetype i = 0; i < heldBack; ++i) {
        // Keeps the keys of the later ones.
        if (const auto counted = occurrences.find(messages[regular[i]].id); counted != occurrences.end())
            ++*counted;
    }
    for (qsizetype i = heldBack; i < regular.size(); ++i)
        place(messages[regular[i]]);
    if (partition.working)
        place(messages[*partition.working]);
    if (!partition.pendingRfv.isEmpty()) {
        if (!m_rfvHeader)
            m_rfvHeader = new PendingRfvHeader(0, m_listContent);
        m_rfvHeader->setCount(int(partition.pendingRfv.size()));
        rows.append(m_rfvHeader);
        for (const qsizetype i : partition.pendingRfv)
            place(messages[i]);
    }

    // Bubbles of messages no longer shown. Later, since the change may come
    // from a click inside one of them.
    for (const ShownBubble &gone : std::as_const(m_bubbles)) {
        m_listLayout->removeWidget(gone.bubble);
        gone.bubble->hide();
        gone.bubble->deleteLater();
    }
    m_bubbles = std::move(kept);
    arrangeRows(rows);
    scheduleWorkingExpiry(partition.working ? &messages[*partition.working] : nullptr);
}

void ChatPanel::arrangeRows(const QList<QWidget *> &rows)
{
    for (QWidget *fixed : {m_olderRow, static_cast<QWidget *>(m_rfvHeader)}) {
        if (fixed && !rows.contains(fixed) && m_listLayout->indexOf(fixed) >= 0) {
            m_listLayout->removeWidget(fixed);
            fixed->hide();
        }
    }
    // Only rows out of place move; unchanged stretches cost a comparison each.
    for (int i = 0; i < rows.size(); ++i) {
        QWidget *row = rows[i];
        QLayoutItem *item = m_listLayout->itemAt(i);
        if (item && item->widget() == row)
            continue;
        const int at = m_listLayout->indexOf(row);
        if (at >= 0)
            delete m_listLayout->takeAt(at);
        m_listLayout->insertWidget(i, row);
        if (row->isHidden())
            row->show();
    }
}

void ChatPanel::scheduleWorkingExpiry(const ChatMessage *working)
{
    if (!working) {
        m_workingExpiry.stop();
        return;
    }
    // The progress bubble leaves the list once it is 100 seconds old.
    const qint64 left = m_clock.now().msecsTo(working->timestamp.addSecs(kWorkingWindowSecs));
    m_workingExpiry.start(int(std::clamp<qint64>(left + 1, 0, 24 * 3600 * 1000)));
}

void ChatPanel::autoScroll(const ChatState &state, bool nearEnd)
{
    const int count = int(state.messages.size());
    const QString newest = count ? state.messages.last().id : QString();
    // Older pages also raise the count but leave the newest message as it
    // was; they must not pull the view away from what was paged in.
    const bool arrived = count > m_messageCount && newest != m_newestId;
    const bool wasEmpty = m_messageCount == 0;
    m_messageCount = count;
    m_newestId = newest;
    if (!arrived)
        return;
    const AutoScrollReason reason =
        state.messages.last().isUser ? AutoScrollReason::operatorSend : AutoScrollReason::incoming;
    if (reason == AutoScrollReason::operatorSend || nearEnd || wasEmpty)
        scrollToBottom();
}

void ChatPanel::reportVisibility(bool visible)
{
    if (visible == m_pollingActive || !m_notifier)
        return;
    m_pollingActive = visible;
    if (visible)
        m_notifier->onChatViewVisible();
    else
        m_notifier->onChatViewHidden();
}

bool ChatPanel::isNearEnd() const
{
    if (m_messageArea->currentWidget() != m_scroll)
        return true;
    const QScrollBar *bar = m_scroll->verticalScrollBar();
    return bar->maximum() - bar->value() <= kNearEndPx;
}

bool ChatPanel::isScrollingToEnd() const
{
    return m_scrollDelay.isActive() || m_scrollAnimation.state() == QAbstractAnimation::Running;
}

bool ChatPanel::wantsOlderBubbles() const
{
    if (m_heldBack == 0 || m_messageArea->currentWidget() != m_scroll || !m_scroll->isVisible())
        return false;
    // Not while the list moves to its end by itself.
    if (isScrollingToEnd())
        return false;
    const QScrollBar *bar = m_scroll->verticalScrollBar();
    return bar->value() - bar->minimum() <= m_scroll->viewport()->height();
}

void ChatPanel::revealOlderBubblesNearTop()
{
    if (m_revealQueued || !wantsOlderBubbles())
        return;
    // After the current event: the reader may be dragging the scroll bar, and
    // a jump to the end may be on its way.
    m_revealQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_revealQueued = false;
        if (wantsOlderBubbles())
            revealOlderBubbles();
    });
}

void ChatPanel::revealOlderBubbles()
{
    m_revealQueued = false;
    if (!m_notifier || m_heldBack == 0)
        return;
    const QList<ChatMessage> &messages = m_notifier->state().messages;
    const ChatBubblePositions partition = chatBubblePositions(messages, m_clock);
    const qsizetype first = std::max<qsizetype>(0, m_heldBack - kBubblesPerReveal);
    if (first >= partition.regular.size())
        return;
    // The bubbles in view stay where they are on screen.
    QScrollBar *bar = m_scroll->verticalScrollBar();
    syncScrollRange();
    const int fromEnd = bar->maximum() - bar->value();
    m_firstBuiltId = messages[partition.regular[first]].id;
    syncList(m_notifier->state());
    syncScrollRange();
    bar->setValue(std::clamp(bar->maximum() - fromEnd, bar->minimum(), bar->maximum()));
    revealOlderBubblesNearTop();
}

void ChatPanel::syncScrollRange()
{
    // The list's size and the scroll range follow a change only through
    // posted layout requests; settle them now.
    m_listLayout->activate();
    QEvent request(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(m_scroll, &request);
}

void ChatPanel::scrollToBottom()
{
    m_scrollDelay.start();
}

void ChatPanel::jumpToEnd()
{
    QTimer::singleShot(0, this, [this] {
        syncScrollRange();
        m_scrollAnimation.stop();
        QScrollBar *bar = m_scroll->verticalScrollBar();
        bar->setValue(bar->maximum());
    });
}

QCoro::Task<void> ChatPanel::loadOlderHoldingView()
{
    if (!m_notifier || !m_notifier->state().hasOlderMessages || m_notifier->state().isLoadingOlder)
        co_return;
    QPointer self(this);
    QScrollBar *bar = m_scroll->verticalScrollBar();
    syncScrollRange();
    const int oldMaximum = bar->maximum();
    const int oldValue = bar->value();
    co_await m_notifier->loadOlderMessages();
    if (!self)
        co_return;
    // The page asked for gets its bubbles at once.
    if (m_notifier && m_heldBack > 0) {
        const QList<ChatMessage> &messages = m_notifier->state().messages;
        const ChatBubblePositions partition = chatBubblePositions(messages, m_clock);
        if (!partition.regular.isEmpty()) {
            m_firstBuiltId = messages[partition.regular.first()].id;
            syncList(m_notifier->state());
        }
    }
    syncScrollRange();
    const int growth = bar->maximum() - oldMaximum;
    if (growth > 0)
        bar->setValue(std::clamp(oldValue + growth, 0, bar->maximum()));
}

bool ChatPanel::eventFilter(QObject *watched, QEvent *event)
{
    // Wheeling up at the top of the list pulls in older messages.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Wheel) {
        const auto *wheel = static_cast<QWheelEvent *>(event);
        const QScrollBar *bar = m_scroll->verticalScrollBar();
        if (wheel->angleDelta().y() > 0 && bar->value() == bar->minimum()) {
            if (m_heldBack > 0)
                revealOlderBubbles();
            else
                loadOlderHoldingView();
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace halvo_pluggable_ui
