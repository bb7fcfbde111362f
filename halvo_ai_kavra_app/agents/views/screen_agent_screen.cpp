/*
 * Builds the agent workspace: a header bar, six tabs, and one input bar shared by them, all wired
 * to a single chat notifier. The chat's session key is the state that ties the parts together:
 * when it changes, the title and a shown documents or TMUX tab follow. Tab content is created on
 * selection and dropped on the next switch, so whatever must last longer is held by the screen or
 * the notifiers it reads. Restoring the last session waits for the event loop, after construction.
 * Router locations come in through the show event and can select the TMUX tab.
 */
#include "halvo_ai_kavra_app/agents/views/screen_agent_screen.h"
#include "halvo_ai_kavra_app/studio/views/pending_attachments_header.h"

#include "halvo_ai_kavra_app/agents/models/screen_agent_rules.h"
#include "halvo_ai_kavra_app/agents/services/screen_agent_session.h"
#include "halvo_ai_kavra_app/agents/views/screen_agent_chat_tab.h"
#include "halvo_ai_kavra_app/agents/views/screen_agent_documents_tab.h"
#include "halvo_ai_kavra_app/coordinator/services/kavra_api_service.h"
#include "halvo_ai_kavra_app/coordinator/state/core_providers.h"
#include "halvo_ai_kavra_app/coordinator/state/pending_attachments_notifier.h"
#include "halvo_ai_kavra_app/preferences/state/current_document_view_notifier.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_log/services/error_reporter.h"
#include "halvo_pluggable_ui/chat/chat_notifier.h"
#include "halvo_pluggable_ui/chat/chat_providers.h"
#include "halvo_pluggable_ui/core/provider_container.h"
#include "halvo_pluggable_ui/core/router.h"
#include "halvo_pluggable_ui/views/chat/chat_input_bar.h"
#include "halvo_pluggable_ui/views/kit/chat_session_scope.h"
#include "halvo_pluggable_ui/views/kit/readable_measure.h"
#include "halvo_pluggable_ui/views/kit/fitting_tab_bar.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_pluggable_ui/views/shell/pluggable_app.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/shell/shell_style.h"
#include "platform/interfaces/platform_services.h"
#include "halvo_pluggable_ui/views/kit/screen_language.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace halvo_ai_kavra_app {

using halvo_base::Json;
using halvo_pluggable_ui::MaterialIcon;

