/*
 * Shows the voice page: a conversation with an agent, a command mode with local speech, or a hint
 * that settings are missing. VoiceScreen picks one of these from the settings and replaces the
 * view when the choice changes. ModeView builds the common widgets and offers show methods; its
 * two subclasses listen to their service, push its state through those methods, and turn taps into
 * service calls. The services hold the state, while the views keep no copy and redraw from the
 * service after a signal. Asynchronous calls run detached, so they hold services by shared pointer
 * and check a QPointer to the view after each wait that is followed by work on it.
 */
#include "halvo_ai_kavra_app/voice/views/voice_screen.h"

#include "halvo_ai_kavra_app/voice/services/eleven_labs_service.h"
#include "halvo_ai_kavra_app/voice/services/native_voice_service.h"
#include "halvo_ai_kavra_app/coordinator/state/core_providers.h"
#include "halvo_ai_kavra_app/preferences/state/settings_notifier.h"
#include "halvo_ai_kavra_app/voice/state/voice_agent_providers.h"
#include "halvo_ai_kavra_app/voice/views/voice_page_style.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_pluggable_ui/plugins/build_context.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/flow_layout.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/kit/progress_ring.h"
#include "halvo_pluggable_ui/views/kit/screen_language.h"
#include "platform/interfaces/audio_recorder.h"
#include "platform/interfaces/platform_services.h"

#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace halvo_ai_kavra_app {

using halvo_pluggable_ui::MaterialIcon;
using platform::ConversationStatus;

