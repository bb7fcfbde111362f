#pragma once

#include "halvo_ai_kavra_app/agents/models/screen_agent_rules.h"
#include "halvo_pluggable_ui/core/latest_load.h"
#include "halvo_log/models/caught_error.h"
#include "halvo_pluggable_ui/core/material_icons.h"
#include "kavra_admin/models/preview_ports_snapshot.h"
#include "kavra_admin/views/tmux_pane_view.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class QLabel;
class QStackedLayout;
class QTabBar;
class QToolButton;
class QVBoxLayout;

namespace platform {
class Clipboard;
}
namespace halvo_pluggable_ui {
class ChatNotifier;
class RowList;
} // namespace halvo_pluggable_ui

namespace halvo_ai_kavra_app {

// Makes the web view of a page at an http or https address, or null where
// web views are not available (the preview then names the address).
using UrlWebViewFactory = std::function<QWidget *(const QUrl &url, QWidget *parent)>;

// The place a tab loads into: a centred ring while loading, the inline error
// view with its retry after a failure, the tab's empty state, or its content.
class TabLoadFrame final : public QWidget
{
    Q_OBJECT
public:
    TabLoadFrame(QWidget *empty, QWidget *content, std::shared_ptr<platform::Clipboard> clipboard,
                 QWidget *parent = nullptr);

    void showLoading();
    void showError(const QString &message, const halvo_log::CaughtError &error, const QString &tag,
                   std::function<void()> retry, halvo_base::Json extra = {});
    void showEmpty();
    void showContent();

    bool isLoadingShown() const;
    bool isErrorShown() const;
    bool isEmptyShown() const;
    bool isContentShown() const;

private:
    QStackedLayout *m_stack = nullptr;
    QWidget *m_loading = nullptr;
    QWidget *m_errorHolder = nullptr;
    QWidget *m_empty = nullptr;
    QWidget *m_content = nullptr;
    std::shared_ptr<platform::Clipboard> m_clipboard;
};

// A progress ring in the middle of the space it is given.
QWidget *makeCenteredRing(QWidget *parent);

// The 1-pixel line between two rows of a list.
QWidget *makeRowDivider(QWidget *parent);

// A centred column of an icon and one or two texts: the empty states.
QWidget *makeCenteredNotice(const QString &objectName, std::optional<halvo_pluggable_ui::MaterialIcon> icon,
                            int iconSize, const QString &text, const QString &detail, QWidget *parent);

// The preview tab: a chip per preview listener of the machine, and the
// chosen listener's page in a web view.
class ScreenAgentPreviewTab final : public QWidget
{
    Q_OBJECT
public:
    ScreenAgentPreviewTab(std::shared_ptr<const kavra_admin::KavraApiClient> client, QString machine,
                          UrlWebViewFactory webView, std::shared_ptr<platform::Clipboard> clipboard,
                          QWidget *parent = nullptr);

    QCoro::Task<void> load();
    TabLoadFrame *frame() const { return m_frame; }
    QList<QToolButton *> chips() const { return m_chips; }
    std::optional<int> selectedPort() const { return m_selectedPort; }
    void select(int port);
    // The page's view, or the notice shown without a selection.
    QWidget *pageArea() const { return m_page; }

signals:
    void loaded();

private:
    void showListeners();

    std::shared_ptr<const kavra_admin::KavraApiClient> m_client;
    QString m_machine;
    UrlWebViewFactory m_webView;
    TabLoadFrame *m_frame = nullptr;
    QWidget *m_chipRow = nullptr;
    QVBoxLayout *m_pageColumn = nullptr;
    QWidget *m_page = nullptr;
    QString m_pageUrl;
    QList<QToolButton *> m_chips;
    QList<kavra_admin::PreviewPortListener> m_listeners;
    std::optional<int> m_selectedPort;
    halvo_pluggable_ui::LatestLoad m_loads;
};

// The agents tab: the machine's terminal sessions; a row switches the chat
// to its session, remembers a coordination session as the last one and
// brings the chat tab to front.
class ScreenAgentAgentsTab final : public QWidget
{
    Q_OBJECT
public:
    using OnPick = std::function<void(const QString &sessionName)>;

    ScreenAgentAgentsTab(std::shared_ptr<const kavra_admin::KavraApiClient> client, QString machine,
                         halvo_pluggable_ui::ChatNotifier &chat, OnPick onPick,
                         std::shared_ptr<platform::Clipboard> clipboard, QWidget *parent = nullptr);

    QCoro::Task<void> load();
    TabLoadFrame *frame() const { return m_frame; }
    const QList<TerminalSessionRow> &sessions() const { return m_sessions; }
    // The rows as shown; a row's "active" property marks the chat's session.
    QList<QWidget *> rows() const { return m_rows; }

signals:
    void loaded();

private:
    void showRows();

    std::shared_ptr<const kavra_admin::KavraApiClient> m_client;
    QString m_machine;
    QPointer<halvo_pluggable_ui::ChatNotifier> m_chat;
    OnPick m_onPick;
    TabLoadFrame *m_frame = nullptr;
    halvo_pluggable_ui::RowList *m_list = nullptr;
    QList<QWidget *> m_rows;
    QList<TerminalSessionRow> m_sessions;
    QString m_shownFor;
    halvo_pluggable_ui::LatestLoad m_loads;
};

// The terminal tab: the live pane of the chat's session (window "main", 200
// lines, compact, read-only), or a notice when the session has no pane. A
// new session gets a new pane view.
class ScreenAgentTmuxTab final : public QWidget
{
    Q_OBJECT
public:
    ScreenAgentTmuxTab(kavra_admin::TmuxPaneServices services, QString machine, QString sessionKey,
                       QWidget *parent = nullptr);

    void setSessionKey(const QString &sessionKey);
    kavra_admin::TmuxPaneView *pane() const { return m_pane; }
    // "tmux:<machine>:<session>" while a pane is shown.
    QString viewKey() const { return m_viewKey; }

private:
    void rebuild();

    kavra_admin::TmuxPaneServices m_services;
    QString m_machine;
    QString m_sessionKey;
    QString m_viewKey;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_content = nullptr;
    kavra_admin::TmuxPaneView *m_pane = nullptr;
};

} // namespace halvo_ai_kavra_app
