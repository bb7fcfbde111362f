#pragma once

#include "halvo_ai_kavra_app/voice/models/conversation_message.h"
#include "halvo_pluggable_ui/plugins/ui_plugin.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace platform {
class AudioRecorder;
}

namespace halvo_ai_kavra_app {

class ElevenLabsService;
class NativeVoiceService;
class SettingsNotifier;

// What the voice screen works with, created once at start-up.
struct VoiceScreenServices
{
    QPointer<SettingsNotifier> settings;
    std::shared_ptr<NativeVoiceService> native;
    std::shared_ptr<ElevenLabsService> agent;
    // Asked for the microphone before listening or a conversation starts.
    std::shared_ptr<platform::AudioRecorder> microphone;
};

// One speech bubble: the user's at the right, the assistant's at the left;
// a tentative text is grey and italic.
class TranscriptBubble final : public QWidget
{
    Q_OBJECT
public:
    TranscriptBubble(MessageRole role, const QString &text, bool tentative, QWidget *parent = nullptr);

    MessageRole role() const { return m_role; }
    QString text() const;
    bool isTentative() const { return m_tentative; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    MessageRole m_role;
    bool m_tentative;
    QWidget *m_box = nullptr;
    class QLabel *m_label = nullptr;
    class QLabel *m_text = nullptr;
};

// The voice screen: the live conversation with the voice agent or the
// command-mode fleet assistant, as the settings' voice mode says; a mode that
// is not configured shows what is missing. Follows the settings while open.
class VoiceScreen final : public QWidget
{
    Q_OBJECT
public:
    explicit VoiceScreen(VoiceScreenServices services, QWidget *parent = nullptr);
    ~VoiceScreen() override;

    // Whether the command-mode assistant was set up during this visit.
    bool nativeInitialised() const { return m_nativeInitialised; }

private:
    void refresh();

    VoiceScreenServices m_services;
    bool m_nativeInitialised = false;
    QWidget *m_view = nullptr;
    int m_shown = -1;
};

// The voice screen as a plug-in: route "/kavra-voice", label "Voice".
class KavraVoicePlugin final : public halvo_pluggable_ui::UIPlugin
{
public:
    explicit KavraVoicePlugin(QPointer<SettingsNotifier> settings, std::optional<QString> group = std::nullopt);

    QString id() const override { return u"kavra-voice"_qs; }
    QString displayName() const override { return u"Voice"_qs; }
    // The voice page speaks English.
    std::optional<halvo_pluggable_ui::PageLanguage> pageLanguage() const override
    {
        return halvo_pluggable_ui::PageLanguage::english;
    }
    QList<halvo_pluggable_ui::NavigationItem> navigationItems() const override;
    QWidget *build(const halvo_pluggable_ui::BuildContext &context) const override;
    // The screen draws its own bar with the mode badge.
    bool showsAppBar() const override { return false; }

private:
    QPointer<SettingsNotifier> m_settings;
    std::optional<QString> m_group;
};

} // namespace halvo_ai_kavra_app
