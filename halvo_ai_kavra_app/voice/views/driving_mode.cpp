/*
 * Runs a chat by voice with large buttons, in two forms: an overlay that reads chat messages aloud
 * and sends dictation as chat messages, and a screen that sends dictation to a coordinator or a
 * terminal window and speaks the progress, results and questions of the threads. Both take
 * recorder, speech output and wake lock from the provider container and hold the lock from
 * constructor to destructor. Buttons start detached coroutines, which test a QPointer after a wait
 * before they touch the page again, since it may have been closed meanwhile. The screen derives
 * its whole display in refresh().
 */
#include "halvo_ai_kavra_app/voice/views/driving_mode.h"
#include "halvo_pluggable_ui/core/page_ways.h"
#include "platform/net/failure_words.h"

#include "halvo_ai_kavra_app/coordinator/models/voice_thread.h"
#include "halvo_ai_kavra_app/voice/services/chat_voice_service.h"
#include "halvo_ai_kavra_app/coordinator/services/kavra_api_service.h"
#include "halvo_ai_kavra_app/coordinator/services/transcript_history_service.h"
#include "halvo_ai_kavra_app/coordinator/state/core_providers.h"
#include "halvo_ai_kavra_app/voice/state/driving_speech.h"
#include "halvo_ai_kavra_app/coordinator/state/thread_notifier.h"
#include "halvo_ai_kavra_app/voice/state/voice_providers.h"
#include "halvo_ai_kavra_app/voice/views/transcript_history_sheet.h"
#include "halvo_log/models/caught_error.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_log/services/error_reporter.h"
#include "halvo_log_views/views/log_and_show_error.h"
#include "halvo_pluggable_ui/chat/chat_input_bridge.h"
#include "halvo_pluggable_ui/chat/chat_notifier.h"
#include "halvo_pluggable_ui/chat/chat_providers.h"
#include "halvo_pluggable_ui/core/context_providers.h"
#include "halvo_pluggable_ui/core/current_context.h"
#include "halvo_pluggable_ui/core/material_icons.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/kit/progress_ring.h"
#include "halvo_pluggable_ui/views/kit/readable_measure.h"
#include "halvo_pluggable_ui/views/kit/submit_guard.h"
#include "halvo_pluggable_ui/views/kit/theme.h"
#include "halvo_pluggable_ui/views/shell/pluggable_app.h"
#include "platform/interfaces/platform_services.h"
#include "platform/interfaces/screen_wake_lock.h"
#include "platform/interfaces/text_to_speech.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace halvo_ai_kavra_app {

using halvo_base::Json;
using halvo_pluggable_ui::MaterialIcon;

namespace {

const QString kOverlaySource = QStringLiteral("kavra_app.driving_overlay");
const QString kScreenSource = QStringLiteral("kavra_app.driving");
const QString kReady = QStringLiteral("Bereit.");
const QString kWakeReason = QStringLiteral("Autofahr-Modus");

// The key is asked for anew at each call, so one entered while the page is open counts at the next
// press. An unset getter gives an empty string, which the callers treat as "no dictation
// possible".
QString speechKey(halvo_pluggable_ui::ProviderContainer &providers)
{
    const auto &config = providers.read(voiceConfigProvider);
    return config.speechToTextKey ? config.speechToTextKey() : QString();
}

// Appends the car icon and the title to `row`; both labels belong to `parent`. The title is
// returned because the screen keeps it in a field, while the overlay drops it.
QLabel *carTitle(const QString &text, const QColor &color, QWidget *parent, QHBoxLayout *row)
{
    auto *icon = new QLabel(halvo_pluggable_ui::materialIconText(MaterialIcon("directions_car")), parent);
    icon->setFont(halvo_pluggable_ui::materialIconFont(32));
    icon->setStyleSheet(u"color: %1;"_qs.arg(color.name()));
    row->addWidget(icon);
    auto *title = new QLabel(text, parent);
    title->setObjectName(u"drivingTitle"_qs);
    QFont font = title->font();
    font.setPixelSize(24);
    font.setBold(true);
    title->setFont(font);
    title->setStyleSheet(u"color: %1;"_qs.arg(color.name()));
    row->addWidget(title);
    return title;
}

// Shows a status text; its leading speaker or microphone sign is drawn from
// the icon font, which every desktop has, unlike a colour emoji font.
void showStatus(QLabel *label, const QString &status)
{
    struct Sign
    {
        QString prefix;
        MaterialIcon icon;
    };
    const Sign signs[] = {{u"🔊"_qs, MaterialIcon("volume_up")}, {u"🎙️"_qs, MaterialIcon("mic")}};
    for (const Sign &sign : signs) {
        if (!status.startsWith(sign.prefix))
            continue;
        const QFont iconFont = halvo_pluggable_ui::materialIconFont(label->font().pixelSize() > 0
                                                                        ? label->font().pixelSize() + 2
                                                                        : 16);
        // Rich text is needed for the font change inside one label, so the rest of the status,
        // which may quote a chat message, has to be escaped or a "<" in it would be read as
        // markup. The arg() call with three strings fills all places in one pass, so a "%1" inside
        // a message stays as it is. font-style:normal keeps the sign upright in the screen's
        // italic label.
        label->setTextFormat(Qt::RichText);
        label->setText(u"<span style=\"font-family:'%1'; font-style:normal;\">%2</span>%3"_qs.arg(
            iconFont.family(), halvo_pluggable_ui::materialIconText(sign.icon),
            status.mid(sign.prefix.size()).toHtmlEscaped()));
        return;
    }
    // The format has to be set back: the label may still be in rich text from an earlier status
    // with a sign, and would then read this text as markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(status);
}

} // namespace

// --- DrivingBigButton --------------------------------------------------------

DrivingBigButton::DrivingBigButton(const QString &objectName, MaterialIcon icon, const QString &label, QWidget *parent)
    : QPushButton(label, parent)
    , m_icon(halvo_pluggable_ui::materialQIcon(icon, Qt::white, 40))
{
    setObjectName(objectName);
    setAccessibleName(label);
    setFixedHeight(120);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setIcon(m_icon);
    setIconSize(QSize(40, 40));
    setCursor(Qt::PointingHandCursor);
    QFont font = this->font();
    font.setPixelSize(26);
    font.setBold(true);
    setFont(font);
    m_spinner = new halvo_pluggable_ui::ProgressRing(32, 3.0, this);
    m_spinner->setColor(Qt::white);
    m_spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_spinner->hide();
}

