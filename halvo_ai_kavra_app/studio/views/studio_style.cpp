/*
 * Supplies the shared building blocks of the studio's screens: text labels, chips, cards, a
 * spinner, an error view, a fold-out panel and the back navigation. The factories take their
 * colours from the caller or from the shell scheme at the time of the call, while StudioTapArea
 * reads the scheme on each paint. StudioExpandable is put together from the tap area, the elided
 * label and the icon label defined here. A page made with setUpStudioPage() has its back arrow
 * routed to closeStudioPage(), and clearStudioLayout() empties a column so that it can be filled
 * again.
 */
#include "halvo_ai_kavra_app/studio/views/studio_style.h"

#include "halvo_log_views/views/inline_error_view.h"
#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/page_bar.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_pluggable_ui/views/kit/progress_ring.h"
#include "halvo_pluggable_ui/views/shell/pluggable_app.h"
#include "halvo_pluggable_ui/views/shell/shell_style.h"

#include <QAbstractButton>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace halvo_ai_kavra_app::studio {

using halvo_pluggable_ui::MaterialIcon;
using halvo_pluggable_ui::shellScheme;

QColor studioTint(const QColor &color, qreal alpha)
{
    return halvo_pluggable_ui::withAlpha(color, alpha);
}

QFont studioMonoFont(qreal pointSize)
{
    // The desktop's fixed font stands in where the studio's face is missing.
    QFont font = QFontDatabase::families().contains(u"Menlo"_qs) ? QFont(u"Menlo"_qs)
                                                                 : QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(pointSize);
    return font;
}

QLabel *studioSectionHeader(const QString &text, QWidget *parent, qreal spacing)
{
    auto *label = new QLabel(text, parent);
    // QLabel otherwise guesses the format, and text that looks like markup would be rendered
    // instead of shown as written.
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    // Sizes are factors of the label's own font, so they follow the application font: 10 pt
    // becomes 8 pt here.
    font.setPointSizeF(font.pointSizeF() * 0.8);
    font.setWeight(QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    label->setFont(font);
    halvo_pluggable_ui::setTextColor(label, shellScheme().outline);
    return label;
}

namespace {
// A template so that the caller gets back the type it passed in: studioSmallLines() must return an
// ElidedLabel, not just a QLabel.
template<typename Label>
Label *inSmallStyle(Label *label, const QColor &color)
{
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    halvo_pluggable_ui::setTextColor(label, color);
    return label;
}
} // namespace

QLabel *studioSmallLabel(const QString &text, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return inSmallStyle(label, color);
}

halvo_pluggable_ui::ElidedLabel *studioSmallLines(const QString &text, int lines, const QColor &color,
                                                   QWidget *parent)
{
    return inSmallStyle(new halvo_pluggable_ui::ElidedLabel(text, lines, parent), color);
}

QLabel *studioIcon(halvo_pluggable_ui::MaterialIcon icon, const QColor &color, int size, QWidget *parent)
{
    auto *label = new QLabel(halvo_pluggable_ui::materialIconText(icon), parent);
    label->setFont(halvo_pluggable_ui::materialIconFont(size));
    // The box is two pixels larger than the glyph size, so a size of 22 gives a fixed 24 by 24
    // label with the icon centred in it.
    label->setFixedSize(size + 2, size + 2);
    label->setAlignment(Qt::AlignCenter);
    halvo_pluggable_ui::setTextColor(label, color);
    return label;
}

QLabel *studioChip(const QString &text, const QColor &textColor, const QColor &fill, int radius, QWidget *parent,
                   bool bold)
{
    auto *chip = new QLabel(text, parent);
    chip->setTextFormat(Qt::PlainText);
    QFont font = chip->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    if (bold)
        font.setWeight(QFont::DemiBold);
    chip->setFont(font);
    // HexArgb writes the alpha into the style sheet. The plain name() would leave it out, and a
    // light tint would be painted as a solid colour.
    chip->setStyleSheet(u"QLabel { color: %1; background: %2; border-radius: %3px; padding: 3px 8px; }"_qs.arg(
        textColor.name(QColor::HexArgb), fill.name(QColor::HexArgb), QString::number(radius)));
    // Maximum keeps a layout from stretching the chip beyond the width of its text.
    chip->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return chip;
}

StudioElidedLabel::StudioElidedLabel(const QString &text, QWidget *parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    // Ignored takes the text's width out of the layout's reckoning. Together with the zero minimum
    // width below, this lets a long text be cut instead of widening the page.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setFullText(text);
}

void StudioElidedLabel::setFullText(const QString &text)
{
    m_full = text;
    refresh();
}

QSize StudioElidedLabel::minimumSizeHint() const
{
    // Only the width is given up; the height still comes from QLabel, so the line is not squeezed
    // vertically.
    return {0, QLabel::minimumSizeHint().height()};
}

void StudioElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    refresh();
}

