/*
 * Shows the critical and urgent items as cards in two sections and lets the user acknowledge or
 * resolve each one. load() reads both lists and stores them; render() alone turns the state into
 * what is seen, calling syncList() when the lists were replaced and then choosing between spinner,
 * list and a state panel. An action marks its item busy, calls the service, loads the lists again
 * and then drops the mark. Cards are kept by item id across loads, so an unchanged alert keeps its
 * widgets. What is replaced is deleted later, since the click being handled may come from it.
 */
#include "attention_admin/views/critical_alerts_view.h"

#include "attention_admin/models/attention_time_texts.h"
#include "attention_admin/views/attention_item_views.h"
#include "halvo_log/models/caught_error.h"
#include "halvo_log/services/error_reporter.h"
#include "halvo_attention/services/halvo_attention_client.h"
#include "halvo_base/json/json_reader.h"
#include "halvo_base/time/clock.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_pluggable_ui/views/kit/progress_ring.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace attention_admin {

using halvo_pluggable_ui::MaterialIcon;

namespace {

const QColor kAlertsCriticalColor(0xFFDC2626);
const QColor kAlertsUrgentColor(0xFFEF4444);

// syncList() finds the label by its object name to write the count into it, so the name here and
// the one looked up there must agree.
QWidget *alertsSectionHeader(const QString &text, const QColor &color, QWidget *parent)
{
    auto *header = new QWidget(parent);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto *bar = new QFrame(header);
    bar->setFixedSize(4, 20);
    bar->setStyleSheet(u"background: %1; border-radius: 2px;"_qs.arg(AttentionStyles::css(color)));
    row->addWidget(bar);
    auto *label = attentionLabel(text, 13, QFont::Bold, header);
    label->setObjectName(u"attention-alerts-section"_qs);
    QFont font = label->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    label->setFont(font);
    label->setStyleSheet(u"color: %1;"_qs.arg(AttentionStyles::css(color)));
    row->addWidget(label);
    row->addStretch(1);
    return header;
}

} // namespace

CriticalAlertsContent::CriticalAlertsContent(std::shared_ptr<halvo_attention::HalvoAttentionClient> client,
                                             const halvo_base::Clock &clock, QWidget *parent)
    : QWidget(parent)
    , m_client(std::move(client))
    , m_clock(clock)
{
    setObjectName(u"attention-alerts"_qs);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *headerRow = new QHBoxLayout;
    headerRow->setContentsMargins(16, 16, 16, 16);
    headerRow->setSpacing(0);
    auto *warning = new QLabel(halvo_pluggable_ui::materialIconText(MaterialIcon("warning_amber")), this);
    warning->setFont(halvo_pluggable_ui::materialIconFont(24));
    warning->setStyleSheet(u"color: %1;"_qs.arg(AttentionStyles::css(kAlertsCriticalColor)));
    headerRow->addWidget(warning);
    headerRow->addSpacing(8);
    m_header = attentionLabel(QString(), 16, QFont::Medium, this);
    m_header->setObjectName(u"attention-alerts-count"_qs);
    headerRow->addWidget(m_header);
    headerRow->addStretch(1);
    auto *refresh = halvo_pluggable_ui::makeIconButton(u"attention-alerts-refresh"_qs, MaterialIcon("refresh"),
                                                       QString(), QColor(), 20, this);
    refresh->setAccessibleName(u"Refresh"_qs);
    connect(refresh, &QToolButton::clicked, this, &CriticalAlertsContent::reload);
    headerRow->addWidget(refresh);
    column->addLayout(headerRow);
    column->addWidget(attentionDivider(Qt::Horizontal, this));

    m_body = new QStackedWidget(this);
    m_body->setObjectName(u"attention-alerts-body"_qs);
    column->addWidget(m_body, 1);
    // Comes last because load() draws before its first await and needs m_header and m_body by
    // then.
    reload();
}

CriticalAlertsContent::~CriticalAlertsContent() = default;

