/*
 * Shows the messages of a chat session as a list of bubbles, with chips that filter by artifact
 * and a button for syncing by hand. Every change of the notifier runs refresh(), which builds a
 * model of the state, reuses bubbles by key, lays out the rows again and drops bubbles no longer
 * placed. Just the last m_window regular messages get bubbles; scrolling near the top or loading
 * an older page widens that window and then moves the scroll bar by the height gained. Scroll
 * steps go through timers because the bar's maximum is right only after layout. Polling follows
 * the tab bar and runs while tab 0 is chosen.
 */
#include "halvo_pluggable_ui/views/kit/state_marks.h"
#include "halvo_ai_kavra_app/agents/views/screen_agent_chat_tab.h"

#include "halvo_ai_kavra_app/agents/models/chat_tab_model.h"
#include "halvo_ai_kavra_app/agents/models/screen_agent_rules.h"
#include "halvo_pluggable_ui/chat/chat_notifier.h"
#include "halvo_pluggable_ui/views/chat/delivery_receipt.h"
#include "halvo_pluggable_ui/views/kit/chip_strip.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_pluggable_ui/views/kit/progress_ring.h"
#include "halvo_pluggable_ui/views/kit/pull_to_refresh.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/shell/shell_style.h"
#include "platform/interfaces/preferences.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <qcoro/qcorotimer.h>