void StudioElidedLabel::showEvent(QShowEvent *event)
{
    // A resize that arrives while the label is hidden leaves the text uncut, so the cut has to be
    // made up for when it is shown.
    QLabel::showEvent(event);
    refresh();
}

void StudioElidedLabel::refresh()
{
    // Cut only once laid out: before that the width is a placeholder.
    const QString shown =
        isVisible() && width() > 0 ? halvo_pluggable_ui::elideLine(m_full, fontMetrics(), width()) : m_full;
    // setText() can make the layout run again, so it is skipped when the cut text is the same as
    // before.
    if (shown != text())
        setText(shown);
    // The tooltip carries the full text only while the label shows a shortened one, and is cleared
    // again once the text fits.
    setToolTip(shown == m_full ? QString() : halvo_pluggable_ui::plainToolTip(m_full));
}

void clearStudioLayout(QLayout *layout)
{
    // takeAt() hands over ownership of the item but leaves a widget with its parent, so the widget
    // has to be retired separately. Spacers match neither branch and are just deleted.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            halvo_pluggable_ui::retireWidget(widget);
        else if (QLayout *inner = item->layout())
            clearStudioLayout(inner);
        // For a nested layout, item and inner are the same object, so this also deletes the
        // layout, which has been emptied by then.
        delete item;
    }
}

StudioTapArea::StudioTapArea(QWidget *parent, Look look, int radius, QColor hover)
    : QAbstractButton(parent)
    , m_look(look)
    , m_radius(radius)
    , m_hover(std::move(hover))
{
    setCursor(Qt::PointingHandCursor);
}

QSize StudioTapArea::sizeHint() const
{
    // The button has no text or icon of its own to measure, so the content's layout supplies the
    // size; likewise for the minimum below.
    return layout() ? layout()->sizeHint() : QSize();
}

QSize StudioTapArea::minimumSizeHint() const
{
    return layout() ? layout()->minimumSize() : QSize();
}

void StudioTapArea::passClicksThrough()
{
    // Labels inside would otherwise receive the mouse events in place of the button. Only children
    // that exist now are reached, at any depth, so this must be called after the content is
    // complete.
    for (auto *child : findChildren<QWidget *>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void StudioTapArea::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A card is always filled and outlined and changes only its fill under the mouse. The other
    // look paints nothing until it is hovered.
    if (m_look == Look::card) {
        painter.setPen(QPen(shellScheme().outlineVariant, 1));
        painter.setBrush(underMouse() ? m_hover : shellScheme().surfaceContainerLow);
        // A one-pixel pen is centred on its path, so the path is moved in by half a pixel. For a
        // width of 100 it runs from 0.5 to 99.5, and the outline fills exactly the outermost
        // pixels instead of being cut in half.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
    } else if (underMouse()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_hover);
        painter.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
    }
    // Painted last, so the fill does not cover the ring.
    if (hasFocus())
        halvo_pluggable_ui::paintFocusRing(painter, QRectF(rect()), m_radius);
}

