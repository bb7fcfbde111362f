#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QWidget;

namespace halvo_pluggable_ui {

class ChatNotifier;

// The chat session a page talks in. While the page is what its window shows
// (the page on top of its stack, or a page under pages pushed over it that
// bring no session of their own), the chat talks in the scope's key.
//
// Which session is current is never given back from what was current before
// a page came: whenever a page with a scope is shown, hidden or goes, the
// session is worked out anew from what the window shows then
// (`syncShownChatSession`), on the next turn of the event loop. So however a
// page is left (the rail, back, a form, a pushed detail, a page replaced),
// the page shown afterwards talks in its own session.
//
// Owned by the page (a child object of it).
class ChatSessionScope : public QObject
{
    Q_OBJECT
public:
    using KeySource = std::function<QString()>;

    ChatSessionScope(QString key, ChatNotifier *chat, QWidget *page);
    // A key asked for whenever the session is worked out, for pages whose
    // session depends on the chat's state.
    ChatSessionScope(KeySource key, ChatNotifier *chat, QWidget *page);
    ~ChatSessionScope() override;

    QString key() const;
    void setKey(KeySource key);
    QWidget *page() const { return m_page; }
    ChatNotifier *chat() const { return m_chat; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void scheduleSync();

    KeySource m_key;
    QPointer<ChatNotifier> m_chat;
    QWidget *m_page = nullptr;
    // The top of the widget tree the page was last seen in: where the
    // session is worked out again when the page goes.
    QPointer<QWidget> m_root;
};

// Binds `page` to `key` through a scope of its own ("boundChatSession"),
// made the first time and updated after. A scope the page made itself stands
// before it (the first made wins among scopes of one page).
void bindChatSession(QWidget *page, ChatNotifier *chat, ChatSessionScope::KeySource key);

// The scope whose session the widget tree that holds `widget` shows now
// (the tree up to its topmost parent): among the scopes of pages that are
// shown, or only covered by pages pushed over them on a navigator, the one on
// top; null when no such page has a scope.
ChatSessionScope *shownChatSessionScope(QWidget *widget);

// Switches the chat to the session that tree shows now; nothing when no shown
// page has a scope.
void syncShownChatSession(QWidget *widget);

} // namespace halvo_pluggable_ui
