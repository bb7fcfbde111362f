/*
 * Shows a markdown document as a lazily built column of sections, with a table of contents,
 * selectable sections and a comment thread per section. parse splits the text and gives LazyColumn
 * a builder and a height estimate. A built MdSectionView reads selection, comments and callbacks
 * from its owner's options and turns mouse gestures into calls back to the owner. The owner tracks
 * one sheet, so opening the contents or a thread closes the sheet before it. CommentSheet works on
 * its own copy of the thread and changes that copy after the matching callback has succeeded.
 */
#include "halvo_pluggable_ui/views/documents/markdown_with_toc.h"
#include "halvo_log/models/caught_error.h"
#include "halvo_log/services/error_reporter.h"

#include "halvo_base/time/local_zone.h"
#include "halvo_pluggable_ui/views/kit/bottom_sheet.h"
#include "halvo_pluggable_ui/views/kit/readable_measure.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/css_color.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/lazy_column.h"
#include "halvo_pluggable_ui/views/kit/long_press_claim.h"
#include "halvo_pluggable_ui/views/kit/markdown_view.h"
#include "halvo_pluggable_ui/views/kit/pixel_font.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_pluggable_ui/views/kit/theme.h"
#include "halvo_pluggable_ui/views/shell/shell_style.h"
#include "halvo_pluggable_ui/core/page_ways.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace halvo_pluggable_ui {
namespace {

constexpr int kLongPressMs = 500;
constexpr int kScrollMs = 300;
constexpr qreal kScrollAlignment = 0.04;

QColor withAlphaF(QColor color, qreal alpha)
{
    color.setAlphaF(alpha);
    return color;
}

// Sets three palette roles because widgets draw their text with different ones: labels with
// WindowText, text fields with Text, buttons with ButtonText.
void setForeground(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

// The first section gets no gap, so the document starts at the top; a level 2 section further down
// gets 24. MdSectionView and estimateSection both call this, so a built section and its estimate
// agree on the gap.
int topGapFor(int index, int level)
{
    if (index == 0)
        return 0;
    switch (level) {
    case 1:
        return 32;
    case 2:
        return 24;
    case 3:
        return 18;
    default:
        return 14;
    }
}

QWidget *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(u"background-color: %1;"_qs.arg(cssColor(shellScheme().outlineVariant)));
    return line;
}

// The pill with the comment icon and, from two comments on, their number.
class CommentBadge final : public QWidget
{
public:
    CommentBadge(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(u"commentBadge"_qs);
        setAccessibleName(u"Kommentare"_qs);
    }

    // The width is 8 + 14 + 8 = 30 for a single comment: padding, icon, padding. From two comments
    // on, a space of 4 and the digits are added, so digits 13 wide make 47. paintEvent draws at
    // the same offsets, so the two have to change together.
    void setCount(int count)
    {
        m_count = count;
        const QFontMetrics numbers(pixelFont(11, QFont::DemiBold));
        const int width = 8 + 14 + (count > 1 ? 4 + numbers.horizontalAdvance(QString::number(count)) : 0) + 8;
        setFixedSize(width, 22);
        update();
    }
    int count() const { return m_count; }
    // An empty function takes the tap away, and the hand cursor with it.
    void setOnTap(std::function<void()> onTap)
    {
        m_onTap = std::move(onTap);
        setCursor(m_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ColorScheme &s = shellScheme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlphaF(s.primary, 0.12));
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        painter.setPen(s.primary);
        painter.setFont(materialIconFont(14));
        painter.drawText(QRect(8, 0, 14, height()), Qt::AlignCenter, materialIconText(MaterialIcon("comment")));
        if (m_count > 1) {
            painter.setFont(pixelFont(11, QFont::DemiBold));
            painter.drawText(QRect(8 + 14 + 4, 0, width() - 26, height()), Qt::AlignVCenter | Qt::AlignLeft,
                             QString::number(m_count));
        }
    }
    // The tap counts on release with the pointer still over the badge, so dragging off it first
    // cancels the tap.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    int m_count = 0;
    std::function<void()> m_onTap;
};

// The rows of the table of contents: indented by level, 10 above and below.
class TocDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Level 1 starts at 16, level 2 at 32, level 3 at 48. openToc stores the level under
    // Qt::UserRole + 1, where paint reads it.
    static int indentFor(int level) { return (level - 1) * 16 + 16; }

    // Measures with the item's own font, because openToc gives the levels different sizes. paint
    // takes the same 20 pixels off again, half above and half below.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QFont font = index.data(Qt::FontRole).value<QFont>();
        return {option.rect.width(), QFontMetrics(font).height() + 20};
    }
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        painter->save();
        if (option.state & (QStyle::State_MouseOver | QStyle::State_Selected))
            painter->fillRect(option.rect, withAlphaF(shellScheme().onSurface, 0.08));
        const int level = index.data(Qt::UserRole + 1).toInt();
        const QFont font = index.data(Qt::FontRole).value<QFont>();
        painter->setFont(font);
        painter->setPen(index.data(Qt::ForegroundRole).value<QColor>());
        // The text's room shrinks with the indent, so a deep entry is elided earlier than a
        // shallow one with the same title.
        const QRect text = option.rect.adjusted(indentFor(level), 10, -16, -10);
        painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                          halvo_pluggable_ui::elideLine(index.data(Qt::DisplayRole).toString(), QFontMetrics(font), text.width()));
        painter->restore();
    }
};

