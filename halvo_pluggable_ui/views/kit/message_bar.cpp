#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/kit/overlay_owner.h"

#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/css_color.h"
#include "halvo_pluggable_ui/views/kit/floating_place.h"
#include "halvo_pluggable_ui/views/kit/screen_language.h"
#include "halvo_pluggable_ui/views/kit/state_marks.h"
#include "halvo_pluggable_ui/views/kit/theme.h"

#include <QCursor>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace halvo_pluggable_ui {

namespace {
const char *const kObjectName = "messageBar";
const char *const kKeepMessagesClear = "halvoKeepMessagesClear";
constexpr int kMessageMargin = 16;
constexpr int kMessageGap = 8;
// The narrowest a message gets before it lies over controls.
constexpr int kNarrowestBar = 280;
// Marks a page's room that its messages stand in.
constexpr const char *kMessageAreaProperty = "halvoMessageArea";
// How often a shown message looks whether the page put a control under it.
constexpr std::chrono::milliseconds kWatchInterval{250};
} // namespace

// The page `anchor` is part of: the outermost of its ancestors that a
// stack shows in turn with others (the pages of the shell's room, a page
// pushed over the shell, a step of a dialog), no higher than the nearest
// room of pages it stands in. Null where nothing shows it in turn: its
// message shows with the window.
QWidget *pageOf(QWidget *anchor)
{
    QWidget *page = nullptr;
    QWidget *window = anchor ? anchor->window() : nullptr;
    for (QWidget *w = anchor; w && w != window && !w->property(kMessageAreaProperty).toBool(); w = w->parentWidget()) {
        if (qobject_cast<QStackedWidget *>(w->parentWidget()))
            page = w;
    }
    return page;
}

void keepMessagesClear(QWidget *bar)
{
    bar->setProperty(kKeepMessagesClear, true);
}

MessageBar::MessageBar(QWidget *window)
    : QWidget(window)
{
    setObjectName(QString::fromLatin1(kObjectName));
    setAttribute(Qt::WA_StyledBackground, true);
    setAccessibleName(u"Meldung"_qs);
    const ColorScheme &scheme = colorSchemeFor(preferredThemeMode());
    setStyleSheet(u"QWidget#messageBar { background-color: %1; border-radius: 4px; }"
                  " QWidget#messageBar QLabel { color: %2; }"_qs.arg(cssColor(scheme.inverseSurface),
                                                                    cssColor(scheme.inverseOnSurface)));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    m_label = new QLabel(this);
    m_label->setObjectName(u"messageBarText"_qs);
    m_label->setWordWrap(true);
    m_label->setTextFormat(Qt::PlainText);
    row->addWidget(m_label);
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &MessageBar::dismiss);
    m_watch = new QTimer(this);
    m_watch->setInterval(kWatchInterval);
    connect(m_watch, &QTimer::timeout, this, &MessageBar::keepClear);
    window->installEventFilter(this);
}

MessageBar *MessageBar::current(QWidget *anchor)
{
    if (!anchor)
        return nullptr;
    const QList<MessageBar *> bars =
        anchor->window()->findChildren<MessageBar *>(QString::fromLatin1(kObjectName), Qt::FindDirectChildrenOnly);
    QWidget *page = pageOf(anchor);
    for (MessageBar *bar : bars) {
        if (bar->m_page == page)
            return bar;
    }
    // Asked of the window or of what is part of no page: the one it shows.
    if (!page) {
        for (MessageBar *bar : bars) {
            if (!bar->m_awayWithPage)
                return bar;
        }
    }
    return nullptr;
}

MessageBar *MessageBar::show(QWidget *anchor, const QString &text, std::chrono::milliseconds duration)
{
    if (!anchor)
        return nullptr;
    QWidget *window = anchor->window();
    // A new message takes the place of its page's; another page's stays
    // with that page.
    QWidget *page = pageOf(anchor);
    for (MessageBar *old :
         window->findChildren<MessageBar *>(QString::fromLatin1(kObjectName), Qt::FindDirectChildrenOnly)) {
        if (old->m_page == page)
            old->dismiss();
    }
    auto *bar = new MessageBar(window);
    belongToOverlayOwner(bar, anchor);
    if (page) {
        // It shows with its page and comes back with it, never over another
        // page, and goes when its page goes.
        bar->m_page = page;
        bar->setProperty("messagePage", QVariant::fromValue<QObject *>(page));
        page->installEventFilter(bar);
        connect(page, &QObject::destroyed, bar, &MessageBar::dismiss);
    }
    // Its words are those of the page it was said on, not of the window.
    setPageLanguage(bar, pageLanguage(anchor));
    for (QWidget *w = anchor; w && w != window; w = w->parentWidget()) {
        if (w->property(kMessageAreaProperty).toBool()) {
            bar->m_area = w;
            // Named for the layout audit, which checks that it stands there.
            bar->setProperty("messageArea", QVariant::fromValue<QObject *>(w));
            w->installEventFilter(bar);
            break;
        }
    }
    bar->m_label->setText(text);
    bar->place();
    bar->m_awayWithPage = page && !page->isVisible();
    bar->setVisible(!bar->m_awayWithPage);
    bar->raise();
    bar->m_timer->start(duration);
    bar->m_watch->start();
    return bar;
}