namespace {

// State colours stay the same in light and dark schemes. Grey also marks tentative text and orange
// a transition or running work.
const QColor kGrey(0x9E, 0x9E, 0x9E);
const QColor kOrange(0xFF, 0x98, 0x00);
const QColor kGreen(0x4C, 0xAF, 0x50);
const QColor kRed(0xF4, 0x43, 0x36);
const QColor kBlue(0x21, 0x96, 0xF3);

// Style sheet form of a colour with its own opacity: kBlue at 0.12 becomes "rgba(33, 150, 243,
// 0.12)". The colour's own alpha is ignored.
QString rgba(const QColor &color, qreal alpha)
{
    return u"rgba(%1, %2, %3, %4)"_qs.arg(color.red()).arg(color.green()).arg(color.blue()).arg(alpha);
}

QLabel *iconLabel(MaterialIcon icon, const QColor &color, int size, QWidget *parent)
{
    auto *label = new QLabel(halvo_pluggable_ui::materialIconText(icon), parent);
    label->setFont(halvo_pluggable_ui::materialIconFont(size));
    // The transparent background lets the tinted frame behind the label show through.
    label->setStyleSheet(u"color: %1; background: transparent;"_qs.arg(color.name()));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QLabel *textLabel(const QString &text, const QColor &color, int pixelSize, bool bold, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Transcripts and typed words are shown literally; QLabel would otherwise treat text that
    // looks like tags as rich text.
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    label->setStyleSheet(u"color: %1; background: transparent;"_qs.arg(color.name()));
    return label;
}

// The screen's own bar: the title and, for a mode view, the mode badge.
QWidget *titleBar(const QString &title, std::optional<bool> commandMode, QWidget *parent)
{
    const auto &scheme = voicePageScheme();
    auto *bar = new QFrame(parent);
    bar->setObjectName(u"voiceTitleBar"_qs);
    // The object name keeps the rule on the bar itself. QLabel derives from QFrame, so a bare
    // QFrame selector would draw the border around the labels inside as well.
    bar->setStyleSheet(u"QFrame#voiceTitleBar { background-color: %1; border-bottom: 1px solid %2; }"_qs.arg(
        scheme.surfaceContainer.name(), scheme.outlineVariant.name()));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 10, 16, 10);
    row->addWidget(textLabel(title, scheme.onSurface, 20, false, bar));
    row->addStretch(1);
    // An unset mode means no badge, true gives "Command" and false "Conversation". The test is for
    // presence, so a mode of false still gets its badge.
    if (commandMode) {
        auto *badge = new QFrame(bar);
        badge->setObjectName(u"modeBadge"_qs);
        badge->setStyleSheet(u"QFrame#modeBadge { background-color: %1; border-radius: 12px; }"_qs.arg(
            scheme.secondaryContainer.name()));
        auto *inner = new QHBoxLayout(badge);
        inner->setContentsMargins(10, 4, 12, 4);
        inner->setSpacing(6);
        inner->addWidget(iconLabel(*commandMode ? MaterialIcon("terminal") : MaterialIcon("chat_bubble"),
                                   scheme.onSecondaryContainer, 16, badge));
        QLabel *text = textLabel(*commandMode ? u"Command"_qs : u"Conversation"_qs, scheme.onSecondaryContainer, 13,
                                 true, badge);
        text->setObjectName(u"modeBadgeText"_qs);
        inner->addWidget(text);
        row->addWidget(badge);
    }
    return bar;
}

// Stands in for a mode view until the keys of the chosen mode are set. It listens to nothing
// itself; VoiceScreen::refresh replaces it once the settings suffice.
QWidget *notConfiguredView(bool commandMode, QWidget *parent)
{
    const auto &scheme = voicePageScheme();
    auto *view = new QWidget(parent);
    auto *column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(titleBar(u"Voice"_qs, std::nullopt, view));
    // One part of stretch above and two below place the hint above the middle of the free space.
    column->addStretch(1);
    column->addWidget(iconLabel(MaterialIcon("settings"), scheme.outline, 64, view), 0, Qt::AlignHCenter);
    QLabel *line = textLabel(commandMode ? u"Configure your Claude API Key and AI Kavra API Key in Settings."_qs
                                         : u"Configure your ElevenLabs Agent ID in Settings."_qs,
                             scheme.onSurface, 15, false, view);
    line->setObjectName(u"voiceNotConfigured"_qs);
    line->setAlignment(Qt::AlignCenter);
    line->setWordWrap(true);
    line->setContentsMargins(24, 12, 24, 0);
    column->addWidget(line);
    column->addStretch(2);
    return view;
}

// One bubble to draw. Finished messages and the words still being recognised or generated are
// brought to this common form, so that showTranscript lays out both in one loop.
struct TranscriptItem
{
    MessageRole role;
    QString text;
    bool tentative;
};

// The shared frame of both modes: bar, status, quick actions, transcript
// and the microphone area, each mode filling in the behaviour.
class ModeView : public QWidget
{
public:
    // Builds all widgets once; mode and state only change their look and visibility afterwards.
    // Nothing virtual is called here, since the subclass does not exist yet, so each subclass must
    // call its own refreshView and updateTranscript at the end of its constructor to give the
    // screen its first state.
    ModeView(bool commandMode, QWidget *parent)
        : QWidget(parent)
    {
        const auto &scheme = voicePageScheme();
        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->setSpacing(0);
        outer->addWidget(titleBar(u"Halvo AI Kavra"_qs, commandMode, this));
        auto *centre = new QHBoxLayout;
        centre->setContentsMargins(0, 0, 0, 0);
        auto *column = new QWidget(this);
        // On wide windows the content stops growing at 800 pixels, which keeps the lines of the
        // transcript readable.
        column->setMaximumWidth(800);
        column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        centre->addWidget(column);
        outer->addLayout(centre, 1);
        auto *layout = new QVBoxLayout(column);
        layout->setContentsMargins(16, 12, 16, 16);
        layout->setSpacing(10);

        m_status = new QFrame(column);
        m_status->setObjectName(u"voiceStatusBar"_qs);
        auto *statusRow = new QHBoxLayout(m_status);
        statusRow->setContentsMargins(14, 8, 14, 8);
        statusRow->setSpacing(8);
        m_dot = new QLabel(m_status);
        m_dot->setFixedSize(10, 10);
        // Text and colour here are placeholders; showStatus sets both on each refresh.
        m_statusText = textLabel(QString(), kGrey, 13, true, m_status);
        m_statusText->setObjectName(u"voiceStatus"_qs);
        statusRow->addWidget(m_dot);
        statusRow->addWidget(m_statusText);
        statusRow->addStretch(1);
        m_speakingIcon = iconLabel(MaterialIcon("volume_up"), kBlue, 18, m_status);
        m_speakingText = textLabel(u"Speaking"_qs, kBlue, 13, false, m_status);
        m_speakingText->setObjectName(u"voiceSpeaking"_qs);
        statusRow->addWidget(m_speakingIcon);
        statusRow->addWidget(m_speakingText);
        m_statusRight = textLabel(u"Native STT/TTS"_qs, kGrey, 11, false, m_status);
        statusRow->addWidget(m_statusRight);
        layout->addWidget(m_status);

        m_chips = new QWidget(column);
        auto *flow = new halvo_pluggable_ui::FlowLayout(m_chips, 8, 8);
        flow->setContentsMargins(0, 0, 0, 0);
        struct Chip
        {
            QString label;
            MaterialIcon icon;
            QString text;
        };
        // The label is what the button shows, the text is what it hands to quickAction.
        // Conversation mode sends that text to the agent, command mode ignores it.
        const Chip chips[] = {
            {u"Status"_qs, MaterialIcon("health_and_safety"), u"Check status of all machines"_qs},
            {u"Agents"_qs, MaterialIcon("terminal"), u"List all agents"_qs},
            {u"Start Claude"_qs, MaterialIcon("play_arrow"), u"Start Claude on agent-1"_qs},
        };
        for (const Chip &chip : chips) {
            auto *button = new QPushButton(halvo_pluggable_ui::materialQIcon(chip.icon, scheme.primary, 18),
                                           chip.label, m_chips);
            button->setObjectName(u"quickAction"_qs);
            button->setAccessibleName(chip.label);
            button->setCursor(Qt::PointingHandCursor);
            button->setStyleSheet(
                u"QPushButton { color: %1; background-color: %2; border: 1px solid %3; border-radius: 8px; "
                "padding: 6px 12px; } QPushButton:hover { background-color: %4; }"_qs.arg(
                    scheme.onSurface.name(), scheme.surfaceContainerLow.name(), scheme.outlineVariant.name(),
                    scheme.surfaceContainerHigh.name()));
            // Copied for the lambda, because the chips array is gone once the constructor returns
            // while the button can be clicked much later.
            const QString text = chip.text;
            // The call is virtual and happens on a click, when the subclass is complete, so it
            // reaches the behaviour of the actual mode.
            QObject::connect(button, &QPushButton::clicked, this, [this, text] { quickAction(text); });
            flow->addWidget(button);
        }
        layout->addWidget(m_chips);
        layout->addWidget(divider(column));

        m_scroll = new QScrollArea(column);
        m_scroll->setObjectName(u"voiceTranscript"_qs);
        m_scroll->setWidgetResizable(true);
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The transcript is the only part of the column with a stretch factor, so it takes the
        // spare height and the microphone row stays at the bottom.
        layout->addWidget(m_scroll, 1);

        auto *micRow = new QHBoxLayout;
        micRow->setSpacing(24);
        micRow->addStretch(1);
        m_mute = new QToolButton(column);
        m_mute->setObjectName(u"voiceMuteButton"_qs);
        m_mute->setFixedSize(48, 48);
        m_mute->setIconSize(QSize(26, 26));
        // A radius of half the side makes the square button round: 24 for 48 pixels here, 40 for
        // the 80 pixels of the main button.
        m_mute->setStyleSheet(u"QToolButton { background-color: %1; border-radius: 24px; border: none; }"_qs.arg(
            scheme.surfaceContainerHighest.name()));
        QObject::connect(m_mute, &QToolButton::clicked, this, [this] { muteTapped(); });
        micRow->addWidget(m_mute);
        m_mic = new QToolButton(column);
        m_mic->setObjectName(u"voiceMicButton"_qs);
        m_mic->setFixedSize(80, 80);
        m_mic->setIconSize(QSize(38, 38));
        m_mic->setCursor(Qt::PointingHandCursor);
        QObject::connect(m_mic, &QToolButton::clicked, this, [this] { micTapped(); });
        micRow->addWidget(m_mic);
        m_spinner = new halvo_pluggable_ui::ProgressRing(48, 4.0, column);
        m_spinner->setObjectName(u"voiceMicSpinner"_qs);
        m_spinner->setColor(scheme.primary);
        // The box has the same 80 by 80 pixels as the main button, so the row does not jump when
        // the 48 pixel spinner takes the button's place.
        m_spinnerBox = new QWidget(column);
        m_spinnerBox->setFixedSize(80, 80);
        auto *spinnerLayout = new QHBoxLayout(m_spinnerBox);
        spinnerLayout->setContentsMargins(0, 0, 0, 0);
        spinnerLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
        micRow->addWidget(m_spinnerBox);
        // Keeps the main button centred when the mute button shows.
        m_balance = new QWidget(column);
        m_balance->setFixedSize(48, 48);
        micRow->addWidget(m_balance);
        micRow->addStretch(1);
        layout->addLayout(micRow);
    }

protected:
    virtual void quickAction(const QString &text) = 0;
    virtual void micTapped() = 0;
    // Does nothing by default, for a mode that has no mute button to show.
    virtual void muteTapped() {}