// A scroll area as high as its content, so a sheet that fits its content
// grows with it and scrolls once it is at its largest.
class FittingScroll final : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;
    QSize sizeHint() const override
    {
        const QSize content = widget() ? widget()->sizeHint() : QSize();
        return {content.width(), content.height()};
    }
    // The full content height is the wish and zero the minimum, so a layout short of room may make
    // the area smaller than its content, and it then scrolls.
    QSize minimumSizeHint() const override { return {0, 0}; }
};

} // namespace

// One section: its markdown and blocks, the selection mark, the comment
// badge and the gestures.
class MdSectionView final : public QWidget
{
public:
    // Stacks a view for each text or code segment of the section. The owner's outline must already
    // hold this index. The badge is created before watch and refresh, because the event filter
    // compares against it and refresh writes to it; it stays out of the layout and is placed by
    // hand.
    MdSectionView(MarkdownWithToc *owner, int index, QWidget *parent)
        : QWidget(parent)
        , m_owner(owner)
        , m_index(index)
    {
        setObjectName(u"mdSection"_qs);
        const MdSection &section = owner->m_outline.sections.at(index);
        m_topGap = topGapFor(index, section.level);
        const ColorScheme &s = shellScheme();
        const CodeBlockBuilder blocks = CodeBlockBuilder::fromTheme(s);
        m_column = new QVBoxLayout(this);
        m_column->setSpacing(0);
        for (const MdSegment &segment : splitCodeBlocks(section.body)) {
            QWidget *view = nullptr;
            if (segment.kind == MdSegment::Kind::Code) {
                view = blocks.build(segment, owner->m_options.blocks, this);
            } else {
                auto *markdown = new MarkdownView(segment.text, this);
                markdown->setSelectable(true);
                markdown->setColors(s.onSurface, blocks.background);
                // Links look like links and lead nowhere.
                view = markdown;
            }
            // The topmost view is the one the badge lies over, so refresh gives this one the
            // margin on the right.
            if (!m_first)
                m_first = view;
            m_column->addWidget(view);
        }
        m_badge = new CommentBadge(this);
        m_badge->hide();
        // The mouse goes first to the markdown and code views that cover the section, so it
        // filters their events as well as its own.
        watch(this);
        m_press.setSingleShot(true);
        m_press.setInterval(kLongPressMs);
        QObject::connect(&m_press, &QTimer::timeout, this, [this] {
            if (m_owner)
                m_owner->longPressSection(m_index);
        });
        refresh();
    }

    int index() const { return m_index; }
    bool isSelected() const { return m_selected; }
    bool isPressPending() const { return m_press.isActive(); }
    CommentBadge *badge() const { return m_badge; }

    // Reads the selection, the comments and the tap action again from the owner's options without
    // building the content anew. The constructor calls it once and refreshSections calls it after
    // setOptions, so a section built late and one built early end up in the same state. Selection
    // and comments are found by anchor, not by index.
    void refresh()
    {
        const MarkdownWithTocOptions &options = m_owner->m_options;
        const MdSection &section = m_owner->m_outline.sections.at(m_index);
        m_selected = options.selectedAnchors.contains(section.anchor);
        const QList<DocComment> *comments = m_owner->commentsOf(section.anchor);
        const int count = comments ? int(comments->size()) : 0;
        m_badge->setVisible(count > 0);
        // Sets the badge's width, which the margin of the first view and placeBadge go by, so it
        // has to come before both.
        m_badge->setCount(count);
        if (options.onAddComment) {
            // Holds the owner weakly and the index by value, so the action itself does not reach
            // into this view.
            m_badge->setOnTap([owner = QPointer<MarkdownWithToc>(m_owner), index = m_index] {
                if (owner)
                    owner->openCommentSheet(index);
            });
        } else {
            m_badge->setOnTap({});
        }
        // Room for the badge beside the heading, so it never covers text.
        if (m_first)
            m_first->setContentsMargins(0, 0, count > 0 ? m_badge->width() + 8 : 0, 0);
        // Selection adds 8 on the left, which keeps the text clear of the 4-pixel bar that
        // paintEvent draws there, and 4 above and below. A selected level 2 section further down
        // gets 24 + 4 = 28 at the top.
        m_column->setContentsMargins(m_selected ? 8 : 0, m_topGap + (m_selected ? 4 : 0), 0, m_selected ? 4 : 0);
        placeBadge();
        update();
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        placeBadge();
    }