namespace halvo_ai_kavra_app {

using halvo_pluggable_ui::ChatMessage;
using halvo_pluggable_ui::ChatMessageBubble;
using halvo_pluggable_ui::ChatNotifier;
using halvo_pluggable_ui::ChatState;
using halvo_pluggable_ui::MaterialIcon;

namespace {

// All five colors go in with one arg() call; %3 serves as both background and border of a checked
// chip. The hover rule leaves out checked chips, so the chosen one keeps its color under the
// mouse.
QString chipStyle()
{
    const auto &scheme = halvo_pluggable_ui::shellScheme();
    return QStringLiteral("QToolButton { border: 1px solid %1; border-radius: 8px; padding: 4px 12px;"
                          " background: transparent; color: %2; }"
                          "QToolButton:checked { background: %3; color: %4; border-color: %3; }"
                          "QToolButton:hover:!checked { background: %5; }")
        .arg(scheme.outlineVariant.name(), scheme.onSurfaceVariant.name(), scheme.secondaryContainer.name(),
             scheme.onSecondaryContainer.name(), scheme.surfaceContainerHigh.name());
}

// Runs `step` after the event loop has laid out what changed.
void afterLayout(QObject *context, std::function<void()> step)
{
    // Two zero timers in a row: the first lets pending layout requests be handled, the second runs
    // the step in a later turn of the event loop. The context is the receiver of both, so nothing
    // runs once it is destroyed.
    QTimer::singleShot(0, context, [context, step = std::move(step)]() mutable {
        QTimer::singleShot(0, context, std::move(step));
    });
}

} // namespace

ArtifactFilterBar::ArtifactFilterBar(OnChange onChange, QWidget *parent)
    : QWidget(parent)
    , m_onChange(std::move(onChange))
{
    setObjectName(u"artifactFilterBar"_qs);
    setFixedHeight(48);
    // Without this the palette color set below would not be painted and the bar would be
    // see-through.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, halvo_pluggable_ui::shellScheme().surface);
    setPalette(palette);
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new halvo_pluggable_ui::ChipStrip(this);
    // The row belongs to the strip; addChip() puts chips in front of its last item.
    m_row = scroll->row();
    m_row->setContentsMargins(12, 6, 12, 6);
    m_row->setSpacing(8);
    outer->addWidget(scroll);
}

void ArtifactFilterBar::setReferences(const QStringList &references, const std::optional<QString> &selected)
{
    // refresh() calls this on every change of the chat, so equal input must not rebuild the chips.
    // m_built lets the first call through even when its list is empty and nothing is selected.
    if (m_built && references == m_references && selected == m_selected)
        return;
    m_built = true;
    m_references = references;
    m_selected = selected;
    // This can run inside a chip's own clicked signal, through setFilter() and refresh(), so the
    // chips are deleted later and not on the spot. Hiding them at once keeps old and new chips
    // from showing side by side.
    for (QToolButton *chip : std::as_const(m_chips)) {
        chip->hide();
        chip->deleteLater();
    }
    m_chips.clear();
    // "Alle" carries no value, which stands for no filter, and is checked when nothing is
    // selected.
    addChip(u"Alle"_qs, {}, !selected, std::nullopt);
    for (const QString &reference : references)
        addChip(artifactChipLabel(reference), reference, selected == reference, reference);
}

// Builds one chip whose click reports the wanted filter through m_onChange. The bar does not
// change m_selected itself; the new selection comes back through setReferences().
QToolButton *ArtifactFilterBar::addChip(const QString &label, const QString &tooltip, bool selected,
                                        std::optional<QString> value)
{
    auto *chip = new QToolButton(m_row->parentWidget());
    chip->setObjectName(u"artifactChip"_qs);
    chip->setText(label);
    // The visible label can be a short form, so assistive tools are given the full reference where
    // there is one.
    chip->setAccessibleName(tooltip.isEmpty() ? label : tooltip);
    if (!tooltip.isEmpty())
        halvo_pluggable_ui::setPlainToolTip(chip, tooltip);
    chip->setCheckable(true);
    chip->setChecked(selected);
    chip->setCursor(Qt::PointingHandCursor);
    chip->setStyleSheet(chipStyle());
    // m_selected is read at the moment of the click, while value is the chip's own copy. With "a"
    // selected, a click on "b" reports "b" and a click on "a" reports no filter.
    connect(chip, &QToolButton::clicked, this, [this, value] {
        // A second choice of the selected chip clears the filter.
        std::optional<QString> next = value;
        if (value && m_selected == value)
            next.reset();
        if (m_onChange)
            m_onChange(next);
    });
    // Goes before the row's last item, so that item stays at the end and the chips keep the order
    // in which they were added.
    m_row->insertWidget(m_row->count() - 1, chip);
    m_chips.append(chip);
    return chip;
}

ChatSyncButton::ChatSyncButton(ChatNotifier &chat, QTabBar *tabs, QWidget *parent)
    : QWidget(parent)
    , m_chat(&chat)
{
    setObjectName(u"chatSyncButton"_qs);
    // Page 0 is the button and page 1 the ring; setBusy() picks them by index, so the order of the
    // two addWidget calls matters.
    m_stack = new QStackedLayout(this);
    auto *button = halvo_pluggable_ui::makeIconButton(u"chatSyncIdle"_qs, MaterialIcon("refresh"),
                                                      u"Chat synchronisieren"_qs, QColor(), 24, this);
    halvo_pluggable_ui::styleShellIconButton(button);
    connect(button, &QToolButton::clicked, this, [this] { sync(); });
    m_stack->addWidget(button);
    auto *busy = new QWidget(this);
    auto *busyRow = new QHBoxLayout(busy);
    busyRow->setContentsMargins(14, 0, 14, 0);
    busyRow->addWidget(new halvo_pluggable_ui::ProgressRing(18, 2.0, busy), 0, Qt::AlignCenter);
    m_stack->addWidget(busy);
    // The button shows just on tab 0. Without a tab bar its visibility is left alone.
    if (tabs) {
        setVisible(tabs->currentIndex() == 0);
        connect(tabs, &QTabBar::currentChanged, this, [this](int index) { setVisible(index == 0); });
    }
}

void ChatSyncButton::setBusy(bool busy)
{
    m_busy = busy;
    m_stack->setCurrentIndex(busy ? 1 : 0);
}

// Polls the current session once and keeps the ring up for a while afterwards, whether or not the
// poll worked.
QCoro::Task<void> ChatSyncButton::sync()
{
    // m_busy covers both the poll and the delay after it, so further calls in that time end here.
    if (m_busy || !m_chat)
        co_return;
    QPointer<ChatSyncButton> self(this);
    setBusy(true);
    try {
        co_await m_chat->pollActive(m_chat->state().sessionKey);
    } catch (...) {
        // A failed sync changes nothing; the next poll tries again.
    }
    if (!self)
        co_return;
    QTimer delay;
    delay.setSingleShot(true);
    // Holds the busy state for two more seconds, so a quick poll is still seen and the next one
    // cannot follow directly. The timer lives in the coroutine's frame and does not depend on the
    // widget.
    delay.start(2000);
    co_await delay;
    // The widget can also go away during the delay, so it is tested a second time.
    if (self)
        setBusy(false);
}

// Builds the pages and the timers, then fills the list from the present state. The message count
// and newest id are taken before the first refresh(), and polling starts last.
ScreenAgentChatTab::ScreenAgentChatTab(ChatNotifier &chat, ChatTabServices services, QTabBar *tabs,
                                       QWidget *parent)
    : QWidget(parent)
    , m_chat(&chat)
    , m_services(std::move(services))
    , m_tabs(tabs)
    , m_scrollAnimation(nullptr, "value")
{
    setObjectName(u"screenAgentChatTab"_qs);
    // Bubbles use this chat's notifier unless the caller chose another.
    if (!m_services.bubbles.notifier)
        m_services.bubbles.notifier = &chat;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_filterBar = new ArtifactFilterBar([this](std::optional<QString> reference) { setFilter(std::move(reference)); },
                                        this);
    m_filterBar->hide();
    column->addWidget(m_filterBar);

    auto *body = new QWidget(this);
    // Holds three pages: the empty text, the history failure and the list. refresh() switches
    // between them, and emptyText() depends on which one is current.
    m_stack = new QStackedLayout(body);
    m_empty = new QLabel(body);
    m_empty->setObjectName(u"chatTabEmpty"_qs);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_stack->addWidget(m_empty);
    m_historyFailure = new QLabel(body);
    m_historyFailure->setObjectName(u"chatTabHistoryFailure"_qs);
    m_historyFailure->setAlignment(Qt::AlignCenter);
    m_historyFailure->setWordWrap(true);
    halvo_pluggable_ui::markAsFailureDisplay(m_historyFailure);
    m_stack->addWidget(m_historyFailure);

    m_scroll = new QScrollArea(body);
    m_scroll->setObjectName(u"chatTabList"_qs);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar that is always there keeps the width for the bubbles constant; one that came and went
    // would wrap their text anew and change the heights the scrolling works with.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *content = new QWidget(m_scroll);
    m_rows = new QVBoxLayout(content);
    m_rows->setContentsMargins(12, 12, 12, 12);
    m_rows->setSpacing(8);
    m_scroll->setWidget(content);
    m_stack->addWidget(m_scroll);
    column->addWidget(body, 1);

    // This row and the header below are made once and kept. refresh() puts them into the layout or
    // leaves them out, but does not delete them as it does bubbles.
    m_olderRow = new QWidget(content);
    m_olderRow->setObjectName(u"olderMessagesRow"_qs);
    auto *olderColumn = new QVBoxLayout(m_olderRow);
    olderColumn->setContentsMargins(0, 12, 0, 12);
    auto *olderHolder = new QWidget(m_olderRow);
    // Page 0 is the hint and page 1 the ring, chosen in refresh() by isLoadingOlder.
    m_olderStack = new QStackedLayout(olderHolder);
    auto *hint = new QLabel(u"↓ Herunterziehen für ältere Nachrichten"_qs, olderHolder);
    hint->setAlignment(Qt::AlignCenter);
    QFont small = hint->font();
    small.setPixelSize(12);
    hint->setFont(small);
    QPalette hintPalette = hint->palette();
    hintPalette.setColor(QPalette::WindowText, halvo_pluggable_ui::shellScheme().outline);
    hint->setPalette(hintPalette);
    m_olderStack->addWidget(hint);
    auto *ringHolder = new QWidget(olderHolder);
    auto *ringRow = new QHBoxLayout(ringHolder);
    ringRow->setContentsMargins(0, 0, 0, 0);
    ringRow->addWidget(new halvo_pluggable_ui::ProgressRing(18, 2.0, ringHolder), 0, Qt::AlignCenter);
    m_olderStack->addWidget(ringHolder);
    olderColumn->addWidget(olderHolder);
    m_olderRow->hide();
    m_rfvHeader = new halvo_pluggable_ui::PendingRfvHeader(0, content);
    m_rfvHeader->hide();

    halvo_pluggable_ui::PullToRefresh::install(m_scroll, [this] { loadOlder(); });
    // Runs on every movement of the bar, including those made by code, so revealOlderNearTop() has
    // to return early in the usual case.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { revealOlderNearTop(); });
    m_lateJump.setSingleShot(true);
    m_lateJump.setInterval(300);
    connect(&m_lateJump, &QTimer::timeout, this, [this] { afterLayout(this, [this] { jumpNow(); }); });
    m_scrollDelay.setSingleShot(true);
    m_scrollDelay.setInterval(100);
    connect(&m_scrollDelay, &QTimer::timeout, this, [this] {
        // The range is read when the delay has passed and not when the message came, so the end
        // value includes the height of the new bubble.
        QScrollBar *bar = m_scroll->verticalScrollBar();
        // Qt does not allow the target of a running animation to change, so it is stopped first.
        m_scrollAnimation.stop();
        m_scrollAnimation.setTargetObject(bar);
        m_scrollAnimation.setDuration(300);
        m_scrollAnimation.setEasingCurve(QEasingCurve::OutCubic);
        m_scrollAnimation.setStartValue(bar->value());
        m_scrollAnimation.setEndValue(bar->maximum());
        m_scrollAnimation.start();
    });

    connect(&chat, &ChatNotifier::changed, this, &ScreenAgentChatTab::refresh);
    // Taken before the first refresh(), so messages already there are not seen as new. The first
    // move to the end comes from m_endReached instead.
    m_messageCount = int(chat.state().messages.size());
    m_newestId = chat.state().messages.isEmpty() ? QString() : chat.state().messages.last().id;
    refresh();
    if (m_tabs) {
        m_lastTab = m_tabs->currentIndex();
        connect(m_tabs, &QTabBar::currentChanged, this, &ScreenAgentChatTab::onTabChanged);
    } else {
        // Without a tab bar the view behaves as if tab 0 were chosen for good, so it polls from
        // the start.
        m_lastTab = 0;
    }
    setPolling(m_lastTab == 0);
}

// Tells the notifier that the view is gone, if it was still counted as visible, and ends the
// animation before its scroll bar is deleted.
ScreenAgentChatTab::~ScreenAgentChatTab()
{
    m_scrollAnimation.stop();
    setPolling(false);
}

// Passes on real changes alone, so the notifier's visible and hidden calls stay paired however
// often this is called with the same value.
void ScreenAgentChatTab::setPolling(bool on)
{
    if (on == m_polling)
        return;
    m_polling = on;
    if (!m_chat)
        return;
    if (on)
        m_chat->onChatViewVisible();
    else
        m_chat->onChatViewHidden();
}

void ScreenAgentChatTab::onTabChanged(int index)
{
    // Jumps just when coming from another tab. m_lastTab is updated at the end because this test
    // needs the old value.
    if (index == 0 && m_lastTab != 0)
        jumpToEnd();
    setPolling(index == 0);
    m_lastTab = index;
}

// Takes the choice from the filter bar, shows it and stores it under a key of its own for the
// session. The list is refreshed even when there are no preferences to store it in.
void ScreenAgentChatTab::setFilter(std::optional<QString> reference)
{
    m_filter = reference;
    refresh();
    if (!m_services.preferences || !m_chat)
        return;
    const QString key = QString::fromUtf16(kArtifactFilterPrefPrefix) + m_chat->state().sessionKey;
    // Clearing the filter removes the key instead of storing an empty text, so restoreFilter()
    // finds nothing and leaves the session unfiltered.
    if (reference)
        m_services.preferences->setValue(key, *reference);
    else
        m_services.preferences->remove(key);
}

// Runs a turn of the event loop after refresh() has noticed a new session, and reads back what
// setFilter() stored.
void ScreenAgentChatTab::restoreFilter(const QString &sessionKey)
{
    // The session may have changed again before the timer fired; that change has queued a call of
    // its own with the right key.
    if (!m_chat || m_chat->state().sessionKey != sessionKey)
        return;
    std::optional<QString> stored;
    const QString key = QString::fromUtf16(kArtifactFilterPrefPrefix) + sessionKey;
    if (m_services.preferences && m_services.preferences->contains(key))
        stored = m_services.preferences->string(key);
    // With nothing to change, a second refresh right after the first is spared.
    if (stored == m_filter)
        return;
    m_filter = stored;
    refresh();
}

QString ScreenAgentChatTab::emptyText() const
{
    return m_stack->currentWidget() == m_empty ? m_empty->text() : QString();
}

QList<ChatMessageBubble *> ScreenAgentChatTab::bubbles() const
{
    QList<ChatMessageBubble *> out;
    // The layout also holds the row for older messages, the header and the stretch; the cast drops
    // them, and what remains is in display order.
    for (int i = 0; i < m_rows->count(); ++i) {
        if (auto *bubble = qobject_cast<ChatMessageBubble *>(m_rows->itemAt(i)->widget()))
            out.append(bubble);
    }
    return out;
}

bool ScreenAgentChatTab::isNearEnd() const
{
    // A hidden list counts as being at its end, so messages that arrive meanwhile still ask for
    // the scroll.
    if (!m_scroll->isVisible())
        return true;
    const QScrollBar *bar = m_scroll->verticalScrollBar();
    // With a maximum of 1000 and a value of 940, the distance compared with the limit is 60.
    return bar->maximum() - bar->value() <= kNearEndPx;
}

// Returns the bubble for a message, making it on first use. The same id can occur more than once,
// so the key adds a running number: two messages with id "m1" get "m1#0" and "m1#1".
ChatMessageBubble *ScreenAgentChatTab::bubbleFor(const ChatMessage &message, int occurrence)
{
    const QString key = message.id + u'#' + QString::number(occurrence);
    auto found = m_bubbles.find(key);
    if (found != m_bubbles.end()) {
        // Comparing first means that an unchanged message does not touch its bubble, although
        // every refresh passes through here.
        if (!(found->message == message)) {
            found->bubble->setMessage(message);
            found->message = message;
        }
        return found->bubble;
    }
    auto *bubble = new ChatMessageBubble(message, m_services.bubbles, m_rows->parentWidget());
    m_bubbles.insert(key, ShownBubble{message, bubble});
    return bubble;
}

// Brings the whole view in line with the chat's state. Steps depend on their order: the end
// position is measured before the rows change, and unused bubbles are dropped after all rows are
// placed.
void ScreenAgentChatTab::refresh()
{
    if (!m_chat)
        return;
    const ChatState &state = m_chat->state();
    // The key is optional, so the very first refresh also counts as a change of session and
    // restores the stored filter.
    if (!m_sessionKey || *m_sessionKey != state.sessionKey) {
        // Another session: unfiltered at once, its stored filter after the frame.
        m_sessionKey = state.sessionKey;
        m_filter.reset();
        m_window = kBubbleBatch;
        QPointer<ScreenAgentChatTab> self(this);
        const QString key = state.sessionKey;
        // Through the timer, because restoreFilter() may call refresh() again, which must not
        // happen in the middle of this one.
        QTimer::singleShot(0, this, [self, key] {
            if (self)
                self->restoreFilter(key);
        });
    }
    // Must be read before rows are added: they raise the maximum, and a list that stood at its end
    // would then look scrolled up.
    const bool nearEnd = isNearEnd();
    const ChatTabModel model = buildChatTabModel(state.messages, m_filter,
                                                 m_services.bubbles.clock ? *m_services.bubbles.clock
                                                                          : halvo_base::SystemClock::instance());
    m_filterBar->setVisible(!model.references.isEmpty());
    if (!model.references.isEmpty())
        m_filterBar->setReferences(model.references, m_filter);

    // Rows as they stand are taken out and put back in their new order.
    while (m_rows->count() > 0) {
        QLayoutItem *item = m_rows->takeAt(0);
        // Deletes the layout item alone. The widget in it stays a child of the content widget and
        // can be placed again below.
        delete item;
    }
    QSet<QString> used;
    if (model.empty && !state.historyFailure.isEmpty()) {
        // Nothing read is no empty session.
        m_endReached = false;
        m_historyFailure->setText(u"Der Verlauf konnte nicht geladen werden. "_qs + state.historyFailure);
        m_stack->setCurrentWidget(m_historyFailure);
    } else if (model.empty) {
        // Clearing the mark makes the list jump to its end when messages next appear.
        m_endReached = false;
        m_empty->setText(m_filter ? u"Keine Nachrichten für dieses Artefakt."_qs
                                  : u"Noch keine Nachrichten in dieser Session."_qs);
        m_stack->setCurrentWidget(m_empty);
    } else {
        m_stack->setCurrentWidget(m_scroll);
        const auto &regular = model.partition.regular;
        // With 130 regular messages and a window of 50, 80 are held back and 80 to 129 get
        // bubbles. Below the window size the result is clamped to 0. The working message and the
        // pending ones are not counted here.
        m_heldBack = std::max(0, int(regular.size()) - m_window);
        m_olderRow->setVisible(state.hasOlderMessages);
        m_olderStack->setCurrentIndex(state.isLoadingOlder ? 1 : 0);
        if (state.hasOlderMessages)
            m_rows->addWidget(m_olderRow);
        QHash<QString, int> occurrences;
        auto place = [&](const ChatMessage &message) {
            // Numbers repeated ids in display order, matching the key that bubbleFor() builds. The
            // same key goes into used, which keeps the bubble from the cleanup below.
            const int n = occurrences[message.id]++;
            ChatMessageBubble *bubble = bubbleFor(message, n);
            used.insert(message.id + u'#' + QString::number(n));
            m_rows->addWidget(bubble);
            bubble->show();
        };
        for (qsizetype i = m_heldBack; i < regular.size(); ++i)
            place(regular.at(i));
        if (model.partition.working)
            place(*model.partition.working);
        m_rfvHeader->setVisible(!model.partition.pendingRfv.isEmpty());
        if (!model.partition.pendingRfv.isEmpty()) {
            m_rfvHeader->setCount(int(model.partition.pendingRfv.size()));
            m_rows->addWidget(m_rfvHeader);
            for (const auto &message : model.partition.pendingRfv)
                place(message);
        }
        // Takes up the spare height, so a few bubbles stay at the top and are not spread out. It
        // is taken out with the other items on the next refresh.
        m_rows->addStretch(1);
        // Jumps once when the list is first shown; later refreshes leave the position to the rules
        // for new messages.
        if (!m_endReached) {
            m_endReached = true;
            jumpToEnd();
        }
    }
    // Out of the layout the row would still be a visible child at its old place, so it is hidden
    // as well; the same goes for the header.
    if (!state.hasOlderMessages || model.empty)
        m_olderRow->hide();
    if (model.empty || model.partition.pendingRfv.isEmpty())
        m_rfvHeader->hide();
    // Drops each bubble not placed in this pass, be it filtered out, outside the window or gone
    // from the chat. On the two pages without a list used is empty, so all bubbles go.
    for (auto it = m_bubbles.begin(); it != m_bubbles.end();) {
        if (used.contains(it.key())) {
            ++it;
            continue;
        }
        // Deletion waits for the event loop, so the bubble is hidden now or it would linger over
        // the new rows.
        it->bubble->hide();
        it->bubble->deleteLater();
        it = m_bubbles.erase(it);
    }

    // New messages: the operator's own always bring the list to its end,
    // others only when it was near it. A page of older messages grows the
    // count too but leaves the newest one as it was.
    const int count = int(state.messages.size());
    const QString newest = state.messages.isEmpty() ? QString() : state.messages.last().id;
    if (count > m_messageCount && !state.messages.isEmpty() && newest != m_newestId) {
        // Uses the position measured before the new rows were added.
        if (state.messages.last().isUser || nearEnd)
            scrollToEndAnimated();
    }
    m_messageCount = count;
    m_newestId = newest;
}

void ScreenAgentChatTab::scrollToEndAnimated()
{
    // Starting a running timer begins its 100 ms again, so a burst of messages ends in one
    // animation.
    m_scrollDelay.start();
}

void ScreenAgentChatTab::jumpNow()
{
    // A hidden list is left alone; onTabChanged() jumps again on the way back to tab 0.
    if (m_scroll->isVisible())
        m_scroll->verticalScrollBar()->setValue(m_scroll->verticalScrollBar()->maximum());
}

void ScreenAgentChatTab::jumpToEnd()
{
    // Bubbles still lay out after the first jump; the later ones follow them.
    afterLayout(this, [this] {
        jumpNow();
        afterLayout(this, [this] { jumpNow(); });
    });
    // A third jump follows after 300 ms, for bubbles whose height settles late. Calling this again
    // restarts the wait.
    m_lateJump.start();
}

bool ScreenAgentChatTab::isMovingToEnd() const
{
    // The delay counts as moving too, since the animation begins only when it has run out.
    return m_lateJump.isActive() || m_scrollDelay.isActive()
           || m_scrollAnimation.state() == QAbstractAnimation::Running;
}

// Adds a batch of bubbles that are already loaded but held back, without asking the notifier for
// more.
void ScreenAgentChatTab::revealOlderNearTop()
{
    if (m_heldBack <= 0 || m_scroll->verticalScrollBar()->value() > 200)
        return;
    QScrollBar *bar = m_scroll->verticalScrollBar();
    // Both values are taken before refresh(), because the growth is measured against them after
    // layout.
    const int oldMax = bar->maximum();
    const int oldValue = bar->value();
    m_window += kBubbleBatch;
    refresh();
    QPointer<ScreenAgentChatTab> self(this);
    afterLayout(this, [self, oldMax, oldValue] {
        if (!self)
            return;
        QScrollBar *bar = self->m_scroll->verticalScrollBar();
        // Rows were added above the view, so the same distance is added to the position. From 150
        // with a maximum of 1000, a new maximum of 1800 gives 950, and the message being read
        // stays where it was.
        const int growth = bar->maximum() - oldMax;
        if (growth > 0)
            bar->setValue(std::clamp(oldValue + growth, 0, bar->maximum()));
    });
}

// Fetches an earlier page from the notifier after a pull at the top, then holds the reading
// position in the same way as revealOlderNearTop().
QCoro::Task<void> ScreenAgentChatTab::loadOlder()
{
    if (!m_chat)
        co_return;
    const ChatState &state = m_chat->state();
    // With nothing older, or a page already on its way, the pull does nothing.
    if (!state.hasOlderMessages || state.isLoadingOlder)
        co_return;
    QPointer<ScreenAgentChatTab> self(this);
    QScrollBar *bar = m_scroll->verticalScrollBar();
    const int oldMax = bar->maximum();
    const int oldValue = bar->value();
    const qsizetype before = state.messages.size();
    co_await m_chat->loadOlderMessages();
    // The view or the chat may be gone after the wait, so the state is read anew from here on.
    if (!self || !m_chat)
        co_return;
    // The page comes in above what is shown; it gets bubbles of its own.
    m_window += int(std::max<qsizetype>(0, m_chat->state().messages.size() - before));
    // Going from 50 to 90 messages widened the window by 40, so the page is not held back. A
    // refresh caused by the notifier itself may have run with the old window, so the list is laid
    // out again.
    refresh();
    afterLayout(this, [self, oldMax, oldValue] {
        if (!self || !self->m_scroll->isVisible())
            return;
        QScrollBar *bar = self->m_scroll->verticalScrollBar();
        const int growth = bar->maximum() - oldMax;
        if (growth > 0)
            bar->setValue(std::clamp(oldValue + growth, 0, bar->maximum()));
    });
}

} // namespace halvo_ai_kavra_app
