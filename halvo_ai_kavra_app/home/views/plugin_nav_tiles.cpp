/*
 * Turns the navigation items of the plug-ins into a scrolling page of tiles and keeps their grid
 * fitted to the width. rebuild() makes the widgets: once in the constructor, before any pins are
 * known, and again after an answer or a failure of loadPins() that still counts. It leaves the
 * placing to layoutTiles(), which a resize of the viewport also calls, so a resize moves and
 * widens tiles without making new ones. m_grids and m_sectionTiles are filled together, one entry
 * per section, and layoutTiles() relies on their indexes matching.
 */
#include "halvo_ai_kavra_app/home/views/plugin_nav_tiles.h"
#include "halvo_log/services/error_reporter.h"

#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_pluggable_ui/views/shell/shell_style.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QTextLayout>
#include <QVBoxLayout>

namespace halvo_ai_kavra_app {

using halvo_pluggable_ui::NavigationItem;
using halvo_pluggable_ui::UIPlugin;

namespace {
constexpr int kTileGap = 12;
// Two columns at least; more where the page is wide, so that a tile stays
// a card rather than a poster. A tile is as high as its content: the icon
// box (or two lines of label) with the card's padding.
constexpr int kTileMinWidth = 180;
constexpr int kTilePadding = 14;
constexpr int kIconBox = 44;
constexpr int kPageMargin = 16;

int tileHeightFor(const QFont &font)
{
    // With a line spacing of 17 the icon box decides: 28 + max(44, 34) = 72. With 24 the two lines
    // of label do: 28 + 48 = 76.
    return 2 * kTilePadding + std::max(kIconBox, 2 * QFontMetrics(font).lineSpacing());
}
} // namespace

QSize PluginTile::sizeHint() const
{
    return {220, tileHeightFor(font())};
}

QSize PluginTile::minimumSizeHint() const
{
    // Half the minimum width, 90, is also the floor that layoutTiles() puts under a tile's width,
    // so the hint and the layout agree.
    return {kTileMinWidth / 2, tileHeightFor(font())};
}

PluginTile::PluginTile(NavigationItem item, QWidget *parent)
    : QAbstractButton(parent)
    , m_item(std::move(item))
{
    // Read from m_item, as the parameter was moved from in the initialiser list and may be empty
    // here.
    setObjectName(u"homeTile:"_qs + m_item.id);
    setAccessibleName(m_item.label);
    setCursor(Qt::PointingHandCursor);
    setToolTip(halvo_pluggable_ui::plainToolTip(m_item.label));
    // The height stays at that of sizeHint(); the width is set from outside by layoutTiles().
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PluginTile::paintEvent(QPaintEvent *)
{
    const auto &scheme = halvo_pluggable_ui::shellScheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side puts the middle of the 1 pixel pen on pixel centres, which
    // keeps the border sharp and inside the widget.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(hasFocus() ? QPen(scheme.primary, 2) : QPen(scheme.outlineVariant, 1));
    painter.setBrush(isDown() ? scheme.surfaceContainerHigh
                              : (underMouse() ? scheme.surfaceContainer : scheme.surfaceContainerLow));
    painter.drawRoundedRect(card, 12, 12);

    const QColor accent = QColor::fromRgba(accentForItem(m_item.id));
    const QRectF box(kTilePadding, kTilePadding, kIconBox, kIconBox);
    painter.setPen(Qt::NoPen);
    painter.setBrush(homeTint(accent, 0.15));
    painter.drawRoundedRect(box, 10, 10);
    painter.setPen(accent);
    painter.setFont(halvo_pluggable_ui::materialIconFont(24));
    painter.drawText(box, Qt::AlignCenter, halvo_pluggable_ui::materialIconText(m_item.icon));

    QFont titleFont = font();
    titleFont.setWeight(QFont::Medium);
    painter.setFont(titleFont);
    painter.setPen(scheme.onSurface);
    const int textLeft = int(box.right()) + 12;
    // The icon box ends at 14 + 44 = 58, so the text starts at 70, and a tile 183 wide leaves 183
    // - 70 - 14 = 99 for it. The floor of 10 keeps the width positive in a very narrow tile.
    const int textWidth = std::max(10, width() - textLeft - kTilePadding);
    const QFontMetrics metrics(titleFont);
    // Broken with the font the painter has now; measured with another one, the lines could come
    // out wider than their rectangle.
    const QStringList lines = homeTileLines(m_item.label, titleFont, textWidth);
    for (int n = 0; n < lines.size(); ++n) {
        painter.drawText(QRect(textLeft, kTilePadding + n * metrics.lineSpacing(), textWidth, metrics.lineSpacing()),
                         Qt::AlignLeft | Qt::AlignVCenter, lines.at(n));
    }
}

QStringList homeTileLines(const QString &label, const QFont &font, int width)
{
    // Broken between words only; a word longer than a line is cut with "…"
    // rather than broken inside, and so is what the second line cannot hold.
    const QFontMetrics metrics(font);
    QTextLayout layout(label, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (int n = 0; n < 2; ++n) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The line takes up its text when it is given a width, so textStart() and textLength() may
        // be read only after this call.
        line.setLineWidth(width);
        const bool more = line.textStart() + line.textLength() < label.size();
        QString text = label.mid(line.textStart(), line.textLength()).trimmed();
        // The second line is cut from all the text that is left, not just from its own words, so
        // that the "…" shows. With room for one word a line, "Alpha Beta Gamma" gives "Alpha" and
        // then "Beta Gamma" cut to the width.
        if (n == 1 && more)
            text = halvo_pluggable_ui::elideLine(label.mid(line.textStart()).simplified(), metrics, width);
        else if (metrics.horizontalAdvance(text) > width)
            text = halvo_pluggable_ui::elideLine(text, metrics, width);
        lines.append(text);
    }
    layout.endLayout();
    return lines;
}

PluginNavTiles::PluginNavTiles(QList<std::shared_ptr<UIPlugin>> plugins, QString hostId, PinsSource pins,
                               RouteOpener openRoute, QWidget *parent)
    : QScrollArea(parent)
    , m_items(collectItems(plugins, hostId))
    , m_pinsSource(std::move(pins))
    , m_openRoute(std::move(openRoute))
{
    setObjectName(u"pluginNavTiles"_qs);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::NoFocus); // the tiles take the focus, one by one
    m_content = new QWidget;
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(kPageMargin, kPageMargin, kPageMargin, 24);
    m_column->setSpacing(8);
    setWidget(m_content);
    // The columns follow the width the tiles have, which also changes when
    // the scroll bar comes or goes.
    viewport()->installEventFilter(this);
    // Built before the pins are asked, so that an answer which is there at once replaces this page
    // instead of being overwritten by it.
    rebuild();
    reloadPins();
}

void PluginNavTiles::reloadPins()
{
    // Without a source nothing is asked and the pins stay unset.
    if (m_pinsSource)
        halvo_log::runDetached(loadPins());
}

QList<NavigationItem> PluginNavTiles::collectItems(const QList<std::shared_ptr<UIPlugin>> &plugins,
                                                   const QString &hostId)
{
    QList<NavigationItem> items;
    for (const auto &plugin : plugins) {
        if (plugin && plugin->id() != hostId)
            items.append(plugin->navigationItems());
    }
    return items;
}

QList<PluginTile *> PluginNavTiles::tiles() const
{
    // Section by section, in the order shown. rebuild() fills the lists with new tiles, so ask
    // again after sectionsChanged().
    QList<PluginTile *> all;
    for (const auto &section : m_sectionTiles)
        all.append(section);
    return all;
}

QCoro::Task<void> PluginNavTiles::loadPins()
{
    const halvo_pluggable_ui::LoadTicket load = m_pinLoads.start(this);
    // A copy in the coroutine keeps the callable alive over the wait, even if the page is
    // destroyed meanwhile.
    const PinsSource pins = m_pinsSource;
    QStringList ids;
    try {
        ids = co_await pins();
    } catch (...) {
        // Shown without "Wichtig" (the pins are an extra, not the page), and
        // said, with a way to read them again.
        const QString text = halvo_log::reportedFailure(u"kavra_app.pinned_plugins"_qs);
        // Tested after the report, so a failure that no longer counts is still reported but leaves
        // the page alone.
        if (!load)
            co_return;
        // m_pins keeps its value: after an earlier good read its pins stay on the page below the
        // message.
        m_pinsFailure = text;
        rebuild();
        co_return;
    }
    if (!load)
        co_return;
    m_pinsFailure.reset();
    m_pins = ids;
    rebuild();
}

void PluginNavTiles::rebuild()
{
    m_sections = buildHomeSections(m_items, m_pins.value_or(QStringList{}));
    clearHomeLayout(m_column);
    m_sectionTiles.clear();
    m_grids.clear();
    if (m_pinsFailure) {
        auto *row = new QWidget(m_content);
        row->setObjectName(u"homePinsReadFailure"_qs);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(4, 0, 0, 4);
        auto *said = new halvo_pluggable_ui::PlainLabel(*m_pinsFailure, row);
        said->setWordWrap(true);
        line->addWidget(said, 1);
        auto *again = new QPushButton(u"Erneut lesen"_qs, row);
        again->setObjectName(u"homePinsReadAgain"_qs);
        connect(again, &QPushButton::clicked, this, &PluginNavTiles::reloadPins);
        line->addWidget(again);
        m_column->addWidget(row);
    }
    for (const HomeSection &section : m_sections) {
        auto *heading = homeGroupHeading(section.name, m_content);
        heading->setObjectName(u"homeSection:"_qs + section.name);
        // The gap above a heading is left out when nothing stands before it; the failure row
        // counts as something.
        heading->setContentsMargins(4, m_column->count() ? 12 : 0, 0, 4);
        m_column->addWidget(heading);
        auto *grid = new QWidget(m_content);
        grid->setObjectName(u"homeGrid:"_qs + section.name);
        auto *gridLayout = new QGridLayout(grid);
        gridLayout->setContentsMargins(0, 0, 0, 0);
        gridLayout->setSpacing(kTileGap);
        QList<PluginTile *> tiles;
        for (const NavigationItem &item : section.items) {
            auto *tile = new PluginTile(item, grid);
            // The route is copied into the handler, so a click does not depend on m_sections,
            // which the next rebuild() replaces.
            connect(tile, &QAbstractButton::clicked, this, [this, route = item.route] {
                if (m_openRoute)
                    m_openRoute(route);
                else
                    pushRouteFrom(this, route);
            });
            tiles.append(tile);
        }
        m_column->addWidget(grid);
        m_grids.append(grid);
        m_sectionTiles.append(tiles);
    }
    m_column->addStretch(1);
    // columnCount() gives at least 2, so 0 makes layoutTiles() see a change and place the new
    // tiles, which are in no grid cell yet.
    m_columns = 0;
    layoutTiles();
    emit sectionsChanged();
}

int PluginNavTiles::columnCount() const
{
    const int width = viewport()->width() - 2 * kPageMargin;
    // One gap is added to the width because n tiles have n - 1 gaps. A viewport of 800 leaves 768,
    // and (768 + 12) / 192 gives 4 columns; one of 300 would give 1 and is raised to 2.
    return std::max(2, (width + kTileGap) / (kTileMinWidth + kTileGap));
}

void PluginNavTiles::layoutTiles()
{
    const int columns = columnCount();
    const int width = std::max(kTileMinWidth, viewport()->width() - 2 * kPageMargin);
    // For 768 and 4 columns: (768 - 36) / 4 = 183. The division rounds down, so a row does not
    // exceed the width unless the floor of 90 applies.
    const int tileWidth = std::max(kTileMinWidth / 2, (width - (columns - 1) * kTileGap) / columns);
    // Every section's tiles in rows of the same columns, each tile equally
    // wide, so that columns line up across sections however many tiles a
    // section has; the grid layout gives each section the height of its rows.
    const bool regrid = columns != m_columns;
    m_columns = columns;
    for (int s = 0; s < m_grids.size(); ++s) {
        auto *grid = static_cast<QGridLayout *>(m_grids.at(s)->layout());
        const auto &tiles = m_sectionTiles.at(s);
        // Done on every call, as the width changes with the viewport even while the number of
        // columns stays.
        for (PluginTile *tile : tiles)
            tile->setFixedWidth(tileWidth);
        if (!regrid)
            continue;
        for (PluginTile *tile : tiles)
            grid->removeWidget(tile);
        // With 4 columns the tile at index 5 goes to row 1, column 1.
        for (int i = 0; i < tiles.size(); ++i)
            grid->addWidget(tiles.at(i), i / columns, i % columns, Qt::AlignLeft | Qt::AlignTop);
        // A grid layout remembers the stretch of columns it had before. Going from 3 to 4 columns,
        // column 3 was the stretching one and now holds tiles, so all are reset first.
        for (int c = 0; c < grid->columnCount(); ++c)
            grid->setColumnStretch(c, 0);
        // What is left of the width stays right of the last column.
        grid->setColumnStretch(columns, 1);
    }
}

bool PluginNavTiles::eventFilter(QObject *watched, QEvent *event)
{
    // The scroll area also filters its content widget, hence the test for the viewport. The base
    // class still gets the event, because it adjusts the scroll bars there.
    if (watched == viewport() && event->type() == QEvent::Resize)
        layoutTiles();
    return QScrollArea::eventFilter(watched, event);
}

} // namespace halvo_ai_kavra_app