    void paintEvent(QPaintEvent *) override
    {
        if (!m_selected)
            return;
        const ColorScheme &s = shellScheme();
        QPainter painter(this);
        // The mark starts below the top gap, so it does not run up to the section before. With a
        // gap of 24 and a height of 200 it covers the lower 176 pixels.
        const QRect box(0, m_topGap, width(), height() - m_topGap);
        painter.fillRect(box, withAlphaF(s.primary, 0.05));
        painter.fillRect(QRect(box.left(), box.top(), 4, box.height()), s.primary);
    }

    // Watches the mouse and passes the events on, so selecting text in the views goes on working.
    // A left press starts the timer if comments can be added; a release, a double click or a move
    // beyond the drag distance stops it. If the timer runs out first, the connection made in the
    // constructor calls longPressSection.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::ChildAdded:
            // A view may create children after construction, and an event filter does not spread
            // to new children by itself.
            if (auto *child = qobject_cast<QWidget *>(static_cast<QChildEvent *>(event)->child()))
                watch(child);
            break;
        case QEvent::MouseButtonPress: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() == Qt::LeftButton && m_owner->m_options.onAddComment && watched != m_badge) {
                // Kept in screen coordinates, because events reach the filter from different
                // widgets, each with local coordinates of its own.
                m_pressAt = mouse->globalPosition().toPoint();
                m_press.start();
            }
            break;
        }
        case QEvent::MouseMove:
            if (m_press.isActive()
                && (static_cast<QMouseEvent *>(event)->globalPosition().toPoint() - m_pressAt).manhattanLength()
                       > QApplication::startDragDistance())
                m_press.stop();
            break;
        case QEvent::MouseButtonRelease:
            m_press.stop();
            break;
        case QEvent::MouseButtonDblClick:
            m_press.stop();
            if (m_owner->m_options.onToggleSection && watched != m_badge) {
                // The section does not select itself. It reports its anchor and excerpt, and the
                // mark changes when new options reach refresh.
                const MdSection &section = m_owner->m_outline.sections.at(m_index);
                m_owner->m_options.onToggleSection(section.anchor, section.excerpt);
            }
            break;
        default:
            break;
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    // findChildren searches the whole subtree, so nested views are covered too. Installing the
    // filter again on the same object does not make it run twice, since Qt drops the earlier
    // entry.
    void watch(QWidget *widget)
    {
        widget->installEventFilter(this);
        for (QWidget *child : widget->findChildren<QWidget *>())
            child->installEventFilter(this);
    }

    // Has to run after a change of the badge's width as well as after a resize, because the badge
    // is aligned by its right edge. raise keeps it above the views of the column.
    void placeBadge()
    {
        m_badge->move(width() - m_badge->width(), m_topGap + 6);
        m_badge->raise();
    }

    QPointer<MarkdownWithToc> m_owner;
    int m_index;
    int m_topGap = 0;
    bool m_selected = false;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_first = nullptr;
    CommentBadge *m_badge = nullptr;
    QTimer m_press;
    QPoint m_pressAt;
};

// The comments of one section, with an input for a new comment or the one
// being edited.
class CommentSheet final : public QWidget
{
public:
    // Takes the thread and the callbacks by value, so the sheet does not depend on options that
    // setOptions may replace while it is open. An empty callback removes its function: no edit or
    // delete button in the rows, or no saving. rebuild writes to the widgets made here, so it
    // comes after them.
    CommentSheet(QString anchor, const QString &excerpt, QList<DocComment> thread, AddDocComment onAdd,
                 UpdateDocComment onUpdate, DeleteDocComment onDelete)
        : m_anchor(std::move(anchor))
        , m_excerpt(excerpt.isEmpty() ? u"Kommentare"_qs : excerpt)
        , m_thread(std::move(thread))
        , m_onAdd(std::move(onAdd))
        , m_onUpdate(std::move(onUpdate))
        , m_onDelete(std::move(onDelete))
    {
        setObjectName(u"commentSheet"_qs);
        sortThread();
        const ColorScheme &s = shellScheme();
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 16);
        column->setSpacing(0);

        auto *header = new QHBoxLayout;
        header->setContentsMargins(24, 0, 12, 8);
        m_title = new PlainLabel(m_excerpt, this);
        m_title->setObjectName(u"commentSheetTitle"_qs);
        m_title->setFont(pixelFont(16, QFont::DemiBold));
        m_title->setWordWrap(true);
        setForeground(m_title, s.onSurface);
        header->addWidget(m_title, 1);
        auto *close = makeIconButton(u"closeSheet"_qs, MaterialIcon("close"), u"Schließen"_qs, s.onSurfaceVariant, 24,
                                 this);
        // The content is built before the sheet that will hold it, so the sheet is looked up at
        // the click.
        connect(close, &QToolButton::clicked, this, [this] {
            if (BottomSheet *sheet = BottomSheet::of(this))
                sheet->close();
        });
        header->addWidget(close, 0, Qt::AlignTop);
        column->addLayout(header);
        column->addWidget(divider(this));

