#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/kit/overlay_owner.h"

#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/css_color.h"
#include "halvo_pluggable_ui/views/kit/floating_place.h"
#include "halvo_pluggable_ui/views/kit/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>

#include <algorithm>

namespace halvo_pluggable_ui {

namespace {
const char *const kObjectName = "messageBar";
const char *const kKeepMessagesClear = "halvoKeepMessagesClear";
constexpr int kMessageMargin = 16;
constexpr int kMessageGap = 8;
} // namespace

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
    connect(m_timer, &QTimer::timeout, this, [this] {
        releaseStrip();
        hide();
        deleteLater();
    });
    window->installEventFilter(this);
}

MessageBar *MessageBar::current(QWidget *anchor)
{
    if (!anchor)
        return nullptr;
    return anchor->window()->findChild<MessageBar *>(QString::fromLatin1(kObjectName), Qt::FindDirectChildrenOnly);
}

MessageBar *MessageBar::show(QWidget *anchor, const QString &text, std::chrono::milliseconds duration)
{
    if (!anchor)
        return nullptr;
    QWidget *window = anchor->window();
    if (MessageBar *old = current(window)) {
        old->setObjectName(QString()); // out of the way of `current` until it is gone
        old->releaseStrip();
        old->hide();
        old->deleteLater();
    }
    auto *bar = new MessageBar(window);
    belongToOverlayOwner(bar, anchor);
    bar->m_label->setText(text);
    bar->place();
    bar->QWidget::show();
    bar->raise();
    bar->m_timer->start(duration);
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

QString MessageBar::text() const
{
    return m_label->text();
}

void MessageBar::setColors(const QColor &background, const QColor &text)
{
    setStyleSheet(u"QWidget#messageBar { background-color: %1; border-radius: 4px; }"
                  " QWidget#messageBar QLabel { color: %2; }"_qs.arg(cssColor(background), cssColor(text)));
}

void MessageBar::place()
{
    QWidget *window = parentWidget();
    if (m_reserved > 0) {
        // Its strip stays until the message goes: the content would jump.
        reserveStrip();
        return;
    }
    const int width = qMin(560, window->width() - 32);
    m_label->setFixedWidth(width - 32);
    adjustSize();
    setFixedWidth(width);
    adjustSize();
    // Where the controls of the window stand as they are shown, and the
    // bars marked to be kept clear.
    QList<QRect> bars;
    for (QWidget *bar : window->findChildren<QWidget *>()) {
        if (bar != this && bar->property(kKeepMessagesClear).toBool() && bar->isVisibleTo(window))
            bars.append(QRect(bar->mapTo(window, QPoint(0, 0)), bar->size()));
    }
    const QList<QRect> controls = controlRectsUnder(window) + bars;
    const auto covers = [&controls](const QRect &area) {
        return std::any_of(controls.cbegin(), controls.cend(), [&area](const QRect &c) { return c.intersects(area); });
    };
    // The bottom of the window, in the middle, else at either side; else
    // the same just above the lowest control in the way, and so up.
    const int lefts[] = {(window->width() - width) / 2, window->width() - width - kMessageMargin, kMessageMargin};
    int bottom = window->height() - kMessageMargin - 1;
    while (bottom - height() >= 0) {
        int nextBottom = -1;
        for (const int left : lefts) {
            const QRect area(left, bottom - height() + 1, width, height());
            if (!covers(area)) {
                move(area.topLeft());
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
    // No free place: the window gives the message a strip of its own at its
    // bottom, its content laid out above it, for as long as it shows.
    reserveStrip();
}

void MessageBar::reserveStrip()
{
    QWidget *window = parentWidget();
    const int strip = height() + 2 * kMessageMargin;
    if (m_reserved != strip) {
        QMargins margins = window->contentsMargins();
        margins.setBottom(margins.bottom() - m_reserved + strip);
        m_reserved = strip;
        window->setContentsMargins(margins);
    }
    move((window->width() - width()) / 2, window->height() - kMessageMargin - height());
}

void MessageBar::releaseStrip()
{
    QWidget *window = parentWidget();
    // A message that goes is placed no more: giving its strip back lays the
    // window out anew, which would place it again.
    if (window)
        window->removeEventFilter(this);
    // A window that is going has dropped its layout first: nothing to give
    // back then.
    if (m_reserved == 0 || !window || !window->layout())
        return;
    QMargins margins = window->contentsMargins();
    margins.setBottom(margins.bottom() - m_reserved);
    m_reserved = 0;
    window->setContentsMargins(margins);
}

MessageBar::~MessageBar()
{
    releaseStrip();
}

bool MessageBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

} // namespace halvo_pluggable_ui
