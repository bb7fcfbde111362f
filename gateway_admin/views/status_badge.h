#pragma once

#include "gateway_admin/models/gateway_records.h"

#include <QColor>
#include <QLabel>
#include <QString>

namespace gateway_admin {

// The colours of the gateway screens' labels and icons, readable on the
// light and the dark theme.
struct GatewayColors
{
    static QColor green() { return QColor(0x43, 0xA0, 0x47); }
    static QColor orange() { return QColor(0xFB, 0x8C, 0x00); }
    static QColor red() { return QColor(0xE5, 0x39, 0x35); }
    static QColor grey() { return QColor(0x9E, 0x9E, 0x9E); }
    static QColor blue() { return QColor(0x1E, 0x88, 0xE5); }
    static QColor purple() { return QColor(0x8E, 0x24, 0xAA); }
    static QColor teal() { return QColor(0x00, 0x89, 0x7B); }
};

// A small rounded label: the text in the colour, 12 px semi-bold, on the
// colour at 15 % opacity, framed by the colour at 40 %.
class StatusBadge final : public QLabel
{
    Q_OBJECT
public:
    struct Look
    {
        QString label;
        QColor color;
    };

    StatusBadge(const QString &label, const QColor &color, QWidget *parent = nullptr);
    explicit StatusBadge(const Look &look, QWidget *parent = nullptr);

    const QColor &color() const { return m_color; }

    // "Pending" orange, "Approved" green, "Denied" red, "Expired" grey.
    static Look requestStatus(RequestStatus status);
    // "Revoked" red, "Expired" grey (expiry before now), "Exhausted" orange
    // (quota or budget used up), else "Active" green; in that order.
    static Look grantStatus(const Grant &grant, const halvo_base::Clock &clock);
    // "Token" blue, "Grant" purple, "Rate Limited" teal.
    static Look protection(ProtectionMode mode);

private:
    QColor m_color;
};

} // namespace gateway_admin