    // Paints the bar in a 12 % tint of the state colour, with dot and text in the full colour. The
    // right end shows one of two things: with native set, the fixed "Native STT/TTS" note, and
    // speaking is ignored; without it, the speaking mark while speaking is true.
    void showStatus(const QString &name, const QColor &color, bool speaking, bool native)
    {
        m_status->setStyleSheet(u"QFrame#voiceStatusBar { background-color: %1; border-radius: 10px; }"_qs.arg(
            rgba(color, 0.12)));
        m_dot->setStyleSheet(u"background-color: %1; border-radius: 5px;"_qs.arg(color.name()));
        m_statusText->setText(name);
        m_statusText->setStyleSheet(u"color: %1; background: transparent;"_qs.arg(color.name()));
        m_speakingIcon->setVisible(!native && speaking);
        m_speakingText->setVisible(!native && speaking);
        m_statusRight->setVisible(native);
    }

    void showChips(bool on) { m_chips->setVisible(on); }

    // The main button in `color` with `icon`, or the spinner when `busy`.
    void showMic(bool busy, const QColor &color, MaterialIcon icon, const QString &name)
    {
        // Button and spinner swap places, so at any time one of them is visible. The button is
        // disabled as well, so it takes no click while work is under way. Callers pass an empty
        // name when busy, as the button is hidden then.
        m_mic->setVisible(!busy);
        m_mic->setEnabled(!busy);
        m_spinnerBox->setVisible(busy);
        m_mic->setIcon(halvo_pluggable_ui::materialQIcon(icon, Qt::white, 38));
        m_mic->setAccessibleName(name);
        m_mic->setStyleSheet(u"QToolButton { background-color: %1; border-radius: 40px; border: none; }"
                             "QToolButton:hover { background-color: %2; }"_qs.arg(color.name(),
                                                                                   color.darker(110).name()));
    }

