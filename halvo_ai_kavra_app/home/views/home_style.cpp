/*
 * Shared helpers for the home pages: small labels and headings, a spinner, centring, a scrolling
 * page body and navigation from inside a widget. They keep no state; the widgets they create
 * belong to the parent or page passed in.
 */
#include "halvo_ai_kavra_app/home/views/home_style.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"

#include "halvo_pluggable_ui/views/kit/readable_measure.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/shell/pluggable_app.h"
#include "halvo_pluggable_ui/views/shell/shell_style.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include "halvo_pluggable_ui/views/kit/progress_ring.h"

namespace halvo_ai_kavra_app {

// Climbs from the widget itself to the nearest enclosing PluggableApp and pushes there. With no
// such ancestor, or a null widget, nothing happens.
void pushRouteFrom(QWidget *widget, const QString &route)
{
    for (QWidget *current = widget; current; current = current->parentWidget()) {
        if (auto *app = qobject_cast<halvo_pluggable_ui::PluggableApp *>(current)) {
            app->router().push(route);
            return;
        }
    }
}

QLabel *homeSmallLabel(const QString &text, const QColor &color, QWidget *parent, bool wrap)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

QLabel *homeGroupHeading(const QString &text, QWidget *parent)
{
    auto *label = homeSmallLabel(text.toUpper(), halvo_pluggable_ui::shellScheme().outline, parent);
    QFont font = label->font();
    font.setWeight(QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    label->setFont(font);
    return label;
}

// Widgets are deleted at once, not deferred, so this must not run from a handler of a widget being
// removed. Spacers have no widget, and deleting null is harmless.
void clearHomeLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

void addHomeCentered(QBoxLayout *column, QWidget *widget)
{
    column->addStretch(1);
    column->addWidget(widget, 0, halvo_pluggable_ui::centringOf(widget));
    column->addStretch(1);
}

QWidget *homeSpinner(QWidget *parent)
{
    auto *ring = new halvo_pluggable_ui::ProgressRing(32, 3.0, parent);
    ring->setValue(std::nullopt);
    return ring;
}

// The page must already have a layout. The body is handed back through the reference and owned by
// the scroll area, directly or inside the readable wrapper.
QVBoxLayout *addHomeScrollBody(QWidget *page, QWidget *&body, const QMargins &margins, bool readable)
{
    auto *scroll = new QScrollArea(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(margins);
    scroll->setWidget(readable ? halvo_pluggable_ui::readableMeasure(body) : body);
    page->layout()->addWidget(scroll);
    return column;
}

// Replaces the colour's alpha instead of multiplying it; 0 is transparent, 1 opaque.
QColor homeTint(QColor color, qreal alpha)
{
    color.setAlphaF(alpha);
    return color;
}

} // namespace halvo_ai_kavra_app
