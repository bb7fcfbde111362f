/*
 * Builds the frame that holds a list beside a detail pane, and the small widgets that fill it:
 * rows, spinner, scroll areas, labels, circles, pills, banners and the failed-load panel. The
 * frame keeps its list as a stack of three pages and hands it, with the detail pane, to a
 * SplitBody that settles how the two share the width. Callers push finished widgets in; a swap
 * puts the new page or content in place and leaves the old one to be deleted from the event loop,
 * because a click inside it may still be running.
 */
#include "attention_admin/views/attention_split_view.h"
#include "halvo_pluggable_ui/views/kit/state_marks.h"

#include "attention_admin/views/attention_item_views.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_pluggable_ui/views/kit/progress_ring.h"
#include "halvo_pluggable_ui/views/kit/split_body.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace attention_admin {

using halvo_pluggable_ui::MaterialIcon;

namespace {

// Positions in m_list. The constructor adds its pages in this order and replaceStackPage() keeps
// the positions stable, so the values hold for the life of the view.
enum SplitListPage { kSplitSpinnerPage = 0, kSplitPanelPage = 1, kSplitRowsPage = 2 };

// Inserting at `index` pushes the old page one place up, and removing it brings the later pages
// back: for page 1 of 3 the rows page goes from 2 to 3 and returns to 2. The index must already
// hold a page, since the old one is used without a check.
void replaceStackPage(QStackedWidget *stack, int index, QWidget *page)
{
    QWidget *old = stack->widget(index);
    stack->insertWidget(index, page);
    // Removal from the stack does not delete the page, so it still needs the deleteLater() below.
    stack->removeWidget(old);
    // The old page may hold the button whose click got here.
    old->deleteLater();
    // Set after both changes, because inserting and removing pages can move the stack's current
    // index.
    stack->setCurrentIndex(index);
}

} // namespace

halvo_pluggable_ui::SplitBody *attentionSplitBody(QWidget *list, int listWidth, QWidget *detail, QWidget *parent)
{
    auto *body = new halvo_pluggable_ui::SplitBody(kAttentionSplitWidth, listWidth, list, detail, parent,
                                                   kAttentionMinDetailWidth);
    // At the split width of 681 the detail pane's 360 and the 1 between them leave 320 for the
    // list. Without this lower limit a list of 360 would not fit there.
    body->setListLeastWidth(kAttentionMinListWidth);
    return body;
}

QScrollArea *attentionDetailPane(const QString &objectName, QWidget *parent)
{
    QScrollArea *detail = attentionScroller(new QWidget, parent);
    detail->setObjectName(objectName);
    // A widget without a background role of its own takes its parent's, so the role set on the
    // viewport also reaches the content placed in it.
    detail->viewport()->setBackgroundRole(QPalette::Base);
    detail->viewport()->setAutoFillBackground(true);
    return detail;
}

AttentionSplitView::AttentionSplitView(const QString &name, std::function<void()> onRefresh, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(name);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(16, 8, 8, 8);
    bar->setSpacing(8);
    m_count = attentionLabel(QString(), 14, QFont::Medium, this);
    m_count->setObjectName(u"attention-count"_qs);
    bar->addWidget(m_count);
    bar->addStretch(1);
    m_actions = new QHBoxLayout;
    m_actions->setSpacing(8);
    bar->addLayout(m_actions);
    auto *refresh = halvo_pluggable_ui::makeIconButton(u"attention-refresh"_qs, MaterialIcon("refresh"), u"Refresh"_qs,
                                                       QColor(), 20, this);
    // `onRefresh` is called unchecked and so must hold a function; the lambda keeps its own copy.
    connect(refresh, &QToolButton::clicked, this, [onRefresh] { onRefresh(); });
    bar->addWidget(refresh);
    column->addLayout(bar);
    column->addWidget(attentionDivider(Qt::Horizontal, this));

    m_list = new QStackedWidget;
    m_list->setObjectName(u"attention-list"_qs);
    // Added in the order of SplitListPage. The two blank widgets hold the places of panel and
    // rows, so that replaceStackPage() finds a page to replace the first time too. The spinner,
    // being first, shows until another page is chosen.
    m_list->addWidget(attentionSpinner(m_list));
    m_list->addWidget(new QWidget(m_list));
    m_list->addWidget(new QWidget(m_list));
    m_detail = attentionDetailPane(u"attention-detail"_qs, nullptr);
    m_body = attentionSplitBody(m_list, kListWidth, m_detail, this);
    column->addWidget(m_body, 1);
}

