#include "halvo_pluggable_ui/views/chat/chat_input_bar.h"

#include "halvo_pluggable_ui/chat/chat_input_bridge.h"
#include "halvo_pluggable_ui/chat/chat_notifier.h"
#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/back_steps.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/readable_measure.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace halvo_pluggable_ui {

namespace {

constexpr int kMaxLines = 8;

// The text field as the chat input bridge sees it.
class TextEditInputField final : public ChatInputField
{
public:
    explicit TextEditInputField(QPlainTextEdit *edit)
        : ChatInputField(edit)
        , m_edit(edit)
    {
    }

    QString text() const override { return m_edit->toPlainText(); }
    void setTextWithCaretAtEnd(const QString &text) override
    {
        m_edit->setPlainText(text);
        m_edit->moveCursor(QTextCursor::End);
    }
    void requestFocus() override { m_edit->setFocus(Qt::OtherFocusReason); }

private:
    QPlainTextEdit *m_edit;
};

} // namespace

ChatTextEdit::ChatTextEdit(ChatSubmitKeys keys, QWidget *parent)
    : QPlainTextEdit(parent)
    , m_keys(keys)
{
    setObjectName(u"chatInput"_qs);
    setAccessibleName(u"Nachricht"_qs);
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &ChatTextEdit::fitHeight);
    fitHeight();
}

int ChatTextEdit::heightForLines(int lines) const
{
    return lines * fontMetrics().lineSpacing() + int(2 * document()->documentMargin()) + 2 * frameWidth() + 2;
}

void ChatTextEdit::fitHeight()
{
    // The plain text layout measures its height in lines.
    const int lines = std::clamp(int(document()->documentLayout()->documentSize().height()), 1, kMaxLines);
    setFixedHeight(heightForLines(lines));
}

QSize ChatTextEdit::sizeHint() const
{
    return {QPlainTextEdit::sizeHint().width(), height()};
}

QSize ChatTextEdit::minimumSizeHint() const
{
    // Room for the hint's words: a field that reads "Nachricht" (or less)
    // no longer says what it is for.
    const QMargins margins = contentsMargins();
    const int hint = fontMetrics().horizontalAdvance(placeholderText()) + int(2 * document()->documentMargin())
                     + 2 * frameWidth() + margins.left() + margins.right() + 2;
    return {std::max(QPlainTextEdit::minimumSizeHint().width(), hint), heightForLines(1)};
}

void ChatTextEdit::keyPressEvent(QKeyEvent *event)
{
    // Escape stays here: going back from the page would move the chat to
    // another conversation under the draft.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
        const bool modified = mods & (Qt::ControlModifier | Qt::ShiftModifier);
        if (m_keys == ChatSubmitKeys::returnSends) {
            if (mods & Qt::ShiftModifier) {
                textCursor().insertText(u"\n"_qs);
                event->accept();
                return;
            }
            event->accept();
            emit submitRequested();
            return;
        }
        if (modified) {
            event->accept();
            emit submitRequested();
            return;
        }
        textCursor().insertText(u"\n"_qs);
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void ChatTextEdit::mousePressEvent(QMouseEvent *event)
{
    emit tapped();
    QPlainTextEdit::mousePressEvent(event);
}

void ChatTextEdit::focusInEvent(QFocusEvent *event)
{
    // Focus the program moves itself (after a send, on window activation)
    // does not choose the target of dictation; the operator's keys do.
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason
        || event->reason() == Qt::ShortcutFocusReason)
        emit tapped();
    QPlainTextEdit::focusInEvent(event);
}

