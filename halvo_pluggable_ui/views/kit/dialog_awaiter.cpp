#include "halvo_pluggable_ui/views/kit/dialog_awaiter.h"

#include <QCoreApplication>
#include <QLayout>
#include <QPointer>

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
            if (needed > window->height())
                window->resize(window->width(), needed);
        },
        Qt::QueuedConnection);
}

} // namespace halvo_pluggable_ui
