#include "halvo_pluggable_ui/chat/chat_providers.h"
#include "halvo_pluggable_ui/core/auth.h"
#include "halvo_pluggable_ui/core/context_providers.h"
#include "halvo_pluggable_ui/views/shell/pluggable_app.h"
#include "halvo_pluggable_ui/views/shell/pluggable_shell.h"
#include "halvo_pluggable_ui/views/shell/shell_navigation.h"
#include "halvo_pluggable_ui/views/chat/chat_input_bar.h"
#include "halvo_pluggable_ui/views/kit/back_steps.h"
#include "halvo_pluggable_ui/views/kit/chat_session_scope.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/css_color.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/page_bar.h"
#include "halvo_pluggable_ui/views/kit/dialog_guard.h"
#include "halvo_pluggable_ui/views/kit/unsaved_work.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_pluggable_ui/views/shell/shell_style.h"
#include "halvo_pluggable_ui/views/kit/theme.h"
#include "halvo_pluggable_ui/views/shell/split_pane_layout.h"

#include "testing/closing_ways.h"
#include "testing/pointer_input.h"
#include "testing/run_task.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QDialog>
#include <QFrame>
#include <QImage>
#include <QSet>
#include <QToolButton>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <functional>

using namespace halvo_pluggable_ui;

namespace {

NavigationItem item(const QString &id, const QString &route, std::optional<QString> group = std::nullopt)
{
    return {.id = id, .label = id, .icon = MaterialIcon("home"), .selectedIcon = MaterialIcon("home"),
            .route = route, .group = std::move(group)};
}

struct PluginSpec
{
    QString id;
    QList<NavigationItem> items = {};
    bool requiresAuth = false;
    QStringList permissions = {};
    bool showsAppBar = true;
    bool showsChatPanel = true;
    ChatPanelMode chatMode = ChatPanelMode::bottomPeek;
    std::optional<QString> routePath = std::nullopt;
    std::function<QWidget *(QWidget *parent)> view = {};
    std::optional<PageLanguage> language = std::nullopt;
};

class TestPlugin : public UIPlugin
{
public:
    explicit TestPlugin(PluginSpec spec)
        : m_spec(std::move(spec))
    {
    }
    QString id() const override { return m_spec.id; }
    QString displayName() const override { return u"Title "_qs + m_spec.id; }
    QString routePath() const override { return m_spec.routePath.value_or(m_spec.id); }
    QList<NavigationItem> navigationItems() const override { return m_spec.items; }
    QWidget *build(const BuildContext &context) const override
    {
        if (m_spec.view)
            return m_spec.view(context.parent);
        auto *view = new QLabel(u"view of "_qs + m_spec.id, context.parent);
        view->setObjectName(u"view:"_qs + m_spec.id);
        return view;
    }
    bool requiresAuth() const override { return m_spec.requiresAuth; }
    QStringList requiredPermissions() const override { return m_spec.permissions; }
    ChatPanelMode defaultChatMode() const override { return m_spec.chatMode; }
    bool showsAppBar() const override { return m_spec.showsAppBar; }
    bool showsChatPanel() const override { return m_spec.showsChatPanel; }
    std::optional<PageLanguage> pageLanguage() const override { return m_spec.language; }

private:
    PluginSpec m_spec;
};

// A sign-in whose state the test sets; counts the sign-in requests.
class TestAuth : public AuthNotifier
{
public:
    int signInRequests = 0;
    void set(AuthState state) { setState(std::move(state)); }
    QCoro::Task<bool> signIn() override
    {
        ++signInRequests;
        co_return state().isAuthenticated();
    }

protected:
    AuthState build() const override { return UnauthenticatedState{}; }
};

AuthState signedInWith(QStringList permissions)
{
    Json list = Json::array();
    for (const QString &p : permissions)
        list.push_back(p.toStdString());
    return AuthenticatedState{Json{{"permissions", list}}};
}

class ShellTest : public ::testing::Test
{
protected:
    // A shell whose rail holds more entries than it shows ("p0" .. "p23"
    // after "home"), in a window 500 high; `scroller` is the rail's list.
    void openLongRail(QScrollArea **scroller)
    {
        QList<NavigationItem> items{item(u"home"_qs, u"/"_qs)};
        QList<PluginSpec> specs;
        for (int i = 0; i < 24; ++i) {
            const QString id = u"p%1"_qs.arg(i);
            items.append(item(id, u"/"_qs + id));
            specs.append({.id = id});
        }
        specs.first().items = items;
        open(specs, {}, {1000, 500});
        auto *rail = find(u"shellNavigationRail"_qs);
        ASSERT_NE(rail, nullptr);
        *scroller = rail->findChild<QScrollArea *>();
        ASSERT_NE(*scroller, nullptr);
    }

    PluggableApp &open(QList<PluginSpec> specs, PluggableAppConfig config = {}, QSize size = {1000, 700})
    {
        QList<std::shared_ptr<UIPlugin>> plugins;
        for (auto &spec : specs)
            plugins.append(std::make_shared<TestPlugin>(std::move(spec)));
        PluggableApp::Setup setup;
        setup.plugins = plugins;
        setup.config = std::move(config);
        setup.overrides.push_back(authProvider.overrideWithValue(auth));
        setup.usePortal = false;
        setup.chatPanelBuilder = [this](const BuildContext &context, const UIPluginRegistry &) -> QWidget * {
            if (makeChatPanelIn)
                return makeChatPanelIn(context);
            if (makeChatPanel)
                return makeChatPanel();
            auto *panel = new QLabel(u"chat"_qs);
            panel->setObjectName(u"chatPanel"_qs);
            return panel;
        };
        if (wrap)
            setup.builder = [this](const BuildContext &, QWidget *root) { return wrap(root); };
        app = std::make_unique<PluggableApp>(std::move(setup));
        app->resize(size);
        app->show();
        settle();
        return *app;
    }

    // Lets the work queued after a build run.
    void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    void go(const QString &location)
    {
        app->router().go(location);
        settle();
    }

    template <typename T = QWidget>
    T *find(const QString &name) const
    {
        return app->findChild<T *>(name);
    }

    bool visible(const QString &name) const
    {
        const QWidget *w = find(name);
        return w && w->isVisibleTo(app.get());
    }

    QString selectedItem() const
    {
        for (const auto *entry : app->findChildren<NavEntryButton *>()) {
            if (entry->isVisibleTo(app.get()) && entry->property("selected").toBool())
                return entry->objectName();
        }
        return {};
    }

    ChatNotifier &chat() { return app->providers().read(chatProvider); }

    // The chat panel holds the chat's own input row, bound to the chat.
    void useChatInputRow()
    {
        makeChatPanelIn = [](const BuildContext &context) -> QWidget * {
            auto *panel = new QWidget;
            panel->setObjectName(u"chatPanel"_qs);
            new QVBoxLayout(panel);
            panel->layout()->addWidget(new ChatInputRow(context.providers.read(chatProvider), ChatInputOptions{},
                                                        ChatSubmitKeys::returnSends, u"Senden"_qs, panel));
            return panel;
        };
    }

    std::shared_ptr<TestAuth> auth = std::make_shared<TestAuth>();
    // The chat panel beside the pages; a label unless a test makes its own.
    std::function<QWidget *()> makeChatPanel;
    std::function<QWidget *(const BuildContext &)> makeChatPanelIn;
    // What wraps the navigator (built anew with the views), if anything.
    std::function<QWidget *(QWidget *root)> wrap;
    std::unique_ptr<PluggableApp> app;
};

} // namespace

TEST_F(ShellTest, NavigationStyleFollowsTheWindowWidth)
{
    PluggableAppConfig config;
    config.appBarConfig.useDrawerMenu = true;
    open({{.id = u"a"_qs, .items = {item(u"a"_qs, u"/a"_qs)}}}, config, {800, 600});
    EXPECT_EQ(app->shell()->effectiveStyle(), NavigationStyle::rail);
    EXPECT_TRUE(visible(u"shellNavigationRail"_qs));
    EXPECT_FALSE(visible(u"appBarMenu"_qs));

    app->resize(599, 600);
    settle();
    EXPECT_EQ(app->shell()->effectiveStyle(), NavigationStyle::drawer);
    EXPECT_FALSE(visible(u"shellNavigationRail"_qs));
    ASSERT_TRUE(visible(u"appBarMenu"_qs));
    QTest::mouseClick(find<QAbstractButton>(u"appBarMenu"_qs), Qt::LeftButton);
    ASSERT_TRUE(app->shell()->isDrawerOpen());
    QTest::mouseClick(find<QAbstractButton>(u"navItem:a"_qs), Qt::LeftButton);
    settle();
    EXPECT_FALSE(app->shell()->isDrawerOpen());
    EXPECT_EQ(app->router().location(), u"/a");

    app->resize(600, 600);
    settle();
    EXPECT_EQ(app->shell()->effectiveStyle(), NavigationStyle::rail);
    EXPECT_TRUE(visible(u"shellNavigationRail"_qs));
    EXPECT_FALSE(app->shell()->hasDrawer());
}

TEST_F(ShellTest, BottomBarHoldsAtMostFiveItems)
{
    for (const int count : {5, 6}) {
        SCOPED_TRACE(count);
        QList<NavigationItem> items;
        for (int i = 0; i < count; ++i)
            items.append(item(u"i%1"_qs.arg(i), u"/p%1"_qs.arg(i)));
        PluggableAppConfig config;
        config.navigationConfig.style = NavigationStyle::bottomNav;
        open({{.id = u"p0"_qs, .items = items}}, config);
        const auto *bar = find(u"shellBottomNav"_qs);
        if (count == 5) {
            ASSERT_NE(bar, nullptr);
            EXPECT_EQ(bar->findChildren<NavEntryButton *>().size(), 5);
        } else {
            EXPECT_EQ(bar, nullptr);
            EXPECT_TRUE(app->findChildren<NavEntryButton *>().isEmpty()); // no navigation at all
        }
    }
}

TEST_F(ShellTest, SelectedItemIsTheOneWhoseRoutePrefixesThePathTheMost)
{
    struct Case
    {
        QList<NavigationItem> items;
        QString location;
        QString selected;
    };
    const QList<NavigationItem> withHome{item(u"home"_qs, u"/"_qs), item(u"b"_qs, u"/b"_qs),
                                         item(u"bx"_qs, u"/b/x"_qs)};
    const QList<Case> cases = {
        // The start page's "/" prefixes every location: it is marked only
        // where no other entry matches.
        {withHome, u"/b"_qs, u"navItem:b"_qs},
        {withHome, u"/b/x/y"_qs, u"navItem:bx"_qs},
        {withHome, u"/"_qs, u"navItem:home"_qs},
        {withHome, u"/zzz"_qs, u"navItem:home"_qs},
        {{item(u"a"_qs, u"/a"_qs), item(u"b"_qs, u"/b"_qs)}, u"/b/x"_qs, u"navItem:b"_qs},
        {{item(u"a"_qs, u"/a"_qs), item(u"b"_qs, u"/b"_qs)}, u"/zzz"_qs, u"navItem:a"_qs},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.location.toStdString());
        open({{.id = u"b"_qs, .items = c.items}});
        go(c.location);
        EXPECT_EQ(selectedItem(), c.selected);
    }
}

