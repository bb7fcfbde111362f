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

void showHoldingPlace(QWidget *anchor, const std::function<void()> &show, const QWidget *message)
{
    QWidget *window = anchor ? anchor->window() : nullptr;
    if (!window || !window->isVisible() || !anchor->isVisible() || !qobject_cast<QDialog *>(window)
        || (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) {
        show();
        return;
    }
    const int before = anchor->mapToGlobal(QPoint(0, 0)).y();
    const int inWindowBefore = anchor->mapTo(window, QPoint(0, 0)).y();
    // Where each part above a message under the anchor stands in the dialog.
    const auto placesAbove = [&] {
        QList<QRect> places;
        if (!message)
            return places;
        const int top = message->mapTo(window, QPoint(0, 0)).y();
        for (const QWidget *part : window->findChildren<QWidget *>()) {
            if (part->isVisible() && part != message && !message->isAncestorOf(part)
                && part->mapTo(window, QPoint(0, 0)).y() < top)
                places << QRect(part->mapTo(window, QPoint(0, 0)), part->size());
        }
        return places;
    };
    const QList<QRect> aboveBefore = placesAbove();
    QLayout *layout = window->layout();
    // What the layout asks for at the window's width: its parts' preferred
    // heights, with or without a part whose height follows its width.
    const auto needed = [&] {
        layout->activate();
        return layout->hasHeightForWidth() ? layout->totalHeightForWidth(window->width())
                                           : layout->totalSizeHint().height();
    };
    const int neededBefore = layout ? needed() : 0;
    show();
    if (layout) {
        // A message may take the whole height of the screen: the dialog
        // stays whole on it.
        const QScreen *screen = window->screen();
        const int frame = window->frameGeometry().height() - window->height();
        const int most = screen ? screen->availableGeometry().height() - frame : roomOnScreen(window).height();
        const auto growBy = [&](int more) {
            const int height = std::clamp(window->height() + more, window->minimumHeight(), std::max(most, window->height()));
            if (height != window->height())
                window->resize(window->width(), height);
            layout->activate();
        };
        // The dialog grows by what its layout needs more, whatever room it
        // had to spare: what the spare room gave each part stays as it was.
        if (const int more = needed() - neededBefore; more > 0)
            growBy(more);
        if (message && message->mapTo(window, QPoint(0, 0)).y() > inWindowBefore) {
            // The message stands under the anchor: the anchor and all above
            // it keep their place in the window, also where the spare room
            // was shared out anew and a part gained or lost a pixel by it.
            for (int round = 0; round < 3; ++round) {
                const int moved = anchor->mapTo(window, QPoint(0, 0)).y() - inWindowBefore;
                if (moved == 0)
                    break;
                growBy(-moved);
            }
            // Spare room shared out anew may give a part above a pixel that
            // another loses: the nearest height where each stands as before.
            if (placesAbove() != aboveBefore) {
                const int held = window->height();
                for (const int step : {1, -1, 2, -2, 3, -3}) {
                    growBy(held + step - window->height());
                    if (placesAbove() == aboveBefore)
                        break;
                }
                if (placesAbove() != aboveBefore)
                    growBy(held - window->height());
            }
        } else if (const int lost = before - anchor->mapToGlobal(QPoint(0, 0)).y(); lost > 0) {
            // What stands over the anchor gave the shown widget its room (a
            // text area that took the dialog's spare height): it gets it
            // back, the dialog growing by it.
            growBy(lost);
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
