/*
 * Lays out one tile for each tool in a scrolling grid and opens a tool's page when its tile is
 * clicked or gets Return, Enter or Space. The tile holds just a callback with its index; openTool
 * looks the tool up in m_tools, builds the page and pushes it. Tiles and tools share their
 * indexes, so both lists must keep the same order. No layout manages the grid: placeTiles computes
 * all positions from the viewport's width, first in the constructor and again on each resize.
 */
#include "halvo_pluggable_ui/views/toolbox/toolbox_screen.h"

#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/css_color.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/page_bar.h"
#include "halvo_pluggable_ui/views/kit/pixel_font.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_pluggable_ui/views/shell/shell_style.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace halvo_pluggable_ui {
namespace {

constexpr int kGap = 12;
// Width divided by height: a tile 180 wide is 150 high.
constexpr double kAspect = 1.2;

// A card: the icon on a tinted square, the title on one line, the
// description on at most two.
class ToolTile final : public QWidget
{
public:
    ToolTile(const ToolMeta &tool, std::function<void()> onOpen, QWidget *parent)
        : QWidget(parent)
        , m_onOpen(std::move(onOpen))
        , m_title(tool.title)
        , m_description(tool.description)
    {
        setObjectName(u"toolTile_"_qs + tool.id);
        setAccessibleName(tool.title);
        setToolTip(plainToolTip(tool.description));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        // Makes Qt repaint the tile when the pointer enters or leaves, which the hover tint in
        // paintEvent depends on.
        setAttribute(Qt::WA_Hover);
        const ColorScheme &s = shellScheme();
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(14, 14, 14, 14);
        column->setSpacing(0);
        auto *square = new QLabel(materialIconText(tool.icon), this);
        // The style sheet below selects the label by this name, so the two must change together.
        square->setObjectName(u"toolIcon"_qs);
        square->setFont(materialIconFont(24));
        square->setAlignment(Qt::AlignCenter);
        square->setFixedSize(44, 44);
        QColor tint = s.primary;
        tint.setAlphaF(0.15f);
        square->setStyleSheet(u"QLabel#toolIcon { background-color: %1; color: %2; border-radius: 10px; }"_qs.arg(
            cssColor(tint), cssColor(s.primary)));
        column->addWidget(square, 0, Qt::AlignLeft);
        column->addSpacing(10);
        // Both labels start without text; resizeEvent fills them once the width is known.
        m_titleLabel = new PlainLabel(this);
        m_titleLabel->setObjectName(u"toolTitle"_qs);
        m_titleLabel->setFont(pixelFont(14, QFont::Medium));
        column->addWidget(m_titleLabel);
        column->addSpacing(4);
        m_descriptionLabel = new PlainLabel(this);
        m_descriptionLabel->setObjectName(u"toolDescription"_qs);
        m_descriptionLabel->setFont(pixelFont(12));
        m_descriptionLabel->setWordWrap(true);
        m_descriptionLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        QPalette palette = m_descriptionLabel->palette();
        palette.setColor(QPalette::WindowText, s.outline);
        m_descriptionLabel->setPalette(palette);
        column->addWidget(m_descriptionLabel);
        column->addStretch(1);
    }

    QString shownDescription() const { return m_descriptionLabel->text(); }

protected:
    // Shortens the texts to the new width. It starts from the full m_title and m_description each
    // time, so a tile that grows gets back words cut off earlier.
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        // 28 is the left and right margin of 14 each; the lower bound of 1 keeps the width
        // positive on a very narrow tile.
        const int width = std::max(1, event->size().width() - 28);
        m_titleLabel->setText(halvo_pluggable_ui::elideLine(m_title, QFontMetrics(m_titleLabel->font()), width));
        m_descriptionLabel->setText(elideToLines(m_description, m_descriptionLabel->font(), width, 2));
    }

