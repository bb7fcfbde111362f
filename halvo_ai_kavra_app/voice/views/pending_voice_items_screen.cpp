/*
 * Lists voice recordings that were not yet transcribed or sent, and lets the user transcribe,
 * send, copy or discard them. The queue service owns the items, m_busy holds the ids this screen
 * is working on, and rebuild() turns both into cards. An item goes through retryTranscribe(),
 * which stores its text, and then retrySubmit(), which has the user check the text in a
 * TranscriptConfirmDialog before sending it. After opening, autoRetryTransient() goes through the
 * queue once and resends qualifying items without asking. These steps are coroutines that can
 * outlast the screen, so they hold the queue by shared pointer and watch the screen through a
 * QPointer.
 */
#include "halvo_ai_kavra_app/voice/views/pending_voice_items_screen.h"

#include "halvo_ai_kavra_app/voice/models/pending_voice_item.h"
#include "halvo_ai_kavra_app/voice/services/chat_voice_service.h"
#include "halvo_ai_kavra_app/coordinator/services/kavra_api_service.h"
#include "halvo_ai_kavra_app/voice/services/pending_voice_queue_service.h"
#include "halvo_ai_kavra_app/voice/services/pending_voice_sender.h"
#include "halvo_ai_kavra_app/coordinator/state/core_providers.h"
#include "halvo_ai_kavra_app/coordinator/state/thread_notifier.h"
#include "halvo_ai_kavra_app/voice/state/voice_providers.h"
#include "halvo_ai_kavra_app/voice/views/voice_page_style.h"
#include "halvo_base/time/clock.h"
#include "halvo_log/models/caught_error.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_log/services/error_reporter.h"
#include "halvo_log_views/views/log_and_show_error.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/dialog_awaiter.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_pluggable_ui/views/kit/progress_ring.h"
#include "kavra_admin/views/fleet_widgets.h"
#include "platform/interfaces/clipboard.h"
#include "platform/interfaces/platform_services.h"
#include "halvo_pluggable_ui/core/page_ways.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace halvo_ai_kavra_app {

using halvo_base::Json;
using halvo_pluggable_ui::MaterialIcon;

namespace {

const QString kItemsLog = QStringLiteral("kavra_app.pending_voice_items_screen");

// The words for the chip on a card. A failed item also tells how many attempts it has behind it:
// three stored attempts give "(3×)".
QString stateText(const PendingVoiceItem &item)
{
    switch (item.state) {
    case PendingVoiceState::submitFailed:
        return u"Senden fehlgeschlagen (%1×)"_qs.arg(item.submitAttempts.size());
    case PendingVoiceState::pendingSubmit:
        return u"Senden offen"_qs;
    case PendingVoiceState::pendingTranscription:
        return u"Transkription offen"_qs;
    }
    // Reached only by a value outside the three states. The switch has no default, so a compiler
    // can warn when a new state is added without its text.
    return QString();
}

// Goes with stateText(): a new state needs an entry in both. The two pending colours are fixed,
// while the failure colour follows the page's scheme.
QColor stateColor(PendingVoiceState state)
{
    switch (state) {
    case PendingVoiceState::submitFailed:
        return voicePageScheme().error;
    case PendingVoiceState::pendingSubmit:
        return QColor(0xF5, 0x7C, 0x00); // orange 700
    case PendingVoiceState::pendingTranscription:
        return QColor(0xFF, 0x8F, 0x00); // amber 800
    }
    return voicePageScheme().outline;
}

} // namespace

