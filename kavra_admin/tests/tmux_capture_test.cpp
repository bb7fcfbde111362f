/*
 * Checks how a captured terminal pane is cut down for display and how a pane's names become an
 * upload path. isHorizontalRule judges a single line, and the trimming cases rely on the same
 * ten-character threshold to find where the prompt box begins. Each test walks a table of inputs
 * and expected results.
 */
#include "kavra_admin/models/tmux_capture.h"

#include <gtest/gtest.h>

using kavra_admin::isHorizontalRule;
using kavra_admin::trimTrailingFiller;

namespace {

const QString kRule = QString(12, QChar(0x2500)); // ────────────

TEST(TmuxCaptureTest, RuleNeedsTenDashLikeCharacters)
{
    // Ten counts for the whole line, not for one run: 4 + 3 + 3 double strokes with blanks between
    // make a rule, while 5 + 5 around a letter do not. Different strokes add up.
    const struct
    {
        QString line;
        bool rule;
    } cases[] = {
        {QString(9, u'-'), false},
        {QString(10, u'-'), true},
        {u"   "_qs + QString(10, QChar(0x2500)) + u"  "_qs, true},
        {QString(9, QChar(0x2500)), false},
        {QString(5, QChar(0x2500)) + u"a"_qs + QString(5, QChar(0x2500)), false},
        {QString(4, QChar(0x2550)) + u' ' + QString(3, QChar(0x2550)) + u' ' + QString(3, QChar(0x2550)), true},
        {u"=_=_=_=_=_\t—"_qs, true},
        {QString(12, QChar(0x2501)), true},
        {u""_qs, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isHorizontalRule(c.line), c.rule) << c.line.toStdString();
}

TEST(TmuxCaptureTest, TrimCutsFillerAndThePromptBox)
{
    // Eleven lines push the rule above them one past the ten content lines looked at from the end,
    // so that capture must come back uncut.
    QStringList eleven;
    for (int i = 0; i < 11; ++i)
        eleven << u"line %1"_qs.arg(i);
    // At the end, a line without ASCII letters or digits is filler. In the nine-dash row the last
    // dashes go for that reason, but the same dashes above the prompt stay.
    const struct
    {
        const char *name;
        QString capture;
        QString shown;
    } cases[] = {
        {"empty", u""_qs, u""_qs},
        {"nothing to cut", u"a\nb"_qs, u"a\nb"_qs},
        {"trailing empty lines and final break", u"out 1\nout 2\n\n   \n"_qs, u"out 1\nout 2"_qs},
        {"prompt box between two rules", u"answer\n\n  \n"_qs + kRule + u"\n> typing\n"_qs + kRule + u"\n\n"_qs,
         u"answer"_qs},
        {"nine dashes are no rule", u"answer\n---------\n> typing\n---------"_qs,
         u"answer\n---------\n> typing"_qs},
        {"rule more than ten content lines up stays", kRule + u'\n' + eleven.join(u'\n'),
         kRule + u'\n' + eleven.join(u'\n')},
        {"agent's own rule among the last ten cuts there",
         u"result\n"_qs + QString(10, u'=') + u"\nsummary\n> prompt"_qs, u"result"_qs},
        {"rule on the first of few lines empties", kRule + u"\nhello\n> prompt"_qs, u""_qs},
        {"no letters or digits at all", u"│ ─ ╭╮\n  \né ü"_qs, u""_qs},
        {"accented letters are filler", u"text\nééé\n"_qs, u"text"_qs},
    };
    for (const auto &c : cases)
        EXPECT_EQ(trimTrailingFiller(c.capture), c.shown) << c.name;
}

} // namespace

// Each name of a pane stays one folder below the exchange's "tmux" folder.
TEST(TmuxCaptureTest, UploadSubPathKeepsEachNameOneFolder)
{
    // Slashes and backslashes turn into underscores; a name that is just one or two dots is
    // replaced whole, because it would otherwise step to another folder.
    const struct
    {
        QString machine, session, window, expected;
    } cases[] = {
        {u"orlek"_qs, u"build"_qs, u"agent"_qs, u"tmux/orlek/build/agent"_qs},
        {u"orlek"_qs, u"build"_qs, u"../../x"_qs, u"tmux/orlek/build/.._.._x"_qs},
        {u"orlek"_qs, u".."_qs, u"."_qs, u"tmux/orlek/_/_"_qs},
        {u"orlek"_qs, u"a\\b"_qs, u"/etc"_qs, u"tmux/orlek/a_b/_etc"_qs},
        {u".."_qs, u"..."_qs, u".hidden"_qs, u"tmux/_/.../.hidden"_qs},
        {u"orlek"_qs, u"Sitzung 1"_qs, u"fenster-ü"_qs, u"tmux/orlek/Sitzung 1/fenster-ü"_qs},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.window.toStdString());
        EXPECT_EQ(kavra_admin::exchangeUploadSubPath(c.machine, c.session, c.window), c.expected);
    }
}
