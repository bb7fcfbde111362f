#pragma once

#include "halvo_feedback/longpress/long_press_feedback_sheet.h"

#include <QImage>
#include <QPointF>
#include <QTimer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

namespace halvo_feedback {

// Holds the application content and, for a press held still anywhere inside
// it, captures the content and opens the long-press feedback sheet. It
// watches pointer events through an application event filter and consumes
// none but the release of a press that became a long press, which clicks
// nothing; every screen under it works as before. A press on what is
// dragged (a divider, a splitter's handle, a scroll bar, a slider) is a
// drag from its start, never a long press.
class GlobalLongPressFeedback : public QWidget
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kHoldTime{600};
    // A move of exactly this distance keeps the hold.
    static constexpr qreal kMoveTolerance = 14.0;
    static constexpr qreal kCapturePixelRatio = 2.0;

    using SheetOpener = std::function<QCoro::Task<void>(FeedbackSheetInput)>;

    GlobalLongPressFeedback(QWidget *child, LongPressFeedbackEnv env, QWidget *parent = nullptr);
    ~GlobalLongPressFeedback() override;

    QWidget *child() const { return m_child; }
    bool isBusy() const { return m_busy; }
    bool isHoldPending() const { return m_downPosition.has_value(); }
    std::optional<QPointF> downPosition() const { return m_downPosition; }

    // Replaces the sheet (the application's bottom sheet by default).
    void setSheetOpener(SheetOpener opener) { m_openSheet = std::move(opener); }

    // The content at pixel ratio 2.0 with the attached web view painted in,
    // as PNG; nothing when there is nothing to render.
    QCoro::Task<std::optional<QByteArray>> captureScreenshot();
    // Paints the web view's page image over the box's place in the boundary
    // image (2.0 image pixels per logical pixel); throws when the page image
    // cannot be read.
    static QImage compositeWebView(const QImage &boundaryImage, QPointF boxTopLeft, QSizeF boxSize,
                                   const QByteArray &webViewPng);

signals:
    // Medium haptic pulse: a hold's timer fired (also while busy). The
    // desktop has no haptics; nothing listens in the program.
    void hapticFeedback();
    // The sheet of a fired hold has closed (or failed to open).
    void holdFinished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool coversTarget(QObject *watched) const;
    // A position given in `watched`'s coordinates, in the window's: for the
    // content's widgets and the window itself, else nothing.
    std::optional<QPointF> windowPosition(QObject *watched, QPointF local) const;
    void scheduleHold(QPointF windowPosition);
    void cancelHold();
    void holdTimerFired();
    QCoro::Task<void> onHoldFired(QPointF position);
    QCoro::Task<std::optional<QImage>> compositeVisibleWebView(QImage boundaryImage);
    QString currentRoute() const;

    QWidget *m_child = nullptr;
    LongPressFeedbackEnv m_env;
    SheetOpener m_openSheet;
    QTimer m_holdTimer;
    std::optional<QPointF> m_downPosition;
    // The press held became a long press: its release is not for the
    // widget under it.
    bool m_releaseTaken = false;
    bool m_busy = false;
};

} // namespace halvo_feedback