// toCoordinator is only the starting choice; what counts in the end is the check box at the moment
// of sending.
TranscriptConfirmDialog::TranscriptConfirmDialog(const QString &machine, const QString &agent, bool toCoordinator,
                                                 const QString &transcript, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(u"transcriptConfirmDialog"_qs);
    setWindowTitle(u"Transkript prüfen"_qs);
    setModal(true);
    auto *column = new QVBoxLayout(this);
    auto *title = new QLabel(u"Transkript prüfen"_qs, this);
    QFont titleFont = title->font();
    titleFont.setPixelSize(20);
    title->setFont(titleFont);
    column->addWidget(title);
    column->addWidget(mutedLabel(machine + u" · "_qs + agent, this));

    m_text = new QPlainTextEdit(transcript, this);
    m_text->setObjectName(u"transcriptField"_qs);
    m_text->setPlaceholderText(u"Transkribierter Text"_qs);
    // Keeps the field between about three and ten lines, so a long transcript scrolls instead of
    // stretching the dialog. With a line spacing of 20 pixels that is 72 to 212 pixels.
    const int line = m_text->fontMetrics().lineSpacing();
    m_text->setMinimumHeight(line * 3 + 12);
    m_text->setMaximumHeight(line * 10 + 12);
    m_text->setMinimumWidth(480);
    column->addWidget(m_text);

    m_toCoordinator = new QCheckBox(u"An Coordinator schicken (mit UI-Kontext, HITL)"_qs, this);
    m_toCoordinator->setObjectName(u"toCoordinator"_qs);
    m_toCoordinator->setChecked(toCoordinator);
    column->addWidget(m_toCoordinator);
    m_terminalNote = mutedLabel(u"Standard: direkt in die tmux-Session, wie getippt."_qs, this);
    column->addWidget(m_terminalNote);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *cancel = buttons->addButton(u"Abbrechen"_qs, QDialogButtonBox::RejectRole);
    cancel->setObjectName(u"cancelButton"_qs);
    // Created without a label, because refreshChoice() sets text and icon to fit the chosen
    // target.
    m_send = buttons->addButton(QString(), QDialogButtonBox::AcceptRole);
    m_send->setObjectName(u"confirmSend"_qs);
    m_send->setDefault(true);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // m_result is filled before accept() closes the dialog. Blank text closes it as well but
    // leaves m_result unset, so sending nothing ends without a result, as cancelling does.
    connect(m_send, &QPushButton::clicked, this, [this] {
        const QString text = m_text->toPlainText().trimmed();
        if (!text.isEmpty())
            m_result = TranscriptConfirmResult{text, m_toCoordinator->isChecked()};
        accept();
    });
    column->addWidget(buttons);
    connect(m_toCoordinator, &QCheckBox::toggled, this, &TranscriptConfirmDialog::refreshChoice);
    // The box was checked before toggled was connected, and toggled fires only on a change, so the
    // first label, icon and note have to be set by hand.
    refreshChoice();
    m_text->setFocus();
    m_text->moveCursor(QTextCursor::End);
}

void TranscriptConfirmDialog::refreshChoice()
{
    const bool coordinator = m_toCoordinator->isChecked();
    m_terminalNote->setVisible(!coordinator);
    m_send->setText(coordinator ? u"An Coordinator"_qs : u"An tmux senden"_qs);
    m_send->setIcon(halvo_pluggable_ui::materialQIcon(coordinator ? MaterialIcon("assistant") : MaterialIcon("send")));
}

HALVO_DIALOG_WAY({"transcriptConfirmDialog", "page:pendingVoiceItemsScreen", "send"});
QCoro::Task<std::optional<TranscriptConfirmResult>> showTranscriptConfirmDialog(QWidget *parent, QString agent,
                                                                                 bool toCoordinator, QString machine,
                                                                                 QString transcript)
{
    // Parented to the window rather than the calling widget, so the dialog can outlive the widget
    // that opened it but goes when the window does.
    QPointer<TranscriptConfirmDialog> dialog =
        new TranscriptConfirmDialog(machine, agent, toCoordinator, transcript, parent ? parent->window() : nullptr);
    dialog->open();
    co_await halvo_pluggable_ui::DialogFinished{dialog.data()};
    // Destroyed together with its window, which counts as no confirmation.
    if (!dialog)
        co_return std::nullopt;
    // Copied out before the dialog is given up for deletion.
    const auto result = dialog->confirmed();
    dialog->deleteLater();
    co_return result;
}

