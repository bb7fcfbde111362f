/*
 * Shows the dictation, paste and attach controls of a chat, and a separate button whose menu leads
 * to other pages. The state of the voice service decides which composer widgets are visible; a
 * finished recording becomes text for the input bridge, and a failed transcription goes to a retry
 * queue if audio was kept. Two queues of unsent items drive the number painted on the options
 * button. Longer actions are coroutines that can still be running when the widget is gone, so
 * those that touch the composer after a wait check a QPointer first. The page menu is built from
 * one table whose ids tie row widget, action and route together.
 */
#include "halvo_ai_kavra_app/voice/views/chat_voice_composer.h"

#include "halvo_ai_kavra_app/voice/services/chat_voice_service.h"
#include "halvo_ai_kavra_app/coordinator/services/pending_text_submit_queue_service.h"
#include "halvo_ai_kavra_app/voice/services/pending_voice_queue_service.h"
#include "halvo_ai_kavra_app/voice/services/pending_voice_sender.h"
#include "halvo_ai_kavra_app/coordinator/state/core_providers.h"
#include "halvo_ai_kavra_app/coordinator/state/pending_attachments_notifier.h"
#include "halvo_ai_kavra_app/voice/state/voice_providers.h"
#include "halvo_ai_kavra_app/voice/views/pending_text_items_screen.h"
#include "halvo_ai_kavra_app/voice/views/pending_voice_items_screen.h"
#include "halvo_log/models/caught_error.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_log/services/error_reporter.h"
#include "halvo_log_views/views/log_and_show_error.h"
#include "halvo_pluggable_ui/chat/agent_target.h"
#include "halvo_pluggable_ui/chat/chat_image_loader.h"
#include "halvo_pluggable_ui/chat/chat_input_bridge.h"
#include "halvo_pluggable_ui/chat/chat_notifier.h"
#include "halvo_pluggable_ui/chat/chat_providers.h"
#include "halvo_pluggable_ui/core/context_providers.h"
#include "halvo_pluggable_ui/core/current_context.h"
#include "halvo_pluggable_ui/core/page_ways.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/progress_ring.h"
#include "halvo_pluggable_ui/views/kit/theme.h"
#include "halvo_pluggable_ui/views/kit/page_bar.h"
#include "halvo_pluggable_ui/views/shell/shell_style.h"
#include "halvo_base/time/clock.h"
#include "platform/interfaces/clipboard.h"
#include "platform/interfaces/file_dialogs.h"
#include "platform/interfaces/platform_services.h"
#include "halvo_pluggable_ui/views/kit/screen_language.h"

#include <QDateTime>
#include <QEvent>
#include <QFontDatabase>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPainter>
#include <QPointer>
#include <QWidgetAction>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <atomic>

namespace halvo_ai_kavra_app {

using halvo_base::Json;
using halvo_pluggable_ui::ChatAttachment;
using halvo_pluggable_ui::ChatInputBridge;
using halvo_pluggable_ui::MaterialIcon;

namespace {

const QString kComposerLog = QStringLiteral("kavra_app.chat_voice");

// One counter per process for the ids of the files the composer stages.
std::atomic<int> g_attachmentCounter{0};

// A picked file as read off the UI thread.
struct PickedAttachmentFile
{
    // At most one of error and tooLarge is set, and in both cases bytes and mimeType stay empty.
    // The consumer has to test those two before it uses the content.
    QString path;
    QByteArray bytes;
    QString mimeType;
    QString error;        // could not be read
    bool tooLarge = false; // over the limit: not read
};

// Runs on a worker thread, so it must touch neither widgets nor providers. It reports problems in
// the result instead of throwing, with one entry per path in the order given, so one bad file does
// not stop the others from being read.
QList<PickedAttachmentFile> readPickedAttachments(const QStringList &paths, qint64 limit)
{
    const QMimeDatabase mimeTypes;
    QList<PickedAttachmentFile> out;
    for (const QString &path : paths) {
        PickedAttachmentFile picked;
        picked.path = path;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            // The text is taken while the QFile still exists; it is the only thing that later
            // tells an unreadable file from an empty one.
            picked.error = file.errorString();
        } else if (file.size() > limit) {
            // The size is checked before reading, so a huge file is turned away without being
            // loaded into memory.
            picked.tooLarge = true;
        } else {
            // A file that grows while it is read is still cut at the limit.
            picked.bytes = file.read(limit + 1);
            // The one byte asked for beyond the limit is what reveals an overrun. With a limit of
            // 10, a file of 10 bytes yields 10 and passes, while one that has grown to 15 yields
            // 11 and is refused.
            picked.tooLarge = picked.bytes.size() > limit;
            if (picked.tooLarge)
                picked.bytes.clear();
            // By name first, then by content: a file of unknown type is
            // "application/octet-stream", never taken for a photo.
            else
                picked.mimeType = mimeTypes.mimeTypeForFileNameAndData(path, picked.bytes).name();
        }
        out.append(std::move(picked));
    }
    return out;
}

// Adds "en" to the end of the phrase for every count but 1, so it fits only phrases whose last
// word forms its plural that way: 1 gives "1 offene Sprachnachricht", 2 gives "2 offene
// Sprachnachrichten", and 0 also takes the plural.
QString plural(int count, const QString &singular)
{
    return QString::number(count) + u' ' + singular + (count == 1 ? QString() : u"en"_qs);
}

// The stack trace is not kept for C++ exceptions; the error's text stands in.
std::optional<QString> noStack()
{
    return std::nullopt;
}

} // namespace