// With 2 critical and 3 urgent items it reads "5 active alerts". During a reload the old count
// stays, as load() does not reset m_read.
QString CriticalAlertsContent::headerText() const
{
    // A count only over lists that were read: none before the first load
    // ends, none beside a failure that takes the lists' place.
    if (!m_read || m_error)
        return {};
    return u"%1 active alerts"_qs.arg(m_critical.size() + m_urgent.size());
}

void CriticalAlertsContent::reload()
{
    halvo_log::runDetached(load());
}

// Takes its ticket first, so that an earlier load still waiting gives up its result. Clearing the
// error before render() makes a failure panel give way to the spinner at once.
QCoro::Task<void> CriticalAlertsContent::load()
{
    const halvo_pluggable_ui::LoadTicket ticket = m_loads.start(this);
    m_loading = true;
    m_error.reset();
    render();
    const auto client = m_client;
    std::optional<QList<halvo_attention::AttentionItem>> critical;
    std::optional<QList<halvo_attention::AttentionItem>> urgent;
    std::optional<QString> error;
    try {
        // One after the other, never at the same time.
        critical = co_await client->items().list(UrgencyLevel::critical);
        urgent = co_await client->items().list(UrgencyLevel::urgent);
    } catch (...) {
        error = halvo_log::reportedFailure(u"attention_admin.critical_alerts"_qs, {}, platform::Language::english);
    }
    if (!ticket)
        co_return;
    // Both lists or neither: if the second read fails, the first one's result is dropped and the
    // stored lists stay a matching pair.
    if (critical && urgent) {
        m_critical = std::move(*critical);
        m_urgent = std::move(*urgent);
        // Tells render() to run syncList(). Renders for a busy mark or a load's start leave it
        // unset and so skip the new layout.
        m_listChanged = true;
        m_read = true;
    }
    m_error = error;
    m_loading = false;
    render();
}

// Not a coroutine itself: it hands on the task of act(), which holds its own copy of the id for as
// long as it runs.
QCoro::Task<void> CriticalAlertsContent::acknowledge(QString itemId)
{
    return act(std::move(itemId), false);
}

QCoro::Task<void> CriticalAlertsContent::resolve(QString itemId)
{
    return act(std::move(itemId), true);
}

// The item is marked busy before the request and unmarked on both ways out, after a failure and
// after the reload. Each await may outlast the widget, so `self` is tested after each one before a
// member is used.
QCoro::Task<void> CriticalAlertsContent::act(QString itemId, bool resolveItem)
{
    m_busy.insert(itemId);
    render();
    QPointer<CriticalAlertsContent> self(this);
    // Keeps the client alive until the request ends, even without the widget.
    const auto client = m_client;
    try {
        if (resolveItem)
            co_await client->items().resolve(itemId);
        else
            co_await client->items().acknowledge(itemId);
    } catch (...) {
        // Handled here: logged and said over the list, which stays.
        const QString failure = halvo_log::reportedFailure(
            u"attention.alerts"_qs,
            resolveItem ? u"Could not resolve the alert."_qs : u"Could not acknowledge the alert."_qs,
            platform::Language::english);
        // The failure is reported above whether or not the widget is left; only the mark and the
        // message need it. The lists are not read again, as the request did not go through here.
        if (self) {
            m_busy.remove(itemId);
            render();
            halvo_pluggable_ui::MessageBar::showFailure(this, failure, attentionScheme().error);
        }
        co_return;
    }
    if (!self)
        co_return;
    // The item stays busy during the reload. Were the mark dropped first, the old card would offer
    // its buttons again for an alert already dealt with.
    co_await load();
    if (!self)
        co_return;
    m_busy.remove(itemId);
    // load() drew the cards while the mark was still set, so an item that is still listed needs
    // this second pass to get its usual buttons back.
    render();
}

