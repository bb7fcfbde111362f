#pragma once

#include <QString>
#include <QToolButton>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>

class QLabel;
class QMenu;

namespace halvo_pluggable_ui {
class ProgressRing;
class ProviderContainer;
} // namespace halvo_pluggable_ui

namespace halvo_ai_kavra_app {

class PendingCountBadge;

// Where the composer and the menu button lead; each may be left empty, and
// the choices without a way are not offered.
struct VoiceComposerHost
{
    // Replaces the router's location ("/kavra-voice", "/pwd-vaults", ...).
    std::function<void(QString route)> navigate;
    // The hands-free driving mode over the chat.
    std::function<void()> openDrivingMode;
    // Whether a route exists; routes without a screen are not offered.
    std::function<bool(QString route)> hasRoute;
};

// The control beside every chat input: dictation into the active chat
// field, a menu of input options (dictation, driving mode, live voice chat,
// the clipboard as a message, files as attachments). The voice notes and
// texts whose sending failed are counted on the menu's button and open from
// the top of its menu: the count comes and goes on the button, so nothing
// in the row moves (the chat's field least of all). It follows the one dictation
// service, so a recording shows in every chat input at once. Reads the
// chat, the current context, the voice service and config, both queues and
// the staged attachments from `providers`, which outlives it.
class ChatVoiceComposer final : public QWidget
{
    Q_OBJECT
public:
    ChatVoiceComposer(halvo_pluggable_ui::ProviderContainer &providers, VoiceComposerHost host,
                      QWidget *parent = nullptr);
    ~ChatVoiceComposer() override;

    // "0:07", "12:30": whole minutes and two-digit seconds.
    static QString formatElapsed(qint64 ms);
    // "1 offene Sprachnachricht", "2 offene Sprachnachrichten".
    static QString voiceBadgeTooltip(int count);
    // "1 nicht gesendete Nachricht", "2 nicht gesendete Nachrichten".
    static QString textBadgeTooltip(int count);

    // Shows the number of voice notes and texts waiting, in the error colour.
    PendingCountBadge *menuButton() const { return m_menuButton; }
    QToolButton *stopButton() const { return m_stopButton; }
    // The menu's entries that open the voice notes and texts waiting; shown
    // while there are any, named by their count.
    QAction *pendingVoiceAction() const { return m_pendingVoice; }
    QAction *pendingTextAction() const { return m_pendingText; }
    QLabel *elapsedLabel() const { return m_elapsed; }
    QMenu *optionsMenu() const { return m_menu; }

    // The menu's actions, also for tests.
    QCoro::Task<void> startDictation();
    QCoro::Task<void> stopDictation();
    QCoro::Task<void> pasteClipboard();
    QCoro::Task<void> pickFiles();

private:
    void refresh();
    void refreshBadges();
    // A short note in a dialog that does not block (one "OK").
    void showInfo(const QString &text);

    halvo_pluggable_ui::ProviderContainer &m_providers;
    VoiceComposerHost m_host;
    QToolButton *m_stopButton = nullptr;
    PendingCountBadge *m_menuButton = nullptr;
    halvo_pluggable_ui::ProgressRing *m_busy = nullptr;
    QMenu *m_menu = nullptr;
    QAction *m_pendingVoice = nullptr;
    QAction *m_pendingText = nullptr;
    QAction *m_pendingSeparator = nullptr;
    QLabel *m_elapsed = nullptr;
};

// An icon button with a count in a small pill in the error colour at its
// upper right while the count is above 0.
class PendingCountBadge final : public QToolButton
{
    Q_OBJECT
public:
    using QToolButton::QToolButton;
    void setCount(int count);
    int count() const { return m_count; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_count = 0;
};

// The application's menu of shortcuts in a fleet screen's bar: agent vault,
// requests, agents, previews, vaults and the driving mode.
class KavraMenuButton final : public QToolButton
{
    Q_OBJECT
public:
    explicit KavraMenuButton(VoiceComposerHost host, QWidget *parent = nullptr);

    // The ids of the rows offered, in order.
    QStringList rowIds() const;
    // Acts as the row with this id chosen.
    void choose(const QString &id);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    VoiceComposerHost m_host;
    QMenu *m_menu = nullptr;
};

} // namespace halvo_ai_kavra_app
