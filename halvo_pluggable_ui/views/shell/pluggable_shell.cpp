#include "halvo_pluggable_ui/views/shell/pluggable_shell.h"

#include "halvo_log/services/detached_task.h"
#include "halvo_pluggable_ui/chat/chat_providers.h"
#include "halvo_pluggable_ui/core/auth.h"
#include "halvo_pluggable_ui/core/router.h"
#include "halvo_pluggable_ui/plugins/ui_plugin_registry.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/kit/back_steps.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/shell/shell_style.h"
#include "halvo_pluggable_ui/views/shell/shell_app_bar.h"
#include "halvo_pluggable_ui/views/shell/shell_navigation.h"
#include "halvo_pluggable_ui/views/shell/split_pane_layout.h"

#include <QKeyEvent>
#include <QSet>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

namespace halvo_pluggable_ui {

namespace {

QCoro::Task<void> requestSignIn(std::shared_ptr<AuthNotifier> auth)
{
    co_await auth->signIn();
}

template <typename T>
void retire(QPointer<T> &widget)
{
    retireWidget(widget.data());
    widget = nullptr;
}

} // namespace

ShellGuard::ShellGuard(QWidget *child, std::shared_ptr<AuthNotifier> auth, QWidget *parent)
    : QStackedWidget(parent)
    , m_auth(std::move(auth))
{
    setObjectName(u"shellGuard"_qs);
    addWidget(child ? child : new QWidget(this));
}

void ShellGuard::setDecision(const GuardDecision &decision)
{
    if (m_blocked && decision.kind == m_decision.kind && decision.permission == m_decision.permission)
        return;
    m_decision = decision;
    if (m_blocked) {
        removeWidget(m_blocked);
        retireWidget(m_blocked);
        m_blocked = nullptr;
    }
    if (decision.kind == GuardDecision::Kind::showView) {
        setCurrentIndex(0);
        return;
    }

    const ColorScheme &s = shellScheme();
    m_blocked = new QWidget(this);
    m_blocked->setObjectName(u"guardMessage"_qs);
    auto *column = new QVBoxLayout(m_blocked);
    column->addStretch(1);
    QLabel *text = nullptr;
    if (decision.kind == GuardDecision::Kind::signIn) {
        column->addWidget(makeShellIcon(MaterialIcon("lock"), s.onSurfaceVariant, 64, m_blocked));
        text = new QLabel(u"Authentication required"_qs, m_blocked);
        column->addWidget(text);
        auto *signIn = new QPushButton(u"Sign In"_qs, m_blocked);
        signIn->setObjectName(u"guardSignIn"_qs);
        signIn->setCursor(Qt::PointingHandCursor);
        signIn->setStyleSheet(
            u"QPushButton#guardSignIn { background-color: %1; color: %2; border: none; border-radius: 20px;"
            " padding: 10px 24px; font-weight: 600; }"_qs.arg(s.primary.name(), s.onPrimary.name()));
        connect(signIn, &QPushButton::clicked, this,
                [auth = m_auth] { halvo_log::runDetached(requestSignIn(auth)); });
        column->addSpacing(8);
        column->addWidget(signIn, 0, Qt::AlignHCenter);
    } else {
        column->addWidget(makeShellIcon(MaterialIcon("block"), s.error, 64, m_blocked));
        text = new QLabel(u"Missing permission: "_qs + decision.permission, m_blocked);
        column->addWidget(text);
    }
    text->setObjectName(u"guardText"_qs);
    text->setAlignment(Qt::AlignCenter);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    QFont font = text->font();
    font.setPixelSize(18);
    text->setFont(font);
    column->addStretch(1);
    addWidget(m_blocked);
    setCurrentWidget(m_blocked);
}

PluggableShell::PluggableShell(Setup setup, QWidget *parent)
    : QWidget(parent)
    , m_context(setup.context.withParent(this))
    , m_registry(setup.registry)
    , m_router(setup.router)
    , m_auth(setup.context.providers.readShared(authProvider))
    , m_appBarConfig(std::move(setup.appBarConfig))
    , m_navigationConfig(std::move(setup.navigationConfig))
    , m_railExtended(m_navigationConfig.railStartsExtended)
{
    setObjectName(u"pluggableShell"_qs);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);

