/*
 * Lists the chat texts waiting in the offline queue as cards that can be sent again, edited or
 * discarded. The queue service owns the items; the screen keeps no copy and draws all cards anew
 * when the queue reports a change or its own busy flag is set. The buttons lead to resend(),
 * edit() and discard(), which find their item by id, because it may have changed or gone since the
 * card was drawn. resend() and edit() are coroutines that may still be waiting when the screen
 * closes.
 */
#include "halvo_ai_kavra_app/voice/views/pending_text_items_screen.h"

#include "halvo_ai_kavra_app/coordinator/services/pending_text_submit_queue_service.h"
#include "halvo_ai_kavra_app/coordinator/state/coordinator_hooks.h"
#include "halvo_ai_kavra_app/coordinator/state/core_providers.h"
#include "halvo_ai_kavra_app/coordinator/state/send_again.h"
#include "halvo_ai_kavra_app/voice/views/voice_page_style.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/dialog_awaiter.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "kavra_admin/views/fleet_widgets.h"
#include "halvo_pluggable_ui/core/page_ways.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <stdexcept>

namespace halvo_ai_kavra_app {

using halvo_pluggable_ui::MaterialIcon;

PendingTextItemsScreen::PendingTextItemsScreen(halvo_pluggable_ui::ProviderContainer &providers, QWidget *parent)
    : QWidget(parent)
    , m_providers(providers)
{
    setObjectName(u"pendingTextItemsScreen"_qs);
    m_page = buildListPage(
        this, u"Nicht gesendete Nachrichten"_qs,
        emptyState(MaterialIcon("check_circle_outline"), u"Keine ausstehenden Text-Nachrichten."_qs,
                   u"Fehlgeschlagene Sendungen erscheinen hier zum erneuten Senden."_qs, nullptr),
        u"pendingTextList"_qs, 12, 8);

    // edit() and discard() do not redraw anything themselves; the cards follow the queue through
    // this signal, as they do for changes made elsewhere.
    connect(&m_providers.read(pendingTextSubmitQueueProvider), &PendingTextSubmitQueueService::changed, this,
            &PendingTextItemsScreen::rebuild);
    // The signal tells only of later changes, so the items already queued are drawn here.
    rebuild();
}

PendingTextItemsScreen::~PendingTextItemsScreen() = default;

void PendingTextItemsScreen::note(const QString &text)
{
    halvo_pluggable_ui::MessageBar::show(this, text, std::chrono::milliseconds(2000));
}

void PendingTextItemsScreen::setBusy(bool busy)
{
    // The buttons read m_busy only while they are built, so a new value needs a redraw to reach
    // them.
    m_busy = busy;
    rebuild();
}

void PendingTextItemsScreen::rebuild()
{
    const auto &s = voicePageScheme();
    const PendingTextSubmitQueueService &queue = m_providers.read(pendingTextSubmitQueueProvider);
    const QList<PendingTextItem> &items = queue.items();
    clearListPage(m_page, items.isEmpty());
    for (const PendingTextItem &item : items) {
        auto *card = new QFrame(m_page.list);
        // The style rule below selects the card by this name. QLabel is a QFrame too, so a rule
        // without the name would also draw the border around the labels inside.
        card->setObjectName(u"textItem_"_qs + item.id);
        card->setStyleSheet(u"QFrame#textItem_%1 { background-color: %2; border: 1px solid %3; border-radius: 12px; }"_qs
                                .arg(item.id, s.surfaceContainerLow.name(), s.outlineVariant.name()));
        auto *column = new QVBoxLayout(card);
        column->setContentsMargins(16, 12, 16, 8);
        auto *text = new QLabel(item.content, card);
        text->setObjectName(u"content"_qs);
        // The message is shown as typed; with automatic detection, text that looks like HTML would
        // be rendered.
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(text);
        // Both values go in through one arg() call, so a "%2" inside the session key stays plain
        // text and is not replaced.
        column->addWidget(mutedLabel(u"Session: %1 · Versuche: %2"_qs.arg(item.sessionKey, QString::number(item.retries)), card));
        if (item.lastError) {
            auto *error = new QLabel(*item.lastError, card);
            error->setObjectName(u"lastError"_qs);
            error->setTextFormat(Qt::PlainText);
            error->setWordWrap(true);
            QPalette palette = error->palette();
            palette.setColor(QPalette::WindowText, s.error);
            error->setPalette(palette);
            column->addWidget(error);
        }
        auto *buttons = new QHBoxLayout;
        buttons->addStretch(1);
        // The handlers run long after this pass, when the item reference may no longer hold, so
        // they capture a copy of the id.
        const QString id = item.id;
        // On its way by this screen, by the chat's banner or by this screen
        // opened before.
        const bool sending = queue.isSending(id);
        // Gives the button back so that the send button can be styled further. The lambda is used
        // only within this pass, which is why it may capture by reference; run is copied into the
        // connection.
        auto addButton = [&](const QString &label, const QString &name, MaterialIcon icon, auto run) {
            auto *button = new QPushButton(halvo_pluggable_ui::materialQIcon(icon), label, card);
            button->setObjectName(name);
            button->setEnabled(!m_busy && !sending);
            connect(button, &QPushButton::clicked, this, run);
            buttons->addWidget(button);
            return button;
        };
        addButton(u"Verwerfen"_qs, u"discard"_qs, MaterialIcon("delete"), [this, id] { discard(id); });
        addButton(u"Bearbeiten"_qs, u"edit"_qs, MaterialIcon("edit"), [this, id] { halvo_log::runDetached(edit(id)); });
        QPushButton *send = addButton(sending ? u"Wird gesendet …"_qs : u"Erneut senden"_qs, u"resend"_qs, MaterialIcon("send"),
                                      [this, id] { halvo_log::runDetached(resend(id)); });
        send->setDefault(true);
        // The rule covers the enabled state only, so a button that is off keeps the normal
        // disabled look.
        send->setStyleSheet(u"QPushButton#resend:enabled { background-color: %1; color: %2; border-radius: 14px; "
                            "padding: 4px 14px; }"_qs.arg(s.primary.name(), s.onPrimary.name()));
        column->addLayout(buttons);
        m_page.listLayout->addWidget(card);
    }
    // Takes up the spare height, so a few cards stay at the top instead of spreading out.
    m_page.listLayout->addStretch(1);
}

QCoro::Task<void> PendingTextItemsScreen::resend(QString id)
{
    // One resend at a time for the whole screen, whichever card it came from. setBusy(true)
    // follows without a wait, so a second call cannot slip in between.
    if (m_busy)
        co_return;
    QPointer<PendingTextItemsScreen> self(this);
    setBusy(true);
    try {
        // Looks first where the copy's earlier send may have arrived.
        const SendAgainResult result = co_await resendQueuedText(m_providers, id);
        // The send goes on when the screen closes, but then there is nowhere to show its outcome.
        // Whatever is neither underway nor already taken counts as sent.
        if (self) {
            note(result == SendAgainResult::underway       ? u"Die Nachricht wird gerade schon gesendet."_qs
                 : result == SendAgainResult::alreadyTaken ? u"Schon angekommen ✓ — nicht noch einmal gesendet"_qs
                                                           : u"Gesendet ✓"_qs);
        }
    } catch (...) {
        // The card tells in words what failed; the log keeps the detail.
        if (self)
            halvo_pluggable_ui::MessageBar::showFailure(this, u"Senden fehlgeschlagen — erneut versuchen"_qs);
    }
    // Stands after the handler, so the buttons come back on after a failure too.
    if (self)
        setBusy(false);
}

HALVO_DIALOG_WAY({"editPendingText", "page:pendingTextItemsScreen", "edit"});
QCoro::Task<void> PendingTextItemsScreen::edit(QString id)
{
    QPointer<PendingTextItemsScreen> self(this);
    // Shared ownership keeps the queue alive while the dialog is open, even if the screen goes.
    std::shared_ptr<PendingTextSubmitQueueService> queue = m_providers.readShared(pendingTextSubmitQueueProvider);
    // A copy, because the queue may change its list while the dialog is open.
    std::optional<PendingTextItem> item;
    for (const PendingTextItem &candidate : queue->items()) {
        if (candidate.id == id)
            item = candidate;
    }
    // Sent or discarded since the card was drawn: there is nothing to edit.
    if (!item)
        co_return;
    QPointer<QDialog> dialog = new QDialog(window());
    dialog->setObjectName(u"editPendingText"_qs);
    dialog->setWindowTitle(u"Nachricht bearbeiten"_qs);
    // The field is read after the dialog has closed, so closing must not delete it; deleteLater()
    // below does that.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    auto *column = new QVBoxLayout(dialog);
    auto *title = new QLabel(u"Nachricht bearbeiten"_qs, dialog);
    QFont font = title->font();
    font.setPixelSize(20);
    title->setFont(font);
    column->addWidget(title);
    auto *field = new QPlainTextEdit(item->content, dialog);
    field->setObjectName(u"editField"_qs);
    field->setMinimumWidth(420);
    column->addWidget(field);
    auto *buttons = new QDialogButtonBox(dialog);
    buttons->addButton(u"Abbrechen"_qs, QDialogButtonBox::RejectRole)->setObjectName(u"cancelButton"_qs);
    buttons->addButton(u"Speichern"_qs, QDialogButtonBox::AcceptRole)->setObjectName(u"saveButton"_qs);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    column->addWidget(buttons);
    field->setFocus();
    field->moveCursor(QTextCursor::End);
    dialog->open();
    const std::optional<int> result = co_await halvo_pluggable_ui::DialogFinished{dialog.data()};
    // The dialog went with its parent window, and the text field with it.
    if (!dialog)
        co_return;
    const QString text = field->toPlainText().trimmed();
    dialog->deleteLater();
    // Cancelled, blank or unchanged text leaves the queue untouched. Emptying the field is
    // therefore no way to discard a message.
    if (result != QDialog::Accepted || text.isEmpty() || text == item->content)
        co_return;
    // The item as it stands now: a resend may have counted a failure meanwhile.
    for (const PendingTextItem &current : queue->items()) {
        if (current.id == id) {
            // Only the content is replaced, so the retry count and last error stay current. If the
            // item was sent meanwhile no id matches, and the edit does not bring it back.
            PendingTextItem changed = current;
            changed.content = text;
            queue->update(changed);
        }
    }
}

void PendingTextItemsScreen::discard(const QString &id)
{
    // Removes the item at once, without asking back.
    m_providers.read(pendingTextSubmitQueueProvider).remove(id);
    note(u"Verworfen"_qs);
}

} // namespace halvo_ai_kavra_app