    // Three cases: no value hides the button, false offers "Mute", true offers "Unmute". The
    // accessible name tells what a tap will do, while the icon shows the present state.
    void showMute(std::optional<bool> muted)
    {
        m_mute->setVisible(muted.has_value());
        // The spacer must follow the button's visibility. With 48 pixels on both sides the main
        // button stays in the middle; if only one of them showed, it would shift sideways.
        m_balance->setVisible(muted.has_value());
        if (muted) {
            m_mute->setIcon(halvo_pluggable_ui::materialQIcon(*muted ? MaterialIcon("mic_off")
                                                                     : MaterialIcon("mic_none"),
                                                              voicePageScheme().onSurface, 26));
            m_mute->setAccessibleName(*muted ? u"Unmute"_qs : u"Mute"_qs);
        }
    }

    // Rebuilds the whole list from the given state instead of patching it, so callers need not
    // track what changed. Finished messages come first in their order, then the user's tentative
    // words, then the agent's. An empty tentative text adds no bubble, and with no items at all
    // the list shows the hint to tap the microphone.
    void showTranscript(const ConversationMessages &messages, const QString &userTentative,
                        const QString &agentTentative)
    {
        QList<TranscriptItem> items;
        for (const ConversationMessage &message : messages)
            items.append({message.role, message.text, false});
        if (!userTentative.isEmpty())
            items.append({MessageRole::user, userTentative, true});
        if (!agentTentative.isEmpty())
            items.append({MessageRole::assistant, agentTentative, true});

        // Made without a parent, because setWidget below gives it to the scroll area.
        auto *list = new QWidget;
        list->setObjectName(u"voiceTranscriptList"_qs);
        auto *column = new QVBoxLayout(list);
        column->setContentsMargins(0, 8, 0, 8);
        column->setSpacing(10);
        if (items.isEmpty()) {
            const auto &scheme = voicePageScheme();
            column->addStretch(1);
            column->addWidget(iconLabel(MaterialIcon("mic_none"), scheme.outline, 64, list), 0, Qt::AlignHCenter);
            QLabel *hint = textLabel(u"Tap the mic to start"_qs, scheme.outline, 15, false, list);
            hint->setObjectName(u"voiceEmptyHint"_qs);
            column->addWidget(hint, 0, Qt::AlignHCenter);
            column->addStretch(1);
        } else {
            for (const TranscriptItem &item : items)
                column->addWidget(new TranscriptBubble(item.role, item.text, item.tentative, list));
            // The stretch takes the height left over, so a few bubbles stay at the top at their
            // natural height instead of being spread out.
            column->addStretch(1);
        }
        m_scroll->setWidget(list); // deletes the previous list
        // The scroll range is only right once the new list has been laid out, so the jump to the
        // end waits for the event loop. Read at once, maximum() could still belong to the previous
        // list.
        QTimer::singleShot(0, m_scroll, [scroll = QPointer<QScrollArea>(m_scroll)] {
            if (scroll)
                scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        });
    }

