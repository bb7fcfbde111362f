/*
 * Shows the entity layers of one tenant as a scrolling list of painted tiles and opens the page
 * behind a tile or behind the bar's roll-up button. The constructor builds everything once from
 * entityLayers(). A click then runs openLayer() or openRollup(), which create a page with the same
 * services, push it on the navigator that holds the hub and announce it with pageOpened(). The
 * screen must therefore sit in a studio navigator before either is called.
 */
#include "halvo_ai_kavra_app/studio/views/tenant_hub_screen.h"
#include "halvo_pluggable_ui/core/page_ways.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_pluggable_ui/views/kit/readable_measure.h"

#include "halvo_ai_kavra_app/home/views/recent_entities_strip.h"
#include "halvo_ai_kavra_app/studio/views/artifact_type_overview_screen.h"
#include "halvo_ai_kavra_app/studio/views/entity_list_screen.h"
#include "halvo_ai_kavra_app/studio/views/rollup_view_screen.h"
#include "halvo_ai_kavra_app/studio/views/strategy_studio_chat_scope.h"
#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/page_bar.h"
#include "halvo_pluggable_ui/views/shell/shell_style.h"

#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace halvo_ai_kavra_app::studio {

using halvo_pluggable_ui::shellScheme;

// Keeps its own copy of the layer, so painting does not depend on the caller's object. The button
// has no text, as paintEvent() draws the label, and so the accessible name is set by hand. The
// fixed vertical policy holds the tile in a layout at the 68 pixels of sizeHint().
StudioLayerTile::StudioLayerTile(const EntityLayer &layer, QWidget *parent)
    : QAbstractButton(parent)
    , m_layer(layer)
{
    setObjectName(u"layerTile:"_qs + layer.label);
    setAccessibleName(layer.label);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize StudioLayerTile::sizeHint() const
{
    return {320, 68};
}

// Lays out from both ends towards the middle: icon box at the left, chevron at the right, and the
// two text lines in what remains. At 320 by 68 the card runs from 12.5 to 307.5, the box ends at
// 64.5, and the text gets 78 to 271, which is 193 pixels.
void StudioLayerTile::paintEvent(QPaintEvent *)
{
    const auto &scheme = shellScheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half pixels put the one-pixel outline on pixel centres, so its straight edges stay sharp
    // under antialiasing. The margins are also the gaps between tiles, as the hub's column has no
    // spacing.
    const QRectF card = QRectF(rect()).adjusted(12.5, 4.5, -12.5, -4.5);
    painter.setPen(QPen(scheme.outlineVariant, 1));
    painter.setBrush(underMouse() ? scheme.surfaceContainer : scheme.surfaceContainerLow);
    painter.drawRoundedRect(card, 12, 12);
    // fromRgba() takes the alpha from the value too, so a layer colour with zero alpha bits would
    // leave the glyph invisible.
    const QColor color = QColor::fromRgba(m_layer.color);
    const QRectF box(card.left() + 8, card.center().y() - 22, 44, 44);
    painter.setPen(Qt::NoPen);
    painter.setBrush(studioTint(color, 0.15));
    painter.drawRoundedRect(box, 10, 10);
    painter.setPen(color);
    painter.setFont(halvo_pluggable_ui::materialIconFont(24));
    painter.drawText(box, Qt::AlignCenter, halvo_pluggable_ui::materialIconText(m_layer.icon));
    const int left = int(box.right()) + 14;
    // Keeps 36 pixels free for the chevron, whose box begins 34 from the card's edge; a long label
    // is cut before it gets there.
    const int right = int(card.right()) - 36;
    QFont title = font();
    title.setPointSizeF(title.pointSizeF() * 1.1);
    title.setWeight(QFont::Medium);
    const QFontMetrics titleMetrics(title);
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    const QFontMetrics smallMetrics(small);
    const int textHeight = titleMetrics.height() + smallMetrics.height();
    // Centres title and subtitle as one block, so larger fonts grow it evenly up and down.
    const int top = int(card.center().y()) - textHeight / 2;
    painter.setFont(title);
    painter.setPen(scheme.onSurface);
    painter.drawText(QRect(left, top, right - left, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     halvo_pluggable_ui::elideLine(m_layer.label, titleMetrics, right - left));
    painter.setFont(small);
    painter.setPen(scheme.outline);
    painter.drawText(QRect(left, top + titleMetrics.height(), right - left, smallMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, halvo_pluggable_ui::elideLine(m_layer.subtitle, smallMetrics, right - left));
    painter.setFont(halvo_pluggable_ui::materialIconFont(22));
    painter.drawText(QRectF(card.right() - 34, card.top(), 26, card.height()), Qt::AlignCenter,
                     halvo_pluggable_ui::materialIconText(MaterialIcon("chevron_right")));
    // Painted last so that nothing covers the ring; with the whole button drawn here, keyboard
    // focus would otherwise not show.
    if (hasFocus())
        halvo_pluggable_ui::paintFocusRing(painter, card, 12);
}

TenantHubScreen::TenantHubScreen(StudioServices services, StudioTenantRef tenant, QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_tenant(std::move(tenant))
{
    setObjectName(u"tenantHubScreen"_qs);
    // From here on the members are read, since both parameters have been moved from.
    new StrategyStudioChatScope(tenantChatKey(m_tenant.tenant), m_services.chat, this);
    auto *bar = setUpStudioPage(this, m_tenant.tenantName);
    // The tenant's mark before its name.
    if (auto *row = qobject_cast<QHBoxLayout *>(bar->layout())) {
        auto *mark = studioIcon(MaterialIcon("label_outline"), m_tenant.tenantColor, 20, bar);
        // Position 2 counts the items already in the bar's row, so a change to what stands before
        // the title would shift the mark.
        row->insertWidget(2, mark);
    }
    auto *rollup = halvo_pluggable_ui::makeIconButton(u"tenantRollupAction"_qs, MaterialIcon("article"),
                                                      u"Tenant-Rollup als Markdown"_qs, {}, 22, bar);
    halvo_pluggable_ui::styleShellIconButton(rollup);
    connect(rollup, &QToolButton::clicked, this, [this] { openRollup(); });
    bar->addAction(rollup);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    // No side margins, because each tile insets its own card; the header and the note add their 16
    // pixels themselves.
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(0);
    if (m_services.recent)
        column->addWidget(new RecentEntitiesStrip(*m_services.recent, {}, content));
    column->addSpacing(12);
    auto *header = studioSectionHeader(u"ENTITY-LAYERS"_qs, content);
    header->setObjectName(u"hubLayersHeader"_qs);
    header->setContentsMargins(16, 0, 16, 4);
    column->addWidget(header);
    for (const EntityLayer &layer : entityLayers()) {
        auto *tile = new StudioLayerTile(layer, content);
        // The layer is captured by value, so the handler has its own copy after the loop. With
        // this screen as context, the connection ends when the screen is destroyed.
        connect(tile, &QAbstractButton::clicked, this, [this, layer] { openLayer(layer); });
        column->addWidget(tile);
        m_tiles.append(tile);
    }
    column->addSpacing(16);
    auto *note = studioSmallLabel(u"Hierarchischer Drilldown via V2-Relationships (H2-Migration 2026-05-25). Tippe einen "
                                  "Entity-Layer → wähle einen Eintrag → Kinder werden gruppiert."_qs,
                                  shellScheme().outline, content);
    note->setObjectName(u"hubNote"_qs);
    note->setWordWrap(true);
    note->setContentsMargins(16, 0, 16, 0);
    QFont italic = note->font();
    italic.setItalic(true);
    note->setFont(italic);
    column->addWidget(note);
    column->addStretch(1);
    // Its tiles and note stand in the readable measure on a wide window.
    scroll->setWidget(halvo_pluggable_ui::readableMeasure(content));
    layout()->addWidget(scroll);
}

// These strings repeat object names: the screen's own, set in its constructor, and the tile's,
// made of "layerTile:" and the layer's label. Relabelling one of these layers means changing its
// entry here as well.
HALVO_PAGE_WAY({"entityListScreen", "page:tenantHubScreen", "layerTile:Goals"});
HALVO_PAGE_WAY({"artifactTypeOverviewScreen", "page:tenantHubScreen", "layerTile:Artifacts"});
// The layer's opensDashboard flag picks the page, not its label; entityType, dir and fileName
// matter just for the list page. The page is created without a parent and handed to the navigator
// by pushStudioPage(). The caller gets the pointer back for use while the page exists.
QWidget *TenantHubScreen::openLayer(const EntityLayer &layer)
{
    QWidget *page = nullptr;
    if (layer.opensDashboard)
        page = new ArtifactTypeOverviewScreen(m_services, m_tenant);
    else
        page = new EntityListScreen(m_services, m_tenant, layer.entityType, layer.dir, layer.fileName);
    pushStudioPage(this, page);
    // Emitted after the push, so a listener receives a page that has already been handed to the
    // navigator.
    emit pageOpened(page);
    return page;
}

HALVO_PAGE_WAY({"rollupViewScreen", "page:tenantHubScreen", "tenantRollupAction"});
// Fills the scope with the tenant's slug and name alone, then follows the same steps as
// openLayer(): create, push, announce, return.
QWidget *TenantHubScreen::openRollup()
{
    RollupScope scope;
    scope.tenant = m_tenant.tenant;
    scope.tenantName = m_tenant.tenantName;
    auto *page = new RollupViewScreen(m_services, scope, 2);
    pushStudioPage(this, page);
    emit pageOpened(page);
    return page;
}

} // namespace halvo_ai_kavra_app::studio
