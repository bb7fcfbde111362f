#include "halvo_feedback/longpress/global_long_press_feedback.h"

#include "halvo_feedback/longpress/web_view_capture_registry.h"
#include "halvo_feedback/views/screenshot_capture.h"
#include "halvo_log/models/caught_error.h"
#include "halvo_log/services/error_reporter.h"
#include "halvo_log_views/views/log_and_show_error.h"
#include "halvo_pluggable_ui/views/kit/bottom_sheet.h"
#include "halvo_pluggable_ui/views/kit/long_press_claim.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QApplication>
#include <QBuffer>
#include <QDebug>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QSplitterHandle>
#include <QTouchEvent>
#include <QVBoxLayout>
#include <QWindow>
#include <QtConcurrent>
#include <qcoro/qcorofuture.h>

#include <cmath>
#include <stdexcept>

namespace halvo_feedback {

GlobalLongPressFeedback::GlobalLongPressFeedback(QWidget *child, LongPressFeedbackEnv env, QWidget *parent)
    : QWidget(parent)
    , m_child(child)
    , m_env(std::move(env))
{
    setObjectName(u"globalLongPressFeedback"_qs);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child) {
        child->setParent(this);
        layout->addWidget(child);
    }
    m_openSheet = [env = m_env](FeedbackSheetInput input) { return showFeedbackBottomSheet(env, std::move(input)); };
    m_holdTimer.setSingleShot(true);
    // A coarse timer may fire up to 5 % early; the hold time is a promise.
    m_holdTimer.setTimerType(Qt::PreciseTimer);
    m_holdTimer.setInterval(kHoldTime);
    connect(&m_holdTimer, &QTimer::timeout, this, &GlobalLongPressFeedback::holdTimerFired);
    auto *claims = new halvo_pluggable_ui::LongPressClaimListener(this, this);
    connect(claims, &halvo_pluggable_ui::LongPressClaimListener::claimed, this, &GlobalLongPressFeedback::cancelHold);
    qApp->installEventFilter(this);
}

GlobalLongPressFeedback::~GlobalLongPressFeedback()
{
    qApp->removeEventFilter(this);
    m_holdTimer.stop();
}

bool GlobalLongPressFeedback::coversTarget(QObject *watched) const
{
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->window() != window())
        return false;
    // The content, and the long-press sheet shown over it.
    return widget == this || isAncestorOf(widget) || halvo_pluggable_ui::BottomSheet::of(widget);
}

namespace {

// Window coordinates of a point given in `watched`'s own coordinates, exact
// to fractions of a pixel.
QPointF inWindow(QObject *watched, QPointF local)
{
    auto *widget = static_cast<QWidget *>(watched);
    return widget->mapTo(widget->window(), local);
}

// Whether a press on `watched` drags something: a slider or scroll bar, a
// splitter's handle, or a widget whose pointer shape says it is dragged (a
// divider between panes). Its press is a drag from the start, however slowly
// the pointer moves. A canvas that pans (the hand pointer of the map) is not
// among them: a press held still on it is a long press, and its drag moves
// the pointer, which the distance rule catches.
bool dragsOnPress(QObject *watched)
{
    const auto *widget = qobject_cast<const QWidget *>(watched);
    if (!widget)
        return false;
    if (qobject_cast<const QAbstractSlider *>(widget) || qobject_cast<const QSplitterHandle *>(widget))
        return true;
    if (!widget->testAttribute(Qt::WA_SetCursor))
        return false;
    switch (widget->cursor().shape()) {
    case Qt::SplitHCursor:
    case Qt::SplitVCursor:
    case Qt::SizeHorCursor:
    case Qt::SizeVerCursor:
    case Qt::SizeAllCursor:
        return true;
    default:
        return false;
    }
}

} // namespace