void DrivingBigButton::setColor(const QColor &color)
{
    m_color = color;
    restyle();
}

// Swaps the icon for the spinner and back; the icon given to the constructor is kept in m_icon for
// that. The button still takes presses while busy, so a caller that wants none must also disable
// it, as refresh() of the screen does.
void DrivingBigButton::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    setIcon(busy ? QIcon() : m_icon);
    m_spinner->setVisible(busy);
    restyle();
}

void DrivingBigButton::resizeEvent(QResizeEvent *event)
{
    QPushButton::resizeEvent(event);
    // Where the icon sits: left of the centred label.
    const int labelWidth = fontMetrics().horizontalAdvance(text());
    // Half of the width beside the label, less the ring and a gap of 16, but at least 8 from the
    // edge. A button 600 wide with a label of 200 and a ring of 32 puts the ring at 200 - 32 - 16
    // = 152.
    const int x = std::max(8, (width() - labelWidth) / 2 - m_spinner->width() - 16);
    m_spinner->move(x, (height() - m_spinner->height()) / 2);
}

void DrivingBigButton::restyle()
{
    // Dark grey text goes on a background that is both very light and nearly opaque, white text on
    // the rest. Opaque white (lightness 1.0) gets grey; the green 2e7d32 (lightness about 0.34)
    // gets white. A half transparent colour gets white whatever its lightness, because the page
    // behind shows through.
    const QColor text = m_color.lightnessF() > 0.85 && m_color.alphaF() > 0.9 ? QColor(0x44, 0x47, 0x4e) : QColor(Qt::white);
    // HexArgb keeps the alpha in the style sheet; the plain colour name would drop it and make a
    // half transparent button opaque.
    setStyleSheet(u"QPushButton { background: %1; color: %2; border: none; border-radius: 24px; padding: 0 16px; }"_qs
                      .arg(m_color.name(QColor::HexArgb), text.name()));
}

// --- DrivingModeOverlay ------------------------------------------------------

DrivingModeOverlay::DrivingModeOverlay(halvo_pluggable_ui::ProviderContainer &providers, QWidget *parent)
    : QWidget(parent)
    , m_providers(providers)
    , m_chat(providers.readShared(halvo_pluggable_ui::chatProvider))
    , m_voice(providers.read(chatVoiceServiceProvider))
{
    setObjectName(u"drivingModeOverlay"_qs);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(0x12, 0x12, 0x12));
    palette.setColor(QPalette::WindowText, Qt::white);
    setPalette(palette);

    const platform::PlatformServices &platform = providers.read(platformServicesProvider);
    m_speech = platform.textToSpeech;
    m_wakeLock = platform.screenWakeLock;
    // Acquired once here and released once in the destructor, both behind the same null check, so
    // the two calls stay paired on a platform without a wake lock.
    if (m_wakeLock)
        m_wakeLock->acquire(kWakeReason);
    // If the Swiss voice or the rate is refused, the overlay goes over to the German voice, logs a
    // warning and stays usable. A missing speech output skips all this: drainQueue() and replay()
    // test for it themselves.
    if (m_speech && !(m_speech->setLanguage(u"de-CH"_qs) && m_speech->setRate(0.5))) {
        m_speech->setLanguage(u"de-DE"_qs);
        halvo_log::ErrorReporter::warn(kOverlaySource, u"tts_init_failed"_qs, m_speech->problem(),
                                       Json{{"stack", nullptr}});
    }

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 16, 24, 24);
    column->setSpacing(16);
    auto *closeRow = new QHBoxLayout;
    closeRow->addStretch();
    auto *close = halvo_pluggable_ui::makeIconButton(u"drivingClose"_qs, MaterialIcon("close"), u"Schliessen"_qs,
                                                     Qt::white, 28, this);
    connect(close, &QToolButton::clicked, this, &DrivingModeOverlay::closeRequested);
    closeRow->addWidget(close);
    column->addLayout(closeRow);
    auto *titleRow = new QHBoxLayout;
    titleRow->addStretch();
    carTitle(u"Autofahr-Modus"_qs, Qt::white, this, titleRow);
    titleRow->addStretch();
    column->addLayout(titleRow);
    column->addStretch(1);

    // Send and cancel share one container, so refreshButtons() can swap the pair against the
    // dictate button with two calls. Adding them to its layout moves them from the overlay to this
    // container as their parent.
    m_recordingButtons = new QWidget(this);
    auto *recording = new QVBoxLayout(m_recordingButtons);
    recording->setContentsMargins(0, 0, 0, 0);
    recording->setSpacing(16);
    auto *send = new DrivingBigButton(u"drivingFinish"_qs, MaterialIcon("send"), u"Beenden & Abschicken"_qs, this);
    send->setColor(QColor(0x15, 0x65, 0xc0));
    auto *cancel = new DrivingBigButton(u"drivingCancel"_qs, MaterialIcon("close"), u"Abbrechen"_qs, this);
    cancel->setColor(QColor(0xc6, 0x28, 0x28));
    recording->addWidget(send);
    recording->addWidget(cancel);
    m_idleButtons = new DrivingBigButton(u"drivingDictate"_qs, MaterialIcon("mic"), u"Diktieren starten"_qs, this);
    static_cast<DrivingBigButton *>(m_idleButtons)->setColor(QColor(0x2e, 0x7d, 0x32));
    column->addWidget(m_recordingButtons);
    column->addWidget(m_idleButtons);

    auto *replayButton = halvo_pluggable_ui::makeOutlinedButton(u"drivingReplay"_qs, MaterialIcon("replay"),
                                                                u"Letzte Antwort erneut vorlesen"_qs, this);
    replayButton->setMinimumHeight(52);
    replayButton->setStyleSheet(u"QPushButton { color: white; border: 1px solid #8e9099; border-radius: 26px; "
                                "font-size: 16px; padding: 0 16px; }"_qs);
    replayButton->setIcon(halvo_pluggable_ui::materialQIcon(MaterialIcon("replay"), Qt::white, 20));
    column->addWidget(replayButton);
    m_statusLabel = new QLabel(this);
    m_statusLabel->setObjectName(u"drivingStatus"_qs);
    m_statusLabel->setAlignment(Qt::AlignCenter);
    m_statusLabel->setWordWrap(true);
    m_statusLabel->setStyleSheet(u"color: #c4c6d0;"_qs);
    QFont statusFont = m_statusLabel->font();
    statusFont.setPixelSize(14);
    m_statusLabel->setFont(statusFont);
    // A status sentence reads across the measure, not the whole screen.
    column->addWidget(halvo_pluggable_ui::readableMeasure(m_statusLabel, this));
    column->addStretch(1);

    QPointer<DrivingModeOverlay> self(this);
    // The overlay is the context object of the connection, so no press arrives after it is gone. A
    // coroutine already started can outlive it, though, and has to guard itself.
    connect(send, &QPushButton::clicked, this, [this] { halvo_log::runDetached(finishAndSend()); });
    connect(cancel, &QPushButton::clicked, this, [this] { halvo_log::runDetached(cancelDictation()); });
    connect(static_cast<DrivingBigButton *>(m_idleButtons), &QPushButton::clicked, this,
            [this] { halvo_log::runDetached(startDictation()); });
    connect(replayButton, &QPushButton::clicked, this, &DrivingModeOverlay::replay);
    connect(&m_voice, &ChatVoiceService::stateChanged, this, &DrivingModeOverlay::refreshButtons);
    connect(m_chat.get(), &halvo_pluggable_ui::ChatNotifier::changed, this, &DrivingModeOverlay::followChat);

    // The timer has to exist before followChat() runs at the end of the constructor, because that
    // first call connects to it and may start it. The status label and the buttons must be there
    // too, for setStatus() and refreshButtons().
    m_firstReading = new QTimer(this);
    m_firstReading->setSingleShot(true);
    m_firstReading->setInterval(kFirstReadingDelayMs);
    setStatus(kReady);
    refreshButtons();
    followChat();
}

