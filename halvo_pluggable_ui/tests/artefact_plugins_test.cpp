#include "halvo_pluggable_ui/artefacts/artefact_entry_ui_plugin.h"
#include "halvo_pluggable_ui/artefacts/artefact_scope.h"
#include "halvo_pluggable_ui/artefacts/entry_artefact_plugin.h"
#include "halvo_pluggable_ui/artefacts/material_icon_resolver.h"
#include "halvo_pluggable_ui/core/provider_container.h"
#include "halvo_pluggable_ui/plugins/ui_plugin_registry.h"

#include <QFile>
#include <QLabel>
#include <QToolButton>
#include <gtest/gtest.h>

#include <memory>

using namespace halvo_pluggable_ui;

namespace {

NavSnapshot fixtureSnapshot()
{
    QFile file(QStringLiteral(HALVO_PLUGGABLE_UI_FIXTURES "/artefacts.json"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return NavSnapshot::fromJson(halvo_base::parseJson(file.readAll()).value_or(Json::object()));
}

class TestArtefactPlugin : public ArtefactPlugin
{
public:
    TestArtefactPlugin(QString id, QMap<QString, ArtefactViewBuilder> views = {})
        : m_id(std::move(id))
        , m_views(std::move(views))
    {
    }
    QString artefactId() const override { return m_id; }
    QMap<QString, ArtefactViewBuilder> views() const override { return m_views; }

private:
    QString m_id;
    QMap<QString, ArtefactViewBuilder> m_views;
};

// Collects the debug lines written while it lives.
class DebugLines
{
public:
    DebugLines()
    {
        s_lines = &m_lines;
        m_previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
            if (type == QtDebugMsg)
                s_lines->append(text);
        });
    }
    ~DebugLines() { qInstallMessageHandler(m_previous); }
    const QStringList &lines() const { return m_lines; }

private:
    static inline QStringList *s_lines = nullptr;
    QStringList m_lines;
    QtMessageHandler m_previous;
};

std::shared_ptr<ArtefactPlugin> artefactPlugin(const char *id, QMap<QString, ArtefactViewBuilder> views = {})
{
    return std::make_shared<TestArtefactPlugin>(QString::fromLatin1(id), std::move(views));
}

} // namespace

