#include "halvo_pluggable_ui/views/chat/question_fields.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace halvo_pluggable_ui;

namespace {

QList<FieldOption> sampleOptions()
{
    return {FieldOption{u"a"_qs, u"Alpha"_qs, std::nullopt}, FieldOption{u"b"_qs, u"Beta"_qs, u"Mehr *dazu*"_qs},
            FieldOption{u"c"_qs, u"Gamma"_qs, u""_qs}};
}

void tap(QWidget *widget)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(4, 4));
}

} // namespace

TEST(QuestionFieldWidgets, SingleSelectReportsEveryTapAndIsInertWithoutCallback)
{
    QList<int> taps;
    SingleSelectField live(sampleOptions(), 1, [&](int i) { taps.append(i); }, true);
    live.show();
    tap(live.tiles()[1]);
    tap(live.tiles()[2]);
    EXPECT_EQ(taps, (QList<int>{1, 2}));
    // The field shows what its owner passes in, not what was tapped.
    EXPECT_TRUE(live.tiles()[1]->isSelected());
    EXPECT_FALSE(live.tiles()[2]->isSelected());
    live.setSelectedIndex(2);
    EXPECT_FALSE(live.tiles()[1]->isSelected());
    EXPECT_TRUE(live.tiles()[2]->isSelected());

    SingleSelectField locked(sampleOptions(), 0, {}, true);
    locked.show();
    for (FieldOptionTile *tile : locked.tiles())
        EXPECT_TRUE(tile->isDisabled());
    tap(locked.tiles()[1]);
    EXPECT_FALSE(locked.tiles()[1]->isSelected());
    // Details unfold also on a disabled tile; only options with details have the toggle.
    EXPECT_EQ(locked.tiles()[0]->detailsButton(), nullptr);
    EXPECT_EQ(locked.tiles()[2]->detailsButton(), nullptr);
    QToolButton *details = locked.tiles()[1]->detailsButton();
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(details->toolTip(), u"Details");
    EXPECT_FALSE(locked.tiles()[1]->isExpanded());
    details->click();
    EXPECT_TRUE(locked.tiles()[1]->isExpanded());
    EXPECT_EQ(details->toolTip(), u"Details ausblenden");
}

TEST(QuestionFieldWidgets, MultiSelectHandsOnAChangedCopy)
{
    QList<QSet<int>> changes;
    const QSet<int> given{0, 2};
    MultiSelectField field(sampleOptions(), given, [&](QSet<int> next) { changes.append(next); }, false);
    field.show();
    tap(field.tiles()[2]);
    tap(field.tiles()[1]);
    ASSERT_EQ(changes.size(), 2);
    EXPECT_EQ(changes[0], (QSet<int>{0}));
    EXPECT_EQ(changes[1], (QSet<int>{0, 1, 2}));
    EXPECT_EQ(given, (QSet<int>{0, 2}));
    EXPECT_TRUE(field.tiles()[2]->isSelected());
}

TEST(QuestionFieldWidgets, TextInputAndSubmitButton)
{
    QStringList edits;
    FreeTextInputField single(u"Antwort"_qs, 1, 1, true, [&](const QString &t) { edits.append(t); });
    EXPECT_TRUE(single.isSingleLine());
    ASSERT_NE(qobject_cast<QLineEdit *>(single.editor()), nullptr);
    QTest::keyClicks(single.editor(), u"ab"_qs);
    EXPECT_EQ(edits, (QStringList{u"a"_qs, u"ab"_qs}));

    FreeTextInputField multi(u"Antwort"_qs, 1, 4, true, {});
    EXPECT_FALSE(multi.isSingleLine());
    auto *editor = qobject_cast<QPlainTextEdit *>(multi.editor());
    ASSERT_NE(editor, nullptr);
    const int oneLine = editor->height();
    multi.setText(u"1\n2\n3\n4\n5\n6"_qs);
    EXPECT_GT(editor->height(), oneLine);
    const int fourLines = editor->height();
    multi.setText(u"1\n2\n3\n4\n5\n6\n7\n8"_qs);
    EXPECT_EQ(editor->height(), fourLines);

    int presses = 0;
    SubmitButton button;
    EXPECT_EQ(button.button()->text(), u"Senden");
    EXPECT_FALSE(button.button()->isEnabled());
    button.setOnPressed([&] { ++presses; });
    button.button()->click();
    EXPECT_EQ(presses, 1);
}
