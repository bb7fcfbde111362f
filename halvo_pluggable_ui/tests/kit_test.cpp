#include "halvo_pluggable_ui/core/material_icons.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/theme.h"

#include <QApplication>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QProxyStyle>
#include <QStyle>
#include <gtest/gtest.h>

using namespace halvo_pluggable_ui;

TEST(MaterialIcons, NamesResolveAtCompileAndRunTime)
{
    static_assert(MaterialIcon("home").codepoint() == 0xe88a);
    static_assert(MaterialIcon("chat").codepoint() != 0);
    EXPECT_EQ(materialIconByName(u"home")->codepoint(), 0xe88aU);
    EXPECT_EQ(materialIconByName(u"settings"), MaterialIcon("settings"));
    EXPECT_FALSE(materialIconByName(u"no_such_icon").has_value());
    EXPECT_FALSE(materialIconByName(u"").has_value());
}

TEST(MaterialIcons, GlyphIsPaintedFromTheIconFont)
{
    EXPECT_NE(QFontInfo(materialIconFont(24)).family(), QString());
    const QIcon icon = materialQIcon(MaterialIcon("home"), Qt::black, 24);
    const QImage image = icon.pixmap(24, 24).toImage();
    int inked = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            inked += qAlpha(image.pixel(x, y)) > 128;
    // A house covers a good share of its square; a missing glyph box would not.
    EXPECT_GT(inked, 24 * 24 / 8);
}

TEST(Theme, PalettesFollowTheColourSchemes)
{
    const QPalette light = paletteFor(lightColorScheme());
    EXPECT_EQ(light.color(QPalette::Highlight), QColor(u"#36618E"_qs));
    EXPECT_EQ(light.color(QPalette::Window), QColor(u"#F8F9FF"_qs));
    const QPalette dark = paletteFor(darkColorScheme());
    EXPECT_EQ(dark.color(QPalette::Window), QColor(u"#111418"_qs));
    EXPECT_EQ(dark.color(QPalette::Text), QColor(u"#E1E2E8"_qs));

    applyTheme(*qApp, ThemeMode::Dark);
    QLabel label(u"x"_qs);
    EXPECT_EQ(label.palette().color(QPalette::Window), QColor(u"#111418"_qs));
    // Fusion, under the kit's outlines and focus ring.
    auto *kit = qobject_cast<QProxyStyle *>(QApplication::style());
    ASSERT_NE(kit, nullptr);
    EXPECT_EQ(kit->baseStyle()->name().toLower(), u"fusion");
    applyTheme(*qApp, ThemeMode::Light);
}
