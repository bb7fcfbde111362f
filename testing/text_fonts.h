#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

namespace testing {

// The fonts a text is drawn in where Qt lays it out in `font`: the font's
// own family and every fallback the machine gives the characters it lacks
// (a CJK line takes the machine's CJK font, with its own line height).
struct TextFonts
{
    QStringList families;  // in the order they first draw a glyph
    QString missing;       // characters no font here draws (drawn as a box)
};
TextFonts fontsDrawing(const QString &text, const QFont &font);

// A sample of each script the text tests measure (Latin, Arabic, Hebrew,
// CJK), named by the fonts that draw it here, for the program's output:
// "Latin: DejaVu Sans; CJK: Droid Sans Fallback; …".
QString fontsOfScripts(const QFont &font);

} // namespace testing
