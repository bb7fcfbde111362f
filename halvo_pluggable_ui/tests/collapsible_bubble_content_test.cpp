/*
 * Checks how a long text folds to its first 20 lines and unfolds again. The view gets each body
 * from a builder callback; Rendered supplies one that records the text it is given, so the tests
 * read what was rendered from that record instead of from the widgets.
 */
#include "halvo_pluggable_ui/views/chat/collapsible_bubble_content.h"

#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace halvo_pluggable_ui;

namespace {

// Lines count from 1, so the default fenceAt of 0 matches none and leaves plain text.
QString numberedLines(int count, int fenceAt = 0)
{
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines.append(i == fenceAt ? u"```cpp"_qs : u"Zeile %1"_qs.arg(i));
    return lines.join(u'\n');
}

struct Rendered
{
    QStringList texts; // what the builder was given, in order
    // The callback captures this, so a Rendered must outlive the view that uses it; the tests
    // declare it first.
    CollapsibleBubbleContent::Builder builder()
    {
        return [this](QWidget *parent, const QString &text) {
            texts.append(text);
            return new QLabel(text, parent);
        };
    }
};

} // namespace

TEST(CollapsibleBubbleContent, FoldsLongTextsBehindAToggle)
{
    struct Case
    {
        const char *name;
        QString text;
        QString folded; // empty: no toggle
    };
    const Case cases[] = {
        {"20 lines", numberedLines(20), {}},
        {"21 lines", numberedLines(21), numberedLines(20)},
        {"fence opened in line 19", numberedLines(21, 19), numberedLines(20, 19) + u"\n```"_qs},
        {"fence opened in line 21", numberedLines(21, 21), numberedLines(20)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Rendered rendered;
        CollapsibleBubbleContent view(c.text, rendered.builder(), Qt::blue);
        view.show();
        auto *toggle = view.findChild<QToolButton *>(u"collapsibleToggle"_qs);
        ASSERT_NE(toggle, nullptr);
        if (c.folded.isEmpty()) {
            EXPECT_FALSE(toggle->isVisible());
            // Comparing the whole list also proves that the body was built just once.
            EXPECT_EQ(rendered.texts, QStringList{c.text});
            continue;
        }
        EXPECT_TRUE(toggle->isVisible());
        EXPECT_EQ(toggle->text(), u"Vollständig anzeigen"_qs);
        EXPECT_EQ(rendered.texts.last(), c.folded);

        QTest::mouseClick(toggle, Qt::LeftButton);
        EXPECT_EQ(rendered.texts.last(), c.text);
        EXPECT_EQ(toggle->text(), u"Weniger anzeigen"_qs);

        QTest::mouseClick(toggle, Qt::LeftButton);
        EXPECT_EQ(rendered.texts.last(), c.folded);
        EXPECT_EQ(toggle->text(), u"Vollständig anzeigen"_qs);
    }
}

TEST(CollapsibleBubbleContent, KeepsTheChoiceWhenTheTextChanges)
{
    Rendered rendered;
    CollapsibleBubbleContent view(numberedLines(25), rendered.builder(), Qt::blue);
    // Without the kept choice, the 30 new lines would fold to 20.
    view.setExpanded(true);
    view.setText(numberedLines(30));
    EXPECT_TRUE(view.isExpanded());
    EXPECT_EQ(rendered.texts.last(), numberedLines(30));
    // Only the latest body is shown.
    QCoreApplication::processEvents();
    // Replaced bodies may still await deleteLater(); sending these events explicitly removes them
    // before the labels are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(view.findChildren<QLabel *>().size(), 1);
}
