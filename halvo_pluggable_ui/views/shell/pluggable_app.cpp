#include "halvo_pluggable_ui/views/shell/pluggable_app.h"
#include "halvo_pluggable_ui/views/kit/unsaved_work.h"

#include "halvo_pluggable_ui/chat/chat_providers.h"
#include "halvo_pluggable_ui/core/auth.h"
#include "halvo_pluggable_ui/core/device_context.h"
#include "halvo_pluggable_ui/core/shell_layout.h"
#include "halvo_pluggable_ui/views/kit/back_steps.h"
#include "halvo_pluggable_ui/views/kit/chat_session_scope.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/layout_hold.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/kit/overlay_owner.h"
#include "halvo_pluggable_ui/views/kit/page_bar.h"
#include "halvo_pluggable_ui/views/shell/shell_style.h"
#include "halvo_pluggable_ui/views/shell/pluggable_shell.h"
#include "halvo_pluggable_ui/views/shell/split_pane_layout.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <QSet>

namespace halvo_pluggable_ui {

namespace {

QWidget *orEmpty(QWidget *widget, QWidget *parent)
{
    return widget ? widget : new QWidget(parent);
}

// What a location without a route shows, inside the shell.
QWidget *notFoundPage(const QString &path, const QString &startRoute, Router &router, QWidget *parent)
{
    const ColorScheme &s = shellScheme();
    auto *page = new QWidget(parent);
    page->setObjectName(u"notFoundPage"_qs);
    auto *column = new QVBoxLayout(page);
    column->addStretch(1);
    QLabel *icon = makeShellIcon(MaterialIcon("explore_off"), s.onSurfaceVariant, 48, page);
    column->addWidget(icon);
    // The start page without a plug-in is no error: the application may
    // simply have none installed yet.
    const bool atStart = path == startRoute;
    auto *title = new QLabel(atStart ? u"Nothing to show yet"_qs : u"Page not found"_qs, page);
    title->setAlignment(Qt::AlignCenter);
    QFont font = title->font();
    font.setPixelSize(18);
    title->setFont(font);
    column->addWidget(title);
    auto *where = new QLabel(atStart ? u"No plug-in serves the start page."_qs : path, page);
    where->setObjectName(u"notFoundPath"_qs);
    where->setTextFormat(Qt::PlainText);
    where->setAlignment(Qt::AlignCenter);
    where->setPalette(icon->palette());
    column->addWidget(where);
    if (!atStart) {
        auto *home = new QPushButton(u"Go to start"_qs, page);
        QObject::connect(home, &QPushButton::clicked, &router, [&router, startRoute] { router.go(startRoute); });
        column->addSpacing(8);
        column->addWidget(home, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    return page;
}

// The route's page talks in its plug-in's session while no page shown above
// it has a session of its own (ChatSessionScope). The key is asked whenever
// the session is worked out: a plug-in's key may follow the chat's state.
void bindRouteChatSession(ProviderContainer &providers, const std::shared_ptr<UIPlugin> &owner, QWidget *page)
{
    bindChatSession(page, &providers.read(chatProvider), [owner, providers = &providers, page] {
        return owner->chatSessionKey(BuildContext{*providers, page});
    });
}

} // namespace

RootNavigator::RootNavigator(QWidget *parent)
    : QStackedWidget(parent)
{
    setObjectName(u"rootNavigator"_qs);
    // The room of the pages pushed over the shell: a message said on one
    // shows with that page only, one of the shell with the shell.
    markAsMessageArea(this);
}

void RootNavigator::pushPage(QWidget *page)
{
    if (!page)
        return;
    addWidget(page);
    setCurrentWidget(page);
}

void RootNavigator::keyPressEvent(QKeyEvent *event)
{
    // An Escape the page and its controls left unused takes the page's
    // innermost back step, else closes the page shown on top as its back
    // arrow does, asking first where that drops what the user typed.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        QWidget *top = currentWidget();
        if (takeBackStep(top, window()->focusWidget())) {
            event->accept();
            return;
        }
        if (canPop()) {
            QPointer<QWidget> page(top);
            closeAfterAsking(top, [this, page] {
                if (page && currentWidget() == page)
                    goBackFrom(page);
            });
            event->accept();
            return;
        }
    }
    QStackedWidget::keyPressEvent(event);
}

void RootNavigator::pop()
{
    if (!canPop())
        return;
    QWidget *top = widget(count() - 1);
    removeWidget(top);
    retireWidget(top);
}

PluggableApp::PluggableApp(Setup setup, QWidget *parent)
    : QWidget(parent)
    , m_providers(std::make_unique<ProviderContainer>(std::move(setup.overrides)))
    , m_config(std::move(setup.config))
{
    setObjectName(u"pluggableApp"_qs);
    setWindowTitle(m_config.title);
    // What its views open over the window goes with it.
    markOverlayOwner(this);
    // The user's unsaved work outlives the views that show it.
    m_unsaved = new UnsavedWork(this);
    m_chatPanelBuilder = std::move(setup.chatPanelBuilder);
    m_builder = std::move(setup.builder);

    m_registry.registerAll(setup.plugins);
    m_registry.actionRegistry().registerAll(setup.actions);

    // One route per registered plug-in, in registration order; its page is
    // the plug-in's view for the current device.
    QList<Route> shellRoutes;
    for (const auto &plugin : m_registry.plugins()) {
        const QString path = plugin->routePath().isEmpty() ? u"/"_qs : u"/"_qs + plugin->routePath();
        shellRoutes.append(Route{path, plugin->id(),
                                 [plugin, this](const BuildContext &context, const RouteMatch &) {
                                     const auto device = DeviceContext::of(QSizeF(window()->size()));
                                     QWidget *view = plugin->buildFor(context, device);
                                     if (!view)
                                         view = plugin->build(context);
                                     // What the kit asks on the page speaks as the plug-in does.
                                     if (const auto language = plugin->pageLanguage(); view && language)
                                         setPageLanguage(view, *language);
                                     // A question about work on it names it so.
                                     if (view)
                                         setPageTitle(view, plugin->appBarTitle());
                                     return view;
                                 },
                                 plugin->childRoutes()});
    }
    m_router = new Router(std::move(setup.routes), std::move(shellRoutes), m_config.initialRoute, this);
    // Whatever leaves a routed page for good (the rail, back, a header
    // button, a link's route) asks first where that drops what the user
    // typed on it, as Escape does.
    m_router->setLeaveGuard([this](const QList<quint64> &dropped, std::function<void()> change) {
        for (const quint64 key : dropped) {
            QWidget *page = key == m_topLevelKey ? m_topLevelPage.data() : m_pageByKey.value(key).data();
            if (page && holdsTypedInput(page)) {
                closeAfterAsking(page, std::move(change));
                return true;
            }
        }
        return false;
    });

    // The palette is in place before the first view takes its colours.
    m_theme = new ThemeController({m_config.theme, m_config.darkTheme, m_config.themeMode, setup.usePortal}, this);
    connect(m_theme, &ThemeController::themeChanged, this, &PluggableApp::rebuildForTheme);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_root = new RootNavigator(this);
    // Dialogs opened over the window without a page of their own (the app
    // bar's) speak as the page shown: the one pushed on top, else the routed one.
    setShownPageSource(this, [this]() -> QWidget * {
        if (m_root && m_root->canPop())
            return m_root->currentWidget();
        return currentPage();
    });
    if (setup.navigatorKey)
        setup.navigatorKey->m_navigator = m_root;

    buildViews();
    wrapRoot();
    connect(m_router, &Router::locationChanged, this, [this] {
        showLocation();
        // A page left is retired after this turn: its typed text counts
        // until then.
        if (m_themeRebuildWaiting)
            QTimer::singleShot(0, this, [this] {
                if (m_themeRebuildWaiting)
                    rebuildForTheme();
            });
    });
    connect(&m_providers->read(authProvider), &AuthNotifier::changed, this, &PluggableApp::scheduleFollowUps);
    // Every conversation's draft, not only the one shown, is unsaved work;
    // one kept from a session that ended goes back into its conversation.
    connect(&m_providers->read(chatProvider), &ChatNotifier::draftChanged, this, &PluggableApp::registerChatDraft);
    m_unsaved->setRestorer(u"chat:"_qs, [chat = QPointer<ChatNotifier>(&m_providers->read(chatProvider))](
                                            const QString &key, const QVariant &kept) {
        if (chat && chat->draft(key.mid(5)).isEmpty())
            chat->setDraft(key.mid(5), kept.toString());
    });
    showLocation();
}

void PluggableApp::registerChatDraft(const QString &sessionKey)
{
    ChatNotifier &chat = m_providers->read(chatProvider);
    const QString key = u"chat:"_qs + sessionKey;
    if (chat.draft(sessionKey).trimmed().isEmpty()) {
        m_unsaved->drop(key);
        return;
    }
    if (m_unsaved->find(key))
        return;
    UnsavedItem item;
    item.key = key;
    item.pageName = sessionKey;
    // The page whose conversation it is: the plug-in talking in that session.
    for (const auto &plugin : m_registry.plugins()) {
        if (plugin->chatSessionKey(context(nullptr)) != sessionKey)
            continue;
        item.pageName = plugin->id();
        item.pageTitle = plugin->appBarTitle();
        item.language = plugin->pageLanguage().value_or(PageLanguage::german);
        const QString path = plugin->routePath().isEmpty() ? u"/"_qs : u"/"_qs + plugin->routePath();
        item.bringTo = [router = QPointer<Router>(m_router), path] {
            if (router)
                router->go(path);
        };
        break;
    }
    if (item.pageTitle.isEmpty())
        item.pageTitle = u"Chat"_qs;
    item.discard = [chat = QPointer<ChatNotifier>(&chat), sessionKey] {
        if (chat)
            chat->setDraft(sessionKey, {});
    };
    item.keep = [chat = QPointer<ChatNotifier>(&chat), sessionKey] {
        return chat ? QVariant(chat->draft(sessionKey)) : QVariant();
    };
    m_unsaved->put(std::move(item));
}

void PluggableApp::buildViews()
{
    m_routerView = new QStackedWidget;
    m_pages = new QStackedWidget;
    m_pages->setObjectName(u"shellPages"_qs);
    QWidget *chatPanel = m_chatPanelBuilder ? m_chatPanelBuilder(context(nullptr), m_registry) : nullptr;
    m_shell = new PluggableShell({context(nullptr), m_registry, *m_router, m_pages, orEmpty(chatPanel, nullptr),
                                  m_config.appBarConfig, m_config.navigationConfig, m_config.chatPanelConfig},
                                 m_routerView);
    // Laid out once, when the window shows it at its own size.
    const LayoutHold hold(m_shell);
    m_routerView->addWidget(m_shell);
    m_root->insertWidget(0, m_routerView);
}

void PluggableApp::wrapRoot()
{
    // The wrapper takes the navigator over from its predecessor, which then
    // holds nothing of the pages any more.
    QWidget *old = m_wrapper;
    QWidget *wrapper = m_builder ? m_builder(context(this), m_root) : m_root;
    if (!wrapper || (wrapper != m_root && !wrapper->isAncestorOf(m_root)))
        wrapper = m_root;
    m_wrapper = wrapper;
    if (wrapper->parentWidget() != this)
        wrapper->setParent(this);
    layout()->addWidget(wrapper);
    wrapper->show();
    if (old && old != wrapper) {
        layout()->removeWidget(old);
        retireWidget(old);
    }
}

bool PluggableApp::themeRebuildDropsTypedInput() const
{
    // The shell's views and the wrapper round the navigator are built anew;
    // the pages pushed on the navigator are not.
    if (rebuildDropsTypedInput(m_root->widget(0)))
        return true;
    if (!m_wrapper || m_wrapper == m_root)
        return false;
    for (const QWidget *child : m_wrapper->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (child != m_root && !child->isAncestorOf(m_root) && rebuildDropsTypedInput(child))
            return true;
    }
    return false;
}

void PluggableApp::rebuildForTheme()
{
    // The desktop switches between light and dark unasked: the views built
    // anew would drop what the user typed on them. The palette follows at
    // once; the views are built anew when the user has left what was typed.
    m_themeRebuildWaiting = themeRebuildDropsTypedInput();
    if (m_themeRebuildWaiting)
        return;
    // The rail and the divider stay where the user left them.
    if (m_shell) {
        m_config.navigationConfig.railStartsExtended = m_shell->railExtended();
        m_config.chatPanelConfig.initialFraction = m_shell->splitPane()->dividerPosition();
    }
    const bool baseShown = m_root->currentIndex() == 0;
    QWidget *old = m_root->widget(0);
    m_root->removeWidget(old);
    m_pageByKey.clear();
    m_topLevelPage = nullptr;
    m_shell = nullptr;
    buildViews();
    if (baseShown)
        m_root->setCurrentIndex(0);
    retireWidget(old);
    wrapRoot();
    // Same location: the plug-in is not activated again.
    showLocation(false);
}
PluggableApp::~PluggableApp()
{
    // The views go while the providers they were built from still exist.
    QWidget *top = m_wrapper ? m_wrapper.data() : m_root;
    m_root = nullptr;
    delete top;
    m_registry.clear();
}

QWidget *PluggableApp::currentPage() const
{
    if (m_routerView->currentWidget() != m_shell)
        return m_topLevelPage;
    return m_pages->currentWidget();
}

QWidget *PluggableApp::buildPage(const std::optional<RouteMatch> &match, QWidget *parent)
{
    if (!match)
        return notFoundPage(m_router->path(), m_config.initialRoute, *m_router, parent);
    const Route &route = match->route();
    return orEmpty(route.builder ? route.builder(context(parent), *match) : nullptr, parent);
}

void PluggableApp::showLocation(bool followUps)
{
    const std::optional<RouteMatch> match = m_router->currentMatch();
    const quint64 key = m_router->pageKey();

    if (match && !match->inShell) {
        if (!m_topLevelPage || m_topLevelKey != key) {
            if (m_topLevelPage) {
                m_routerView->removeWidget(m_topLevelPage);
                retireWidget(m_topLevelPage);
            }
            m_topLevelPage = buildPage(match, m_routerView);
            m_topLevelKey = key;
            const LayoutHold hold(m_topLevelPage);
            m_routerView->addWidget(m_topLevelPage);
            m_routerView->setCurrentWidget(m_topLevelPage);
        }
        m_routerView->setCurrentWidget(m_topLevelPage);
        if (!followUps)
            return;
    } else {
        // Pages stay while their entry is on the router's stack.
        QSet<quint64> live;
        for (const Router::Entry &entry : m_router->stack())
            live.insert(entry.pageKey);
        for (auto it = m_pageByKey.begin(); it != m_pageByKey.end();) {
            if (live.contains(it.key())) {
                ++it;
                continue;
            }
            if (it.value()) {
                m_pages->removeWidget(it.value());
                retireWidget(it.value());
            }
            it = m_pageByKey.erase(it);
        }
        QPointer<QWidget> &page = m_pageByKey[key];
        std::optional<LayoutHold> hold;
        if (!page) {
            page = buildPage(match, m_pages);
            hold.emplace(page);
            m_pages->addWidget(page);
        }
        m_pages->setCurrentWidget(page);
        hold.reset();
        m_routerView->setCurrentWidget(m_shell);

        // The plug-in whose route the page belongs to takes over the UI
        // context and the chat session once this event is done.
        std::shared_ptr<UIPlugin> owner;
        if (match) {
            for (const auto &plugin : m_registry.plugins()) {
                if (plugin->id() == match->chain.first().name) {
                    owner = plugin;
                    break;
                }
            }
        }
        if (!followUps) {
            // Rebuilt, not activated again: it talks on in the plug-in's session.
            if (owner)
                bindRouteChatSession(*m_providers, owner, page);
            return;
        }
        scheduleFollowUps();
        if (owner) {
            QTimer::singleShot(0, this, [this, owner, page = QPointer<QWidget>(page)] {
                if (!page)
                    return;
                owner->onActivate(context(page));
                // A page pushed inside the plug-in's view with a session of
                // its own talks in that instead.
                bindRouteChatSession(*m_providers, owner, page);
                syncShownChatSession(window());
            });
        }
        return;
    }
    scheduleFollowUps();
}

void PluggableApp::scheduleFollowUps()
{
    const QString path = m_router->path();
    const std::shared_ptr<UIPlugin> plugin = m_registry.getPluginForRoute(path);
    // The page's chat, set keeping the rail's width.
    QTimer::singleShot(0, this, [this, path, plugin] {
        const auto record = [&] {
            recordShownLocation(*m_providers, path, plugin.get(), !m_shell || m_shell->chatHasRoomBeside());
        };
        if (m_shell)
            m_shell->arrive(record);
        else
            record();
    });
    const AuthState &auth = m_providers->read(authProvider).state();
    if (needsSignInRedirect(m_config.authRequired, m_config.loginRoute, path, plugin.get(), auth)) {
        QTimer::singleShot(0, this, [this, path] {
            // A location left in the meantime is not redirected any more.
            if (m_router->path() == path)
                m_router->go(signInLocation(m_config.loginRoute, path));
        });
    }
}

} // namespace halvo_pluggable_ui

