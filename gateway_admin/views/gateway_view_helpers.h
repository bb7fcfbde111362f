#pragma once

#include "halvo_pluggable_ui/core/material_icons.h"

#include <QColor>
#include <QFrame>
#include <QString>

class QLabel;
class QWidget;

namespace gateway_admin {

// A section heading of a gateway screen ("Overview", "Services", ...).
QLabel *gatewayHeading(const QString &text, QWidget *parent);
// A card: rounded, framed, on the surface colour.
QFrame *gatewayCard(QWidget *parent);
// A plain-text label; `pixelSize` 0 keeps the font's size.
QLabel *gatewayText(const QString &text, QWidget *parent, int pixelSize = 0, const QColor &color = {});
// A centred progress ring.
QWidget *gatewayProgress(QWidget *parent);
// Whether the gateway has an address (after configureDependencies).
bool gatewayConfigured();
// The line a screen shows while no gateway address is configured, or null
// when one is.
QLabel *gatewayNotConfiguredNotice(QWidget *parent);

} // namespace gateway_admin