QWidget *CriticalAlertsContent::makeButtons(const halvo_attention::AttentionItem &item, bool busy, QWidget *parent)
{
    QPointer<CriticalAlertsContent> self(this);
    // Copied, because the buttons can outlive `item`: a reload replaces the lists while an
    // unchanged card stays.
    const QString id = item.id;
    AttentionActionButtons::Actions actions;
    actions.onAcknowledge = [self, id] {
        if (self)
            halvo_log::runDetached(self->acknowledge(id));
    };
    actions.onResolve = [self, id] {
        if (self)
            halvo_log::runDetached(self->resolve(id));
    };
    // No snooze or delegate operation: "Delegate" always disabled, "Snooze"
    // (disabled) only below critical.
    return new AttentionActionButtons(actions, item.urgency != UrgencyLevel::critical, busy, parent);
}

// Builds the card and records what later passes need: the item as text for syncList() to compare,
// and the time label and buttons for render() to update in place.
CriticalAlertsContent::Card CriticalAlertsContent::makeCard(const halvo_attention::AttentionItem &item,
                                                            QWidget *parent)
{
    ++m_cardsMade;
    Card made;
    auto *card = new QFrame(parent);
    made.frame = card;
    // The whole item serves as the mark of sameness, so a change in a field of its JSON that the
    // card does not draw also leads to a new card.
    made.shown = halvo_base::dumpJson(item.toJson());
    card->setObjectName(u"attention-alert-card"_qs);
    card->setAccessibleName(item.subject);
    // Naming the frame in the selector keeps the border off the labels inside.
    card->setStyleSheet(u"QFrame#attention-alert-card { border: 1px solid %1; border-radius: 8px; }"_qs.arg(
        AttentionStyles::css(AttentionStyles::urgencyColor(item.urgency), 0.3)));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);

    auto *first = new QHBoxLayout;
    first->setSpacing(8);
    first->addWidget(new UrgencyBadge(item.urgency, false, card), 0, Qt::AlignVCenter);
    auto *subject = new AttentionElidedLabel(item.subject, 1, card);
    QFont subjectFont = subject->font();
    subjectFont.setPixelSize(14);
    subjectFont.setWeight(QFont::DemiBold);
    subject->setFont(subjectFont);
    subject->setObjectName(u"attention-alert-subject"_qs);
    first->addWidget(subject, 1);
    made.time = attentionLabel(attentionCardTime(item.createdAt, m_clock.now()), 12, QFont::Normal, card);
    made.time->setObjectName(u"attention-alert-time"_qs);
    first->addWidget(made.time);
    column->addLayout(first);

    column->addSpacing(8);
    auto *summary = new halvo_pluggable_ui::PlainLabel(item.summary, card);
    QFont summaryFont = summary->font();
    summaryFont.setPixelSize(14);
    summary->setFont(summaryFont);
    summary->setWordWrap(true);
    column->addWidget(summary);
    if (item.category) {
        column->addSpacing(8);
        auto *category = attentionLabel(*item.category, 11, QFont::Medium, card);
        category->setObjectName(u"attention-alert-category"_qs);
        column->addWidget(category);
    }
    column->addSpacing(12);
    // Stored beside the buttons so that render() can tell when they no longer match m_busy. A card
    // remade during an action starts out busy.
    made.busy = m_busy.contains(item.id);
    made.buttons = makeButtons(item, made.busy, card);
    column->addWidget(made.buttons);
    return made;
}

