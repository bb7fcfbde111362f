#pragma once

#include "halvo_ai_kavra_app/map/models/nav_map_data.h"
#include "halvo_ai_kavra_app/map/models/nav_map_layout.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QPainterPath>
#include <QRectF>

#include <memory>
#include <vector>

class QPainter;
class QTextLayout;

namespace halvo_ai_kavra_app::map {

// Text laid out to a width with a line limit, broken between words, the
// last line cut with "…";
// laid out once and kept by MapTextCache.
struct MapTextBlock
{
    std::unique_ptr<QTextLayout> layout;
    qreal height = 0;
    ~MapTextBlock();
};

// The text with every word wider than `width` cut with "…", so that lines
// can break between words only.
QString wholeWordsFitting(const QString &text, const QFont &font, qreal width);

// Laid-out texts, card shadows and haloed titles, kept across frames.
class MapPaintCache
{
public:
    MapPaintCache();
    ~MapPaintCache();
    const MapTextBlock &text(const QString &text, const QFont &font, qreal width, int maxLines);
    // The same block, kept alive by the caller when the cache is cleared.
    std::shared_ptr<const MapTextBlock> textBlock(const QString &text, const QFont &font, qreal width, int maxLines);
    // A white-haloed title (blur 3 twice), drawn centred above its anchor.
    const QImage &title(const QString &text, int pixelSize);
    // The soft shadow of a rounded card of this size, with its margin.
    const QImage &shadow(QSizeF card, qreal radius);
    static constexpr int kShadowMargin = 12;
    void clear();

private:
    QHash<QString, std::shared_ptr<MapTextBlock>> m_texts;
    QHash<QString, QImage> m_titles;
    QHash<quint64, QImage> m_shadows;
};

// Draws one layout onto the 2880 x 1440 canvas at a zoom level: continents,
// edges, then cards. The layout is read once into drawing records.
class NavMapPainter
{
public:
    NavMapPainter(std::shared_ptr<const NavMapLayout> layout, int zoomLevel, WsInfoMap wsInfo,
                  std::shared_ptr<MapPaintCache> cache = {});

    // `exposed` in canvas pixels; cards outside it are skipped.
    void paint(QPainter &painter, const QRectF &exposed) const;
    bool shouldRepaint(const NavMapPainter &other) const;
    int zoomLevel() const { return m_zoomLevel; }
    const std::shared_ptr<const NavMapLayout> &layout() const { return m_layout; }

private:
    struct Continent
    {
        QPainterPath path;
        bool placeholder = false;
        QString title;
        QPointF anchor;
        QRectF bounds;
    };
    struct Card
    {
        QRectF rect;
        QPainterPath rounded;
        QPainterPath bandPath;
        QColor accent;
        QColor band;
        QString label;
        QString summary;
        QString glyph;
        bool outlinedIcon = false;
        std::optional<WsInfo> info;
        // What the first paint looked up, so that later frames draw without
        // building cache keys, fonts or glyph outlines again.
        mutable std::shared_ptr<const MapTextBlock> labelBlock;
        mutable std::shared_ptr<const MapTextBlock> summaryBlock;
        mutable QImage shadow;
        mutable QPainterPath glyphOutline;
        mutable QFont iconFont;
        mutable bool prepared = false;
    };
    void paintCard(QPainter &painter, const Card &card) const;

    std::shared_ptr<const NavMapLayout> m_layout;
    int m_zoomLevel;
    WsInfoMap m_wsInfo;
    std::shared_ptr<MapPaintCache> m_cache;
    std::vector<Continent> m_continents;
    std::vector<Card> m_cards;
    QPainterPath m_edges;
};

QColor statusColor(WsStatus status);

} // namespace halvo_ai_kavra_app::map