// The confirmation is reached through m_confirm, which starts out as
// showTranscriptConfirmDialog(); retrySubmit() calls the member and not the function. The clock is
// kept for the coroutines and has to outlive them.
PendingVoiceItemsScreen::PendingVoiceItemsScreen(halvo_pluggable_ui::ProviderContainer &providers,
                                                 const halvo_base::Clock &clock, QWidget *parent)
    : QWidget(parent)
    , m_providers(providers)
    , m_clock(clock)
    , m_confirm(&showTranscriptConfirmDialog)
{
    setObjectName(u"pendingVoiceItemsScreen"_qs);
    m_page = buildListPage(
        this, u"Stehengebliebene Sprachnachrichten"_qs,
        emptyState(MaterialIcon("check_circle_outline"), u"Keine offenen Voice-Items."_qs,
                   u"Wenn eine Aufnahme nach dem Reden nicht durchgeht, landet sie hier zum Re-Try."_qs, nullptr),
        u"pendingVoiceList"_qs, 0, 0);

    connect(&m_providers.read(pendingVoiceQueueProvider), &PendingVoiceQueueService::changed, this,
            &PendingVoiceItemsScreen::rebuild);
    // Draws what the queue holds now; the signal reports only what changes later.
    rebuild();
    // Once, after the first frame.
    QTimer::singleShot(0, this, [this] { halvo_log::runDetached(autoRetryTransient()); });
}

PendingVoiceItemsScreen::~PendingVoiceItemsScreen() = default;

// Steps of 1024 with one decimal from KB up: 1023 gives "1023B", 1536 gives "1.5KB" and 5242880
// gives "5.0MB". The step is chosen before rounding, so 1048575 still gives "1024.0KB".
QString PendingVoiceItemsScreen::formatBytes(qint64 bytes)
{
    if (bytes < 1024)
        return QString::number(bytes) + u"B"_qs;
    if (bytes < 1024 * 1024)
        return QString::number(double(bytes) / 1024.0, 'f', 1) + u"KB"_qs;
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1) + u"MB"_qs;
}

void PendingVoiceItemsScreen::note(const QString &text, int ms)
{
    halvo_pluggable_ui::MessageBar::show(this, text, std::chrono::milliseconds(ms));
}

void PendingVoiceItemsScreen::setBusy(const QString &id, bool busy)
{
    // A set and not a single flag, so several items can be worked on at once and only their own
    // cards are locked. Removing the id of an item that has left the queue does no harm.
    if (busy)
        m_busy.insert(id);
    else
        m_busy.remove(id);
    // Needed even when the queue has not changed, since the ring and the disabled buttons depend
    // on m_busy.
    rebuild();
}

void PendingVoiceItemsScreen::rebuild()
{
    const QList<PendingVoiceItem> &items = m_providers.read(pendingVoiceQueueProvider).items();
    clearListPage(m_page, items.isEmpty());
    for (qsizetype i = 0; i < items.size(); ++i) {
        // Dividers stand between cards only, none above the first.
        if (i > 0)
            m_page.listLayout->addWidget(divider(m_page.list));
        m_page.listLayout->addWidget(buildCard(items[i], m_page.list));
    }
    m_page.listLayout->addStretch(1);
}

