#pragma once

#include "halvo_base/time/clock.h"
#include "halvo_pluggable_ui/chat/bubble_text.h"

#include <QDateTime>
#include <QTimer>
#include <QWidget>

#include <optional>

class QLabel;
class QStackedLayout;

namespace halvo_pluggable_ui {

// The delivery mark of an operator message: a check mark once delivered, a
// ring while it is young, and the warning "Noch nicht zugestellt" once it
// has waited 30 seconds. A one-shot timer owned by the receipt turns the ring
// into the warning without other events.
class DeliveryReceipt : public QWidget
{
    Q_OBJECT
public:
    DeliveryReceipt(const QDateTime &timestamp, std::optional<QDateTime> deliveredAt,
                    const halvo_base::Clock &clock = halvo_base::SystemClock::instance(), QWidget *parent = nullptr);

    // A newer version of the message; a changed delivery time re-plans the warning.
    void setDeliveredAt(std::optional<QDateTime> deliveredAt);
    DeliveryReceiptState state() const { return m_state; }
    bool warningPending() const { return m_warning.isActive(); }

private:
    void scheduleWarning();
    void refresh();

    const halvo_base::Clock &m_clock;
    QDateTime m_timestamp;
    std::optional<QDateTime> m_deliveredAt;
    DeliveryReceiptState m_state = DeliveryReceiptState::Waiting;
    QStackedLayout *m_stack;
    QTimer m_warning;
};

// "1 offene Frage" / "<n> offene Fragen" above the open question bubbles.
class PendingRfvHeader : public QWidget
{
    Q_OBJECT
public:
    explicit PendingRfvHeader(int count, QWidget *parent = nullptr);
    void setCount(int count);
    QString text() const;

private:
    QString m_text;
    QLabel *m_label = nullptr;
};

} // namespace halvo_pluggable_ui
