#include "halvo_feedback/views/annotation_canvas.h"
#include "halvo_feedback/views/screenshot_capture.h"
#include "testing/run_task.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

using halvo_feedback::AnnotationCanvas;
using halvo_feedback::DrawingStroke;
using halvo_feedback::kAnnotationRed;
using halvo_feedback::ScreenshotCapture;

namespace {

QByteArray pngOf(const QImage &image)
{
    return ScreenshotCapture::encodePng(image).value();
}

QImage whiteImage(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::white);
    return image;
}

bool isRed(QRgb pixel)
{
    return qRed(pixel) > 200 && qGreen(pixel) < 120 && qBlue(pixel) < 120;
}
bool isWhite(QRgb pixel)
{
    return qRed(pixel) > 240 && qGreen(pixel) > 240 && qBlue(pixel) > 240;
}

} // namespace

TEST(Annotation, ImageIsFittedWholeAndCentred)
{
    const struct
    {
        QSizeF image, area, shown;
        QPointF offset;
    } cases[] = {
        {{300, 200}, {600, 200}, {300, 200}, {150, 0}},   // area wider: full height
        {{300, 200}, {300, 400}, {300, 200}, {0, 100}},   // area taller: full width
        {{1920, 1200}, {800, 500}, {800, 500}, {0, 0}},   // same aspect
    };
    for (const auto &c : cases) {
        const auto placed = halvo_feedback::placeImage(c.image, c.area);
        EXPECT_EQ(placed.size, c.shown);
        EXPECT_EQ(placed.offset, c.offset);
    }
}

TEST(Annotation, MergeCutsStrokesAtTheImageEdgeAndScalesTheirWidth)
{
    // Shown at half its pixel size: sx = sy = 2, so the pen is 6 pixels wide.
    const QImage image = whiteImage(300, 200);
    DrawingStroke across;
    across.points = {{-20, 50}, {170, 50}}; // starts and ends beyond the image
    DrawingStroke dot;
    dot.points = {{10, 10}}; // one point draws nothing
    const QImage merged = halvo_feedback::mergeAnnotationImage(image, {across, dot}, QSizeF(150, 100));
    ASSERT_EQ(merged.size(), QSize(300, 200));
    EXPECT_TRUE(isRed(merged.pixel(0, 100)));
    EXPECT_TRUE(isRed(merged.pixel(299, 100)));
    EXPECT_TRUE(isRed(merged.pixel(150, 98)));
    EXPECT_TRUE(isRed(merged.pixel(150, 101)));
    // 3 pixels each side of the line, not the 1.5 of an unscaled pen.
    EXPECT_TRUE(isWhite(merged.pixel(150, 95)));
    EXPECT_TRUE(isWhite(merged.pixel(150, 104)));
    EXPECT_TRUE(isWhite(merged.pixel(20, 20)));
    EXPECT_EQ(merged.pixel(150, 100), kAnnotationRed.rgba());
}

// Decoded and painted once, so the picture has its place on the page. A
// dialog's first paint waits for its window to be shown, which on a busy
// machine can come after the decoding.
static bool shownWithItsImage(AnnotationCanvas *page)
{
    return testing::waitUntil([&] {
        if (!page->isDecoded())
            return false;
        page->drawingArea()->repaint();
        return !page->displaySize().isEmpty();
    });
}

TEST(Annotation, PageDrawsUndoesClearsAndClosesWithItsResult)
{
    QWidget window;
    window.resize(800, 600);
    window.show();
    const QByteArray original = pngOf(whiteImage(600, 400));
    auto *page = new AnnotationCanvas(original, &window);
    page->open();
    ASSERT_TRUE(shownWithItsImage(page));
    auto *undo = page->findChild<QToolButton *>(u"annotationUndo"_qs);
    auto *clear = page->findChild<QToolButton *>(u"annotationClear"_qs);
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_FALSE(clear->isEnabled());

    // A tap draws nothing; a drag of two positions one stroke, shifted by the offset.
    page->dragStart({100, 100});
    page->dragEnd();
    EXPECT_TRUE(page->strokes().isEmpty());
    const QPointF offset = page->displayOffset();
    page->dragStart(offset + QPointF(10, 10));
    page->dragUpdate(offset + QPointF(40, 10));
    page->dragEnd();
    ASSERT_EQ(page->strokes().size(), 1);
    EXPECT_EQ(page->strokes()[0].points, (QList<QPointF>{{10, 10}, {40, 10}}));
    EXPECT_TRUE(undo->isEnabled());
    page->dragStart(offset + QPointF(5, 50));
    page->dragUpdate(offset + QPointF(6, 60));
    page->dragUpdate(offset + QPointF(7, 70));
    page->dragEnd();
    undo->click();
    EXPECT_EQ(page->strokes().size(), 1);
    clear->click();
    EXPECT_TRUE(page->strokes().isEmpty());
    EXPECT_FALSE(clear->isEnabled());

    // "Done" without strokes: the very bytes it was given.
    page->findChild<QPushButton *>(u"annotationDone"_qs)->click();
    EXPECT_EQ(page->resultBytes(), original);
    delete page;

    // Cancel after drawing: no result.
    page = new AnnotationCanvas(original, &window);
    page->open();
    ASSERT_TRUE(shownWithItsImage(page));
    page->addStroke({{{0, 0}, {50, 50}}});
    page->findChild<QToolButton *>(u"annotationCancel"_qs)->click();
    EXPECT_FALSE(page->isVisible());
    EXPECT_EQ(page->resultBytes(), std::nullopt);
    delete page;

    // Done with a stroke: the merged image, at the screenshot's own size.
    page = new AnnotationCanvas(original, &window);
    page->open();
    ASSERT_TRUE(shownWithItsImage(page));
    page->addStroke({{{0, 20}, {100, 20}}});
    page->finishAnnotating();
    EXPECT_TRUE(page->isSaving());
    EXPECT_FALSE(page->findChild<QPushButton *>(u"annotationDone"_qs)->isEnabled());
    EXPECT_EQ(page->findChild<QPushButton *>(u"annotationDone"_qs)->text().trimmed(), u"Saving..."_qs);
    ASSERT_TRUE(testing::waitUntil([&] { return page->resultBytes().has_value(); }));
    QImage merged;
    ASSERT_TRUE(merged.loadFromData(*page->resultBytes()));
    EXPECT_EQ(merged.size(), QSize(600, 400));
    const qreal sx = 600 / page->displaySize().width();
    EXPECT_TRUE(isRed(merged.pixel(int(50 * sx), int(20 * sx))));
    delete page;
}

TEST(Annotation, DoneBeforeDecodingGivesTheOriginalBytes)
{
    QWidget window;
    window.resize(400, 300);
    const QByteArray original = pngOf(whiteImage(64, 64));
    AnnotationCanvas page(original, &window);
    page.addStroke({{{0, 0}, {10, 10}}});
    page.finishAnnotating(); // nothing decoded or laid out yet
    EXPECT_EQ(page.resultBytes(), original);
}