TEST(ArtefactPlugins, EntriesBecomePlugins)
{
    DebugLines debug;
    const QList<std::shared_ptr<UIPlugin>> plugins = shimArtefactPlugins(
        {artefactPlugin("missing"), artefactPlugin("gateway"), artefactPlugin("bare"), artefactPlugin("quiet"),
         artefactPlugin("tools")},
        fixtureSnapshot());

    // No artefact, or no navigation block: a debug line and nothing else. An
    // artefact without entries adds nothing and says nothing.
    EXPECT_EQ(debug.lines(),
              (QStringList{
                  u"artefact plugin \"missing\" not present in snapshot (or missing ui: block); skipping."_qs,
                  u"artefact plugin \"bare\" not present in snapshot (or missing ui: block); skipping."_qs}));

    struct Expected
    {
        QString id;
        QString routePath;
        NavigationItem item;
    };
    const QStringList gatewayAdmin{u"gateway.admin"_qs};
    const QList<Expected> expected{
        {u"gateway/agents"_qs, u"gateway/agents"_qs,
         {.id = u"gateway/agents"_qs, .label = u"Agents"_qs, .icon = MaterialIcon("smart_toy"),
          .selectedIcon = MaterialIcon("smart_toy"), .route = u"/gateway/agents"_qs, .requiresAuth = true,
          .requiredPermissions = {u"gateway.admin"_qs, u"gateway.agents"_qs}, .badge = 6, .group = u"Gateway"_qs}},
        // An unknown icon name and no selected icon: the puzzle piece in both states.
        {u"gateway/usage"_qs, u"gateway-usage"_qs,
         {.id = u"gateway/usage"_qs, .label = u"Usage"_qs, .icon = MaterialIcon("extension"),
          .selectedIcon = MaterialIcon("extension"), .route = u"gateway-usage"_qs, .requiresAuth = true,
          .requiredPermissions = gatewayAdmin, .badge = 4, .group = u"Gateway"_qs}},
        // A field outside the four counts gives 0, which is still a badge value.
        {u"gateway/audit"_qs, u"gateway/audit"_qs,
         {.id = u"gateway/audit"_qs, .label = u"Audit"_qs, .icon = MaterialIcon("extension"),
          .selectedIcon = MaterialIcon("extension"), .route = u"/gateway/audit"_qs, .requiresAuth = true,
          .requiredPermissions = gatewayAdmin, .badge = 0, .group = u"Gateway"_qs}},
        // The selected icon name is unknown (the lookup is case-sensitive): the
        // icon shows in both states. A service counter gives no badge.
        {u"gateway/live"_qs, u"gateway/live"_qs,
         {.id = u"gateway/live"_qs, .label = u"Live"_qs, .icon = MaterialIcon("dns"),
          .selectedIcon = MaterialIcon("dns"), .route = u"/gateway/live"_qs, .requiresAuth = true,
          .requiredPermissions = gatewayAdmin, .badge = std::nullopt, .group = u"Gateway"_qs}},
        {u"tools/home"_qs, u"tools"_qs,
         {.id = u"tools/home"_qs, .label = u"Tools"_qs, .icon = MaterialIcon("build"),
          .selectedIcon = MaterialIcon("build"), .route = u"/tools"_qs, .requiresAuth = false,
          .requiredPermissions = {}, .badge = std::nullopt, .group = u""_qs}},
    };
    ASSERT_EQ(plugins.size(), expected.size());
    ProviderContainer providers;
    for (qsizetype i = 0; i < plugins.size(); ++i) {
        const UIPlugin &plugin = *plugins[i];
        const Expected &e = expected[i];
        SCOPED_TRACE(e.id.toStdString());
        EXPECT_EQ(plugin.id(), e.id);
        EXPECT_EQ(plugin.routePath(), e.routePath);
        EXPECT_EQ(plugin.displayName(), e.item.label);
        EXPECT_EQ(plugin.appBarTitle(), e.item.label);
        EXPECT_EQ(plugin.chatSessionKey(BuildContext{providers}), u"plugin:"_qs + e.id);
        EXPECT_EQ(plugin.requiresAuth(), e.item.requiresAuth);
        EXPECT_EQ(plugin.requiredPermissions(), e.item.requiredPermissions);
        EXPECT_EQ(plugin.navigationItems(), QList{e.item});
    }

    // Entries with permissions stay out of the navigation while signed out.
    UIPluginRegistry registry;
    registry.registerAll(plugins);
    EXPECT_EQ(registry.getNavigationItems([](const QString &) { return true; }, false).size(), 1);
    EXPECT_EQ(registry.getPluginForRoute(u"/gateway-usage"_qs), plugins[1]);
}

TEST(ArtefactPlugins, ViewsComeFromTheBuildersOrAPlaceholder)
{
    const ProviderContainer *seenProviders = nullptr;
    const ArtefactScope *seenScope = nullptr;
    ArtefactViewBuilder builder = [&](const BuildContext &context, const ArtefactState &) {
        seenProviders = &context.providers;
        seenScope = ArtefactScope::maybeOf(context.parent);
        auto *view = new QLabel(u"view of f"_qs);
        view->setObjectName(u"entryView"_qs);
        return view;
    };
    const QList<std::shared_ptr<UIPlugin>> plugins =
        shimArtefactPlugins({artefactPlugin("A", {{u"f"_qs, builder}})}, fixtureSnapshot());
    ASSERT_EQ(plugins.size(), 2);

    ProviderContainer providers;
    const std::unique_ptr<QWidget> missing(plugins[0]->build(BuildContext{providers}));
    const auto *message = missing->findChild<QLabel *>(u"noViewMessage"_qs);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->text(), u"No view registered for \"e\" on artefact \"A\"."_qs);
    EXPECT_EQ(missing->findChild<QLabel *>(u"appBarTitle"_qs)->text(), u"Entry E"_qs);

    const std::unique_ptr<QWidget> built(plugins[1]->build(BuildContext{providers}));
    ASSERT_TRUE(seenScope);
    EXPECT_EQ(seenProviders, &providers);
    EXPECT_EQ(seenScope->artefactId(), u"A"_qs);
    EXPECT_EQ(seenScope->entryId(), u"f"_qs);
    const auto *view = built->findChild<QLabel *>(u"entryView"_qs);
    ASSERT_TRUE(view);
    EXPECT_EQ(&ArtefactScope::of(view), seenScope);
    EXPECT_FALSE(built->findChild<QLabel *>(u"noViewMessage"_qs));

    QWidget outside;
    EXPECT_EQ(ArtefactScope::maybeOf(&outside), nullptr);
    EXPECT_THROW(artefactStateOf(BuildContext{providers, &outside}), std::logic_error);
}