// The queue is emptied before stop(): should that call let a waiting drainQueue() go on at once,
// while this object still exists, it finds nothing more to say. If it goes on later, its QPointer
// is null and it ends there.
DrivingModeOverlay::~DrivingModeOverlay()
{
    m_firstReading->stop();
    m_queue.clear();
    if (m_wakeLock)
        m_wakeLock->release();
    if (m_speech)
        m_speech->stop();
}

// Finds out what is new by message id. The first call marks the whole chat as seen, so that
// opening the overlay does not read out the backlog, and plans a delayed reading of the newest
// readable message alone. Later calls queue the messages whose ids are unknown. An empty chat is
// seeded as well, so its first message counts as new.
void DrivingModeOverlay::followChat()
{
    const QList<halvo_pluggable_ui::ChatMessage> &messages =
        m_chat->state().messages;
    if (!m_seeded) {
        m_seeded = true;
        for (const auto &message : messages)
            m_seen.insert(message.id);
        // Goes backwards and stops at the first readable bubble: if the last of five messages is
        // not readable but the fourth is, the fourth is read.
        for (auto it = messages.crbegin(); it != messages.crend(); ++it) {
            if (!isReadableBubble(*it))
                continue;
            // The text is taken now and kept by value in the timer's function; a change to the
            // chat before the delay ends does not alter what is read. The timer fires once and
            // m_seeded lets this connection be made once, so the text is queued a single time.
            const QString text = drivingSpeechText(*it);
            connect(m_firstReading, &QTimer::timeout, this, [this, text] {
                m_queue.append(text);
                drain();
            });
            m_firstReading->start();
            break;
        }
        return;
    }
    bool queued = false;
    for (const auto &message : messages) {
        if (m_seen.contains(message.id))
            continue;
        // Marked before the check for readability, so an id is judged once, at first sight, and
        // one found unreadable is not looked at again at the next change.
        m_seen.insert(message.id);
        if (isReadableBubble(message)) {
            m_queue.append(drivingSpeechText(message));
            queued = true;
        }
    }
    if (queued)
        drain();
}

void DrivingModeOverlay::drain()
{
    halvo_log::runDetached(drainQueue());
}

// Speaks the queue one text after the other. m_draining lets a single loop run: a call during
// speech returns at once, and the running loop finds the added text when it tests the queue again.
// Without speech output nothing is taken from the queue.
QCoro::Task<void> DrivingModeOverlay::drainQueue()
{
    if (m_draining || !m_speech)
        co_return;
    m_draining = true;
    QPointer<DrivingModeOverlay> self(this);
    // This copy lives in the coroutine's frame and keeps the speech output alive while speak() is
    // awaited, even if the overlay and its own pointer go away in the meantime.
    const std::shared_ptr<platform::TextToSpeech> speech = m_speech;
    while (!m_queue.isEmpty()) {
        const QString text = m_queue.takeFirst();
        m_lastSpoken = text;
        setStatus(u"🔊 "_qs + cutText(text, 70));
        const bool spoken = co_await speech->speak(text);
        // From here on members are used again (the queue, the status, m_draining), so a closed
        // overlay has to end the loop first.
        if (!self)
            co_return;
        if (!spoken)
            halvo_log::ErrorReporter::warn(kOverlaySource, u"tts_speak_failed"_qs, speech->problem());
    }
    m_draining = false;
    // Set back only if the speaker text still stands. While the last text was spoken, a recording
    // or a sent message may have put its own status there, and that one should stay.
    if (m_status.startsWith(u"🔊"))
        setStatus(kReady);
}

