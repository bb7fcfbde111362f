/*
 * Draws the map in canvas pixels from geometry prepared once. The constructor turns the layout's
 * features into continents, one path of edges, and cards; paint() then draws them from back to
 * front and skips continents and cards outside the exposed area. The zoom level given at
 * construction decides how much detail a card shows. Text layouts, title images and shadows come
 * from a cache that several painters can share, and each card keeps the pieces it has fetched
 * after its first drawing.
 */
#include "halvo_ai_kavra_app/map/views/nav_map_painter.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"

#include "halvo_base/text/count_text.h"
#include "halvo_pluggable_ui/core/material_icons.h"
#include "halvo_pluggable_ui/views/kit/icon.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QScopeGuard>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace halvo_ai_kavra_app::map {

namespace {

QColor argbColor(Argb value) { return QColor::fromRgba(value); }

// Sizes are rounded to whole pixels and kept at 1 or more, because QFont rejects a pixel size of
// zero: 0.4 becomes 1.
QFont mapFont(qreal pixelSize, int weight)
{
    QFont font;
    font.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    font.setWeight(QFont::Weight(weight));
    return font;
}

// Three box blurs over the alpha channel come close to a Gaussian blur.
void blurAlpha(QImage &image, int radius, QColor colour)
{
    // Only the alpha channel is read; the colour of the result comes from the parameter. The image
    // must have 32-bit pixels, since its lines are accessed as QRgb.
    const int w = image.width();
    const int h = image.height();
    std::vector<int> alpha(size_t(w) * h);
    for (int y = 0; y < h; ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < w; ++x)
            alpha[size_t(y) * w + x] = qAlpha(line[x]);
    }
    std::vector<int> tmp(alpha.size());
    // The number of samples in one box: radius 3 gives 7.
    const int span = 2 * radius + 1;
    // Each pass blurs the rows into tmp and then the columns back into alpha. Splitting the box
    // this way reads 7 + 7 values per pixel at radius 3 instead of 49.
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // Positions beyond the border repeat the edge pixel, so the divisor is the same
                // everywhere.
                int sum = 0;
                for (int k = -radius; k <= radius; ++k)
                    sum += alpha[size_t(y) * w + std::clamp(x + k, 0, w - 1)];
                tmp[size_t(y) * w + x] = sum / span;
            }
        }
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                int sum = 0;
                for (int k = -radius; k <= radius; ++k)
                    sum += tmp[size_t(std::clamp(y + k, 0, h - 1)) * w + x];
                alpha[size_t(y) * w + x] = sum / span;
            }
        }
    }
    for (int y = 0; y < h; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int a = alpha[size_t(y) * w + x];
            // The image format stores premultiplied colours: white at alpha 100 must be written as
            // 100, 100, 100, 100.
            line[x] = qPremultiply(qRgba(colour.red(), colour.green(), colour.blue(), a));
        }
    }
}

} // namespace

// Shortens each word that is wider than the line and copies all whitespace unchanged. The result
// can differ in length from the input, so positions in one do not apply to the other.
QString wholeWordsFitting(const QString &text, const QFont &font, qreal width)
{
    const QFontMetricsF metrics(font);
    QString out;
    out.reserve(text.size());
    qsizetype start = 0;
    while (start < text.size()) {
        // Text that starts with a space gives an empty word here. The whitespace loop below still
        // moves on, so each round consumes at least one character.
        qsizetype end = start;
        while (end < text.size() && !text.at(end).isSpace())
            ++end;
        const QString word = text.mid(start, end - start);
        out += metrics.horizontalAdvance(word) > width ? halvo_pluggable_ui::elideLine(word, metrics, width) : word;
        while (end < text.size() && text.at(end).isSpace())
            out += text.at(end++);
        start = end;
    }
    return out;
}

// Destroying the layout pointer needs the complete QTextLayout type, which is included here.
MapTextBlock::~MapTextBlock() = default;
MapPaintCache::MapPaintCache() = default;
MapPaintCache::~MapPaintCache() = default;

// Blocks held through a shared pointer survive this, as do copied images. References returned by
// text(), title() and shadow() do not.
void MapPaintCache::clear()
{
    m_texts.clear();
    m_titles.clear();
    m_shadows.clear();
}