    // Runs `then` when the microphone may be used, else says so.
    void withMicrophone(std::shared_ptr<platform::AudioRecorder> microphone, std::function<void()> then)
    {
        // The lambda captures nothing and takes all it needs as parameters. A coroutine copies its
        // parameters into its own frame, while captures would live in the lambda object, which is
        // gone when this method returns and the question is still open.
        auto ask = [](QPointer<QWidget> view, std::shared_ptr<platform::AudioRecorder> microphone,
                      std::function<void()> then) -> QCoro::Task<void> {
            bool granted = false;
            try {
                // Without a recorder the answer is no and nothing is awaited. An exception from
                // the question counts as no too, so the user sees the message instead of a tap
                // without effect.
                granted = microphone && co_await microphone->hasPermission();
            } catch (...) {
                granted = false;
            }
            // The page may have been replaced while the system asked for permission. In that case
            // neither the action nor the message runs.
            if (!view)
                co_return;
            if (granted)
                then();
            else
                halvo_pluggable_ui::MessageBar::show(view, u"Microphone permission required"_qs);
        };
        halvo_log::runDetached(ask(this, std::move(microphone), std::move(then)));
    }

private:
    QFrame *m_status = nullptr;
    QLabel *m_dot = nullptr;
    QLabel *m_statusText = nullptr;
    QLabel *m_speakingIcon = nullptr;
    QLabel *m_speakingText = nullptr;
    QLabel *m_statusRight = nullptr;
    QWidget *m_chips = nullptr;
    QScrollArea *m_scroll = nullptr;
    QToolButton *m_mute = nullptr;
    QToolButton *m_mic = nullptr;
    QWidget *m_spinnerBox = nullptr;
    halvo_pluggable_ui::ProgressRing *m_spinner = nullptr;
    QWidget *m_balance = nullptr;
};

// Conversation mode over ElevenLabsService. Status and speaking signals lead to refreshView,
// message and tentative text signals to updateTranscript. The agent must not be null;
// VoiceScreen::refresh builds this view only when both services are there.
class ConversationModeView final : public ModeView
{
public:
    ConversationModeView(VoiceScreenServices services, QWidget *parent)
        : ModeView(false, parent)
        , m_services(std::move(services))
    {
        ElevenLabsService *agent = m_services.agent.get();
        // With this view as the context object, Qt drops the connections when the view is
        // destroyed, even though the service may live on.
        connect(agent, &ElevenLabsService::statusChanged, this, [this] { refreshView(); });
        connect(agent, &ElevenLabsService::speakingChanged, this, [this] { refreshView(); });
        connect(agent, &ElevenLabsService::messagesChanged, this, [this] { updateTranscript(); });
        connect(agent, &ElevenLabsService::tentativeChanged, this, [this] { updateTranscript(); });
        refreshView();
        updateTranscript();
    }

private:
    // Derives the whole look of the controls from the agent's status, so it can be called at any
    // time and in any order. Disconnected offers the start button, both transitions show the
    // spinner, and connected offers the stop button, the mute button and the quick actions.
    void refreshView()
    {
        const ElevenLabsService &agent = *m_services.agent;
        const ConversationStatus status = agent.status();
        static const QHash<ConversationStatus, QColor> colours{{ConversationStatus::disconnected, kGrey},
                                                               {ConversationStatus::connecting, kOrange},
                                                               {ConversationStatus::connected, kGreen},
                                                               {ConversationStatus::disconnecting, kOrange}};
        showStatus(platform::conversationStatusName(status).toUpper(), colours.value(status), agent.isSpeaking(),
                   false);
        showChips(status == ConversationStatus::connected);
        switch (status) {
        case ConversationStatus::disconnected:
            showMic(false, kBlue, MaterialIcon("mic"), u"Start conversation"_qs);
            showMute(std::nullopt);
            break;
        case ConversationStatus::connecting:
        case ConversationStatus::disconnecting:
            showMic(true, kBlue, MaterialIcon("mic"), QString());
            showMute(std::nullopt);
            break;
        case ConversationStatus::connected:
            showMic(false, kRed, MaterialIcon("stop"), u"End conversation"_qs);
            showMute(agent.isMuted());
            break;
        }
    }

    void updateTranscript()
    {
        const ElevenLabsService &agent = *m_services.agent;
        showTranscript(agent.messages(), agent.tentativeUserTranscript(), agent.tentativeAgentResponse());
    }

    void quickAction(const QString &text) override
    {
        // The chips show only while connected, but the status is asked again here because text can
        // be sent only into a running session.
        if (m_services.agent->status() == ConversationStatus::connected)
            m_services.agent->sendTextMessage(text);
    }