        m_scroll = new FittingScroll(this);
        m_scroll->setWidgetResizable(true);
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_rows = new QWidget(m_scroll);
        m_rows->setObjectName(u"commentRows"_qs);
        m_rowsColumn = new QVBoxLayout(m_rows);
        m_rowsColumn->setContentsMargins(24, 0, 12, 0);
        m_rowsColumn->setSpacing(0);
        m_scroll->setWidget(m_rows);
        m_scroll->viewport()->setAutoFillBackground(false);
        m_rows->setAutoFillBackground(false);
        column->addWidget(m_scroll, 1);

        auto *bottom = new QVBoxLayout;
        bottom->setContentsMargins(24, 8, 24, 0);
        bottom->setSpacing(8);
        m_error = new PlainLabel(this);
        m_error->setObjectName(u"commentError"_qs);
        m_error->setWordWrap(true);
        setForeground(m_error, s.error);
        m_error->hide();
        bottom->addWidget(m_error);
        m_input = new QPlainTextEdit(this);
        m_input->setObjectName(u"commentInput"_qs);
        m_input->setTabChangesFocus(true);
        m_input->setStyleSheet(u"QPlainTextEdit { border: 1px solid %1; border-radius: 4px; padding: 6px;"
                               " background-color: transparent; }"
                               " QPlainTextEdit:focus { border: 2px solid %2; }"_qs.arg(cssColor(s.outline),
                                                                                         cssColor(s.primary)));
        connect(m_input, &QPlainTextEdit::textChanged, this, &CommentSheet::fitInput);
        bottom->addWidget(m_input);
        auto *buttons = new QHBoxLayout;
        m_cancel = new QPushButton(u"Abbrechen"_qs, this);
        m_cancel->setObjectName(u"cancelComment"_qs);
        m_cancel->setFlat(true);
        m_cancel->setStyleSheet(u"QPushButton { color: %1; border: none; padding: 8px 12px; }"_qs.arg(
            cssColor(s.primary)));
        connect(m_cancel, &QPushButton::clicked, this, &CommentSheet::cancel);
        buttons->addWidget(m_cancel);
        buttons->addStretch(1);
        m_save = new QPushButton(this);
        m_save->setObjectName(u"saveComment"_qs);
        m_save->setDefault(true);
        m_save->setMinimumHeight(40);
        m_save->setStyleSheet(u"QPushButton { background-color: %1; color: %2; border: none; border-radius: 20px;"
                              " padding: 10px 24px; } QPushButton:disabled { background-color: %3; color: %4; }"_qs
                                  .arg(cssColor(s.primary), cssColor(s.onPrimary),
                                       cssColor(withAlphaF(s.onSurface, 0.12)), cssColor(withAlphaF(s.onSurface, 0.38))));
        connect(m_save, &QPushButton::clicked, this, [this] { save(); });
        buttons->addWidget(m_save);
        bottom->addLayout(buttons);
        column->addLayout(bottom);
        rebuild();
        fitInput();
    }

    QPlainTextEdit *input() const { return m_input; }
    const QList<DocComment> &thread() const { return m_thread; }
    bool isBusy() const { return m_busy; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        // Shortens the full excerpt, not the text now in the label, so a wider sheet brings the
        // cut words back. The floor of 40 keeps the width usable when the title is still very
        // narrow.
        const int width = qMax(40, m_title->width());
        m_title->setText(elideToLines(m_excerpt, m_title->font(), width, 2));
    }

