#include "halvo_pluggable_ui/views/kit/chat_session_scope.h"

#include "halvo_pluggable_ui/chat/chat_notifier.h"
#include "halvo_pluggable_ui/views/shell/pluggable_app.h"

#include <QEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QWidget>

#include <optional>

namespace halvo_pluggable_ui {

namespace {

// Every scope, in the order they were made (UI thread only).
QList<ChatSessionScope *> &liveScopes()
{
    static QList<ChatSessionScope *> scopes;
    return scopes;
}

QWidget *topOf(QWidget *widget)
{
    while (QWidget *parent = widget->parentWidget())
        widget = parent;
    return widget;
}

// Where a page stands under `root`: the place it has in each stack it is in,
// outermost first, and how deep it lies. None when it is not under `root`,
// when a stack does not show it (a navigator shows its top page and the
// pages under it; any other stack its current page alone), or when it is in
// a window of its own that was closed.
struct Standing
{
    QList<int> places;
    int depth = 0;

    // Above `other`: later in a stack the two share, or inside it.
    bool isAbove(const Standing &other) const
    {
        if (places != other.places)
            return other.places < places;
        return depth > other.depth;
    }
};

std::optional<Standing> standingOf(QWidget *page, QWidget *root)
{
    Standing standing;
    for (QWidget *w = page; w != root; w = w->parentWidget()) {
        QWidget *parent = w->parentWidget();
        if (!parent || (w->isWindow() && w->isHidden()))
            return std::nullopt;
        ++standing.depth;
        auto *stack = qobject_cast<QStackedWidget *>(parent);
        const int at = stack ? stack->indexOf(w) : -1;
        if (at < 0)
            continue;
        const bool shown = qobject_cast<RootNavigator *>(stack) ? at <= stack->currentIndex()
                                                                : at == stack->currentIndex();
        if (!shown)
            return std::nullopt;
        standing.places.prepend(at);
    }
    return standing;
}

void syncLater(QWidget *root)
{
    QTimer::singleShot(0, root, [root = QPointer<QWidget>(root)] {
        if (root)
            syncShownChatSession(root);
    });
}

} // namespace

ChatSessionScope::ChatSessionScope(QString key, ChatNotifier *chat, QWidget *page)
    : ChatSessionScope([key = std::move(key)] { return key; }, chat, page)
{
}

ChatSessionScope::ChatSessionScope(KeySource key, ChatNotifier *chat, QWidget *page)
    : QObject(page)
    , m_key(std::move(key))
    , m_chat(chat)
    , m_page(page)
{
    liveScopes().append(this);
    page->installEventFilter(this);
    // Never while the page is being built: on the next turn of the loop,
    // when it stands where it was put.
    QTimer::singleShot(0, this, [this] {
        m_root = topOf(m_page);
        syncShownChatSession(m_root);
    });
}

ChatSessionScope::~ChatSessionScope()
{
    liveScopes().removeOne(this);
    // The page goes: what is shown without it talks in its own session.
    if (m_root)
        syncLater(m_root);
}

QString ChatSessionScope::key() const
{
    return m_key ? m_key() : QString();
}

void ChatSessionScope::setKey(KeySource key)
{
    m_key = std::move(key);
}

bool ChatSessionScope::eventFilter(QObject *watched, QEvent *event)
{
    // A page shown or hidden by its stack or its window, not by the window
    // system (a window minimised or restored shows nothing new).
    if (watched == m_page && (event->type() == QEvent::Show || event->type() == QEvent::Hide)
        && !event->spontaneous())
        scheduleSync();
    return QObject::eventFilter(watched, event);
}

void ChatSessionScope::scheduleSync()
{
    m_root = topOf(m_page);
    syncLater(m_root);
}

void bindChatSession(QWidget *page, ChatNotifier *chat, ChatSessionScope::KeySource key)
{
    static const QString name = QStringLiteral("boundChatSession");
    auto *scope = page->findChild<ChatSessionScope *>(name, Qt::FindDirectChildrenOnly);
    if (scope && scope->chat() == chat) {
        scope->setKey(std::move(key));
        return;
    }
    delete scope;
    scope = new ChatSessionScope(std::move(key), chat, page);
    scope->setObjectName(name);
}

ChatSessionScope *shownChatSessionScope(QWidget *widget)
{
    QWidget *root = topOf(widget);
    ChatSessionScope *top = nullptr;
    std::optional<Standing> topStanding;
    for (ChatSessionScope *scope : std::as_const(liveScopes())) {
        const std::optional<Standing> standing = standingOf(scope->page(), root);
        if (standing && (!topStanding || standing->isAbove(*topStanding))) {
            top = scope;
            topStanding = standing;
        }
    }
    return top;
}

void syncShownChatSession(QWidget *widget)
{
    ChatSessionScope *top = widget ? shownChatSessionScope(widget) : nullptr;
    if (top && top->chat())
        top->chat()->switchSession(top->key());
}

} // namespace halvo_pluggable_ui
