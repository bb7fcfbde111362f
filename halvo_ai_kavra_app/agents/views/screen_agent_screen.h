#pragma once

#include "halvo_ai_kavra_app/agents/services/screen_agent_session.h"
#include "halvo_ai_kavra_app/agents/views/pdf_preview.h"
#include "halvo_ai_kavra_app/agents/views/screen_agent_documents_tab.h"
#include "halvo_ai_kavra_app/agents/views/screen_agent_tabs.h"

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QTabBar;
class QVBoxLayout;

namespace platform {
class FileDialogs;
}
namespace halvo_pluggable_ui {
class ChatActionBar;
class ChatImageLoader;
class ChatNotifier;
class DiagramRenderer;
class ProviderContainer;
class Router;
} // namespace halvo_pluggable_ui

namespace halvo_ai_kavra_app {

class PendingAttachmentsNotifier;
class ScreenAgentChatTab;
class ScreenAgentDocumentsTab;


// What the workspace is built with besides the application's providers.
struct ScreenAgentServices
{
    std::shared_ptr<const kavra_admin::KavraApiClient> client;
    // The web view of the preview tab's pages.
    UrlWebViewFactory webView;
    // The terminal tab's pane (its client, preferences, overlays, context).
    kavra_admin::TmuxPaneServices pane;
    // The documents tab's knowledge packs; none without it.
    KnowledgePacksSection knowledgePacks;
    // The content of the TODOs tab, made each time the tab is shown; a
    // notice stands in without one.
    std::function<QWidget *(QWidget *parent)> todosTab;
    // The dictation control beside the input field.
    std::function<QWidget *(halvo_pluggable_ui::ProviderContainer &providers, QWidget *parent)> composer;
    // Images and files of the chat's bubbles; a file opens in a viewer over
    // `context`'s window.
    halvo_pluggable_ui::ChatImageLoader *imageLoader = nullptr;
    std::function<QCoro::Task<void>(QWidget *context, std::shared_ptr<platform::FileDialogs> dialogs, QString url)>
        openFile;
    PdfPreview::ViewHooks pdfViewHooks;
    // The documents' diagrams; none shows a diagram's failure.
    halvo_pluggable_ui::DiagramRenderer *diagrams = nullptr;
    // The session the user has open in the workspace, shared by every
    // workspace of the plug-in; a workspace without one keeps its own.
    std::shared_ptr<WorkspaceSession> session;
};

// The operator's workspace for one coordination session: six tabs (chat,
// previews, agents, documents, to-dos, terminal pane) under its own header,
// and one chat input bar below them that sends to the current session
// whatever tab is shown. While it is shown the chat talks in the session open
// in it (a page's ChatSessionScope): a terminal session picked in its agents
// tab, else the user's last coordination session, restored when none is open
// yet, never the session of the page shown before it.
// "/screen-agent?tmux_pane=<target>" brings the terminal tab to front once
// per target.
class ScreenAgentScreen final : public QWidget
{
    Q_OBJECT
public:
    enum Tab { chatTab = 0, previewTab, agentsTab, documentsTab, todosTab, tmuxTab };

    ScreenAgentScreen(halvo_pluggable_ui::ProviderContainer &providers, ScreenAgentServices services,
                      QList<QWidget *> headerActions, QString machine = u"talvik"_qs, QWidget *parent = nullptr);
    ~ScreenAgentScreen() override;

    // Reads a route location: a new `tmux_pane` selects the terminal tab.
    void handleLocation(const QString &location);
    // Goes back: the previous route when there is one, else "/".
    void goBack();

    QString titleText() const;
    QTabBar *tabBar() const { return m_tabs; }
    // The content of the tab shown now.
    QWidget *currentTabContent() const { return m_tabContent; }
    ScreenAgentChatTab *chatTabView() const;
    ScreenAgentDocumentsTab *documentsTabView() const;
    halvo_pluggable_ui::ChatActionBar *actionBar() const { return m_actionBar; }
    // The extra metadata of a message sent now (the input bar's hook).
    QCoro::Task<std::optional<halvo_base::Json>> outgoingMetadata();

signals:
    // The session restore has ended (switched or not).
    void restoreFinished();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void onChatChanged();
    void showTab(int index);
    void pickSession(const QString &name);
    void navigate(const QString &location);
    QCoro::Task<void> startUp();
    halvo_pluggable_ui::Router *router() const;

    halvo_pluggable_ui::ProviderContainer &m_providers;
    ScreenAgentServices m_services;
    QString m_machine;
    std::shared_ptr<WorkspaceSession> m_session;
    QPointer<halvo_pluggable_ui::ChatNotifier> m_chat;
    // Guarded: a workspace retired from the shell may be deleted after the
    // providers that made it.
    QPointer<CurrentDocumentViewNotifier> m_documents;
    std::shared_ptr<platform::Clipboard> m_clipboard;
    std::shared_ptr<platform::Preferences> m_preferences;
    std::shared_ptr<platform::FileDialogs> m_fileDialogs;
    std::function<QString()> m_userId;
    QLabel *m_title = nullptr;
    QTabBar *m_tabs = nullptr;
    QVBoxLayout *m_tabColumn = nullptr;
    QWidget *m_tabContent = nullptr;
    halvo_pluggable_ui::ChatActionBar *m_actionBar = nullptr;
    std::optional<QString> m_lastPane;
    QString m_sessionKey;
    QPointer<halvo_pluggable_ui::Router> m_router;
    bool m_startedUp = false;
};

} // namespace halvo_ai_kavra_app