private:
    // Puts the latest change first. The sort is stable, so comments with equal times keep their
    // order.
    void sortThread()
    {
        std::stable_sort(m_thread.begin(), m_thread.end(),
                         [](const DocComment &a, const DocComment &b) { return a.updatedAt > b.updatedAt; });
    }

    // Lets the input grow with its text from 2 to 4 lines. The document layout of a QPlainTextEdit
    // gives its height in lines, not pixels, hence the factor of the line spacing. The 16 matches
    // the style sheet's padding of 6 and focus border of 2, above and below. With a spacing of 17
    // and a document margin of 4, one line gives 2 * 17 + 8 + 16 = 58 and six give 4 * 17 + 8 + 16
    // = 92.
    void fitInput()
    {
        const int lines = qBound(2, int(m_input->document()->size().height()), 4);
        const int height = lines * m_input->fontMetrics().lineSpacing() + 2 * int(m_input->document()->documentMargin())
                         + 16;
        // An unchanged height is left alone, so typing within a line does not set off a new
        // layout.
        if (m_input->height() != height)
            m_input->setFixedHeight(height);
    }

    // Brings the widgets in line with m_thread, m_editingId, m_busy and m_errorText. startEdit,
    // cancel, save and remove change these fields and then call this, instead of patching single
    // widgets. The rows are made anew, so a pointer to a row or its buttons must not be kept
    // across a call.
    void rebuild()
    {
        const ColorScheme &s = shellScheme();
        while (QLayoutItem *item = m_rowsColumn->takeAt(0)) {
            if (QWidget *widget = item->widget()) {
                // Out of the sheet at once; the row whose button is being
                // clicked goes once the click is over.
                widget->hide();
                widget->setParent(nullptr);
                widget->deleteLater();
            }
            // takeAt hands the layout item to the caller, and deleting the item leaves its widget
            // alone, which is why the two are released separately.
            delete item;
        }
        for (qsizetype i = 0; i < m_thread.size(); ++i) {
            const DocComment &comment = m_thread.at(i);
            if (i > 0)
                m_rowsColumn->addWidget(divider(m_rows));
            auto *row = new QWidget(m_rows);
            row->setObjectName(u"commentRow"_qs);
            auto *line = new QHBoxLayout(row);
            line->setContentsMargins(0, 8, 0, 8);
            auto *texts = new QVBoxLayout;
            texts->setSpacing(2);
            auto *text = new PlainLabel(comment.text, row);
            text->setObjectName(u"commentText"_qs);
            text->setWordWrap(true);
            text->setTextInteractionFlags(Qt::TextSelectableByMouse);
            setForeground(text, s.onSurface);
            texts->addWidget(text);
            auto *time = new PlainLabel(halvo_base::toLocalZone(comment.updatedAt).toString(u"yyyy-MM-dd HH:mm"_qs),
                                        row);
            time->setObjectName(u"commentTime"_qs);
            time->setFont(pixelFont(12));
            setForeground(time, s.onSurfaceVariant);
            texts->addWidget(time);
            line->addLayout(texts, 1);
            // The buttons keep the id and not a position or reference, because sorting, adding and
            // deleting move the comments about in m_thread.
            const QString id = comment.id;
            if (m_onUpdate) {
                auto *edit = makeIconButton(u"editComment"_qs, MaterialIcon("edit"), u"Bearbeiten"_qs,
                                        s.onSurfaceVariant, 18, row);
                edit->setEnabled(!m_busy);
                connect(edit, &QToolButton::clicked, this, [this, id] { startEdit(id); });
                line->addWidget(edit, 0, Qt::AlignTop);
            }
            if (m_onDelete) {
                auto *drop = makeIconButton(u"deleteComment"_qs, MaterialIcon("delete_outline"), u"Löschen"_qs,
                                        s.onSurfaceVariant, 18, row);
                drop->setEnabled(!m_busy);
                connect(drop, &QToolButton::clicked, this, [this, id] { remove(id); });
                line->addWidget(drop, 0, Qt::AlignTop);
            }
            m_rowsColumn->addWidget(row);
        }
        m_scroll->setVisible(!m_thread.isEmpty());
        m_error->setVisible(!m_errorText.isEmpty());
        m_error->setText(m_errorText);
        const bool editing = m_editingId.has_value();
        // Saving needs the callback of the present mode: with an update callback but none for
        // adding, the input stays locked until a comment is being edited. While a callback is
        // running, input, save, cancel and the row buttons are off.
        const bool canSave = !m_busy && (editing ? bool(m_onUpdate) : bool(m_onAdd));
        m_input->setPlaceholderText(editing ? u"Kommentar bearbeiten …"_qs : u"Kommentar zur Sektion …"_qs);
        m_input->setReadOnly(!canSave);
        m_input->setEnabled(canSave);
        m_save->setText(editing ? u"Übernehmen"_qs : u"Speichern"_qs);
        m_save->setEnabled(canSave);
        m_cancel->setEnabled(!m_busy);
        m_rows->adjustSize();
        updateGeometry();
    }

    // Replaces what stands in the input with the comment's text and remembers the id, which turns
    // the next save into an update. An id that is not in the thread leaves both the mode and the
    // input as they were.
    void startEdit(const QString &id)
    {
        for (const DocComment &comment : std::as_const(m_thread)) {
            if (comment.id == id) {
                m_editingId = id;
                m_input->setPlainText(comment.text);
                break;
            }
        }
        rebuild();
        m_input->setFocus();
    }

    // Works in two steps: during an edit it returns to writing a new comment and empties the
    // input, and without an edit it closes the sheet.
    void cancel()
    {
        if (!m_editingId) {
            if (BottomSheet *sheet = BottomSheet::of(this))
                sheet->close();
            return;
        }
        m_editingId.reset();
        m_input->clear();
        rebuild();
    }

    // Shared by save and remove. The exception goes to halvo_log under the name documents.save,
    // and the text that comes back is what the sheet shows.
    static QString failureText(std::exception_ptr error)
    {
        return halvo_log::reportedFailure(halvo_log::CaughtError::fromExceptionPtr(error), u"documents.save"_qs);
    }

    // Adds a comment or updates the one being edited, and changes m_thread after the callback has
    // delivered its result. On failure the typed text and the edit mode stay as they are, so the
    // user can press the button again. Text made of blanks is empty once trimmed and is ignored.
    QCoro::Task<void> save()
    {
        const QString text = m_input->toPlainText().trimmed();
        if (text.isEmpty() || m_busy)
            co_return;
        // Copied before the wait, so the result is handled in the mode in which the call was made.
        const std::optional<QString> editing = m_editingId;
        if (editing ? !m_onUpdate : !m_onAdd)
            co_return;
        QPointer<CommentSheet> self(this);
        // Set before the wait, so a second click meets the test above and returns. The rebuild
        // that follows locks the controls and takes an old error message away.
        m_busy = true;
        m_errorText.clear();
        rebuild();
        std::exception_ptr failure;
        std::optional<DocComment> result;
        try {
            if (editing)
                result = co_await m_onUpdate(m_anchor, *editing, text);
            else
                result = co_await m_onAdd(m_anchor, text);
        } catch (...) {
            // The exception is stored and not handled here, so that success and failure both pass
            // the test of self before a member is touched.
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        if (failure) {
            m_errorText = failureText(failure);
        } else if (editing) {
            for (DocComment &comment : m_thread) {
                if (comment.id == *editing)
                    comment = *result;
            }
            // The returned comment may carry a later updatedAt, which moves it up in the list.
            sortThread();
            m_input->clear();
            m_editingId.reset();
        } else {
            // A new comment goes straight to the top, where the order by latest change expects it.
            m_thread.prepend(*result);
            m_input->clear();
        }
        m_busy = false;
        rebuild();
    }

    // Takes the id by value, because rebuild discards the row whose button holds it while the
    // coroutine still needs it after the wait. The comment leaves m_thread once the callback has
    // returned; if it throws, the comment stays and the error is shown.
    QCoro::Task<void> remove(QString id)
    {
        if (!m_onDelete || m_busy)
            co_return;
        QPointer<CommentSheet> self(this);
        m_busy = true;
        rebuild();
        std::exception_ptr failure;
        try {
            co_await m_onDelete(m_anchor, id);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        if (failure)
            m_errorText = failureText(failure);
        else
            m_thread.removeIf([&](const DocComment &comment) { return comment.id == id; });
        m_busy = false;
        rebuild();
    }

    QString m_anchor;
    QString m_excerpt;
    QList<DocComment> m_thread;
    AddDocComment m_onAdd;
    UpdateDocComment m_onUpdate;
    DeleteDocComment m_onDelete;
    // Empty while the input is for a new comment; otherwise the id that save passes to the update
    // callback.
    std::optional<QString> m_editingId;
    // True from the start of an add, update or delete until its result is in; save and remove
    // return at once in that time.
    bool m_busy = false;
    QString m_errorText;
    QLabel *m_title = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_rows = nullptr;
    QVBoxLayout *m_rowsColumn = nullptr;
    QLabel *m_error = nullptr;
    QPlainTextEdit *m_input = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_save = nullptr;
};

// parse fills m_list and places m_tocButton, so both have to exist before it runs. m_listInsets
// starts with the insets the list was given, which lets placeTocButton see whether they have to
// change.
MarkdownWithToc::MarkdownWithToc(const QString &markdown, MarkdownWithTocOptions options, QWidget *parent)
    : QWidget(parent)
    , m_markdown(markdown)
    , m_options(std::move(options))
{
    setObjectName(u"markdownWithToc"_qs);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_list = new LazyColumn(this);
    m_listInsets = m_options.contentInsets;
    m_list->setContentInsets(m_listInsets);
    m_list->setMaximumItemWidth(kReadableWidth);
    column->addWidget(m_list);

    const ColorScheme &s = shellScheme();
    m_tocButton = new QToolButton(this);
    m_tocButton->setObjectName(u"markdown-toc-fab"_qs);
    m_tocButton->setToolTip(u"Inhaltsverzeichnis"_qs);
    m_tocButton->setAccessibleName(u"Inhaltsverzeichnis"_qs);
    m_tocButton->setCursor(Qt::PointingHandCursor);
    m_tocButton->setIcon(materialQIcon(MaterialIcon("toc"), s.onPrimaryContainer, 24));
    m_tocButton->setIconSize(QSize(24, 24));
    m_tocButton->setFixedSize(40, 40);
    m_tocButton->setStyleSheet(u"QToolButton { background-color: %1; border: none; border-radius: 12px; }"
                               " QToolButton:hover { background-color: %2; }"_qs.arg(
                                   cssColor(s.primaryContainer),
                                   cssColor(QColor::fromRgbF(s.primaryContainer.redF() * 0.92,
                                                             s.primaryContainer.greenF() * 0.92,
                                                             s.primaryContainer.blueF() * 0.92))));
    connect(m_tocButton, &QToolButton::clicked, this, &MarkdownWithToc::openToc);
    parse();
}

// The contents sheet scrolls this widget and the comment sheet belongs to one of its sections, so
// neither is left open without the document.
MarkdownWithToc::~MarkdownWithToc()
{
    if (m_sheet)
        m_sheet->close();
}

// The same text returns early and keeps the built sections. Otherwise the scroll value is read
// before parse resets the list and put back afterwards; the scroll bar limits it to its range if
// the new document is shorter.
void MarkdownWithToc::setMarkdown(const QString &markdown)
{
    if (markdown == m_markdown)
        return;
    m_markdown = markdown;
    const int value = m_list->verticalScrollBar()->value();
    parse();
    m_list->verticalScrollBar()->setValue(value);
}

// Takes over selection, comments and callbacks without splitting the markdown again. Built
// sections are refreshed, and the others read m_options when they are built. The button is placed
// again because the insets and the number of entries it needs are options too.
void MarkdownWithToc::setOptions(MarkdownWithTocOptions options)
{
    m_options = std::move(options);
    refreshSections();
    placeTocButton();
}

// A sheet that is closing counts as not open, even while m_sheet still points to it.
BottomSheet *MarkdownWithToc::openSheet() const
{
    return m_sheet && !m_sheet->isClosing() ? m_sheet.data() : nullptr;
}

bool MarkdownWithToc::showsTocButton() const
{
    return m_outline.toc.size() >= m_options.minTocEntries;
}

QWidget *MarkdownWithToc::sectionWidget(int index) const
{
    return m_list->itemWidget(index);
}

// Gives the first entry with this anchor, or null if there is none. The pointer leads into
// m_options and holds until setOptions replaces them, so refresh counts at once and
// openCommentSheet makes a copy.
const QList<DocComment> *MarkdownWithToc::commentsOf(const QString &anchor) const
{
    for (const AnchorComments &entry : m_options.comments) {
        if (entry.anchor == anchor)
            return &entry.comments;
    }
    return nullptr;
}

// Replaces the outline and the sizes before it resets the list, because both list callbacks look
// sections up in them by index.
void MarkdownWithToc::parse()
{
    m_outline = splitMarkdownSections(m_markdown);
    // Holds the line and character counts of each section, in the outline's order. They are taken
    // once here, so estimateSection need not go through the text at each call. A body with 9 line
    // breaks counts as 10 lines.
    m_sizes.clear();
    m_sizes.reserve(m_outline.sections.size());
    for (const MdSection &section : std::as_const(m_outline.sections))
        m_sizes.append({int(section.body.count(u'\n')) + 1, int(section.body.size())});
    m_list->reset(
        int(m_outline.sections.size()), [this](int index, QWidget *parent) { return buildSection(index, parent); },
        [this](int index, int width) { return estimateSection(index, width); });
    placeTocButton();
}

QWidget *MarkdownWithToc::buildSection(int index, QWidget *parent)
{
    return new MdSectionView(this, index, parent);
}

// Guesses a section's height without building it: its source lines plus the lines its characters
// would fill. Ten lines with 800 characters at a width of 640 and 8 per character hold 80 per
// line, so 10 + 10 = 20 lines. A line spacing of 20 and a tenth on top make 440, and the gap of a
// later level 2 section makes 464. The qMax calls prevent a division by zero.
int MarkdownWithToc::estimateSection(int index, int width) const
{
    const QFontMetrics metrics(font());
    const auto [lines, chars] = m_sizes.at(index);
    const qreal perLine = qMax(1.0, qreal(width) / qMax(1, metrics.averageCharWidth()));
    const int wrapped = lines + int(chars / perLine);
    return topGapFor(index, m_outline.sections.at(index).level) + int(wrapped * metrics.lineSpacing() * 1.1);
}

void MarkdownWithToc::refreshSections()
{
    for (int index : m_list->builtItems()) {
        // MdSectionView has no Q_OBJECT macro, which qobject_cast would need, hence dynamic_cast.
        // Sections not built yet need no refresh, as their constructor does it.
        if (auto *view = dynamic_cast<MdSectionView *>(m_list->itemWidget(index)))
            view->refresh();
    }
}

void MarkdownWithToc::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeTocButton();
}

