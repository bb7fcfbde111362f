/*
 * Provides the common parts of list pages: a scrolling column of rows, a stack that shows loading,
 * error, empty or content, a clickable row and an on/off switch. RowList keeps a stretch after its
 * rows and inserts before it. LoadStateView builds its pages once; its show methods end in
 * showPage(), which also carries the keyboard focus across the change. It reports its size from
 * the page shown, and announces the retry and empty-state buttons as signals, leaving the loading
 * itself to its user. ListTile and ToggleSwitch paint their own background or track, and their
 * focus ring.
 */
#include "halvo_pluggable_ui/views/kit/list_widgets.h"

#include "halvo_pluggable_ui/views/kit/readable_measure.h"
#include "halvo_pluggable_ui/views/kit/screen_language.h"
#include "halvo_pluggable_ui/views/kit/state_marks.h"

#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_pluggable_ui/views/kit/progress_ring.h"
#include "halvo_pluggable_ui/views/shell/shell_style.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace halvo_pluggable_ui {

namespace {

// Adds just the stretch above; the caller must close the column with another one, or its contents
// sink to the bottom.
QVBoxLayout *listStateColumn(QWidget *page)
{
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    column->addStretch(1);
    return column;
}

QLabel *listStateIcon(MaterialIcon icon, const QColor &color, int size, QWidget *parent)
{
    QLabel *label = makeIconLabel(icon, color, size, parent);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

RowList::RowList(const QString &name, QWidget *parent)
    : QScrollArea(parent)
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(this);
    content->setObjectName(name);
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(0, 4, 0, 4);
    m_column->setSpacing(0);
    // Keeps the rows together at the top. It must stay the last item: clear() stops at it and
    // addRow() counts on it.
    m_column->addStretch(1);
    setWidget(readableMeasure(content));
}

QWidget *RowList::rows() const
{
    return m_column->parentWidget();
}

void RowList::clear()
{
    // Stops at one item, the closing stretch. takeAt() hands over the layout item but leaves the
    // row a child of the content widget, so both have to be disposed of.
    while (m_column->count() > 1) {
        QLayoutItem *item = m_column->takeAt(0);
        if (QWidget *row = item->widget()) {
            row->hide();
            // Deleted later, so that a row's own click handler may clear the list it is in.
            row->deleteLater();
        }
        delete item;
    }
}

void RowList::addRow(QWidget *row)
{
    // Goes in just before the stretch: with three rows the count is 4 and the new row gets index
    // 3.
    m_column->insertWidget(m_column->count() - 1, row);
    row->show();
}

LoadStateView::LoadStateView(QWidget *content, Empty empty, QWidget *parent)
    : QStackedWidget(parent)
{
    const ColorScheme &scheme = bubbleScheme();

    m_loading = new QWidget(this);
    m_loading->setObjectName(u"loadingState"_qs);
    auto *loadingColumn = listStateColumn(m_loading);
    auto *ring = new ProgressRing(32, 3.0, m_loading);
    ring->setColor(scheme.primary);
    loadingColumn->addWidget(ring, 0, Qt::AlignCenter);
    loadingColumn->addStretch(1);
    addWidget(m_loading);

    m_error = new QWidget(this);
    m_error->setObjectName(u"errorState"_qs);
    markAsFailureDisplay(m_error);
    auto *errorColumn = listStateColumn(m_error);
    errorColumn->addWidget(listStateIcon(MaterialIcon("error_outline"), scheme.error, 40, m_error), 0, Qt::AlignHCenter);
    m_errorText = new QLabel(m_error);
    m_errorText->setObjectName(u"errorText"_qs);
    // Shown literally, so that angle brackets in an error message are not taken for markup.
    m_errorText->setTextFormat(Qt::PlainText);
    m_errorText->setWordWrap(true);
    m_errorText->setAlignment(Qt::AlignCenter);
    m_errorText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setTextColor(m_errorText, scheme.error);
    errorColumn->addSpacing(8);
    errorColumn->addWidget(m_errorText);
    QPushButton *retry = makeFilledButton(u"retryButton"_qs, MaterialIcon("refresh"), QString(), m_error);
    // Set before showRetryText(), which writes through this field.
    m_retry = retry;
    showRetryText();
    connect(retry, &QPushButton::clicked, this, &LoadStateView::retryRequested);
    errorColumn->addSpacing(12);
    errorColumn->addWidget(retry, 0, Qt::AlignHCenter);
    errorColumn->addStretch(1);
    addWidget(m_error);

    m_empty = new QWidget(this);
    m_empty->setObjectName(u"emptyState"_qs);
    auto *emptyColumn = listStateColumn(m_empty);
    if (empty.icon)
        emptyColumn->addWidget(listStateIcon(*empty.icon, scheme.outline, 48, m_empty), 0, Qt::AlignHCenter);
    auto *emptyText = new QLabel(empty.text, m_empty);
    emptyText->setObjectName(u"emptyText"_qs);
    emptyText->setAlignment(Qt::AlignCenter);
    emptyText->setWordWrap(true);
    emptyColumn->addSpacing(8);
    emptyColumn->addWidget(emptyText);
    // Without a label the empty page has no button, and showPage() then finds none to focus. With
    // a label but no icon, "add" is used.
    if (!empty.actionLabel.isEmpty()) {
        QPushButton *action = makeFilledButton(u"emptyAction"_qs, empty.actionIcon.value_or(MaterialIcon("add")),
                                                   empty.actionLabel, m_empty);
        connect(action, &QPushButton::clicked, this, &LoadStateView::emptyActionRequested);
        emptyColumn->addSpacing(12);
        emptyColumn->addWidget(action, 0, Qt::AlignHCenter);
    }
    emptyColumn->addStretch(1);
    addWidget(m_empty);

    m_content = content;
    addWidget(m_content);
    // The size hints below follow the current page, so the surrounding layout has to ask again
    // when it changes.
    connect(this, &QStackedWidget::currentChanged, this, [this] { updateGeometry(); });
    showLoading();
}

// A plain stacked widget takes the largest hint among its pages, so a short empty note would claim
// the room of a long list. Asking the page shown avoids that.
QSize LoadStateView::sizeHint() const
{
    const QWidget *shown = currentWidget();
    return shown ? shown->sizeHint().expandedTo(shown->minimumSizeHint()) : QStackedWidget::sizeHint();
}

QSize LoadStateView::minimumSizeHint() const
{
    const QWidget *shown = currentWidget();
    return shown ? shown->minimumSizeHint() : QStackedWidget::minimumSizeHint();
}

bool LoadStateView::hasHeightForWidth() const
{
    const QWidget *shown = currentWidget();
    return shown && shown->hasHeightForWidth();
}

int LoadStateView::heightForWidth(int width) const
{
    // -1 is Qt's answer for a widget whose height does not depend on its width.
    const QWidget *shown = currentWidget();
    return shown ? shown->heightForWidth(width) : -1;
}

// The order decides when several hold: a reload after a failure shows the ring even if the old
// error is still passed, and an error wins over an empty list. The optional itself is tested, so
// an error with empty text still counts as one.
void LoadStateView::showState(bool loading, const std::optional<QString> &error, bool empty)
{
    if (loading)
        showLoading();
    else if (error)
        showError(*error);
    else if (empty)
        showEmpty();
    else
        showContent();
}

void LoadStateView::showLoading()
{
    showPage(m_loading);
}

void LoadStateView::showEvent(QShowEvent *event)
{
    QStackedWidget::showEvent(event);
    // The page it is on may have been set (or given its language) since.
    showRetryText();
}

void LoadStateView::showRetryText()
{
    m_retry->setText(retryText(this));
}

void LoadStateView::showError(const QString &text)
{
    showRetryText();
    // Set before showPage(), which returns at once when the error page is already up; a second
    // failure still replaces the words.
    m_errorText->setText(text);
    showPage(m_error);
}

void LoadStateView::showEmpty()
{
    showPage(m_empty);
}

void LoadStateView::showContent()
{
    showPage(m_content);
}

void LoadStateView::showPage(QWidget *page)
{
    QWidget *const leaving = currentWidget();
    if (leaving == page)
        return;
    // The focus on the state that goes (its "Try again", its action) goes
    // with the view to the next step: the content itself, the state's own
    // button; never on to the first control of the content (a row's
    // "Deny") or of the window.
    QWidget *const focused = QApplication::focusWidget();
    // Worked out before the switch, because hiding the old page makes Qt move the focus elsewhere.
    // The view itself counts too, as it may hold the focus from an earlier change.
    const bool held = focused && (focused == this || (leaving && leaving->isAncestorOf(focused)));
    if (held)
        setFocus(Qt::OtherFocusReason);
    setCurrentWidget(page);
    if (!held)
        return;
    // The loading page has no next step, so the focus waits on the view. Pressing "Try again" thus
    // parks it here during the load; a new failure moves it to the retry button, and loaded
    // content takes it if it accepts Tab.
    QWidget *next = nullptr;
    if (page == m_content && (m_content->focusPolicy() & Qt::TabFocus))
        next = m_content;
    else if (page == m_error)
        next = m_retry;
    else if (page == m_empty)
        next = m_empty->findChild<QPushButton *>(u"emptyAction"_qs);
    // Visibility is tested relative to this view, so the choice also works while the view itself
    // is not on screen.
    if (next && next->isEnabled() && next->isVisibleTo(this))
        next->setFocus(Qt::OtherFocusReason);
}

bool LoadStateView::isLoadingShown() const
{
    return currentWidget() == m_loading;
}

bool LoadStateView::isErrorShown() const
{
    return currentWidget() == m_error;
}

bool LoadStateView::isEmptyShown() const
{
    return currentWidget() == m_empty;
}

QString LoadStateView::errorText() const
{
    return m_errorText->text();
}

ListTile::ListTile(QWidget *parent)
    : QFrame(parent)
{
    // Reached by Tab; a click selects without leaving a focus ring behind.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(16, 6, 12, 6);
    m_row->setSpacing(12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    // Cut with "…" where the row is narrower than its texts.
    m_title = new ElidedLabel(this);
    m_title->setObjectName(u"tileTitle"_qs);
    m_title->setMinimumWidth(20);
    // The width of the text is ignored, so a long title is cut instead of widening the row.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(m_title);
    m_subtitle = new ElidedLabel(this);
    m_subtitle->setObjectName(u"tileSubtitle"_qs);
    m_subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Takes no room until setSubtitle() shows it, so a title alone stands centred in the row.
    m_subtitle->hide();
    texts->addWidget(m_subtitle);
    m_row->addLayout(texts, 1);
}

// Counted from the base margin of 16, not from the present one: an indent of 24 gives 40, however
// often it is set.
void ListTile::setIndent(int pixels)
{
    QMargins margins = m_row->contentsMargins();
    margins.setLeft(16 + pixels);
    m_row->setContentsMargins(margins);
}

// Inserted at the front without replacing anything, so a second leading widget stands before the
// first.
void ListTile::setLeading(QWidget *widget)
{
    widget->setParent(this);
    m_row->insertWidget(0, widget, 0, Qt::AlignVCenter);
}

void ListTile::setTitle(const QString &text, const QFont &font)
{
    m_title->setFont(font);
    m_title->setFullText(text);
    // The uncut text, for screen readers, even where the label shows less of it.
    setAccessibleName(text);
}

// An invalid colour leaves the label's present colour as it is.
void ListTile::setSubtitle(const QString &text, const QFont &font, const QColor &color)
{
    m_subtitle->setFont(font);
    m_subtitle->setFullText(text);
    if (color.isValid())
        setTextColor(m_subtitle, color);
    m_subtitle->show();
}

void ListTile::addTrailing(QWidget *widget)
{
    widget->setParent(this);
    m_row->addWidget(widget, 0, Qt::AlignVCenter);
}

void ListTile::setBackground(const QColor &color)
{
    m_background = color;
    update();
}

// Focus and cursor go along with the flag, so a tile that does nothing is not a stop for Tab.
void ListTile::setClickable(bool clickable)
{
    m_clickable = clickable;
    setFocusPolicy(clickable ? Qt::TabFocus : Qt::NoFocus);
    setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void ListTile::mouseReleaseEvent(QMouseEvent *event)
{
    // Acts on release inside the tile, so a press can be taken back by dragging off it before
    // letting go.
    if (m_clickable && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit clicked();
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

void ListTile::keyPressEvent(QKeyEvent *event)
{
    if (m_clickable && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter
                        || event->key() == Qt::Key_Space)) {
        emit clicked();
        return;
    }
    // Other keys go on to the base class, which leaves them for the parent, such as a list that
    // scrolls with the arrow keys.
    QFrame::keyPressEvent(event);
}

void ListTile::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    // Painted first, so that the focus ring lies over it.
    if (m_background.isValid())
        painter.fillRect(rect(), m_background);
    if (hasFocus())
        paintFocusRing(painter, QRectF(rect()).adjusted(2, 2, -2, -2), 4);
    QFrame::paintEvent(event);
}

ToggleSwitch::ToggleSwitch(QWidget *parent)
    : QAbstractButton(parent)
{
    // The base class then does the toggling by click and Space; this class adds the look.
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

void ToggleSwitch::paintEvent(QPaintEvent *)
{
    const ColorScheme &scheme = bubbleScheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(2, 3, -2, -3);
    const qreal radius = track.height() / 2;
    painter.setPen(isChecked() ? Qt::NoPen : QPen(scheme.outline, 1.5));
    painter.setBrush(isChecked() ? scheme.primary : scheme.surfaceContainerHighest);
    painter.drawRoundedRect(track, radius, radius);
    // The margins at the end match those above and below. In a switch 32 high the track is 26: on,
    // the thumb is 20 with 3 around it; off, it is 16 with 5 around it.
    const qreal thumb = isChecked() ? track.height() - 6 : track.height() - 10;
    const qreal x = isChecked() ? track.right() - 3 - thumb : track.left() + 5;
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? scheme.onPrimary : scheme.outline);
    painter.drawEllipse(QRectF(x, track.center().y() - thumb / 2, thumb, thumb));
    if (hasFocus())
        paintFocusRing(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius + 2);
}

} // namespace halvo_pluggable_ui
