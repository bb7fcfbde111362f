#include "halvo_pluggable_ui/artefacts/artefact_entry_ui_plugin.h"
#include "halvo_pluggable_ui/views/kit/state_marks.h"

#include "halvo_pluggable_ui/artefacts/artefact_scope.h"
#include "halvo_pluggable_ui/artefacts/material_icon_resolver.h"

#include <QDebug>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace halvo_pluggable_ui {

namespace {

// The page shown for an entry whose artefact plug-in has no view for it.
QWidget *noViewPage(const QString &title, const QString &entryId, const QString &artefactId)
{
    auto *page = new QWidget;
    page->setObjectName(u"noViewRegistered"_qs);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *appBar = new QLabel(title, page);
    appBar->setObjectName(u"appBarTitle"_qs);
    appBar->setFixedHeight(56);
    appBar->setContentsMargins(16, 0, 16, 0);
    QFont font = appBar->font();
    font.setPointSizeF(font.pointSizeF() * 1.3);
    appBar->setFont(font);
    layout->addWidget(appBar);

    auto *message = new QLabel(u"No view registered for \"%1\" on artefact \"%2\"."_qs.arg(entryId, artefactId), page);
    message->setObjectName(u"noViewMessage"_qs);
    markAsFailureDisplay(message);
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);
    message->setContentsMargins(24, 24, 24, 24);
    layout->addWidget(message, 1);
    return page;
}

} // namespace

ArtefactEntryUIPlugin::ArtefactEntryUIPlugin(std::shared_ptr<const ArtefactPlugin> plugin, Artefact artefact,
                                             ArtefactEntry entry, IconResolver iconResolver,
                                             MaterialIcon fallbackIcon)
    : m_plugin(std::move(plugin))
    , m_artefact(std::move(artefact))
    , m_entry(std::move(entry))
    , m_iconResolver(std::move(iconResolver))
    , m_fallbackIcon(fallbackIcon)
{
}

IconResolver ArtefactEntryUIPlugin::defaultIconResolver()
{
    return &defaultMaterialIconResolver;
}

QString ArtefactEntryUIPlugin::id() const
{
    return m_plugin->artefactId() + u'/' + m_entry.id;
}

QString ArtefactEntryUIPlugin::routePath() const
{
    return m_entry.route.startsWith(u'/') ? m_entry.route.mid(1) : m_entry.route;
}

QStringList ArtefactEntryUIPlugin::requiredPermissions() const
{
    QStringList permissions;
    if (m_artefact.ui)
        permissions = m_artefact.ui->permissions;
    return permissions + m_entry.permissions;
}

std::optional<MaterialIcon> ArtefactEntryUIPlugin::resolve(const std::optional<QString> &name) const
{
    if (!name || !m_iconResolver)
        return std::nullopt;
    return m_iconResolver(*name);
}

MaterialIcon ArtefactEntryUIPlugin::icon() const
{
    return resolve(m_entry.icon).value_or(m_fallbackIcon);
}

MaterialIcon ArtefactEntryUIPlugin::selectedIcon() const
{
    const std::optional<MaterialIcon> selected = resolve(m_entry.selectedIcon ? m_entry.selectedIcon : m_entry.icon);
    return selected.value_or(icon());
}

std::optional<int> ArtefactEntryUIPlugin::badge() const
{
    if (!m_entry.counter)
        return std::nullopt;
    const auto *counter = std::get_if<ArtefactCounter>(&*m_entry.counter);
    if (!counter)
        return std::nullopt; // service counters are never fetched
    const BadgeCounts &counts = m_artefact.badgeCounts;
    if (counter->field)
        return counts.byField(*counter->field);
    // Each count may be as large as an int holds; their sum is clamped.
    const qint64 sum = qint64(counts.openBugs) + counts.openChanges + counts.openFeatures;
    return int(std::clamp<qint64>(sum, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

QList<NavigationItem> ArtefactEntryUIPlugin::navigationItems() const
{
    NavigationItem item{
        .id = id(),
        .label = m_entry.label,
        .icon = icon(),
        .selectedIcon = selectedIcon(),
        .route = m_entry.route,
        .requiresAuth = requiresAuth(),
        .requiredPermissions = requiredPermissions(),
        .badge = badge(),
        .group = m_artefact.ui ? std::optional<QString>(m_artefact.ui->group) : std::nullopt,
    };
    return {item};
}

QWidget *ArtefactEntryUIPlugin::build(const BuildContext &context) const
{
    auto *scope = new ArtefactScope(m_artefact.id, m_entry.id);
    const BuildContext inner = context.withParent(scope);
    const auto views = m_plugin->views();
    const auto builder = views.constFind(m_entry.id);
    if (builder != views.cend() && *builder)
        scope->setView((*builder)(inner, artefactStateOf(inner)));
    else
        scope->setView(noViewPage(m_entry.label, m_entry.id, m_plugin->artefactId()));
    return scope;
}

QList<QWidget *> ArtefactEntryUIPlugin::appBarActions(const BuildContext &context) const
{
    return m_plugin->appBarActions(m_entry.id, context);
}

std::optional<PageLanguage> ArtefactEntryUIPlugin::pageLanguage() const
{
    return m_plugin->entryPageLanguage(m_entry.id);
}

QList<std::shared_ptr<UIPlugin>> shimArtefactPlugins(const QList<std::shared_ptr<ArtefactPlugin>> &plugins,
                                                     const NavSnapshot &snapshot)
{
    QList<std::shared_ptr<UIPlugin>> out;
    for (const auto &plugin : plugins) {
        const QString artefactId = plugin->artefactId();
        const auto artefact = snapshot.artefacts.constFind(artefactId);
        if (artefact == snapshot.artefacts.cend() || !artefact->ui) {
            qDebug().noquote() << u"artefact plugin \"%1\" not present in snapshot (or missing ui: block); skipping."_qs.arg(artefactId);
            continue;
        }
        for (const ArtefactEntry &entry : artefact->ui->entries)
            out.append(std::make_shared<ArtefactEntryUIPlugin>(plugin, *artefact, entry));
    }
    return out;
}

} // namespace halvo_pluggable_ui