// Prefers the newest readable message of the chat, which may be newer than what was last read
// aloud. m_lastSpoken steps in if the chat has none or its text comes out empty. The hint that
// there is nothing to read also shows without a speech output, because that test comes after it.
void DrivingModeOverlay::replay()
{
    QString text;
    const auto &messages = m_chat->state().messages;
    for (auto it = messages.crbegin(); it != messages.crend(); ++it) {
        if (isReadableBubble(*it)) {
            text = drivingSpeechText(*it);
            break;
        }
    }
    if (text.isEmpty())
        text = m_lastSpoken;
    if (text.isEmpty()) {
        setStatus(u"Keine vorlesbare Nachricht im Verlauf."_qs);
        return;
    }
    if (!m_speech)
        return;
    m_speech->stop();
    setStatus(u"🔊 (Wiederholung)"_qs);
    m_lastSpoken = text;
    // A failure of the repetition is not worth a word.
    halvo_log::runDetached([](std::shared_ptr<platform::TextToSpeech> speech, QString text) -> QCoro::Task<void> {
        co_await speech->speak(std::move(text));
    }(m_speech, text));
}

// Starts the shared recorder. Its buttons are not changed here: they follow the recorder's
// stateChanged signal through refreshButtons(), so a recording begun elsewhere swaps them as well.
QCoro::Task<void> DrivingModeOverlay::startDictation()
{
    if (speechKey(m_providers).isEmpty()) {
        setStatus(u"Kein Deepgram-Key — Diktat nicht möglich."_qs);
        co_return;
    }
    QPointer<DrivingModeOverlay> self(this);
    try {
        co_await m_voice.start();
    } catch (...) {
        const QString failure = halvo_log::reportedFailure(kScreenSource);
        if (self)
            setStatus(u"Aufnahme fehlgeschlagen: "_qs + failure);
        co_return;
    }
    if (self)
        setStatus(u"🎙️ Aufnahme läuft…"_qs);
}

QCoro::Task<void> DrivingModeOverlay::cancelDictation()
{
    QPointer<DrivingModeOverlay> self(this);
    co_await m_voice.cancel();
    if (self)
        setStatus(u"Abgebrochen."_qs);
}

// Ends the recording, transcribes it and hands the text to the chat. Closing the overlay during
// the transcription does not hold the message back: the sending uses the local `providers` and no
// member, and the QPointer guards just the status texts.
QCoro::Task<void> DrivingModeOverlay::finishAndSend()
{
    const QString key = speechKey(m_providers);
    if (key.isEmpty())
        co_return;
    QPointer<DrivingModeOverlay> self(this);
    halvo_pluggable_ui::ProviderContainer &providers = m_providers;
    setStatus(u"Transkribiere…"_qs);
    std::optional<halvo_log::CaughtError> failed;
    QString text;
    try {
        text = (co_await m_voice.stopAndTranscribe(key)).trimmed();
        if (!text.isEmpty()) {
            // Has to come before sendUserMessage(), since the mark is meant for the submit that
            // follows. An empty transcript skips both, so no mark is left over for a message typed
            // later.
            halvo_pluggable_ui::ChatInputBridge::instance().markNextSubmitAsVoice();
            // Sent detached, so this function does not wait for the answer. "Gesendet" below
            // therefore says that the text was handed to the chat; an error in the sending itself
            // does not reach the catch block here.
            halvo_log::runDetached(providers.read(halvo_pluggable_ui::chatProvider).sendUserMessage(text));
        }
    } catch (...) {
        failed = halvo_log::CaughtError::current();
    }
    if (failed) {
        // The recording is not kept for a later try.
        halvo_log::ErrorReporter::warn(kOverlaySource, u"dictation_send_failed"_qs, failed->text,
                                       Json{{"stack", nullptr}});
        if (self)
            setStatus(u"Senden fehlgeschlagen."_qs);
        co_return;
    }
    if (!self)
        co_return;
    setStatus(text.isEmpty() ? u"Keine Sprache erkannt."_qs : u"Gesendet: "_qs + cutText(text, 50));
}

// The raw text is kept beside the label, because the label may hold markup in its place and
// drainQueue() tests the raw text for its leading speaker sign.
void DrivingModeOverlay::setStatus(const QString &status)
{
    m_status = status;
    showStatus(m_statusLabel, status);
}

// Any state other than recording shows the dictate button, so it is back as soon as the recorder
// leaves that state.
void DrivingModeOverlay::refreshButtons()
{
    const bool recording = m_voice.state() == ChatVoiceState::recording;
    m_recordingButtons->setVisible(recording);
    m_idleButtons->setVisible(!recording);
}

// --- DrivingModeScreen -------------------------------------------------------