    void micTapped() override
    {
        // A local shared pointer lets the callbacks below own the service, so it outlives this
        // view if the page is closed before the session has started.
        const std::shared_ptr<ElevenLabsService> agent = m_services.agent;
        if (agent->status() == ConversationStatus::connected) {
            halvo_log::runDetached(agent->endSession());
            return;
        }
        // While a session is being set up or taken down a tap does nothing, which keeps a second
        // start from running into the first.
        if (agent->status() != ConversationStatus::disconnected)
            return;
        // The id is read at the tap, before the permission question, and a change of settings
        // during the question does not affect this start. Missing settings or an unset id give an
        // empty string.
        const QString agentId =
            m_services.settings ? m_services.settings->state().agentId.value_or(QString()) : QString();
        withMicrophone(m_services.microphone, [agent, agentId, view = QPointer<QWidget>(this)] {
            auto start = [](std::shared_ptr<ElevenLabsService> agent, QString id,
                            QPointer<QWidget> view) -> QCoro::Task<void> {
                // A failed start is reported by the service and leaves it
                // disconnected; the user is told why.
                const bool started = co_await agent->startSession(std::move(id));
                // A message appears only if there is still a page to show it on and the service
                // has given a reason. The lead-in and the reason are both taken in the language of
                // the screen, so they form one sentence.
                if (!started && view && !agent->startError().isEmpty()) {
                    const platform::Language language = halvo_pluggable_ui::screenLanguage(view);
                    halvo_pluggable_ui::MessageBar::showFailure(
                        view, halvo_pluggable_ui::inScreenLanguage(view, u"Gespräch konnte nicht gestartet werden: "_qs,
                                                                   u"The conversation could not be started: "_qs)
                                  + agent->startError().in(language));
                }
            };
            halvo_log::runDetached(start(agent, agentId, view));
        });
    }

    void muteTapped() override
    {
        auto toggle = [](QPointer<ConversationModeView> view,
                         std::shared_ptr<ElevenLabsService> agent) -> QCoro::Task<void> {
            // No signal connected by this view announces a change of mute, so the button is
            // refreshed by hand once the toggle has finished.
            co_await agent->toggleMute();
            if (view)
                view->refreshView();
        };
        halvo_log::runDetached(toggle(this, m_services.agent));
    }

    VoiceScreenServices m_services;
};

// Command mode over NativeVoiceService, with the same division as conversation mode: state signals
// redraw the controls, message and partial transcript signals redraw the list. It also sets the
// service up when told that this has not been done yet.
class CommandModeView final : public ModeView
{
public:
    CommandModeView(VoiceScreenServices services, bool initialised, std::function<void()> onInitialised,
                    QWidget *parent)
        : ModeView(true, parent)
        , m_services(std::move(services))
    {
        NativeVoiceService *native = m_services.native.get();
        connect(native, &NativeVoiceService::listeningChanged, this, [this] { refreshView(); });
        connect(native, &NativeVoiceService::processingChanged, this, [this] { refreshView(); });
        connect(native, &NativeVoiceService::speakingChanged, this, [this] { refreshView(); });
        connect(native, &NativeVoiceService::messagesChanged, this, [this] { updateTranscript(); });
        connect(native, &NativeVoiceService::partialTranscriptChanged, this, [this] { updateTranscript(); });
        refreshView();
        updateTranscript();
        if (!initialised) {
            // The order matters: init is awaited first, then the keys are handed over, then
            // completion is reported. If the settings are gone by then, configure is skipped. If
            // the view is gone, completion is not reported, so the next command view runs the
            // setup again.
            auto initNative = [](std::shared_ptr<NativeVoiceService> native, QPointer<SettingsNotifier> settings,
                                 QPointer<QWidget> view, std::function<void()> done) -> QCoro::Task<void> {
                co_await native->init();
                if (settings) {
                    native->configure(settings->state().claudeApiKey.value_or(QString()),
                                      settings->state().apiKey.value_or(QString()));
                }
                if (view && done)
                    done();
            };
            halvo_log::runDetached(initNative(m_services.native, m_services.settings, this, std::move(onInitialised)));
        }
    }

private:
    void refreshView()
    {
        const NativeVoiceService &native = *m_services.native;
        // The first true state wins: listening before processing before speaking, and READY when
        // none holds.
        if (native.isListening())
            showStatus(u"LISTENING"_qs, kRed, false, true);
        else if (native.isProcessing())
            showStatus(u"PROCESSING"_qs, kOrange, false, true);
        else if (native.isSpeaking())
            showStatus(u"SPEAKING"_qs, kBlue, false, true);
        else
            showStatus(u"READY"_qs, kGreen, false, true);
        showChips(true);
        showMute(std::nullopt);
        // Processing comes first for the button, because it swaps it for the spinner whatever else
        // is true. The other cases match micTapped: stop listening, stop speaking, or start.
        if (native.isProcessing())
            showMic(true, kBlue, MaterialIcon("mic"), QString());
        else if (native.isListening())
            showMic(false, kRed, MaterialIcon("stop"), u"Stop listening"_qs);
        else if (native.isSpeaking())
            showMic(false, kOrange, MaterialIcon("volume_off"), u"Stop speaking"_qs);
        else
            showMic(false, kBlue, MaterialIcon("mic"), u"Start listening"_qs);
    }

