#include "halvo_pluggable_ui/views/kit/dialog_awaiter.h"

#include <QCoreApplication>
#include <QLayout>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>

#include <algorithm>
#include <functional>
#include <memory>

namespace halvo_pluggable_ui {

void DialogFinished::await_suspend(std::coroutine_handle<> waiting)
{
    auto resumed = std::make_shared<bool>(false);
    auto resume = [this, waiting, resumed](std::optional<int> code) {
        if (*resumed)
            return;
        *resumed = true;
        result = code;
        QMetaObject::invokeMethod(QCoreApplication::instance(), [waiting] { waiting.resume(); },
                                  Qt::QueuedConnection);
    };
    QObject::connect(dialog, &QDialog::finished, [resume](int code) { resume(code); });
    QObject::connect(dialog, &QObject::destroyed, [resume] { resume(std::nullopt); });
}

namespace {

// Once what `inside` shows is laid out, its window grows to the height
// `needed` gives it (nothing where it gives none), within its screen's room;
// its width stays.
void growWindowSoon(QWidget *inside, std::function<std::optional<int>(QWidget *window)> needed)
{
    if (!inside)
        return;
    QMetaObject::invokeMethod(
        inside,
        [inside, needed = std::move(needed)] {
            QWidget *window = inside->window();
            if (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
                return;
            const std::optional<int> wanted = needed(window);
            const int most = roomOnScreen(window).height();
            if (!wanted || *wanted <= window->height() || window->height() >= most)
                return;
            const int height = std::min(*wanted, most);
            window->resize(window->width(), height);
            // Placed at its first height, a window that grows down past its
            // screen's end moves up by as much: it stays whole on its screen.
            if (const QScreen *screen = window->screen(); screen && window->isVisible()) {
                const QRect room = screen->availableGeometry();
                const int frameBelow = window->frameGeometry().bottom() - window->geometry().bottom();
                const int bottom = window->geometry().top() + height - 1 + frameBelow;
                if (bottom > room.bottom())
                    window->move(window->x(), std::max(room.top(), window->y() - (bottom - room.bottom())));
            }
        },
        Qt::QueuedConnection);
}

} // namespace

void fitWindowHeightSoon(QWidget *inside)
{
    growWindowSoon(inside, [](QWidget *window) -> std::optional<int> {
        QLayout *layout = window->layout();
        if (!layout)
            return std::nullopt;
        return layout->hasHeightForWidth() ? layout->totalHeightForWidth(window->width())
                                           : layout->totalMinimumSize().height();
    });
}

void showHoldingPlace(QWidget *anchor, const std::function<void()> &show)
{
    QWidget *window = anchor ? anchor->window() : nullptr;
    if (!window || !window->isVisible() || !anchor->isVisible() || !qobject_cast<QDialog *>(window)
        || (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) {
        show();
        return;
    }
    const int before = anchor->mapToGlobal(QPoint(0, 0)).y();
    show();
    if (QLayout *layout = window->layout()) {
        layout->activate();
        const int wanted = layout->hasHeightForWidth() ? layout->totalHeightForWidth(window->width())
                                                       : layout->totalMinimumSize().height();
        const int most = roomOnScreen(window).height();
        if (wanted > window->height() && window->height() < most)
            window->resize(window->width(), std::min(wanted, most));
        layout->activate();
        // What stands over the anchor gave the shown widget its room (a
        // text area that took the dialog's spare height): it gets it back,
        // the dialog growing by it.
        if (const int lost = before - anchor->mapToGlobal(QPoint(0, 0)).y(); lost > 0 && window->height() < most) {
            window->resize(window->width(), std::min(window->height() + lost, most));
            layout->activate();
        }
    }
    const int shift = anchor->mapToGlobal(QPoint(0, 0)).y() - before;
    if (shift == 0)
        return;
    // Where the frame stands: moved by the shift, whole on its screen.
    int top = window->y() - shift;
    if (const QScreen *screen = window->screen()) {
        const QRect room = screen->availableGeometry();
        top = std::max(room.top(), std::min(top, room.bottom() + 1 - window->frameGeometry().height()));
    }
    window->move(window->x(), top);
}

void fitScrolledHeightSoon(QScrollArea *area)
{
    growWindowSoon(area, [area](QWidget *window) -> std::optional<int> {
        const QWidget *content = area->widget();
        if (!content || !area->isVisible())
            return std::nullopt;
        // From the content's own needs: the area's scroll range may not have
        // taken the content's latest text yet.
        const int width = area->viewport()->width();
        const int wanted = content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
        return window->height() + wanted - area->viewport()->height();
    });
}

QSize roomOnScreen(const QWidget *window)
{
    // A window not shown yet stands on the screen of the window it opens
    // over.
    const QWidget *over = window->parentWidget() ? window->parentWidget()->window() : window;
    const QScreen *screen = over->screen();
    if (!screen)
        return {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    const QSize frame = window->isVisible() ? window->frameGeometry().size() - window->size() : QSize(0, 0);
    return screen->availableGeometry().size() * 9 / 10 - frame;
}

void resizeOnScreen(QWidget *window, QSize wanted)
{
    window->resize(wanted.boundedTo(roomOnScreen(window)));
}

} // namespace halvo_pluggable_ui