// The last string repeats the object names that the constructor gives to the options button and
// its action, joined by ">". A rename there has to be made here too.
HALVO_PAGE_WAY({"pendingTextItemsScreen", "goals", "inputOptions>pendingTexts"});
HALVO_PAGE_WAY({"pendingVoiceItemsScreen", "goals", "inputOptions>pendingVoiceNotes"});
// Creates all widgets and actions first, then connects the services, and only then calls the two
// refresh methods, which use those members without null checks. The host is moved into m_host, so
// the body must read m_host and not the emptied parameter.
ChatVoiceComposer::ChatVoiceComposer(halvo_pluggable_ui::ProviderContainer &providers, VoiceComposerHost host,
                                     QWidget *parent)
    : QWidget(parent)
    , m_providers(providers)
    , m_host(std::move(host))
{
    setObjectName(u"chatVoiceComposer"_qs);
    const auto &s = halvo_pluggable_ui::shellScheme();
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);

    m_stopButton = halvo_pluggable_ui::makeIconButton(u"dictationStop"_qs, MaterialIcon("stop_circle"),
                                                      halvo_pluggable_ui::inScreenLanguage(this, u"Stoppen und senden"_qs, u"Stop & send"_qs), s.onErrorContainer, 22, this);
    m_stopButton->setAutoRaise(false);
    m_stopButton->setStyleSheet(u"QToolButton#dictationStop { background-color: %1; border-radius: 16px; "
                                "border: none; padding: 4px; }"_qs.arg(s.errorContainer.name()));
    // The click handler cannot wait for a coroutine, so the task is started detached and the UI
    // stays responsive while the recording is transcribed.
    connect(m_stopButton, &QToolButton::clicked, this, [this] { halvo_log::runDetached(stopDictation()); });
    row->addWidget(m_stopButton);

    m_menuButton = new PendingCountBadge(this);
    m_menuButton->setObjectName(u"inputOptions"_qs);
    m_menuButton->setAutoRaise(true);
    m_menuButton->setIcon(halvo_pluggable_ui::materialQIcon(MaterialIcon("add_circle_outline"), s.primary, 22));
    m_menuButton->setIconSize(QSize(22, 22));
    m_menu = new QMenu(m_menuButton);
    m_menu->setObjectName(u"inputOptionsMenu"_qs);
    // What waits to be sent again opens from the top of the menu.
    m_pendingText = m_menu->addAction(halvo_pluggable_ui::materialQIcon(MaterialIcon("outgoing_mail"), s.error),
                                      QString());
    m_pendingText->setObjectName(u"pendingTexts"_qs);
    connect(m_pendingText, &QAction::triggered, this,
            [this] { halvo_pluggable_ui::pushPage(this, new PendingTextItemsScreen(m_providers)); });
    m_pendingVoice = m_menu->addAction(halvo_pluggable_ui::materialQIcon(MaterialIcon("mic"), s.error), QString());
    m_pendingVoice->setObjectName(u"pendingVoiceNotes"_qs);
    connect(m_pendingVoice, &QAction::triggered, this, [this] {
        halvo_pluggable_ui::pushPage(this, new PendingVoiceItemsScreen(m_providers, halvo_base::SystemClock::instance()));
    });
    // Kept as a member because it must disappear together with the two pending actions, or the
    // menu would open with a stray line on top.
    m_pendingSeparator = m_menu->addSeparator();
    // Passing this as the context object ties each connection to the composer, so no choice runs
    // after it has been destroyed. The object name is set apart from the label, which leaves the
    // label free to change.
    auto addChoice = [this](MaterialIcon icon, const QString &label, const QString &name, auto run) {
        QAction *action = m_menu->addAction(halvo_pluggable_ui::materialQIcon(icon), label);
        action->setObjectName(name);
        connect(action, &QAction::triggered, this, run);
    };
    addChoice(MaterialIcon("mic"), u"Diktieren"_qs, u"dictate"_qs, [this] { halvo_log::runDetached(startDictation()); });
    // Optional host features are decided once, here. A callback that is not set leaves out its
    // entry, so the lambda can call it without a test.
    if (m_host.openDrivingMode)
        addChoice(MaterialIcon("directions_car"), u"Autofahr-Modus"_qs, u"drivingMode"_qs, [this] { m_host.openDrivingMode(); });
    // The order matters: hasRoute is tested for being set before it is called. The entry appears
    // only if the host can navigate and also knows the route.
    if (m_host.navigate && m_host.hasRoute && m_host.hasRoute(u"/kavra-voice"_qs)) {
        addChoice(MaterialIcon("graphic_eq"), u"Live Voice Chat"_qs, u"liveVoice"_qs,
                  [this] { m_host.navigate(u"/kavra-voice"_qs); });
    }
    addChoice(MaterialIcon("content_paste"), u"Aus Zwischenablage"_qs, u"paste"_qs,
              [this] { halvo_log::runDetached(pasteClipboard()); });
    addChoice(MaterialIcon("attach_file"), u"Datei anhängen"_qs, u"attach"_qs,
              [this] { halvo_log::runDetached(pickFiles()); });
    // Opens the menu upwards: the offset puts its lower edge at the top of the button. With a size
    // hint of 200 pixels the menu starts 200 above the button. The hint is asked for at each click
    // because the pending entries come and go.
    connect(m_menuButton, &QToolButton::clicked, this,
            [this] { m_menu->popup(m_menuButton->mapToGlobal(QPoint(0, -m_menu->sizeHint().height()))); });
    row->addWidget(m_menuButton);

    m_busy = new halvo_pluggable_ui::ProgressRing(16, 2.0, this);
    m_busy->setObjectName(u"dictationBusy"_qs);
    m_busy->setColor(s.primary);
    m_busy->setValue(std::nullopt);
    row->addWidget(m_busy);

    m_elapsed = new QLabel(this);
    m_elapsed->setObjectName(u"dictationElapsed"_qs);
    // Digits of equal width keep the label from jittering while the time counts up.
    QFont figures = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    figures.setPixelSize(12);
    m_elapsed->setFont(figures);
    row->addWidget(m_elapsed);

    ChatVoiceService &voice = m_providers.read(chatVoiceServiceProvider);
    // State and elapsed time share one slot, since refresh() derives everything from the service
    // and keeps nothing between calls.
    connect(&voice, &ChatVoiceService::stateChanged, this, &ChatVoiceComposer::refresh);
    connect(&voice, &ChatVoiceService::elapsedChanged, this, &ChatVoiceComposer::refresh);
    connect(&m_providers.read(pendingVoiceQueueProvider), &PendingVoiceQueueService::changed, this,
            &ChatVoiceComposer::refreshBadges);
    // Reading the provider can throw when there is no text queue. Catching it here lets the rest
    // of the composer work; refreshBadges() guards the same read again.
    try {
        connect(&m_providers.read(pendingTextSubmitQueueProvider), &PendingTextSubmitQueueService::changed, this,
                &ChatVoiceComposer::refreshBadges);
    } catch (...) {
        // Without a text queue the text badge stays hidden.
    }
    // The signals report later changes only, so the first display has to be set by hand. A
    // recording already running when the composer is created is shown this way too.
    refresh();
    refreshBadges();
}

