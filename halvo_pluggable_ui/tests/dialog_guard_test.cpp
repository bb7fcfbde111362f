// What a user typed into a dialog or sheet goes only when they say so: every
// way of closing one that is not its own Cancel asks first.
#include "halvo_pluggable_ui/views/kit/bottom_sheet.h"
#include "halvo_pluggable_ui/views/kit/dialog_guard.h"
#include "testing/closing_ways.h"
#include "testing/run_task.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

using namespace halvo_pluggable_ui;
using testing::answerDropQuestion;
using testing::dropQuestion;
using testing::isClosed;
using testing::waitUntil;

namespace {

// A dialog or a sheet with a text field and its own Cancel.
struct Closable
{
    QPointer<QWidget> widget; // the dialog, or the sheet
    QPointer<QWidget> content; // what holds the field
    QPointer<QLineEdit> field;
    QPointer<QPushButton> cancel;
};

void fillIn(QWidget *content, Closable &into)
{
    into.content = content;
    auto *column = new QVBoxLayout(content);
    into.field = new QLineEdit(content);
    column->addWidget(into.field);
    into.cancel = new QPushButton(u"Abbrechen"_qs, content);
    column->addWidget(into.cancel);
}

class DialogGuardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.resize(800, 600);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    Closable open(const testing::ClosingWay &way)
    {
        Closable opened;
        if (way.sheet) {
            fillIn(new QWidget, opened);
            BottomSheet *sheet =
                BottomSheet::open(&window, opened.content, BottomSheet::Size{0.5, 0.3, 0.9, false, true});
            QObject::connect(opened.cancel, &QPushButton::clicked, sheet, &BottomSheet::close);
            opened.widget = sheet;
        } else {
            auto *dialog = new QDialog(&window);
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            fillIn(dialog, opened);
            QObject::connect(opened.cancel, &QPushButton::clicked, dialog, &QDialog::reject);
            opened.widget = dialog;
            dialog->open();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        }
        QApplication::processEvents();
        opened.field->setFocus();
        return opened;
    }

    // Asked, "Bleiben" keeps it open with what it holds; asked again,
    // "Verwerfen" closes it.
    static void asksAndKeepsOnStay(const testing::ClosingWay &way, const Closable &c)
    {
        const QString held = c.field->text();
        way.take(c.widget, c.field);
        ASSERT_TRUE(waitUntil([] { return dropQuestion() != nullptr; })) << "closed without asking";
        EXPECT_FALSE(isClosed(c.widget));
        ASSERT_NO_FATAL_FAILURE(answerDropQuestion("dropInputStay"));
        QTest::qWait(50);
        ASSERT_FALSE(isClosed(c.widget)) << "closed after Bleiben";
        EXPECT_EQ(c.field->text(), held);
        way.take(c.widget, c.field);
        ASSERT_TRUE(waitUntil([] { return dropQuestion() != nullptr; }));
        ASSERT_NO_FATAL_FAILURE(answerDropQuestion("dropInputDiscard"));
        EXPECT_TRUE(waitUntil([&] { return isClosed(c.widget); }));
    }

    QWidget window;
};

} // namespace

TEST_F(DialogGuardTest, EachWayOfClosingAsksWhereTextWasTypedAndKeepsItOnStay)
{
    for (const testing::ClosingWay &way : testing::closingWays()) {
        SCOPED_TRACE(way.name);
        Closable typed = open(way);
        QTest::keyClicks(typed.field, u"Zugang fuer Anna"_qs);
        ASSERT_NO_FATAL_FAILURE(asksAndKeepsOnStay(way, typed));

        // Nothing typed: it closes at once.
        Closable empty = open(way);
        way.take(empty.widget, empty.field);
        EXPECT_TRUE(waitUntil([&] { return isClosed(empty.widget); }));
        EXPECT_EQ(dropQuestion(), nullptr);

        // Its own Cancel closes as it says, typed text and all.
        Closable cancelled = open(way);
        QTest::keyClicks(cancelled.field, u"Zugang"_qs);
        QTest::mouseClick(cancelled.cancel, Qt::LeftButton);
        EXPECT_TRUE(waitUntil([&] { return isClosed(cancelled.widget); }));
        EXPECT_EQ(dropQuestion(), nullptr);
        QTest::qWait(20);
    }
}

// A dialog whose work is more than its text (a screenshot, a drawing) says
// so, and is asked about as typed text is.
TEST_F(DialogGuardTest, MarkedWorkIsAskedAboutLikeTypedText)
{
    for (const testing::ClosingWay &way : testing::closingWays()) {
        SCOPED_TRACE(way.name);
        auto holds = std::make_shared<bool>(true);
        Closable marked = open(way);
        setHoldsUserWork(marked.content, [holds] { return *holds; });
        ASSERT_NO_FATAL_FAILURE(asksAndKeepsOnStay(way, marked));

        // The work gone (sent, or dropped by the dialog itself): at once.
        *holds = false;
        Closable done = open(way);
        setHoldsUserWork(done.content, [holds] { return *holds; });
        way.take(done.widget, done.field);
        EXPECT_TRUE(waitUntil([&] { return isClosed(done.widget); }));
        EXPECT_EQ(dropQuestion(), nullptr);
        QTest::qWait(20);
    }
}