DrivingModeScreen::DrivingModeScreen(halvo_pluggable_ui::ProviderContainer &providers, std::optional<QString> machine,
                                     std::optional<QString> tmuxSession, std::optional<QString> tmuxWindow,
                                     QWidget *parent)
    : QWidget(parent)
    , m_providers(providers)
    , m_voice(providers.read(chatVoiceServiceProvider))
    , m_machine(std::move(machine))
    , m_session(std::move(tmuxSession))
    , m_window(std::move(tmuxWindow))
{
    setObjectName(u"drivingModeScreen"_qs);
    const auto &scheme = halvo_pluggable_ui::colorSchemeFor(halvo_pluggable_ui::preferredThemeMode());
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, scheme.surfaceContainerLowest);
    palette.setColor(QPalette::WindowText, scheme.onSurface);
    setPalette(palette);

    const platform::PlatformServices &platform = providers.read(platformServicesProvider);
    m_speech = platform.textToSpeech;
    m_wakeLock = platform.screenWakeLock;
    m_history = std::make_unique<TranscriptHistoryService>(platform.preferences, providers.read(currentUserIdProvider)());
    if (m_wakeLock)
        m_wakeLock->acquire(kWakeReason);
    if (m_speech && m_speech->setLanguage(u"de-DE"_qs) && m_speech->setRate(0.5)) {
        halvo_log::ErrorReporter::info(kScreenSource, u"tts_initialized"_qs, u"speech output ready"_qs);
    } else {
        halvo_log::ErrorReporter::warn(kScreenSource, u"tts_init_failed"_qs,
                                       m_speech ? m_speech->problem() : u"no speech output"_qs,
                                       Json{{"stack", nullptr}});
    }
    // Loaded before the screen listens to the threads, so that summaries read out during an
    // earlier visit are already known at the first change and are not spoken again.
    m_spokenSummaries = m_history->getSpokenSummaryIds();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 16, 24, 24);
    column->setSpacing(16);
    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    m_title = carTitle(hasTerminalTarget() ? u"Autofahr-Modus → "_qs + *m_session : u"Autofahr-Modus"_qs,
                       scheme.onSurface, this, header);
    header->addStretch();
    auto *history = halvo_pluggable_ui::makeIconButton(u"drivingHistory"_qs, MaterialIcon("history"),
                                                       u"Transkripte"_qs, scheme.onSurfaceVariant, 28, this);
    header->addWidget(history);
    auto *done = halvo_pluggable_ui::makeFilledButton(u"drivingDone"_qs, MaterialIcon("check"), u"Fertig"_qs, this);
    header->addWidget(done);
    column->addLayout(header);

    m_statusLabel = new QLabel(this);
    m_statusLabel->setObjectName(u"drivingStatus"_qs);
    m_statusLabel->setAlignment(Qt::AlignCenter);
    m_statusLabel->setWordWrap(true);
    QFont italic = m_statusLabel->font();
    italic.setItalic(true);
    italic.setPixelSize(16);
    m_statusLabel->setFont(italic);
    m_statusLabel->setStyleSheet(u"color: %1;"_qs.arg(scheme.onSurfaceVariant.name()));
    // A status sentence reads across the measure, not the whole screen.
    column->addWidget(halvo_pluggable_ui::readableMeasure(m_statusLabel, this));

    m_record = new DrivingBigButton(u"drivingRecord"_qs, MaterialIcon("mic"), u"Sprechen"_qs, this);
    m_discard = new DrivingBigButton(u"drivingDiscard"_qs, MaterialIcon("cancel"), u"Verwerfen"_qs, this);
    QColor halfError = scheme.error;
    halfError.setAlphaF(0.5);
    m_discard->setColor(halfError);
    m_repeat = new DrivingBigButton(u"drivingRepeat"_qs, MaterialIcon("replay"), u"Wiederholen"_qs, this);
    m_cancelJob = new DrivingBigButton(u"drivingCancelJob"_qs, MaterialIcon("cancel"), u"Abbrechen"_qs, this);
    m_cancelJob->setColor(scheme.error);
    m_todo = new DrivingBigButton(u"drivingTodo"_qs, MaterialIcon("task"), u"Todo daraus machen"_qs, this);
    m_todo->setColor(scheme.tertiary);
    m_buttons = new QVBoxLayout;
    m_buttons->setSpacing(0);
    column->addLayout(m_buttons, 1);

    connect(done, &QPushButton::clicked, this, &DrivingModeScreen::closeRequested);
    connect(history, &QToolButton::clicked, this, &DrivingModeScreen::openHistory);
    connect(m_record, &QPushButton::clicked, this, [this] { halvo_log::runDetached(toggleRecord()); });
    connect(m_discard, &QPushButton::clicked, this, [this] { halvo_log::runDetached(cancelRecording()); });
    connect(m_repeat, &QPushButton::clicked, this, &DrivingModeScreen::repeat);
    connect(m_cancelJob, &QPushButton::clicked, this, [this] { halvo_log::runDetached(interruptActiveJob()); });
    // The button says the order is on its way and takes no press meanwhile.
    auto *todoSends = new halvo_pluggable_ui::SubmitGuard(this);
    todoSends->addButton(m_todo, u"Wird gesendet…"_qs);
    connect(m_todo, &QPushButton::clicked, this, [this, todoSends] { todoSends->run([this] { return submitTodo(); }); });
    // Only changes of the threads are followed here, not those of the recorder. Code in this class
    // that starts or ends a recording must therefore see to a refresh() itself, as toggleRecord()
    // and cancelRecording() do.
    connect(&providers.read(threadProvider), &ThreadNotifier::changed, this, &DrivingModeScreen::onThreadsChanged);
    // Draws the first state without speaking: onThreadsChanged() is not called here, so a summary
    // or question already waiting is read at the next change of the threads.
    refresh();
}

DrivingModeScreen::~DrivingModeScreen()
{
    if (m_wakeLock)
        m_wakeLock->release();
    if (m_speech)
        m_speech->stop();
}

QString DrivingModeScreen::targetMachine() const
{
    return m_machine.value_or(QString::fromLatin1(KavraApiService::kCoordinator));
}

// Session and window joined by a colon, such as "work:2" for session "work" and window "2";
// without a terminal target the coordinator's own agent. Both optionals are read unchecked, so
// hasTerminalTarget() may be true only if both are set.
QString DrivingModeScreen::targetAgent() const
{
    return hasTerminalTarget() ? *m_session + u":"_qs + *m_window : u"coordination:main"_qs;
}

// A progress note outranks m_status while a thread is active. A text given to setStatus() in that
// time is stored but shows only once no thread is active any more.
QString DrivingModeScreen::shownStatus() const
{
    if (activeThread() && m_lastProgressText)
        return *m_lastProgressText;
    return m_status.value_or(QString());
}

// The first active thread in list order counts if there are several. It is returned as a copy, so
// interruptActiveJob() can go on using it after a wait, when the list may have changed.
std::optional<VoiceThread> DrivingModeScreen::activeThread() const
{
    for (const VoiceThread &thread : m_providers.read(threadProvider).state().threads) {
        if (thread.isActive())
            return thread;
    }
    return std::nullopt;
}

