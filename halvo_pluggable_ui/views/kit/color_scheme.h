/*
 * Declares a plain set of colours and access to its two shared instances, light and dark.
 */
#pragma once

#include <QColor>

namespace halvo_pluggable_ui {

// The colour roles of a Material 3 scheme (tonal spot, seeded from blue).
struct ColorScheme
{
    // QColor starts out invalid, so a ColorScheme made by hand has no usable colour until its
    // members are set.
    QColor primary;
    QColor onPrimary;
    QColor primaryContainer;
    QColor onPrimaryContainer;
    QColor secondary;
    QColor onSecondary;
    QColor secondaryContainer;
    QColor onSecondaryContainer;
    QColor tertiary;
    QColor onTertiary;
    QColor tertiaryContainer;
    QColor onTertiaryContainer;
    QColor error;
    QColor onError;
    QColor errorContainer;
    QColor onErrorContainer;
    QColor background;
    QColor onBackground;
    QColor surface;
    QColor onSurface;
    QColor surfaceVariant;
    QColor onSurfaceVariant;
    QColor outline;
    QColor outlineVariant;
    QColor shadow;
    QColor scrim;
    QColor inverseSurface;
    QColor inverseOnSurface;
    QColor inversePrimary;
    QColor surfaceDim;
    QColor surfaceBright;
    QColor surfaceContainerLowest;
    QColor surfaceContainerLow;
    QColor surfaceContainer;
    QColor surfaceContainerHigh;
    QColor surfaceContainerHighest;
};

// Both return a reference to one constant object; callers that want to alter a colour work on a
// copy.
const ColorScheme &lightColorScheme();
const ColorScheme &darkColorScheme();

} // namespace halvo_pluggable_ui