TEST_F(ShellTest, GroupsShowOnlyWithANamedGroupAndCollapsePerControl)
{
    open({{.id = u"a"_qs, .items = {item(u"a"_qs, u"/a"_qs), item(u"b"_qs, u"/b"_qs)}}});
    EXPECT_TRUE(app->findChildren<NavGroupHeader *>().isEmpty());

    open({{.id = u"a"_qs,
           .items = {item(u"a"_qs, u"/a"_qs, u"Fleet"_qs), item(u"b"_qs, u"/b"_qs), item(u"c"_qs, u"/c"_qs, u""_qs)}}});
    go(u"/a"_qs);
    auto *list = app->shell()->findChild<NavList *>();
    ASSERT_NE(list, nullptr);
    // The ungrouped items (no name, empty name) come first, then the group.
    QStringList order;
    for (const QObject *child : list->findChildren<QAbstractButton *>()) {
        if (static_cast<const QWidget *>(child)->isVisibleTo(app.get()))
            order.append(child->objectName());
    }
    EXPECT_EQ(order, (QStringList{u"navItem:b"_qs, u"navItem:c"_qs, u"navGroup:Fleet"_qs, u"navItem:a"_qs}));

    auto *header = find<NavGroupHeader>(u"navGroup:Fleet"_qs);
    EXPECT_EQ(header->toolTip(), plainToolTip(u"Fleet (collapse)"_qs)); // the collapsed rail shows a bar with a tooltip
    QTest::mouseClick(header, Qt::LeftButton);
    settle();
    EXPECT_FALSE(list->isGroupExpanded(u"Fleet"_qs));
    EXPECT_FALSE(visible(u"navItem:a"_qs));
    header = find<NavGroupHeader>(u"navGroup:Fleet"_qs);
    EXPECT_EQ(header->toolTip(), plainToolTip(u"Fleet (expand)"_qs));
    EXPECT_TRUE(header->holdsSelected()); // still marked while collapsed

    // The collapse stays through rebuilds of the rail, also when it extends.
    QTest::mouseClick(find<QAbstractButton>(u"railToggle"_qs), Qt::LeftButton);
    settle();
    EXPECT_TRUE(app->shell()->railExtended());
    EXPECT_EQ(find(u"shellNavigationRail"_qs)->width(), 256);
    EXPECT_FALSE(visible(u"navItem:a"_qs));
    EXPECT_TRUE(visible(u"navItem:b"_qs));
}

// Going from page to page through the rail: the rail stays where it is
// whether or not the page shows the app bar (the same click lands on the
// same entry), keeps its scrolled place and marks the page's entry.
TEST_F(ShellTest, RailKeepsItsPlaceAndScrollAndMarksThePageShown)
{
    QList<NavigationItem> items{item(u"home"_qs, u"/"_qs)};
    QList<PluginSpec> specs;
    for (int i = 0; i < 24; ++i) {
        const QString id = u"p%1"_qs.arg(i);
        items.append(item(id, u"/"_qs + id));
        specs.append({.id = id, .showsAppBar = i % 2 == 0});
    }
    specs.first().items = items;
    open(specs, {}, {1000, 500});
    auto *rail = find(u"shellNavigationRail"_qs);
    ASSERT_NE(rail, nullptr);
    auto *scroller = rail->findChild<QScrollArea *>();
    ASSERT_NE(scroller, nullptr);
    ASSERT_GT(scroller->verticalScrollBar()->maximum(), 0) << "the list must be longer than the rail";
    scroller->verticalScrollBar()->setValue(scroller->verticalScrollBar()->maximum());
    const int scrolled = scroller->verticalScrollBar()->value();
    const QPoint railAt = rail->mapTo(app.get(), QPoint());

    struct Step
    {
        QString entry;
        bool appBar;
    };
    const Step steps[] = {{u"p23"_qs, false}, {u"p22"_qs, true}, {u"p21"_qs, false}, {u"p20"_qs, true}};
    for (const Step &step : steps) {
        SCOPED_TRACE(step.entry.toStdString());
        auto *entry = find<QAbstractButton>(u"navItem:"_qs + step.entry);
        ASSERT_NE(entry, nullptr);
        const QPoint entryAt = entry->mapTo(app.get(), QPoint());
        QTest::mouseClick(entry, Qt::LeftButton);
        settle();
        EXPECT_EQ(app->router().location(), u"/"_qs + step.entry);
        EXPECT_EQ(visible(u"shellAppBar"_qs), step.appBar);
        EXPECT_EQ(selectedItem(), u"navItem:"_qs + step.entry);
        EXPECT_EQ(rail->mapTo(app.get(), QPoint()), railAt);
        EXPECT_EQ(scroller->verticalScrollBar()->value(), scrolled);
        auto *same = find<QAbstractButton>(u"navItem:"_qs + step.entry);
        ASSERT_NE(same, nullptr);
        EXPECT_EQ(same->mapTo(app.get(), QPoint()), entryAt);
    }
}

// Folding or extending the rail changes the height of its entries: the open
// page's entry stays in view, at the foot of a long list and in its middle,
// whether the user folds the rail or a resize of the window does.
TEST_F(ShellTest, TheOpenPagesEntryStaysInViewWhenTheRailFoldsOrExtends)
{
    const struct
    {
        const char *name;
        std::function<void()> fold;
    } ways[] = {
        {"the toggle",
         [this] { QTest::mouseClick(find<QAbstractButton>(u"railToggle"_qs), Qt::LeftButton); }},
        // Narrower than the rail's extended width and the page's least
        // width leave, and back.
        {"a resize", [this] { app->resize(app->width() == 1000 ? 700 : 1000, app->height()); }},
        // The rail's height changes with its form: the list is laid out
        // again for each.
        {"a resize of both sides", [this] {
             app->resize(app->width() == 1000 ? 700 : 1000, app->height() == 500 ? 560 : 500);
         }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.name);
        QScrollArea *scroller = nullptr;
        ASSERT_NO_FATAL_FAILURE(openLongRail(&scroller));
        if (!app->shell()->railExtended()) {
            QTest::mouseClick(find<QAbstractButton>(u"railToggle"_qs), Qt::LeftButton);
            settle();
        }
        ASSERT_TRUE(app->shell()->railExtended());
        const auto entryShown = [&](const QString &id) {
            auto *entry = find<QAbstractButton>(u"navItem:"_qs + id);
            if (!entry || !entry->isVisibleTo(app.get()))
                return false;
            const QRect at(entry->mapTo(scroller->viewport(), QPoint()), entry->size());
            return at.top() >= 0 && at.bottom() < scroller->viewport()->height();
        };
        for (const QString &id : {u"p23"_qs, u"p12"_qs}) {
            SCOPED_TRACE(id.toStdString());
            go(u"/"_qs + id);
            auto *entry = find<QAbstractButton>(u"navItem:"_qs + id);
            ASSERT_NE(entry, nullptr);
            scroller->ensureWidgetVisible(entry);
            settle();
            ASSERT_TRUE(entryShown(id));
            for (int fold = 0; fold < 4; ++fold) {
                const bool extended = app->shell()->railShownExtended();
                way.fold();
                settle();
                ASSERT_NE(app->shell()->railShownExtended(), extended) << "the rail must change its form";
                EXPECT_TRUE(entryShown(id)) << (app->shell()->railShownExtended() ? "extended" : "folded") << " at "
                                            << scroller->verticalScrollBar()->value() << " of "
                                            << scroller->verticalScrollBar()->maximum();
            }
        }
    }
}

// A wheel turn under a still pointer moves the entries, but Qt tells the
// entry that was under the pointer nothing: its hover background would stay
// on an entry the pointer no longer touches.
TEST_F(ShellTest, RailDropsTheHoverWhenItScrolls)
{
    QScrollArea *scroller = nullptr;
    ASSERT_NO_FATAL_FAILURE(openLongRail(&scroller));
    auto *entry = find<NavEntryButton>(u"navItem:p3"_qs);
    ASSERT_NE(entry, nullptr);
    const QPoint middle = entry->rect().center();
    QTest::mouseMove(entry, middle);
    settle();
    ASSERT_TRUE(entry->showsHover());

    const QPoint at = entry->mapTo(scroller->viewport(), middle);
    QWheelEvent wheel(at, scroller->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -240), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(scroller->viewport(), &wheel);
    settle();
    ASSERT_GT(scroller->verticalScrollBar()->value(), 0) << "the wheel must scroll the rail";
    EXPECT_FALSE(entry->showsHover());
}

// Where the rail's list leaves out an entry that its edge would cut, the
// place shows no part of the entry and a click there opens nothing, but the
// wheel there scrolls the list as it does over the entries.
TEST_F(ShellTest, TheRailsListLeavesOutAnEntryItsEdgeWouldCut)
{
    QScrollArea *scroller = nullptr;
    ASSERT_NO_FATAL_FAILURE(openLongRail(&scroller));
    QWidget *view = scroller->viewport();
    QScrollBar *bar = scroller->verticalScrollBar();
    // A place of the scroll where the view's lower edge falls in an entry.
    int gap = 0;
    for (int at = 0; at <= bar->maximum() && gap < 8; at += 3) {
        bar->setValue(at);
        settle();
        gap = view->mask().isEmpty() ? 0 : view->height() - view->mask().boundingRect().bottom() - 1;
    }
    ASSERT_GE(gap, 8) << "the list's edge fell in no entry";
    const QPoint inGap(view->width() / 2, view->height() - gap / 2);
    // Each entry shows whole or not at all.
    for (NavEntryButton *entry : view->findChildren<NavEntryButton *>()) {
        const QRect at(entry->mapTo(view, QPoint(0, 0)), entry->size());
        const QRect shown = at & view->mask().boundingRect();
        EXPECT_TRUE(shown.isEmpty() || shown == at) << entry->objectName().toStdString() << " cut";
    }
    const QString before = app->router().location();
    testing::clickAt(view, inGap, 1000);
    settle();
    EXPECT_EQ(app->router().location(), before) << "a click beside the shown entries opened one";
    const int scrolled = bar->value();
    testing::turnWheelOver(view, inGap);
    settle();
    EXPECT_GT(bar->value(), scrolled) << "the wheel beside the shown entries did not scroll the list";
}