namespace {

// The platform's services where the application registered them; tests
// and shells without them go without.
std::optional<platform::PlatformServices> platformServicesOf(halvo_pluggable_ui::ProviderContainer &providers)
{
    // A read of a provider nobody registered ends in an exception here, which becomes an empty
    // optional, so callers need only one test.
    try {
        return providers.read(platformServicesProvider);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// Null when the service cannot be read. Sending then skips the uploads, and the documents tab is
// handed a null service.
const KavraApiService *coordinatorServiceOf(halvo_pluggable_ui::ProviderContainer &providers)
{
    try {
        return &providers.read(kavraApiServiceProvider);
    } catch (const std::exception &) {
        return nullptr;
    }
}

} // namespace


// The session falls back to a fresh one, so m_session is never null and the scope's callback can
// use it unchecked. That callback holds its own shared pointer rather than reaching through the
// screen.
ScreenAgentScreen::ScreenAgentScreen(halvo_pluggable_ui::ProviderContainer &providers, ScreenAgentServices services,
                                     QList<QWidget *> headerActions, QString machine, QWidget *parent)
    : QWidget(parent)
    , m_providers(providers)
    , m_services(std::move(services))
    , m_machine(std::move(machine))
    , m_session(m_services.session ? m_services.session : std::make_shared<WorkspaceSession>())
{
    setObjectName(u"screenAgentScreen"_qs);
    auto &chat = providers.read(halvo_pluggable_ui::chatProvider);
    m_chat = &chat;
    // While shown, the chat talks in the session open here.
    auto *scope = new halvo_pluggable_ui::ChatSessionScope([session = m_session] { return session->chatKey(); },
                                                           &chat, this);
    scope->setObjectName(u"screenAgentChatScope"_qs);
    m_documents = &providers.read(currentDocumentViewProvider);
    // This is a function, not the id itself: startUp and pickSession call it when they need the
    // id, and take an empty string where no function is set.
    m_userId = providers.read(currentUserIdProvider);
    if (const auto platform = platformServicesOf(providers)) {
        m_clipboard = platform->clipboard;
        m_preferences = platform->preferences;
        m_fileDialogs = platform->fileDialogs;
    }
    const auto &scheme = halvo_pluggable_ui::shellScheme();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The header of its own: back, title, sync, the shell's header actions.
    auto *bar = new QWidget(this);
    bar->setObjectName(u"screenAgentBar"_qs);
    bar->setFixedHeight(56);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(4, 0, 4, 0);
    barRow->setSpacing(4);
    auto *back = halvo_pluggable_ui::makeIconButton(u"screenAgentBack"_qs, MaterialIcon("arrow_back"),
                                                   halvo_pluggable_ui::inScreenLanguage(this, u"Zurück"_qs, u"Back"_qs), QColor(), 24, bar);
    halvo_pluggable_ui::styleShellIconButton(back);
    connect(back, &QToolButton::clicked, this, &ScreenAgentScreen::goBack);
    barRow->addWidget(back);
    // The session's name is cut with "…" where the bar is short.
    m_title = new halvo_pluggable_ui::ElidedTitleLabel(bar);
    m_title->setObjectName(u"screenAgentTitle"_qs);
    // Ignored makes the layout disregard the label's own width, so a long session name cannot push
    // the buttons out of the bar. The stretch of 1 below then gives it the space left over.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(20);
    m_title->setFont(titleFont);
    barRow->addWidget(m_title, 1);

    // Six tabs in a column that may be narrow: names cut, or icons alone.
    m_tabs = new halvo_pluggable_ui::FittingTabBar(this);
    m_tabs->setObjectName(u"screenAgentTabs"_qs);
    m_tabs->setExpanding(false);
    m_tabs->setDrawBase(true);
    m_tabs->setDocumentMode(true);
    m_tabs->setIconSize(QSize(18, 18));
    const QColor tabIcon = scheme.onSurfaceVariant;
    // The order of these calls fixes the index of each tab, and showTab compares that index with
    // chatTab, previewTab and the rest. TMUX, added sixth, has index 5; a tab put in before it
    // would move it to 6, and the constants would have to move too.
    m_tabs->addTab(halvo_pluggable_ui::materialQIcon(MaterialIcon("chat_bubble_outline"), tabIcon, 18), u"Chat"_qs);
    m_tabs->addTab(halvo_pluggable_ui::materialQIcon(MaterialIcon("web"), tabIcon, 18), u"Preview"_qs);
    m_tabs->addTab(halvo_pluggable_ui::materialQIcon(MaterialIcon("groups"), tabIcon, 18), u"Agents"_qs);
    m_tabs->addTab(halvo_pluggable_ui::materialQIcon(MaterialIcon("description"), tabIcon, 18),
                   halvo_pluggable_ui::inScreenLanguage(this, u"Dokumente"_qs, u"Documents"_qs));
    m_tabs->addTab(halvo_pluggable_ui::materialQIcon(MaterialIcon("checklist"), tabIcon, 18), u"TODOs"_qs);
    m_tabs->addTab(halvo_pluggable_ui::materialQIcon(MaterialIcon("terminal"), tabIcon, 18), u"TMUX"_qs);

    barRow->addWidget(new ChatSyncButton(chat, m_tabs, bar));
    // Null entries are skipped. The others become children of the bar, which from then on deletes
    // them.
    for (QWidget *action : std::as_const(headerActions)) {
        if (action) {
            action->setParent(bar);
            barRow->addWidget(action);
        }
    }
    barRow->addSpacing(4);
    column->addWidget(bar);
    column->addWidget(m_tabs);

    auto *tabHolder = new QWidget(this);
    m_tabColumn = new QVBoxLayout(tabHolder);
    m_tabColumn->setContentsMargins(0, 0, 0, 0);
    column->addWidget(tabHolder, 1);

    // One input bar for every tab, with the staged attachments above it.
    halvo_pluggable_ui::ChatInputOptions input;
    input.hintText = u"Nachricht…"_qs;
    input.attachmentsHeader =
        new PendingAttachmentsHeader(providers.read(pendingAttachmentsProvider), m_services.imageLoader, this);
    if (m_services.composer)
        input.composer = m_services.composer(providers, this);
    QPointer<ScreenAgentScreen> self(this);
    // The captured pointer lives in the closure, not in the coroutine's frame, so it is read only
    // before the first suspension. A screen already gone gives no metadata.
    input.onBeforeSend = [self](QString) -> QCoro::Task<std::optional<Json>> {
        if (!self)
            co_return std::nullopt;
        co_return co_await self->outgoingMetadata();
    };
    m_actionBar = new halvo_pluggable_ui::ChatActionBar(chat, std::move(input), this);
    column->addWidget(halvo_pluggable_ui::readableMeasure(m_actionBar, this));

    connect(m_tabs, &QTabBar::currentChanged, this, &ScreenAgentScreen::showTab);
    connect(&chat, &halvo_pluggable_ui::ChatNotifier::changed, this, &ScreenAgentScreen::onChatChanged);
    // The title follows the chat; until the chat has come here (on the next
    // turn) it names the session the workspace is about to talk in.
    m_sessionKey = chat.state().sessionKey;
    // The key stored just above is the chat's present one, while the title comes from the
    // workspace's session, so the two may differ until the chat switches.
    m_title->setText(screenAgentTitle(m_session->chatKey()));
    // Called by hand because the first addTab already made the chat tab current, before
    // currentChanged was connected. Selecting it again would emit nothing and leave the holder
    // empty.
    showTab(chatTab);

    // After the first frame: the session restore, then the open document's
    // binding to the fleet client.
    QTimer::singleShot(0, this, [self] {
        if (self)
            halvo_log::runDetached(self->startUp());
    });
}

ScreenAgentScreen::~ScreenAgentScreen()
{
    // A document opened here does not outlive the workspace.
    if (!m_documents)
        return;
    // The closure keeps its own guarded pointer, since this screen is gone when the timer fires.
    // The notifier is the timer's context, so if it dies first the call is dropped.
    QPointer<CurrentDocumentViewNotifier> documents = m_documents;
    QTimer::singleShot(0, documents, [documents] {
        if (documents)
            documents->close();
    });
}

// Runs once: m_startedUp turns away a second call. The listener of restoreFinished hears it only
// if the screen outlives the restore.
QCoro::Task<void> ScreenAgentScreen::startUp()
{
    QPointer<ScreenAgentScreen> self(this);
    if (m_startedUp || !m_chat)
        co_return;
    m_startedUp = true;
    const QString userId = m_userId ? m_userId() : QString();
    // The task starts running at this call and is awaited further down, so the document notifier
    // gets its client without waiting for the restore to end. The predicate lets the restore ask
    // whether the screen still exists.
    QCoro::Task<void> restore =
        restoreLastSession(m_session, m_services.client, userId, [self] { return bool(self); });
    if (m_services.client)
        m_providers.read(currentDocumentViewProvider).configure(m_services.client.get(), m_userId);
    co_await std::move(restore);
    // The screen may have been destroyed during the wait. The guarded pointer is a local of the
    // coroutine and can still be read; members cannot until this test has passed.
    if (!self)
        co_return;
    // The chat goes to the restored session only where the workspace is
    // what its window shows.
    halvo_pluggable_ui::syncShownChatSession(this);
    emit restoreFinished();
}

QString ScreenAgentScreen::titleText() const
{
    return m_title->text();
}

// Null while another tab is shown, because only the current tab's widget exists. Callers must test
// the result and not keep it across a tab switch.
ScreenAgentChatTab *ScreenAgentScreen::chatTabView() const
{
    return qobject_cast<ScreenAgentChatTab *>(m_tabContent);
}

ScreenAgentDocumentsTab *ScreenAgentScreen::documentsTabView() const
{
    return qobject_cast<ScreenAgentDocumentsTab *>(m_tabContent);
}

// Acts only on a new session key. With "a" stored, a change that still carries "a" ends at the
// comparison; one that carries "b" stores it, renames the title and tells the documents or TMUX
// tab, whichever is shown.
void ScreenAgentScreen::onChatChanged()
{
    if (!m_chat)
        return;
    const QString key = m_chat->state().sessionKey;
    if (key == m_sessionKey)
        return;
    m_sessionKey = key;
    m_title->setText(screenAgentTitle(key));
    if (auto *documents = documentsTabView())
        documents->setSessionKey(key);
    if (auto *tmux = qobject_cast<ScreenAgentTmuxTab *>(m_tabContent))
        tmux->setSessionKey(key);
}

void ScreenAgentScreen::showTab(int index)
{
    // A tab keeps nothing while hidden: its content is made anew when shown.
    if (m_tabContent) {
        // Deletion is deferred because the old content's own code may still be on the stack: a
        // pick in the agents tab calls pickSession, which changes the tab and so arrives here.
        // Hiding takes the widget out of sight at once.
        m_tabContent->hide();
        m_tabContent->deleteLater();
        m_tabContent = nullptr;
    }
    if (!m_chat)
        return;
    QWidget *content = nullptr;
    const QString sessionKey = m_chat->state().sessionKey;
    switch (index) {
    case chatTab: {
        ChatTabServices services;
        services.bubbles.notifier = m_chat;
        services.bubbles.imageLoader = m_services.imageLoader;
        services.bubbles.clipboard = m_clipboard.get();
        QPointer<ScreenAgentScreen> self(this);
        if (m_services.openFile) {
            auto openFile = m_services.openFile;
            services.bubbles.onOpenFile = [self, openFile, dialogs = m_fileDialogs](const QString &url) {
                if (self)
                    halvo_log::runDetached(openFile(self, dialogs, url));
            };
        }
        services.bubbles.onOpenWorker = [self](const halvo_pluggable_ui::ChatMessage &, const QString &worker) {
            // The worker's name is encoded so that it survives as one query value: "%3" travels as
            // "%253", as a bare percent sign would be read as the start of an escape.
            if (self)
                self->navigate(u"/screen-agent?tmux_pane="_qs + halvo_pluggable_ui::encodeUriComponent(worker));
        };
        services.preferences = m_preferences;
        content = new ScreenAgentChatTab(*m_chat, std::move(services), m_tabs, this);
        break;
    }
    case previewTab:
        content = new ScreenAgentPreviewTab(m_services.client, m_machine, m_services.webView, m_clipboard, this);
        break;
    case agentsTab: {
        QPointer<ScreenAgentScreen> self(this);
        content = new ScreenAgentAgentsTab(m_services.client, m_machine, *m_chat,
                                           [self](const QString &name) {
                                               if (self)
                                                   self->pickSession(name);
                                           },
                                           m_clipboard, this);
        break;
    }
    case documentsTab: {
        DocumentsTabServices services;
        services.client = m_services.client;
        services.api = coordinatorServiceOf(m_providers);
        services.documentView = &m_providers.read(currentDocumentViewProvider);
        services.clipboard = m_clipboard;
        // Share sheet and speech are not kept as members, so the services are read again here.
        // Without them these pointers stay null.
        if (const auto platform = platformServicesOf(m_providers)) {
            services.share = platform->share;
            services.fileDialogs = platform->fileDialogs;
            services.textToSpeech = platform->textToSpeech;
        }
        services.knowledgePacks = m_services.knowledgePacks;
        services.blocks = {m_services.diagrams, m_clipboard.get()};
        services.pdfViewHooks = m_services.pdfViewHooks;
        content = new ScreenAgentDocumentsTab(std::move(services), m_machine, sessionKey, this);
        break;
    }
    case todosTab:
        // The notice covers both cases, no factory set and a factory that returns null, so the
        // layout below never gets a null widget from this tab.
        if (m_services.todosTab)
            content = m_services.todosTab(this);
        if (!content)
            content = makeCenteredNotice(u"todosPlaceholder"_qs, MaterialIcon("checklist"), 40,
                                         u"Die persönlichen To-dos sind hier noch nicht verfügbar."_qs, {}, this);
        break;
    case tmuxTab:
        content = new ScreenAgentTmuxTab(m_services.pane, m_machine, sessionKey, this);
        break;
    // Also reached with -1, which QTabBar reports when no tab is current. The old content is
    // already gone by then, and the holder stays empty.
    default:
        return;
    }
    m_tabContent = content;
    m_tabColumn->addWidget(content, 1);
    content->show();
}

// The workspace's session is opened before the chat switches, so the scope's callback already
// answers from the new one when the chat reports its change. Saving runs detached and does not
// hold up the switch. Selecting the chat tab comes last, as it discards the agents tab that made
// the call.
void ScreenAgentScreen::pickSession(const QString &name)
{
    if (!m_chat)
        return;
    m_session->open(name);
    m_chat->switchSession(name);
    halvo_log::runDetached(saveLastSession(m_services.client, m_userId ? m_userId() : QString(), name));
    m_tabs->setCurrentIndex(chatTab);
}

QCoro::Task<std::optional<Json>> ScreenAgentScreen::outgoingMetadata()
{
    QPointer<ScreenAgentScreen> self(this);
    auto &pending = m_providers.read(pendingAttachmentsProvider);
    QPointer<PendingAttachmentsNotifier> pendingGuard(&pending);
    // Taken before the wait, so the uploads belong to the session the message was sent in, even if
    // the chat moves to another meanwhile.
    const QString sessionKey = m_chat ? m_chat->state().sessionKey : QString();
    const KavraApiService *api = coordinatorServiceOf(m_providers);
    QList<Json> uploaded;
    // With no service or nothing staged the list stays empty, and the metadata is still built from
    // the open document.
    if (api && !pending.state().isEmpty())
        uploaded = co_await pending.flushUploads(*api, sessionKey);
    if (!self)
        co_return std::nullopt;
    co_return outgoingMessageMetadata(uploaded, m_providers.read(currentDocumentViewProvider).state());
}

// Until showEvent has stored a router, each call climbs the parents to the enclosing app. The
// result is null when the screen sits outside one.
halvo_pluggable_ui::Router *ScreenAgentScreen::router() const
{
    if (m_router)
        return m_router;
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (auto *app = qobject_cast<halvo_pluggable_ui::PluggableApp *>(w))
            return &app->router();
    }
    return nullptr;
}

// The lookup waits for the first show, when the screen has been placed under its window. Once a
// router is stored, later shows return early, which keeps the signal connected once; if none was
// found, the next show tries again.
void ScreenAgentScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_router)
        return;
    if (halvo_pluggable_ui::Router *found = router()) {
        m_router = found;
        QPointer<ScreenAgentScreen> self(this);
        connect(found, &halvo_pluggable_ui::Router::locationChanged, this, [self] {
            if (self && self->m_router)
                self->handleLocation(self->m_router->location());
        });
        // The signal reports only later changes, so the location that led here is handled
        // directly.
        handleLocation(found->location());
    }
}