MessageBar *MessageBar::show(QWidget *anchor, const QString &text, const QColor &background,
                             std::chrono::milliseconds duration)
{
    MessageBar *bar = show(anchor, text, duration);
    if (bar && background.isValid()) {
        bar->setStyleSheet(u"QWidget#messageBar { background-color: %1; border-radius: 4px; }"
                           " QWidget#messageBar QLabel { color: #FFFFFF; }"_qs.arg(cssColor(background)));
    }
    return bar;
}

MessageBar *MessageBar::showFailure(QWidget *anchor, const QString &text, const QColor &background)
{
    MessageBar *bar = show(anchor, text);
    if (!bar)
        return nullptr;
    bar->m_timer->stop();
    const ColorScheme &scheme = colorSchemeFor(preferredThemeMode());
    bar->setColors(background.isValid() ? background : scheme.error, Qt::white);
    markAsFailureDisplay(bar);
    auto *close = new QToolButton(bar);
    close->setObjectName(u"messageBarClose"_qs);
    close->setText(u"\u2715"_qs);
    close->setAutoRaise(true);
    close->setCursor(Qt::PointingHandCursor);
    const QString closeWord = inScreenLanguage(anchor, u"Schließen"_qs, u"Close"_qs);
    close->setAccessibleName(closeWord);
    close->setToolTip(closeWord);
    close->setStyleSheet(u"QToolButton { color: #FFFFFF; border: none; padding: 2px 6px; }"_qs);
    static_cast<QHBoxLayout *>(bar->layout())->addWidget(close, 0, Qt::AlignTop);
    bar->m_close = close;
    connect(close, &QToolButton::clicked, bar, &MessageBar::dismiss);
    // Placed anew with the button beside its words.
    bar->place();
    return bar;
}

QString MessageBar::text() const
{
    return m_label->text();
}

void MessageBar::setColors(const QColor &background, const QColor &text)
{
    setStyleSheet(u"QWidget#messageBar { background-color: %1; border-radius: 4px; }"
                  " QWidget#messageBar QLabel { color: %2; }"_qs.arg(cssColor(background), cssColor(text)));
}

void MessageBar::setBarWidth(int width)
{
    const int closeRoom = m_close ? m_close->sizeHint().width() + layout()->spacing() : 0;
    m_label->setFixedWidth(width - 32 - closeRoom);
    adjustSize();
    setFixedWidth(width);
    adjustSize();
}

QList<QRect> MessageBar::obstacles() const
{
    QWidget *window = parentWidget();
    // Where the controls of the window stand as they are shown, the bars
    // marked to be kept clear and the other messages (failures shown).
    QList<QRect> bars;
    for (QWidget *bar : window->findChildren<QWidget *>()) {
        if (bar != this
            && (bar->property(kKeepMessagesClear).toBool() || isFailureDisplay(bar)
                || qobject_cast<MessageBar *>(bar))
            && bar->isVisibleTo(window))
            bars.append(QRect(bar->mapTo(window, QPoint(0, 0)), bar->size()));
    }
    QList<QRect> controls = controlRectsUnder(window);
    // Its own close button is in nobody's way.
    if (m_close) {
        const QRect own(m_close->mapTo(window, QPoint(0, 0)), m_close->size());
        controls.removeIf([&own](const QRect &control) { return own.contains(control); });
    }
    return controls + bars;
}

void MessageBar::keepClear()
{
    if (m_overControls || !isVisible() || m_awayWithPage)
        return;
    const QList<QRect> controls = obstacles();
    const QRect own = geometry();
    if (std::any_of(controls.cbegin(), controls.cend(), [&own](const QRect &c) { return c.intersects(own); }))
        place();
}

QRect MessageBar::room() const
{
    QWidget *window = parentWidget();
    if (m_area && m_area->isVisible()) {
        // The page's columns, from the window's top (the bar over the page,
        // whose title is room for a message) to the page's foot; however
        // narrow, never beside it over the rail or the chat.
        const QRect page(m_area->mapTo(window, QPoint(0, 0)), m_area->size());
        return QRect(QPoint(page.left(), 0), page.bottomRight()).intersected(window->rect());
    }
    return window->rect();
}