// An entry shown by a plug-in of its own shows that plug-in's app bar
// controls (a package's "Register ..." action) on its routed page too.
TEST(ArtefactPlugins, AnEntrysPageHasItsOwnPluginsAppBarControls)
{
    class WithAction final : public UIPlugin
    {
    public:
        QString id() const override { return u"f"_qs; }
        QString displayName() const override { return u"F"_qs; }
        QList<NavigationItem> navigationItems() const override { return {}; }
        QWidget *build(const BuildContext &context) const override { return new QLabel(context.parent); }
        QList<QWidget *> appBarActions(const BuildContext &context) const override
        {
            auto *action = new QToolButton(context.parent);
            action->setObjectName(u"fAction"_qs);
            return {action};
        }
    };
    const auto artefact = std::make_shared<EntryArtefactPlugin>(
        u"A"_qs, QList<EntryArtefactPlugin::Entry>{{u"f"_qs, [] { return std::make_shared<WithAction>(); }}});
    const QList<std::shared_ptr<UIPlugin>> plugins = shimArtefactPlugins({artefact}, fixtureSnapshot());
    ASSERT_EQ(plugins.size(), 2);

    ProviderContainer providers;
    QWidget bar;
    const BuildContext context{providers, &bar};
    EXPECT_TRUE(plugins[0]->appBarActions(context).isEmpty()) << "an entry without a plug-in of its own";
    const QList<QWidget *> controls = plugins[1]->appBarActions(context);
    ASSERT_EQ(controls.size(), 1);
    EXPECT_EQ(controls.first()->objectName(), u"fAction"_qs);
}

TEST(ArtefactPlugins, IconResolverKnowsTheFontsNamesAndTheirOutlinedForms)
{
    const std::vector<std::pair<QString, std::optional<MaterialIcon>>> cases{
        {u"dns"_qs, MaterialIcon("dns")},
        {u"admin_panel_settings"_qs, MaterialIcon("admin_panel_settings")},
        {u"lock_outline"_qs, MaterialIcon("lock_outline")},
        {u"mic_outlined"_qs, MaterialIcon("mic_none")},
        {u"settings_outlined"_qs, MaterialIcon("settings")},
        {u"notifications_outlined"_qs, MaterialIcon("notifications_none")},
        {u"play_circle_outlined"_qs, MaterialIcon("play_circle_outline")},
        // Any name of the font, also one no snapshot used before.
        {u"preview"_qs, MaterialIcon("preview")},
        {u"delete"_qs, MaterialIcon("delete")},
        // Near misses.
        {u"no_such_icon_outlined"_qs, std::nullopt},
        {u"_outlined"_qs, std::nullopt},
        {u"Home"_qs, std::nullopt},
        {u"home "_qs, std::nullopt},
        {u""_qs, std::nullopt},
    };
    for (const auto &[name, icon] : cases)
        EXPECT_EQ(defaultMaterialIconResolver(name), icon) << name.toStdString();
}

TEST(ArtefactPlugins, BadgeSumsStayWithinRange)
{
    // Found by fuzzing: three counts near the int limit overflowed their sum.
    const auto snapshot = NavSnapshot::fromJson(*halvo_base::parseJson(std::string_view(R"({"data": {"nodes": [
        {"kind": "artefact", "id": "artefact:big", "label": "Big",
         "badgeCounts": {"openBugs": 2147483647, "openChanges": 2147483647, "openFeatures": 1e12},
         "ui": {"plugin": "big", "group": "G", "entries": [
             {"id": "all", "label": "All", "route": "/big", "counter": {"source": "artefact"}}]}},
        {"kind": "artefact", "id": "artefact:low", "label": "Low",
         "badgeCounts": {"openBugs": -2147483648, "openChanges": -2147483648, "openFeatures": 0},
         "ui": {"plugin": "low", "group": "G", "entries": [
             {"id": "all", "label": "All", "route": "/low", "counter": {"source": "artefact"}}]}}
    ]}})")));
    const auto plugins = shimArtefactPlugins({artefactPlugin("big"), artefactPlugin("low")}, snapshot);
    ASSERT_EQ(plugins.size(), 2);
    EXPECT_EQ(plugins[0]->navigationItems().first().badge, std::numeric_limits<int>::max());
    EXPECT_EQ(plugins[1]->navigationItems().first().badge, std::numeric_limits<int>::min());
}
