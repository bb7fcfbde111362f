/*
 * Builds the light and the dark colour scheme from two tables of hex strings. Each accessor hands
 * its table to makeScheme on the first call and returns the same stored scheme from then on. The
 * tables carry no keys that the code reads: position alone ties a string to its role, so the
 * tables and the assignments in makeScheme must keep one order.
 */
#include "halvo_pluggable_ui/views/kit/color_scheme.h"

namespace halvo_pluggable_ui {
namespace {

// Reads 36 strings in a row, from hex[0] for primary to hex[35] for surfaceContainerHighest. The
// array arrives as a bare pointer, so its length is not checked here: a shorter table would be
// read past its end. A new role needs an assignment here and an entry at the same position in both
// tables; put into one table only, it shifts every later colour of the other.
ColorScheme makeScheme(const char *const *hex)
{
    ColorScheme s;
    int i = 0;
    // Each string is parsed as #RRGGBB into an opaque colour: "#36618E" gives red 54, green 97,
    // blue 142. A string QColor cannot parse leaves that role an invalid colour.
    s.primary = QColor(QLatin1String(hex[i++]));
    s.onPrimary = QColor(QLatin1String(hex[i++]));
    s.primaryContainer = QColor(QLatin1String(hex[i++]));
    s.onPrimaryContainer = QColor(QLatin1String(hex[i++]));
    s.secondary = QColor(QLatin1String(hex[i++]));
    s.onSecondary = QColor(QLatin1String(hex[i++]));
    s.secondaryContainer = QColor(QLatin1String(hex[i++]));
    s.onSecondaryContainer = QColor(QLatin1String(hex[i++]));
    s.tertiary = QColor(QLatin1String(hex[i++]));
    s.onTertiary = QColor(QLatin1String(hex[i++]));
    s.tertiaryContainer = QColor(QLatin1String(hex[i++]));
    s.onTertiaryContainer = QColor(QLatin1String(hex[i++]));
    s.error = QColor(QLatin1String(hex[i++]));
    s.onError = QColor(QLatin1String(hex[i++]));
    s.errorContainer = QColor(QLatin1String(hex[i++]));
    s.onErrorContainer = QColor(QLatin1String(hex[i++]));
    s.background = QColor(QLatin1String(hex[i++]));
    s.onBackground = QColor(QLatin1String(hex[i++]));
    s.surface = QColor(QLatin1String(hex[i++]));
    s.onSurface = QColor(QLatin1String(hex[i++]));
    s.surfaceVariant = QColor(QLatin1String(hex[i++]));
    s.onSurfaceVariant = QColor(QLatin1String(hex[i++]));
    s.outline = QColor(QLatin1String(hex[i++]));
    s.outlineVariant = QColor(QLatin1String(hex[i++]));
    s.shadow = QColor(QLatin1String(hex[i++]));
    s.scrim = QColor(QLatin1String(hex[i++]));
    s.inverseSurface = QColor(QLatin1String(hex[i++]));
    s.inverseOnSurface = QColor(QLatin1String(hex[i++]));
    s.inversePrimary = QColor(QLatin1String(hex[i++]));
    s.surfaceDim = QColor(QLatin1String(hex[i++]));
    s.surfaceBright = QColor(QLatin1String(hex[i++]));
    s.surfaceContainerLowest = QColor(QLatin1String(hex[i++]));
    s.surfaceContainerLow = QColor(QLatin1String(hex[i++]));
    s.surfaceContainer = QColor(QLatin1String(hex[i++]));
    s.surfaceContainerHigh = QColor(QLatin1String(hex[i++]));
    s.surfaceContainerHighest = QColor(QLatin1String(hex[i++]));
    return s;
}

// Light and dark roles, in the member order of ColorScheme.
const char *const kLight[] = {
    "#36618E", // primary
    "#FFFFFF", // onPrimary
    "#D1E4FF", // primaryContainer
    "#194975", // onPrimaryContainer
    "#535F70", // secondary
    "#FFFFFF", // onSecondary
    "#D7E3F7", // secondaryContainer
    "#3B4858", // onSecondaryContainer
    "#6B5778", // tertiary
    "#FFFFFF", // onTertiary
    "#F2DAFF", // tertiaryContainer
    "#523F5F", // onTertiaryContainer
    "#BA1A1A", // error
    "#FFFFFF", // onError
    "#FFDAD6", // errorContainer
    "#93000A", // onErrorContainer
    "#F8F9FF", // background
    "#191C20", // onBackground
    "#F8F9FF", // surface
    "#191C20", // onSurface
    "#DFE2EB", // surfaceVariant
    "#43474E", // onSurfaceVariant
    "#73777F", // outline
    "#C3C7CF", // outlineVariant
    "#000000", // shadow
    "#000000", // scrim
    "#2E3135", // inverseSurface
    "#EFF0F7", // inverseOnSurface
    "#A0CAFD", // inversePrimary
    "#D8DAE0", // surfaceDim
    "#F8F9FF", // surfaceBright
    "#FFFFFF", // surfaceContainerLowest
    "#F2F3FA", // surfaceContainerLow
    "#ECEEF4", // surfaceContainer
    "#E6E8EE", // surfaceContainerHigh
    "#E1E2E8", // surfaceContainerHighest
};
// The counterpart of kLight, entry for entry. Some values are tied across the two and change
// together: each table's inversePrimary is the other's primary, and the container colours of
// primary, secondary, tertiary and error swap with their "on" colours. The surface containers run
// from lightest to darkest in kLight, from darkest to lightest here.
const char *const kDark[] = {
    "#A0CAFD", // primary
    "#003258", // onPrimary
    "#194975", // primaryContainer
    "#D1E4FF", // onPrimaryContainer
    "#BBC7DB", // secondary
    "#253140", // onSecondary
    "#3B4858", // secondaryContainer
    "#D7E3F7", // onSecondaryContainer
    "#D6BEE4", // tertiary
    "#3B2948", // onTertiary
    "#523F5F", // tertiaryContainer
    "#F2DAFF", // onTertiaryContainer
    "#FFB4AB", // error
    "#690005", // onError
    "#93000A", // errorContainer
    "#FFDAD6", // onErrorContainer
    "#111418", // background
    "#E1E2E8", // onBackground
    "#111418", // surface
    "#E1E2E8", // onSurface
    "#43474E", // surfaceVariant
    "#C3C7CF", // onSurfaceVariant
    "#8D9199", // outline
    "#43474E", // outlineVariant
    "#000000", // shadow
    "#000000", // scrim
    "#E1E2E8", // inverseSurface
    "#2E3135", // inverseOnSurface
    "#36618E", // inversePrimary
    "#111418", // surfaceDim
    "#36393E", // surfaceBright
    "#0B0E13", // surfaceContainerLowest
    "#191C20", // surfaceContainerLow
    "#1D2024", // surfaceContainer
    "#272A2F", // surfaceContainerHigh
    "#32353A", // surfaceContainerHighest
};

} // namespace

const ColorScheme &lightColorScheme()
{
    // Made on the first call, and only once even when threads race for it. The table is constant
    // data, so static initialisers elsewhere may call this too.
    static const ColorScheme scheme = makeScheme(kLight);
    return scheme;
}

const ColorScheme &darkColorScheme()
{
    // Kept apart from the light scheme, so references to both can be held at once and stay valid
    // until the program ends.
    static const ColorScheme scheme = makeScheme(kDark);
    return scheme;
}

} // namespace halvo_pluggable_ui