bool GlobalLongPressFeedback::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        m_releaseTaken = false;
        if (coversTarget(watched)) {
            if (dragsOnPress(watched))
                cancelHold();
            else
                scheduleHold(inWindow(watched, static_cast<QMouseEvent *>(event)->position()));
        }
        break;
    case QEvent::TouchBegin: {
        auto *touch = static_cast<QTouchEvent *>(event);
        if (coversTarget(watched) && !touch->points().isEmpty())
            scheduleHold(inWindow(watched, touch->points().last().position()));
        break;
    }
    // A move counts wherever the window hears it: the pressed widget may
    // lose the pointer on the way (a pane that lays itself out anew hides it
    // for a moment), and then no widget is told of the moves that follow.
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (m_downPosition && mouse->buttons() != Qt::NoButton) {
            if (const auto at = windowPosition(watched, mouse->position());
                at && QLineF(*m_downPosition, *at).length() > kMoveTolerance)
                cancelHold();
        }
        break;
    }
    case QEvent::TouchUpdate: {
        auto *touch = static_cast<QTouchEvent *>(event);
        if (m_downPosition) {
            for (const QEventPoint &point : touch->points()) {
                if (const auto at = windowPosition(watched, point.position());
                    at && QLineF(*m_downPosition, *at).length() > kMoveTolerance) {
                    cancelHold();
                    break;
                }
            }
        }
        break;
    }
    // The end of a press ends the hold wherever it goes: a press that opens
    // a drop-down or a menu is released over that popup, a window of its own.
    // A context menu and a popup shown during the hold end it as well: the
    // press has been taken.
    case QEvent::MouseButtonRelease:
        cancelHold();
        if (m_releaseTaken && coversTarget(watched)) {
            // The long press opened the sheet: the row or button it was held
            // on is not clicked as well.
            m_releaseTaken = false;
            if (auto *button = qobject_cast<QAbstractButton *>(watched))
                button->setDown(false);
            return true;
        }
        break;
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::ContextMenu:
        cancelHold();
        break;
    // A modal window shown during the hold takes the press as well: a click
    // that raised a question (whether to drop what was typed) is a click, and
    // its release goes to the question, never to this capture.
    case QEvent::Show:
        if (auto *widget = qobject_cast<QWidget *>(watched);
            widget && widget->isWindow()
            && (widget->windowType() == Qt::Popup || widget->windowModality() != Qt::NonModal))
            cancelHold();
        break;
    default:
        break;
    }
    return false;
}

std::optional<QPointF> GlobalLongPressFeedback::windowPosition(QObject *watched, QPointF local) const
{
    if (coversTarget(watched))
        return inWindow(watched, local);
    // The window's own events come in its coordinates.
    if (watched->isWindowType() && watched == static_cast<QObject *>(window()->windowHandle()))
        return local;
    return std::nullopt;
}

void GlobalLongPressFeedback::scheduleHold(QPointF windowPosition)
{
    // A second finger or button restarts the hold from its own position.
    m_downPosition = windowPosition;
    m_holdTimer.start();
}

void GlobalLongPressFeedback::cancelHold()
{
    m_holdTimer.stop();
    m_downPosition.reset();
}

void GlobalLongPressFeedback::holdTimerFired()
{
    if (!m_downPosition)
        return;
    if (QApplication::activePopupWidget() || QApplication::activeModalWidget()) {
        cancelHold();
        return;
    }
    const QPointF position = *m_downPosition;
    m_downPosition.reset();
    m_releaseTaken = QApplication::mouseButtons() != Qt::NoButton;
    emit hapticFeedback();
    onHoldFired(position);
}

QString GlobalLongPressFeedback::currentRoute() const
{
    if (m_env.contextRoute) {
        if (std::optional<QString> route = m_env.contextRoute(); route && !route->isEmpty())
            return *route;
    }
    if (m_env.routerLocation) {
        if (std::optional<QString> location = m_env.routerLocation(); location && !location->isEmpty())
            return *location;
    }
    return u"(unknown)"_qs;
}

QCoro::Task<void> GlobalLongPressFeedback::onHoldFired(QPointF position)
{
    if (m_busy)
        co_return;
    m_busy = true;
    QPointer<GlobalLongPressFeedback> self(this);
    qDebug().noquote() << u"[feedback.longpress] fired at Offset(%1, %2)"_qs.arg(position.x(), 0, 'f', 1)
                              .arg(position.y(), 0, 'f', 1);

    std::optional<QByteArray> screenshot;
    std::optional<halvo_log::CaughtError> captureError;
    try {
        screenshot = co_await captureScreenshot();
        qDebug().noquote() << "[feedback.longpress] screenshot bytes=" << (screenshot ? screenshot->size() : 0);
    } catch (...) {
        captureError = halvo_log::CaughtError::current();
    }
    if (captureError) {
        halvo_base::Json extra = halvo_base::Json::object();
        extra["stack"] = "";
        halvo_log::ErrorReporter::warn(u"feedback.longpress"_qs, u"capture_failed"_qs, captureError->text, extra);
        screenshot.reset();
    }
    if (!self)
        co_return;

    FeedbackSheetInput input;
    input.route = currentRoute();
    input.uiContext = m_env.uiContext ? m_env.uiContext() : halvo_pluggable_ui::UIContext{};
    input.sessionKey = m_env.sessionKey ? m_env.sessionKey() : u"default"_qs;
    input.tapPosition = position;
    input.screenshot = screenshot;
    qDebug().noquote() << "[feedback.longpress] route=" + input.route + " session=" + input.sessionKey;

    const QString route = input.route;
    const QString sessionKey = input.sessionKey;
    const qsizetype bytes = screenshot ? screenshot->size() : 0;
    std::optional<halvo_log::CaughtError> openError;
    try {
        SheetOpener open = m_openSheet;
        co_await open(std::move(input));
        qDebug().noquote() << "[feedback.longpress] sheet closed";
    } catch (...) {
        openError = halvo_log::CaughtError::current();
    }
    if (openError) {
        qDebug().noquote() << "[feedback.longpress] sheet_open_failed: " + openError->text;
        if (!self)
            co_return;
        halvo_base::Json extra = halvo_base::Json::object();
        extra["route"] = route.toStdString();
        extra["session_key"] = sessionKey.toStdString();
        extra["screenshot_bytes"] = qint64(bytes);
        co_await halvo_log_views::logAndShowError(this, m_env.clipboard,
                                                  u"Feedback-Sheet konnte nicht geöffnet werden."_qs, *openError,
                                                  u"feedback.longpress.sheet_open"_qs, std::nullopt, extra);
    }
    if (!self)
        co_return;
    m_busy = false;
    emit holdFinished();
}