QWidget *PendingVoiceItemsScreen::buildCard(const PendingVoiceItem &item, QWidget *parent)
{
    const auto &s = voicePageScheme();
    // On its way by this screen, by another one or by the automatic retry.
    const bool busy = m_busy.contains(item.id) || m_providers.read(pendingVoiceQueueProvider).isSending(item.id);
    auto *card = new QWidget(parent);
    card->setObjectName(u"voiceItem_"_qs + item.id);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(6);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    auto *mic = new QLabel(card);
    mic->setPixmap(halvo_pluggable_ui::materialQIcon(MaterialIcon("mic"), s.onSurfaceVariant, 20).pixmap(20, 20));
    header->addWidget(mic);
    // The capture time as stored, in UTC.
    header->addWidget(new QLabel(item.capturedAt.toUTC().toString(u"dd.MM. HH:mm"_qs), card));
    header->addWidget(mutedLabel(u"· %1s · %2"_qs.arg(item.recordedDurationMs / 1000).arg(formatBytes(item.audioBytes)),
                                 card));
    header->addStretch(1);
    header->addWidget(chip(stateText(item), stateColor(item.state), card));
    column->addLayout(header);

    // A missing target and an empty one are treated alike. The line appears once machine or agent
    // is known, with "?" for the rest: only an agent "a" gives "Ziel: ? · a · ?". A route alone
    // does not bring it up.
    const QString machine = item.targetMachine.value_or(QString());
    const QString agent = item.targetAgent.value_or(QString());
    if (!machine.isEmpty() || !agent.isEmpty()) {
        auto orUnknown = [](const QString &text) { return text.isEmpty() ? u"?"_qs : text; };
        column->addWidget(mutedLabel(u"Ziel: %1 · %2 · %3"_qs.arg(orUnknown(machine), orUnknown(agent),
                                                                 orUnknown(item.route.value_or(QString()))),
                                     card));
    }

    const QString transcript = item.trimmedTranscript();
    auto *text = new QLabel(card);
    text->setObjectName(u"transcript"_qs);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    if (transcript.isEmpty()) {
        text->setText(u"(noch kein Transkript)"_qs);
        QFont italic = text->font();
        italic.setItalic(true);
        text->setFont(italic);
        QPalette palette = text->palette();
        palette.setColor(QPalette::WindowText, s.outline);
        text->setPalette(palette);
    } else {
        // Only a preview: a transcript of 250 characters shows its first 200 and an ellipsis.
        // Copying and sending use the stored text in full.
        text->setText(transcript.size() > 200 ? transcript.left(200) + u"…"_qs : transcript);
    }
    column->addWidget(text);

    if (!item.submitAttempts.isEmpty()) {
        auto *error = new QLabel(card);
        error->setObjectName(u"lastError"_qs);
        error->setTextFormat(Qt::PlainText);
        error->setWordWrap(true);
        // Only the latest attempt is shown; the earlier ones appear just in the count on the chip.
        // The check above guarantees that there is one.
        const SubmitAttempt &last = item.submitAttempts.constLast();
        const QString full = u"Letzter Fehler: "_qs
                             + (last.words.isEmpty() ? platform::generalFailureWords().german : last.words);
        // At most two lines, cut with an ellipsis.
        error->setText(halvo_pluggable_ui::elideLine(full, error->fontMetrics(), 2 * 460));
        // The label is cut at 920 pixels of text, so the tooltip carries the whole message.
        halvo_pluggable_ui::setPlainToolTip(error, full);
        QPalette palette = error->palette();
        palette.setColor(QPalette::WindowText, s.error);
        error->setPalette(palette);
        column->addWidget(error);
    }

    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    // Copied for the handlers, because the item reference need not outlive this call.
    const QString id = item.id;
    // disabledWhileBusy is false for copying alone, which neither changes nor sends the item and
    // so may run during a send.
    auto addButton = [&](const QString &label, const QString &name, bool disabledWhileBusy, auto run) {
        auto *button = new QPushButton(label, card);
        button->setObjectName(name);
        button->setEnabled(!(disabledWhileBusy && busy));
        connect(button, &QPushButton::clicked, this, run);
        actions->addWidget(button);
    };
    // Either transcribing or sending is offered, not both: sending needs a stored transcript, and
    // retryTranscribe() is what stores it.
    if (!item.transcript) {
        addButton(u"Transkribieren"_qs, u"transcribe"_qs, true,
                  [this, id] { halvo_log::runDetached(retryTranscribe(id)); });
    } else {
        addButton(u"Senden"_qs, u"send"_qs, true, [this, id] { halvo_log::runDetached(retrySubmit(id)); });
    }
    if (!transcript.isEmpty()) {
        // The stored text, neither trimmed nor shortened as on the card.
        const QString full = *item.transcript;
        addButton(u"Kopieren"_qs, u"copy"_qs, false, [this, full] {
            if (auto clipboard = m_providers.read(platformServicesProvider).clipboard)
                clipboard->setText(full);
            note(u"Transkript kopiert."_qs, 2000);
        });
    }
    addButton(u"Verwerfen"_qs, u"discard"_qs, true, [this, id] { halvo_log::runDetached(discard(id)); });
    // The ring has no value because neither transcribing nor sending reports progress here.
    if (busy) {
        auto *ring = new halvo_pluggable_ui::ProgressRing(16, 2.0, card);
        ring->setValue(std::nullopt);
        actions->addWidget(ring);
    }
    actions->addStretch(1);
    column->addLayout(actions);
    return card;
}