// For use during one drawing step: the cache owns the block, and the reference ends with clear().
// Use textBlock() to keep a block for longer.
const MapTextBlock &MapPaintCache::text(const QString &text, const QFont &font, qreal width, int maxLines)
{
    return *textBlock(text, font, width, maxLines);
}

std::shared_ptr<const MapTextBlock> MapPaintCache::textBlock(const QString &text, const QFont &font, qreal width,
                                                             int maxLines)
{
    // A label's remaining width can turn negative on a narrow, tall card.
    width = std::max<qreal>(0, width);
    // Widths are told apart to a tenth of a pixel, so 120.01 and 120.04 share a block. The text
    // stands last, so a '|' inside it cannot be taken for a separator.
    const QString key = font.key() + u'|' + QString::number(width, 'f', 1) + u'|' + QString::number(maxLines) + u'|' + text;
    // This refers into m_texts, so nothing below may add to the map or clear it.
    auto &slot = m_texts[key];
    if (slot)
        return slot;
    slot = std::make_shared<MapTextBlock>();
    // Stacks lines from the top until the text or the line allowance runs out, and returns the
    // height used. It runs again if the text has to be shortened.
    const auto layOut = [&](QTextLayout &layout) {
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        qreal y = 0;
        int lines = 0;
        while (lines < maxLines) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width);
            line.setPosition(QPointF(0, y));
            y += line.height();
            ++lines;
        }
        layout.endLayout();
        return y;
    };
    // Lines break between words only; a word wider than a line is cut
    // with "…" instead of broken inside.
    const QString whole = wholeWordsFitting(text, font, width);
    slot->layout = std::make_unique<QTextLayout>(whole, font);
    slot->height = layOut(*slot->layout);
    const int count = slot->layout->lineCount();
    if (count > 0) {
        const QTextLine last = slot->layout->lineAt(count - 1);
        // Measured against the text with shortened words, since that is what was laid out. An end
        // before its last character means some lines did not fit.
        const int end = last.textStart() + last.textLength();
        if (end < whole.size()) {
            // More text than lines: the last line ends in "…".
            const QFontMetricsF metrics(font);
            // The head holds the lines that stay; the tail is everything from the last line on. If
            // "gamma delta" breaks after "gamma" on the last line, the tail starts as "gamma
            // delta…" and is then cut to the width. simplified() removes line breaks that would
            // split it again.
            const QString head = whole.left(last.textStart());
            const QString tail = halvo_pluggable_ui::elideLine(whole.mid(last.textStart()).simplified() + u"\u2026"_qs, metrics, width);
            // The cut can lose the ellipsis, so it is put back if needed. That may make the line
            // too wide again, hence the second cut.
            QString cut = tail.endsWith(u'\u2026') ? tail : tail + u"\u2026"_qs;
            if (metrics.horizontalAdvance(cut) > width)
                cut = halvo_pluggable_ui::elideLine(cut, metrics, width);
            // The text has changed, so lines and height are worked out afresh.
            slot->layout = std::make_unique<QTextLayout>(head + cut, font);
            slot->height = layOut(*slot->layout);
        }
    }
    return slot;
}

// Renders a heading with its halo once for each size and text. The image has a border of 8 pixels
// on every side, which paint() must allow for when placing it.
const QImage &MapPaintCache::title(const QString &text, int pixelSize)
{
    const QString key = QString::number(pixelSize) + u'|' + text;
    auto it = m_titles.find(key);
    if (it != m_titles.end())
        return *it;
    const QFont font = mapFont(pixelSize, 700);
    // A title is one line of at most 600 pixels; longer ones end in an ellipsis.
    const MapTextBlock &block = this->text(text, font, 600, 1);
    qreal textWidth = 0;
    for (int i = 0; i < block.layout->lineCount(); ++i)
        textWidth = std::max(textWidth, block.layout->lineAt(i).naturalTextWidth());
    const QRectF bounds(0, 0, textWidth, block.height);
    const int pad = 8;
    QImage halo(QSize(int(std::ceil(bounds.width())) + 2 * pad, int(std::ceil(block.height)) + 2 * pad),
                QImage::Format_ARGB32_Premultiplied);
    halo.fill(Qt::transparent);
    {
        // The inner scope ends the painter before blurAlpha() works on the pixels directly.
        QPainter p(&halo);
        p.setPen(Qt::white);
        block.layout->draw(&p, QPointF(pad - bounds.left(), pad));
    }
    blurAlpha(halo, 3, Qt::white);
    QImage image(halo.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        // Two white shadows make the halo dense enough to read over lines.
        p.drawImage(0, 0, halo);
        p.drawImage(0, 0, halo);
        p.setPen(QColor::fromRgba(0xFF13324Fu));
        // The sharp text goes on last, at the same offset as its halo.
        block.layout->draw(&p, QPointF(pad - bounds.left(), pad));
    }
    return *m_titles.insert(key, image);
}