// Brings the cards in line with the lists: kept where their item is the
// same, made where it is new or changed, dropped where it is gone; then the
// column is laid out in the lists' order.
void CriticalAlertsContent::syncList()
{
    QWidget *content = m_list->widget();
    QHash<QString, Card> kept;
    const auto place = [&](const halvo_attention::AttentionItem &item) {
        // Taking the card out of m_cards is what makes the clean-up below work: after both lists
        // are placed, only cards without an item remain. An unknown id yields a card without a
        // frame, which is then made.
        Card card = m_cards.take(item.id);
        if (card.frame && card.shown != halvo_base::dumpJson(item.toJson())) {
            card.frame->hide();
            card.frame->deleteLater();
            // Emptied so that the test below builds a new card in its place.
            card = {};
        }
        if (!card.frame)
            card = makeCard(item, content);
        kept.insert(item.id, card);
        return card.frame.data();
    };
    QList<QWidget *> order;
    if (!m_critical.isEmpty()) {
        m_criticalHeader->findChild<QLabel *>(u"attention-alerts-section"_qs)
            ->setText(u"CRITICAL (%1)"_qs.arg(m_critical.size()));
        for (const auto &item : m_critical)
            order.append(place(item));
    }
    // Marks where the urgent cards begin in `order`. With 2 critical and 3 urgent items, positions
    // 0 and 1 go under the first header and 2 to 4 under the second.
    const qsizetype criticalCards = order.size();
    if (!m_urgent.isEmpty()) {
        m_urgentHeader->findChild<QLabel *>(u"attention-alerts-section"_qs)
            ->setText(u"URGENT (%1)"_qs.arg(m_urgent.size()));
        for (const auto &item : m_urgent)
            order.append(place(item));
    }
    // What is left belongs to items no longer listed. A card may hold the
    // button whose click got here: it goes when control is back in the loop.
    for (const Card &gone : std::as_const(m_cards)) {
        // The frame pointer may be null, in which case there is nothing left to remove.
        if (gone.frame) {
            gone.frame->hide();
            gone.frame->deleteLater();
        }
    }
    m_cards = std::move(kept);

    // Empties the column, spacings included, so it can be filled again in the new order. Widgets
    // stay children of the content; dropped cards are hidden and not added back.
    while (QLayoutItem *entry = m_listColumn->takeAt(0))
        delete entry; // the widgets stay
    m_criticalHeader->setVisible(!m_critical.isEmpty());
    m_urgentHeader->setVisible(!m_urgent.isEmpty());
    if (!m_critical.isEmpty()) {
        m_listColumn->addWidget(m_criticalHeader);
        m_listColumn->addSpacing(8);
        for (qsizetype i = 0; i < criticalCards; ++i) {
            m_listColumn->addWidget(order[i]);
            m_listColumn->addSpacing(12);
        }
        // Comes on top of the 12 after the last critical card, so the sections are 36 apart.
        m_listColumn->addSpacing(24);
    }
    if (!m_urgent.isEmpty()) {
        m_listColumn->addWidget(m_urgentHeader);
        m_listColumn->addSpacing(8);
        for (qsizetype i = criticalCards; i < order.size(); ++i) {
            m_listColumn->addWidget(order[i]);
            m_listColumn->addSpacing(12);
        }
    }
    m_listColumn->addStretch(1);
    // A card made while the list is on screen starts out hidden; for a kept card this changes
    // nothing.
    for (QWidget *card : std::as_const(order))
        card->show();
}

// Shows the empty or failure panel of `key`, made by `make` unless it is the
// one shown last.
void CriticalAlertsContent::showState(const QString &key, const std::function<QWidget *()> &make)
{
    // The same failure twice in a row keeps its panel. The key holds the error text, so a
    // different message makes a new panel.
    if (!m_state || m_stateKey != key) {
        if (m_state) {
            // Leaving the stack neither deletes the panel nor frees it from its parent, hence the
            // steps that follow.
            m_body->removeWidget(m_state);
            m_state->hide();
            // It may hold the button whose click got here.
            m_state->deleteLater();
        }
        m_state = make();
        m_stateKey = key;
        m_body->addWidget(m_state);
    }
    m_body->setCurrentWidget(m_state);
}

