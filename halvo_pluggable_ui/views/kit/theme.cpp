#include "halvo_pluggable_ui/views/kit/theme.h"

#include "halvo_pluggable_ui/views/kit/color_scheme.h"

#include <QApplication>
#include <QStyleFactory>
#include <QStyleHints>

namespace halvo_pluggable_ui {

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

    QColor disabledText = s.onSurface;
    disabledText.setAlphaF(0.38f);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabledText);
    QColor disabledButton = s.onSurface;
    disabledButton.setAlphaF(0.12f);
    p.setColor(QPalette::Disabled, QPalette::Button, disabledButton);
    return p;
}

const ColorScheme &colorSchemeFor(ThemeMode mode)
{
    return mode == ThemeMode::Dark ? darkColorScheme() : lightColorScheme();
}

void applyTheme(QApplication &app, ThemeMode mode)
{
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    app.setPalette(paletteFor(colorSchemeFor(mode)));
}

ThemeMode preferredThemeMode()
{
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    return window.lightnessF() < 0.5 ? ThemeMode::Dark : ThemeMode::Light;
}

} // namespace halvo_pluggable_ui
