/*
 * Shows one layer of a tenant as a column of tappable rows and leads from there to the detail,
 * creation and roll-up pages. The constructor builds the bar and an empty body column and then
 * starts the first load; from then on the state of m_load decides what the body holds. A reload
 * redraws once for the running state and once when the load settles, and each redraw rebuilds the
 * body from scratch. The open methods build a page, push it and announce it with pageOpened, and
 * an entry created in the form leads back to a reload.
 */
#include "halvo_ai_kavra_app/studio/views/entity_list_screen.h"

#include "halvo_ai_kavra_app/preferences/services/recent_entities_service.h"
#include "halvo_ai_kavra_app/studio/models/studio_model.h"
#include "halvo_ai_kavra_app/studio/views/entity_create_screen.h"
#include "halvo_ai_kavra_app/studio/views/entity_detail_screen.h"
#include "halvo_ai_kavra_app/studio/views/rollup_view_screen.h"
#include "halvo_ai_kavra_app/studio/views/strategy_studio_chat_scope.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_pluggable_ui/core/page_ways.h"
#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/page_bar.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_pluggable_ui/views/shell/shell_style.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace halvo_ai_kavra_app::studio {

using halvo_pluggable_ui::shellScheme;

namespace {

// One row of the list, built as a single button with its texts, chip and chevron laid on top. It
// keeps no members of its own; the screen connects the click and knows which entry belongs to it.
class StudioItemTile final : public StudioTapArea
{
public:
    StudioItemTile(const EntityListEntry &entry, const QColor &tenantColor, QWidget *parent)
        : StudioTapArea(parent, Look::hover, 0, shellScheme().surfaceContainer)
    {
        // The entry's name makes each row addressable: an entry named "alpha" becomes
        // "entityRow:alpha", which the pattern entityRow:* in the page way of openDetail()
        // matches.
        setObjectName(u"entityRow:"_qs + entry.name);
        setAccessibleName(entry.title);
        setCursor(Qt::PointingHandCursor);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 10, 12, 10);
        row->setSpacing(8);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *title = new StudioElidedLabel(entry.title, this);
        title->setObjectName(u"entityRowTitle"_qs);
        QFont titleFont = title->font();
        titleFont.setWeight(QFont::Medium);
        title->setFont(titleFont);
        texts->addWidget(title);
        if (entry.description) {
            auto *description = studioSmallLines(*entry.description, 2, shellScheme().onSurfaceVariant, this);
            description->setObjectName(u"entityRowDescription"_qs);
            // With its width hint ignored, a long description takes the width the row has instead
            // of widening it. That matters because the list has no horizontal scroll bar.
            description->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            texts->addWidget(description);
        }
        row->addLayout(texts, 1);
        if (entry.status) {
            auto *chip = studioChip(*entry.status, tenantColor, studioTint(tenantColor, 0.12), 10, this);
            chip->setObjectName(u"entityStatusChip"_qs);
            row->addWidget(chip);
        }
        row->addSpacing(4);
        row->addWidget(studioIcon(MaterialIcon("chevron_right"), shellScheme().outline, 20, this));
        // Runs once the texts, chip and chevron exist; a further child widget belongs above this
        // call.
        passClicksThrough();
    }
};

} // namespace

