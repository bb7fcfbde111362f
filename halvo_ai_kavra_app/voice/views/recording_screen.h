#pragma once

#include "halvo_ai_kavra_app/preferences/state/settings_notifier.h"
#include "halvo_ai_kavra_app/voice/views/machine_agent_picker.h"
#include "halvo_base/json/json_reader.h"
#include "halvo_log/models/caught_error.h"
#include "halvo_pluggable_ui/plugins/ui_plugin.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace platform {
class Clipboard;
}

namespace halvo_ai_kavra_app {

class KavraNotifier;
class ThreadNotifier;
class RecordingService;
struct MachineWithAgents;
struct RecordingInfo;

// "Compare transcripts": the Deepgram and Whisper results side by side;
// "Use this" on a card gives that transcript.
class CompareTranscriptsDialog final : public QDialog
{
    Q_OBJECT
public:
    CompareTranscriptsDialog(const halvo_base::Json &result, QWidget *parent = nullptr);
    const std::optional<QString> &chosen() const { return m_chosen; }

private:
    QWidget *card(const QString &engine, const halvo_base::Json &result);

    std::optional<QString> m_chosen;
};

// What the recordings screen works with.
struct RecordingScreenServices
{
    std::shared_ptr<RecordingService> service;
    // The settings of the moment (keys and transcription engine).
    std::function<SettingsState()> settings;
    std::shared_ptr<KavraNotifier> fleet;
    // The coordinator's submissions: a note goes to its agent through them,
    // once (`submitOnce`).
    std::shared_ptr<ThreadNotifier> threads;
    std::shared_ptr<platform::Clipboard> clipboard;
    // The machine and agent picker; showMachineAgentPicker unless replaced.
    std::function<QCoro::Task<std::optional<MachineAgentSelection>>(QWidget *parent, KavraNotifier &fleet,
                                                                    QString operatorKey)>
        picker;
};

// The voice-note screen: the record button with the elapsed time, and the
// notes of the recordings folder, each to transcribe, send to an agent or
// delete. Reloads the folder once it is shown.
class RecordingScreen final : public QWidget
{
    Q_OBJECT
public:
    explicit RecordingScreen(RecordingScreenServices services, QWidget *parent = nullptr);
    ~RecordingScreen() override;

    static constexpr const char *kDefaultAgent = "coordination-tarvek-olund";

    // "05:09" under an hour, "01:00:00" from one on.
    static QString formatDuration(std::chrono::milliseconds elapsed);
    // "2m 5s".
    static QString formatNoteDuration(std::chrono::milliseconds duration);

    QCoro::Task<void> toggleRecording();
    QCoro::Task<void> transcribeNote(QString path);
    QCoro::Task<void> sendNoteToAgent(QString path);
    // The comparison dialog over this screen; sets the picked transcript.
    QCoro::Task<void> showComparePicker(QString path, halvo_base::Json result);

private:
    QCoro::Task<void> loadNotes();
    QCoro::Task<void> deleteNote(QString path);
    // Logs and shows a caught failure while the screen is shown.
    QCoro::Task<void> showFailure(std::optional<halvo_log::CaughtError> failure, QString message, QString tag,
                                  halvo_base::Json extra = {});
    void rebuildList();
    void refreshRecordButton();
    QWidget *tile(const RecordingInfo &info, QWidget *parent);
    bool isShown() const;

    RecordingScreenServices m_services;
    QLabel *m_elapsed = nullptr;
    QToolButton *m_recordButton = nullptr;
    QLabel *m_recordLabel = nullptr;
    QStackedWidget *m_stack = nullptr;
    QLabel *m_emptyText = nullptr;
    // The words of the last failed load of the notes, shown instead of the
    // empty state.
    QLabel *m_failureText = nullptr;
    QString m_loadFailure;
    QVBoxLayout *m_listLayout = nullptr;
};

// The "kavra-recording" plug-in: "Record" at "/kavra-recording".
class KavraRecordingPlugin final : public halvo_pluggable_ui::UIPlugin
{
public:
    KavraRecordingPlugin(std::function<SettingsState()> settings, std::optional<QString> group = std::nullopt);

    QString id() const override { return u"kavra-recording"_qs; }
    QString displayName() const override { return u"Record"_qs; }
    QString appBarTitle() const override { return u"Recordings"_qs; }
    // The recordings speak English.
    std::optional<halvo_pluggable_ui::PageLanguage> pageLanguage() const override
    {
        return halvo_pluggable_ui::PageLanguage::english;
    }
    QList<halvo_pluggable_ui::NavigationItem> navigationItems() const override;
    QWidget *build(const halvo_pluggable_ui::BuildContext &context) const override;

private:
    std::function<SettingsState()> m_settings;
    std::optional<QString> m_group;
};

} // namespace halvo_ai_kavra_app
