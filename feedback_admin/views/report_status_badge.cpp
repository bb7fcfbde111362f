/*
 * Shows a report's status as tinted text and an icon on a pill-shaped background. The constructor
 * lays out the two child widgets once, and paintEvent draws the fill and outline behind them from
 * the same status colour. The status is fixed at construction, so showing another one takes a new
 * badge.
 */
#include "feedback_admin/views/report_status_badge.h"

#include "halvo_pluggable_ui/views/chat/bubble_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace feedback_admin {

// fromRgb ignores any alpha bits in the value, so the colour is opaque.
QColor reportStatusColor(ReportStatus status)
{
    return QColor::fromRgb(reportStatusInfo(status).rgb);
}

ReportStatusBadge::ReportStatusBadge(ReportStatus status, QWidget *parent)
    : QFrame(parent)
    , m_status(status)
{
    setObjectName(u"statusBadge"_qs);
    const QColor color = reportStatusColor(status);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 4, 12, 4);
    row->setSpacing(6);
    row->addWidget(halvo_pluggable_ui::makeIconLabel(reportStatusInfo(status).icon, color, 16, this));
    auto *label = new QLabel(reportStatusLabel(status), this);
    label->setObjectName(u"statusLabel"_qs);
    QFont font = label->font();
    font.setPixelSize(13);
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    row->addWidget(label);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

QString ReportStatusBadge::text() const
{
    return reportStatusLabel(m_status);
}

void ReportStatusBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = reportStatusColor(m_status);
    painter.setPen(QPen(halvo_pluggable_ui::withAlpha(color, 0.4), 1));
    painter.setBrush(halvo_pluggable_ui::withAlpha(color, 0.12));
    // The pen is centred on the path, so the half-pixel inset keeps the outline inside the widget:
    // a height of 24 gives a box of 23 and a radius of 11.5.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
}

} // namespace feedback_admin