void AttentionSplitView::setCount(const QString &text)
{
    m_count->setText(text);
}

// Only turns to the spinner: a panel or rows set before stay alive behind it until they are
// replaced.
void AttentionSplitView::showSpinner()
{
    m_list->setCurrentIndex(kSplitSpinnerPage);
}

void AttentionSplitView::showPanel(QWidget *panel)
{
    replaceStackPage(m_list, kSplitPanelPage, panel);
}

// Builds a fresh scroll area each time, so the list starts again at its top. The rows become
// children of the new page, and an empty list gives a blank page.
void AttentionSplitView::showRows(const QList<QWidget *> &rows)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (QWidget *row : rows)
        column->addWidget(row);
    // Takes up the height left over, so that a few rows stay together at the top.
    column->addStretch(1);
    replaceStackPage(m_list, kSplitRowsPage, attentionScroller(content, nullptr));
}

void AttentionSplitView::setDetail(QWidget *content)
{
    // Taking the old content out first matters: setWidget() deletes the widget it replaces at
    // once, even if one of its buttons is still handling the click.
    if (QWidget *old = m_detail->takeWidget())
        old->deleteLater();
    content->setAutoFillBackground(false);
    m_detail->setWidget(content);
}

bool AttentionSplitView::showsDetailPane() const
{
    return m_body->isWide();
}

bool AttentionSplitView::showsPage() const
{
    return m_body->showsDetailPage();
}

// Passes on the title only; what the pane shows comes through setDetail().
void AttentionSplitView::openDetail(const QString &title)
{
    m_body->openDetail(title);
}

void AttentionSplitView::closeDetail()
{
    m_body->closeDetail();
}

// `leading` must not be null, while `trailing` may be. The selection is fixed here, so a changed
// selection takes a new row.
AttentionListRow::AttentionListRow(QWidget *leading, const QString &title, const QString &subtitle,
                                   QWidget *trailing, bool selected, std::function<void()> onTap, QWidget *parent)
    : QFrame(parent)
    , m_onTap(std::move(onTap))
    , m_selected(selected)
{
    setObjectName(u"attention-row"_qs);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(64);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(12);
    leading->setParent(this);
    row->addWidget(leading, 0, Qt::AlignVCenter);
    auto *text = new QVBoxLayout;
    text->setSpacing(2);
    auto *titleLabel = new AttentionElidedLabel(title, 1, this);
    titleLabel->setObjectName(u"attention-row-title"_qs);
    QFont font = titleLabel->font();
    font.setPixelSize(14);
    font.setWeight(QFont::Medium);
    titleLabel->setFont(font);
    text->addWidget(titleLabel);
    auto *sub = new AttentionElidedLabel(subtitle, 1, this);
    sub->setObjectName(u"attention-row-subtitle"_qs);
    QFont small = sub->font();
    small.setPixelSize(12);
    sub->setFont(small);
    sub->setForegroundRole(QPalette::PlaceholderText);
    text->addWidget(sub);
    // The text column gets all spare width, which keeps `trailing` at the right edge.
    row->addLayout(text, 1);
    if (trailing) {
        trailing->setParent(this);
        row->addWidget(trailing, 0, Qt::AlignVCenter);
    }
}

// Qt sends the release to the widget that was pressed even when the pointer has left it. The test
// against rect() therefore lets the user cancel by dragging off: on a row 64 high, a release at y
// = 70 does nothing. The callback may be empty and is called last.
void AttentionListRow::mouseReleaseEvent(QMouseEvent *event)
{
    QFrame::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
}

void AttentionListRow::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    if (m_selected) {
        QColor container = attentionScheme().primaryContainer;
        container.setAlphaF(0.5);
        painter.fillRect(rect(), container);
    }
    QColor border = attentionScheme().outlineVariant;
    border.setAlphaF(0.3);
    // The separator is the row's own bottom pixel line, y = 63 in a row 64 high, so lists need no
    // divider widgets between rows.
    painter.fillRect(QRect(0, height() - 1, width(), 1), border);
    QFrame::paintEvent(event);
}