    void updateTranscript()
    {
        const NativeVoiceService &native = *m_services.native;
        // The partial transcript is the user's speech, so it goes in as the user's tentative text.
        // This mode has no tentative answer and passes an empty string for it.
        showTranscript(native.messages(), native.partialTranscript(), QString());
    }

    void quickAction(const QString &) override
    {
        // The chip only starts listening: the words are spoken, not sent.
        halvo_log::runDetached(m_services.native->startListening());
    }

    void micTapped() override
    {
        // One button with three meanings, chosen by the service's state at the tap. Only starting
        // asks for the microphone; stopping needs no permission. The lambda holds the service
        // itself and not the view.
        const std::shared_ptr<NativeVoiceService> native = m_services.native;
        if (native->isListening()) {
            halvo_log::runDetached(native->stopListening());
        } else if (native->isSpeaking()) {
            halvo_log::runDetached(native->stopSpeaking());
        } else {
            withMicrophone(m_services.microphone,
                           [native] { halvo_log::runDetached(native->startListening()); });
        }
    }

    VoiceScreenServices m_services;
};

} // namespace

// The user's bubbles sit on the right, the assistant's on the left. The width is not settled here,
// since it depends on the list; resizeEvent sets it.
TranscriptBubble::TranscriptBubble(MessageRole role, const QString &text, bool tentative, QWidget *parent)
    : QWidget(parent)
    , m_role(role)
    , m_tentative(tentative)
{
    const auto &scheme = voicePageScheme();
    const bool user = role == MessageRole::user;
    setObjectName(user ? u"userBubble"_qs : u"assistantBubble"_qs);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_box = new QFrame(this);
    m_box->setObjectName(u"bubbleBox"_qs);
    const QColor background = user ? scheme.primaryContainer : scheme.surfaceContainerHighest;
    // The bottom corner on the bubble's own side is the tight one: for the user, on the right, the
    // radii are 16 left and 4 right, for the assistant 4 left and 16 right.
    m_box->setStyleSheet(
        u"QFrame#bubbleBox { background-color: %1; border-top-left-radius: 16px; border-top-right-radius: 16px; "
        "border-bottom-left-radius: %2px; border-bottom-right-radius: %3px; }"_qs.arg(background.name())
            .arg(user ? 16 : 4)
            .arg(user ? 4 : 16));
    auto *column = new QVBoxLayout(m_box);
    column->setContentsMargins(14, 8, 14, 10);
    column->setSpacing(3);
    m_label = textLabel(user ? u"You"_qs : u"Assistant"_qs, user ? scheme.primary : scheme.secondary, 12, true, m_box);
    column->addWidget(m_label);
    m_text = textLabel(text, tentative ? kGrey : scheme.onSurface, 14, false, m_box);
    m_text->setObjectName(u"bubbleText"_qs);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Words that may still change are set in italics on top of the grey colour. This must be done
    // before the first resize, because resizeEvent measures with the label's font.
    if (tentative) {
        QFont font = m_text->font();
        font.setItalic(true);
        m_text->setFont(font);
    }
    column->addWidget(m_text);
    // The stretch goes on the side away from the bubble: before the box for the user, after it for
    // the assistant.
    if (user)
        row->addStretch(1);
    row->addWidget(m_box);
    if (!user)
        row->addStretch(1);
}

QString TranscriptBubble::text() const
{
    return m_text->text();
}