ChatVoiceComposer::~ChatVoiceComposer() = default;

// Whole seconds are cut off, not rounded: 65400 ms gives 65 seconds and "1:05". Negative input
// counts as "0:00", and minutes run on past the hour, so 3600000 ms gives "60:00".
QString ChatVoiceComposer::formatElapsed(qint64 ms)
{
    const qint64 seconds = std::max<qint64>(0, ms / 1000);
    return u"%1:%2"_qs.arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString ChatVoiceComposer::voiceBadgeTooltip(int count)
{
    return plural(count, u"offene Sprachnachricht"_qs);
}

QString ChatVoiceComposer::textBadgeTooltip(int count)
{
    return plural(count, u"nicht gesendete Nachricht"_qs);
}

// The stop button and elapsed time replace the options button while recording. During an upload
// the options button is back beside the busy ring, which is why startDictation() has to check the
// state itself.
void ChatVoiceComposer::refresh()
{
    const ChatVoiceService &voice = m_providers.read(chatVoiceServiceProvider);
    const bool recording = voice.state() == ChatVoiceState::recording;
    m_stopButton->setVisible(recording);
    m_menuButton->setVisible(!recording);
    m_busy->setVisible(voice.state() == ChatVoiceState::uploading);
    m_elapsed->setVisible(recording);
    m_elapsed->setText(formatElapsed(voice.elapsedMs()));
}

// Recounts both queues on any change, so the badge cannot drift from their contents. One unsent
// text and two voice notes give a badge of 3 and the tooltip "Eingabe-Optionen · 1 nicht gesendete
// Nachricht, 2 offene Sprachnachrichten".
void ChatVoiceComposer::refreshBadges()
{
    const int voices = int(m_providers.read(pendingVoiceQueueProvider).items().size());
    int texts = 0;
    // If the read throws, texts stays 0 and the code below hides the text entry as for an empty
    // queue.
    try {
        texts = int(m_providers.read(pendingTextSubmitQueueProvider).items().size());
    } catch (...) {
    }
    m_pendingVoice->setText(voices > 0 ? voiceBadgeTooltip(voices) : QString());
    m_pendingVoice->setVisible(voices > 0);
    m_pendingText->setText(texts > 0 ? textBadgeTooltip(texts) : QString());
    m_pendingText->setVisible(texts > 0);
    m_pendingSeparator->setVisible(voices + texts > 0);
    QStringList waiting;
    // Relies on the visibility and labels set just above, so it must come after them. The order of
    // this list is the order in the tooltip.
    for (const QAction *pending : {m_pendingText, m_pendingVoice}) {
        if (pending->isVisible())
            waiting << pending->text();
    }
    m_menuButton->setCount(voices + texts);
    m_menuButton->setToolTip(waiting.isEmpty() ? u"Eingabe-Optionen"_qs
                                               : u"Eingabe-Optionen · "_qs + waiting.join(u", "_qs));
    m_menuButton->setAccessibleName(m_menuButton->toolTip());
}

HALVO_DIALOG_WAY({"composerInfo", "anywhere", ""});
// Does not block: open() returns at once and the calling coroutine goes on while the box is shown.
// The box deletes itself when closed, so no caller keeps a pointer to it. It needs a living
// composer, because window() is its parent.
void ChatVoiceComposer::showInfo(const QString &text)
{
    auto *box = new QMessageBox(QMessageBox::NoIcon, QString(), QString(), QMessageBox::Ok, window());
    box->setObjectName(u"composerInfo"_qs);
    // File names and server answers: shown as they are.
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

// Checks the preconditions before the microphone is used: not already busy, a key present, a
// speech service configured. Each missing setting ends with its own message.
QCoro::Task<void> ChatVoiceComposer::startDictation()
{
    QPointer<ChatVoiceComposer> self(this);
    ChatVoiceService &voice = m_providers.read(chatVoiceServiceProvider);
    // A second start must not disturb a recording that is running or still being uploaded.
    if (voice.state() == ChatVoiceState::recording || voice.state() == ChatVoiceState::uploading)
        co_return;
    const QString key = m_providers.read(voiceConfigProvider).speechToTextKey();
    if (key.isEmpty()) {
        showInfo(u"Bitte Deepgram-API-Key in Settings setzen."_qs);
        co_return;
    }
    if (!voice.speechToTextConfigured()) {
        showInfo(u"Kein Spracherkennungsdienst in den Installationseinstellungen eingetragen."_qs);
        co_return;
    }
    // C++ forbids co_await inside a catch handler, so the error is stored here and shown after the
    // block.
    std::optional<halvo_log::CaughtError> failed;
    try {
        co_await voice.start();
    } catch (...) {
        failed = halvo_log::CaughtError::current();
    }
    if (failed) {
        if (self) {
            co_await halvo_log_views::logAndShowError(this, m_providers.read(platformServicesProvider).clipboard,
                                                      u"Aufnahme konnte nicht starten."_qs, *failed,
                                                      u"kavra_app.chat_voice.start_failed"_qs);
        }
        co_return;
    }
    // A missing microphone is not reported as an exception, so it needs its own check after a
    // start that did not throw.
    if (self && voice.microphoneMissing())
        showInfo(u"Kein Mikrofon gefunden — Diktieren ist auf diesem Gerät nicht möglich."_qs);
}

// Collects key, context, session and shared services before the first wait. After it the composer
// may be gone or the user may have switched chats, and the recording must still go where it was
// made. Only the dialogs depend on self; saving for a retry does not.
QCoro::Task<void> ChatVoiceComposer::stopDictation()
{
    QPointer<ChatVoiceComposer> self(this);
    ChatVoiceService &voice = m_providers.read(chatVoiceServiceProvider);
    std::shared_ptr<PendingVoiceQueueService> queue = m_providers.readShared(pendingVoiceQueueProvider);
    const QString key = m_providers.read(voiceConfigProvider).speechToTextKey();
    const Json context = m_providers.read(halvo_pluggable_ui::currentContextProvider).state().toJson();
    const QString sessionKey = m_providers.read(halvo_pluggable_ui::chatProvider).state().sessionKey;
    std::shared_ptr<platform::Clipboard> clipboard = m_providers.read(platformServicesProvider).clipboard;

    QString transcript;
    // The exception itself is kept, not just its text, because attemptFromError() classifies the
    // failure from it. It also carries the error out of the handler, where waiting is not allowed.
    std::exception_ptr failure;
    try {
        transcript = co_await voice.stopAndTranscribe(key);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const halvo_log::CaughtError error = halvo_log::CaughtError::fromExceptionPtr(failure);
        Json extra = Json::object();
        extra["error_type"] = error.type.toStdString();
        extra["error"] = error.text.toStdString();
        extra["stack"] = nullptr;
        // Logged before it is known whether audio exists, so a lost recording leaves a trace as
        // well, even with no composer left to show a dialog.
        halvo_log::ErrorReporter::warn(kComposerLog, u"transcribe_failed"_qs,
                                       u"stopAndTranscribe threw — enqueueing for retry"_qs, extra);
        const std::optional<QByteArray> audio = voice.lastBytes();
        // Absent and empty audio are treated alike: there is nothing to retry, so the user is told
        // that the recording is lost instead of an empty item being queued.
        if (audio && !audio->isEmpty()) {
            SubmitAttempt attempt = attemptFromError(failure, QDateTime::currentDateTimeUtc());
            attempt.detail = u"Transcription stage: "_qs + error.text;
            // It failed before anything went to the coordinator.
            attempt.outcomeUnknown = false;
            // The note goes where this chat goes, so that it can be sent again.
            const auto target = halvo_pluggable_ui::agentTargetFor(sessionKey);
            PendingVoiceTargets targets{target.machine, target.tmuxSendTarget(), target.tmuxSendTarget(),
                                        QString::fromLatin1(PendingVoiceItem::kCoordinatorRoute)};
            // No test of self before this on purpose: it uses only locals and the service, so the
            // note is saved even if the chat was closed meanwhile.
            co_await queue->enqueue(attempt, *audio, voice.lastDurationMs(), context, targets);
            if (self)
                showInfo(u"Aufnahme gespeichert — Transkription wird später aus der Queue gemacht."_qs);
        } else if (self) {
            co_await halvo_log_views::logAndShowError(this, clipboard, u"Aufnahme verloren."_qs, error,
                                                      u"kavra_app.chat_voice.transcribe_lost"_qs, noStack());
        }
        co_return;
    }
    if (!self)
        co_return;
    // Trimming is for the test only. A result such as " \n" counts as no speech, while real text
    // is passed on with its spacing unchanged.
    if (transcript.trimmed().isEmpty()) {
        showInfo(u"Keine Sprache erkannt."_qs);
        co_return;
    }
    // The transcript is offered to the input for the user to edit, whereas pasteClipboard() sends
    // its text directly. The clipboard is the fallback when no input accepts it.
    if (!ChatInputBridge::instance().appendText(transcript)) {
        if (clipboard)
            clipboard->setText(transcript);
        showInfo(u"Kein Eingabefeld aktiv — Transkript in die Zwischenablage kopiert."_qs);
    }
}

// Sends the trimmed text as a chat message at once, without passing through the input. Blank text
// and a missing clipboard both end in the same message. Nothing of the composer is used after the
// wait, so no QPointer is needed.
QCoro::Task<void> ChatVoiceComposer::pasteClipboard()
{
    std::shared_ptr<platform::Clipboard> clipboard = m_providers.read(platformServicesProvider).clipboard;
    const QString text = clipboard ? clipboard->text().trimmed() : QString();
    if (text.isEmpty()) {
        showInfo(u"Zwischenablage leer."_qs);
        co_return;
    }
    co_await m_providers.read(halvo_pluggable_ui::chatProvider).sendUserMessage(text);
}

HALVO_DIALOG_WAY({"fileDialog", "goals", "inputOptions>attach"});
// Goes from the dialog to a read on a worker and back to staging in the pending attachments. An
// empty selection without an error passes through and changes nothing. The shared pointers are
// copied first, so they stay valid across both waits.
QCoro::Task<void> ChatVoiceComposer::pickFiles()
{
    QPointer<ChatVoiceComposer> self(this);
    const platform::PlatformServices &services = m_providers.read(platformServicesProvider);
    std::shared_ptr<platform::FileDialogs> dialogs = services.fileDialogs;
    std::shared_ptr<platform::Clipboard> clipboard = services.clipboard;
    std::shared_ptr<PendingAttachmentsNotifier> pending = m_providers.readShared(pendingAttachmentsProvider);
    std::optional<halvo_log::CaughtError> failed;
    try {
        platform::OpenFileRequest request;
        request.title = u"Datei anhängen"_qs;
        request.multiple = true;
        const platform::OpenFileResult result = co_await dialogs->openFiles(this, request);
        // Turns an error returned by the dialog into an exception, so that it ends in the same
        // handler and the same message as an unreadable file.
        if (result.error)
            throw std::runtime_error(result.error->toStdString());
        QStringList paths;
        for (const platform::PickedFile &picked : result.files)
            paths.append(picked.path.value_or(QString()));
        // Read on a worker, each file at most as large as an image the chat loads.
        const qint64 limit = halvo_pluggable_ui::ChatImageLoader::maxBodyBytes;
        const QList<PickedAttachmentFile> files = co_await QtConcurrent::run(readPickedAttachments, paths, limit);
        // The composer may have been closed during the dialog or the read; then nothing is staged.
        if (!self)
            co_return;
        QStringList refused;
        for (const PickedAttachmentFile &picked : files) {
            // An unreadable file ends the whole loop, while one that is too large is only skipped
            // and named at the end. Files before the unreadable one are already staged and stay
            // so.
            if (!picked.error.isEmpty())
                throw std::runtime_error((u"cannot read "_qs + picked.path + u": "_qs + picked.error).toStdString());
            if (picked.tooLarge) {
                refused.append(picked.path.section(u'/', -1));
                continue;
            }
            const int counter = ++g_attachmentCounter;
            ChatAttachment attachment;
            // Several files are often staged within the same millisecond and then share the time
            // part; the counter keeps their ids apart, as in "att_1700000000000000_1" and
            // "att_1700000000000000_2".
            attachment.id = u"att_%1_%2"_qs.arg(QDateTime::currentMSecsSinceEpoch() * 1000).arg(counter);
            attachment.name = picked.path.section(u'/', -1);
            attachment.mimeType = picked.mimeType;
            attachment.size = picked.bytes.size();
            attachment.localPath = picked.path;
            attachment.bytes = picked.bytes;
            pending->add(attachment);
        }
        if (!refused.isEmpty()) {
            // Shifting by 20 turns bytes into whole MiB, rounded down: 10485760 becomes 10.
            showInfo(u"Nicht angehängt, größer als %1 MiB: %2"_qs.arg(limit >> 20).arg(refused.join(u", "_qs)));
        }
    } catch (...) {
        failed = halvo_log::CaughtError::current();
    }
    if (failed && self) {
        co_await halvo_log_views::logAndShowError(this, clipboard, u"Datei konnte nicht ausgewählt werden."_qs,
                                                  *failed, u"kavra_app.chat_attach.file_pick_failed"_qs);
    }
}

void PendingCountBadge::setCount(int count)
{
    m_count = count;
    update();
}

// Lets the normal button paint first, then draws the count over its top right corner. Zero or less
// leaves the plain button.
void PendingCountBadge::paintEvent(QPaintEvent *event)
{
    QToolButton::paintEvent(event);
    if (m_count <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font = this->font();
    font.setPixelSize(9);
    font.setBold(true);
    painter.setFont(font);
    const QString text = QString::number(m_count);
    // Three pixels of room on each side of the digits, but never narrower than the height of 14. A
    // 5 pixel digit needs 11 and gets 14, a full circle with the radius of 7; 12 pixels of digits
    // give a pill 18 wide.
    const int w = std::max(14, QFontMetrics(font).horizontalAdvance(text) + 6);
    const QRect pill(width() - w, 0, w, 14);
    painter.setPen(Qt::NoPen);
    painter.setBrush(halvo_pluggable_ui::shellScheme().error);
    painter.drawRoundedRect(pill, 7, 7);
    painter.setPen(Qt::white);
    painter.drawText(pill, Qt::AlignCenter, text);
}

namespace {

struct MenuRow
{
    // Must be unique and fit for a style sheet selector: it names the row widget and the action,
    // and choose() looks the row up by it.
    const char *id;
    MaterialIcon icon;
    const char *title;
    const char *subtitle;
    const char *route; // null: the driving mode
};

const MenuRow kMenuRows[] = {
    {"agent-vault", MaterialIcon("shield"), "Agent Vault", "Pending approvals + secrets", "/pwd-agent-vault"},
    {"requests", MaterialIcon("inbox"), "Requests", "Worker outbox + operator attention", "/attention-inbox"},
    {"agents", MaterialIcon("dns"), "Agents", "Active workers per machine", "/kavra-machines"},
    {"previews", MaterialIcon("preview"), "Previews", "preview-pool live URLs", "/previews"},
    {"vaults", MaterialIcon("lock"), "Vaults", "Password vault entries", "/pwd-vaults"},
    {"driving", MaterialIcon("directions_car"), "Autofahr-Modus", "Voice-only Drive Mode", nullptr},
};

// One dense row of the menu: icon, title and subtitle, 48 pixels high.
QWidget *menuRowWidget(const MenuRow &row, QWidget *parent)
{
    const auto &s = halvo_pluggable_ui::shellScheme();
    auto *widget = new QWidget(parent);
    widget->setObjectName(u"menuRow_"_qs + QLatin1String(row.id));
    widget->setFixedHeight(48);
    widget->setMinimumWidth(260);
    widget->setAttribute(Qt::WA_Hover);
    // The selector names this one widget, so the hover colour does not spread to the labels inside
    // it.
    widget->setStyleSheet(u"QWidget#menuRow_%1:hover { background-color: %2; }"_qs.arg(QLatin1String(row.id),
                                                                                      s.surfaceContainerHigh.name()));
    auto *line = new QHBoxLayout(widget);
    line->setContentsMargins(16, 4, 16, 4);
    line->setSpacing(16);
    auto *icon = new QLabel(widget);
    icon->setPixmap(halvo_pluggable_ui::materialQIcon(row.icon, s.onSurfaceVariant, 22).pixmap(22, 22));
    line->addWidget(icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *title = new QLabel(QString::fromUtf8(row.title), widget);
    auto *subtitle = new QLabel(QString::fromUtf8(row.subtitle), widget);
    QFont small = subtitle->font();
    small.setPixelSize(11);
    subtitle->setFont(small);
    QPalette muted = subtitle->palette();
    muted.setColor(QPalette::WindowText, s.onSurfaceVariant);
    subtitle->setPalette(muted);
    texts->addWidget(title);
    texts->addWidget(subtitle);
    line->addLayout(texts, 1);
    return widget;
}

} // namespace

// Builds one action per table row, in table order. Wrapping a widget in each action allows two
// lines of text per entry, but then the clicks on it have to be caught by eventFilter().
KavraMenuButton::KavraMenuButton(VoiceComposerHost host, QWidget *parent)
    : QToolButton(parent)
    , m_host(std::move(host))
{
    setObjectName(u"kavraMenuButton"_qs);
    setIcon(halvo_pluggable_ui::materialQIcon(MaterialIcon("apps"), {}, 24));
    setIconSize(QSize(24, 24));
    setAutoRaise(true);
    setToolTip(u"Menü"_qs);
    setAccessibleName(u"Menü"_qs);
    m_menu = new QMenu(this);
    m_menu->setObjectName(u"kavraMenu"_qs);
    for (const MenuRow &row : kMenuRows) {
        // A row without a route is useful only with a driving mode callback, so it is left out if
        // the host has none; rowIds() then does not list it either.
        if (!row.route && !m_host.openDrivingMode)
            continue;
        auto *action = new QWidgetAction(m_menu);
        action->setObjectName(QLatin1String(row.id));
        // The action takes ownership of the row widget, so it is freed together with the menu.
        action->setDefaultWidget(menuRowWidget(row, m_menu));
        const QString id = QLatin1String(row.id);
        // The id is captured by value because the loop variable is gone when the signal fires.
        // This path and eventFilter() both end in choose().
        connect(action, &QAction::triggered, this, [this, id] { choose(id); });
        m_menu->addAction(action);
    }
    // Row widgets take the click themselves; hand it to the action.
    for (QAction *action : m_menu->actions()) {
        if (auto *widgetAction = qobject_cast<QWidgetAction *>(action))
            widgetAction->defaultWidget()->installEventFilter(this);
    }
    setMenu(m_menu);
    setPopupMode(QToolButton::InstantPopup);
}

QStringList KavraMenuButton::rowIds() const
{
    QStringList ids;
    for (const QAction *action : m_menu->actions())
        ids.append(action->objectName());
    return ids;
}

// Closes the menu first, since a click caught by the filter does not do so by itself, and then
// acts on the row with this id. An unknown id only closes the menu. The callbacks are tested again
// before each call.
void KavraMenuButton::choose(const QString &id)
{
    m_menu->hide();
    for (const MenuRow &row : kMenuRows) {
        if (id != QLatin1String(row.id))
            continue;
        if (row.route) {
            if (m_host.navigate)
                m_host.navigate(QString::fromLatin1(row.route));
        } else if (m_host.openDrivingMode) {
            m_host.openDrivingMode();
        }
    }
}

// Recovers the id from the widget's name by cutting the 8 characters of "menuRow_":
// "menuRow_agents" gives "agents". The prefix here and the one in menuRowWidget() must stay the
// same. The event is not swallowed but handed on to the base class.
bool KavraMenuButton::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        const QString name = watched->objectName();
        if (name.startsWith(u"menuRow_"))
            choose(name.mid(8));
    }
    return QToolButton::eventFilter(watched, event);
}

} // namespace halvo_ai_kavra_app
