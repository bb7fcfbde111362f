/*
 * Lays a panel along the bottom edge of a window and dims the rest of that window with a scrim
 * that takes the clicks. open() builds and shows the sheet, while place() works out the panel's
 * geometry from the window's size and from either the current share of its height or the content's
 * wish. It runs again whenever one of these changes, mostly through the event filter. Escape, a
 * click outside the panel and a drag downwards ask about unsaved work before they call close(),
 * which itself asks nothing. A coroutine can wait for the end of the sheet, however it comes.
 */
#include "halvo_pluggable_ui/views/kit/bottom_sheet.h"
#include "halvo_pluggable_ui/views/kit/dialog_guard.h"
#include "halvo_pluggable_ui/views/kit/overlay_owner.h"

#include <QCoreApplication>
#include <memory>

#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/css_color.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_pluggable_ui/views/kit/theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QTimer>
#include <QVBoxLayout>

namespace halvo_pluggable_ui {
namespace {

constexpr int kMaxSheetWidth = 640;

const ColorScheme &currentScheme()
{
    // Looked up at each call, so the scrim and the handle follow a change of theme at their next
    // painting; the panel's background is fixed when the sheet is built.
    return colorSchemeFor(preferredThemeMode());
}

} // namespace

BottomSheet *BottomSheet::open(QWidget *context, QWidget *content, Size size)
{
    return open(context, content, size, Style());
}

BottomSheet *BottomSheet::open(QWidget *context, QWidget *content, Size size, Style style)
{
    QWidget *window = context ? context->window() : nullptr;
    auto *sheet = new BottomSheet(window, content, size, style);
    belongToOverlayOwner(sheet, context);
    sheet->show();
    sheet->raise();
    // With the focus on the sheet, Escape reaches keyPressEvent even when nothing in the content
    // has been clicked yet.
    sheet->setFocus(Qt::PopupFocusReason);
    if (style.slideIn) {
        QFrame *panel = sheet->m_panel;
        auto *slide = new QPropertyAnimation(panel, "pos", sheet);
        slide->setDuration(250);
        slide->setEasingCurve(QEasingCurve::OutCubic);
        // The constructor has already placed the panel, so pos() is its resting place here and
        // both values must be read before the move below. In a window 800 high, a panel of 400
        // rises from y 800 to y 400.
        slide->setStartValue(panel->pos() + QPoint(0, panel->height()));
        slide->setEndValue(panel->pos());
        panel->move(panel->pos() + QPoint(0, panel->height()));
        sheet->m_slide = slide;
        slide->start(QAbstractAnimation::DeleteWhenStopped);
    }
    return sheet;
}

BottomSheet *BottomSheet::of(QWidget *widget)
{
    // The search starts at the widget itself, so a sheet finds itself, and with sheets nested the
    // innermost one wins.
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *sheet = qobject_cast<BottomSheet *>(w))
            return sheet;
    }
    return nullptr;
}

BottomSheet::BottomSheet(QWidget *window, QWidget *content, Size size, Style style)
    : QWidget(window)
    , m_size(size)
    , m_style(std::move(style))
    , m_extent(size.initial)
    , m_content(content)
{
    setObjectName(u"bottomSheet"_qs);
    // Serves Qt's own QWidget::close(); the close() of this class hides the sheet and calls
    // deleteLater() instead.
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    const ColorScheme &scheme = currentScheme();

    m_panel = new QFrame(this);
    m_panel->setObjectName(u"bottomSheetPanel"_qs);
    m_panel->setStyleSheet(u"QFrame#bottomSheetPanel { background-color: %1; border-top-left-radius: %2px;"
                           " border-top-right-radius: %2px; }"_qs.arg(cssColor(scheme.surfaceContainerLow))
                               .arg(m_style.cornerRadius));
    auto *column = new QVBoxLayout(m_panel);
    // Without a handle, 8 pixels keep the content off the rounded top edge; with one, the handle's
    // own height does that.
    column->setContentsMargins(0, size.dragHandle ? 0 : 8, 0, 0);
    column->setSpacing(0);
    if (size.dragHandle) {
        m_handle = new QWidget(m_panel);
        m_handle->setObjectName(u"dragHandle"_qs);
        m_handle->setFixedHeight(22);
        m_handle->setCursor(Qt::SizeVerCursor);
        // The handle is a plain QWidget: its dragging and its painting are both done in
        // eventFilter.
        m_handle->installEventFilter(this);
        column->addWidget(m_handle);
    }
    content->setParent(m_panel);
    column->addWidget(content, 1);

    m_panel->installEventFilter(this);
    // A child widget is not resized along with its parent, so the sheet watches the window to keep
    // covering it.
    if (window)
        window->installEventFilter(this);
    place();
}

