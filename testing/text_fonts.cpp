#include "testing/text_fonts.h"

#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>

#include <algorithm>

namespace testing {

TextFonts fontsDrawing(const QString &text, const QFont &font)
{
    QString laidOut = text;
    laidOut.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(laidOut, font);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
        line.setLineWidth(1 << 20);
    layout.endLayout();
    TextFonts fonts;
    QList<QRawFont> drawing;
    bool boxes = false;
    for (const QGlyphRun &run : layout.glyphRuns()) {
        const QRawFont raw = run.rawFont();
        if (!fonts.families.contains(raw.familyName()))
            fonts.families << raw.familyName();
        drawing << raw;
        // Glyph 0 is a font's box for a character it does not have.
        boxes = boxes || run.glyphIndexes().contains(0u);
    }
    if (boxes) {
        for (const QChar c : laidOut) {
            const bool drawn = std::any_of(drawing.cbegin(), drawing.cend(),
                                           [c](const QRawFont &raw) { return raw.supportsCharacter(c); });
            if (!drawn && !c.isSpace() && !fonts.missing.contains(c))
                fonts.missing += c;
        }
    }
    return fonts;
}

QString fontsOfScripts(const QFont &font)
{
    const struct
    {
        const char *script;
        QString sample;
    } samples[] = {
        {"Latin", u"Deploy finished"_qs},
        {"Arabic", u"اكتمل النشر"_qs},
        {"Hebrew", u"הפריסה הסתיימה"_qs},
        {"CJK", u"二〇二四年の配備"_qs},
    };
    QStringList named;
    for (const auto &s : samples) {
        const TextFonts fonts = fontsDrawing(s.sample, font);
        named << QString::fromLatin1(s.script) + u": "_qs + fonts.families.join(u", "_qs)
                     + (fonts.missing.isEmpty() ? QString() : u" (no font for "_qs + fonts.missing + u')');
    }
    return named.join(u"; "_qs);
}

} // namespace testing