ChatInputRow::ChatInputRow(ChatNotifier &notifier, const ChatInputOptions &options, ChatSubmitKeys keys,
                           const QString &sendTooltip, QWidget *parent)
    : QWidget(parent)
    , m_notifier(&notifier)
    , m_onBeforeSend(options.onBeforeSend)
{
    setObjectName(u"chatInputRow"_qs);
    // Confirmations and errors stand above the field, where the user types.
    keepMessagesClear(this);
    auto *lines = new QVBoxLayout(this);
    lines->setContentsMargins(8, 6, 8, 6);
    lines->setSpacing(4);
    // Where the row is narrow, the controls before the field stand here.
    m_leadLine = new QHBoxLayout;
    m_leadLine->setSpacing(4);
    m_leadLine->addStretch(1);
    lines->addLayout(m_leadLine);
    m_row = new QHBoxLayout;
    m_row->setSpacing(4);
    lines->addLayout(m_row);
    if (options.composer)
        m_row->addWidget(options.composer, 0, Qt::AlignBottom);

    m_field = new ChatTextEdit(keys, this);
    m_field->setPlaceholderText(options.hintText);
    m_row->addWidget(m_field, 1, Qt::AlignBottom);

    m_send = new QToolButton(this);
    m_send->setObjectName(u"sendButton"_qs);
    m_send->setToolTip(sendTooltip);
    m_send->setAccessibleName(sendTooltip);
    m_send->setAutoRaise(true);
    m_send->setIcon(materialQIcon(MaterialIcon("send"), bubbleScheme().primary, 24));
    m_send->setIconSize({24, 24});
    m_row->addWidget(m_send, 0, Qt::AlignBottom);
    // Typed into as a form's field is: at most the readable measure wide,
    // the send button beside it, in a wide chat column too.
    m_field->setMaximumWidth(kReadableWidth);
    m_row->addStretch(0);

    m_bridgeField = new TextEditInputField(m_field);
    attachToBridge();
    connect(m_field, &ChatTextEdit::tapped, this, &ChatInputRow::attachToBridge);
    connect(m_field, &ChatTextEdit::submitRequested, this, [this] { send(); });
    connect(m_send, &QToolButton::clicked, this, [this] { send(); });
    connect(&notifier, &ChatNotifier::changed, this, &ChatInputRow::updateEnabled);

    // The field and the session's draft are one text: views built anew show
    // it again.
    markAsKeptOutside(m_field);
    m_sessionKey = notifier.state().sessionKey;
    showDraft();
    connect(m_field, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_showingDraft && m_notifier)
            m_notifier->setDraft(m_sessionKey, m_field->toPlainText());
    });
    connect(&notifier, &ChatNotifier::changed, this, &ChatInputRow::followSession);
    connect(&notifier, &ChatNotifier::draftChanged, this, [this](const QString &key) {
        if (key == m_sessionKey)
            showDraft();
    });
    updateEnabled();
}

QList<QWidget *> ChatInputRow::leadControls() const
{
    QList<QWidget *> controls;
    for (QHBoxLayout *line : {m_leadLine, m_row}) {
        for (int i = 0; i < line->count(); ++i) {
            QWidget *widget = line->itemAt(i)->widget();
            if (widget == m_field)
                break;
            if (widget)
                controls << widget;
        }
    }
    return controls;
}

int ChatInputRow::oneLineWidth() const
{
    const QMargins margins = layout()->contentsMargins();
    int width = margins.left() + margins.right();
    QList<QWidget *> line = leadControls();
    line << m_field << m_send;
    for (QWidget *widget : std::as_const(line)) {
        // What the line's layout gives it at least.
        if (!widget->isHidden())
            width += QWidgetItem(widget).minimumSize().width() + m_row->spacing();
    }
    return width - m_row->spacing();
}

void ChatInputRow::placeLeadControls()
{
    const QList<QWidget *> controls = leadControls();
    const bool above = width() < oneLineWidth();
    if (controls.isEmpty() || (m_leadLine->indexOf(controls.first()) >= 0) == above)
        return;
    for (qsizetype i = 0; i < controls.size(); ++i) {
        QWidget *control = controls[i];
        if (above) {
            m_row->removeWidget(control);
            m_leadLine->insertWidget(int(i), control, 0, Qt::AlignVCenter);
        } else {
            m_leadLine->removeWidget(control);
            m_row->insertWidget(int(i), control, 0, Qt::AlignBottom);
        }
    }
}

bool ChatInputRow::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    // A new width, or a control before the field that shows more (the
    // composer while it dictates): the controls find their line again.
    if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)
        placeLeadControls();
    return handled;
}