QFrame *studioDivider(QWidget *parent)
{
    auto *divider = new QFrame(parent);
    divider->setObjectName(u"studioDivider"_qs);
    divider->setFixedHeight(1);
    divider->setStyleSheet(u"QFrame#studioDivider { background: %1; border: none; }"_qs.arg(
        shellScheme().outlineVariant.name()));
    return divider;
}

QFrame *studioCard(QWidget *parent, QVBoxLayout *&column, const QColor &fill, int padding)
{
    auto *card = new QFrame(parent);
    card->setObjectName(u"studioCard"_qs);
    // The name in the selector keeps the rule to the card. QLabel is a QFrame as well, so a bare
    // QFrame rule would also give labels inside the fill and the rounding.
    card->setStyleSheet(u"QFrame#studioCard { background: %1; border-radius: 12px; }"_qs.arg(fill.name(QColor::HexArgb)));
    // Handed back through the reference parameter for the caller to fill. The card owns it, and
    // whatever the caller's pointer held before is overwritten.
    column = new QVBoxLayout(card);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(0);
    return card;
}

QWidget *studioSpinner(QWidget *parent)
{
    auto *holder = new QWidget(parent);
    holder->setObjectName(u"studioSpinner"_qs);
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 24, 0, 24);
    auto *ring = new halvo_pluggable_ui::ProgressRing(28, 3.0, holder);
    ring->setColor(shellScheme().primary);
    row->addStretch(1);
    row->addWidget(ring);
    row->addStretch(1);
    return holder;
}

QWidget *studioInlineError(const QString &message, const halvo_log::CaughtError &error, const QString &tag,
                           halvo_base::Json extra, std::function<void()> retry,
                           std::shared_ptr<platform::Clipboard> clipboard, QWidget *parent)
{
    halvo_log_views::InlineErrorView::Inputs inputs;
    inputs.message = message;
    inputs.error = error;
    inputs.tag = tag;
    // A caller without context may pass null; the view then gets an empty object.
    inputs.extra = extra.is_null() ? halvo_base::Json::object() : std::move(extra);
    inputs.onRetry = std::move(retry);
    return new halvo_log_views::InlineErrorView(std::move(inputs), std::move(clipboard), parent);
}

halvo_pluggable_ui::PageBar *setUpStudioPage(QWidget *page, const QString &title)
{
    // A page of the kit whose back arrow may also leave the route.
    halvo_pluggable_ui::PageBar *bar = halvo_pluggable_ui::setUpPage(page, title);
    // Earlier connections from this signal to the page are dropped first, so that one press of the
    // arrow runs only closeStudioPage().
    QObject::disconnect(bar, &halvo_pluggable_ui::PageBar::backRequested, page, nullptr);
    QObject::connect(bar, &halvo_pluggable_ui::PageBar::backRequested, page, [page] { closeStudioPage(page); });
    return bar;
}

void closeStudioPage(QWidget *page)
{
    auto *navigator = halvo_pluggable_ui::navigatorOf(page);
    // Only a page above the first can be popped. Index 0, a page that is not directly on the
    // navigator (-1) and a missing navigator all go on to the router below.
    if (navigator && navigator->indexOf(page) > 0) {
        halvo_pluggable_ui::popPage(page);
        return;
    }
    // The first page of a route's own navigator: back leaves the route.
    for (QWidget *w = page; w; w = w->parentWidget()) {
        if (auto *app = qobject_cast<halvo_pluggable_ui::PluggableApp *>(w)) {
            // With no route to go back to, the arrow leads to the studio's start route instead of
            // doing nothing.
            if (app->router().canPop())
                app->router().pop();
            else
                app->router().go(u"/strategy-studio"_qs);
            return;
        }
    }
    // Reached only when no PluggableApp is found among the page and its parents, so there is no
    // router to ask.
    page->close();
}