// Returns a blurred card shape with kShadowMargin of room on each side; the caller must subtract
// that margin when drawing.
const QImage &MapPaintCache::shadow(QSizeF card, qreal radius)
{
    // Width and height in quarter pixels share one number: 120 by 80 becomes 480 in the upper half
    // and 320 in the lower. The radius is not part of the key, so it must follow from the size, as
    // the 0.08 of the height in paintCard() does.
    const quint64 key = (quint64(std::lround(card.width() * 4)) << 32) | quint64(std::lround(card.height() * 4));
    auto it = m_shadows.find(key);
    if (it != m_shadows.end())
        return *it;
    const int m = kShadowMargin;
    QImage image(QSize(int(std::ceil(card.width())) + 2 * m, int(std::ceil(card.height())) + 2 * m),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(0x22000000u));
        p.drawRoundedRect(QRectF(m, m, card.width(), card.height()), radius, radius);
    }
    // Sigma 4: three box passes of radius 3 (box variance ~ 3 * (7^2 - 1) / 12).
    blurAlpha(image, 3, Qt::black);
    return *m_shadows.insert(key, image);
}

// Open, and a value outside the enumeration, get the grey at the end.
QColor statusColor(WsStatus status)
{
    switch (status) {
    case WsStatus::Met:
        return QColor::fromRgba(0xFF2E7D32u);
    case WsStatus::InProgress:
        return QColor::fromRgba(0xFF1976D2u);
    case WsStatus::Open:
        break;
    }
    return QColor::fromRgba(0xFF9E9E9Eu);
}