void TranscriptBubble::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // As wide as the text needs, at most 80 % of the list: a wrapped label
    // alone would settle on a narrow column.
    const int limit = static_cast<int>(width() * 0.8);
    // The 2 pixels on top of the margins are slack against wrapping by rounding. With margins of
    // 14 on each side the padding is 30. In a bubble 500 wide the limit is 400 and the text may
    // use 370: a text measuring 100 gives a box of 130, while a long one wraps and the box stays
    // at 400 or less.
    const QMargins margins = m_box->layout()->contentsMargins();
    const int padding = margins.left() + margins.right() + 2;
    const QFontMetrics metrics(m_text->font());
    const int textWidth =
        metrics.boundingRect(QRect(0, 0, std::max(1, limit - padding), 100000), Qt::TextWordWrap, m_text->text())
            .width();
    // The heading with the speaker's name can be wider than a very short text, and then it decides
    // the width.
    const int wanted = std::max(textWidth + padding, m_label->sizeHint().width() + padding);
    m_box->setFixedWidth(std::min(limit, wanted));
}

VoiceScreen::VoiceScreen(VoiceScreenServices services, QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
{
    setObjectName(u"voiceScreen"_qs);
    // Its words are English, and so are its failures and the kit's texts.
    halvo_pluggable_ui::setPageLanguage(this, halvo_pluggable_ui::PageLanguage::english);
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Without settings the screen still works and stays on the choice made by the first refresh.
    if (m_services.settings)
        connect(m_services.settings, &SettingsNotifier::changed, this, &VoiceScreen::refresh);
    refresh();
}

VoiceScreen::~VoiceScreen() = default;

// Chooses the view from the settings and the services and swaps it only if the choice has changed.
// It runs on every settings change, so the early return keeps an unrelated change from rebuilding
// the view in use.
void VoiceScreen::refresh()
{
    const SettingsState state = m_services.settings ? m_services.settings->state() : SettingsState{};
    // Where no conversation can be held, the command-mode assistant serves.
    const bool command = state.voiceMode == VoiceMode::command || (m_services.agent && !m_services.agent->isAvailable());
    // Besides the settings of the chosen mode, both services must exist, whichever mode is shown.
    // The mode views rely on this and use their service without a null check.
    const bool configured = (command ? state.isCommandConfigured() : state.isConversationConfigured())
        && m_services.native && m_services.agent;
    // Packs both answers into one number to compare with the last: 0 is conversation without
    // settings, 1 command without settings, 2 conversation ready, 3 command ready. Going from 2 to
    // 3 swaps the view, while a change that leaves it at 3 does nothing.
    const int kind = (configured ? 2 : 0) + (command ? 1 : 0);
    if (kind == m_shown)
        return;
    m_shown = kind;
    // Deleted later rather than at once, because the change can arrive while code of the old view
    // is still running.
    if (m_view)
        m_view->deleteLater();
    if (!configured) {
        m_view = notConfiguredView(command, this);
    } else if (command) {
        // The screen, not the view, remembers that the speech service is set up, since command
        // views come and go with the mode. A later command view gets true and skips the setup. The
        // callback guards the screen with a QPointer, as it fires after a wait.
        m_view = new CommandModeView(m_services, m_nativeInitialised,
                                     [self = QPointer<VoiceScreen>(this)] {
                                         if (self)
                                             self->m_nativeInitialised = true;
                                     },
                                     this);
    } else {
        m_view = new ConversationModeView(m_services, this);
    }
    layout()->addWidget(m_view);
}

KavraVoicePlugin::KavraVoicePlugin(QPointer<SettingsNotifier> settings, std::optional<QString> group)
    : m_settings(std::move(settings))
    , m_group(std::move(group))
{
}

// Offers a single entry. The group is set apart from the other values and may be unset, as the
// plugin's creator decides.
QList<halvo_pluggable_ui::NavigationItem> KavraVoicePlugin::navigationItems() const
{
    halvo_pluggable_ui::NavigationItem item{u"kavra-voice"_qs, u"Voice"_qs, MaterialIcon("mic_none"),
                                            MaterialIcon("mic"), u"/kavra-voice"_qs};
    item.group = m_group;
    return {item};
}

// Gathers the services from the providers and hands them to a new screen owned by the context's
// parent. Both speech services are read as shared pointers, so the screen and its running calls
// can keep them alive. The settings are a QPointer and may be null, which the screen allows for.
QWidget *KavraVoicePlugin::build(const halvo_pluggable_ui::BuildContext &context) const
{
    VoiceScreenServices services;
    services.settings = m_settings;
    services.native = context.providers.readShared(nativeVoiceServiceProvider);
    services.agent = context.providers.readShared(elevenLabsServiceProvider);
    services.microphone = context.providers.read(platformServicesProvider).audioRecorder;
    return new VoiceScreen(std::move(services), context.parent);
}

} // namespace halvo_ai_kavra_app
