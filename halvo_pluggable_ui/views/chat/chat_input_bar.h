#pragma once

#include "halvo_base/json/json_reader.h"

#include <QFrame>
#include <QPlainTextEdit>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QHBoxLayout;
class QToolButton;

namespace halvo_pluggable_ui {

class ChatInputField;
class ChatNotifier;

// Called with the trimmed text before a send; answers the extra metadata of
// the message (an object) or nothing. A failure ends that send attempt and
// leaves the text in the field.
using ChatBeforeSend = std::function<QCoro::Task<std::optional<halvo_base::Json>>(QString text)>;

// What the chat's input bars are built with; all optional.
struct ChatInputOptions
{
    QWidget *composer = nullptr;          // the dictation control, placed before the field
    QWidget *attachmentsHeader = nullptr; // the staged attachments, above the input row
    QString hintText = QStringLiteral("Nachricht…");
    ChatBeforeSend onBeforeSend{};
};

// Which keys send from a chat text field.
enum class ChatSubmitKeys {
    returnSends,         // Return and Ctrl+Return send, Shift+Return breaks the line
    modifiedReturnSends, // Return breaks the line, Ctrl+Return and Shift+Return send
};

// The chat's text field: grows from one to eight lines with its text.
class ChatTextEdit : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit ChatTextEdit(ChatSubmitKeys keys, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void submitRequested();
    // The operator clicked or tabbed into the field.
    void tapped();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    int heightForLines(int lines) const;
    void fitHeight();

    ChatSubmitKeys m_keys;
};

// The row every chat input bar shares: the composer, the text field and the
// send button, bound to the chat input bridge, and the send itself: the
// trimmed text, the metadata of onBeforeSend, then
// ChatNotifier::sendUserMessage. The field and button are off while the chat
// handles a send, and while this row's own onBeforeSend runs, so that one
// text is not sent twice.
//
// The field holds the draft of the chat's active session: what is typed is
// that session's draft at once, and when the chat switches session the field
// shows the new session's own draft (every input bar the same). A text is
// sent to the session it was typed in, even when the chat switched while
// onBeforeSend ran.
class ChatInputRow : public QWidget
{
    Q_OBJECT
public:
    ChatInputRow(ChatNotifier &notifier, const ChatInputOptions &options, ChatSubmitKeys keys,
                 const QString &sendTooltip, QWidget *parent = nullptr);
    ~ChatInputRow() override;

    ChatTextEdit *field() const { return m_field; }
    QToolButton *sendButton() const { return m_send; }
    // The line of the field: the controls before it (the composer, and
    // what a panel inserts at its start), the field and the send button.
    QHBoxLayout *rowLayout() const { return m_row; }

    // The width the row needs with the controls before the field on the
    // field's line and the hint's words whole. Narrower, those controls
    // stand on a line of their own above the field.
    int oneLineWidth() const;

    // Sends the field's text; blank text sends nothing.
    QCoro::Task<void> send();

signals:
    // The text went to the chat and the field was cleared.
    void sent();

protected:
    bool event(QEvent *event) override;

private:
    // The controls before the field, in their order, wherever they stand.
    QList<QWidget *> leadControls() const;
    // Puts the controls before the field on its line, or above it where
    // the row is narrower than oneLineWidth().
    void placeLeadControls();
    void attachToBridge();
    void updateEnabled();
    // Shows the draft of the chat's active session when the chat switched,
    // or when another input bar changed the draft of the shown session.
    void followSession();
    void showDraft();

    QPointer<ChatNotifier> m_notifier;
    // The session whose draft the field holds.
    QString m_sessionKey;
    bool m_showingDraft = false;
    ChatBeforeSend m_onBeforeSend;
    ChatTextEdit *m_field = nullptr;
    QToolButton *m_send = nullptr;
    QHBoxLayout *m_row = nullptr;
    QHBoxLayout *m_leadLine = nullptr;
    ChatInputField *m_bridgeField = nullptr;
    bool m_preparing = false;
};

// The chat's input bar on its own, for screens that show the session's
// messages elsewhere. Return breaks the line; Ctrl+Return and Shift+Return
// send. After a send the field keeps the focus, and gets it back when the
// chat has handled the send.
class ChatActionBar : public QFrame
{
    Q_OBJECT
public:
    ChatActionBar(ChatNotifier &notifier, ChatInputOptions options = {}, QWidget *parent = nullptr);

    ChatInputRow *inputRow() const { return m_row; }

private:
    void onChatChanged();

    QPointer<ChatNotifier> m_notifier;
    ChatInputRow *m_row = nullptr;
    bool m_wasProcessing = false;
    bool m_refocusPending = false;
};

} // namespace halvo_pluggable_ui