NavMapPainter::NavMapPainter(std::shared_ptr<const NavMapLayout> layout, int zoomLevel, WsInfoMap wsInfo,
                             std::shared_ptr<MapPaintCache> cache)
    : m_layout(std::move(layout))
    , m_zoomLevel(zoomLevel)
    , m_wsInfo(std::move(wsInfo))
    , m_cache(cache ? std::move(cache) : std::make_shared<MapPaintCache>())
{
    // An empty layout takes the place of a null one, so the code below needs no null checks and
    // the map is blank.
    if (!m_layout)
        m_layout = std::make_shared<NavMapLayout>();
    const Json &points = m_layout->pointFeatures();
    // Cards per parent, filled by the first loop and read when continent titles are built, so
    // points must be handled before continents.
    QHash<QString, int> counts;
    for (const Json &feature : points) {
        const Json &properties = feature["properties"];
        // Only level 3 points become cards; a point without a level counts as 0 and is skipped.
        if (properties.value("level", 0) != 3)
            continue;
        if (const auto parent = textProperty(properties, "parentId"))
            ++counts[*parent];
        const Json &coords = feature["geometry"]["coordinates"];
        const QPointF centre = worldToCanvas(coords[0].get<double>(), coords[1].get<double>());
        // Sizes are given in degrees and turned into canvas pixels; the point is the centre of the
        // card, not a corner.
        const double w = cardWidth(properties) * kPixelsPerDegree;
        const double h = cardHeight(properties) * kPixelsPerDegree;
        Card card;
        card.rect = QRectF(centre.x() - w / 2, centre.y() - h / 2, w, h);
        const qreal radius = 0.08 * h;
        card.rounded.addRoundedRect(card.rect, radius, radius);
        // The band: the rounded card's top 16 %, square at its foot.
        QPainterPath bandClip;
        bandClip.addRect(QRectF(card.rect.left(), card.rect.top(), w, 0.16 * h));
        card.bandPath = card.rounded.intersected(bandClip);
        card.accent = argbColor(parseHex(textProperty(properties, "accent"), 0xFF5B6B7Bu));
        const auto ws = textProperty(properties, "wsSlug");
        const auto slug = textProperty(properties, "slug");
        // "wsSlug" is preferred over "slug". With neither present the key is empty, and the test
        // below keeps such a card from matching an entry stored under an empty key.
        const QString infoKey = ws ? *ws : slug.value_or(QString());
        if (const auto it = m_wsInfo.constFind(infoKey); it != m_wsInfo.constEnd() && (ws || slug))
            card.info = *it;
        // An explicit band colour comes first, with the accent as its fallback if it cannot be
        // parsed. Otherwise the status colour is used when there is information, and the accent
        // when there is none.
        if (properties.contains("bandColor"))
            card.band = argbColor(parseHex(textProperty(properties, "bandColor"), card.accent.rgba()));
        else
            card.band = card.info ? statusColor(card.info->status) : card.accent;
        card.label = textProperty(properties, "label").value_or(QString());
        card.summary = textProperty(properties, "summary").value_or(QString());
        const CardIcon icon = iconFor(textProperty(properties, "icon"));
        const auto glyph = halvo_pluggable_ui::materialIconByName(icon.glyph);
        // An unknown icon name leaves this empty, and paintCard() then draws no icon.
        card.glyph = glyph ? halvo_pluggable_ui::materialIconText(*glyph) : QString();
        card.outlinedIcon = icon.outlined;
        m_cards.push_back(std::move(card));
    }
    for (const Json &feature : m_layout->continentFeatures()) {
        // Only the first ring is used, which in a GeoJSON polygon is the outer boundary.
        const Json &ring = feature["geometry"]["coordinates"][0];
        const Json &properties = feature["properties"];
        Continent continent;
        double bestLat = -90;
        double bestLon = 0;
        for (size_t i = 0; i < ring.size(); ++i) {
            const double lon = ring[i][0].get<double>();
            const double lat = ring[i][1].get<double>();
            const QPointF p = worldToCanvas(lon, lat);
            if (i == 0)
                continent.path.moveTo(p);
            else
                continent.path.lineTo(p);
            // Finds the northernmost corner for the title; among equals the first stays. Corners
            // (10, 40), (20, 55) and (30, 55) give longitude 20 and latitude 55. A numeric
            // "titleLat" replaces the latitude only.
            if (lat > bestLat) {
                bestLat = lat;
                bestLon = lon;
            }
        }
        continent.path.closeSubpath();
        continent.placeholder = properties.value("placeholder", false) == true;
        const auto titleLat = properties.find("titleLat");
        continent.anchor = worldToCanvas(bestLon, titleLat != properties.end() && titleLat->is_number()
                                                      ? titleLat->get<double>() : bestLat);
        continent.title = textProperty(properties, "label").value_or(QString());
        if (m_zoomLevel == 1) {
            const QString id = textProperty(properties, "id").value_or(QString());
            continent.title += u"  \u00b7  "_qs + halvo_base::countText(counts.value(id), u"artifact", u"artifacts");
        }
        // Room for the title in the visibility test. A title image is at most 616 wide, 600 of
        // text plus two borders of 8, so it reaches no more than 308 to either side of the anchor.
        continent.bounds = continent.path.boundingRect().adjusted(-320, -80, 320, 8);
        m_continents.push_back(std::move(continent));
    }
    for (const auto &edge : m_layout->edges) {
        const QPointF from = worldToCanvas(edge[0], edge[1]);
        const QPointF to = worldToCanvas(edge[2], edge[3]);
        m_edges.moveTo(from);
        // The control point lies 18 pixels above the middle. From (100, 200) to (300, 200) it is
        // (200, 182), and the curve rises to 191. All edges go into one path, so a single stroke
        // draws them.
        m_edges.quadTo((from + to) / 2 - QPointF(0, 18), to);
    }
}

