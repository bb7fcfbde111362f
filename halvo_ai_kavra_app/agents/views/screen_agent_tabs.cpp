/*
 * Builds three tabs of the workspace: a machine's preview pages, its terminal sessions, and the
 * live pane of one session. The first two share one path: the constructor wraps the content in a
 * TabLoadFrame and starts load(), which awaits the API client, stores the answer in a member list
 * and has the widgets rebuilt from it, or puts an error view with a retry in the frame. The
 * rebuild then picks the empty or the content page. The frame must exist before load() runs, as
 * load() uses it at once. The terminal tab has no such load and swaps its content by a key made
 * from machine and session.
 */
#include "halvo_ai_kavra_app/agents/views/screen_agent_tabs.h"

#include "halvo_ai_kavra_app/agents/services/screen_agent_session.h"
#include "halvo_log_views/views/inline_error_view.h"
#include "halvo_pluggable_ui/chat/chat_notifier.h"
#include "halvo_pluggable_ui/views/kit/chip_strip.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/list_widgets.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_pluggable_ui/views/kit/progress_ring.h"
#include "halvo_pluggable_ui/views/kit/pull_to_refresh.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/shell/shell_style.h"
#include "kavra_admin/services/kavra_api_client.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace halvo_ai_kavra_app {

using halvo_pluggable_ui::MaterialIcon;

namespace {

// The colours are read at the call, so a chip keeps the scheme it was made with until the next
// rebuild. %3 stands in two places and arg() fills both, which gives a checked chip a border in
// its own fill colour.
QString previewChipStyle()
{
    const auto &scheme = halvo_pluggable_ui::shellScheme();
    return QStringLiteral("QToolButton { border: 1px solid %1; border-radius: 8px; padding: 6px 12px;"
                          " background: transparent; color: %2; }"
                          "QToolButton:checked { background: %3; color: %4; border-color: %3; }")
        .arg(scheme.outlineVariant.name(), scheme.onSurfaceVariant.name(), scheme.secondaryContainer.name(),
             scheme.onSecondaryContainer.name());
}

} // namespace

// Equal stretches above and below keep the ring in the vertical middle at any height.
QWidget *makeCenteredRing(QWidget *parent)
{
    auto *holder = new QWidget(parent);
    holder->setObjectName(u"tabLoading"_qs);
    auto *column = new QVBoxLayout(holder);
    column->addStretch(1);
    column->addWidget(new halvo_pluggable_ui::ProgressRing(32, 3.0, holder), 0, Qt::AlignCenter);
    column->addStretch(1);
    return holder;
}

QWidget *makeRowDivider(QWidget *parent)
{
    auto *divider = new QFrame(parent);
    divider->setObjectName(u"rowDivider"_qs);
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    // Line and background get the same colour and the border is dropped, so the single pixel of
    // height is one flat line however the style draws an HLine frame.
    divider->setStyleSheet(
        u"color: %1; background: %1; border: none;"_qs.arg(halvo_pluggable_ui::shellScheme().outlineVariant.name()));
    return divider;
}

// The texts are set as plain text because they may come from outside, such as a listener's URL,
// and must not be read as markup. Without an icon iconSize has no effect, and an empty detail
// makes no "noticeDetail" label at all, so whoever looks that label up has to expect null.
QWidget *makeCenteredNotice(const QString &objectName, std::optional<MaterialIcon> icon, int iconSize,
                            const QString &text, const QString &detail, QWidget *parent)
{
    auto *holder = new QWidget(parent);
    holder->setObjectName(objectName);
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(8);
    column->addStretch(1);
    const QColor outline = halvo_pluggable_ui::shellScheme().outline;
    if (icon)
        column->addWidget(halvo_pluggable_ui::makeShellIcon(*icon, outline, iconSize, holder), 0, Qt::AlignCenter);
    auto *label = new QLabel(text, holder);
    label->setObjectName(u"noticeText"_qs);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    column->addWidget(label);
    if (!detail.isEmpty()) {
        auto *small = new QLabel(detail, holder);
        small->setObjectName(u"noticeDetail"_qs);
        small->setTextFormat(Qt::PlainText);
        small->setAlignment(Qt::AlignCenter);
        small->setWordWrap(true);
        QFont font = small->font();
        font.setPixelSize(12);
        small->setFont(font);
        QPalette palette = small->palette();
        palette.setColor(QPalette::WindowText, outline);
        small->setPalette(palette);
        column->addWidget(small);
    }
    column->addStretch(1);
    return holder;
}

