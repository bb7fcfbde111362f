#include <QString>
#include <QStringList>

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Every font the tests can lay text out in is a file of the set-up's font
// packages: a machine's other fonts (or its own font settings) are not seen.
TEST(PinnedFonts, TheTestsSeeOnlyTheSetUpsFonts)
{
    const QStringList pinned = QString::fromUtf8(HALVO_PINNED_FONT_FILES).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(pinned.isEmpty());

    std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> any(FcPatternCreate(), FcPatternDestroy);
    std::unique_ptr<FcObjectSet, decltype(&FcObjectSetDestroy)> fileOnly(FcObjectSetBuild(FC_FILE, nullptr),
                                                                         FcObjectSetDestroy);
    std::unique_ptr<FcFontSet, decltype(&FcFontSetDestroy)> seen(FcFontList(nullptr, any.get(), fileOnly.get()),
                                                                 FcFontSetDestroy);
    ASSERT_TRUE(seen);
    QStringList files;
    for (int i = 0; i < seen->nfont; ++i) {
        FcChar8 *file = nullptr;
        if (FcPatternGetString(seen->fonts[i], FC_FILE, 0, &file) == FcResultMatch)
            files << QString::fromUtf8(reinterpret_cast<const char *>(file));
    }
    for (const QString &file : files)
        EXPECT_TRUE(pinned.contains(file)) << "a font outside the tests' set: " << file.toStdString();
    // The text checks' own fonts are among them: Latin and the CJK fallback.
    for (const char *family : {"DejaVu Sans", "Droid Sans Fallback"}) {
        std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> wanted(
            FcNameParse(reinterpret_cast<const FcChar8 *>(family)), FcPatternDestroy);
        FcConfigSubstitute(nullptr, wanted.get(), FcMatchPattern);
        FcDefaultSubstitute(wanted.get());
        FcResult result = FcResultNoMatch;
        std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> match(FcFontMatch(nullptr, wanted.get(), &result),
                                                                      FcPatternDestroy);
        FcChar8 *name = nullptr;
        ASSERT_TRUE(match && FcPatternGetString(match.get(), FC_FAMILY, 0, &name) == FcResultMatch) << family;
        EXPECT_STREQ(reinterpret_cast<const char *>(name), family);
    }
}

} // namespace
