/*
 * Checks how the display style of a pane is saved, restored and judged for contrast. A save goes
 * either to the key of one session or to the keys for all, and a restore looks at the session's
 * entry first, then at the shared ones, then at the style passed in. Most tests run on fake
 * preferences; one goes through a real file.
 */
#include "kavra_admin/state/tmux_display_settings.h"
#include "platform/fakes/fake_platform.h"
#include "platform/linux/settings_preferences.h"
#include "testing/temp_preferences.h"

#include <gtest/gtest.h>

using halvo_base::Json;
using kavra_admin::TmuxDisplaySettings;
using kavra_admin::TmuxDisplayStyle;

namespace {

class TmuxDisplaySettingsTest : public ::testing::Test
{
protected:
    // Must stay above settings, whose initializer copies this pointer: members are built in the
    // order they are declared.
    std::shared_ptr<platform::FakePreferences> prefs = std::make_shared<platform::FakePreferences>();
    TmuxDisplaySettings settings{prefs};
};

TEST_F(TmuxDisplaySettingsTest, SavesRealSizeAndArgbIntegersUnderTheChosenKeys)
{
    const TmuxDisplayStyle style{14, kavra_admin::kTmuxFontSwatches[0], kavra_admin::kTmuxBackgroundSwatches[0]};
    settings.save(style, u"s"_qs, false);
    EXPECT_EQ(prefs->keys(), QStringList{u"kavra_admin.tmux.style.s"_qs});
    const QString stored = prefs->string(u"kavra_admin.tmux.style.s"_qs);
    // The exact text matters: 14 is written as 14.0, so it reads back as a real number, and
    // 0xFF69F0AE as plain 4285132974, which does not fit a signed 32-bit integer.
    EXPECT_EQ(stored, uR"({"fontSize":14.0,"fontColor":4285132974,"bgColor":4278190080})"_qs);
    const Json json = Json::parse(stored.toStdString());
    EXPECT_TRUE(json["fontSize"].is_number_float());
    EXPECT_EQ(json["fontColor"].get<qint64>(), 0xFF69F0AE);
    EXPECT_EQ(json["bgColor"].get<qint64>(), 0xFF000000);

    // With true the style goes to the shared keys and leaves the session's entry alone, which is
    // why "s" still restores size 14 below.
    settings.save(TmuxDisplayStyle{20, 0xFFFFFFFF, 0xFF263238}, u"s"_qs, true);
    EXPECT_EQ(prefs->value(u"kavra_admin.tmux.font_size"_qs).toDouble(), 20.0);
    EXPECT_TRUE(prefs->contains(u"kavra_admin.tmux.style"_qs));
    // The session keeps its own entry; other sessions take the one for all.
    EXPECT_EQ(settings.restore(u"s"_qs, {}), style);
    EXPECT_EQ(settings.restore(u"other"_qs, {}), (TmuxDisplayStyle{20, 0xFFFFFFFF, 0xFF263238}));
}

TEST_F(TmuxDisplaySettingsTest, RestoreClampsAndFallsBack)
{
    const TmuxDisplayStyle current{12, 0xFF69F0AE, 0xFF000000};
    EXPECT_EQ(settings.restore(u"s"_qs, current), current);

    // Sizes are held between 8 and 28. A missing or null size, or text that is no JSON, falls back
    // on the size's own key, but a size of the wrong type discards the entry whole: its valid
    // colour and the separate 16 are both ignored.
    const struct
    {
        const char *name;
        QString stored;
        QVariant sizeAlone;
        TmuxDisplayStyle restored;
    } cases[] = {
        {"too large", uR"({"fontSize":40})"_qs, {}, {28, current.fontColor, current.bgColor}},
        {"too small", uR"({"fontSize":4,"fontColor":4294967295})"_qs, {}, {8, 0xFFFFFFFF, current.bgColor}},
        {"size from its own key", uR"({"bgColor":4281349695})"_qs, 16.0, {16, current.fontColor, 0xFF30363F}},
        {"null size from its own key", uR"({"fontSize":null})"_qs, 9.5, {9.5, current.fontColor, current.bgColor}},
        {"not json", u"{oops"_qs, 18.0, {18, current.fontColor, current.bgColor}},
        {"not an object", u"[1,2]"_qs, {}, current},
        {"colours not integers", uR"({"fontColor":"red","bgColor":1.5})"_qs, {}, current},
        {"mistyped size keeps all", uR"({"fontSize":"big","fontColor":4294967295})"_qs, 16.0, current},
    };
    for (const auto &c : cases) {
        // Fresh preferences for each row, so a size stored by one case cannot serve as the
        // fallback of the next.
        auto p = std::make_shared<platform::FakePreferences>();
        p->setValue(TmuxDisplaySettings::styleKeyForAgent(u"s"_qs), c.stored);
        if (c.sizeAlone.isValid())
            p->setValue(TmuxDisplaySettings::kFontSizeKey, c.sizeAlone);
        EXPECT_EQ(TmuxDisplaySettings(p).restore(u"s"_qs, current), c.restored) << c.name;
    }
}

TEST(TmuxDisplaySettingsFileTest, SurvivesAPreferencesFile)
{
    testing::TempFolder folder;
    const QString file = folder.file(u"prefs.ini"_qs);
    {
        auto prefs = std::make_shared<platform::SettingsPreferences>(file);
        TmuxDisplaySettings settings(prefs);
        // Saved for all, so the restore for "s" further down also goes through the shared entry.
        settings.save(TmuxDisplayStyle{13, 0xFFFFD54F, 0xFF002B36}, u"s"_qs, true);
        settings.setAutoReload(true);
        // The writer is synced, and gone at the end of this block, before a second object opens
        // the same path.
        prefs->sync();
    }
    TmuxDisplaySettings reread(std::make_shared<platform::SettingsPreferences>(file));
    EXPECT_EQ(reread.restore(u"s"_qs, {}), (TmuxDisplayStyle{13, 0xFFFFD54F, 0xFF002B36}));
    EXPECT_TRUE(reread.autoReload());
}

TEST(TmuxSwatchTest, CheckMarkContrast)
{
    // True stands for a black mark on a light swatch, false for the other colour on a dark one.
    EXPECT_TRUE(kavra_admin::checkMarkIsBlack(0xFFFFFFFF));
    EXPECT_TRUE(kavra_admin::checkMarkIsBlack(0xFF69F0AE));
    EXPECT_FALSE(kavra_admin::checkMarkIsBlack(0xFF000000));
    EXPECT_FALSE(kavra_admin::checkMarkIsBlack(0xFF002B36));
}

} // namespace
