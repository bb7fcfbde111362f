/*
 * Checks how a ProviderContainer makes, shares, replaces and ends the objects that providers
 * describe, then uses containers to reach the sign-in notifier and the artifact renderer registry.
 * A provider pairs a name with a factory, and the factory receives the container so that it can
 * read the providers it depends on. The fixtures report through two globals, a destruction log and
 * a creation counter, which outlive a single test, so a test that compares their contents has to
 * reset them first. The sign-in tests swap in a notifier that starts out authenticated with chosen
 * metadata.
 */
#include "halvo_pluggable_ui/artefacts/halvo_nav_source.h"
#include "halvo_pluggable_ui/core/artifact_renderer_registry.h"
#include "halvo_pluggable_ui/core/auth.h"
#include "halvo_pluggable_ui/core/provider_container.h"

#include "testing/run_task.h"

#include <gtest/gtest.h>

using namespace halvo_pluggable_ui;

namespace {

// Records its own destruction, to show the order in which the container ends.
struct Tracked
{
    Tracked(std::string name, std::vector<std::string> &log)
        : name(std::move(name))
        , log(log)
    {
    }
    ~Tracked() { log.push_back(name); }
    std::string name;
    // Held by reference, so the log must outlive every Tracked object that will write to it on
    // destruction.
    std::vector<std::string> &log;
};

std::vector<std::string> g_destroyed;
int g_made = 0;

const Provider<Tracked> baseProvider{"base", [](ProviderContainer &) {
                                         ++g_made;
                                         return std::make_shared<Tracked>("base", g_destroyed);
                                     }};
// Made from the base: the base has to outlive it.
const Provider<Tracked> derivedProvider{"derived", [](ProviderContainer &c) {
                                            // Reading the base inside the factory finishes it
                                            // before the derived object exists, which makes the
                                            // base the older of the two.
                                            c.read(baseProvider);
                                            return std::make_shared<Tracked>("derived", g_destroyed);
                                        }};
extern const Provider<int> loopProvider;
// The factory reads its own provider, so the value can never be finished; the container has to
// notice the cycle instead of recursing.
const Provider<int> loopProvider{"loop", [](ProviderContainer &c) { return std::make_shared<int>(c.read(loopProvider)); }};

class GrantingAuth : public AuthNotifier
{
public:
    explicit GrantingAuth(Json metadata)
        : m_metadata(std::move(metadata))
    {
    }
    QCoro::Task<bool> signIn() override { co_return true; }
    void signOut() { setState(UnauthenticatedState{}); }

protected:
    // Virtual calls made during the base constructor do not reach this override, so the state must
    // be built after construction, when m_metadata is set.
    AuthState build() const override { return AuthenticatedState{m_metadata}; }

private:
    Json m_metadata;
};

} // namespace

TEST(ProviderContainer, MakesEachObjectOnceAndEndsNewestFirst)
{
    g_destroyed.clear();
    g_made = 0;
    {
        ProviderContainer container;
        EXPECT_FALSE(container.isCreated("base"));
        // Only the derived provider is read here; the base comes into being through its factory.
        Tracked &derived = container.read(derivedProvider);
        EXPECT_EQ(&container.read(derivedProvider), &derived);
        EXPECT_EQ(container.readShared(baseProvider).get(), &container.read(baseProvider));
        // Still one, although the base was read by the derived factory and twice more just above.
        EXPECT_EQ(g_made, 1);
        EXPECT_TRUE(container.isCreated("base"));
    }
    EXPECT_EQ(g_destroyed, (std::vector<std::string>{"derived", "base"}));

    // Two containers never share an object.
    ProviderContainer a;
    ProviderContainer b;
    // Both containers are alive here, so differing addresses prove two distinct objects.
    EXPECT_NE(&a.read(baseProvider), &b.read(baseProvider));
}

TEST(ProviderContainer, OverridesReplaceTheFactory)
{
    g_destroyed.clear();
    auto given = std::make_shared<Tracked>("given", g_destroyed);
    ProviderContainer container({baseProvider.overrideWithValue(given),
                                 derivedProvider.overrideWith([](ProviderContainer &c) {
                                     // The replacement factory gets the same container, so its
                                     // read of the base yields the override: "over " plus "given".
                                     return std::make_shared<Tracked>("over " + c.read(baseProvider).name, g_destroyed);
                                 })});
    EXPECT_EQ(&container.read(baseProvider), given.get());
    EXPECT_EQ(container.read(derivedProvider).name, "over given");

    // The application's sign-in replaces the mock one.
    ProviderContainer app({authProvider.overrideWith(
        [](ProviderContainer &) { return std::make_shared<GrantingAuth>(Json{{"permissions", {"a"}}}); })});
    EXPECT_TRUE(app.read(authProvider).state().isAuthenticated());
}