void ScreenAgentScreen::handleLocation(const QString &location)
{
    if (halvo_pluggable_ui::RouteLocation::parse(location).path != u"/screen-agent")
        return;
    const std::optional<QString> pane = tmuxPaneFromLocation(location);
    // A location reported again with the same pane is ignored, so a user who has since moved to
    // another tab is not pulled back.
    if (!pane || pane == m_lastPane)
        return;
    m_lastPane = pane;
    QPointer<ScreenAgentScreen> self(this);
    const QString value = *pane;
    // The switch waits for the next turn of the event loop, since it replaces the tab content that
    // may have started the navigation. The pane is copied because m_lastPane can change before
    // then.
    QTimer::singleShot(0, this, [self, value] {
        if (!self)
            return;
        self->m_tabs->setCurrentIndex(tmuxTab);
        halvo_log::ErrorReporter::info(u"screen_agent.awareness_tap"_qs, u"tab_switch_to_tmux"_qs,
                                       u"jumped to TMUX tab for awareness-target pane"_qs,
                                       Json{{"tmux_pane", value.toStdString()}});
    });
}

// A workspace reached directly by its location has nothing to pop, so it goes to the root instead.
void ScreenAgentScreen::goBack()
{
    halvo_pluggable_ui::Router *found = router();
    if (!found)
        return;
    if (found->canPop())
        found->pop();
    else
        found->go(u"/"_qs);
}

// With a router, the location returns through locationChanged to handleLocation. Without one it is
// handled here directly, so a tap on a worker still reaches the TMUX tab.
void ScreenAgentScreen::navigate(const QString &location)
{
    if (halvo_pluggable_ui::Router *found = router())
        found->go(location);
    else
        handleLocation(location);
}

} // namespace halvo_ai_kavra_app
