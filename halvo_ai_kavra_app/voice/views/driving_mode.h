#pragma once

#include "halvo_base/json/json_reader.h"

#include <QColor>
#include <QPushButton>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QLabel;
class QTimer;
class QVBoxLayout;

namespace halvo_pluggable_ui {
class ChatNotifier;
class MaterialIcon;
class ProgressRing;
class ProviderContainer;
class RootNavigator;
} // namespace halvo_pluggable_ui

namespace platform {
class ScreenWakeLock;
class TextToSpeech;
} // namespace platform

namespace halvo_ai_kavra_app {

class ChatVoiceService;
class TranscriptHistoryService;
struct VoiceThread;

// A large button of the driving pages: 120 pixels high, rounded, white icon
// and bold label on its colour; while busy it is disabled and shows a white
// spinner in place of its icon.
class DrivingBigButton final : public QPushButton
{
    Q_OBJECT
public:
    DrivingBigButton(const QString &objectName, halvo_pluggable_ui::MaterialIcon icon, const QString &label,
                     QWidget *parent = nullptr);
    void setColor(const QColor &color);
    void setBusy(bool busy);
    bool busy() const { return m_busy; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void restyle();

    QColor m_color;
    QIcon m_icon;
    bool m_busy = false;
    bool m_enabledWhenIdle = true;
    halvo_pluggable_ui::ProgressRing *m_spinner = nullptr;
};

// The hands-free page over the active chat: reads every new agent answer
// aloud, one after the other, and sends a dictated reply into the same chat
// as a spoken message. Keeps the display awake while open; closing it stops
// the speech, the reading of new answers and its timer (a recording under
// way is left to the dictation service). Reads the chat, the dictation
// service, its configuration and the platform services from `providers`,
// which outlives it.
class DrivingModeOverlay final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kFirstReadingDelayMs = 800;

    explicit DrivingModeOverlay(halvo_pluggable_ui::ProviderContainer &providers, QWidget *parent = nullptr);
    ~DrivingModeOverlay() override;

    QString status() const { return m_status; }
    const QString &lastSpoken() const { return m_lastSpoken; }
    // Texts waiting to be spoken.
    const QStringList &queue() const { return m_queue; }

    // The buttons' actions, also for tests.
    QCoro::Task<void> startDictation();
    QCoro::Task<void> cancelDictation();
    QCoro::Task<void> finishAndSend();
    void replay();

signals:
    void closeRequested();

private:
    void followChat();
    void drain();
    QCoro::Task<void> drainQueue();
    void setStatus(const QString &status);
    void refreshButtons();

    halvo_pluggable_ui::ProviderContainer &m_providers;
    // The chat it reads aloud, held: a page retired from the navigator may
    // outlive the shell's providers until its deletion, while the chat still
    // tells of a late answer.
    std::shared_ptr<halvo_pluggable_ui::ChatNotifier> m_chat;
    ChatVoiceService &m_voice;
    std::shared_ptr<platform::TextToSpeech> m_speech;
    std::shared_ptr<platform::ScreenWakeLock> m_wakeLock;
    QSet<QString> m_seen;
    QStringList m_queue;
    bool m_draining = false;
    bool m_seeded = false;
    QString m_lastSpoken;
    QString m_status;
    QTimer *m_firstReading = nullptr;
    QLabel *m_statusLabel = nullptr;
    QWidget *m_recordingButtons = nullptr;
    QWidget *m_idleButtons = nullptr;
};

// The hands-free screen for spoken orders to the coordinator, or to one
// terminal window when machine, session and window are all given. Reads the
// running job's speakable progress notes, a finished job's summary (once,
// across openings) and a pending question aloud. Keeps the display awake
// while open; closing it stops the speech and its listening.
class DrivingModeScreen final : public QWidget
{
    Q_OBJECT
public:
    DrivingModeScreen(halvo_pluggable_ui::ProviderContainer &providers, std::optional<QString> machine = std::nullopt,
                      std::optional<QString> tmuxSession = std::nullopt,
                      std::optional<QString> tmuxWindow = std::nullopt, QWidget *parent = nullptr);
    ~DrivingModeScreen() override;

    bool hasTerminalTarget() const { return m_machine && m_session && m_window; }
    QString targetMachine() const;
    QString targetAgent() const;
    // The status line as shown (the newest progress while a job runs).
    QString shownStatus() const;
    const std::optional<QString> &lastSpoken() const { return m_lastSpoken; }

    // The buttons' actions, also for tests.
    QCoro::Task<void> toggleRecord();
    QCoro::Task<void> cancelRecording();
    QCoro::Task<void> interruptActiveJob();
    QCoro::Task<void> submitTodo();
    void repeat();
    void openHistory();

signals:
    void closeRequested();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::optional<VoiceThread> activeThread() const;
    void onThreadsChanged();
    void speak(const QString &text);
    QCoro::Task<void> submitDriving(QString transcript);
    std::optional<halvo_base::Json> drivingContext() const;
    void setStatus(std::optional<QString> status);
    void refresh();

    halvo_pluggable_ui::ProviderContainer &m_providers;
    ChatVoiceService &m_voice;
    std::optional<QString> m_machine;
    std::optional<QString> m_session;
    std::optional<QString> m_window;
    std::shared_ptr<platform::TextToSpeech> m_speech;
    std::shared_ptr<platform::ScreenWakeLock> m_wakeLock;
    std::unique_ptr<TranscriptHistoryService> m_history;
    std::optional<QString> m_lastSpoken;
    std::optional<QString> m_lastQuestion;
    QSet<QString> m_spokenSummaries;
    double m_lastProgressTime = 0;
    std::optional<QString> m_lastProgressText;
    bool m_interrupting = false;
    bool m_starting = false;
    bool m_transcribing = false;
    std::optional<QString> m_status;
    QLabel *m_title = nullptr;
    QLabel *m_statusLabel = nullptr;
    DrivingBigButton *m_record = nullptr;
    DrivingBigButton *m_discard = nullptr;
    DrivingBigButton *m_repeat = nullptr;
    DrivingBigButton *m_cancelJob = nullptr;
    DrivingBigButton *m_todo = nullptr;
    QVBoxLayout *m_buttons = nullptr;
    QPoint m_pressAt;
    qint64 m_pressMs = 0;
};

// Pushes the page full screen on `navigator`; its close request pops it.
void pushDrivingPage(halvo_pluggable_ui::RootNavigator &navigator, QWidget *page);

} // namespace halvo_ai_kavra_app