TEST(ProviderContainer, ReportsMisuse)
{
    ProviderContainer container;
    EXPECT_THROW(container.read(loopProvider), ProviderError);

    const Provider<std::string> sameName{"base", [](ProviderContainer &) { return std::make_shared<std::string>(); }};
    // The name "base" must be taken first; the string provider then clashes with an existing
    // object of another type.
    container.read(baseProvider);
    EXPECT_THROW(container.read(sameName), ProviderError);

    // The navigation source must come from the application; a failed read
    // leaves nothing behind, so a later read fails the same way.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The second pass would expose a half-made entry or a leftover cycle mark from the first,
        // as the error would then differ.
        try {
            container.read(halvoNavSourceProvider);
            ADD_FAILURE() << "read without an override";
        } catch (const UnimplementedError &error) {
            EXPECT_NE(std::string(error.what()).find("halvoNavSourceProvider must be overridden"), std::string::npos);
            EXPECT_NE(std::string(error.what()).find("assets/nav/snapshot.json"), std::string::npos);
        }
    }
    EXPECT_FALSE(container.isCreated("halvoNavSourceProvider"));
}

TEST(Auth, DefaultNotifierGrantsNoSession)
{
    ProviderContainer container;
    AuthNotifier &auth = container.read(authProvider);
    int changes = 0;
    QObject::connect(&auth, &AuthNotifier::changed, [&] { ++changes; });

    EXPECT_FALSE(auth.state().isAuthenticated());
    EXPECT_EQ(auth.userMetadata(), Json::object());
    // A refused sign-in returns false and, as the checks below show, leaves the state alone and
    // emits no change signal.
    EXPECT_FALSE(testing::runTask(auth.signIn()));
    EXPECT_FALSE(auth.state().isAuthenticated());
    EXPECT_FALSE(auth.hasPermission(u"anything"_qs));
    EXPECT_EQ(changes, 0);
}

TEST(Auth, PermissionsComeFromTheUserMetadata)
{
    // Only a string element of a "permissions" array that matches exactly, including case, grants
    // access. In [1, null, "logs.read"] the non-strings are passed over and the third element
    // matches, while a bare string, an object keyed by the name or a "roles" list grants nothing.
    const std::vector<std::tuple<Json, QString, bool>> cases{
        {Json{{"permissions", {"vault.read", "logs.read"}}}, u"logs.read"_qs, true},
        {Json{{"permissions", {"vault.read"}}}, u"logs.read"_qs, false},
        {Json{{"permissions", {"Logs.read"}}}, u"logs.read"_qs, false},
        {Json{{"permissions", {1, nullptr, "logs.read"}}}, u"logs.read"_qs, true},
        {Json{{"permissions", "logs.read"}}, u"logs.read"_qs, false},
        {Json{{"permissions", {{"logs.read", true}}}}, u"logs.read"_qs, false},
        {Json{{"roles", {"logs.read"}}}, u"logs.read"_qs, false},
        {Json::object(), u""_qs, false},
    };
    for (const auto &[metadata, name, granted] : cases) {
        GrantingAuth auth(metadata);
        EXPECT_EQ(auth.hasPermission(name), granted) << metadata.dump() << " " << name.toStdString();
    }

    GrantingAuth auth(Json{{"permissions", {"a"}}});
    EXPECT_TRUE(auth.hasPermission(u"a"_qs));
    // The notifier still holds its metadata member after this, so the refusal below shows that
    // permissions follow the current state.
    auth.signOut();
    EXPECT_FALSE(auth.state().isAuthenticated());
    EXPECT_FALSE(auth.hasPermission(u"a"_qs));
}

TEST(ArtifactRenderers, DefaultsRegisterInOrder)
{
    ProviderContainer container;
    ArtifactRendererRegistry &registry = container.read(artifactRendererRegistryProvider);
    EXPECT_TRUE(registry.renderers().isEmpty());

    // Reads the registry afresh on each call, so later registrations show up in the result.
    const auto kinds = [&] {
        QStringList out;
        for (const auto &renderer : registry.renderers())
            out.append(renderer->kind());
        return out;
    };
    const QStringList defaults{u"site-preview"_qs, u"pdf"_qs, u"mermaid"_qs, u"markdown"_qs,
                               u"image"_qs, u"web-view"_qs, u"audio"_qs};
    registerDefaultArtifactRenderers(registry);
    EXPECT_EQ(kinds(), defaults);
    EXPECT_TRUE(dynamic_cast<SitePreviewArtifactRenderer *>(registry.renderers().first().get()));
    EXPECT_TRUE(dynamic_cast<AudioArtifactRenderer *>(registry.renderers().last().get()));

    // A second call appends seven new objects behind the first seven.
    registerDefaultArtifactRenderers(registry);
    EXPECT_EQ(kinds(), defaults + defaults);
    // Index 7 is the first entry of the second batch, the same kind as index 0 but a separate
    // object.
    EXPECT_NE(registry.renderers()[0], registry.renderers()[7]);
    EXPECT_EQ(&container.read(artifactRendererRegistryProvider), &registry);
}
