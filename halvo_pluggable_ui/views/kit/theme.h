#pragma once

#include <QPalette>

class QApplication;

namespace halvo_pluggable_ui {

struct ColorScheme;

enum class ThemeMode { Light, Dark };

// The QPalette for a colour scheme.
QPalette paletteFor(const ColorScheme &scheme);
const ColorScheme &colorSchemeFor(ThemeMode mode);
// Fusion style with the scheme's palette.
void applyTheme(QApplication &app, ThemeMode mode);
// The mode the desktop prefers (dark when its window colour is dark).
ThemeMode preferredThemeMode();

} // namespace halvo_pluggable_ui
