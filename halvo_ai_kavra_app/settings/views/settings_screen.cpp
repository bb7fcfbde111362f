#include "halvo_ai_kavra_app/settings/views/settings_screen.h"
#include "halvo_pluggable_ui/core/page_ways.h"
#include "platform/net/failure_words.h"

#include "halvo_ai_kavra_app/home/views/pinned_plugins_screen.h"
#include "halvo_ai_kavra_app/preferences/state/settings_notifier.h"
#include "halvo_ai_kavra_app/settings/views/font_settings_screen.h"
#include "halvo_ai_kavra_app/settings/views/settings_widgets.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_log/models/caught_error.h"
#include "halvo_log/services/error_reporter.h"
#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/back_steps.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/css_color.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/list_widgets.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/kit/page_bar.h"
#include "halvo_pluggable_ui/views/shell/shell_style.h"

#include <QAction>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>

namespace halvo_ai_kavra_app {

using namespace halvo_pluggable_ui;

namespace {

const QString kConversationText = u"Natural real-time conversation via ElevenLabs. Best voice quality, ~$180/mo."_qs;
const QString kCommandText = u"Question-answer style via Apple STT + Claude + Apple TTS. ~$30-50/mo."_qs;
// The conversation mode needs the voice-agent vendor's client, which this
// system does not have.
const QString kConversationLinuxNote =
    u"Not available on Linux: the ElevenLabs voice client does not run here. Choose Command to talk to the assistant."_qs;

QToolButton *modeSegment(MaterialIcon icon, const QString &text, const QString &objectName, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setText(text);
    button->setAccessibleName(text);
    button->setIcon(materialQIcon(icon, shellScheme().onSurface, 18));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setCheckable(true);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setMinimumHeight(40);
    return button;
}

// Adds the eye button that shows or hides what was typed.
void addRevealAction(QLineEdit *field)
{
    field->setEchoMode(QLineEdit::Password);
    auto *action = field->addAction(materialQIcon(MaterialIcon("visibility"), shellScheme().onSurfaceVariant, 20),
                                    QLineEdit::TrailingPosition);
    action->setObjectName(field->objectName() + u"Reveal"_qs);
    action->setToolTip(u"Show"_qs);
    QObject::connect(action, &QAction::triggered, field, [field, action] {
        const bool hidden = field->echoMode() == QLineEdit::Password;
        field->setEchoMode(hidden ? QLineEdit::Normal : QLineEdit::Password);
        action->setIcon(materialQIcon((hidden ? MaterialIcon("visibility_off") : MaterialIcon("visibility")),
                                      shellScheme().onSurfaceVariant, 20));
        action->setToolTip(hidden ? u"Hide"_qs : u"Show"_qs);
    });
}

// A status box: icon, title and line on a tinted background.
QWidget *statusBox(const QString &objectName, MaterialIcon icon, const QColor &color, const QString &title,
                   const QString &line, QWidget *parent)
{
    auto *box = new QFrame(parent);
    box->setObjectName(objectName);
    QColor tint = color;
    tint.setAlphaF(0.12);
    box->setStyleSheet(u"QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 8px; }"_qs.arg(
        objectName, cssColor(tint), cssColor(color)));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(12, 10, 12, 10);
    row->addWidget(settingsIcon(icon, color, 22, box), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    if (!title.isEmpty()) {
        auto *heading = new QLabel(title, box);
        QFont bold = heading->font();
        bold.setWeight(QFont::DemiBold);
        heading->setFont(bold);
        setTextColor(heading, color.darker(140));
        texts->addWidget(heading);
    }
    auto *text = new QLabel(line, box);
    text->setObjectName(objectName + u"Line"_qs);
    text->setWordWrap(true);
    setTextColor(text, color.darker(140));
    texts->addWidget(text);
    row->addLayout(texts, 1);
    return box;
}

// What the loaded configuration left configured: the voice keys came
// from the server only where it had them, and the ones still missing are
// named, so the voice screen's "in Settings" leads somewhere.
QString configuredKeysLine(const SettingsState &state)
{
    const auto present = [](const std::optional<QString> &value) { return value && !value->isEmpty(); };
    QStringList missing;
    if (!present(state.agentId))
        missing << u"ElevenLabs"_qs;
    if (!present(state.claudeApiKey))
        missing << u"Claude"_qs;
    if (!present(state.deepgramApiKey))
        missing << u"Deepgram"_qs;
    if (missing.isEmpty())
        return u"ElevenLabs, Claude, and Deepgram keys auto-configured"_qs;
    const QString names = missing.size() == 1 ? missing.first()
                                              : missing.mid(0, missing.size() - 1).join(u", "_qs) + u" and "_qs
                                                    + missing.last();
    return u"The server's configuration has no %1 %2. Use manual entry below."_qs.arg(
        names, missing.size() == 1 ? u"key"_qs : u"keys"_qs);
}

} // namespace

QString storedKeyHint(const std::optional<QString> &stored, const QString &hint)
{
    if (!stored || stored->isEmpty())
        return hint;
    return u"Stored key (%1 characters) — leave empty to keep it"_qs.arg(stored->size());
}

HALVO_PAGE_WAY({"pinnedPluginsScreen", "kavra-settings", "openPinnedPlugins"});
HALVO_PAGE_WAY({"fontSettingsScreen", "kavra-settings", "openFontSettings"});
SettingsScreen::SettingsScreen(SettingsNotifier &settings, PinnedPluginsService &pins, FontPrefsService &fonts,
                               QString fleetHost, QWidget *parent)
    : QWidget(parent)
    , m_settings(&settings)
    , m_pins(pins)
    , m_fonts(fonts)
    , m_fleetHost(std::move(fleetHost))
{
    setObjectName(u"settingsScreen"_qs);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout *column = addSettingsScrollColumn(this);
    QWidget *body = column->parentWidget();
    const ColorScheme &s = shellScheme();

    column->addWidget(settingsHeading(u"Voice Mode"_qs, body));
    auto *segments = new QHBoxLayout;
    segments->setSpacing(0);
    m_conversation = modeSegment(MaterialIcon("chat_bubble"), u"Conversation"_qs, u"voiceModeConversation"_qs, body);
    m_command = modeSegment(MaterialIcon("terminal"), u"Command"_qs, u"voiceModeCommand"_qs, body);
    const QString segmentStyle =
        u"QToolButton { border: 1px solid %1; padding: 6px 12px; %2 }"
        u"QToolButton:checked { background: %3; color: %4; }"_qs;
    m_conversation->setStyleSheet(
        segmentStyle.arg(cssColor(s.outline), u"border-top-left-radius: 20px; border-bottom-left-radius: 20px;"_qs,
                         cssColor(s.secondaryContainer), cssColor(s.onSecondaryContainer)));
    m_command->setStyleSheet(segmentStyle.arg(
        cssColor(s.outline), u"border-left: none; border-top-right-radius: 20px; border-bottom-right-radius: 20px;"_qs,
        cssColor(s.secondaryContainer), cssColor(s.onSecondaryContainer)));
    auto *group = new QButtonGroup(this);
    group->setExclusive(true);
    group->addButton(m_conversation);
    group->addButton(m_command);
    segments->addWidget(m_conversation);
    segments->addWidget(m_command);
    column->addLayout(segments);
    QPointer self(this);
    const auto chooseMode = [self](VoiceMode mode) {
        if (self && self->m_settings && self->m_settings->state().voiceMode != mode)
            halvo_log::runDetached(self->m_settings->setVoiceMode(mode));
    };
    connect(m_conversation, &QToolButton::clicked, this, [chooseMode] { chooseMode(VoiceMode::conversation); });
    connect(m_command, &QToolButton::clicked, this, [chooseMode] { chooseMode(VoiceMode::command); });
    m_modeExplanation = settingsNote({}, body);
    m_modeExplanation->setObjectName(u"voiceModeExplanation"_qs);
    column->addWidget(m_modeExplanation);
    m_modeNote = settingsNote(kConversationLinuxNote, body, s.error);
    m_modeNote->setObjectName(u"voiceModeLinuxNote"_qs);
    column->addWidget(m_modeNote);

    auto *handsFreeRow = new ListTile(body);
    handsFreeRow->setObjectName(u"handsFreeRow"_qs);
    handsFreeRow->setLeading(settingsIcon(MaterialIcon("hearing"), s.onSurfaceVariant, 22, handsFreeRow));
    handsFreeRow->setTitle(u"Hands-free mode"_qs, handsFreeRow->font());
    QFont small = handsFreeRow->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    handsFreeRow->setSubtitle(u"Auto-play assistant replies (TTS) without tapping."_qs, small, s.onSurfaceVariant);
    m_handsFree = new ToggleSwitch(handsFreeRow);
    m_handsFree->setObjectName(u"handsFreeSwitch"_qs);
    m_handsFree->setAccessibleName(u"Hands-free mode"_qs);
    handsFreeRow->addTrailing(m_handsFree);
    const auto flipHandsFree = [self] {
        if (self && self->m_settings)
            halvo_log::runDetached(self->m_settings->setHandsFree(!self->m_settings->state().handsFree));
    };
    connect(m_handsFree, &ToggleSwitch::clicked, this, flipHandsFree);
    connect(handsFreeRow, &ListTile::clicked, this, flipHandsFree);
    column->addWidget(handsFreeRow);

    auto *pinsRow = settingsNavRow(MaterialIcon("push_pin"), u"Home: Pinned Plugins"_qs,
                                   u"Which plugins show in the IMPORTANT group at the top of Home"_qs, body);
    pinsRow->setObjectName(u"openPinnedPlugins"_qs);
    connect(pinsRow, &ListTile::clicked, this, [this] { pushPage(this, new PinnedPluginsScreen(m_pins)); });
    column->addWidget(pinsRow);
    auto *fontsRow = settingsNavRow(MaterialIcon("format_size"), u"Font Settings"_qs,
                                    u"Text size + font family — applies on every device"_qs, body);
    fontsRow->setObjectName(u"openFontSettings"_qs);
    connect(fontsRow, &ListTile::clicked, this, [this] { pushPage(this, new FontSettingsScreen(m_fonts)); });
    column->addWidget(fontsRow);

    column->addWidget(settingsHeading(u"AI Kavra"_qs, body));
    m_apiKey = keyField(u"apiKeyField"_qs, u"API Key"_qs, column);
    m_statusOk = statusBox(u"configLoadedBox"_qs, MaterialIcon("check_circle"), QColor(0x2e, 0x7d, 0x32),
                           u"Config loaded from server"_qs, u"ElevenLabs, Claude, and Deepgram keys auto-configured"_qs,
                           body);
    column->addWidget(m_statusOk);
    m_statusWarn = statusBox(u"configMissingBox"_qs, MaterialIcon("info_outline"), QColor(0xe6, 0x51, 0x00), {},
                             u"Could not fetch config from server. Use manual entry below."_qs, body);
    column->addWidget(m_statusWarn);

    m_manualToggle = new QPushButton(u"Manual key entry"_qs, body);
    m_manualToggle->setObjectName(u"manualKeyEntry"_qs);
    m_manualToggle->setFlat(true);
    // Its label stands clear of the kit's focus ring, which runs round the
    // button's edge.
    m_manualToggle->setStyleSheet(u"QPushButton { color: %1; text-align: left; padding: 6px 8px; border: none; }"_qs.arg(
        cssColor(s.primary)));
    connect(m_manualToggle, &QPushButton::clicked, this, [this] { setManualOpen(!m_manualOpen); });
    column->addWidget(m_manualToggle, 0, Qt::AlignLeft);

    m_manual = new QWidget(body);
    m_manual->setObjectName(u"manualSection"_qs);
    auto *manual = new QVBoxLayout(m_manual);
    manual->setContentsMargins(0, 0, 0, 0);
    m_agentId = keyField(u"agentIdField"_qs, u"ElevenLabs Agent ID"_qs, manual);
    m_agentId->setEchoMode(QLineEdit::Normal);
    m_agentId->setPlaceholderText(u"Your ElevenLabs Agent ID"_qs);
    m_claudeKey = keyField(u"claudeKeyField"_qs, u"Claude API Key"_qs, manual);
    m_deepgramKey = keyField(u"deepgramKeyField"_qs, u"Deepgram API Key"_qs, manual);
    column->addWidget(m_manual);

    m_save = new QPushButton(materialQIcon(MaterialIcon("save"), s.onPrimary, 18), u"Save"_qs, body);
    m_save->setObjectName(u"saveSettings"_qs);
    m_save->setMinimumHeight(40);
    m_save->setStyleSheet(u"QPushButton { background: %1; color: %2; border: none; border-radius: 20px; padding: 8px 24px; }"
                          u"QPushButton:disabled { background: %3; }"_qs.arg(cssColor(s.primary), cssColor(s.onPrimary),
                                                                            cssColor(s.outline)));
    connect(m_save, &QPushButton::clicked, this, [this] { halvo_log::runDetached(save()); });
    column->addSpacing(8);
    column->addWidget(m_save);
    column->addStretch(1);

    // Only the voice-agent id comes back into its field; keys never do.
    m_agentId->setText(settings.state().agentId.value_or(QString()));
    setManualOpen(false);
    connect(&settings, &SettingsNotifier::changed, this, &SettingsScreen::follow);
    follow();
}

QLineEdit *SettingsScreen::keyField(const QString &objectName, const QString &label, QVBoxLayout *column)
{
    QWidget *parent = column->parentWidget() ? column->parentWidget() : this;
    auto *caption = new QHBoxLayout;
    const bool agent = objectName == u"agentIdField";
    caption->addWidget(settingsIcon((agent ? MaterialIcon("smart_toy") : MaterialIcon("key")), shellScheme().onSurfaceVariant, 18,
                                    parent));
    auto *title = new QLabel(label, parent);
    caption->addWidget(title, 1);
    column->addLayout(caption);
    auto *field = new QLineEdit(parent);
    field->setObjectName(objectName);
    field->setAccessibleName(label);
    field->setMinimumHeight(36);
    title->setBuddy(field);
    if (!agent)
        addRevealAction(field);
    column->addWidget(field);
    return field;
}

void SettingsScreen::setManualOpen(bool open)
{
    m_manualOpen = open;
    m_manual->setVisible(open);
    m_manualToggle->setIcon(materialQIcon((open ? MaterialIcon("keyboard_arrow_up") : MaterialIcon("keyboard_arrow_down")),
                                          shellScheme().primary, 20));
}

void SettingsScreen::follow()
{
    if (!m_settings)
        return;
    const SettingsState &state = m_settings->state();
    const bool conversation = state.voiceMode == VoiceMode::conversation;
    m_conversation->setChecked(conversation);
    m_command->setChecked(!conversation);
    m_modeExplanation->setText(conversation ? kConversationText : kCommandText);
    m_modeNote->setVisible(conversation);
    m_handsFree->setChecked(state.handsFree);
    const bool keyStored = state.apiKey && !state.apiKey->isEmpty();
    m_statusOk->setVisible(state.configFetched);
    if (auto *line = m_statusOk->findChild<QLabel *>(u"configLoadedBoxLine"_qs))
        line->setText(configuredKeysLine(state));
    m_statusWarn->setVisible(!state.configFetched && keyStored);
    m_apiKey->setPlaceholderText(storedKeyHint(state.apiKey, u"Bearer token for "_qs + m_fleetHost));
    m_claudeKey->setPlaceholderText(
        storedKeyHint(state.claudeApiKey, u"sk-ant-… (from the Anthropic Console, console.anthropic.com)"_qs));
    m_deepgramKey->setPlaceholderText(
        storedKeyHint(state.deepgramApiKey, u"Deepgram API key for long audio transcription"_qs));
}

QCoro::Task<void> SettingsScreen::save()
{
    if (m_saving || !m_settings)
        co_return;
    QPointer self(this);
    QPointer<SettingsNotifier> settings = m_settings;
    m_saving = true;
    m_save->setEnabled(false);
    // What the fields hold now; typing meanwhile does not change this save.
    const QString apiKey = m_apiKey->text().trimmed();
    const bool manual = m_manualOpen;
    const QString agentId = m_agentId->text().trimmed();
    const QString claudeKey = m_claudeKey->text().trimmed();
    const QString deepgramKey = m_deepgramKey->text().trimmed();
    QString failure;
    try {
        if (!apiKey.isEmpty())
            co_await settings->setApiKey(apiKey);
        if (manual) {
            if (!settings)
                co_return;
            co_await settings->setAgentId(agentId);
            if (!claudeKey.isEmpty() && settings)
                co_await settings->setClaudeApiKey(claudeKey);
            if (!deepgramKey.isEmpty() && settings)
                co_await settings->setDeepgramApiKey(deepgramKey);
        }
    } catch (const std::exception &error) {
        // The page speaks English: so do the failure's words.
        failure = platform::wordsOf(error, platform::Language::english);
        if (auto *reporter = halvo_log::ErrorReporter::instance())
            reporter->report(halvo_log::CaughtError::fromException(error), std::nullopt, u"kavra_app.settings"_qs,
                             u"Saving the settings failed"_qs);
    }
    if (!self)
        co_return;
    m_saving = false;
    m_save->setEnabled(true);
    if (!failure.isNull()) {
        MessageBar::showFailure(this, u"Save failed: "_qs + failure);
        co_return;
    }
    // What was stored (or kept, for a key left blank) no longer counts as
    // typed: leaving asks nothing about it.
    halvo_pluggable_ui::markAsSaved(m_apiKey, apiKey);
    if (manual) {
        halvo_pluggable_ui::markAsSaved(m_agentId, agentId);
        halvo_pluggable_ui::markAsSaved(m_claudeKey, claudeKey);
        halvo_pluggable_ui::markAsSaved(m_deepgramKey, deepgramKey);
    }
    MessageBar::show(this, u"Settings saved"_qs, std::chrono::seconds(4));
    emit saved();
}

} // namespace halvo_ai_kavra_app