// Compares identity, not content, which stays cheap for large maps. A layout or information map
// that was built separately counts as changed even if its content is equal.
bool NavMapPainter::shouldRepaint(const NavMapPainter &other) const
{
    return !(other.m_layout == m_layout && other.m_zoomLevel == m_zoomLevel
             && other.m_wsInfo.isSharedWith(m_wsInfo));
}

// Expects a painter already set to canvas coordinates and an exposed area in the same units.
// Titles have a loop of their own after all areas, so a neighbouring continent cannot cover them.
void NavMapPainter::paint(QPainter &painter, const QRectF &exposed) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    for (const Continent &continent : m_continents) {
        if (!continent.bounds.intersects(exposed))
            continue;
        painter.setPen(QPen(argbColor(0xFF9CB4CCu), 1.4));
        painter.setBrush(argbColor(continent.placeholder ? 0xFFE6E9EEu : 0xFFDCE7F2u));
        painter.drawPath(continent.path);
    }
    for (const Continent &continent : m_continents) {
        if (!continent.bounds.intersects(exposed) || continent.title.isEmpty())
            continue;
        const QImage &title = m_cache->title(continent.title, m_zoomLevel == 1 ? 22 : 15);
        const int pad = 8;
        // Centred on the anchor, with the text's lower edge resting on it. An image 43 high at
        // anchor 300 starts at 265 and ends at 308, the last 8 being its border. The padding must
        // equal the one in title().
        painter.drawImage(QPointF(continent.anchor.x() - title.width() / 2.0, continent.anchor.y() - title.height() + pad),
                          title);
    }
    if (!m_edges.isEmpty()) {
        painter.setPen(QPen(argbColor(0x66557799u), 2.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(m_edges);
    }
    for (const Card &card : m_cards) {
        // The shadow reaches beyond the card and sits 3 pixels lower, so the lower side needs more
        // room. Testing the bare card would cut off shadows at the edge of the exposed area.
        const QRectF reach = card.rect.adjusted(-MapPaintCache::kShadowMargin, -MapPaintCache::kShadowMargin,
                                                MapPaintCache::kShadowMargin, MapPaintCache::kShadowMargin + 3);
        if (reach.intersects(exposed))
            paintCard(painter, card);
    }
}

// Level 1 draws only a dot, level 2 the card with icon and label, and level 3 or higher adds
// summary, counts and open items.
void NavMapPainter::paintCard(QPainter &painter, const Card &card) const
{
    const QRectF r = card.rect;
    const qreal W = r.width();
    const qreal H = r.height();
    if (m_zoomLevel == 1) {
        QColor dot = card.accent;
        // Multiplied rather than set, so an accent that is already translucent stays so.
        dot.setAlphaF(0.85f * dot.alphaF());
        painter.setPen(Qt::NoPen);
        painter.setBrush(dot);
        painter.drawEllipse(r.center(), 0.1 * H, 0.1 * H);
        return;
    }
    const qreal radius = 0.08 * H;
    // Everything scales with the card. At 200 by 100, f is 22, the icon starts 20 from the left
    // and the label at 50, which leaves 142 for the label.
    const qreal f = 0.22 * H;
    const qreal x0 = r.left() + 0.1 * W;
    const qreal y0 = r.top() + 0.22 * H;
    const qreal labelX = x0 + f + 0.04 * W;
    // Costly parts are made when the card is first drawn, so cards not yet seen cost nothing. They
    // depend only on the card's size and content, which stay the same after construction.
    if (!card.prepared) {
        card.shadow = m_cache->shadow(r.size(), radius);
        card.iconFont = halvo_pluggable_ui::materialIconFont(std::max(1, int(std::lround(f))));
        // addText() places text by its baseline, so the ascent is added to make the glyph's top
        // lie at y0. The outline is stored in canvas coordinates.
        if (!card.glyph.isEmpty() && card.outlinedIcon)
            card.glyphOutline.addText(QPointF(x0, y0 + QFontMetricsF(card.iconFont).ascent()), card.iconFont, card.glyph);
        card.labelBlock = m_cache->textBlock(card.label, mapFont(0.155 * H, 700), r.right() - 0.04 * W - labelX, 2);
        card.prepared = true;
    }
    // Shifted by the image's margin, then 3 pixels down so that the shadow shows below the card.
    painter.drawImage(QPointF(r.left() - MapPaintCache::kShadowMargin, r.top() + 3 - MapPaintCache::kShadowMargin),
                      card.shadow);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawPath(card.rounded);
    painter.setBrush(card.band);
    painter.drawPath(card.bandPath);
    // The border is drawn after the fill and the band, otherwise they would cover its inner half.
    painter.setPen(QPen(argbColor(0xFFD3DAE2u), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(card.rounded);

    if (!card.glyph.isEmpty()) {
        if (card.outlinedIcon) {
            // The brush is still empty from the border, so only the contour appears. Its width is
            // f / 18 but at least 1: 22 gives about 1.2.
            painter.setPen(QPen(card.accent, std::max<qreal>(1.0, f / 18)));
            painter.drawPath(card.glyphOutline);
        } else {
            painter.setFont(card.iconFont);
            painter.setPen(card.accent);
            painter.drawText(QRectF(x0, y0, f * 1.2, f * 1.2), Qt::AlignLeft | Qt::AlignTop, card.glyph);
        }
    }
    const MapTextBlock &label = *card.labelBlock;
    painter.setPen(argbColor(0xFF1A2733u));
    label.layout->draw(&painter, QPointF(labelX, y0 + 0.12 * f));
    if (m_zoomLevel < 3)
        return;

    // A two-line label pushes the details down rather than under them, and
    // the details stay inside the card.
    qreal y = std::max(y0 + f + 0.05 * H, y0 + 0.12 * f + label.height + 0.02 * H);
    // The text starts a tenth of the width in, so 0.8 leaves the same margin on the right.
    const qreal width = 0.8 * W;
    painter.save();
    // Intersecting keeps the clip of the exposed area in force as well.
    painter.setClipPath(card.rounded, Qt::IntersectClip);
    // Restores the painter on every way out, including the early return for cards without
    // information. Otherwise this card's clip would apply to the next one.
    const auto restore = qScopeGuard([&painter] { painter.restore(); });
    if (!card.summary.isEmpty()) {
        // Fetched apart from the other pieces because only this level of detail needs it.
        if (!card.summaryBlock)
            card.summaryBlock = m_cache->textBlock(card.summary, mapFont(0.115 * H, 400), width, 2);
        const MapTextBlock &summary = *card.summaryBlock;
        painter.setPen(argbColor(0xFF5A6B7Bu));
        summary.layout->draw(&painter, QPointF(x0, y));
        y += summary.height + 0.03 * H;
    }
    if (!card.info)
        return;
    const QString stats = QString::number(card.info->openCount) + u" open \u00b7 "_qs
                          + QString::number(card.info->metCount) + u" met"_qs;
    // Looked up again on each drawing; after the first time the cache finds it by its key.
    const MapTextBlock &line = m_cache->text(stats, mapFont(0.12 * H, 600), width, 1);
    painter.setPen(statusColor(card.info->status));
    line.layout->draw(&painter, QPointF(x0, y));
    y += line.height + 0.02 * H;
    const qreal d = 0.05 * H;
    for (int i = 0; i < std::min<int>(3, int(card.info->topOpen.size())); ++i) {
        const auto &[priority, statement] = card.info->topOpen.at(i);
        painter.setPen(Qt::NoPen);
        painter.setBrush(argbColor(priorityColor(priority)));
        // With H at 100, d is 5 and the dot spans 3 to 13 below y. The statement starts 15 further
        // in, and its width is reduced by the same amount.
        painter.drawEllipse(QPointF(x0 + d, y + 1.6 * d), d, d);
        const MapTextBlock &text = m_cache->text(statement, mapFont(0.105 * H, 400), width - 3 * d, 1);
        painter.setPen(argbColor(0xFF42525Fu));
        text.layout->draw(&painter, QPointF(x0 + 3 * d, y));
        // A fixed step, not the measured text height, keeps the rows evenly spaced: 16 pixels at a
        // height of 100.
        y += 0.16 * H;
    }
}

} // namespace halvo_ai_kavra_app::map
