#include "halvo_pluggable_ui/views/kit/dialog_awaiter.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QHash>
#include <QLayout>
#include <QMessageBox>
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
    // Where the frame stands: moved by the shift, whole on its screen, also
    // where the anchor kept its place and the dialog grew down past the
    // screen's end.
    const int shift = anchor->mapToGlobal(QPoint(0, 0)).y() - before;
    int top = window->y() - shift;
    if (const QScreen *screen = window->screen()) {
        const QRect room = screen->availableGeometry();
        top = std::max(room.top(), std::min(top, room.bottom() + 1 - window->frameGeometry().height()));
    }
    if (top != window->y())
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

namespace {

constexpr char kScrolledContent[] = "dialogContent";

// Puts what `dialog` lays out in a scroll area that fills it, but for a
// button box at the end of its column: that stays under the area, in view.
// The widgets keep their order for the keyboard.
void scrollContentOf(QDialog *dialog)
{
    QLayout *column = dialog->layout();
    QWidget *buttons = nullptr;
    if (qobject_cast<QBoxLayout *>(column)) {
        for (int at = column->count() - 1; at >= 0; --at) {
            QLayoutItem *item = column->itemAt(at);
            if (item->spacerItem())
                continue;
            buttons = qobject_cast<QDialogButtonBox *>(item->widget());
            break;
        }
    }
    const QMargins margins = column->contentsMargins();
    if (buttons) {
        column->removeWidget(buttons);
        column->setContentsMargins(margins.left(), margins.top(), margins.right(), 0);
    }
    // Made in the dialog, so that its widgets keep their place in the
    // dialog's focus chain as they move into it.
    dialog->setProperty(kScrolledContent, true);
    auto *content = new QWidget(dialog);
    content->setObjectName(QString::fromLatin1(kScrolledContent));
    content->setLayout(column);
    auto *area = new QScrollArea(dialog);
    area->setObjectName(u"dialogContentScroll"_qs);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(content);
    auto *outer = new QVBoxLayout(dialog);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(area, 1);
    if (buttons) {
        auto *row = new QVBoxLayout;
        row->setContentsMargins(margins.left(), std::max(column->spacing(), 8), margins.right(), margins.bottom());
        row->addWidget(buttons);
        outer->addLayout(row);
    }
    area->show();
}

// Where the focus stood as a dialog opened: the widget and its ancestors,
// nearest first.
using FocusPath = QList<QPointer<QWidget>>;

// A dialog that closes gives the window it stood over back its activation
// and its focus where it was: to the widget that had it as the dialog
// opened, else (that widget gone or hidden meanwhile) to its nearest
// ancestor still shown that takes the focus (the list it stood in), so that
// keys such as Escape reach the page.
void giveBackFocus(QWidget *over, const FocusPath &path)
{
    if (!over || !over->isVisible())
        return;
    // Another dialog opened over it since has it.
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top != over && top->isVisible() && qobject_cast<QDialog *>(top) && top->parentWidget()
            && top->parentWidget()->window() == over)
            return;
    }
    QWidget *active = QApplication::activeWindow();
    // Nothing active, or the window behind the one the dialog stood over.
    if (!active || (active != over && active->isAncestorOf(over)))
        over->activateWindow();
    if (over->focusWidget())
        return;
    for (const QPointer<QWidget> &widget : path) {
        if (widget && widget->isVisible() && widget->isEnabled() && widget->window() == over
            && widget->focusPolicy() != Qt::NoFocus) {
            widget->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

// Checks each dialog as it shows and as its layout asks again (once per
// turn of the event loop), and gives the focus back as it closes.
class DialogOnScreen final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::Show && type != QEvent::LayoutRequest && type != QEvent::Hide)
            return false;
        auto *dialog = qobject_cast<QDialog *>(watched);
        if (!dialog || !dialog->isWindow())
            return false;
        if (type == QEvent::Hide) {
            if (!event->spontaneous())
                closed(dialog);
            return false;
        }
        if (!dialog->isVisible())
            return false;
        if (type == QEvent::Show) {
            if (!event->spontaneous())
                opened(dialog);
            keepDialogOnScreen(dialog, true);
            return false;
        }
        if (m_queued.contains(dialog))
            return false;
        m_queued.append(dialog);
        QMetaObject::invokeMethod(
            this,
            [this, dialog = QPointer<QDialog>(dialog)] {
                m_queued.removeAll(dialog);
                m_queued.removeAll(nullptr);
                if (dialog && dialog->isVisible())
                    keepDialogOnScreen(dialog, false);
            },
            Qt::QueuedConnection);
        return false;
    }

private:
    void opened(QDialog *dialog)
    {
        FocusPath path;
        for (QWidget *at = QApplication::focusWidget(); at && !dialog->isAncestorOf(at) && at != dialog;
             at = at->isWindow() ? nullptr : at->parentWidget())
            path << at;
        if (!m_focusBefore.contains(dialog))
            connect(dialog, &QObject::destroyed, this, [this, dialog] { m_focusBefore.remove(dialog); });
        m_focusBefore.insert(dialog, path);
    }

    void closed(QDialog *dialog)
    {
        QWidget *over = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
        const FocusPath path = m_focusBefore.take(dialog);
        if (!over)
            return;
        // Once the dialog has gone as far as it goes (a modal one has let
        // its window go).
        QMetaObject::invokeMethod(
            this, [over = QPointer<QWidget>(over), path] { giveBackFocus(over, path); }, Qt::QueuedConnection);
    }

    QList<QPointer<QDialog>> m_queued;
    QHash<const QDialog *, FocusPath> m_focusBefore;
};

void keepDialogsOfApplicationOnScreen()
{
    QCoreApplication *application = QCoreApplication::instance();
    application->installEventFilter(new DialogOnScreen(application));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(keepDialogsOfApplicationOnScreen)

void keepDialogOnScreen(QDialog *dialog, bool opening)
{
    QLayout *layout = dialog->layout();
    // A message box sizes itself to its text as it shows.
    if (!layout || qobject_cast<QMessageBox *>(dialog)
        || (dialog->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        return;
    const QScreen *screen = opening ? nullptr : dialog->screen();
    if (!opening && !screen)
        return;
    // Opening: the first size's room; shown: the screen's whole free area.
    const QSize frame = dialog->frameGeometry().size() - dialog->size();
    const QSize room = opening ? roomOnScreen(dialog) : screen->availableGeometry().size() - frame;
    if (!room.isValid() || room.width() >= QWIDGETSIZE_MAX)
        return;
    const QSize least = layout->totalMinimumSize();
    if (least.height() > room.height() && !dialog->property(kScrolledContent).toBool()) {
        scrollContentOf(dialog);
        layout = dialog->layout();
        layout->activate();
    }
    const QSize size = dialog->size().boundedTo(room).expandedTo(dialog->minimumSize());
    if (size != dialog->size())
        dialog->resize(size);
    if (opening)
        return;
    // Whole on its screen: its frame within the free area.
    const QRect free = screen->availableGeometry();
    const QRect stands = dialog->frameGeometry();
    QPoint at = stands.topLeft();
    at.setX(std::max(free.left(), std::min(at.x(), free.right() + 1 - stands.width())));
    at.setY(std::max(free.top(), std::min(at.y(), free.bottom() + 1 - stands.height())));
    if (at != stands.topLeft())
        dialog->move(at);
}

} // namespace halvo_pluggable_ui