    // A row of the rail (when shown) and the page column, the bottom bar
    // (when shown) below it.
    auto *row = new QWidget(this);
    m_row = new QHBoxLayout(row);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(0);
    m_column->addWidget(row, 1);

    auto *page = new QWidget(row);
    page->setObjectName(u"shellPageColumn"_qs);
    m_pageColumn = new QVBoxLayout(page);
    m_pageColumn->setContentsMargins(0, 0, 0, 0);
    m_pageColumn->setSpacing(0);
    m_row->addWidget(page, 1);

    m_routed = setup.child;
    // The page's messages stand beside the rail and the chat, not over them.
    halvo_pluggable_ui::markAsMessageArea(m_routed);
    m_guard = new ShellGuard(setup.child, m_auth);
    m_split = new SplitPaneLayout(m_guard, setup.chatPanel, setup.chatPanelConfig,
                                  setup.context.providers.read(chatProvider), page);
    m_pageColumn->addWidget(m_split, 1);

    // A navigation keeps the rail's width.
    connect(&m_router, &Router::locationChanged, this, [this] { rebuild(RailWidth::keep); });
    // Opening or closing the chat beside the page changes the room left for
    // the rail: the user's opening folds it where the page would get less
    // than its least width, the user's closing gives it back.
    connect(&setup.context.providers.read(chatProvider), &ChatNotifier::changed, this, [this] {
        if (chatBeside(m_model.compact, m_model.plugin) != m_model.chatBeside)
            rebuild(m_arriving ? RailWidth::keep : RailWidth::follow);
    });
    connect(m_auth.get(), &AuthNotifier::changed, this, [this] { rebuild(RailWidth::follow); });
    // An arrival's chat opens beside the page only where it has room.
    m_split->setChatRoom([this] { return chatHasRoomBeside(); });
    rebuild(RailWidth::follow);
}

PluggableShell::~PluggableShell() = default;

bool PluggableShell::chatBeside(bool compact, const UIPlugin *plugin) const
{
    return !compact && (!plugin || plugin->showsChatPanel()) && m_split
           && m_split->shownMode() != ChatPanelMode::closed;
}

bool PluggableShell::chatHasRoomBeside() const
{
    return m_model.compact || !m_model.railExtended || railFitsExtended(width(), m_navigationConfig, true);
}

void PluggableShell::arrive(const std::function<void()> &settle)
{
    const bool outer = !m_arriving;
    m_arriving = true;
    settle();
    if (outer)
        m_arriving = false;
}

PluggableShell::Model PluggableShell::compute(RailWidth rail) const
{
    Model m;
    m.compact = isCompactWidth(window()->width(), m_navigationConfig.compactBreakpoint);
    m.style = effectiveNavigationStyle(m_navigationConfig.style, m.compact);
    m.path = m_router.path();
    m.plugin = m_registry.getPluginForRoute(m.path).get();
    m.canPop = m_router.canPop();
    const AuthNotifier &auth = *m_auth;
    m.items = m_registry.getNavigationItems([&](const QString &name) { return auth.hasPermission(name); },
                                            auth.state().isAuthenticated());
    m.selected = selectedNavigationIndex(m.items, m.path);
    m.hasDrawer = m_appBarConfig.useDrawerMenu && (m.style == NavigationStyle::drawer || m.compact);
    m.showsAppBar = !m.plugin || m.plugin->showsAppBar();
    m.chatBeside = chatBeside(m.compact, m.plugin);
    m.railRoom = railFitsExtended(width(), m_navigationConfig, m.chatBeside);
    // Kept, it still yields where the page would get less than its least
    // width (an arrival keeps the chat closed rather than come to that).
    const bool shown = rail == RailWidth::keep && m_built ? m_model.railExtended : m_railExtended;
    m.railExtended = shown && m.railRoom;
    const GuardDecision guard = guardFor(m.plugin, auth);
    m.guard = guard.kind;
    m.refusedPermission = guard.permission;
    return m;
}

void PluggableShell::rebuild()
{
    rebuild(RailWidth::keep);
}