    void paintEvent(QPaintEvent *) override
    {
        const ColorScheme &s = shellScheme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half a pixel inwards puts the 1-pixel border on pixel centres, so its straight edges
        // stay sharp and inside the widget.
        const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(area, 12, 12);
        painter.fillPath(path, s.surfaceContainerLow);
        if (underMouse()) {
            QColor hover = s.onSurface;
            hover.setAlphaF(0.08f);
            painter.fillPath(path, hover);
        }
        painter.setPen(QPen(s.outlineVariant, 1));
        painter.drawPath(path);
        if (hasFocus())
            paintFocusRing(painter, area.adjusted(1, 1, -1, -1), 11);
    }

    // Opens on release, and only inside the tile, so the user can still back out by dragging off
    // it.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onOpen();
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
            m_onOpen();
            return;
        }
        // Other keys go to the base class, which ignores them and so lets them travel on to the
        // parent.
        QWidget::keyPressEvent(event);
    }

private:
    std::function<void()> m_onOpen;
    QString m_title;
    QString m_description;
    QLabel *m_titleLabel = nullptr;
    QLabel *m_descriptionLabel = nullptr;
};

} // namespace

// Keeps the address of the provider container without owning it, so the container must outlive the
// screen.
ToolboxScreen::ToolboxScreen(QList<ToolMeta> tools, const BuildContext &context)
    : QScrollArea(context.parent)
    , m_tools(std::move(tools))
    , m_providers(&context.providers)
{
    setObjectName(u"toolboxScreen"_qs);
    setFrameShape(QFrame::NoFrame);
    // The scroll area must not size the grid itself; placeTiles sets its size.
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_grid = new QWidget;
    m_grid->setObjectName(u"toolboxGrid"_qs);
    for (int i = 0; i < m_tools.size(); ++i)
        m_tiles.append(new ToolTile(m_tools.at(i), [this, i] { openTool(i); }, m_grid));
    setWidget(m_grid);
    placeTiles();
}

int ToolboxScreen::columnCount() const
{
    return columnsFor(viewport()->width());
}

// Returns null for an index out of range or a tool without a builder. The page is built without a
// parent and then handed to pushPage.
QWidget *ToolboxScreen::openTool(int index)
{
    if (index < 0 || index >= m_tools.size() || !m_tools.at(index).builder)
        return nullptr;
    QWidget *page = m_tools.at(index).builder(BuildContext{*m_providers, nullptr});
    pushPage(this, page);
    return page;
}

void ToolboxScreen::resizeEvent(QResizeEvent *event)
{
    // The width is read from the viewport, which also shrinks when the vertical scroll bar
    // appears.
    QScrollArea::resizeEvent(event);
    placeTiles();
}

void ToolboxScreen::placeTiles()
{
    const int width = viewport()->width();
    const int columns = columnsFor(width);
    // There is one gap more than columns. At a width of 640 there are 3 columns: (640 - 48) / 3
    // gives 197, and the height is 197 / 1.2, cut to 164.
    const int tileWidth = std::max(1, (width - kGap * (columns + 1)) / columns);
    const int tileHeight = int(tileWidth / kAspect);
    // Division rounded up: 7 tiles in 3 columns give (7 + 2) / 3 = 3 rows, and no tiles give 0.
    const int rows = (int(m_tiles.size()) + columns - 1) / columns;
    for (int i = 0; i < m_tiles.size(); ++i) {
        const int row = i / columns;
        const int col = i % columns;
        m_tiles.at(i)->setGeometry(kGap + col * (tileWidth + kGap), kGap + row * (tileHeight + kGap), tileWidth,
                                   tileHeight);
    }
    // Each row brings its own lower gap, so 3 rows of 164 come to 12 + 3 * 176 = 540. A grid
    // higher than the viewport is what makes the area scroll.
    m_grid->resize(width, kGap + rows * (tileHeight + kGap));
}

} // namespace halvo_pluggable_ui