QCoro::Task<void> PendingVoiceItemsScreen::discard(QString id)
{
    QPointer<PendingVoiceItemsScreen> self(this);
    // Holds the queue until the removal is done, even if the screen closes meanwhile.
    std::shared_ptr<PendingVoiceQueueService> queue = m_providers.readShared(pendingVoiceQueueProvider);
    // Locks the card during the removal, so that the item cannot be sent or discarded a second
    // time from here.
    setBusy(id, true);
    co_await queue->remove(id);
    if (self)
        setBusy(id, false);
}

QCoro::Task<void> PendingVoiceItemsScreen::retryTranscribe(QString id)
{
    QPointer<PendingVoiceItemsScreen> self(this);
    // What the work needs is fetched before the first wait, because m_providers cannot be reached
    // through this once the screen is gone.
    std::shared_ptr<PendingVoiceQueueService> queue = m_providers.readShared(pendingVoiceQueueProvider);
    std::shared_ptr<ChatVoiceService> voice = m_providers.readShared(chatVoiceServiceProvider);
    std::shared_ptr<platform::Clipboard> clipboard = m_providers.read(platformServicesProvider).clipboard;
    const QString key = m_providers.read(voiceConfigProvider).speechToTextKey();
    // For the same reason the clock is taken as a local reference; m_clock is out of reach after
    // the screen has closed.
    const halvo_base::Clock &clock = m_clock;
    setBusy(id, true);
    try {
        // Tested inside the try block, after the card was marked busy, so a missing key also
        // passes the end of the method, where the mark is taken off. There has been no wait yet,
        // so note() needs no check of self.
        if (key.isEmpty()) {
            note(u"Deepgram-API-Key fehlt in Settings."_qs);
        } else if (const auto audio = co_await queue->readAudio(id); !audio || audio->isEmpty()) {
            if (self)
                note(u"Audio-Datei nicht mehr da — verwerfe das Item."_qs);
            // Without audio the item can never be transcribed, so it leaves the queue whether or
            // not the screen is still open.
            co_await queue->remove(id);
        } else {
            const QString transcript = co_await voice->transcribe(*audio, key);
            // Looked up again after the wait, since the item may have been discarded during the
            // transcription; its text is dropped then. The result is stored even when the screen
            // has closed, so the work is not lost.
            if (const auto item = queue->byId(id)) {
                co_await queue->update(item->copyWith(PendingVoiceState::pendingSubmit, transcript, clock.now().toUTC()));
            }
            if (self) {
                note(transcript.trimmed().isEmpty() ? u"Transkription leer — Audio nochmal anhören?"_qs
                                                    : u"Transkribiert. Du kannst jetzt senden."_qs);
            }
        }
    } catch (...) {
        // Read at the start of the handler, because it takes the exception being handled. When
        // transcribing fails the update is not reached, so the item keeps its state and can be
        // tried again.
        const halvo_log::CaughtError error = halvo_log::CaughtError::current();
        if (self) {
            Json extra = Json::object();
            extra["id"] = id.toStdString();
            halvo_log::runDetached(halvo_log_views::logAndShowError(
                this, clipboard, u"Transkription fehlgeschlagen."_qs, error,
                u"kavra_app.pending_voice_items_screen.retry_transcribe"_qs, std::nullopt, extra));
        }
    }
    if (self)
        setBusy(id, false);
}