void PluggableShell::rebuild(RailWidth rail)
{
    const Model m = compute(rail);
    if (m_built && m == m_model)
        return;
    m_built = true;
    m_model = m;
    m_plugin = m_registry.getPluginForRoute(m.path);

    // App bar: made anew, the plug-in's controls with it.
    retire(m_appBar);
    if (m.showsAppBar) {
        m_appBar = new ShellAppBar(m_appBarConfig, m.plugin, m.hasDrawer, m.canPop, m_context, this);
        connect(m_appBar, &ShellAppBar::backRequested, this, &PluggableShell::goBack);
        connect(m_appBar, &ShellAppBar::homeRequested, this, [this] { navigate(u"/"_qs); });
        connect(m_appBar, &ShellAppBar::drawerRequested, this, &PluggableShell::openDrawer);
        m_pageColumn->insertWidget(0, m_appBar);
    }

    // Rail: kept while it is shown, so that its collapsed groups stay.
    const bool wantsRail = m.style == NavigationStyle::rail
                           || (m.style == NavigationStyle::railAndDrawer && !m.compact);
    if (!wantsRail && m_rail) {
        retire(m_rail);
        retire(m_railLine);
    }
    if (wantsRail && !m_rail) {
        m_rail = new ShellNavigationRail(m_navigationConfig);
        connect(m_rail, &ShellNavigationRail::itemChosen, this,
                [this](int index) { navigateToItem(index); });
        connect(m_rail, &ShellNavigationRail::extendedChangeRequested, this, [this](bool extended) {
            m_railExtended = extended;
            // Asked to extend where it has no room: the chat beside the
            // page makes room, it reopens from its button.
            if (extended && !m_model.railRoom && m_model.chatBeside)
                m_context.providers.read(chatProvider).setPanelMode(ChatPanelMode::closed);
            rebuild(RailWidth::follow);
        });
        auto *line = new QWidget;
        line->setFixedWidth(1);
        line->setAutoFillBackground(true);
        QPalette palette = line->palette();
        palette.setColor(QPalette::Window, shellScheme().outlineVariant);
        line->setPalette(palette);
        m_railLine = line;
        m_row->insertWidget(0, m_rail);
        m_row->insertWidget(1, line);
    }
    if (m_rail)
        m_rail->setModel(m.items, m.selected, m.railExtended, m.railRoom);

    // Drawer: an overlay panel with a scrim, kept while it exists.
    if (!m.hasDrawer && m_drawer) {
        retire(m_drawer);
        retire(m_scrim);
    }
    if (m.hasDrawer && !m_drawer) {
        auto *scrim = new QWidget(this);
        scrim->setObjectName(u"drawerScrim"_qs);
        scrim->setAutoFillBackground(true);
        QPalette palette = scrim->palette();
        QColor shade = shellScheme().scrim;
        shade.setAlphaF(0.32f);
        palette.setColor(QPalette::Window, shade);
        scrim->setPalette(palette);
        scrim->installEventFilter(this);
        scrim->hide();
        m_scrim = scrim;
        m_drawer = new ShellDrawer(m_navigationConfig, m_context, this);
        m_drawer->hide();
        connect(m_drawer, &ShellDrawer::itemChosen, this, [this](int index) {
            closeDrawer();
            navigateToItem(index);
        });
        auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), m_drawer);
        escape->setContext(Qt::WidgetWithChildrenShortcut);
        connect(escape, &QShortcut::activated, this, &PluggableShell::closeDrawer);
    }
    if (m_drawer)
        m_drawer->setModel(m.items, m.selected);

    // Tabs above the body, the bottom bar below it: stateless, made anew.
    retire(m_tabBar);
    if (m.style == NavigationStyle::tabs) {
        m_tabBar = makeShellTabBar(m.items, m.selected);
        connect(m_tabBar, &QTabBar::tabBarClicked, this,
                [this](int index) { navigateToItem(index); });
        m_pageColumn->insertWidget(m_appBar ? 1 : 0, m_tabBar);
    }
    retire(m_bottomNav);
    if (showsBottomNav(m.style, m.items.size())) {
        m_bottomNav = new ShellBottomNav(m.items, m.selected);
        connect(m_bottomNav, &ShellBottomNav::itemChosen, this,
                [this](int index) { navigateToItem(index); });
        m_column->addWidget(m_bottomNav);
    }

    m_guard->setDecision(GuardDecision{m.guard, m.refusedPermission});
    m_split->setShowsChatPanel(!m.plugin || m.plugin->showsChatPanel());
    orderTabStops();
}

