/*
 * Offers the known tenants as a grid of painted tiles and opens the hub of the one clicked. A
 * tile's height follows from its width: the size methods share contentHeight(), and the painting
 * takes its rectangles from iconRect(), nameRect() and taglineRect(), so measuring and drawing
 * must use the same fonts and margins. The picker builds its grid once from studioTenants();
 * openTenant() turns a tenant into the reference that the hub and its pages carry on.
 */
#include "halvo_ai_kavra_app/studio/views/tenant_picker.h"

#include "halvo_ai_kavra_app/home/views/recent_entities_strip.h"
#include "halvo_ai_kavra_app/studio/views/tenant_hub_screen.h"
#include "halvo_pluggable_ui/core/page_ways.h"
#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_pluggable_ui/views/shell/shell_style.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace halvo_ai_kavra_app::studio {

using halvo_pluggable_ui::shellScheme;

StudioTenantTile::StudioTenantTile(const StudioTenant &tenant, QWidget *parent)
    : QAbstractButton(parent)
    , m_tenant(tenant)
{
    setObjectName(u"tenantTile:"_qs + tenant.slug);
    setAccessibleName(tenant.name);
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Without this flag a layout would not ask heightForWidth(), and the tiles would lose their
    // proportion when the window is resized.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

namespace {

// Shared by contentHeight() and the rectangle methods. A gap changed in one place but not the
// other would let the name run into the icon.
constexpr int kTileMargin = 16;
constexpr int kTileIcon = 40;
constexpr int kTileIconGap = 8;
constexpr int kTileBottom = 14;

} // namespace

QFont StudioTenantTile::nameFont() const
{
    QFont title = font();
    title.setPointSizeF(title.pointSizeF() * 1.15);
    title.setWeight(QFont::Medium);
    return title;
}

QFont StudioTenantTile::taglineFont() const
{
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    return small;
}

// The width is held at 1 or more, as a tile narrower than its two margins would give a negative
// one: 30 - 32 is -2.
int StudioTenantTile::taglineRoom(int width) const
{
    // Two lines, or the height the tagline's two lines take where a script
    // the font lacks is drawn in a taller fallback font.
    const int textWidth = std::max(1, width - 2 * kTileMargin);
    const QFont small = taglineFont();
    return halvo_pluggable_ui::heightOfLines(
        small, 2, halvo_pluggable_ui::elideToLines(m_tenant.tagline, small, textWidth, 2), textWidth);
}

// Adds up the tile from top to bottom, with room for two tagline lines. The fixed parts come to 80
// pixels (16 + 40 + 8 + 2 + 14), so a name 20 high and a tagline room of 30 make 130.
int StudioTenantTile::contentHeight(int width) const
{
    return kTileMargin + kTileIcon + kTileIconGap + QFontMetrics(nameFont()).height() + 2 + taglineRoom(width)
           + kTileBottom;
}

// Keeps the tile slightly wider than high unless the text needs more. With a content height of
// 130, a width of 176 gives 160, while a width of 110 would give 100 and so gets 130.
int StudioTenantTile::heightForWidth(int width) const
{
    return std::max(qRound(width / 1.1), contentHeight(width));
}

QSize StudioTenantTile::sizeHint() const
{
    return {176, std::max(160, contentHeight(176))};
}

// The width covers the icon and its margins, 72 pixels. The height is taken at the current width,
// since the tagline's room may depend on it.
QSize StudioTenantTile::minimumSizeHint() const
{
    return {kTileMargin + kTileIcon + kTileMargin, contentHeight(width())};
}

QRect StudioTenantTile::iconRect() const
{
    return {kTileMargin, kTileMargin, kTileIcon, kTileIcon};
}

// Measures the whole tagline, then caps it at the two-line room. A tagline of one line takes just
// that line and still ends 14 pixels above the bottom edge.
QRect StudioTenantTile::taglineRect() const
{
    const int textWidth = width() - 2 * kTileMargin;
    const QFontMetrics smallMetrics(taglineFont());
    const QRect bounds = smallMetrics.boundingRect(QRect(0, 0, textWidth, 1000), Qt::TextWordWrap, m_tenant.tagline);
    const int taglineHeight = qMin(bounds.height(), taglineRoom(width()));
    return {kTileMargin, height() - kTileBottom - taglineHeight, textWidth, taglineHeight};
}

// Stacked upwards from the tagline, so the name moves down when the tagline is short. In a tile
// 160 high with a tagline of 15, the tagline starts at 131 and a name 20 high at 109.
QRect StudioTenantTile::nameRect() const
{
    const int nameHeight = QFontMetrics(nameFont()).height();
    return {kTileMargin, taglineRect().top() - 2 - nameHeight, width() - 2 * kTileMargin, nameHeight};
}

void StudioTenantTile::paintEvent(QPaintEvent *)
{
    const auto &scheme = shellScheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(scheme.outlineVariant, 1));
    painter.setBrush(underMouse() ? scheme.surfaceContainer : scheme.surfaceContainerLow);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    const QColor color = QColor::fromRgba(m_tenant.color);
    const QRectF box(iconRect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(studioTint(color, 0.15));
    painter.drawRoundedRect(box, 10, 10);
    painter.setPen(color);
    painter.setFont(halvo_pluggable_ui::materialIconFont(22));
    painter.drawText(box, Qt::AlignCenter, halvo_pluggable_ui::materialIconText(m_tenant.icon));
    // The tagline takes at most two lines, the name one; both at the bottom.
    const QRect name = nameRect();
    const QRect tagline = taglineRect();
    const QFont title = nameFont();
    painter.setFont(title);
    painter.setPen(scheme.onSurface);
    painter.drawText(name, Qt::AlignLeft | Qt::AlignVCenter,
                     halvo_pluggable_ui::elideLine(m_tenant.name, QFontMetrics(title), name.width()));
    const QFont small = taglineFont();
    painter.setFont(small);
    painter.setPen(scheme.outline);
    // Cuts the text with the same font and line limit that taglineRoom() measures with, so the
    // drawn lines fit the rectangle.
    painter.drawText(tagline, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
                     halvo_pluggable_ui::elideToLines(m_tenant.tagline, small, tagline.width(), 2));
    if (hasFocus())
        halvo_pluggable_ui::paintFocusRing(painter, QRectF(rect()), 12);
}

TenantPicker::TenantPicker(StudioServices services, RecentEntitiesService *recent, QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
{
    setObjectName(u"tenantPicker"_qs);
    halvo_pluggable_ui::fillBackground(this, shellScheme().surface);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(0);
    // The strip follows the separate argument, which may be null; m_services, with its own recent
    // pointer, is what goes on to the hub.
    if (recent)
        column->addWidget(new RecentEntitiesStrip(*recent, {}, content));
    auto *body = new QWidget(content);
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(16, 16, 16, 0);
    bodyColumn->setSpacing(12);
    auto *header = studioSectionHeader(u"TENANT WÄHLEN"_qs, body);
    header->setObjectName(u"tenantPickerHeader"_qs);
    bodyColumn->addWidget(header);
    // The grid has no parent until addLayout() below, so the tiles are given body as theirs
    // directly.
    auto *grid = new QGridLayout;
    grid->setSpacing(12);
    const QList<StudioTenant> &tenants = studioTenants();
    for (int i = 0; i < tenants.size(); ++i) {
        auto *tile = new StudioTenantTile(tenants.at(i), body);
        connect(tile, &QAbstractButton::clicked, this, [this, tenant = tenants.at(i)] { openTenant(tenant); });
        // Fills row by row: with three columns, the tile at index 4 would land in row 1, column 1.
        grid->addWidget(tile, i / columns(), i % columns());
        m_tiles.append(tile);
    }
    // Equal stretch shares the width evenly, including columns left empty when there are fewer
    // tenants than columns.
    for (int c = 0; c < columns(); ++c)
        grid->setColumnStretch(c, 1);
    bodyColumn->addLayout(grid);
    column->addWidget(body);
    column->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll);
}

// The last string is "tenantTile:" plus a tenant's slug, as the tile's constructor builds it, and
// the first is the hub's object name; a renamed slug has to be followed here.
HALVO_PAGE_WAY({"tenantHubScreen", "kavra-strategy-studio", "tenantTile:halvo"});
// Converts the stored colour value to a QColor, as the tile does when painting, so the hub's mark
// matches the tile's icon. The picker must sit in a studio navigator for the push.
QWidget *TenantPicker::openTenant(const StudioTenant &tenant)
{
    auto *hub = new TenantHubScreen(m_services, StudioTenantRef{tenant.slug, tenant.name, QColor::fromRgba(tenant.color)});
    pushStudioPage(this, hub);
    emit pageOpened(hub);
    return hub;
}

} // namespace halvo_ai_kavra_app::studio