QWidget *attentionSpinner(QWidget *parent)
{
    auto *page = new QWidget(parent);
    auto *layout = new QVBoxLayout(page);
    auto *ring = new halvo_pluggable_ui::ProgressRing(32, 3.0, page);
    ring->setObjectName(u"attention-loading"_qs);
    ring->setValue(std::nullopt);
    layout->addWidget(ring, 0, Qt::AlignCenter);
    return page;
}

QScrollArea *attentionScroller(QWidget *content, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, so wrapped text breaks to fit. With the horizontal
    // bar off, content whose least width is greater is cut off.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    return scroll;
}

QLabel *attentionText(const QString &text, int pixelSize, QFont::Weight weight, QWidget *parent)
{
    auto *label = new halvo_pluggable_ui::PlainLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    label->setFont(font);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QLabel *attentionMonoText(const QString &text, int pixelSize, QWidget *parent)
{
    QLabel *label = attentionText(text, pixelSize, QFont::Normal, parent);
    // Starts from the system's fixed font, not the label's, so the pixel size has to be set again.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(pixelSize);
    label->setFont(font);
    return label;
}

// With `icon` set, `text` must already be the glyph text of the icon font, drawn at half the
// diameter: 14 for a circle of 28. Other text gets two fifths, but at least 10: a diameter of 40
// gives 16, and one of 20 gives 8, raised to 10.
QLabel *attentionCircle(const QString &text, bool icon, int diameter, const QColor &fill, const QColor &ink,
                        QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    if (icon) {
        label->setFont(halvo_pluggable_ui::materialIconFont(diameter / 2));
    } else {
        QFont font = label->font();
        font.setPixelSize(std::max(10, diameter * 2 / 5));
        font.setWeight(QFont::Bold);
        label->setFont(font);
    }
    // The fixed square makes the corner radius of half the diameter come out as a circle.
    label->setFixedSize(diameter, diameter);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(u"color: %1; background: %2; border-radius: %3px;"_qs.arg(
        AttentionStyles::css(ink), AttentionStyles::css(fill), QString::number(diameter / 2)));
    return label;
}

QLabel *attentionPill(const QString &text, const QColor &color, QWidget *parent)
{
    auto *label = attentionLabel(text, 11, QFont::DemiBold, parent);
    label->setObjectName(u"attention-pill"_qs);
    label->setStyleSheet(u"color: %1; background: %2; border-radius: 4px; padding: 2px 8px;"_qs.arg(
        AttentionStyles::css(color), AttentionStyles::css(color, 0.1)));
    // Keeps the pill at its text's size; otherwise a layout with room to spare could stretch the
    // tinted ground.
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return label;
}

QFrame *attentionBanner(MaterialIcon icon, const QString &text, const QColor &color, QWidget *parent)
{
    auto *banner = new QFrame(parent);
    banner->setObjectName(u"attention-banner"_qs);
    // The selector names this frame, so the border does not pass down to the icon and the text
    // inside. It must match the object name set above.
    banner->setStyleSheet(u"QFrame#attention-banner { background: %1; border: 1px solid %2; border-radius: 8px; }"_qs.arg(
        AttentionStyles::css(color, 0.1), AttentionStyles::css(color, 0.3)));
    auto *row = new QHBoxLayout(banner);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(8);
    // Top alignment keeps the icon beside the first line when the text wraps.
    row->addWidget(attentionIconLabel(icon, 20, color, banner), 0, Qt::AlignTop);
    auto *label = attentionText(text, 14, QFont::Medium, banner);
    label->setObjectName(u"attention-banner-text"_qs);
    label->setStyleSheet(u"color: %1; background: transparent; border: none;"_qs.arg(AttentionStyles::css(color)));
    row->addWidget(label, 1);
    return banner;
}

QWidget *attentionFailedPanel(const QString &title, const QString &hint, std::function<void()> onRetry)
{
    auto *retry = halvo_pluggable_ui::makeOutlinedButton(u"attention-retry"_qs, MaterialIcon("refresh"), u"Retry"_qs,
                                                         nullptr);
    // The button is the connection's context, so the copied callback goes when the button does.
    // `onRetry` must hold a function.
    QObject::connect(retry, &QPushButton::clicked, retry, [onRetry] { onRetry(); });
    auto *panel = new EmptyState(MaterialIcon("error_outline"), title, hint, retry);
    halvo_pluggable_ui::markAsFailureDisplay(panel);
    return panel;
}

} // namespace attention_admin