TabLoadFrame::TabLoadFrame(QWidget *empty, QWidget *content, std::shared_ptr<platform::Clipboard> clipboard,
                           QWidget *parent)
    : QWidget(parent)
    , m_empty(empty)
    , m_content(content)
    , m_clipboard(std::move(clipboard))
{
    // Adding the empty and content widgets to the stack reparents them to this frame, whatever
    // parent they were made with. The ring is added first, and a stacked layout makes its first
    // widget the current one, so a new frame starts out as loading.
    m_stack = new QStackedLayout(this);
    m_loading = makeCenteredRing(this);
    m_stack->addWidget(m_loading);
    m_errorHolder = new QWidget(this);
    auto *errorColumn = new QVBoxLayout(m_errorHolder);
    errorColumn->setContentsMargins(16, 16, 16, 16);
    m_stack->addWidget(m_errorHolder);
    m_stack->addWidget(m_empty);
    m_stack->addWidget(m_content);
}

void TabLoadFrame::showLoading()
{
    m_stack->setCurrentWidget(m_loading);
}

void TabLoadFrame::showError(const QString &message, const halvo_log::CaughtError &error, const QString &tag,
                             std::function<void()> retry, halvo_base::Json extra)
{
    // A fresh view per failure: each is reported once, under its own code.
    while (QLayoutItem *item = m_errorHolder->layout()->takeAt(0)) {
        // Deletion is deferred because a retry can fail at once, as it does without a client, and
        // then this runs while the old view's own callback is still on the stack. Hiding it first
        // keeps it from showing beside the new view until the event loop deletes it.
        if (QWidget *old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        // takeAt() hands the layout item over to the caller; deleting it frees the item, not the
        // widget it held.
        delete item;
    }
    halvo_log_views::InlineErrorView::Inputs inputs;
    inputs.message = message;
    inputs.error = error;
    inputs.tag = tag;
    inputs.extra = std::move(extra);
    inputs.onRetry = std::move(retry);
    auto *view = new halvo_log_views::InlineErrorView(std::move(inputs), m_clipboard, m_errorHolder);
    // The cast holds because the constructor gave this holder a QVBoxLayout; it is needed for
    // addWidget() with a stretch, which QLayout does not have.
    static_cast<QVBoxLayout *>(m_errorHolder->layout())->addWidget(view, 1);
    m_stack->setCurrentWidget(m_errorHolder);
}

void TabLoadFrame::showEmpty()
{
    m_stack->setCurrentWidget(m_empty);
}

void TabLoadFrame::showContent()
{
    m_stack->setCurrentWidget(m_content);
}

// This and the three queries below compare the stack's current page, so they answer the same while
// the whole tab is hidden.
bool TabLoadFrame::isLoadingShown() const
{
    return m_stack->currentWidget() == m_loading;
}
bool TabLoadFrame::isErrorShown() const
{
    return m_stack->currentWidget() == m_errorHolder;
}
bool TabLoadFrame::isEmptyShown() const
{
    return m_stack->currentWidget() == m_empty;
}
bool TabLoadFrame::isContentShown() const
{
    return m_stack->currentWidget() == m_content;
}

// Preview tab

ScreenAgentPreviewTab::ScreenAgentPreviewTab(std::shared_ptr<const kavra_admin::KavraApiClient> client,
                                             QString machine, UrlWebViewFactory webView,
                                             std::shared_ptr<platform::Clipboard> clipboard, QWidget *parent)
    : QWidget(parent)
    , m_client(std::move(client))
    , m_machine(std::move(machine))
    , m_webView(std::move(webView))
{
    setObjectName(u"screenAgentPreviewTab"_qs);
    auto *content = new QWidget(this);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *strip = new halvo_pluggable_ui::ChipStrip(content);
    strip->setFixedHeight(64);
    // Chips go into the strip's content widget, and pages into a column of their own below it, so
    // either can be replaced without touching the other.
    m_chipRow = strip->content();
    strip->row()->setContentsMargins(8, 8, 8, 8);
    strip->row()->setSpacing(8);
    column->addWidget(strip);
    auto *pageHolder = new QWidget(content);
    m_pageColumn = new QVBoxLayout(pageHolder);
    m_pageColumn->setContentsMargins(0, 0, 0, 0);
    column->addWidget(pageHolder, 1);

    auto *empty = makeCenteredNotice(u"previewEmpty"_qs, std::nullopt, 0, u"Keine aktiven Preview-Ports."_qs, {}, this);
    m_frame = new TabLoadFrame(empty, content, std::move(clipboard), this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_frame);
    // Comes last because load() runs up to its first suspension inside this call and already uses
    // m_frame. With no client it even finishes here, so its loaded() is emitted before the
    // constructor returns.
    load();
}

// Fetches the listeners and hands over to showListeners(). The tab may be gone once the co_await
// resumes, so the ticket is tested before any member is touched; a load whose ticket no longer
// holds ends silently, without loaded().
QCoro::Task<void> ScreenAgentPreviewTab::load()
{
    QPointer<ScreenAgentPreviewTab> self(this);
    const halvo_pluggable_ui::LoadTicket ticket = m_loads.start(this);
    m_frame->showLoading();
    try {
        // The copy in the coroutine's frame keeps the client alive across the co_await, even if
        // the tab and its m_client are destroyed meanwhile.
        std::shared_ptr<const kavra_admin::KavraApiClient> client = m_client;
        if (!client)
            throw std::runtime_error("Kein Zugang zum Koordinator eingerichtet.");
        const kavra_admin::PreviewPortsSnapshot snapshot = co_await client->getPreviewPorts(m_machine);
        if (!ticket)
            co_return;
        // Replaced after a successful answer only; a failed reload leaves the old listeners and
        // the selected port in place for the retry.
        m_listeners = snapshot.listeners;
    } catch (...) {
        const auto error = halvo_log::CaughtError::fromExceptionPtr(std::current_exception());
        if (!ticket)
            co_return;
        // The error view outlives this coroutine, so its retry holds a guarded pointer to the tab
        // instead of relying on the coroutine's state.
        m_frame->showError(u"Preview-Ports konnten nicht geladen werden."_qs, error,
                           u"screen_agent.preview_ports_load"_qs, [self] {
                               if (self)
                                   self->load();
                           });
        emit loaded();
        co_return;
    }
    // Stands outside the try block, so an exception while building widgets is not reported as a
    // failed load.
    showListeners();
    emit loaded();
}

// Rebuilds the chips from m_listeners, one per listener in the same order, which select() relies
// on. An empty list returns before select(), so the selected port and its page stay: with 5173
// chosen, an empty reload followed by one that lists 5173 again brings back the same page if its
// URL is unchanged.
void ScreenAgentPreviewTab::showListeners()
{
    for (QToolButton *chip : std::as_const(m_chips)) {
        chip->hide();
        chip->deleteLater();
    }
    m_chips.clear();
    if (m_listeners.isEmpty()) {
        m_frame->showEmpty();
        return;
    }
    auto *row = static_cast<QHBoxLayout *>(m_chipRow->layout());
    for (const auto &listener : std::as_const(m_listeners)) {
        auto *chip = new QToolButton(m_chipRow);
        chip->setObjectName(u"previewPortChip"_qs);
        // Port 5173 run by "node" gives ":5173 · node". The chip may show it shortened, so the
        // tooltip and the accessible name carry the full label.
        const QString label = u":"_qs + QString::number(listener.port) + u" · "_qs + listener.command;
        chip->setText(halvo_pluggable_ui::elideLine(label, chip->fontMetrics(), 320));
        halvo_pluggable_ui::setPlainToolTip(chip, label);
        chip->setAccessibleName(label);
        chip->setCheckable(true);
        chip->setStyleSheet(previewChipStyle());
        // Copied for the click handler, since the listener belongs to a list that the next load
        // replaces.
        const int port = listener.port;
        connect(chip, &QToolButton::clicked, this, [this, port] { select(port); });
        // Inserting before the row's last item keeps that item at the end and the chips in list
        // order. Old chips awaiting deletion still count: with two of them and the last item,
        // count() is 3 and the new chip goes to index 2, behind the old ones.
        row->insertWidget(row->count() - 1, chip);
        m_chips.append(chip);
    }
    m_frame->showContent();
    // The selection survives a reload when its port is still listed.
    if (m_selectedPort)
        select(*m_selectedPort);
    else
        select(-1);
}

// Makes the port's page the shown one and checks its chip. A port that is not listed, such as the
// -1 passed by showListeners(), clears the selection and shows the hint to choose one. If two
// listeners share a port, the first one's URL is used.
void ScreenAgentPreviewTab::select(int port)
{
    const kavra_admin::PreviewPortListener *chosen = nullptr;
    for (const auto &listener : std::as_const(m_listeners)) {
        if (listener.port == port) {
            chosen = &listener;
            break;
        }
    }
    m_selectedPort = chosen ? std::optional<int>(port) : std::nullopt;
    // Chip i belongs to listener i. Every chip is set, not just the new one, because a click on a
    // checkable button toggles it first: clicking the selected chip would otherwise leave it
    // unchecked.
    for (qsizetype i = 0; i < m_chips.size(); ++i)
        m_chips.at(i)->setChecked(chosen && m_listeners.at(i).port == port);
    const QString url = chosen ? chosen->url : QString();
    // An unchanged URL keeps the page, so a reload of the list does not throw away a running web
    // view and its state.
    if (m_page && url == m_pageUrl)
        return;
    if (m_page) {
        m_page->hide();
        m_page->deleteLater();
        // Must be null again here: the test for a missing page further down decides by it whether
        // the fallback notice is made.
        m_page = nullptr;
    }
    m_pageUrl = url;
    if (!chosen) {
        m_page = makeCenteredNotice(u"previewChooseHint"_qs, std::nullopt, 0,
                                    u"Port wählen, um die Preview anzuzeigen."_qs, {}, this);
    } else {
        const QUrl address(url);
        // Only web pages: another scheme from the machine is never opened.
        const bool web = address.isValid() && (address.scheme() == u"http" || address.scheme() == u"https");
        // Both an unset factory and one that returns null leave m_page null and lead to the notice
        // below, whose text tells a missing web view from an address that is not http or https.
        if (web && m_webView)
            m_page = m_webView(address, this);
        if (!m_page) {
            m_page = makeCenteredNotice(u"previewNoWebView"_qs, MaterialIcon("web"), 40,
                                        web ? u"Die Vorschau ist hier nicht verfügbar."_qs
                                            : u"Keine gültige Web-Adresse."_qs,
                                        url, this);
            // The address can be selected with the mouse, so the user can open it elsewhere. The
            // label is missing when the URL is empty, hence the check.
            if (auto *detail = m_page->findChild<QLabel *>(u"noticeDetail"_qs))
                detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
        }
        // Gives a name only to a page that has none; the notice keeps "previewNoWebView", and a
        // name set by the factory is kept too.
        m_page->setObjectName(m_page->objectName().isEmpty() ? u"previewPage"_qs : m_page->objectName());
    }
    m_pageColumn->addWidget(m_page, 1);
    m_page->show();
}

// Agents tab

ScreenAgentAgentsTab::ScreenAgentAgentsTab(std::shared_ptr<const kavra_admin::KavraApiClient> client, QString machine,
                                           halvo_pluggable_ui::ChatNotifier &chat, OnPick onPick,
                                           std::shared_ptr<platform::Clipboard> clipboard, QWidget *parent)
    : QWidget(parent)
    , m_client(std::move(client))
    , m_machine(std::move(machine))
    , m_chat(&chat)
    , m_onPick(std::move(onPick))
{
    setObjectName(u"screenAgentAgentsTab"_qs);
    m_list = new halvo_pluggable_ui::RowList(u"agentSessionRows"_qs, this);
    m_list->setObjectName(u"agentSessionList"_qs);
    m_list->rows()->layout()->setContentsMargins(0, 8, 0, 8);
    QPointer<ScreenAgentAgentsTab> self(this);
    // The callback belongs to the list, so it reaches the tab through a guarded pointer.
    halvo_pluggable_ui::PullToRefresh::install(m_list, [self] {
        if (self)
            self->load();
    });
    auto *empty = makeCenteredNotice(u"agentsEmpty"_qs, std::nullopt, 0, u"Keine tmux-Sessions."_qs, {}, this);
    m_frame = new TabLoadFrame(empty, m_list, std::move(clipboard), this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_frame);
    // The active marks follow the chat's session.
    connect(&chat, &halvo_pluggable_ui::ChatNotifier::changed, this, [this] {
        // The chat reports changes of many kinds, so the rows are rebuilt only when its session
        // differs from the one they were marked for. While the ring, an error or the empty notice
        // is shown nothing is done; the next successful load reads the current session itself.
        if (m_chat && m_chat->state().sessionKey != m_shownFor && m_frame->isContentShown())
            showRows();
    });
    load();
}

// Works like the preview tab's load(), with the same ticket rule, but a refresh leaves the present
// rows visible until the answer is there. The ring appears on the first load and on a retry after
// an error.
QCoro::Task<void> ScreenAgentAgentsTab::load()
{
    QPointer<ScreenAgentAgentsTab> self(this);
    const halvo_pluggable_ui::LoadTicket ticket = m_loads.start(this);
    if (!m_frame->isContentShown())
        m_frame->showLoading();
    try {
        std::shared_ptr<const kavra_admin::KavraApiClient> client = m_client;
        if (!client)
            throw std::runtime_error("Kein Zugang zum Koordinator eingerichtet.");
        const QList<halvo_base::Json> sessions = co_await client->listTmuxSessions(m_machine);
        if (!ticket)
            co_return;
        // Cleared after the ticket test, so an outdated answer cannot empty the list. The
        // conversion is inside the try block, and an exception from it ends in the error view as
        // well.
        m_sessions.clear();
        for (const auto &session : sessions)
            m_sessions.append(TerminalSessionRow::fromJson(session));
    } catch (...) {
        const auto error = halvo_log::CaughtError::fromExceptionPtr(std::current_exception());
        if (!ticket)
            co_return;
        m_frame->showError(u"Agent-Sessions konnten nicht geladen werden."_qs, error, u"screen_agent.agents_load"_qs,
                           [self] {
                               if (self)
                                   self->load();
                           });
        emit loaded();
        co_return;
    }
    showRows();
    emit loaded();
}

// Rebuilds the rows from m_sessions without a request, so it serves both a finished load and a
// change of the chat's session. m_rows holds plain pointers to the tiles and is therefore emptied
// together with the list.
void ScreenAgentAgentsTab::showRows()
{
    m_list->clear();
    m_rows.clear();
    if (m_sessions.isEmpty()) {
        m_frame->showEmpty();
        return;
    }
    const QString sessionKey = m_chat ? m_chat->state().sessionKey : QString();
    // Records the session these marks are for; the handler of the chat's changes compares against
    // it to skip needless rebuilds.
    m_shownFor = sessionKey;
    const auto &scheme = halvo_pluggable_ui::shellScheme();
    int position = 0;
    for (const auto &session : std::as_const(m_sessions)) {
        // A divider precedes each row but the first: three sessions give three tiles and two
        // dividers. Dividers are not put in m_rows, so its indexes match m_sessions.
        if (position > 0)
            m_list->addRow(makeRowDivider(m_list->rows()));
        const bool active = isActiveSessionRow(session.name, sessionKey);
        auto *tile = new halvo_pluggable_ui::ListTile(m_list->rows());
        tile->setObjectName(u"agentSessionRow"_qs);
        tile->setProperty("active", active);
        tile->setLeading(halvo_pluggable_ui::makeShellIcon(
            active ? MaterialIcon("radio_button_checked") : MaterialIcon("smart_toy"),
            active ? scheme.primary : scheme.onSurfaceVariant, 24, tile));
        QFont title = font();
        title.setWeight(active ? QFont::DemiBold : QFont::Normal);
        tile->setTitle(session.name, title);
        if (session.attached) {
            QFont small = font();
            small.setPixelSize(12);
            tile->setSubtitle(u"attached"_qs, small, scheme.outline);
        }
        if (active)
            tile->addTrailing(halvo_pluggable_ui::makeShellIcon(MaterialIcon("check"), scheme.primary, 24, tile));
        tile->setAccessibleName(session.name);
        // A copy for the click handler, as the session is an element of m_sessions, which the next
        // load clears.
        const QString name = session.name;
        connect(tile, &halvo_pluggable_ui::ListTile::clicked, this, [this, name] {
            if (m_onPick)
                m_onPick(name);
        });
        m_list->addRow(tile);
        m_rows.append(tile);
        ++position;
    }
    m_frame->showContent();
}

// TMUX tab

ScreenAgentTmuxTab::ScreenAgentTmuxTab(kavra_admin::TmuxPaneServices services, QString machine, QString sessionKey,
                                       QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_machine(std::move(machine))
    , m_sessionKey(std::move(sessionKey))
{
    setObjectName(u"screenAgentTmuxTab"_qs);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

void ScreenAgentTmuxTab::setSessionKey(const QString &sessionKey)
{
    // Repeated calls with the same session must not disturb the running pane.
    if (sessionKey == m_sessionKey)
        return;
    m_sessionKey = sessionKey;
    rebuild();
}

// Swaps the content when its key changes. Machine "talvik" and session "demo" give
// "tmux:talvik:demo"; a session without a pane gives an empty key, so moving between two such
// sessions keeps the notice. The test of m_content matters on the first call, where an empty key
// already equals the initial m_viewKey and the notice would never be made.
void ScreenAgentTmuxTab::rebuild()
{
    const QString key = tmuxTabShowsPane(m_sessionKey) ? u"tmux:"_qs + m_machine + u':' + m_sessionKey : QString();
    if (m_content && key == m_viewKey)
        return;
    if (m_content) {
        // Deletion waits for the event loop, so the old content is hidden now to keep it from
        // sharing the column with the new one.
        m_content->hide();
        m_content->deleteLater();
    }
    // Reset before the branch, so pane() returns null while the notice is shown and does not point
    // to a view about to be deleted.
    m_pane = nullptr;
    m_viewKey = key;
    if (!key.isEmpty()) {
        kavra_admin::TmuxPaneOptions options;
        options.lines = 200;
        options.readOnly = true;
        options.compactHeader = true;
        options.bottomInset = 0;
        m_pane = new kavra_admin::TmuxPaneView(m_services, m_machine, m_sessionKey, u"main"_qs, options, this);
        m_content = m_pane;
    } else {
        m_content = makeCenteredNotice(
            u"tmuxEmpty"_qs, MaterialIcon("terminal"), 40, u"Kein Agent-Pane aktiv"_qs,
            u"Wähle im Agents-Tab einen Agenten (Concierge oder Worker), um sein TMUX-Pane zu sehen."_qs, this);
    }
    m_column->addWidget(m_content, 1);
    m_content->show();
}

} // namespace halvo_ai_kavra_app