void pushStudioPage(QWidget *from, QWidget *page)
{
    halvo_pluggable_ui::pushPage(from, page);
}

// ---- StudioExpandable ---------------------------------------------------------

StudioExpandable::StudioExpandable(QWidget *leading, const QString &title, const QString &subtitle, bool expanded,
                                   QWidget *parent, const QFont *titleFont, const QFont *subtitleFont)
    : QFrame(parent)
{
    setObjectName(u"studioExpandable"_qs);
    setStyleSheet(u"QFrame#studioExpandable { background: %1; border: 1px solid %2; border-radius: 12px; }"_qs.arg(
        shellScheme().surfaceContainerLow.name(), shellScheme().outlineVariant.name()));
    auto *column = new QVBoxLayout(this);
    // One pixel on each side keeps the header's hover fill off the one-pixel border, and the
    // header's radius of 10 stays within the frame's 12.
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    auto *header = new StudioTapArea(this, StudioTapArea::Look::hover, 10, shellScheme().surfaceContainer);
    m_header = header;
    m_header->setObjectName(u"studioExpandHeader"_qs);
    m_header->setAccessibleName(title);
    auto *row = new QHBoxLayout(m_header);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(12);
    if (leading) {
        leading->setParent(m_header);
        row->addWidget(leading);
    }
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto *titleLabel = new StudioElidedLabel(title, m_header);
    titleLabel->setObjectName(u"studioExpandTitle"_qs);
    if (titleFont) {
        // The fonts are copied here and the pointers are not kept, so a caller may pass the
        // address of a local font.
        titleLabel->setFont(*titleFont);
    } else {
        QFont font = titleLabel->font();
        font.setPointSizeF(font.pointSizeF() * 1.1);
        font.setWeight(QFont::Medium);
        titleLabel->setFont(font);
    }
    texts->addWidget(titleLabel);
    // Without a subtitle no label is made at all, so no blank line is left under the title.
    if (!subtitle.isEmpty()) {
        auto *sub = new StudioElidedLabel(subtitle, m_header);
        sub->setObjectName(u"studioExpandSubtitle"_qs);
        QFont small = sub->font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        sub->setFont(subtitleFont ? *subtitleFont : small);
        halvo_pluggable_ui::setTextColor(sub, shellScheme().outline);
        texts->addWidget(sub);
    }
    row->addLayout(texts, 1);
    m_chevron = studioIcon(MaterialIcon("expand_more"), shellScheme().outline, 22, m_header);
    row->addWidget(m_chevron);
    // Runs only after the icon, texts and chevron are in place, since children added later would
    // still catch the clicks.
    header->passClicksThrough();
    column->addWidget(m_header);
    m_body = new QWidget(this);
    m_body->setObjectName(u"studioExpandBody"_qs);
    m_bodyColumn = new QVBoxLayout(m_body);
    m_bodyColumn->setContentsMargins(12, 0, 12, 6);
    m_bodyColumn->setSpacing(0);
    column->addWidget(m_body);
    connect(m_header, &QAbstractButton::clicked, this, [this] { setExpanded(!isExpanded()); });
    // The starting state goes through the same method as a click, so the body and the chevron
    // agree from the beginning.
    setExpanded(expanded);
}

bool StudioExpandable::isExpanded() const
{
    // Asks for the body's own hidden flag. isVisible() would also be false while a parent is not
    // shown, and an expanded panel would then pass for a collapsed one.
    return !m_body->isHidden();
}

void StudioExpandable::setExpanded(bool expanded)
{
    m_body->setVisible(expanded);
    m_chevron->setText(halvo_pluggable_ui::materialIconText(expanded ? MaterialIcon("expand_less")
                                                                     : MaterialIcon("expand_more")));
}

} // namespace halvo_ai_kavra_app::studio