// Shows or hides the button, reserves room for it in the list and puts it in the lower right
// corner, clear of the scroll bar. The room is 16 + 40 + 8 = 64 on the right, unless the options
// ask for more. In a widget of 800 by 600 with a bar 12 wide the button lies at x = 800 - 16 - 12
// - 40 = 732 and y = 600 - 16 - 40 = 544.
void MarkdownWithToc::placeTocButton()
{
    constexpr int kMargin = 16;
    const bool shows = showsTocButton();
    m_tocButton->setVisible(shows);
    // The button floats in a column of its own on the right: the document's
    // text keeps clear of it wherever it is scrolled.
    QMargins insets = m_options.contentInsets;
    if (shows)
        insets.setRight(std::max(insets.right(), kMargin + m_tocButton->width() + 8));
    // This runs at each resize, so the list gets new insets when they differ and is otherwise left
    // alone.
    if (insets != m_listInsets) {
        m_listInsets = insets;
        m_list->setContentInsets(insets);
    }
    const QScrollBar *bar = m_list->verticalScrollBar();
    const int barWidth = bar->isVisible() ? bar->width() : 0;
    m_tocButton->move(width() - kMargin - barWidth - m_tocButton->width(), height() - kMargin - m_tocButton->height());
    m_tocButton->raise();
}

