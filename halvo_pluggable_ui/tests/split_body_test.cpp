#include "halvo_pluggable_ui/views/kit/page_bar.h"
#include "halvo_pluggable_ui/views/kit/split_body.h"
#include "testing/closing_ways.h"
#include "testing/run_task.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using halvo_pluggable_ui::SplitBody;

namespace {

// A list and a pane of a tall record with a field at its top, in a window.
struct Split
{
    Split()
    {
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        list = new QWidget;
        pane = new QScrollArea;
        pane->setWidgetResizable(true);
        auto *record = new QWidget;
        record->setMinimumHeight(3000);
        field = new QLineEdit(record);
        pane->setWidget(record);
        body = new SplitBody(600, 300, list, pane, &window);
        column->addWidget(body);
        window.resize(1000, 600);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    void resize(int width)
    {
        window.resize(width, 600);
        EXPECT_TRUE(testing::waitUntil([&] { return window.width() == width && body->width() == width; }))
            << "not resized to " << width;
        QApplication::processEvents();
    }

    QWidget window;
    QWidget *list = nullptr;
    QScrollArea *pane = nullptr;
    QLineEdit *field = nullptr;
    SplitBody *body = nullptr;
};

} // namespace

// A record open in the pane stays open through every fold and unfold: the
// same pane moves onto the page over the list and back beside it, with what
// was typed into it, its focus and where it was scrolled to; no page is left
// over where the pane stands beside the list again.
TEST(SplitBody, TheOpenPaneMovesOntoItsPageAndBackWithWhatItHolds)
{
    Split split;
    split.body->openDetail(u"Entry 7"_qs);
    split.field->setFocus();
    QTest::keyClicks(split.field, u"half a note"_qs);
    split.pane->verticalScrollBar()->setValue(800);
    const struct
    {
        int width;
        bool page;
    } steps[] = {{500, true}, {1000, false}, {480, true}, {599, true}, {900, false}};
    for (const auto &step : steps) {
        SCOPED_TRACE(step.width);
        split.resize(step.width);
        ASSERT_TRUE(testing::waitUntil([&] { return split.pane->verticalScrollBar()->value() == 800; }))
            << split.pane->verticalScrollBar()->value();
        EXPECT_EQ(split.body->showsDetailPage(), step.page);
        EXPECT_TRUE(split.pane->isVisible());
        EXPECT_EQ(split.field->text(), u"half a note"_qs);
        EXPECT_EQ(QApplication::focusWidget(), split.field);
        EXPECT_NE(split.list->isVisible(), step.page);
        if (step.page) {
            ASSERT_TRUE(split.body->detailPage());
            EXPECT_TRUE(split.body->detailPage()->isAncestorOf(split.pane));
            EXPECT_EQ(split.body->detailPage()->windowTitle(), u"Entry 7"_qs);
        } else {
            EXPECT_EQ(split.pane->parentWidget(), split.list->parentWidget());
            EXPECT_TRUE(split.body->findChildren<QWidget *>(u"splitDetailPage"_qs).isEmpty());
        }
    }
}

// Back from the page the list stands alone and the record stays chosen: the
// pane shows it where the window widens, and the next fold opens its page
// again. A record that went takes its page with it.
TEST(SplitBody, BackFromThePageShowsTheListUntilTheNextFold)
{
    Split split;
    split.resize(500);
    EXPECT_FALSE(split.body->showsDetailPage());
    split.body->openDetail(u"Entry 3"_qs);
    ASSERT_TRUE(split.body->showsDetailPage());
    QAbstractButton *back = split.body->detailPage()->findChild<QAbstractButton *>(u"backButton"_qs);
    ASSERT_TRUE(back && back->isVisible());
    // What was typed into the pane goes nowhere: back (the arrow, Escape)
    // asks nothing, and the pane shows it again.
    split.field->setFocus();
    QTest::keyClicks(split.field, u"half a note"_qs);
    back->click();
    EXPECT_EQ(testing::dropQuestion(), nullptr) << "asked about text the pane keeps";
    EXPECT_FALSE(split.body->showsDetailPage());
    EXPECT_TRUE(split.list->isVisible());
    EXPECT_FALSE(split.pane->isVisible());
    EXPECT_TRUE(split.body->hasOpenDetail());
    EXPECT_EQ(split.field->text(), u"half a note"_qs);
    split.resize(1000);
    split.resize(500);
    ASSERT_TRUE(split.body->showsDetailPage());
    split.field->setFocus();
    QTest::keyClick(split.field, Qt::Key_Escape);
    EXPECT_EQ(testing::dropQuestion(), nullptr) << "Escape asked about text the pane keeps";
    EXPECT_FALSE(split.body->showsDetailPage());
    EXPECT_EQ(split.field->text(), u"half a note"_qs);
    split.field->clear();

    split.resize(1000);
    EXPECT_TRUE(split.pane->isVisible());
    split.resize(500);
    EXPECT_TRUE(split.body->showsDetailPage());

    split.body->closeDetail();
    EXPECT_FALSE(split.body->showsDetailPage());
    EXPECT_TRUE(split.list->isVisible());
    split.resize(1000);
    split.resize(500);
    EXPECT_FALSE(split.body->showsDetailPage());
}