void BottomSheet::setExtent(qreal extent)
{
    m_extent = qBound(m_size.min, extent, m_size.max);
    place();
}

void BottomSheet::close()
{
    if (m_closing)
        return;
    // Set before the signal, so that a slot calling close() again does nothing and closed() is
    // emitted once. The sheet still exists while the slots run, since deleteLater() waits for the
    // event loop.
    m_closing = true;
    hide();
    emit closed();
    deleteLater();
}

void BottomSheet::place()
{
    QWidget *host = parentWidget();
    if (!host)
        return;
    setGeometry(host->rect());
    // In a window of 1000 by 800 with a share of 0.5, the panel is 640 wide and 400 high, at x 180
    // and y 400.
    const int width = m_style.fullWidth ? host->width() : qMin(host->width(), kMaxSheetWidth);
    const int maxHeight = int(host->height() * m_size.max);
    int height = int(host->height() * m_extent);
    // The content's height replaces the share, so m_extent has no effect on the height here;
    // m_size.max still caps it. Wrapped text needs more height in a narrow panel, hence the
    // question for the height at this width.
    if (m_size.fitContent) {
        const QLayout *layout = m_panel->layout();
        const int wanted = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width)
                                                       : layout->totalSizeHint().height();
        height = qMin(wanted, maxHeight);
    }
    const QRect place((host->width() - width) / 2, host->height() - height, width, height);
    if (m_slide && m_slide->state() == QAbstractAnimation::Running) {
        // Placed anew while it rises (its content grew): it rises to the
        // new place, from where it is now.
        m_slide->setEndValue(place.topLeft());
        // The animation moves the position alone, so the new size has to be applied directly.
        m_panel->resize(place.size());
        return;
    }
    m_panel->setGeometry(place);
}

bool BottomSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        place();
    } else if (watched == m_handle) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            m_dragging = true;
            m_dragStartY = mouse->globalPosition().toPoint().y();
            m_dragStartExtent = m_extent;
            return true;
        }
        case QEvent::MouseMove:
            if (m_dragging && parentWidget() && parentWidget()->height() > 0) {
                auto *mouse = static_cast<QMouseEvent *>(event);
                const int dy = mouse->globalPosition().toPoint().y() - m_dragStartY;
                // Measured from the press and not from the last move, so clamping adds up no
                // error. In a window 800 high, 80 pixels down from a share of 0.5 gives 0.4. With
                // a least share of 0.3, the sheet begins to close below 0.25, so a slight
                // overshoot does not dismiss it.
                const qreal extent = m_dragStartExtent - qreal(dy) / parentWidget()->height();
                if (extent < m_size.min - 0.05) {
                    // Dragged away: it stays at its least share while the
                    // user is asked about what they typed into it.
                    m_dragging = false;
                    setExtent(m_size.min);
                    closeAfterAskingAboutWork(this, [this] { close(); });
                } else {
                    m_extent = qBound(m_size.min, extent, m_size.max);
                    place();
                }
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            m_dragging = false;
            return true;
        case QEvent::Paint: {
            QPainter painter(m_handle);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(currentScheme().onSurfaceVariant);
            painter.setOpacity(0.4);
            // The grip is 4 high and starts at 9, which centres it in the handle's height of 22.
            painter.drawRoundedRect(QRectF((m_handle->width() - 32) / 2.0, 9, 32, 4), 2, 2);
            return true;
        }
        default:
            break;
        }
    } else if (watched == m_panel && event->type() == QEvent::LayoutRequest && m_size.fitContent) {
        // Placed anew in the same pass of layouts, once the panel's own
        // request is done (so that whatever lays out the window, the sheet
        // comes with it at its content's new height, never a frame later).
        QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
    }
    return QWidget::eventFilter(watched, event);
}