void MessageBar::place()
{
    QWidget *window = parentWidget();
    const QRect room = this->room();
    const QList<QRect> controls = obstacles();
    const auto covers = [&controls](const QRect &area) {
        return std::any_of(controls.cbegin(), controls.cend(), [&area](const QRect &c) { return c.intersects(area); });
    };
    const int full = std::clamp(room.width() - 32, kNarrowestBar / 2, 560);
    QList<int> widths{full};
    for (const int narrower : {400, kNarrowestBar}) {
        if (narrower < widths.last())
            widths.append(narrower);
    }
    for (const int width : std::as_const(widths)) {
        setBarWidth(width);
        // The bottom of its room, in the middle, else at either side; else
        // the same just above the lowest control in the way, and so up.
        const int lefts[] = {room.left() + (room.width() - width) / 2, room.right() + 1 - width - kMessageMargin,
                             room.left() + kMessageMargin};
        int bottom = room.bottom() - kMessageMargin;
        while (bottom - height() >= room.top()) {
            int nextBottom = -1;
            for (const int left : lefts) {
                const QRect area(left, bottom - height() + 1, width, height());
                if (!covers(area)) {
                    placeAt(area.topLeft(), false);
                    return;
                }
                for (const QRect &control : std::as_const(controls)) {
                    if (control.intersects(area))
                        nextBottom = std::max(nextBottom, control.top() - kMessageGap);
                }
            }
            if (nextBottom < 0 || nextBottom >= bottom)
                break;
            bottom = nextBottom;
        }
        // Else any free room nearest to the bottom's middle: the title of
        // the page's bar, an empty part of the page.
        const QRect preferred(lefts[0], room.bottom() + 1 - kMessageMargin - height(), width, height());
        const QRect free = freePlaceNear(preferred, room, controls);
        if (!covers(free)) {
            placeAt(free.topLeft(), false);
            return;
        }
    }
    // No free place: the message lies over the controls, never moving
    // them. It takes the place that covers least of them and not the
    // pointer, and gives way once the pointer comes onto it.
    setBarWidth(full);
    const QPoint pointer = window->mapFromGlobal(QCursor::pos());
    const QPoint origin(room.left() + (room.width() - full) / 2, room.bottom() + 1 - kMessageMargin - height());
    QPoint best = origin;
    qint64 bestCovered = -1;
    qint64 bestDistance = 0;
    for (int y = room.top() + kMessageMargin; y + height() <= room.bottom() + 1 - kMessageMargin; y += kMessageGap) {
        for (int x = room.left() + kMessageMargin; x + full <= room.right() + 1 - kMessageMargin; x += kMessageGap) {
            const QRect area(x, y, full, height());
            if (area.adjusted(-kMessageMargin, -kMessageMargin, kMessageMargin, kMessageMargin).contains(pointer))
                continue;
            qint64 covered = 0;
            for (const QRect &control : std::as_const(controls)) {
                const QRect part = control.intersected(area);
                covered += qint64(part.width()) * part.height();
            }
            const QPoint d = area.topLeft() - origin;
            const qint64 distance = qint64(d.x()) * d.x() + qint64(d.y()) * d.y();
            if (bestCovered < 0 || covered < bestCovered || (covered == bestCovered && distance < bestDistance)) {
                best = area.topLeft();
                bestCovered = covered;
                bestDistance = distance;
            }
        }
    }
    placeAt(best, true);
}

void MessageBar::placeAt(const QPoint &topLeft, bool overControls)
{
    move(topLeft);
    m_overControls = overControls;
}

bool MessageBar::event(QEvent *event)
{
    // Lying over controls, it makes way for the pointer that comes to them.
    if (event->type() == QEvent::Enter && m_overControls)
        dismiss();
    return QWidget::event(event);
}

void MessageBar::dismiss()
{
    // A message that goes is placed no more.
    if (QWidget *window = parentWidget())
        window->removeEventFilter(this);
    if (m_area)
        m_area->removeEventFilter(this);
    if (m_page)
        m_page->removeEventFilter(this);
    m_awayWithPage = false;
    setObjectName(QString()); // out of the way of `current` until it is gone
    hide();
    deleteLater();
}

bool MessageBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    // The page's room moves or changes with the dividers beside it.
    if (watched == m_area && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        place();
    // It goes away with its page and comes back with it, placed anew on
    // the page as it is then.
    if (watched == m_page && event->type() == QEvent::Hide && isVisibleTo(parentWidget())) {
        m_awayWithPage = true;
        hide();
    } else if (watched == m_page && event->type() == QEvent::Show && m_awayWithPage) {
        m_awayWithPage = false;
        place();
        QWidget::show();
        raise();
    }
    return QWidget::eventFilter(watched, event);
}

void markAsMessageArea(QWidget *area)
{
    if (area)
        area->setProperty(kMessageAreaProperty, true);
}

} // namespace halvo_pluggable_ui