// May be called at any time and brings the widgets in line with the members. The order matters:
// the cards are matched to the lists first, then updated in place, and only then is a page chosen.
void CriticalAlertsContent::render()
{
    m_header->setText(headerText());
    // Spinner and list are built on the first pass and only selected afterwards, which lets the
    // list keep its scroll position.
    if (!m_list) {
        m_spinner = new QWidget;
        auto *layout = new QVBoxLayout(m_spinner);
        auto *ring = new halvo_pluggable_ui::ProgressRing(32, 3.0, m_spinner);
        ring->setObjectName(u"attention-loading"_qs);
        ring->setValue(std::nullopt);
        layout->addWidget(ring, 0, Qt::AlignCenter);
        m_body->addWidget(m_spinner);

        auto *content = new QWidget;
        m_listColumn = new QVBoxLayout(content);
        m_listColumn->setContentsMargins(16, 16, 16, 16);
        m_listColumn->setSpacing(0);
        m_criticalHeader = alertsSectionHeader(QString(), kAlertsCriticalColor, content);
        m_urgentHeader = alertsSectionHeader(QString(), kAlertsUrgentColor, content);
        m_list = new QScrollArea;
        m_list->setFrameShape(QFrame::NoFrame);
        m_list->setWidgetResizable(true);
        m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_list->setWidget(content);
        m_list->setObjectName(u"attention-alerts-list"_qs);
        m_body->addWidget(m_list);
    }
    const bool hasItems = !m_critical.isEmpty() || !m_urgent.isEmpty();
    const bool listShown = m_body->currentWidget() == m_list;
    if (m_listChanged) {
        // Must run before the updates below, which look up each listed item's card.
        m_listChanged = false;
        syncList();
    }
    // Busy marks and times change in place.
    const QDateTime now = m_clock.now();
    const auto refresh = [&](const QList<halvo_attention::AttentionItem> &items) {
        for (const auto &item : items) {
            auto found = m_cards.find(item.id);
            if (found == m_cards.end() || !found->frame)
                continue;
            // Set on each pass, because a card kept for an unchanged item would otherwise go on
            // showing the age from when it was made.
            found->time->setText(attentionCardTime(item.createdAt, now));
            const bool busy = m_busy.contains(item.id);
            // Buttons that already fit are left alone; replacing them on each pass would lose
            // focus and a press in progress.
            if (busy == found->busy)
                continue;
            QWidget *buttons = makeButtons(item, busy, found->frame);
            // replaceWidget() puts the new buttons in the same place and returns the old layout
            // item, which the caller has to delete. The old buttons are a separate object and go
            // by deleteLater().
            delete found->frame->layout()->replaceWidget(found->buttons, buttons);
            found->buttons->hide();
            found->buttons->deleteLater(); // it may hold the clicked button
            found->buttons = buttons;
            found->busy = busy;
        }
    };
    refresh(m_critical);
    refresh(m_urgent);

    // Loading outranks the other states. A retry from the failure panel shows the spinner even if
    // older items are stored, because the list is not the current page then.
    if (m_loading) {
        // A reload over a shown list keeps the list and its place.
        if (!(listShown && hasItems))
            m_body->setCurrentWidget(m_spinner);
    } else if (m_error) {
        // The function runs within this call, if at all, so m_error still holds its text when the
        // panel is made.
        showState(u"error: "_qs + *m_error, [this] {
            auto *retry = halvo_pluggable_ui::makeOutlinedButton(u"attention-retry"_qs, MaterialIcon("refresh"),
                                                                 u"Retry"_qs, nullptr);
            connect(retry, &QPushButton::clicked, this, &CriticalAlertsContent::reload);
            auto *failure = new EmptyState(MaterialIcon("error_outline"), u"Failed to load alerts"_qs, *m_error, retry);
            halvo_pluggable_ui::markAsFailureDisplay(failure);
            return failure;
        });
    } else if (!hasItems) {
        // Reached only after a successful read, because load() sets m_loading before the first
        // render. An empty list is therefore not announced too early.
        showState(u"none"_qs, [] {
            return new EmptyState(MaterialIcon("check_circle_outline"), u"No active alerts"_qs,
                                  u"All critical and urgent items have been handled."_qs);
        });
    } else {
        m_body->setCurrentWidget(m_list);
    }
}

} // namespace attention_admin
