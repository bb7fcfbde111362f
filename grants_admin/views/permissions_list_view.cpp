#include "grants_admin/views/permissions_list_view.h"

#include "grants_admin/models/grants_texts.h"
#include "grants_admin/services/grants_admin_service.h"
#include "grants_admin/views/grants_widgets.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/list_widgets.h"
#include "halvo_pluggable_ui/views/kit/pull_to_refresh.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace grants_admin {

using halvo_pluggable_ui::bubbleScheme;
using halvo_pluggable_ui::MaterialIcon;

namespace {

QColor permissionTierColor(const QString &tier)
{
    const std::optional<quint32> known = tierColor(tier);
    if (known)
        return QColor::fromRgba(*known);
    const QColor outline = bubbleScheme().outline;
    return outline.isValid() ? outline : bubbleScheme().onBackground;
}

QColor permissionAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

} // namespace

PermissionsListView::PermissionsListView(std::shared_ptr<const GrantsAdminService> service, OnSelect onSelect,
                                         std::shared_ptr<platform::Clipboard> clipboard, QWidget *parent)
    : GrantsListScreen(std::move(clipboard), parent)
    , m_service(std::move(service))
    , m_onSelect(std::move(onSelect))
{
    setObjectName(u"permissionsListView"_qs);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    setUpList(u"permissions"_qs, {u"No permissions registered"_qs, {}, {}, {}}, {}, 0, true);
    halvo_pluggable_ui::PullToRefresh::install(list(), [this] { reload(); });
    column->addWidget(stateView(), 1);
    loadSoon();
}

PermissionsListView::~PermissionsListView() = default;

QCoro::Task<void> PermissionsListView::load()
{
    QPointer<PermissionsListView> self(this);
    const auto service = m_service;
    const std::optional<QList<halvo_auth::PermissionInfo>> permissions =
        co_await fetch(service->listPermissions(), u"Failed to load permissions"_qs,
                       u"grants_admin.list_permissions"_qs);
    if (!self || !permissions)
        co_return;
    m_permissions = *permissions;
    redraw();
}

QList<QWidget *> PermissionsListView::makeRows(QWidget *parent)
{
    QList<QWidget *> rows;
    for (const halvo_auth::PermissionInfo &permission : m_permissions)
        rows.append(makeRow(permission, parent));
    return rows;
}

QWidget *PermissionsListView::makeRow(const halvo_auth::PermissionInfo &permission, QWidget *parent)
{
    const QColor color = permissionTierColor(permission.tier);
    auto *tile = new halvo_pluggable_ui::ListTile(parent);
    tile->setObjectName(u"permissionRow"_qs);
    tile->setProperty("permissionKey", permission.key);
    tile->setLeading(halvo_pluggable_ui::makeIconLabel(MaterialIcon("key"), color, 24, tile));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(14);
    mono.setWeight(QFont::Medium);
    tile->setTitle(permission.key, mono);
    if (permission.description && !permission.description->isEmpty()) {
        QFont small = tile->font();
        small.setPixelSize(13);
        tile->setSubtitle(QString(), small, bubbleScheme().onSurfaceVariant);
        // At most two lines, cut with an ellipsis.
        auto *description = new ClampedLabel(*permission.description, 2, tile);
        description->setObjectName(u"permissionDescription"_qs);
        description->setFont(small);
        halvo_pluggable_ui::setTextColor(description, bubbleScheme().onSurfaceVariant);
        // The layout hands back the item it held the subtitle in.
        delete tile->subtitle()->parentWidget()->layout()->replaceWidget(tile->subtitle(), description);
        tile->subtitle()->hide();
    }
    QLabel *tier = grantsPill(permission.tier, color, permissionAlpha(color, 0.12), permissionAlpha(color, 0.40), 11,
                              tile, 600);
    tier->setObjectName(u"tierPill"_qs);
    tile->addTrailing(tier);
    if (permission.registeredByService) {
        const auto &scheme = bubbleScheme();
        QLabel *service = grantsPill(*permission.registeredByService, scheme.onSurfaceVariant,
                                     scheme.surfaceContainerHigh, scheme.outlineVariant, 11, tile);
        service->setObjectName(u"serviceChip"_qs);
        tile->addTrailing(service);
    }
    QPointer<PermissionsListView> self(this);
    connect(tile, &halvo_pluggable_ui::ListTile::clicked, this, [self, permission] {
        if (self && self->m_onSelect)
            self->m_onSelect(permission);
    });
    return tile;
}

} // namespace grants_admin
