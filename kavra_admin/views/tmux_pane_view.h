#pragma once

#include "kavra_admin/services/coordinator_send.h"
#include "kavra_admin/services/tmux_overlay_poller.h"
#include "halvo_pluggable_ui/core/poll.h"
#include "kavra_admin/state/tmux_display_settings.h"

#include <QByteArray>
#include <QPlainTextEdit>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace halvo_pluggable_ui {
class CurrentContextNotifier;
class ProgressRing;
} // namespace halvo_pluggable_ui

namespace platform {
class Clipboard;
class FileDialogs;
class Preferences;
} // namespace platform

namespace kavra_admin {

class KavraApiClient;
class TmuxOverlayPanel;
class TmuxOverlayStore;
class TmuxStatusLine;

enum class TmuxUploadSource { File, Gallery };

// A file the operator picked for upload: its bytes, or the path to read them
// from; neither means it could not be read.
struct TmuxPickedFile
{
    QString name;
    std::optional<QByteArray> bytes;
    QString path;
};

// Asks the operator for a file without blocking and calls `picked` once one
// was chosen (never when the choice was cancelled).
using TmuxFilePicker =
    std::function<void(QWidget *parent, TmuxUploadSource source, std::function<void(TmuxPickedFile)> picked)>;

// A picker over the given file dialogs (the system's, which never block).
TmuxFilePicker tmuxFilePicker(std::shared_ptr<platform::FileDialogs> dialogs);

// What a pane view works with, made once by the application.
struct TmuxPaneServices
{
    std::shared_ptr<const KavraApiClient> client;
    std::shared_ptr<platform::Preferences> preferences;
    std::shared_ptr<platform::Clipboard> clipboard;
    std::shared_ptr<TmuxOverlayStore> overlayStore;
    std::shared_ptr<halvo_pluggable_ui::CurrentContextNotifier> currentContext;
    // The system's file dialogs when not set.
    TmuxFilePicker pickFile;
};

struct TmuxPaneOptions
{
    // The number in the header's "last <lines> lines".
    int lines = 200;
    // When set, the composer offers to send the text to the coordinator; a
    // text sent again after a send whose outcome was unknown carries when
    // that send went out (see SendToCoordinatorFromPane).
    std::function<QCoro::Task<CoordinatorSendResult>(QString text, QString session, QString window,
                                                     std::optional<QDateTime> unknownSince)>
        onSendToCoordinator;
    // When set, the session name is a button that calls it.
    std::function<void()> onTargetTap;
    bool readOnly = false;
    int bottomInset = 0;
    bool compactHeader = false;
};

// The composer: a plain text field of two to eight lines in which Return
// breaks the line; Ctrl+Return sends, as the "Send" button does.
class TmuxComposerEdit : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit TmuxComposerEdit(QWidget *parent = nullptr);
    QSize sizeHint() const override;

signals:
    void sendRequested();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void fitHeight();
};

// The live terminal pane of one tmux window on one machine: the trimmed
// capture in a monospace area that follows the bottom, reload on demand,
// after each send and (with "Auto") every second, a composer that sends to
// the pane or to the coordinator, named keys, upload into the pane's
// exchange folder, the display style, and the pane's question overlays.
class TmuxPaneView : public QWidget
{
    Q_OBJECT
public:
    // How often the pane is captured again while auto-reload is on.
    static constexpr std::chrono::milliseconds kAutoReloadInterval{1000};
    static inline const QList<QPair<QString, QString>> kSpecialKeys = {
        {u"Escape"_qs, u"ESC senden"_qs}, {u"Enter"_qs, u"Enter / Submit"_qs}, {u"1"_qs, u"1 senden"_qs},
        {u"2"_qs, u"2 senden"_qs},        {u"3"_qs, u"3 senden"_qs},           {u"y"_qs, u"y senden"_qs},
        {u"n"_qs, u"n senden"_qs}};

    TmuxPaneView(TmuxPaneServices services, QString machine, QString session, QString window,
                 TmuxPaneOptions options = {}, QWidget *parent = nullptr);
    ~TmuxPaneView() override;

    // A new session or window: reload, publish the context again and poll
    // the new pane's overlays. Style, auto-reload and composer text stay.
    void setTarget(const QString &session, const QString &window);

    QString target() const { return m_session + u':' + m_window; }
    const QString &machine() const { return m_machine; }

