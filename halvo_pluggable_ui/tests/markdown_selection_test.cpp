// A selection made with the mouse on an X server is offered to other
// programs at once (the middle button pastes it): it is the text as it
// reads, without the invisible break hints of long words.

#include "halvo_pluggable_ui/views/kit/markdown_view.h"

#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

using halvo_pluggable_ui::MarkdownView;

namespace {

// Presses at `from`, moves with the button held through `to`, releases there.
void dragAcross(QWidget *widget, QPoint from, QPoint to)
{
    QTest::mousePress(widget, Qt::LeftButton, {}, from);
    for (int step = 1; step <= 10; ++step) {
        const QPointF at = from + (to - from) * step / 10.0;
        QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(widget, &move);
    }
    QTest::mouseRelease(widget, Qt::LeftButton, {}, to);
}

} // namespace

TEST(MarkdownSelection, TheSelectionOfferedToOtherProgramsIsTheTextAsItReads)
{
    // This program runs on an X server, where a selection is offered.
    ASSERT_TRUE(QGuiApplication::clipboard()->supportsSelection());
    const QString address = u"https://example.org/a/very/long/path/that/wraps/anywhere/in/a/narrow/bubble"_qs;
    MarkdownView view(u"See "_qs + address);
    view.setSelectable(true);
    view.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    view.resize(220, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QGuiApplication::clipboard()->clear(QClipboard::Selection);

    // From the first letter to past the end of the text.
    dragAcross(&view, QPoint(1, 5), QPoint(215, 120));
    ASSERT_TRUE(view.hasSelectedText());
    EXPECT_EQ(QGuiApplication::clipboard()->text(QClipboard::Selection).toStdString(), (u"See "_qs + address).toStdString());
}