TEST_F(ShellTest, GuardAsksForSignInThenNamesTheMissingPermission)
{
    open({{.id = u"vault"_qs, .requiresAuth = true, .permissions = {u"vault.read"_qs, u"vault.write"_qs}}});
    go(u"/vault"_qs);
    EXPECT_EQ(find<QLabel>(u"guardText"_qs)->text(), u"Authentication required");
    EXPECT_FALSE(visible(u"view:vault"_qs));
    auto *signIn = find<QPushButton>(u"guardSignIn"_qs);
    ASSERT_NE(signIn, nullptr);
    EXPECT_EQ(signIn->text(), u"Sign In");
    QTest::mouseClick(signIn, Qt::LeftButton);
    EXPECT_EQ(auth->signInRequests, 1);

    auth->set(signedInWith({u"vault.read"_qs}));
    settle();
    EXPECT_EQ(find<QLabel>(u"guardText"_qs)->text(), u"Missing permission: vault.write");
    EXPECT_FALSE(visible(u"guardSignIn"_qs));

    auth->set(signedInWith({u"vault.read"_qs, u"vault.write"_qs}));
    settle();
    EXPECT_TRUE(visible(u"view:vault"_qs));
    EXPECT_EQ(find(u"guardText"_qs), nullptr);
}

TEST_F(ShellTest, AppBarShowsThePluginTitleUnlessThePluginHidesIt)
{
    PluggableAppConfig config;
    config.appBarConfig.title = u"Halvo AI Kavra"_qs;
    open({{.id = u"a"_qs}, {.id = u"bare"_qs, .showsAppBar = false}}, config);
    EXPECT_EQ(find<QLabel>(u"appBarTitle"_qs)->text(), u"Halvo AI Kavra"); // no plug-in at "/"
    go(u"/a"_qs);
    EXPECT_EQ(find<QLabel>(u"appBarTitle"_qs)->text(), u"Title a");
    go(u"/bare"_qs);
    EXPECT_EQ(find(u"shellAppBar"_qs), nullptr);
    EXPECT_TRUE(visible(u"view:bare"_qs));
}

TEST_F(ShellTest, BackEndsAtTheStartWhenThePopKeepsTheLocation)
{
    open({{.id = u"a"_qs}, {.id = u"b"_qs}, {.id = u""_qs, .routePath = u""_qs}});
    go(u"/a"_qs);
    EXPECT_EQ(find(u"appBarBack"_qs), nullptr);
    app->router().push(u"/b"_qs);
    settle();
    QTest::mouseClick(find<QAbstractButton>(u"appBarBack"_qs), Qt::LeftButton);
    settle();
    EXPECT_EQ(app->router().location(), u"/a");
    EXPECT_TRUE(visible(u"view:a"_qs));

    app->router().push(u"/a"_qs);
    settle();
    QTest::mouseClick(find<QAbstractButton>(u"appBarBack"_qs), Qt::LeftButton);
    settle();
    EXPECT_EQ(app->router().location(), u"/");
}

// Escape goes back from a pushed route and closes a page pushed over the
// application, as their back arrows do, unless a control or the page itself
// uses the key.
TEST_F(ShellTest, EscapeGoesBackUnlessThePageUsesTheKey)
{
    // A page that closes a view of its own on Escape first.
    class OwnEscape : public QWidget
    {
    public:
        int escapes = 0;

    protected:
        void keyPressEvent(QKeyEvent *event) override
        {
            if (event->key() == Qt::Key_Escape && escapes++ == 0)
                return event->accept();
            QWidget::keyPressEvent(event);
        }
    };
    open({{.id = u"a"_qs}, {.id = u"b"_qs}});
    go(u"/a"_qs);
    app->router().push(u"/b"_qs);
    settle();
    QTest::keyClick(find(u"view:b"_qs), Qt::Key_Escape);
    settle();
    EXPECT_EQ(app->router().location(), u"/a");
    // Nothing pushed: Escape changes nothing.
    QTest::keyClick(find(u"view:a"_qs), Qt::Key_Escape);
    settle();
    EXPECT_EQ(app->router().location(), u"/a");

    auto *page = new OwnEscape;
    auto *field = new QLineEdit(page);
    new QVBoxLayout(page);
    page->layout()->addWidget(field);
    app->rootNavigator().pushPage(page);
    settle();
    QTest::keyClick(field, Qt::Key_Escape);
    settle();
    EXPECT_EQ(app->rootNavigator().currentWidget(), page);
    QTest::keyClick(field, Qt::Key_Escape);
    settle();
    EXPECT_EQ(app->rootNavigator().count(), 1);
    EXPECT_EQ(app->router().location(), u"/a");
}

// The question shown before a page that holds typed text closes, if one is.
QDialog *dropQuestion()
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top->objectName() == u"dropInputQuestion" && top->isVisible())
            return qobject_cast<QDialog *>(top);
    }
    return nullptr;
}