    // A capture at once; the one started last wins.
    QCoro::Task<void> loadSnapshot();
    QCoro::Task<void> send();
    QCoro::Task<void> sendSpecialKey(QString key);
    QCoro::Task<void> uploadPicked(TmuxPickedFile file);
    void chooseUpload(TmuxUploadSource source);
    void setAutoReload(bool on);
    void setSendToCoordinator(bool on);
    void applyStyle(const TmuxDisplayStyle &style);
    void saveStyle(bool applyToAll);
    void openStyleSheet();

    std::optional<QString> snapshotText() const { return m_snapshot; }
    // The line under the snapshot that shows the last text sent from the
    // composer, from the press on: "Sending: …", then "Sent: …".
    QString lastSentText() const;
    std::optional<QString> errorText() const { return m_error; }
    bool isLoading() const { return m_loading; }
    bool isSending() const { return m_sending; }
    bool autoReload() const { return m_autoReload; }
    const TmuxDisplayStyle &style() const { return m_style; }
    TmuxOverlayPoller *overlayPoller() const { return m_poller; }
    // Snapshot loads that ran (every start counts).
    int loadCount() const { return m_loadCount; }

    // The key of this pane's draft in the register of unsaved work.
    QString draftKey() const;

signals:
    // After the snapshot area changed (for benchmarks and tests).
    void snapshotShown();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The composer's draft and the mark of a send whose outcome is unknown
    // are the user's work: kept in the register of unsaved work under the
    // pane's target, so that they outlive the pane, and shown again by the
    // next pane of the same target.
    void keepDraft();
    void restoreDraft();
    void buildHeader(QWidget *host);
    void buildComposer(QWidget *host);
    void refreshHeader();
    void refreshBody();
    void refreshComposer();
    void applySnapshot(bool followBottom);
    bool followsBottom() const;
    void publishContext();
    void startOverlayPoller();
    void stopOverlayPoller();
    QCoro::Task<void> capture(const halvo_pluggable_ui::LoadTicket &ticket);
    void openUploadMenu();
    void insertIntoComposer(const QString &text);
    void showLastSent(const QString &state, const QString &text);

    TmuxPaneServices m_services;
    TmuxDisplaySettings m_settings;
    QString m_machine;
    QString m_session;
    QString m_window;
    TmuxPaneOptions m_options;

    std::optional<QString> m_snapshot;
    std::optional<QString> m_error;
    bool m_loading = false;
    bool m_sending = false;
    bool m_sendToCoordinator = false;
    // A text whose send ended without telling whether it arrived (to the
    // pane or to the coordinator), kept until it is sent or found: the same
    // text to the same pane goes again only once the user confirms it, and
    // to the coordinator it is looked up first.
    struct UnknownSend
    {
        QString text;
        QString target;
        QDateTime sentAt;
        bool toCoordinator = false;
        bool confirmed = false; // the user asked for it to go again
    };
    std::optional<UnknownSend> m_unknownSend;
    bool m_draftRestored = false;
    bool m_autoReload = false;
    int m_loadCount = 0;
    TmuxDisplayStyle m_style;
    // The captures: every second while auto-reload is on and the pane shown;
    // never two at once from the timer; the capture started last wins.
    halvo_pluggable_ui::Poll m_autoReloads{
        kAutoReloadInterval, [this](const halvo_pluggable_ui::LoadTicket &ticket) { return capture(ticket); }, this};
    QPointer<TmuxOverlayPoller> m_poller;

    QLabel *m_targetLabel = nullptr;
    QToolButton *m_targetButton = nullptr;
    QCheckBox *m_autoBox = nullptr;
    QToolButton *m_reload = nullptr;
    halvo_pluggable_ui::ProgressRing *m_reloadRing = nullptr;
    QStackedWidget *m_reloadStack = nullptr;
    TmuxOverlayPanel *m_overlayPanel = nullptr;
    QStackedWidget *m_body = nullptr;
    QPlainTextEdit *m_snapshotView = nullptr;
    QLabel *m_lastSent = nullptr;
    QLabel *m_errorLabel = nullptr;
    TmuxComposerEdit *m_composer = nullptr;
    QCheckBox *m_coordinatorBox = nullptr;
    QToolButton *m_specialKeys = nullptr;
    QPushButton *m_send = nullptr;
    halvo_pluggable_ui::ProgressRing *m_sendRing = nullptr;
    TmuxStatusLine *m_status = nullptr;
};

} // namespace kavra_admin