// Turns a change of the threads into speech, in the order progress, finished summary, open
// question. The list comes anew with each change, so each kind has its own memory of what was
// said: a timestamp, a set of thread ids and the last question.
void DrivingModeScreen::onThreadsChanged()
{
    const QList<VoiceThread> threads = m_providers.read(threadProvider).state().threads;
    // Progress of the running job: the newest note on the status line, the
    // notes marked for speaking read once each.
    if (const std::optional<VoiceThread> active = activeThread(); active && !active->progress.isEmpty()) {
        const Json &newest = active->progress.constLast();
        if (const auto message = halvo_base::readOptionalString(newest, "message");
            message && message != m_lastProgressText) {
            m_lastProgressText = message;
        }
        for (const Json &note : active->progress) {
            const double at = halvo_base::readDouble(note, "timestamp", 0);
            const QString message = halvo_base::readString(note, "message").trimmed();
            // The timestamp is the memory: with 100 as the last one, notes at 90 and 100 are
            // passed over and one at 105 is read. A note without a timestamp counts as 0 and is
            // therefore passed over once a later one was read.
            if (halvo_base::readBool(note, "speak") && at > m_lastProgressTime && !message.isEmpty()) {
                m_lastProgressTime = at;
                speak(message);
            }
        }
    }
    // One finished job's summary per change.
    for (const VoiceThread &thread : threads) {
        if (thread.status != u"completed" || m_spokenSummaries.contains(thread.threadId) || !thread.result)
            continue;
        const QString summary = halvo_base::readString(*thread.result, "summary").trimmed();
        // A thread whose summary is still empty is not marked, so it is looked at again at the
        // next change.
        if (summary.isEmpty())
            continue;
        // The set stops a repetition while this screen is open; the history stores the id for the
        // next one, whose constructor loads it. Both happen before the speaking, so a failure of
        // the speech output does not bring the summary back.
        m_spokenSummaries.insert(thread.threadId);
        m_history->markSummarySpoken(thread.threadId);
        speak(summary);
        break;
    }
    for (const VoiceThread &thread : threads) {
        const QString question = thread.pendingQuestion.value_or(QString()).trimmed();
        if (question.isEmpty())
            continue;
        // The question stays in the thread across many changes, so it is compared with the last
        // one and read once. The loop ends at the first thread with a question, even if that was
        // read already; those of later threads wait until it is gone.
        if (question != m_lastQuestion) {
            m_lastQuestion = question;
            speak(question);
        }
        break;
    }
    refresh();
}

// Speaks a text at once and cuts off the one being spoken; unlike the overlay, the screen has no
// queue. m_lastSpoken is set before setStatus(), whose refresh() enables the repeat button by it.
// Status and repeat text are also kept without a speech output.
void DrivingModeScreen::speak(const QString &text)
{
    m_lastSpoken = text;
    setStatus(u"🔊 "_qs + cutText(text, 80));
    halvo_log::ErrorReporter::info(kScreenSource, u"tts_speak"_qs, u"speaking"_qs,
                                   Json{{"len", text.size()}, {"preview", halvo_base::toStdString(cutText(text, 60))}});
    if (!m_speech)
        return;
    m_speech->stop();
    // Speech output and text are passed as parameters, not captured: parameters are kept in the
    // coroutine's frame, while captures would vanish with the temporary lambda as soon as the
    // coroutine first waits.
    halvo_log::runDetached([](std::shared_ptr<platform::TextToSpeech> speech, QString text) -> QCoro::Task<void> {
        // Taken before the text is moved into speak(), since the moved-from string no longer tells
        // its length for the warning.
        const qsizetype length = text.size();
        if (!co_await speech->speak(std::move(text)))
            halvo_log::ErrorReporter::warn(kScreenSource, u"tts_speak_failed"_qs, speech->problem(),
                                           Json{{"stack", nullptr}, {"len", length}});
    }(m_speech, text));
}

void DrivingModeScreen::repeat()
{
    // speak() receives a reference to the very string it assigns to m_lastSpoken. That
    // self-assignment leaves a QString unchanged, so no copy is needed here.
    if (m_lastSpoken)
        speak(*m_lastSpoken);
}

// One button for both ways: the recorder's state at the press decides whether it starts a
// recording or ends, transcribes and submits it. The busy flags are set before setStatus(),
// because its refresh() reads them and disables the button, which keeps a second press out while
// the first is under way.
QCoro::Task<void> DrivingModeScreen::toggleRecord()
{
    const QString key = speechKey(m_providers);
    if (key.isEmpty()) {
        halvo_pluggable_ui::MessageBar::show(this, u"Set Deepgram API key in Settings first."_qs);
        co_return;
    }
    QPointer<DrivingModeScreen> self(this);
    std::optional<halvo_log::CaughtError> failed;
    try {
        if (m_voice.state() == ChatVoiceState::recording) {
            m_transcribing = true;
            setStatus(u"Transkribiere …"_qs);
            const QString text = (co_await m_voice.stopAndTranscribe(key)).trimmed();
            if (!self)
                co_return;
            if (text.isEmpty()) {
                m_transcribing = false;
                setStatus(u"Nichts verstanden."_qs);
            } else {
                setStatus(u"Schicke an Coordinator …"_qs);
                co_await submitDriving(text);
            }
        } else {
            // Running speech is stopped before the microphone opens, so that the spoken text does
            // not end up in the recording.
            if (m_speech)
                m_speech->stop();
            m_starting = true;
            setStatus(u"Aufnahme läuft — nochmal tippen zum Senden"_qs);
            co_await m_voice.start();
        }
    } catch (...) {
        // The error is only stored here, because C++ does not allow co_await inside a catch block
        // and the dialog further down has to be awaited.
        failed = halvo_log::CaughtError::current();
    }
    if (!self)
        co_return;
    // Both flags are cleared on success and on failure alike, or the button would stay disabled.
    // The refresh() after them also brings in the recorder's new state, so that a started
    // recording shows the stop and discard buttons.
    m_starting = false;
    m_transcribing = false;
    refresh();
    if (failed) {
        co_await halvo_log_views::logAndShowError(this, m_providers.read(platformServicesProvider).clipboard,
                                                  u"Driving-Mode Aufnahme fehlgeschlagen"_qs, *failed,
                                                  kScreenSource);
    }
}

// The current context of the shell as JSON, with session and window added if there is a terminal
// target. Without a context, session "work" and window "2" give an object with just these two
// entries; with neither, the result is nullopt and not an empty object.
std::optional<Json> DrivingModeScreen::drivingContext() const
{
    Json context = Json::object();
    try {
        context = m_providers.read(halvo_pluggable_ui::currentContextProvider).state().toJson();
    } catch (const std::exception &) {
        // No current context in this shell: nothing to add.
    }
    if (hasTerminalTarget()) {
        context["tmux_session"] = halvo_base::toStdString(*m_session);
        context["tmux_window"] = halvo_base::toStdString(*m_window);
    }
    if (context.empty())
        return std::nullopt;
    return context;
}