// The index counts sections, which are the list's items one for one. Without animation the
// duration passed on is 0.
void MarkdownWithToc::scrollToSection(int index, bool animated)
{
    m_list->scrollToIndex(index, kScrollAlignment, animated ? kScrollMs : 0);
}

HALVO_DIALOG_WAY({"tocSheet", "page:projectFileDetail", "markdown-toc-fab"});
// Builds the list afresh from the present outline at each opening, so it follows the last parse.
// Fonts, colours and levels are stored in the items, and TocDelegate draws from those.
void MarkdownWithToc::openToc()
{
    if (m_sheet)
        m_sheet->close();
    const ColorScheme &s = shellScheme();
    auto *content = new QWidget;
    content->setObjectName(u"tocSheet"_qs);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(24, 0, 12, 8);
    auto *title = new PlainLabel(m_options.tocTitle, content);
    title->setFont(pixelFont(16, QFont::DemiBold));
    setForeground(title, s.onSurface);
    header->addWidget(title, 1);
    auto *close = makeIconButton(u"closeSheet"_qs, MaterialIcon("close"), u"Schließen"_qs, s.onSurfaceVariant, 24,
                             content);
    header->addWidget(close);
    column->addLayout(header);
    column->addWidget(divider(content));

    auto *list = new QListWidget(content);
    list->setObjectName(u"tocList"_qs);
    list->setFrameShape(QFrame::NoFrame);
    // The font size goes by level, so rows differ in height and the view has to ask the delegate
    // for each one.
    list->setUniformItemSizes(false);
    list->setItemDelegate(new TocDelegate(list));
    list->setMouseTracking(true);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setStyleSheet(u"QListWidget { background: transparent; }"_qs);
    list->viewport()->setAutoFillBackground(false);
    for (const TocEntry &entry : std::as_const(m_outline.toc)) {
        auto *item = new QListWidgetItem(entry.title, list);
        // The number of the section to scroll to, which can differ from the row in this list; jump
        // reads it back.
        item->setData(Qt::UserRole, entry.index);
        item->setData(Qt::UserRole + 1, entry.level);
        const int size = entry.level == 1 ? 15 : entry.level == 2 ? 14 : 13;
        item->setData(Qt::FontRole, pixelFont(size, entry.level <= 2 ? QFont::DemiBold : QFont::Normal));
        item->setData(Qt::ForegroundRole, entry.level == 1 ? s.onSurface : s.onSurfaceVariant);
        item->setToolTip(plainToolTip(entry.title));
    }
    column->addWidget(list, 1);

    BottomSheet *sheet = BottomSheet::open(this, content, BottomSheet::Size{0.6, 0.3, 0.9, false, true});
    m_sheet = sheet;
    connect(close, &QToolButton::clicked, sheet, &BottomSheet::close);
    // The index is read before the sheet closes, since the item belongs to the list inside it.
    // Activation is connected as well as the click, so the Enter key works on the focused list.
    auto jump = [this, sheet](QListWidgetItem *item) {
        const int index = item->data(Qt::UserRole).toInt();
        sheet->close();
        scrollToSection(index);
    };
    connect(list, &QListWidget::itemClicked, this, jump);
    connect(list, &QListWidget::itemActivated, this, jump);
    list->setFocus();
}