// Escape takes the innermost step first (a search that clears, an overlay,
// the page's own step) and closes a page, pushed over the application or
// on a route pushed over another, only after asking where that drops what
// the user typed there.
TEST_F(ShellTest, EscapeTakesTheInnermostStepAndAsksBeforeDroppingTypedText)
{
    enum class Then { asks, closes, takesAStep };
    struct Case
    {
        const char *name;
        bool routed; // on a route pushed over another, else pushed over the application
        // Fills the page; gives the widget that has the focus when Escape is pressed.
        std::function<QWidget *(QWidget *page)> build;
        const char *typed; // typed into the focus widget by key presses first
        Then then;
        std::function<bool(QWidget *page)> stepped = {}; // what the step did
    };
    const auto field = [](QWidget *page) -> QWidget * { return new QLineEdit(page); };
    const auto overlay = [](QWidget *page) {
        auto *search = new QWidget(page);
        search->setObjectName(u"overlay"_qs);
        new QVBoxLayout(search);
        search->layout()->addWidget(new QLineEdit(search));
        setBackStep(search, [search] {
            search->hide();
            return true;
        });
        search->setGeometry(0, 0, 300, 80);
        search->show();
        search->raise();
        return search;
    };
    const Case cases[] = {
        {"a typed line, pushed", false, field, "Entwurf", Then::asks},
        {"a typed line, routed", true, field, "Entwurf", Then::asks},
        {"typed plain text", true, [](QWidget *page) -> QWidget * { return new QPlainTextEdit(page); }, "Zeile",
         Then::asks},
        {"typed rich text", false, [](QWidget *page) -> QWidget * { return new QTextEdit(page); }, "Zeile", Then::asks},
        {"a typed password", false,
         [](QWidget *page) -> QWidget * {
             auto *secret = new QLineEdit(page);
             secret->setEchoMode(QLineEdit::Password);
             return secret;
         },
         "geheim", Then::asks},
        {"a line the program filled", false,
         [](QWidget *page) -> QWidget * { return new QLineEdit(u"vorgegeben"_qs, page); }, "", Then::closes},
        {"a log the program appends to", true,
         [](QWidget *page) -> QWidget * {
             auto *log = new QPlainTextEdit(page);
             log->setReadOnly(true);
             log->appendPlainText(u"gestartet"_qs);
             return log;
         },
         "", Then::closes},
        {"nothing typed", true, field, "", Then::closes},
        {"a search with text", false,
         [](QWidget *page) -> QWidget * {
             auto *search = new QLineEdit(page);
             markAsSearchField(search);
             return search;
         },
         "Suche", Then::takesAStep,
         [](QWidget *page) { return page->findChild<QLineEdit *>()->text().isEmpty(); }},
        {"an overlay, the focus in it", true,
         [&](QWidget *page) -> QWidget * { return overlay(page)->findChild<QLineEdit *>(); }, "", Then::takesAStep,
         [](QWidget *page) { return page->findChild<QWidget *>(u"overlay"_qs)->isHidden(); }},
        {"an overlay, the focus beside it", false,
         [&](QWidget *page) -> QWidget * {
             overlay(page);
             return new QPushButton(u"Knopf"_qs, page);
         },
         "", Then::takesAStep, [](QWidget *page) { return page->findChild<QWidget *>(u"overlay"_qs)->isHidden(); }},
        {"the page's own step", true,
         [](QWidget *page) -> QWidget * {
             page->setProperty("stepped", false);
             setBackStep(page, [page] {
                 if (page->property("stepped").toBool())
                     return false;
                 page->setProperty("stepped", true);
                 return true;
             });
             return new QLineEdit(page);
         },
         "", Then::takesAStep, [](QWidget *page) { return page->property("stepped").toBool(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        open({{.id = u"a"_qs},
              {.id = u"b"_qs, .view = [](QWidget *parent) {
                   auto *view = new QWidget(parent);
                   view->setObjectName(u"routedPage"_qs);
                   new QVBoxLayout(view);
                   return view;
               }}});
        go(u"/a"_qs);
        QWidget *page = nullptr;
        if (c.routed) {
            app->router().push(u"/b"_qs);
            settle();
            page = find(u"routedPage"_qs);
        } else {
            page = new QWidget;
            setUpPage(page, u"Seite"_qs);
            pushPage(&app->rootNavigator(), page);
        }
        ASSERT_TRUE(page);
        QWidget *focus = c.build(page);
        if (focus->parentWidget() == page)
            page->layout()->addWidget(focus);
        settle();
        focus->setFocus();
        QTest::keyClicks(focus, QString::fromUtf8(c.typed));
        const auto open = [&] {
            return c.routed ? app->router().location() == u"/b" : app->rootNavigator().currentWidget() == page;
        };
        const auto text = [&] {
            if (auto *line = qobject_cast<QLineEdit *>(focus))
                return line->text();
            if (auto *plain = qobject_cast<QPlainTextEdit *>(focus))
                return plain->toPlainText();
            if (auto *rich = qobject_cast<QTextEdit *>(focus))
                return rich->toPlainText();
            return QString();
        };
        QPointer<QWidget> guard(page);
        QTest::keyClick(focus, Qt::Key_Escape);
        settle();
        switch (c.then) {
        case Then::closes:
            EXPECT_FALSE(open());
            EXPECT_EQ(dropQuestion(), nullptr);
            break;
        case Then::takesAStep:
            ASSERT_TRUE(open());
            EXPECT_EQ(dropQuestion(), nullptr);
            EXPECT_TRUE(c.stepped(page));
            // The next Escape closes the page.
            QTest::keyClick(guard->window()->focusWidget() ? guard->window()->focusWidget() : guard.data(),
                            Qt::Key_Escape);
            settle();
            EXPECT_FALSE(open());
            break;
        case Then::asks: {
            ASSERT_TRUE(open());
            EXPECT_EQ(text(), QString::fromUtf8(c.typed));
            QDialog *question = dropQuestion();
            ASSERT_TRUE(question);
            EXPECT_EQ(question->windowTitle(), u"Eingabe verwerfen?");
            // Return stays: the safe answer is the default and has the focus.
            auto *stay = question->findChild<QPushButton *>(u"dropInputStay"_qs);
            EXPECT_EQ(stay->text(), u"Bleiben");
            EXPECT_TRUE(stay->isDefault());
            QTest::keyClick(question->focusWidget() ? question->focusWidget() : question, Qt::Key_Return);
            ASSERT_TRUE(testing::waitUntil([&] { return dropQuestion() == nullptr; }));
            settle();
            EXPECT_TRUE(open());
            EXPECT_EQ(text(), QString::fromUtf8(c.typed));
            // Asked again, "Verwerfen" closes the page.
            QTest::keyClick(focus, Qt::Key_Escape);
            settle();
            question = dropQuestion();
            ASSERT_TRUE(question);
            QTest::mouseClick(question->findChild<QPushButton *>(u"dropInputDiscard"_qs), Qt::LeftButton);
            ASSERT_TRUE(testing::waitUntil([&] { return dropQuestion() == nullptr; }));
            settle();
            EXPECT_FALSE(open());
            break;
        }
        }
        app.reset();
    }
}

// A page that speaks English asks in English; a page pushed from it too.
TEST_F(ShellTest, TheQuestionBeforeDroppingTypedTextSpeaksThePagesLanguage)
{
    open({{.id = u"a"_qs}});
    go(u"/a"_qs);
    auto *english = new QWidget;
    setUpPage(english, u"Page"_qs);
    setPageLanguage(english, PageLanguage::english);
    pushPage(&app->rootNavigator(), english);
    auto *pushed = new QWidget;
    setUpPage(pushed, u"Detail"_qs);
    auto *field = new QLineEdit(pushed);
    pushed->layout()->addWidget(field);
    pushPage(english, pushed);
    settle();
    field->setFocus();
    QTest::keyClicks(field, u"typed"_qs);
    QTest::keyClick(field, Qt::Key_Escape);
    settle();
    QDialog *question = dropQuestion();
    ASSERT_TRUE(question);
    EXPECT_EQ(question->windowTitle(), u"Discard what you typed?");
    EXPECT_EQ(question->findChild<QPushButton *>(u"dropInputStay"_qs)->text(), u"Stay");
    EXPECT_EQ(question->findChild<QPushButton *>(u"dropInputDiscard"_qs)->text(), u"Discard");
    question->reject();
}

// Whatever leaves a page for good asks first where that drops what the user
// typed there, as Escape does: the page bar's arrow, the app bar's, the rail
// (also from a page pushed on a route's own navigator) and a link's route.
// "Bleiben" keeps the page and the text; "Verwerfen" leaves, asked once.
TEST_F(ShellTest, LeavingAPageThatHoldsTypedTextAsksFirst)
{
    enum class From { pushedPage, pushedRoute, routedPage, routeNavigator };
    struct Case
    {
        const char *name;
        From from;
        // Leaves the page shown with `field` on it.
        std::function<void(QLineEdit *field)> leave;
        bool filledByTheProgram = false;
    };
    const auto click = [this](const char *name) {
        return [this, name](QLineEdit *) {
            auto *button = find<QAbstractButton>(QString::fromUtf8(name));
            ASSERT_TRUE(button && button->isVisibleTo(app.get())) << name;
            QTest::mouseClick(button, Qt::LeftButton);
        };
    };
    const auto pageBarArrow = [](QLineEdit *field) {
        QWidget *page = field->parentWidget();
        auto *arrow = page->findChild<QAbstractButton *>(u"backButton"_qs);
        ASSERT_TRUE(arrow && arrow->isVisible());
        QTest::mouseClick(arrow, Qt::LeftButton);
    };
    const auto link = [](QLineEdit *field) {
        auto *link = field->parentWidget()->findChild<QPushButton *>(u"link"_qs);
        ASSERT_TRUE(link);
        QTest::mouseClick(link, Qt::LeftButton);
    };
    const Case cases[] = {
        {"the page bar's arrow, a page pushed over the application", From::pushedPage, pageBarArrow},
        {"the page bar's arrow, a page on the route's own navigator", From::routeNavigator, pageBarArrow},
        {"the app bar's arrow, a pushed route", From::pushedRoute, click("appBarBack")},
        {"the rail, a routed page", From::routedPage, click("navItem:a")},
        {"the rail, a pushed route", From::pushedRoute, click("navItem:a")},
        {"the rail, a page on the route's own navigator", From::routeNavigator, click("navItem:a")},
        {"a link's route", From::routedPage, link},
        {"the rail, text the program put there", From::routedPage, click("navItem:a"), true},
        {"the page bar's arrow, text the program put there", From::pushedPage, pageBarArrow, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QPointer<RootNavigator> inner;
        QPointer<QWidget> routed;
        const QList<NavigationItem> items{item(u"a"_qs, u"/a"_qs), item(u"b"_qs, u"/b"_qs)};
        open({{.id = u"a"_qs, .items = items},
              {.id = u"b"_qs, .view = [&](QWidget *parent) -> QWidget * {
                   auto *view = new QWidget(parent);
                   view->setObjectName(u"routedPage"_qs);
                   new QVBoxLayout(view);
                   routed = view;
                   if (c.from == From::routeNavigator) {
                       inner = new RootNavigator(view);
                       inner->pushPage(new QLabel(u"first"_qs));
                       view->layout()->addWidget(inner);
                   }
                   return view;
               }}});
        go(u"/a"_qs);
        if (c.from == From::pushedRoute)
            app->router().push(u"/b"_qs);
        else if (c.from != From::pushedPage)
            app->router().go(u"/b"_qs);
        settle();
        QWidget *page = routed;
        if (c.from == From::pushedPage || c.from == From::routeNavigator) {
            page = new QWidget;
            setUpPage(page, u"Seite"_qs);
            pushPage(c.from == From::pushedPage ? static_cast<QWidget *>(&app->rootNavigator()) : inner.data(), page);
        }
        ASSERT_TRUE(page);
        auto *field = new QLineEdit(page);
        page->layout()->addWidget(field);
        auto *linkButton = new QPushButton(u"Zu a"_qs, page);
        linkButton->setObjectName(u"link"_qs);
        QObject::connect(linkButton, &QPushButton::clicked, app.get(), [this] { app->router().go(u"/a"_qs); });
        page->layout()->addWidget(linkButton);
        settle();
        const QString typed = u"Entwurf"_qs;
        if (c.filledByTheProgram) {
            field->setText(typed);
        } else {
            field->setFocus();
            QTest::keyClicks(field, typed);
        }
        const QPointer<QWidget> guard(page);
        const auto open = [&] {
            if (!guard || !guard->isVisible())
                return false;
            return c.from == From::pushedPage || app->router().location() == u"/b";
        };
        ASSERT_TRUE(open());

        ASSERT_NO_FATAL_FAILURE(c.leave(field));
        settle();
        if (c.filledByTheProgram) {
            EXPECT_EQ(dropQuestion(), nullptr);
            EXPECT_FALSE(open());
            app.reset();
            continue;
        }
        QDialog *question = dropQuestion();
        ASSERT_TRUE(question);
        EXPECT_EQ(question->windowTitle(), u"Eingabe verwerfen?");
        EXPECT_EQ(question->findChild<QLabel *>(u"dropInputText"_qs)->text(),
                  u"Was du hier eingegeben hast, geht verloren.");
        EXPECT_TRUE(open());
        QTest::mouseClick(question->findChild<QPushButton *>(u"dropInputStay"_qs), Qt::LeftButton);
        ASSERT_TRUE(testing::waitUntil([&] { return dropQuestion() == nullptr; }));
        settle();
        ASSERT_TRUE(open());
        EXPECT_EQ(field->text(), typed);

        ASSERT_NO_FATAL_FAILURE(c.leave(field));
        settle();
        question = dropQuestion();
        ASSERT_TRUE(question);
        QTest::mouseClick(question->findChild<QPushButton *>(u"dropInputDiscard"_qs), Qt::LeftButton);
        ASSERT_TRUE(testing::waitUntil([&] { return dropQuestion() == nullptr; }));
        settle();
        EXPECT_FALSE(open());
        // Asked once: the navigator the page goes through does not ask again.
        EXPECT_EQ(dropQuestion(), nullptr);
        app.reset();
    }
}

// A plug-in that speaks English asks in English on its routed page, and on
// a page pushed from there.
TEST_F(ShellTest, AnEnglishPluginsPagesAskInEnglish)
{
    const QList<NavigationItem> items{item(u"a"_qs, u"/a"_qs), item(u"b"_qs, u"/b"_qs)};
    QPointer<QLineEdit> field;
    open({{.id = u"a"_qs, .items = items},
          {.id = u"b"_qs, .view = [&](QWidget *parent) -> QWidget * {
               auto *view = new QWidget(parent);
               new QVBoxLayout(view);
               field = new QLineEdit(view);
               view->layout()->addWidget(field);
               return view;
           },
           .language = PageLanguage::english}});
    go(u"/b"_qs);
    ASSERT_TRUE(field);
    field->setFocus();
    QTest::keyClicks(field, u"typed"_qs);
    QTest::mouseClick(find<QAbstractButton>(u"navItem:a"_qs), Qt::LeftButton);
    settle();
    QDialog *question = dropQuestion();
    ASSERT_TRUE(question);
    EXPECT_EQ(question->windowTitle(), u"Discard what you typed?");
    EXPECT_EQ(question->findChild<QLabel *>(u"dropInputText"_qs)->text(), u"What you typed here will be lost.");
    EXPECT_EQ(question->findChild<QPushButton *>(u"dropInputStay"_qs)->text(), u"Stay");
    question->reject();
    settle();

    auto *pushed = new QWidget;
    setUpPage(pushed, u"Detail"_qs);
    auto *detailField = new QLineEdit(pushed);
    pushed->layout()->addWidget(detailField);
    pushPage(field, pushed);
    settle();
    detailField->setFocus();
    QTest::keyClicks(detailField, u"typed"_qs);
    QTest::mouseClick(pushed->findChild<QAbstractButton *>(u"backButton"_qs), Qt::LeftButton);
    settle();
    question = dropQuestion();
    ASSERT_TRUE(question);
    EXPECT_EQ(question->windowTitle(), u"Discard what you typed?");
    question->reject();
}

// What the user typed, pasted or put in through a screen's own button
// counts as typed; text the program set does not, also over typed text.
TEST(TypedInput, CountsWhatTheUserPutInNotWhatTheProgramSet)
{
    struct Field
    {
        const char *name;
        std::function<QWidget *(QWidget *page)> make;
        std::function<void(QWidget *, const QString &)> set;
    };
    const Field fields[] = {
        {"a line", [](QWidget *page) -> QWidget * { return new QLineEdit(page); },
         [](QWidget *w, const QString &text) { static_cast<QLineEdit *>(w)->setText(text); }},
        {"plain text", [](QWidget *page) -> QWidget * { return new QPlainTextEdit(page); },
         [](QWidget *w, const QString &text) { static_cast<QPlainTextEdit *>(w)->setPlainText(text); }},
        {"rich text", [](QWidget *page) -> QWidget * { return new QTextEdit(page); },
         [](QWidget *w, const QString &text) { static_cast<QTextEdit *>(w)->setPlainText(text); }},
    };
    for (const Field &f : fields) {
        SCOPED_TRACE(f.name);
        QWidget page;
        new QVBoxLayout(&page);
        QWidget *field = f.make(&page);
        page.layout()->addWidget(field);
        page.show();
        f.set(field, u"vom Programm"_qs);
        EXPECT_FALSE(holdsTypedInput(&page));
        field->setFocus();
        QTest::keyClicks(field, u"x"_qs);
        EXPECT_TRUE(holdsTypedInput(&page));
        // The program sets the text anew (a draft loaded, a form reset).
        f.set(field, u"vom Programm"_qs);
        EXPECT_FALSE(holdsTypedInput(&page));
        // A screen's paste or toolbar button sets it and says it is the user's.
        f.set(field, u"eingefügt"_qs);
        markAsTyped(field);
        EXPECT_TRUE(holdsTypedInput(&page));
        f.set(field, QString());
        markAsTyped(field);
        EXPECT_FALSE(holdsTypedInput(&page)) << "empty";
    }
}

// A filter field of the kit is a search: what it holds is no typed input,
// and Escape with the focus in it clears it instead of leaving the page.
TEST(TypedInput, AFilterFieldClearsOnEscapeAndHoldsNoTypedInput)
{
    QWidget page;
    new QVBoxLayout(&page);
    QLineEdit *filter = makeFilterField(u"filter"_qs, u"Filter"_qs, MaterialIcon("search"), &page);
    page.layout()->addWidget(filter);
    page.show();
    page.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    filter->setFocus();
    QTest::keyClicks(filter, u"offen"_qs);
    EXPECT_FALSE(holdsTypedInput(&page));
    EXPECT_TRUE(takeBackStep(&page, filter));
    EXPECT_EQ(filter->text(), QString());
}

// The chat's input keeps Escape: going back from a route would move the
// chat to the previous page's conversation under the draft.
TEST_F(ShellTest, EscapeInTheChatInputKeepsTheRouteAndTheDraft)
{
    QPointer<ChatTextEdit> input;
    makeChatPanel = [&input] {
        auto *panel = new QWidget;
        panel->setObjectName(u"chatPanel"_qs);
        input = new ChatTextEdit(ChatSubmitKeys::returnSends, panel);
        new QVBoxLayout(panel);
        panel->layout()->addWidget(input);
        return panel;
    };
    open({{.id = u"a"_qs}, {.id = u"b"_qs}});
    go(u"/a"_qs);
    app->router().push(u"/b"_qs);
    settle();
    ASSERT_TRUE(input && input->isVisible());
    input->setFocus();
    QTest::keyClicks(input, u"Entwurf"_qs);
    QTest::keyClick(input, Qt::Key_Escape);
    settle();
    EXPECT_EQ(app->router().location(), u"/b");
    EXPECT_EQ(input->toPlainText(), u"Entwurf");
}

TEST_F(ShellTest, ArrivalSetsTheChatModeActivatesThePluginAndKeepsAModeChosenByHand)
{
    open({{.id = u"plain"_qs, .chatMode = ChatPanelMode::fullscreen},
          {.id = u"nochat"_qs, .showsChatPanel = false, .chatMode = ChatPanelMode::fullscreen}});
    go(u"/nochat"_qs);
    EXPECT_EQ(chat().state().panelMode, ChatPanelMode::closed);
    EXPECT_FALSE(visible(u"chatPanel"_qs));
    EXPECT_FALSE(visible(u"chatFab"_qs));
    EXPECT_EQ(chat().state().sessionKey, u"plugin:nochat");

    go(u"/plain"_qs);
    EXPECT_EQ(chat().state().panelMode, ChatPanelMode::fullscreen);
    EXPECT_EQ(app->providers().read(uiContextProvider).state().currentRoute, u"/plain");
    EXPECT_EQ(app->providers().read(currentContextProvider).state().route, u"/plain");
    EXPECT_EQ(chat().state().sessionKey, u"plugin:plain");

    chat().setPanelMode(ChatPanelMode::bottomPeek);
    auth->set(signedInWith({})); // rebuilds the shell on the same path
    settle();
    EXPECT_EQ(chat().state().panelMode, ChatPanelMode::bottomPeek);
}

namespace {

// A view with a stack of pages of its own, as a plug-in whose pages open
// pages has.
QWidget *viewWithStack(QWidget *parent)
{
    auto *view = new QWidget(parent);
    auto *column = new QVBoxLayout(view);
    auto *navigator = new RootNavigator(view);
    navigator->setObjectName(u"innerNavigator"_qs);
    navigator->addWidget(new QLabel(u"first page"_qs));
    column->addWidget(navigator);
    return view;
}

QWidget *pageTalkingIn(const QString &key, ChatNotifier &chat)
{
    auto *page = new QLabel(key);
    new ChatSessionScope(key, &chat, page);
    return page;
}

} // namespace

TEST_F(ShellTest, TheChatTalksInTheSessionOfWhatIsShownHoweverAPageWasLeft)
{
    open({{.id = u"a"_qs, .items = {item(u"a"_qs, u"/a"_qs)}, .view = viewWithStack},
          {.id = u"b"_qs, .items = {item(u"b"_qs, u"/b"_qs)}}});
    // Reaches `key` and stays there once the pages left are gone.
    const auto talksIn = [&](const QString &key) -> ::testing::AssertionResult {
        // Read once what the pages left queued (their deletion, the syncs it
        // asks for) has run, and again once what that queued has.
        const auto atRest = [&] { return testing::drainEvents() && chat().state().sessionKey == key; };
        if (testing::waitUntil(atRest) && atRest())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "talks in " << chat().state().sessionKey.toStdString();
    };
    const auto inner = [&] { return find<RootNavigator>(u"innerNavigator"_qs); };
    const auto push = [&](QWidget *page) {
        pushPage(inner()->currentWidget(), page);
        return page;
    };
    go(u"/a"_qs);
    EXPECT_TRUE(talksIn(u"plugin:a"_qs));

    // A form over a page with a session: the page's; closed, still.
    QWidget *tenant = push(pageTalkingIn(u"tenant"_qs, chat()));
    EXPECT_TRUE(talksIn(u"tenant"_qs));
    QWidget *form = push(new QLabel(u"form"_qs));
    EXPECT_TRUE(talksIn(u"tenant"_qs));
    popPage(form);
    EXPECT_TRUE(talksIn(u"tenant"_qs));

    // A detail pushed over the whole application, then closed.
    QWidget *detail = pageTalkingIn(u"detail"_qs, chat());
    pushPage(app->shell(), detail);
    EXPECT_TRUE(talksIn(u"detail"_qs));
    popPage(detail);
    EXPECT_TRUE(talksIn(u"tenant"_qs));

    // The rail, from a form over the page with a session.
    push(new QLabel(u"form"_qs));
    QTest::mouseClick(find<QAbstractButton>(u"navItem:b"_qs), Qt::LeftButton);
    EXPECT_TRUE(talksIn(u"plugin:b"_qs));

    // Back, from a page with a session of a route pushed over another.
    app->router().push(u"/a"_qs);
    EXPECT_TRUE(talksIn(u"plugin:a"_qs));
    push(pageTalkingIn(u"tenant"_qs, chat()));
    EXPECT_TRUE(talksIn(u"tenant"_qs));
    QTest::mouseClick(find<QAbstractButton>(u"appBarBack"_qs), Qt::LeftButton);
    EXPECT_TRUE(talksIn(u"plugin:b"_qs));

    // A page with a session replaced by one without.
    go(u"/a"_qs);
    tenant = push(pageTalkingIn(u"tenant"_qs, chat()));
    EXPECT_TRUE(talksIn(u"tenant"_qs));
    replacePage(tenant, new QLabel(u"plain"_qs));
    EXPECT_TRUE(talksIn(u"plugin:a"_qs));

    // A page with a session closed from under a form pushed over it.
    tenant = push(pageTalkingIn(u"tenant"_qs, chat()));
    push(new QLabel(u"form"_qs));
    EXPECT_TRUE(talksIn(u"tenant"_qs));
    popPage(tenant);
    EXPECT_TRUE(talksIn(u"plugin:a"_qs));

    // The views built anew for another theme: the route's page talks on in
    // its plug-in's session under the pages pushed over it.
    app->theme().setPortalColorScheme(app->theme().mode() == ThemeMode::Dark ? 2 : 1);
    settle();
    push(pageTalkingIn(u"tenant"_qs, chat()));
    EXPECT_TRUE(talksIn(u"tenant"_qs));
    popPage(inner()->currentWidget());
    EXPECT_TRUE(talksIn(u"plugin:a"_qs));
    app->theme().setPortalColorScheme(0);
}

// A page replaced by another (a terminal's switch to another session) asks
// before it drops what the user typed on it: "Bleiben" keeps the page and
// its text and drops the new page; "Verwerfen" shows the new page.
TEST_F(ShellTest, ReplacingAPageThatHoldsTypedTextAsksFirst)
{
    open({{.id = u"a"_qs, .items = {item(u"a"_qs, u"/a"_qs)}, .view = viewWithStack}});
    go(u"/a"_qs);
    auto *navigator = find<RootNavigator>(u"innerNavigator"_qs);
    ASSERT_TRUE(navigator);
    QPointer<QWidget> current = new QWidget;
    QPointer<QLineEdit> field = new QLineEdit(current);
    pushPage(navigator->currentWidget(), current);
    settle();
    QTest::keyClicks(field, u"tmux ls"_qs);

    const auto replaceAndAnswer = [&](const QString &answer) {
        QPointer<QWidget> next = new QLabel(u"next"_qs);
        replacePage(current, next);
        settle();
        QDialog *question = dropQuestion();
        EXPECT_TRUE(question);
        if (question) {
            QTest::mouseClick(question->findChild<QPushButton *>(answer), Qt::LeftButton);
            EXPECT_TRUE(testing::waitUntil([&] { return dropQuestion() == nullptr; }));
        }
        settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return next;
    };
    QPointer<QWidget> next = replaceAndAnswer(u"dropInputStay"_qs);
    EXPECT_FALSE(next);
    ASSERT_TRUE(current && field);
    EXPECT_EQ(navigator->currentWidget(), current.data());
    EXPECT_EQ(field->text(), u"tmux ls"_qs);

    next = replaceAndAnswer(u"dropInputDiscard"_qs);
    ASSERT_TRUE(next);
    EXPECT_EQ(navigator->currentWidget(), next.data());
    EXPECT_FALSE(current);

    // Nothing typed: replaced at once.
    QPointer<QWidget> last = new QLabel(u"last"_qs);
    replacePage(next, last);
    settle();
    EXPECT_EQ(dropQuestion(), nullptr);
    EXPECT_EQ(navigator->currentWidget(), last.data());
}

// The desktop's switch between light and dark builds the views anew for the
// new colours, but never under what the user typed: the page keeps it and
// takes the new colours where it baked in those of the last theme (a
// heading's ink, a box's ground in its sheet, an icon), and the views are
// built anew once it is left.
TEST_F(ShellTest, ADesktopThemeSwitchKeepsWhatWasTypedOnThePage)
{
    QPointer<QLineEdit> field;
    QPointer<QLabel> heading;
    QPointer<QFrame> box;
    QPointer<QToolButton> icon;
    const QList<NavigationItem> items{item(u"a"_qs, u"/a"_qs), item(u"b"_qs, u"/b"_qs)};
    open({{.id = u"a"_qs, .items = items, .view = [&](QWidget *parent) -> QWidget * {
               const ColorScheme &s = shellScheme();
               auto *view = new QWidget(parent);
               auto *column = new QVBoxLayout(view);
               heading = new QLabel(u"Meine TODOs"_qs, view);
               QPalette ink = heading->palette();
               ink.setColor(QPalette::WindowText, s.onSurface);
               heading->setPalette(ink);
               box = new QFrame(view);
               box->setObjectName(u"composerBox"_qs);
               box->setStyleSheet(u"#composerBox { background: %1; border: 1px solid %2; }"_qs.arg(
                   s.surfaceContainerLow.name(), cssColor(s.outline)));
               field = new QLineEdit(box);
               icon = makeIconButton(u"addIcon"_qs, MaterialIcon("add"), u"Neu"_qs, s.onSurface, 22, view);
               column->addWidget(heading);
               column->addWidget(box);
               column->addWidget(icon);
               return view;
           }},
          {.id = u"b"_qs}});
    go(u"/a"_qs);
    const ThemeMode first = app->theme().mode();
    const ThemeMode other = first == ThemeMode::Dark ? ThemeMode::Light : ThemeMode::Dark;
    const auto switchTo = [&](ThemeMode mode) {
        app->theme().setPortalColorScheme(mode == ThemeMode::Dark ? 1 : 2);
        settle();
        EXPECT_EQ(app->theme().mode(), mode);
    };
    const auto followingTheDesktopAgain = qScopeGuard([&] { app->theme().setPortalColorScheme(0); });

    // Nothing typed: built anew at once.
    QPointer<PluggableShell> shell = app->findChild<PluggableShell *>();
    switchTo(other);
    EXPECT_NE(app->findChild<PluggableShell *>(), shell.data());

    // Typed: the page and its text stay through a switch, in the new colours.
    ASSERT_TRUE(field);
    QTest::keyClicks(field, u"draft"_qs);
    shell = app->findChild<PluggableShell *>();
    switchTo(first);
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text(), u"draft"_qs);
    EXPECT_EQ(app->findChild<PluggableShell *>(), shell.data());
    const ColorScheme &now = colorSchemeFor(first);
    const ColorScheme &before = colorSchemeFor(other);
    ASSERT_NE(now.onSurface.rgb(), before.onSurface.rgb());
    EXPECT_EQ(heading->palette().color(QPalette::WindowText).rgb(), now.onSurface.rgb()) << "the heading's ink";
    EXPECT_TRUE(box->styleSheet().contains(now.surfaceContainerLow.name())) << box->styleSheet().toStdString();
    EXPECT_FALSE(box->styleSheet().contains(before.surfaceContainerLow.name())) << box->styleSheet().toStdString();
    EXPECT_TRUE(box->styleSheet().contains(u"rgba(%1,%2,%3,"_qs.arg(now.outline.red()).arg(now.outline.green()).arg(
        now.outline.blue())))
        << box->styleSheet().toStdString();
    // The icon is drawn in the new ink.
    const QImage glyph = icon->icon().pixmap(22).toImage();
    QSet<QRgb> inks;
    for (int y = 0; y < glyph.height(); ++y) {
        for (int x = 0; x < glyph.width(); ++x) {
            if (qAlpha(glyph.pixel(x, y)) == 255)
                inks.insert(glyph.pixel(x, y) & 0xFFFFFF);
        }
    }
    EXPECT_TRUE(inks.contains(now.onSurface.rgb() & 0xFFFFFF)) << "the icon keeps the old ink";
    EXPECT_FALSE(inks.contains(before.onSurface.rgb() & 0xFFFFFF)) << "the icon keeps the old ink";

    // Sent (the program empties the field) and left: built anew.
    field->clear();
    go(u"/b"_qs);
    settle();
    EXPECT_NE(app->findChild<PluggableShell *>(), shell.data());
    EXPECT_TRUE(visible(u"view:b"_qs));
}

// A chat draft is kept per conversation, outside the views: it holds no
// switch between light and dark back, and the input built anew shows it,
// still the user's text.
TEST_F(ShellTest, ADesktopThemeSwitchBuildsAnewOverAChatDraftAndKeepsIt)
{
    useChatInputRow();
    open({{.id = u"a"_qs}});
    go(u"/a"_qs);
    const auto input = [&] {
        ChatInputRow *row = app->findChild<ChatInputRow *>();
        return row ? row->field() : nullptr;
    };
    ASSERT_TRUE(input());
    input()->setFocus();
    QTest::keyClicks(input(), u"Entwurf"_qs);
    const QPointer<PluggableShell> shell = app->findChild<PluggableShell *>();
    const ThemeMode other = app->theme().mode() == ThemeMode::Dark ? ThemeMode::Light : ThemeMode::Dark;
    const auto followingTheDesktopAgain = qScopeGuard([&] { app->theme().setPortalColorScheme(0); });
    app->theme().setPortalColorScheme(other == ThemeMode::Dark ? 1 : 2);
    settle();
    EXPECT_EQ(app->theme().mode(), other);
    EXPECT_TRUE(testing::waitUntil([&] { return app->findChild<PluggableShell *>() != shell.data(); }))
        << "the draft held the views back";
    ASSERT_TRUE(input());
    EXPECT_EQ(input()->toPlainText(), u"Entwurf");
    EXPECT_TRUE(halvo_pluggable_ui::isTyped(input())) << "the draft shown again no longer counts as typed";
}

TEST_F(ShellTest, SignedOutVisitOfAGuardedPathLeavesForTheSignInPage)
{
    PluggableAppConfig config;
    config.authRequired = true;
    open({{.id = u"a b"_qs, .requiresAuth = true}, {.id = u"login"_qs, .requiresAuth = true}}, config);
    go(u"/a b/c"_qs);
    EXPECT_EQ(app->router().location(), u"/login?redirect=%2Fa%20b%2Fc");
    EXPECT_EQ(app->router().queryParameters().value(u"redirect"_qs), u"/a b/c");
    settle();
    EXPECT_EQ(app->router().path(), u"/login"); // the sign-in page itself stays

    auth->set(signedInWith({}));
    go(u"/a b"_qs);
    EXPECT_EQ(app->router().path(), u"/a b");
    auth->set(UnauthenticatedState{}); // signing out on the page leaves it too
    settle();
    EXPECT_EQ(app->router().location(), u"/login?redirect=%2Fa%20b");
}

TEST_F(ShellTest, WithoutRequiredSignInNobodyIsRedirected)
{
    open({{.id = u"a"_qs, .requiresAuth = true}});
    go(u"/a"_qs);
    EXPECT_EQ(app->router().location(), u"/a");
    EXPECT_EQ(find<QLabel>(u"guardText"_qs)->text(), u"Authentication required");
}

TEST(SplitPaneLayout, SplitsTheWidthAndClampsTheDivider)
{
    ProviderContainer providers;
    ChatNotifier &chat = providers.read(chatProvider);
    auto *content = new QLabel(u"content"_qs);
    auto *panel = new QLabel(u"chat"_qs);
    SplitPaneLayout pane(content, panel, ChatPanelConfig{}, chat);
    pane.resize(1000, 600);
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));

    // The first appearance on a wide screen opens the closed chat as a peek.
    EXPECT_EQ(content->width(), 600);
    EXPECT_EQ(pane.findChild<QWidget *>(u"splitDivider"_qs)->geometry(), QRect(600, 0, 8, 600));
    EXPECT_EQ(panel->geometry(), QRect(608, 0, 392, 600));
    ASSERT_TRUE(testing::waitUntil([&] { return chat.state().panelMode == ChatPanelMode::bottomPeek; }));

    auto *divider = pane.findChild<QWidget *>(u"splitDivider"_qs);
    const QPoint grip(4, 300);
    QTest::mousePress(divider, Qt::LeftButton, {}, grip);
    // Far to the left it stops at the page's least width.
    QTest::mouseMove(divider, grip - QPoint(900, 0));
    EXPECT_DOUBLE_EQ(pane.dividerPosition(), 0.48);
    EXPECT_EQ(content->width(), kContentMinWidth);
    QTest::mouseMove(divider, divider->mapFromGlobal(divider->mapToGlobal(grip) + QPoint(900, 0)));
    QTest::mouseRelease(divider, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(pane.dividerPosition(), 0.7);
    EXPECT_EQ(content->width(), 700);

    // Closed later: the content alone with the chat button, which reopens it.
    chat.setPanelMode(ChatPanelMode::closed);
    QCoreApplication::processEvents();
    EXPECT_EQ(content->width(), 1000);
    EXPECT_FALSE(panel->isVisible());
    auto *fab = pane.findChild<QAbstractButton *>(u"chatFab"_qs);
    ASSERT_TRUE(fab->isVisible());
    EXPECT_EQ(fab->geometry().bottomRight() + QPoint(1, 1), QPoint(1000 - 16, 600 - 8));
    QTest::mouseClick(fab, Qt::LeftButton);
    EXPECT_EQ(chat.state().panelMode, ChatPanelMode::bottomPeek);

    // Compact and full screen: the chat covers the content.
    pane.resize(599, 600);
    chat.setPanelMode(ChatPanelMode::fullscreen);
    QCoreApplication::processEvents();
    EXPECT_FALSE(content->isVisible());
    EXPECT_EQ(panel->geometry(), QRect(0, 0, 599, 600));
}

// The chat button of a closed chat covers nothing of the page: not the
// full-width button at a form's end, scrolled to it or not.
TEST(SplitPaneLayout, TheChatButtonCoversNoControlAtThePagesEnd)
{
    ProviderContainer providers;
    ChatNotifier &chat = providers.read(chatProvider);
    auto *area = new QScrollArea;
    area->setWidgetResizable(true);
    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    for (int i = 0; i < 12; ++i)
        column->addWidget(new QLineEdit);
    auto *save = new QPushButton(u"Save"_qs);
    save->setMinimumHeight(40);
    column->addWidget(save);
    area->setWidget(form);
    SplitPaneLayout pane(area, new QLabel(u"chat"_qs), ChatPanelConfig{}, chat);
    pane.resize(800, 600);
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    ASSERT_TRUE(testing::waitUntil([&] { return chat.state().panelMode == ChatPanelMode::bottomPeek; }));
    chat.setPanelMode(ChatPanelMode::closed);
    QCoreApplication::processEvents();
    auto *fab = pane.findChild<QAbstractButton *>(u"chatFab"_qs);
    ASSERT_TRUE(fab->isVisible());
    for (const bool toEnd : {false, true}) {
        SCOPED_TRACE(toEnd ? "scrolled to the end" : "at the top");
        if (toEnd)
            area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
        const QRect saveAt(save->mapTo(&pane, QPoint(0, 0)), save->size());
        EXPECT_FALSE(fab->geometry().intersects(saveAt & area->geometry()))
            << "the chat button covers Save at " << saveAt.y();
        EXPECT_FALSE(fab->geometry().intersects(area->geometry()));
    }
}

TEST(SplitPaneLayout, DividerMovesByKeyboardWithinTheBoundsAndIsNamed)
{
    ProviderContainer providers;
    ChatNotifier &chat = providers.read(chatProvider);
    auto *content = new QLabel(u"content"_qs);
    SplitPaneLayout pane(content, new QLabel(u"chat"_qs), ChatPanelConfig{}, chat);
    pane.resize(1000, 600);
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    auto *divider = pane.findChild<QWidget *>(u"splitDivider"_qs);
    ASSERT_TRUE(divider->focusPolicy() & Qt::TabFocus);
    EXPECT_FALSE(divider->accessibleName().isEmpty());
    divider->setFocus(Qt::TabFocusReason);

    const qreal start = pane.dividerPosition();
    QTest::keyClick(divider, Qt::Key_Left);
    EXPECT_LT(pane.dividerPosition(), start);
    EXPECT_EQ(content->width(), divider->x());
    QTest::keyClick(divider, Qt::Key_Right);
    QTest::keyClick(divider, Qt::Key_Right);
    EXPECT_GT(pane.dividerPosition(), start);
    for (int i = 0; i < 40; ++i)
        QTest::keyClick(divider, Qt::Key_Right);
    EXPECT_DOUBLE_EQ(pane.dividerPosition(), 0.7);
    for (int i = 0; i < 60; ++i)
        QTest::keyClick(divider, Qt::Key_Left);
    EXPECT_DOUBLE_EQ(pane.dividerPosition(), 0.48);
    EXPECT_EQ(content->width(), kContentMinWidth);
}

// Where the window is too narrow for everything, the page keeps its least
// width: the content's share grows while the chat keeps its own least
// width, and below that the page yields.
TEST(SplitPaneLayout, ThePageKeepsItsLeastWidthBesideTheChat)
{
    struct Case
    {
        int width;
        qreal fraction;
        int content;
        int chat;
    };
    for (const Case &c : {Case{1000, 0.6, 600, 392}, Case{1000, 0.3, 480, 512}, Case{727, 0.6, 480, 239},
                          Case{543, 0.6, 311, 224}, Case{600, 0.3, 368, 224}}) {
        SCOPED_TRACE(c.width);
        const SplitWidths widths = splitWidths(c.width, c.fraction);
        EXPECT_EQ(widths.content, c.content);
        EXPECT_EQ(widths.chat, c.chat);
    }
    // Dragged, the share stops at the least width, not below it.
    EXPECT_DOUBLE_EQ(draggedFraction(0.5, 1000, 1000, ChatPanelConfig{}), 0.7);
    EXPECT_NEAR(draggedFraction(0.6, -1000, 600, ChatPanelConfig{}), 368.0 / 600, 1e-9);
    // A chat whose input needs more than its least width stops the share
    // earlier, where the page keeps its own least width.
    EXPECT_NEAR(draggedFraction(0.5, 1000, 1000, ChatPanelConfig{}, 330), 662.0 / 1000, 1e-9);
    EXPECT_EQ(splitWidths(1000, 0.7, 330).chat, 330);
    EXPECT_EQ(splitWidths(727, 0.7, 330).content, 480);
}

// Going from page to page never changes the rail's width, so every entry
// stays under a pointer at rest: pages whose chat stands beside them (reduced
// or full), pages whose chat is closed and pages without a chat, in each
// order, at a few sizes, the rail extended and collapsed by the user. A page
// whose chat has no room beside the rail as it shows arrives with the chat
// closed, its button showing; the page keeps its least width throughout.
// Where the user opens the chat and the rail folds for it, it stays folded
// from page to page until the user or a resize changes it.
TEST_F(ShellTest, NavigationKeepsEachRailEntryInItsPlace)
{
    const QStringList ids{u"peek"_qs, u"full"_qs, u"closed"_qs, u"alone"_qs};
    QList<NavigationItem> items;
    for (const QString &id : ids)
        items.append(item(id, u"/"_qs + id));
    // Every page after every other, both ways.
    const QStringList walk{u"alone"_qs, u"peek"_qs, u"closed"_qs, u"full"_qs, u"alone"_qs, u"closed"_qs,
                           u"peek"_qs,  u"full"_qs, u"peek"_qs,   u"alone"_qs, u"full"_qs, u"closed"_qs, u"alone"_qs};
    for (const QSize size : {QSize(800, 600), QSize(1024, 768), QSize(1280, 800)}) {
        for (const bool extended : {true, false}) {
            SCOPED_TRACE(QString(u"%1x%2 rail %3"_qs)
                             .arg(size.width())
                             .arg(size.height())
                             .arg(extended ? u"extended" : u"collapsed")
                             .toStdString());
            PluggableAppConfig config;
            config.navigationConfig.railStartsExtended = extended;
            open({{.id = u"peek"_qs, .items = items},
                  {.id = u"full"_qs, .chatMode = ChatPanelMode::fullscreen},
                  {.id = u"closed"_qs, .chatMode = ChatPanelMode::closed},
                  {.id = u"alone"_qs, .showsChatPanel = false}},
                 config, size);
            go(u"/alone"_qs);
            settle();
            const auto places = [&] {
                QStringList found;
                for (const QString &id : ids) {
                    auto *entry = find<QAbstractButton>(u"navItem:"_qs + id);
                    const QRect at = entry ? QRect(entry->mapTo(app.get(), QPoint()), entry->size()) : QRect();
                    found << id + u" at "_qs + QString::number(at.x()) + u','
                                 + QString::number(at.y()) + u' ' + QString::number(at.width()) + u'x'
                                 + QString::number(at.height());
                }
                return found.join(u"; "_qs).toStdString();
            };
            // Then once more after the user opened the chat on a page that
            // shows it (the rail folds where it has no room beside it).
            for (const bool chatOpened : {false, true}) {
                SCOPED_TRACE(chatOpened ? "after the user opened the chat" : "as the rail started");
                if (chatOpened) {
                    go(u"/closed"_qs);
                    settle();
                    auto *button = find<QAbstractButton>(u"chatFab"_qs);
                    ASSERT_TRUE(button && button->isVisibleTo(app.get()));
                    button->click();
                    settle();
                    settle();
                    ASSERT_NE(chat().state().panelMode, ChatPanelMode::closed);
                }
                const std::string before = places();
                for (const QString &page : walk) {
                    SCOPED_TRACE(page.toStdString());
                    go(u"/"_qs + page);
                    settle();
                    EXPECT_EQ(places(), before);
                    EXPECT_GE(app->shell()->guard()->width(), kContentMinWidth);
                    // A page that asks for its chat beside it shows it where
                    // it has room, else its button.
                    if (page == u"peek" || page == u"full") {
                        const bool beside = chat().state().panelMode != ChatPanelMode::closed;
                        EXPECT_EQ(beside, !app->shell()->railShownExtended()
                                              || railFitsExtended(app->shell()->width(), config.navigationConfig, true));
                        EXPECT_EQ(visible(u"chatFab"_qs), !beside);
                    }
                }
            }
        }
    }
}

// At 800 x 600 with the chat beside the page, the extended rail would leave
// the page some 320 pixels: the rail shows collapsed, the user's choice
// kept, and extends again as soon as there is room. Asking it to extend
// where there is none closes the chat.
TEST_F(ShellTest, TheRailFoldsWhileThePageWouldGetLessThanItsLeastWidth)
{
    open({{.id = u"a"_qs, .items = {item(u"a"_qs, u"/a"_qs)}}}, {}, {800, 600});
    go(u"/a"_qs);
    ASSERT_TRUE(testing::waitUntil([&] { return chat().state().panelMode == ChatPanelMode::bottomPeek; }));
    QWidget *rail = find(u"shellNavigationRail"_qs);
    auto *toggle = find<QAbstractButton>(u"railToggle"_qs);
    const auto pageWidth = [&] { return app->shell()->guard()->width(); };

    // Collapsed by the user: the page gets its least width beside the chat.
    settle();
    EXPECT_EQ(rail->width(), NavigationConfig{}.railWidth);
    EXPECT_GE(pageWidth(), kContentMinWidth);

    // Extended by the user, with the chat open: no room, the chat yields.
    toggle->click();
    settle();
    EXPECT_TRUE(app->shell()->railExtended());
    EXPECT_EQ(chat().state().panelMode, ChatPanelMode::closed);
    EXPECT_EQ(rail->width(), 256);
    EXPECT_GE(pageWidth(), kContentMinWidth);

    // The chat opened again: the rail folds, the choice stays.
    chat().setPanelMode(ChatPanelMode::bottomPeek);
    settle();
    EXPECT_TRUE(app->shell()->railExtended());
    EXPECT_FALSE(app->shell()->railShownExtended());
    EXPECT_EQ(rail->width(), NavigationConfig{}.railWidth);
    EXPECT_GE(pageWidth(), kContentMinWidth);
    EXPECT_EQ(toggle->toolTip(), u"Ausklappen (schliesst den Chat für Platz)");

    // A wider window has room: extended again, beside the chat.
    app->resize(1280, 800);
    settle();
    EXPECT_TRUE(app->shell()->railShownExtended());
    EXPECT_EQ(rail->width(), 256);
    EXPECT_EQ(chat().state().panelMode, ChatPanelMode::bottomPeek);
    EXPECT_GE(pageWidth(), kContentMinWidth);

    // Narrow again: folded while the chat is open.
    app->resize(800, 600);
    settle();
    EXPECT_EQ(rail->width(), NavigationConfig{}.railWidth);
    EXPECT_GE(pageWidth(), kContentMinWidth);
}

// Draws a shell with grouped items and badges into the build tree for
// review: the collapsed and the extended rail, and the drawer of a narrow
// window.
TEST_F(ShellTest, PopulatedShellScreenshots)
{
    applyTheme(*qApp, preferredThemeMode());
    const QString folder = QStringLiteral(HALVO_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    auto entry = [](const QString &id, const char *icon, std::optional<QString> group, std::optional<int> badge) {
        NavigationItem i = item(id, u"/"_qs + id, std::move(group));
        i.label = id.at(0).toUpper() + id.mid(1);
        i.icon = *materialIconByName(QString::fromLatin1(icon));
        i.selectedIcon = i.icon;
        i.badge = badge;
        return i;
    };
    const QList<NavigationItem> items = {
        entry(u"home"_qs, "home", std::nullopt, std::nullopt),
        entry(u"machines"_qs, "dns", u"AI Kavra"_qs, std::nullopt),
        entry(u"previews"_qs, "preview", u"AI Kavra"_qs, 3),
        entry(u"scheduler"_qs, "schedule", u"AI Kavra"_qs, std::nullopt),
        entry(u"inbox"_qs, "inbox", u"Attention"_qs, 12),
        entry(u"vault"_qs, "lock", u"Vault"_qs, std::nullopt),
    };
    PluggableAppConfig config;
    config.appBarConfig.title = u"Halvo AI Kavra"_qs;
    config.appBarConfig.useDrawerMenu = true;
    open({{.id = u"machines"_qs, .items = items}}, config, {1280, 800});
    go(u"/machines"_qs);
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_TRUE(app->grab().save(folder + u"/shell-rail.png"_qs));
    QTest::mouseClick(find<QAbstractButton>(u"railToggle"_qs), Qt::LeftButton);
    settle();
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_TRUE(app->grab().save(folder + u"/shell-rail-extended.png"_qs));
    app->resize(480, 800);
    settle();
    app->shell()->openDrawer();
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_TRUE(app->grab().save(folder + u"/shell-drawer.png"_qs));
}

TEST(ShellNavigation, IconsCarryTheirCountInBothRailForms)
{
    // Pixels of the error colour in the icon's corner: the small count badge.
    auto badgePixels = [](NavEntryForm form, std::optional<int> badge) {
        NavigationItem item{.id = u"x"_qs, .label = u"Inbox"_qs, .icon = MaterialIcon("inbox"),
                            .selectedIcon = MaterialIcon("inbox"), .route = u"/x"_qs, .badge = badge};
        NavEntryButton button(item, form, false);
        button.resize(button.sizeHint());
        const QImage image = button.grab().toImage();
        // The icon sits at the start of an extended row and in the middle of
        // a collapsed entry; its badge reaches at most 20 pixels beyond it.
        const int iconLeft = form == NavEntryForm::extendedRail ? 20 : button.width() / 2 - 12;
        const QColor error = shellScheme().error;
        int count = 0;
        for (int y = 0; y < 24 && y < image.height(); ++y) {
            for (int x = iconLeft + 12; x < iconLeft + 44 && x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                count += std::abs(c.red() - error.red()) + std::abs(c.green() - error.green())
                             + std::abs(c.blue() - error.blue())
                         < 30;
            }
        }
        return count;
    };
    for (const NavEntryForm form : {NavEntryForm::collapsedRail, NavEntryForm::extendedRail}) {
        EXPECT_GT(badgePixels(form, 3), 20) << int(form);
        EXPECT_EQ(badgePixels(form, 0), 0) << int(form);
        EXPECT_EQ(badgePixels(form, std::nullopt), 0) << int(form);
    }
}

// Under the icons of the collapsed rail, entries whose names begin alike
// read apart: a name wraps to a second line rather than being cut on one
// ("Audit Tr…" beside "Audit …"), and the entry is as high as its lines.
TEST(ShellNavigation, CollapsedRailLabelsTellTheirEntriesApart)
{
    const QStringList labels = {u"Audit Trail"_qs,      u"Audit Log"_qs,   u"Test Definitions"_qs,
                                u"Test Details"_qs,     u"Run Details"_qs, u"Run Definitions"_qs,
                                u"Active Workstreams"_qs, u"Worker Queue"_qs, u"Log Servers"_qs};
    // The rail's width less what its list may keep beside the entries.
    for (const int width : {56, 64, 72}) {
        SCOPED_TRACE(width);
        QWidget rail;
        rail.setFixedWidth(width);
        auto *column = new QVBoxLayout(&rail);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        QList<NavEntryButton *> entries;
        for (const QString &label : labels) {
            NavigationItem item{.id = label, .label = label, .icon = MaterialIcon("inbox"),
                                .selectedIcon = MaterialIcon("inbox"), .route = u"/x"_qs};
            auto *entry =
                new NavEntryButton(item, NavEntryForm::collapsedRail, label == labels.first(), true, 0, &rail);
            column->addWidget(entry);
            entries << entry;
        }
        column->addStretch(1);
        rail.resize(width, 1200);
        rail.show();
        QApplication::processEvents();
        QStringList shown;
        for (const NavEntryButton *entry : std::as_const(entries)) {
            const QString lines = entry->property("shownLabel").toString();
            shown << lines;
            // Drawn within the entry, under its icon.
            QFont font = entry->font();
            font.setPixelSize(11);
            EXPECT_LE(40 + heightOfLines(font, int(lines.count(u'\n')) + 1), entry->height()) << lines.toStdString();
        }
        QStringList distinct = shown;
        distinct.removeDuplicates();
        EXPECT_EQ(distinct.size(), shown.size()) << shown.join(u" | "_qs).toStdString();
    }
}

// Under the icon of the collapsed rail a name is drawn whole, in the
// selected entry's bolder weight too: a word is set smaller by the same
// measure that would cut it with "…" (its glyphs, which may reach past its
// advance), so no "Last Interactio…" or "Permissio…".
TEST(ShellNavigation, ACollapsedEntrysNameIsWholeSelectedOrNot)
{
    const QStringList labels = {u"Last Interactions"_qs, u"Permissions"_qs, u"Active Workstreams"_qs,
                                u"Autofahr-Modus"_qs, u"Scheduled Tasks"_qs, u"Preferences"_qs};
    // As wide as the rail: its scroll bar takes none of the entries' room.
    const int width = NavigationConfig{}.railWidth;
    for (const bool selected : {false, true}) {
        for (const QString &label : labels) {
            NavigationItem item{.id = label, .label = label, .icon = MaterialIcon("inbox"),
                                .selectedIcon = MaterialIcon("inbox"), .route = u"/x"_qs};
            NavEntryButton entry(item, NavEntryForm::collapsedRail, selected);
            entry.resize(width, entry.sizeHint().height());
            const QString shown = entry.property("shownLabel").toString();
            EXPECT_FALSE(shown.contains(u'…')) << (selected ? "selected: " : "") << shown.toStdString();
        }
    }
}

// Every conversation's draft is the user's unsaved work, not only the one
// shown: typed on one page, it is asked about by the quit key and the
// window's close on another page, in its own page's language and naming
// it; "Bleiben" keeps it, and sending or emptying it leaves nothing to ask.
TEST_F(ShellTest, ADraftOfAConversationNotShownIsAskedAboutWhenTheProgramEnds)
{
    useChatInputRow();
    const QList<NavigationItem> items{item(u"a"_qs, u"/a"_qs), item(u"b"_qs, u"/b"_qs)};
    open({{.id = u"a"_qs, .items = items, .language = PageLanguage::english}, {.id = u"b"_qs}});
    go(u"/a"_qs);
    settle();
    ChatInputRow *row = app->findChild<ChatInputRow *>();
    ASSERT_TRUE(row && row->field()->isVisible());
    row->field()->setFocus();
    QTest::keyClicks(row->field(), u"Entwurf"_qs);
    go(u"/b"_qs);
    settle();
    ASSERT_TRUE(testing::waitUntil([&] { return chat().state().sessionKey == u"plugin:b"; }));
    row = app->findChild<ChatInputRow *>();
    ASSERT_TRUE(row && row->field()->toPlainText().isEmpty()) << "the draft is shown on the other page";
    const std::vector<std::pair<const char *, std::function<void()>>> ways{
        {"the quit key", [&] { quitAfterAsking(app.get()); }},
        {"the window manager's close", [&] { testing::closeByWindowManager(app.get()); }},
    };
    for (const auto &[name, take] : ways) {
        SCOPED_TRACE(name);
        take();
        ASSERT_TRUE(testing::waitUntil([] { return testing::dropQuestion() != nullptr; })) << "ended without asking";
        EXPECT_EQ(testing::dropQuestion()->findChild<QLabel *>(u"dropInputText"_qs)->text(),
                  u"What you typed on “Title a” will be lost."_qs);
        ASSERT_NO_FATAL_FAILURE(testing::answerDropQuestion("dropInputStay"));
        EXPECT_TRUE(app->isVisible());
        EXPECT_EQ(chat().draft(u"plugin:a"_qs), u"Entwurf");
        // Staying, the user is shown the draft's page.
        EXPECT_TRUE(testing::waitUntil([&] { return app->router().location() == u"/a"; }));
        go(u"/b"_qs);
        ASSERT_TRUE(testing::waitUntil([&] { return chat().state().sessionKey == u"plugin:b"; }));
    }
    EXPECT_TRUE(windowDropsUserWork(app.get())) << "sign-out would not say the draft goes";
    chat().setDraft(u"plugin:a"_qs, {});
    EXPECT_FALSE(windowDropsUserWork(app.get()));
    EXPECT_TRUE(app->unsavedWork().isEmpty());
}

// The wrapper round the navigator (the feedback overlay) is built anew with
// the shell's views: text typed into it holds the switch between light and
// dark back, as text on a page does.
TEST_F(ShellTest, ADesktopThemeSwitchKeepsWhatWasTypedInTheWrapper)
{
    QPointer<QLineEdit> field;
    wrap = [&field](QWidget *root) {
        auto *wrapper = new QWidget;
        auto *column = new QVBoxLayout(wrapper);
        column->addWidget(root);
        field = new QLineEdit(wrapper);
        column->addWidget(field);
        return wrapper;
    };
    open({{.id = u"a"_qs}});
    go(u"/a"_qs);
    ASSERT_TRUE(field);
    field->setFocus();
    QTest::keyClicks(field, u"Liste springt"_qs);
    const QPointer<QLineEdit> typedInto = field;
    const ThemeMode other = app->theme().mode() == ThemeMode::Dark ? ThemeMode::Light : ThemeMode::Dark;
    const auto followingTheDesktopAgain = qScopeGuard([&] { app->theme().setPortalColorScheme(0); });
    app->theme().setPortalColorScheme(other == ThemeMode::Dark ? 1 : 2);
    settle();
    ASSERT_EQ(app->theme().mode(), other);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(typedInto) << "built anew over what was typed";
    EXPECT_EQ(typedInto->text(), u"Liste springt"_qs);
}

// The collapsed rail is as wide as its names need: no name is cut
// ("Autofa…", "Active Workstr…") at any height, and its scroll bar, where
// the list is longer than the window, takes none of the entries' room.
TEST_F(ShellTest, TheCollapsedRailCutsNoNameAndItsScrollBarTakesNoRoom)
{
    const QStringList labels = {u"Home"_qs,        u"Active Workstreams"_qs, u"Last Interactions"_qs,
                                u"Autofahr-Modus"_qs, u"Scheduled Tasks"_qs, u"QR-Rechnung"_qs,
                                u"Worker Queue"_qs, u"Preferences"_qs,      u"Mein Account"_qs};
    QList<NavigationItem> items;
    QList<PluginSpec> specs;
    for (int i = 0; i < 3; ++i) {
        for (const QString &label : labels) {
            const QString id = u"p%1"_qs.arg(items.size());
            NavigationItem entry = item(id, u"/"_qs + id);
            entry.label = label;
            items.append(entry);
            specs.append({.id = id});
        }
    }
    specs.first().items = items;
    open(specs, {}, {800, 600});
    auto *rail = find(u"shellNavigationRail"_qs);
    ASSERT_NE(rail, nullptr);
    auto *scroller = rail->findChild<QScrollArea *>();
    ASSERT_NE(scroller, nullptr);
    ASSERT_GT(scroller->verticalScrollBar()->maximum(), 0) << "the list must be longer than the rail";
    EXPECT_EQ(scroller->viewport()->width(), scroller->width()) << "the scroll bar takes the entries' room";
    for (NavEntryButton *entry : rail->findChildren<NavEntryButton *>()) {
        const QString shown = entry->property("shownLabel").toString();
        EXPECT_FALSE(shown.contains(u'…')) << shown.toStdString();
    }
}
