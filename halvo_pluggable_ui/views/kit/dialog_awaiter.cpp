#include "halvo_pluggable_ui/views/kit/dialog_awaiter.h"

#include <QCoreApplication>
#include <QLayout>
#include <QPointer>
#include <QScreen>

#include <algorithm>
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

void fitWindowHeightSoon(QWidget *inside)
{
    if (!inside)
        return;
    QMetaObject::invokeMethod(
        inside,
        [inside] {
            QWidget *window = inside->window();
            QLayout *layout = window->layout();
            if (!layout || (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
                return;
            const int needed = layout->hasHeightForWidth() ? layout->totalHeightForWidth(window->width())
                                                           : layout->totalMinimumSize().height();
            const int most = roomOnScreen(window).height();
            if (needed > window->height() && window->height() < most)
                window->resize(window->width(), std::min(needed, most));
        },
        Qt::QueuedConnection);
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