void PluggableShell::orderTabStops()
{
    // Controls made anew (app bar, tabs, bottom bar) join the end of the
    // window's Tab chain; put the regions back in the order of the layout.
    QList<QWidget *> regions;
    for (QWidget *region : {static_cast<QWidget *>(m_appBar), static_cast<QWidget *>(m_tabBar),
                            static_cast<QWidget *>(m_rail), static_cast<QWidget *>(m_guard),
                            static_cast<QWidget *>(m_split),
                            static_cast<QWidget *>(m_bottomNav)}) {
        if (region)
            regions << region;
    }
    // The page comes before the rest of the split (its divider and the
    // chat), also where it was made after them.
    QList<QWidget *> stops;
    QSet<QWidget *> taken;
    for (QWidget *region : regions) {
        // The region's own stops keep their order.
        for (QWidget *w = region->nextInFocusChain(); w != region; w = w->nextInFocusChain()) {
            if (region->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && !taken.contains(w)) {
                stops << w;
                taken.insert(w);
            }
        }
    }
    for (qsizetype i = 1; i < stops.size(); ++i)
        QWidget::setTabOrder(stops.at(i - 1), stops.at(i));
}

void PluggableShell::navigate(const QString &route)
{
    if (!route.isEmpty())
        m_router.go(route);
}

void PluggableShell::navigateToItem(int index)
{
    if (index >= 0 && index < m_model.items.size())
        navigate(m_model.items.at(index).route);
}

void PluggableShell::goBack()
{
    // A pop that leaves the location as it was (the same location pushed
    // twice, a nested route's own parent) ends at the start page. A pop held
    // back by the question before dropping typed text is left to it.
    const QString remembered = m_router.location();
    const quint64 shown = m_router.pageKey();
    if (m_router.canPop()) {
        m_router.pop();
        if (m_router.pageKey() == shown)
            return;
    }
    QTimer::singleShot(0, this, [this, remembered] {
        if (m_router.location() == remembered)
            m_router.go(u"/"_qs);
    });
}

bool PluggableShell::hasDrawer() const
{
    return m_drawer != nullptr;
}

bool PluggableShell::isDrawerOpen() const
{
    return m_drawer && m_drawer->isVisible();
}

void PluggableShell::openDrawer()
{
    if (!m_drawer)
        return;
    placeDrawer();
    m_scrim->show();
    m_scrim->raise();
    m_drawer->show();
    m_drawer->raise();
    // Keyboard users land in the drawer; Esc closes it.
    for (QWidget *child : m_drawer->findChildren<QWidget *>()) {
        if (child->focusPolicy() & Qt::TabFocus) {
            child->setFocus(Qt::PopupFocusReason);
            break;
        }
    }
}

void PluggableShell::closeDrawer()
{
    if (m_scrim)
        m_scrim->hide();
    if (m_drawer)
        m_drawer->hide();
}

void PluggableShell::placeDrawer()
{
    if (m_scrim)
        m_scrim->setGeometry(rect());
    if (m_drawer)
        m_drawer->setGeometry(0, 0, m_drawer->width(), height());
}

void PluggableShell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeDrawer();
    rebuild(RailWidth::follow);
}

void PluggableShell::keyPressEvent(QKeyEvent *event)
{
    // An Escape that no control of the shell used (the focus may be on the
    // page, the rail or the app bar) takes the routed page's innermost back
    // step, else goes back from a pushed route as the app bar's arrow does
    // (the router's leave guard asks where that drops what the user typed).
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (takeBackStep(routedPage(), window()->focusWidget())) {
            event->accept();
            return;
        }
        if (m_router.stack().size() > 1) {
            goBack();
            event->accept();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

QWidget *PluggableShell::routedPage() const
{
    if (auto *pages = qobject_cast<QStackedWidget *>(m_routed.data()))
        return pages->currentWidget();
    return m_routed;
}

bool PluggableShell::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_scrim && event->type() == QEvent::MouseButtonPress) {
        closeDrawer();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace halvo_pluggable_ui