QCoro::Task<std::optional<QByteArray>> GlobalLongPressFeedback::captureScreenshot()
{
    if (size().isEmpty())
        co_return std::nullopt;
    QImage image(size() * kCapturePixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(kCapturePixelRatio);
    image.fill(palette().color(QPalette::Window));
    render(&image, QPoint(), QRegion(), QWidget::DrawChildren | QWidget::DrawWindowBackground);

    QPointer<GlobalLongPressFeedback> self(this);
    std::optional<QImage> composed = co_await compositeVisibleWebView(image);
    co_return co_await ScreenshotCapture::encodePngOnWorker(composed ? *composed : image);
}

QImage GlobalLongPressFeedback::compositeWebView(const QImage &boundaryImage, QPointF boxTopLeft, QSizeF boxSize,
                                                 const QByteArray &webViewPng)
{
    QImage page;
    if (!page.loadFromData(webViewPng, "PNG"))
        throw std::runtime_error("the web view's screenshot is not a readable PNG");
    QImage composed = boundaryImage.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    composed.setDevicePixelRatio(1.0);
    page.setDevicePixelRatio(1.0);
    const QRectF destination(kCapturePixelRatio * boxTopLeft.x(), kCapturePixelRatio * boxTopLeft.y(),
                             kCapturePixelRatio * boxSize.width(), kCapturePixelRatio * boxSize.height());
    QPainter painter(&composed);
    painter.drawImage(destination, page, QRectF(page.rect()));
    painter.end();
    composed.setDevicePixelRatio(boundaryImage.devicePixelRatio());
    return composed;
}

QCoro::Task<std::optional<QImage>> GlobalLongPressFeedback::compositeVisibleWebView(QImage boundaryImage)
{
    WebViewCaptureRegistry &registry = WebViewCaptureRegistry::instance();
    if (!registry.hasActive())
        co_return std::nullopt;
    QPointer<QWidget> box = registry.renderBox();
    QPointer<GlobalLongPressFeedback> self(this);
    std::optional<halvo_log::CaughtError> failure;
    try {
        std::optional<QByteArray> page = co_await registry.screenshot();
        if (!page || page->isEmpty() || !self || !box)
            co_return std::nullopt;
        const QPointF topLeft = box->mapTo(window(), QPointF()) - mapTo(window(), QPointF());
        // Decoding the page and drawing it in goes to a worker; its
        // failure comes back as text.
        QFuture<std::pair<QImage, QString>> composing =
            QtConcurrent::run([boundaryImage, topLeft, size = QSizeF(box->size()), png = *page] {
                try {
                    return std::pair(compositeWebView(boundaryImage, topLeft, size, png), QString());
                } catch (const std::exception &error) {
                    return std::pair(QImage(), QString::fromUtf8(error.what()));
                }
            });
        auto [composed, error] = co_await composing;
        if (!error.isEmpty())
            throw std::runtime_error(error.toStdString());
        co_return composed;
    } catch (...) {
        failure = halvo_log::CaughtError::current();
    }
    halvo_base::Json extra = halvo_base::Json::object();
    extra["stack"] = "";
    halvo_log::ErrorReporter::warn(u"feedback.longpress"_qs, u"webview_composite_failed"_qs, failure->text, extra);
    co_return std::nullopt;
}

} // namespace halvo_feedback
