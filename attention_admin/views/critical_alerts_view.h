#pragma once

#include "halvo_attention/models/attention_records.h"
#include "halvo_pluggable_ui/core/latest_load.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QFrame;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace halvo_base {
class Clock;
}

namespace halvo_attention {
class HalvoAttentionClient;
}

namespace attention_admin {

// The open items of the two highest urgencies as cards, critical first, each
// with acknowledge and resolve. A load asks for the critical items and, once
// they are in, for the urgent ones; only when both succeed are the lists
// replaced, so a failure keeps the counts of the last successful load.
//
// The list keeps its place: a reload over a shown list (the one after an
// acknowledge or resolve, or the refresh button) leaves the list on screen,
// and when the answer is in, the cards are brought in line with it in place:
// a card whose item did not change is kept, only new or changed items get a
// card made, and a busy item swaps its buttons only. The scroll position
// stays where the user left it.
class CriticalAlertsContent : public QWidget
{
    Q_OBJECT
public:
    CriticalAlertsContent(std::shared_ptr<halvo_attention::HalvoAttentionClient> client,
                          const halvo_base::Clock &clock, QWidget *parent = nullptr);
    ~CriticalAlertsContent() override;

    const QList<halvo_attention::AttentionItem> &criticalItems() const { return m_critical; }
    const QList<halvo_attention::AttentionItem> &urgentItems() const { return m_urgent; }
    bool isLoading() const { return m_loading; }
    const std::optional<QString> &errorText() const { return m_error; }
    bool isBusy(const QString &itemId) const { return m_busy.contains(itemId); }
    QString headerText() const;
    // Cards made since the view was created (a kept card is not made again).
    int cardsMade() const { return m_cardsMade; }

    void reload();
    QCoro::Task<void> acknowledge(QString itemId);
    QCoro::Task<void> resolve(QString itemId);

private:
    QCoro::Task<void> load();
    QCoro::Task<void> act(QString itemId, bool resolve);
    struct Card
    {
        QPointer<QFrame> frame;
        QByteArray shown; // the item as the card shows it
        QLabel *time = nullptr;
        QWidget *buttons = nullptr;
        bool busy = false;
    };

    void render();
    void syncList();
    void showState(const QString &key, const std::function<QWidget *()> &make);
    QWidget *makeButtons(const halvo_attention::AttentionItem &item, bool busy, QWidget *parent);
    Card makeCard(const halvo_attention::AttentionItem &item, QWidget *parent);

    std::shared_ptr<halvo_attention::HalvoAttentionClient> m_client;
    const halvo_base::Clock &m_clock;
    QList<halvo_attention::AttentionItem> m_critical;
    QList<halvo_attention::AttentionItem> m_urgent;
    bool m_loading = true;
    // Whether a load has read both lists.
    bool m_read = false;
    std::optional<QString> m_error;
    QSet<QString> m_busy;
    halvo_pluggable_ui::LatestLoad m_loads;

    bool m_listChanged = false;
    int m_cardsMade = 0;

    QLabel *m_header = nullptr;
    QStackedWidget *m_body = nullptr;
    QWidget *m_spinner = nullptr;
    QScrollArea *m_list = nullptr;
    QVBoxLayout *m_listColumn = nullptr;
    QWidget *m_criticalHeader = nullptr;
    QWidget *m_urgentHeader = nullptr;
    QWidget *m_state = nullptr; // the empty or failure panel
    QString m_stateKey;
    QHash<QString, Card> m_cards;
};

} // namespace attention_admin
