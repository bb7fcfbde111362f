#pragma once

#include <QPalette>

class QAbstractScrollArea;
class QApplication;
class QWidget;

namespace halvo_pluggable_ui {

struct ColorScheme;

enum class ThemeMode { Light, Dark };

// The QPalette for a colour scheme.
QPalette paletteFor(const ColorScheme &scheme);
// The scheme in use for a brightness: the built-in ones seeded from blue
// unless the application has given its own.
const ColorScheme &colorSchemeFor(ThemeMode mode);
void setColorSchemes(const ColorScheme &light, const ColorScheme &dark);
// Fusion with the kit's outlines and focus ring, and the scheme's palette.
void applyTheme(QApplication &app, ThemeMode mode);
// The frame the kit's style draws round every dialog window, in the
// scheme's outline colour (Dark role).
void paintDialogFrame(QWidget *dialog);
// The corner radius of a button's focus ring (a qreal property), for
// buttons whose sheet rounds them more than the ring's 6 px: a pill.
inline constexpr char kFocusRingRadius[] = "focusRingRadius";
// Where the kit's style last drew the focus ring round a tab bar's focused
// tab (a QRect property of the bar, in its coordinates; empty where the bar
// has not the focus).
inline constexpr char kFocusRingDrawnAt[] = "focusRingDrawnAt";
// A view whose colours are its own whatever the theme (the sign-in's light
// frame): a switch between light and dark carries no colour of it over.
void keepOwnLook(QWidget *widget);
// The area's scroll bars show while it scrolls, thin, over the edge of its
// content, and take none of its width (a narrow list whose every pixel
// holds text).
void setScrollBarsOverContent(QAbstractScrollArea *area);
// The mode the desktop prefers (dark when its window colour is dark).
ThemeMode preferredThemeMode();

} // namespace halvo_pluggable_ui
