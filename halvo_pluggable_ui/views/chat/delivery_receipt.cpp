/*
 * Shows how far an operator message has got, and separately a heading that counts open questions.
 * For the receipt, the constructor and setDeliveredAt both go through scheduleWarning, which plans
 * the timer and then calls refresh; the timer calls refresh directly. The state is worked out anew
 * from the timestamps and the clock each time, so the timer only decides when to look.
 */
#include "halvo_pluggable_ui/views/chat/delivery_receipt.h"

#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/progress_ring.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedLayout>

namespace halvo_pluggable_ui {

DeliveryReceipt::DeliveryReceipt(const QDateTime &timestamp, std::optional<QDateTime> deliveredAt,
                                 const halvo_base::Clock &clock, QWidget *parent)
    : QWidget(parent)
    , m_clock(clock)
    , m_timestamp(timestamp)
    , m_deliveredAt(std::move(deliveredAt))
{
    setObjectName(u"deliveryReceipt"_qs);
    const ColorScheme &scheme = bubbleScheme();
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    // The order of these pages is fixed by refresh, which selects them by number: 0 check mark, 1
    // ring, 2 warning.
    m_stack->addWidget(makeIconLabel(MaterialIcon("check"), withAlpha(scheme.onSurface, 0.6), 13, this));
    m_stack->addWidget(new ProgressRing(12, 1.5, this));
    auto *overdue = makeIconLabel(MaterialIcon("schedule"), scheme.error, 13, this);
    overdue->setToolTip(u"Noch nicht zugestellt"_qs);
    m_stack->addWidget(overdue);
    // One size for the three marks keeps the surrounding layout still when they change.
    setFixedSize(14, 14);

    m_warning.setSingleShot(true);
    connect(&m_warning, &QTimer::timeout, this, &DeliveryReceipt::refresh);
    scheduleWarning();
}

void DeliveryReceipt::setDeliveredAt(std::optional<QDateTime> deliveredAt)
{
    // An equal value leaves a running timer alone.
    if (deliveredAt == m_deliveredAt)
        return;
    m_deliveredAt = std::move(deliveredAt);
    scheduleWarning();
}

void DeliveryReceipt::scheduleWarning()
{
    m_warning.stop();
    if (!m_deliveredAt) {
        // Zero or less means the warning is already due, and refresh shows it without a timer.
        // With the 30-second wait, a message from 12:00:00 seen at 12:00:10 leaves 20000 ms. The
        // cap guards the conversion to the timer's int when the timestamp lies far ahead of the
        // clock.
        const qint64 remaining = msecsUntilDeliveryWarning(m_timestamp, m_clock.now());
        if (remaining > 0)
            m_warning.start(int(qMin<qint64>(remaining, std::numeric_limits<int>::max())));
    }
    // Runs after the timer has started, so that refresh finds it active and does not arm it a
    // second time.
    refresh();
}

// If the timer fires 12 ms early, the state is still Waiting and the timer is idle, so it is armed
// for those 12 ms. The minimum of 1 ms keeps it from firing again at once.
void DeliveryReceipt::refresh()
{
    m_state = deliveryReceiptState(m_timestamp, m_deliveredAt.has_value(), m_clock.now());
    // A timer that fires before the clock says 30 seconds waits for the rest.
    if (m_state == DeliveryReceiptState::Waiting && !m_warning.isActive())
        m_warning.start(int(qMax<qint64>(1, msecsUntilDeliveryWarning(m_timestamp, m_clock.now()))));
    // The same number selects the page and the accessible name, so both orders must match.
    const int page = m_state == DeliveryReceiptState::Delivered ? 0 : m_state == DeliveryReceiptState::Waiting ? 1 : 2;
    m_stack->setCurrentIndex(page);
    static const QString names[] = {u"Zugestellt"_qs, u"Wird zugestellt"_qs, u"Noch nicht zugestellt"_qs};
    setAccessibleName(names[page]);
    setToolTip(page == 2 ? names[2] : QString());
}

PendingRfvHeader::PendingRfvHeader(int count, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"pendingRfvHeader"_qs);
    const ColorScheme &scheme = bubbleScheme();
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 12, 0, 4);
    row->setSpacing(6);
    row->addWidget(makeIconLabel(MaterialIcon("help_outline"), scheme.primary, 16, this));
    m_label = new QLabel(this);
    m_label->setFont(labelFont(QFont::DemiBold));
    QPalette p = m_label->palette();
    p.setColor(QPalette::WindowText, scheme.primary);
    m_label->setPalette(p);
    row->addWidget(m_label);
    auto *line = new QFrame(this);
    line->setFixedHeight(1);
    line->setStyleSheet(u"background-color: rgba(%1,%2,%3,0.25);"_qs.arg(scheme.primary.red())
                            .arg(scheme.primary.green())
                            .arg(scheme.primary.blue()));
    row->addWidget(line, 1, Qt::AlignVCenter);
    setCount(count);
}

// Only 1 takes the singular; 0 reads "0 offene Fragen", and the header does not hide itself.
void PendingRfvHeader::setCount(int count)
{
    m_text = count == 1 ? u"1 offene Frage"_qs : QString::number(count) + u" offene Fragen"_qs;
    m_label->setText(m_text);
    setAccessibleName(m_text);
}

QString PendingRfvHeader::text() const
{
    return m_text;
}

} // namespace halvo_pluggable_ui
