#pragma once

#include "halvo_base/json/json_reader.h"

#include <QList>
#include <QString>
#include <QtGlobal>

#include <array>
#include <memory>

namespace platform {
class Preferences;
}

namespace kavra_admin {

// How a terminal pane draws its snapshot. Colours are 32-bit ARGB values.
struct TmuxDisplayStyle
{
    static constexpr double kMinFontSize = 8;
    static constexpr double kMaxFontSize = 28;

    double fontSize = 12;
    quint32 fontColor = 0xFF69F0AE;
    quint32 bgColor = 0xFF000000;

    // {"fontSize": <real>, "fontColor": <int>, "bgColor": <int>}
    halvo_base::Json toJson() const;
    bool operator==(const TmuxDisplayStyle &) const = default;
};

inline constexpr std::array<quint32, 8> kTmuxFontSwatches = {0xFF69F0AE, 0xFFFFFFFF, 0xFFFFD54F, 0xFF18FFFF,
                                                             0xFFB2FF59, 0xFFFF8A65, 0xFFFF80AB, 0xFF82B1FF};
inline constexpr std::array<quint32, 8> kTmuxBackgroundSwatches = {0xFF000000, 0xFF1E1E1E, 0xFF0D1117, 0xFF002B36,
                                                                   0xFF1A1B26, 0xFF263238, 0xFF2D2A2E, 0xFFFFFFFF};

// Whether a check mark on this colour reads better in black than in white
// (by the colour's relative luminance).
bool checkMarkIsBlack(quint32 argb);

// The terminal panes' device preferences: the display style per tmux
// session and for all sessions, and the auto-reload choice.
class TmuxDisplaySettings
{
public:
    static inline const QString kStyleKey = u"kavra_admin.tmux.style"_qs;
    static inline const QString kFontSizeKey = u"kavra_admin.tmux.font_size"_qs;
    static inline const QString kAutoReloadKey = u"kavra_admin.tmux.auto_reload"_qs;

    explicit TmuxDisplaySettings(std::shared_ptr<platform::Preferences> preferences);

    static QString styleKeyForAgent(const QString &session);

    // The stored style for the session: its own entry, else the one for all
    // sessions; what is missing or unreadable keeps `current`. The size is
    // clamped to its range. A stored size of the wrong type keeps `current`
    // whole.
    TmuxDisplayStyle restore(const QString &session, const TmuxDisplayStyle &current) const;
    // For all sessions also stores the size on its own; the per-session
    // entries stay.
    void save(const TmuxDisplayStyle &style, const QString &session, bool applyToAll);

    bool autoReload() const;
    void setAutoReload(bool on);

private:
    std::shared_ptr<platform::Preferences> m_preferences;
};

} // namespace kavra_admin
