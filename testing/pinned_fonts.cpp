/*
 * Points fontconfig at HALVO_PINNED_FONTCONFIG through the environment, replacing any inherited
 * value.
 */
#include "testing/pinned_fonts.h"

#include <QtGlobal>

namespace testing {

void pinFonts()
{
    qputenv("FONTCONFIG_FILE", HALVO_PINNED_FONTCONFIG);
}

} // namespace testing