// m_typeLabel reads the member m_entityType, because the parameter has been moved from by then.
// This relies on m_entityType being declared before m_typeLabel in the class. The same holds for
// the body, which uses m_tenant and m_services.
EntityListScreen::EntityListScreen(StudioServices services, StudioTenantRef tenant, QString entityType, QString dir,
                                   QString fileName, QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_tenant(std::move(tenant))
    , m_entityType(std::move(entityType))
    , m_dir(std::move(dir))
    , m_fileName(std::move(fileName))
    , m_typeLabel(entityTypePluralLabel(m_entityType))
{
    setObjectName(u"entityListScreen"_qs);
    new StrategyStudioChatScope(tenantChatKey(m_tenant.tenant), m_services.chat, this);
    auto *bar = setUpStudioPage(this, m_typeLabel + u" · "_qs + m_tenant.tenantName);
    auto *rollup = halvo_pluggable_ui::makeIconButton(u"layerRollupAction"_qs, MaterialIcon("article"),
                                                      u"Rollup als Markdown — "_qs + m_typeLabel + u" im Tenant"_qs,
                                                      {}, 22, bar);
    halvo_pluggable_ui::styleShellIconButton(rollup);
    connect(rollup, &QToolButton::clicked, this, [this] { openRollup(); });
    bar->addAction(rollup);
    auto *create = halvo_pluggable_ui::makeIconButton(u"entityCreateOpen"_qs, MaterialIcon("add"), u"Neu anlegen"_qs,
                                                      {}, 22, bar);
    halvo_pluggable_ui::styleShellIconButton(create);
    connect(create, &QToolButton::clicked, this, [this] { openCreate(); });
    bar->addAction(create);
    auto *host = new QWidget(this);
    m_bodyColumn = new QVBoxLayout(host);
    m_bodyColumn->setContentsMargins(0, 0, 0, 0);
    // The layout is the one setUpStudioPage() has put on the screen, so that call must come first.
    layout()->addWidget(host);
    // Must stay after the body column is created, since reload() draws into it straight away.
    reload();
}

// Answers a copy, which is cheap because QList shares its data until one side changes it. The
// caller can therefore keep the list across a reload.
QList<EntityListEntry> EntityListScreen::entries() const
{
    const auto *list = m_load.value();
    return list ? *list : QList<EntityListEntry>{};
}

// The task works on copies of the client, tenant, directory and file name, so it does not read the
// screen's members while it runs. The showOutcome() after the start puts up the loading state; the
// one in the callback replaces it with the result.
void EntityListScreen::reload()
{
    // A load replaced by a newer one (retry, creation) is dropped.
    m_load.start(
        this,
        [client = m_services.client, tenant = m_tenant.tenant, dir = m_dir, file = m_fileName] {
            return loadEntityList(client, tenant, dir, file);
        },
        [this] {
            // The body is redrawn before the signal goes out, so a listener to settled() finds the
            // rows matching entries().
            showOutcome();
            emit settled();
        });
    showOutcome();
}

// Redraws the body from the state of m_load. The order of the checks matters: value() is
// dereferenced only after running and failure are ruled out. A load must have been started before
// the first call, which reload() sees to.
void EntityListScreen::showOutcome()
{
    clearStudioLayout(m_bodyColumn);
    if (m_load.isRunning()) {
        m_bodyColumn->addStretch(1);
        m_bodyColumn->addWidget(studioSpinner(this));
        m_bodyColumn->addStretch(1);
        return;
    }
    if (const auto *error = m_load.failure()) {
        // The error card carries the context of the load and a retry that calls reload(). For
        // tenant "acme" and directory "layers" the reported dir is "acme/layers".
        m_bodyColumn->addWidget(studioInlineError(
            m_typeLabel + u" konnten nicht geladen werden."_qs, *error, u"entity_list.load"_qs,
            Json{{"tenant", halvo_base::toStdString(m_tenant.tenant)},
                 {"entity_type", halvo_base::toStdString(m_entityType)},
                 {"dir", halvo_base::toStdString(m_tenant.tenant + u'/' + m_dir)}},
            [this] { reload(); }, m_services.clipboard, this));
        return;
    }
    const auto &list = *m_load.value();
    if (list.isEmpty()) {
        auto *empty = new QLabel(u"Keine "_qs + m_typeLabel + u" in "_qs + m_tenant.tenantName + u" angelegt."_qs, this);
        empty->setObjectName(u"entityListEmpty"_qs);
        empty->setAlignment(Qt::AlignCenter);
        empty->setWordWrap(true);
        halvo_pluggable_ui::setTextColor(empty, shellScheme().outline);
        m_bodyColumn->addWidget(empty, 1);
        return;
    }
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Created without a parent because setWidget() below hands it to the scroll area. Its layout
    // is in place before that call, as QScrollArea needs it to be for the content to show.
    auto *content = new QWidget;
    content->setObjectName(u"entityListRows"_qs);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 4, 0, 16);
    column->setSpacing(0);
    for (qsizetype i = 0; i < list.size(); ++i) {
        // Dividers stand between rows only: three entries give three tiles and two dividers.
        if (i > 0) {
            column->addWidget(studioDivider(content));
        }
        auto *tile = new StudioItemTile(list.at(i), m_tenant.tenantColor, content);
        // The entry is captured by value, since list refers to the value held by m_load, which a
        // later reload replaces.
        connect(tile, &QAbstractButton::clicked, this, [this, entry = list.at(i)] { openDetail(entry); });
        column->addWidget(tile);
    }
    // Takes up the spare height, so that a short list stays at the top instead of being spread
    // out.
    column->addStretch(1);
    scroll->setWidget(content);
    m_bodyColumn->addWidget(scroll);
}

// Notes the visit, then opens the detail with the data the list has already read. The recording is
// detached, so opening the page does not wait for it, and it is skipped when there is no recent
// service.
HALVO_PAGE_WAY({"entityDetailScreen", "page:entityListScreen", "entityRow:*"});
QWidget *EntityListScreen::openDetail(const EntityListEntry &entry)
{
    if (m_services.recent)
        halvo_log::runDetached(m_services.recent->record(
            RecentEntity{m_entityType, m_tenant.tenant, entry.name, entry.title, QDateTime::currentDateTime()}));
    auto *page = new EntityDetailScreen(m_services, m_tenant, m_entityType, entry.name, entry.title, entry.data);
    pushStudioPage(this, page);
    emit pageOpened(page);
    return page;
}

// Opens the creation form for this layer and reloads the list once the form reports a creation.
// The screen is both the context of the connection and watched by the QPointer, so a signal
// arriving after the list is gone does not reach reload().
HALVO_PAGE_WAY({"entityCreateScreen", "page:entityListScreen", "entityCreateOpen"});
QWidget *EntityListScreen::openCreate()
{
    auto *page = new EntityCreateScreen(m_services, m_tenant, m_entityType, m_typeLabel);
    QPointer self(this);
    connect(page, &EntityCreateScreen::created, this, [self] {
        if (self)
            self->reload();
    });
    pushStudioPage(this, page);
    emit pageOpened(page);
    return page;
}

// Fills the scope with the tenant and the entity type but names no entry, because the roll-up is
// asked for the whole layer.
HALVO_PAGE_WAY({"rollupViewScreen", "page:entityListScreen", "layerRollupAction"});
QWidget *EntityListScreen::openRollup()
{
    RollupScope scope;
    scope.tenant = m_tenant.tenant;
    scope.tenantName = m_tenant.tenantName;
    scope.entityType = m_entityType;
    auto *page = new RollupViewScreen(m_services, scope, 2);
    pushStudioPage(this, page);
    emit pageOpened(page);
    return page;
}

} // namespace halvo_ai_kavra_app::studio