// Sends a transcript to the target, with a reference to its uploaded audio. Targets, context and
// both services are put into locals before the first wait, and no member is touched until the
// QPointer test. If the screen is closed during the upload, the transcript is thus still
// submitted.
QCoro::Task<void> DrivingModeScreen::submitDriving(QString transcript)
{
    QPointer<DrivingModeScreen> self(this);
    const std::optional<Json> context = drivingContext();
    const QString machine = targetMachine();
    const QString agent = targetAgent();
    const bool terminal = hasTerminalTarget();
    KavraApiService &api = m_providers.read(kavraApiServiceProvider);
    ThreadNotifier &threads = m_providers.read(threadProvider);
    SubmitOptions options;
    options.skill = u"analyze-voice-drive"_qs;
    if (const std::optional<QByteArray> &audio = m_voice.lastBytes(); audio && !audio->isEmpty()) {
        // The audio is an extra: if the upload gives no result, the three audio fields stay unset
        // and the text goes out all the same.
        if (const std::optional<AudioUpload> upload = co_await api.uploadAudioForR2(*audio, u"voice-drive"_qs)) {
            options.audioR2Key = upload->r2Key;
            options.audioBytesCount = upload->bytes;
            options.audioSha256 = upload->sha256;
        }
    }
    const std::optional<VoiceThread> thread =
        co_await threads.submitTranscript(machine, agent, transcript, context, u"voice"_qs, options);
    if (!self)
        co_return;
    if (!thread)
        setStatus(u"Senden fehlgeschlagen."_qs);
    else if (terminal)
        setStatus(u"An %1 → %2 geschickt."_qs.arg(*m_session, *m_window));
    else
        setStatus(u"Coordinator hat übernommen."_qs);
    // Logged for a failed submission too, then with null as the thread id, but not if the screen
    // was closed before the answer came.
    halvo_log::ErrorReporter::info(
        kScreenSource, u"transcript_submitted"_qs, u"driving-mode transcript dispatched"_qs,
        Json{{"thread_id", thread ? Json(halvo_base::toStdString(thread->threadId)) : Json(nullptr)},
             {"len", transcript.size()},
             {"route", terminal ? "tmux" : "coordinator"},
             {"machine", halvo_base::toStdString(machine)},
             {"agent", halvo_base::toStdString(agent)}});
}

QCoro::Task<void> DrivingModeScreen::cancelRecording()
{
    // The recorder is shared and this screen does not hear of its changes, so the discard button
    // can still be visible after a recording has ended elsewhere. Such a press does nothing.
    if (m_voice.state() != ChatVoiceState::recording)
        co_return;
    QPointer<DrivingModeScreen> self(this);
    try {
        co_await m_voice.cancel();
        if (self)
            setStatus(u"Aufnahme verworfen."_qs);
    } catch (const std::exception &error) {
        halvo_log::ErrorReporter::warn(kScreenSource, u"cancel_recording_failed"_qs, QString::fromUtf8(error.what()),
                                       Json{{"stack", nullptr}});
        if (self)
            halvo_pluggable_ui::MessageBar::showFailure(this, u"Verwerfen fehlgeschlagen: "_qs + platform::wordsOf(error, platform::Language::german));
    }
}

// Cancels the job of the active thread; one without a job id counts as nothing to cancel. The
// buttons go back to their idle set not here but when the thread is reported as no longer active,
// since refresh() goes by activeThread().
QCoro::Task<void> DrivingModeScreen::interruptActiveJob()
{
    const std::optional<VoiceThread> thread = activeThread();
    if (!thread || !thread->jobId) {
        halvo_pluggable_ui::MessageBar::show(this, u"Kein laufender Job zum Abbrechen."_qs);
        co_return;
    }
    QPointer<DrivingModeScreen> self(this);
    m_interrupting = true;
    setStatus(u"Breche ab …"_qs);
    const QString jobId = *thread->jobId;
    std::optional<halvo_log::CaughtError> failure;
    try {
        co_await m_providers.read(kavraApiServiceProvider).cancelJob(thread->machine, jobId);
    } catch (const std::exception &error) {
        failure = halvo_log::CaughtError::fromException(error);
    }
    if (!self)
        co_return;
    if (failure) {
        setStatus(u"Abbruch fehlgeschlagen: "_qs + failure->shownWords());
        halvo_log::ErrorReporter::warn(kScreenSource, u"job_interrupt_failed"_qs, failure->text,
                                       Json{{"job_id", halvo_base::toStdString(jobId)},
                                            {"machine", halvo_base::toStdString(thread->machine)},
                                            {"stack", nullptr}});
    } else {
        speak(u"Abgebrochen."_qs);
        // speak() has just put the text into the status with a speaker sign. This replaces it with
        // the plain words, as nothing takes the sign away once the speech is over.
        setStatus(u"Abgebrochen."_qs);
        halvo_log::ErrorReporter::info(kScreenSource, u"job_interrupted"_qs, u"driving-mode interrupt sent"_qs,
                                       Json{{"job_id", halvo_base::toStdString(jobId)}});
    }
    m_interrupting = false;
    refresh();
}

HALVO_SUBMISSION_WAY("driving mode's to-do");
// Asks the coordinator by a fixed sentence to make a to-do of what was said before. The target and
// the context are worked out before the wait, and the outcome is gathered in a local string, so a
// single test of the QPointer before the end is enough.
QCoro::Task<void> DrivingModeScreen::submitTodo()
{
    QPointer<DrivingModeScreen> self(this);
    SubmitOptions options;
    options.skill = u"analyze-voice-drive"_qs;
    // Once: pressed again while it goes nothing is sent, and after a send
    // whose answer did not come the coordinator is looked at first.
    QString status;
    try {
        switch (co_await m_providers.read(threadProvider)
                    .submitOnce(targetMachine(), targetAgent(),
                                u"mach ein Todo: fass kurz zusammen was ich vorhin wollte und leg es in "
                                u"solo-bench/todos ab."_qs,
                                drivingContext(), u"voice"_qs, options)) {
        case SendAgainResult::sent:
            status = u"Todo-Befehl an Coordinator geschickt."_qs;
            break;
        case SendAgainResult::alreadyTaken:
            status = u"Der Todo-Befehl war schon beim Coordinator angekommen; er wurde nicht noch einmal "
                     u"geschickt."_qs;
            break;
        case SendAgainResult::underway:
            status = u"Der Todo-Befehl ist schon unterwegs."_qs;
            break;
        }
    } catch (...) {
        status = u"Senden fehlgeschlagen. "_qs + halvo_log::CaughtError::current().shownWords();
    }
    if (self)
        setStatus(status);
}

