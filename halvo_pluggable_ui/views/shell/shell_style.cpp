/*
 * Gives the shell's widgets their common look and a deferred way to dispose of them. Icon buttons
 * get an event filter that takes over their paint event and draws layer, icon and focus ring by
 * hand. The filter and the ring ask for the colour scheme at each paint instead of keeping it,
 * while an icon label takes its colour once, when it is made.
 */
#include "halvo_pluggable_ui/views/shell/shell_style.h"

#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/theme.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

#include <algorithm>

namespace halvo_pluggable_ui {

const ColorScheme &shellScheme()
{
    return colorSchemeFor(preferredThemeMode());
}

namespace {

// The look of the shell's icon buttons, painted by hand: a style sheet would
// put every widget of the window through the style-sheet engine when the
// window is first shown. A soft round layer under the pointer and while
// pressed, the icon centred, and the focus ring.
class ShellIconButtonLook final : public QObject
{
public:
    explicit ShellIconButtonLook(QToolButton *button)
        : QObject(button)
    {
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only painting is taken over; other events go on to the button, so clicks, hover and
        // focus work as usual.
        if (event->type() != QEvent::Paint)
            return false;
        auto *button = static_cast<QToolButton *>(watched);
        const ColorScheme &s = shellScheme();
        QPainter painter(button);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF area(button->rect());
        // Half the shorter side makes a square button a full circle: 40 by 40 gives radius 20.
        const qreal radius = std::min(area.width(), area.height()) / 2;
        if (button->isEnabled() && (button->isDown() || button->underMouse())) {
            QColor layer = s.onSurface;
            layer.setAlphaF(button->isDown() ? 0.12f : 0.08f);
            painter.setPen(Qt::NoPen);
            painter.setBrush(layer);
            painter.drawRoundedRect(area, radius, radius);
        }
        if (!button->icon().isNull()) {
            QRect iconArea(QPoint(), button->iconSize());
            iconArea.moveCenter(button->rect().center());
            button->icon().paint(&painter, iconArea, Qt::AlignCenter,
                                 button->isEnabled() ? QIcon::Normal : QIcon::Disabled,
                                 button->isChecked() ? QIcon::On : QIcon::Off);
        } else if (!button->text().isEmpty()) {
            painter.setPen(button->palette().color(QPalette::ButtonText));
            painter.drawText(button->rect(), Qt::AlignCenter, button->text());
        }
        if (button->hasFocus())
            paintFocusRing(painter, area, radius);
        // Ends the paint event here, else the button's own painting would follow on top.
        return true;
    }
};

} // namespace

void styleShellIconButton(QToolButton *button)
{
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::TabFocus);
    static constexpr char kStyled[] = "halvoShellIconButton";
    // A repeated call sets the flags above again but adds no second filter.
    if (button->property(kStyled).toBool())
        return;
    button->setProperty(kStyled, true);
    // The button is the filter's parent, so the filter is deleted with it.
    button->installEventFilter(new ShellIconButtonLook(button));
}

void paintFocusRing(QPainter &painter, const QRectF &area, qreal radius)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(shellScheme().primary, 2));
    painter.setBrush(Qt::NoBrush);
    // A 2-pixel pen reaches one pixel to either side of its path. Moved in by one, a 40-pixel area
    // has its path from 1 to 39 and the ring stays inside 0 to 40.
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

// Leaves the old parent at once, so its layout and child lookups no longer meet the widget, while
// the object lives until the event loop deletes it. Null is accepted.
void retireWidget(QWidget *widget)
{
    if (!widget)
        return;
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

} // namespace halvo_pluggable_ui
