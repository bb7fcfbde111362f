#include "halvo_pluggable_ui/views/kit/theme.h"

#include "halvo_pluggable_ui/views/kit/color_scheme.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QTextEdit>
#include <QStyleFactory>
#include <QStyleHints>
#include <QStyleOption>

namespace halvo_pluggable_ui {

namespace {

// Fusion with the kit's outlines: input frames in the scheme's outline role
// (Fusion darkens the window colour, which vanishes on a dark surface) and
// a focus ring in the primary colour on every control that has the keyboard
// focus, frameless tool buttons included. Labels are plain text unless they
// ask for rich text (see plain_label.h).
class KitStyle final : public QProxyStyle
{
public:
    KitStyle()
        : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
    {
    }

    // Every widget passes here before it is first shown (style sheets hand
    // it on to the application's style). A label left at Qt::AutoText would
    // render whatever looks like markup, images and links included; it is
    // made plain. Tooltips keep Qt's own choice: their text goes through
    // `plainToolTip` where it comes from outside.
    //
    // A dialog gets a frame of its own: where the window manager draws none
    // (or there is none), a dialog on the page's colour would read as loose
    // text over the page.
    void polish(QWidget *widget) override
    {
        QProxyStyle::polish(widget);
        auto *label = qobject_cast<QLabel *>(widget);
        if (label && label->textFormat() == Qt::AutoText && !label->inherits("QTipLabel"))
            label->setTextFormat(Qt::PlainText);
        if (qobject_cast<QDialog *>(widget))
            widget->installEventFilter(this);
    }
    using QProxyStyle::polish;

    void unpolish(QWidget *widget) override
    {
        if (qobject_cast<QDialog *>(widget))
            widget->removeEventFilter(this);
        QProxyStyle::unpolish(widget);
    }
    using QProxyStyle::unpolish;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            auto *dialog = static_cast<QWidget *>(watched);
            if (dialog->isWindow() && !(dialog->windowState() & (Qt::WindowFullScreen | Qt::WindowMaximized)))
                paintDialogFrame(dialog);
        }
        return QProxyStyle::eventFilter(watched, event);
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override
    {
        const bool textArea = element == PE_Frame
                              && (qobject_cast<const QTextEdit *>(widget) || qobject_cast<const QPlainTextEdit *>(widget));
        if (element == PE_FrameLineEdit || textArea) {
            const bool focused = option->state & State_HasFocus;
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            const qreal width = focused ? 2.0 : 1.0;
            painter->setPen(QPen(option->palette.color(focused ? QPalette::Highlight : QPalette::Dark), width));
            painter->setBrush(Qt::NoBrush);
            const qreal inset = width / 2;
            painter->drawRoundedRect(QRectF(option->rect).adjusted(inset, inset, -inset, -inset), 2, 2);
            painter->restore();
            return;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget) const override
    {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        if (control == CC_ToolButton && (option->state & State_HasFocus)) {
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(QPen(option->palette.color(QPalette::Highlight), 2));
            painter->setBrush(Qt::NoBrush);
            painter->drawRoundedRect(QRectF(option->rect).adjusted(1, 1, -1, -1), 6, 6);
            painter->restore();
        }
    }
};

} // namespace

void paintDialogFrame(QWidget *dialog)
{
    // Painted before the dialog's own content, which lies inside the frame.
    QPainter painter(dialog);
    painter.setPen(QPen(dialog->palette().color(QPalette::Dark), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(dialog->rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

QPalette paletteFor(const ColorScheme &s)
{
    QPalette p;
    p.setColor(QPalette::Window, s.surface);
    p.setColor(QPalette::WindowText, s.onSurface);
    p.setColor(QPalette::Base, s.surfaceContainerLowest);
    p.setColor(QPalette::AlternateBase, s.surfaceContainerLow);
    p.setColor(QPalette::ToolTipBase, s.inverseSurface);
    p.setColor(QPalette::ToolTipText, s.inverseOnSurface);
    p.setColor(QPalette::PlaceholderText, s.onSurfaceVariant);
    p.setColor(QPalette::Text, s.onSurface);
    p.setColor(QPalette::Button, s.surfaceContainerHigh);
    p.setColor(QPalette::ButtonText, s.onSurface);
    p.setColor(QPalette::BrightText, s.error);
    p.setColor(QPalette::Light, s.surfaceBright);
    p.setColor(QPalette::Midlight, s.surfaceContainerHighest);
    p.setColor(QPalette::Mid, s.outlineVariant);
    p.setColor(QPalette::Dark, s.outline);
    p.setColor(QPalette::Shadow, s.shadow);
    p.setColor(QPalette::Highlight, s.primary);
    p.setColor(QPalette::HighlightedText, s.onPrimary);
    p.setColor(QPalette::Link, s.primary);
    p.setColor(QPalette::LinkVisited, s.tertiary);

    // The muted colours of disabled controls, laid over the surface: opaque,
    // since the base style mixes the button colour into gradients that drop
    // its alpha (a see-through tint would come out as a black bar).
    const auto over = [&s](const QColor &ink, qreal share) {
        return QColor::fromRgbF(float(s.surface.redF() + (ink.redF() - s.surface.redF()) * share),
                                float(s.surface.greenF() + (ink.greenF() - s.surface.greenF()) * share),
                                float(s.surface.blueF() + (ink.blueF() - s.surface.blueF()) * share));
    };
    const QColor disabledText = over(s.onSurface, 0.38);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Button, over(s.onSurface, 0.12));
    return p;
}

namespace {

ColorScheme &schemeSlot(ThemeMode mode)
{
    static ColorScheme light = lightColorScheme();
    static ColorScheme dark = darkColorScheme();
    return mode == ThemeMode::Dark ? dark : light;
}

} // namespace

const ColorScheme &colorSchemeFor(ThemeMode mode)
{
    return schemeSlot(mode);
}

void setColorSchemes(const ColorScheme &light, const ColorScheme &dark)
{
    schemeSlot(ThemeMode::Light) = light;
    schemeSlot(ThemeMode::Dark) = dark;
}

void applyTheme(QApplication &app, ThemeMode mode)
{
    if (!dynamic_cast<KitStyle *>(QApplication::style()))
        app.setStyle(new KitStyle);
    app.setPalette(paletteFor(colorSchemeFor(mode)));
}

ThemeMode preferredThemeMode()
{
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    return window.lightnessF() < 0.5 ? ThemeMode::Dark : ThemeMode::Light;
}

} // namespace halvo_pluggable_ui
