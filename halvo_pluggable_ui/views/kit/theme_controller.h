#pragma once

#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/theme.h"

#include <QDBusMessage>
#include <QObject>

#include <optional>

namespace halvo_pluggable_ui {

// Which theme the application asks for: always light, always dark, or the
// desktop's choice.
enum class AppThemeMode { light, dark, system };

// The desktop portal's "color-scheme" value (0 no preference, 1 dark,
// 2 light); nothing for no preference or an unknown value.
std::optional<ThemeMode> themeModeFromPortal(uint value);

// Keeps the application's palette and the kit's colours on the theme the
// configuration asks for. In the system mode it follows the desktop while
// the application runs: the desktop portal's colour-scheme setting where a
// portal answers on the session bus, else the palette the platform hands
// the application (dark when its window colour is dark). Without a bus it
// falls back to the palette quietly. Every switch applies the new palette
// and then emits themeChanged(), so that views built with baked-in colours
// can be built anew.
class ThemeController : public QObject
{
    Q_OBJECT

public:
    struct Setup
    {
        std::optional<ColorScheme> theme;     // the light theme; seeded from blue when none
        std::optional<ColorScheme> darkTheme; // the dark theme; seeded from blue when none
        AppThemeMode themeMode = AppThemeMode::system;
        // Whether to ask the desktop portal at all (tests leave it out).
        bool usePortal = true;
    };

    explicit ThemeController(Setup setup, QObject *parent = nullptr);
    ~ThemeController() override;

    ThemeMode mode() const { return m_applied; }
    // Takes a new value of the portal's colour-scheme setting.
    void setPortalColorScheme(uint value);

signals:
    void themeChanged(halvo_pluggable_ui::ThemeMode mode);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void onPortalSettingChanged(const QDBusMessage &message);

private:
    void askPortal();
    ThemeMode wantedMode() const;
    // Applies the wanted mode's palette when it differs from the applied
    // one, or always when forced; announces a change of mode.
    void apply(bool force);

    Setup m_setup;
    ThemeMode m_applied = ThemeMode::Light;
    // The desktop's preference as its palette shows it, and as its portal says.
    ThemeMode m_paletteMode = ThemeMode::Light;
    std::optional<ThemeMode> m_portalMode;
    bool m_applying = false;
};

} // namespace halvo_pluggable_ui