// Asks the built sections, as one without a widget cannot have been pressed.
bool MarkdownWithToc::isLongPressPending() const
{
    const QList<int> built = m_list->builtItems();
    return std::any_of(built.cbegin(), built.cend(), [this](int index) {
        const auto *view = dynamic_cast<const MdSectionView *>(m_list->itemWidget(index));
        return view && view->isPressPending();
    });
}

// Called when a section's press timer runs out. With no comment callback at all it returns before
// the notification, so the press is not claimed when nothing will open.
void MarkdownWithToc::longPressSection(int index)
{
    if (!m_options.onAddComment && !m_options.onUpdateComment && !m_options.onDeleteComment)
        return;
    LongPressClaimedNotification::dispatch(this);
    openCommentSheet(index);
}

HALVO_DIALOG_WAY({"commentSheet", "screen-agent", "screenAgentTabs#3 / pinnedDocumentRow:markdown / commentBadge", false, "pinned documents listed"});
// Reached from the badge and from a long press; an index outside the outline does nothing. The
// thread is copied into the sheet, so what is added or deleted there does not change m_options,
// and the badge keeps its number until new options arrive. A section without comments opens with
// an empty thread.
void MarkdownWithToc::openCommentSheet(int index)
{
    if (index < 0 || index >= m_outline.sections.size())
        return;
    if (m_sheet)
        m_sheet->close();
    const MdSection &section = m_outline.sections.at(index);
    const QList<DocComment> *comments = commentsOf(section.anchor);
    auto *content = new CommentSheet(section.anchor, section.excerpt, comments ? *comments : QList<DocComment>{},
                                     m_options.onAddComment, m_options.onUpdateComment, m_options.onDeleteComment);
    m_sheet = BottomSheet::open(this, content, BottomSheet::Size{0.6, 0.3, 0.85, true, true});
    content->input()->setFocus();
}

} // namespace halvo_pluggable_ui