void DrivingModeScreen::openHistory()
{
    TranscriptHistorySheet::show(this, m_providers);
}

// Stores the text and redraws everything. Flags such as m_transcribing or m_interrupting have to
// be changed before this call to show along with the new status.
void DrivingModeScreen::setStatus(std::optional<QString> status)
{
    m_status = std::move(status);
    refresh();
}

// Brings label, buttons and layout in line with the fields, the recorder and the threads. It
// changes none of these, so it may be called at any time and as often as needed.
void DrivingModeScreen::refresh()
{
    const auto &scheme = halvo_pluggable_ui::colorSchemeFor(halvo_pluggable_ui::preferredThemeMode());
    const QString status = shownStatus();
    showStatus(m_statusLabel, status);
    m_statusLabel->setVisible(!status.isEmpty());
    const bool recording = m_voice.state() == ChatVoiceState::recording;
    // A running recording comes before an active job, so its stop and discard buttons stay within
    // reach even if a job starts or goes on meanwhile.
    const bool jobActive = !recording && activeThread().has_value();
    const bool busy = m_starting || m_transcribing;
    m_record->setText(recording ? u"Stop & senden"_qs : u"Sprechen"_qs);
    m_record->setAccessibleName(m_record->text());
    m_record->setIcon(halvo_pluggable_ui::materialQIcon(recording ? MaterialIcon("stop") : MaterialIcon("mic"),
                                                        Qt::white, 40));
    m_record->setColor(recording ? QColor(0xd3, 0x2f, 0x2f) : scheme.primary);
    m_record->setBusy(busy);
    m_record->setEnabled(!busy);
    m_repeat->setEnabled(m_lastSpoken.has_value());
    halvo_pluggable_ui::setPlainToolTip(m_repeat, m_lastSpoken ? u"Liest die letzte Antwort noch einmal vor."_qs
                                                               : u"Noch nichts vorgelesen, das sich wiederholen liesse."_qs);
    m_repeat->setColor(m_lastSpoken ? scheme.secondary : scheme.surfaceVariant);
    m_cancelJob->setBusy(m_interrupting);
    m_cancelJob->setEnabled(!m_interrupting);

    // The buttons of the mode, spread evenly over the height left.
    const QList<DrivingBigButton *> shown = recording   ? QList<DrivingBigButton *>{m_record, m_discard}
                                            : jobActive ? QList<DrivingBigButton *>{m_repeat, m_cancelJob}
                                                        : QList<DrivingBigButton *>{m_record, m_repeat, m_todo};
    while (QLayoutItem *item = m_buttons->takeAt(0))
        delete item; // the buttons themselves stay
    // One stretch before the first button and one after each share the free height equally. Three
    // buttons of 120 in a height of 600 leave 240 for four gaps, so 60 each.
    m_buttons->addStretch(1);
    // Buttons of the other modes must be hidden, because they stay children of the screen after
    // leaving the layout and would otherwise remain visible at their old place.
    for (DrivingBigButton *button : {m_record, m_discard, m_repeat, m_cancelJob, m_todo})
        button->setVisible(shown.contains(button));
    for (DrivingBigButton *button : shown) {
        m_buttons->addWidget(button);
        m_buttons->addStretch(1);
    }
}

void DrivingModeScreen::mousePressEvent(QMouseEvent *event)
{
    m_pressAt = event->position().toPoint();
    m_pressMs = QDateTime::currentMSecsSinceEpoch();
    QWidget::mousePressEvent(event);
}

void DrivingModeScreen::mouseReleaseEvent(QMouseEvent *event)
{
    // A quick downward swipe closes the screen.
    const qint64 elapsed = std::max<qint64>(1, QDateTime::currentMSecsSinceEpoch() - m_pressMs);
    const int dy = event->position().toPoint().y() - m_pressAt.y();
    // Both limits must be passed, more than 40 pixels down and faster than 600 pixels a second. 90
    // pixels in 100 ms are 900 a second and close the screen; 90 in 300 ms are 300 and do not, nor
    // does a quick twitch of 30. The elapsed time is at least 1 ms, so a release within the same
    // millisecond does not divide by zero.
    if (dy > 40 && dy * 1000.0 / double(elapsed) > 600.0)
        emit closeRequested();
    QWidget::mouseReleaseEvent(event);
}

// Shows an overlay or a screen as a page and connects its close request to the navigator; a widget
// of another type is pushed without such a connection.
void pushDrivingPage(halvo_pluggable_ui::RootNavigator &navigator, QWidget *page)
{
    QPointer<halvo_pluggable_ui::RootNavigator> root(&navigator);
    QPointer<QWidget> pushed(page);
    const auto close = [root, pushed] {
        // The page is popped only while it is on top. A second close request still waiting in the
        // event queue, or one sent while another page lies above, would otherwise remove the wrong
        // page.
        if (root && pushed && root->currentWidget() == pushed)
            root->pop();
    };
    // Queued, because the request is sent from within the page's own event handling:
    // mouseReleaseEvent() still calls its base class after the signal, and the page must not be
    // removed before that is done.
    if (auto *overlay = qobject_cast<DrivingModeOverlay *>(page))
        QObject::connect(overlay, &DrivingModeOverlay::closeRequested, &navigator, close, Qt::QueuedConnection);
    else if (auto *screen = qobject_cast<DrivingModeScreen *>(page))
        QObject::connect(screen, &DrivingModeScreen::closeRequested, &navigator, close, Qt::QueuedConnection);
    navigator.pushPage(page);
    page->setFocus();
}

} // namespace halvo_ai_kavra_app