HALVO_DIALOG_WAY({"voiceNoteSendAnyway", "anywhere", ""});
QCoro::Task<void> PendingVoiceItemsScreen::retrySubmit(QString id)
{
    QPointer<PendingVoiceItemsScreen> self(this);
    std::shared_ptr<PendingVoiceQueueService> queue = m_providers.readShared(pendingVoiceQueueProvider);
    const auto found = queue->byId(id);
    if (!found)
        co_return;
    // A copy that stays fixed while the dialogs are open; the queue is asked again before sending.
    const PendingVoiceItem item = *found;
    // Checked before the dialog opens, so the user does not confirm a text that is already on its
    // way.
    if (queue->isSending(id)) {
        note(u"Die Notiz wird gerade schon gesendet."_qs);
        co_return;
    }
    // Also secures the access to *item.transcript below, which needs a stored transcript.
    if (item.trimmedTranscript().isEmpty()) {
        note(u"Kein Transkript — erst transkribieren."_qs);
        co_return;
    }
    // An absent machine and an empty one both stand for the coordinator, so targetMachine is read
    // directly only when it holds a name.
    const QString machine = item.targetMachine.value_or(QString()).isEmpty()
                                ? QString::fromLatin1(KavraApiService::kCoordinator)
                                : *item.targetMachine;
    // The agent comes before the machine here, while the dialog's constructor takes the machine
    // first. Both are strings, so swapping them would still compile.
    const auto choice = co_await m_confirm(this, item.targetAgent.value_or(QString()), item.goesToCoordinator(),
                                           machine, *item.transcript);
    // No choice means cancelled or blank text. The screen itself may also have closed behind the
    // dialog, and then nothing is sent.
    if (!choice || !self)
        co_return;
    // Sent by another screen or path while this one was confirmed: not
    // again.
    if (!queue->byId(id)) {
        note(u"Die Notiz ist schon gesendet oder verworfen — nicht noch einmal gesendet."_qs);
        co_return;
    }
    // Into a terminal after a send that may have run: as the terminal's own
    // composer, only once the user says so.
    bool sendAnyway = false;
    // Judged by the item as it stands now and by the target just chosen in the dialog, not by the
    // stored route. The lookup may be dereferenced because the check right above found the item
    // and no wait came between.
    if (needsSendAnyway(*queue->byId(id), choice->toCoordinator)) {
        QPointer<QMessageBox> ask = new QMessageBox(
            QMessageBox::Question, u"Vielleicht schon angekommen"_qs,
            u"Diese Notiz ist vielleicht schon im Terminal angekommen. Sieh im Fenster nach, bevor du sie noch "
            u"einmal sendest."_qs,
            QMessageBox::NoButton, this);
        ask->setObjectName(u"voiceNoteSendAnyway"_qs);
        ask->setTextFormat(Qt::PlainText);
        QPushButton *anyway = ask->addButton(u"Trotzdem senden"_qs, QMessageBox::AcceptRole);
        ask->addButton(u"Abbrechen"_qs, QMessageBox::RejectRole);
        ask->open();
        co_await halvo_pluggable_ui::DialogFinished{ask};
        // Only the one button means yes. Closing the box in another way, or losing it together
        // with the screen, counts as no.
        sendAnyway = ask && ask->clickedButton() == anyway;
        if (ask)
            ask->deleteLater();
        if (!sendAnyway || !self)
            co_return;
    }
    // Held by shared pointer so that a send once started can finish after the screen has closed.
    std::shared_ptr<KavraApiService> api = m_providers.readShared(kavraApiServiceProvider);
    std::shared_ptr<ThreadNotifier> threads = m_providers.readShared(threadProvider);
    std::shared_ptr<platform::Clipboard> clipboard = m_providers.read(platformServicesProvider).clipboard;
    const halvo_base::Clock &clock = m_clock;
    // Marked busy only after both dialogs, so leaving one of them needs no clean-up.
    setBusy(id, true);
    try {
        // The text from the dialog goes along separately, because item still holds the transcript
        // as it was stored.
        const SendAgainResult result = co_await sendPendingVoiceItem(*api, *threads, *queue, item, choice->text,
                                                                     choice->toCoordinator, sendAnyway);
        if (result == SendAgainResult::underway) {
            if (self)
                note(u"Die Notiz wird gerade schon gesendet."_qs);
        } else {
            // Out of the queue already, sent or found taken.
            if (self) {
                note(result == SendAgainResult::alreadyTaken ? u"Schon angekommen — nicht noch einmal gesendet."_qs
                                                             : u"Gesendet."_qs);
            }
        }
    } catch (...) {
        // Kept as a pointer because the failure is used twice: to build the attempt for the log
        // and to show the error.
        const std::exception_ptr failure = std::current_exception();
        // Built only to give the log its status and detail; it is not added to the item here.
        const SubmitAttempt attempt = attemptFromError(failure, clock.now());
        Json extra = Json::object();
        extra["id"] = id.toStdString();
        extra["status"] = attempt.statusCode ? Json(*attempt.statusCode) : Json("");
        extra["stack"] = nullptr;
        halvo_log::ErrorReporter::warn(kItemsLog, u"retry_submit_failed"_qs, u"submit retry threw: "_qs + attempt.detail,
                                       extra);
        // The warning above is logged in any case; the message needs an open screen.
        if (self) {
            Json shown = Json::object();
            shown["id"] = id.toStdString();
            halvo_log::runDetached(halvo_log_views::logAndShowError(
                this, clipboard, u"Voice-Submit fehlgeschlagen."_qs, halvo_log::CaughtError::fromExceptionPtr(failure),
                u"kavra_app.pending_voice_items_screen.retry_submit"_qs, std::nullopt, shown));
        }
    }
    // Takes the mark off after success, failure and a send already underway alike.
    if (self)
        setBusy(id, false);
}

