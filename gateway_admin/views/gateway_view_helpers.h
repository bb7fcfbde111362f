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

#include <qcoro/qcorotask.h>

namespace gateway_admin {

// A label showing one icon of the icon font.
QLabel *gatewayIcon(halvo_pluggable_ui::MaterialIcon icon, const QColor &color, int size, QWidget *parent);
// Asks a yes/no question in a window-modal dialog: `title`, `text`,
// "Cancel" and the action (red when `destructive`). True only when the
// action was pressed and `parent` is still there.
QCoro::Task<bool> gatewayConfirm(QWidget *parent, QString title, QString text, QString action, bool destructive);
// Gives an error page (of a LoadStateView) no retry button: the screens
// fetch anew on their own triggers.
void hideRetryButton(QWidget *stateView);

} // namespace gateway_admin