bool BottomSheet::event(QEvent *event)
{
    // Receives the request that eventFilter posts after one of the panel's.
    if (event->type() == QEvent::LayoutRequest && m_size.fitContent)
        place();
    return QWidget::event(event);
}

void BottomSheet::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // A scrim given by the style keeps its own opacity; the theme's colour is thinned to 32
    // percent.
    QColor scrim = m_style.scrim.value_or(currentScheme().scrim);
    if (!m_style.scrim)
        scrim.setAlphaF(0.32);
    painter.fillRect(rect(), scrim);
}

namespace {

constexpr const char *kNavigationEntry = "halvoNavigationEntry";

// The navigation entry of the sheet's window at `global`, under the sheet.
QAbstractButton *navigationEntryAt(const QWidget *sheet, QPoint global)
{
    // The sheet covers the entries, so they get no click themselves and are found by position.
    const QWidget *window = sheet->window();
    for (QAbstractButton *entry : window->findChildren<QAbstractButton *>()) {
        if (entry->property(kNavigationEntry).toBool() && entry->isVisible() && entry->isEnabled()
            && entry->rect().contains(entry->mapFromGlobal(global)))
            return entry;
    }
    return nullptr;
}

} // namespace

void markAsNavigationEntry(QWidget *entry)
{
    if (entry)
        entry->setProperty(kNavigationEntry, true);
}

void BottomSheet::mousePressEvent(QMouseEvent *event)
{
    if (!m_panel->geometry().contains(event->position().toPoint())) {
        // A click on a navigation entry that asked first opens it once the
        // user dropped the work: the click meant to go there.
        const bool asks = holdsUserWork(this);
        // Copied now, because the answer may come long after this event is gone.
        const QPoint global = event->globalPosition().toPoint();
        closeAfterAskingAboutWork(this, [self = QPointer<BottomSheet>(this), asks, global] {
            if (!self)
                return;
            // Looked up at the time of the answer, since the entries may have changed while the
            // question was open. Where nothing was asked, the click just closes the sheet.
            QPointer<QAbstractButton> entry = asks ? navigationEntryAt(self, global) : nullptr;
            self->close();
            if (entry)
                entry->click();
        });
    }
    // Accepted inside the panel as well, so that a click on an empty part of it does not pass to
    // the window beneath.
    event->accept();
}

void BottomSheet::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        // What the user typed into the sheet goes only when they say so.
        closeAfterAskingAboutWork(this, [this] { close(); });
        return;
    }
    QWidget::keyPressEvent(event);
}

void BottomSheetClosed::await_suspend(std::coroutine_handle<> waiting)
{
    // Both connections share this flag: close() emits closed() and the later deletion emits
    // destroyed(), yet a coroutine handle may be resumed once only.
    auto resumed = std::make_shared<bool>(false);
    auto resume = [waiting, resumed] {
        if (*resumed)
            return;
        *resumed = true;
        // Queued, so the coroutine continues from the event loop after close() has returned, not
        // in the middle of the signal. The flag is already set by then, so a deletion in between
        // does not resume it a second time.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [waiting] { waiting.resume(); },
                                  Qt::QueuedConnection);
    };
    QObject::connect(sheet, &BottomSheet::closed, resume);
    // Gone without closing (with its window, or with the application it
    // belongs to): at once, since no event loop may run any more (a window
    // deleted after the application's loop ended).
    QObject::connect(sheet, &QObject::destroyed, [waiting, resumed] {
        if (*resumed)
            return;
        *resumed = true;
        waiting.resume();
    });
}

} // namespace halvo_pluggable_ui
