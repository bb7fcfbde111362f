#include "halvo_pluggable_ui/views/shell/shell_style.h"

#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/css_color.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/theme.h"

#include <QLabel>
#include <QPainter>
#include <QToolButton>

#include <algorithm>

namespace halvo_pluggable_ui {

const ColorScheme &shellScheme()
{
    return colorSchemeFor(preferredThemeMode());
}

void styleShellIconButton(QToolButton *button)
{
    const ColorScheme &s = shellScheme();
    QColor hover = s.onSurface;
    hover.setAlphaF(0.08f);
    QColor pressed = s.onSurface;
    pressed.setAlphaF(0.12f);
    const int radius = std::min(button->width(), button->height()) / 2;
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::TabFocus);
    button->setStyleSheet(u"QToolButton#%1 { border: none; background: transparent; border-radius: %2px; }"
                          "QToolButton#%1:hover { background: %3; }"
                          "QToolButton#%1:pressed { background: %4; }"
                          "QToolButton#%1:focus { border: 2px solid %5; }"_qs.arg(button->objectName())
                              .arg(radius)
                              .arg(cssColor(hover), cssColor(pressed), cssColor(s.primary)));
}

void paintFocusRing(QPainter &painter, const QRectF &area, qreal radius)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(shellScheme().primary, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(area.adjusted(1, 1, -1, -1), radius, radius);
    painter.restore();
}

QLabel *makeShellIcon(MaterialIcon icon, const QColor &color, int size, QWidget *parent)
{
    auto *label = new QLabel(materialIconText(icon), parent);
    label->setFont(materialIconFont(size));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

void retireWidget(QWidget *widget)
{
    if (!widget)
        return;
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

} // namespace halvo_pluggable_ui