QCoro::Task<void> PendingVoiceItemsScreen::autoRetryTransient()
{
    QPointer<PendingVoiceItemsScreen> self(this);
    std::shared_ptr<PendingVoiceQueueService> queue = m_providers.readShared(pendingVoiceQueueProvider);
    const halvo_base::Clock &clock = m_clock;
    // The items are read only after this wait, during which the screen may already have closed.
    co_await queue->ensureReady();
    if (!self)
        co_return;
    // Ids are collected instead of items, because the queue can change during each send. Every id
    // is looked up again when its turn comes, and notes added later are left out of this pass.
    QStringList ids;
    for (const PendingVoiceItem &item : queue->items())
        ids.append(item.id);
    std::shared_ptr<KavraApiService> api;
    std::shared_ptr<ThreadNotifier> threads;
    for (const QString &id : std::as_const(ids)) {
        // The notes are sent one after another, so closing the screen lets the current send finish
        // and ends the pass before the next one.
        if (!self)
            co_return;
        // The note as it stands now, retried on its own once for the
        // outcome it has: not again at the next opening of a screen.
        const std::optional<PendingVoiceItem> found = queue->byId(id);
        // The test for a missing item has to come first, since the last condition dereferences it.
        // Items in work here or on their way elsewhere are passed over, so a note is not sent
        // twice.
        if (!found || m_busy.contains(id) || queue->isSending(id) || !qualifiesForAutoRetry(*found, clock.now()))
            continue;
        // The services are fetched once, for the first note that qualifies; with nothing to retry
        // they are not asked for.
        if (!api) {
            try {
                api = m_providers.readShared(kavraApiServiceProvider);
                threads = m_providers.readShared(threadProvider);
            } catch (...) {
                break; // no coordinator client: nothing can be sent
            }
        }
        // Claims the note's automatic retry. It comes after the services are in place, so a
        // missing client does not use up that one chance.
        if (!queue->takeAutoRetry(*found))
            continue;
        const PendingVoiceItem item = *found;
        setBusy(item.id, true);
        Json extra = Json::object();
        extra["id"] = item.id.toStdString();
        // The number of the attempt now starting: with two stored attempts this is 3.
        extra["attempt"] = item.submitAttempts.size() + 1;
        // No dialog is involved: the stored transcript goes out as it is, to the item's own
        // target. Each note has its own handler, so one failure does not keep the following notes
        // from their turn.
        try {
            // Sent or found taken, the note leaves the queue; failed, the
            // failure is one more attempt on it.
            const SendAgainResult result =
                co_await sendPendingVoiceItem(*api, *threads, *queue, item, *item.transcript, item.goesToCoordinator());
            // When another path is already sending the note, this pass has achieved nothing and
            // logs no success.
            if (result != SendAgainResult::underway) {
                halvo_log::ErrorReporter::info(kItemsLog, u"auto_retry_ok"_qs,
                                               u"transient 5xx voice-submit auto-retry succeeded"_qs, extra);
            }
        } catch (...) {
            // The user did not ask for this send, so a failure is only logged and no message pops
            // up.
            extra["stack"] = nullptr;
            halvo_log::ErrorReporter::warn(kItemsLog, u"auto_retry_failed"_qs,
                                           u"transient voice-submit auto-retry threw: "_qs
                                               + halvo_log::CaughtError::current().text,
                                           extra);
        }
        if (self)
            setBusy(item.id, false);
    }
    // Also reached when the loop stopped early for lack of a client, but not once the screen is
    // gone. The flag is set before the signal, so a listener that asks it already finds it true.
    if (self) {
        m_autoRetryFinished = true;
        emit autoRetryDone();
    }
}

} // namespace halvo_ai_kavra_app