void ChatInputRow::followSession()
{
    if (!m_notifier || m_notifier->state().sessionKey == m_sessionKey)
        return;
    m_sessionKey = m_notifier->state().sessionKey;
    showDraft();
}

void ChatInputRow::showDraft()
{
    const QString draft = m_notifier ? m_notifier->draft(m_sessionKey) : QString();
    if (draft == m_field->toPlainText())
        return;
    m_showingDraft = true;
    m_field->setPlainText(draft);
    // The draft is what the user typed, wherever it shows.
    if (!draft.isEmpty())
        markAsTyped(m_field);
    m_field->moveCursor(QTextCursor::End);
    m_showingDraft = false;
}

ChatInputRow::~ChatInputRow()
{
    ChatInputBridge::instance().detach(m_bridgeField);
}

void ChatInputRow::attachToBridge()
{
    ChatInputBridge::instance().attach(m_bridgeField);
}

void ChatInputRow::updateEnabled()
{
    // The field keeps the keyboard (a disabled field would hand the focus
    // to the next control) and takes what is typed meanwhile; only sending
    // waits.
    const bool processing = m_notifier && m_notifier->state().isProcessing;
    m_field->setReadOnly(m_preparing);
    m_send->setEnabled(!processing && !m_preparing);
}

QCoro::Task<void> ChatInputRow::send()
{
    if (m_preparing || !m_notifier || m_notifier->state().isProcessing)
        co_return;
    const QString text = m_field->toPlainText().trimmed();
    if (text.isEmpty())
        co_return;
    // The text belongs to the session it was typed in, whatever the chat
    // shows once the metadata is ready.
    const QString sessionKey = m_sessionKey;

    QPointer self(this);
    std::optional<Json> extraMetadata;
    if (m_onBeforeSend) {
        const ChatBeforeSend beforeSend = m_onBeforeSend;
        m_preparing = true;
        updateEnabled();
        bool failed = false;
        try {
            extraMetadata = co_await beforeSend(text);
        } catch (...) {
            failed = true;
        }
        if (!self)
            co_return;
        m_preparing = false;
        updateEnabled();
        if (failed || !m_notifier)
            co_return;
    }
    // The chat runs the send on its own; this row only starts it.
    m_notifier->sendUserMessage(text, std::move(extraMetadata), sessionKey);
    if (!self || !m_notifier)
        co_return;
    // The draft went out; the field clears when it still shows it.
    m_notifier->setDraft(sessionKey, QString());
    emit sent();
}

ChatActionBar::ChatActionBar(ChatNotifier &notifier, ChatInputOptions options, QWidget *parent)
    : QFrame(parent)
    , m_notifier(&notifier)
{
    setObjectName(u"chatActionBar"_qs);
    const ColorScheme &scheme = bubbleScheme();
    fillBackground(this, scheme.surfaceContainer);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *divider = new QFrame(this);
    divider->setFixedHeight(1);
    fillBackground(divider, scheme.outlineVariant);
    column->addWidget(divider);
    if (options.attachmentsHeader)
        column->addWidget(options.attachmentsHeader);
    m_row = new ChatInputRow(notifier, options, ChatSubmitKeys::modifiedReturnSends, u"Senden"_qs, this);
    column->addWidget(m_row);

    connect(m_row, &ChatInputRow::sent, this, [this] {
        m_row->field()->setFocus(Qt::OtherFocusReason);
        m_refocusPending = true;
    });
    m_wasProcessing = notifier.state().isProcessing;
    connect(&notifier, &ChatNotifier::changed, this, &ChatActionBar::onChatChanged);
}

void ChatActionBar::onChatChanged()
{
    const bool processing = m_notifier && m_notifier->state().isProcessing;
    const bool finished = m_wasProcessing && !processing;
    m_wasProcessing = processing;
    if (finished && m_refocusPending) {
        m_refocusPending = false;
        // After the field has been enabled again.
        QTimer::singleShot(0, this, [this] { m_row->field()->setFocus(Qt::OtherFocusReason); });
    }
}

} // namespace halvo_pluggable_ui
