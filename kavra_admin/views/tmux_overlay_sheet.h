#pragma once

#include <QUrl>

#include <functional>

#include "kavra_admin/models/tmux_overlay.h"

#include <QDialog>
#include <QHash>
#include <QSet>
#include <qcoro/qcorotask.h>

#include <memory>

class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

namespace halvo_pluggable_ui {
class ElidedLabel;
class ProgressRing;
class SubmitGuard;
}

namespace platform {
class Clipboard;
}

namespace kavra_admin {

class KavraApiClient;
class TmuxStatusLine;

// The full page of one overlay version: its preamble and one card per
// question with its options, a free answer and a menu asking the agent to
// expand the question or to propose next steps. Every answer is typed into
// the agent's pane as "<number>: <answer>" with Enter. The page shows the
// version it was opened with, however the slot changes meanwhile.
class TmuxOverlayInteractiveSheet : public QDialog
{
    Q_OBJECT
public:
    TmuxOverlayInteractiveSheet(TmuxOverlayContent content, std::shared_ptr<const KavraApiClient> client,
                                std::shared_ptr<platform::Clipboard> clipboard, QString machine, QString session,
                                QString window, QWidget *parent = nullptr);

    const ParsedOverlay &parsed() const { return m_parsed; }
    // Questions with one number share one key, so one answer state.
    qint64 questionKey(int index) const;

    QCoro::Task<void> submitAnswer(int index, QString text);
    QCoro::Task<void> requestClarification(int index);
    QCoro::Task<void> requestNextSteps(int index);

    std::optional<QString> lastAnswer(int index) const;
    bool isSending(int index) const { return m_sending.contains(questionKey(index)); }
    TmuxStatusLine *statusLine() const { return m_status; }

private:
    std::function<void(const QUrl &)> linkHandler();

    struct Card
    {
        int index = 0;
        QList<QPair<QWidget *, QString>> options;
        QLineEdit *field = nullptr;
        QToolButton *send = nullptr;
        halvo_pluggable_ui::ProgressRing *ring = nullptr;
        QWidget *sentRow = nullptr;
        halvo_pluggable_ui::ElidedLabel *sentText = nullptr;
    };

    QWidget *buildCard(int index, QWidget *parent);
    void refreshKey(qint64 key);
    // Types a one-line request into the pane; failures open the error dialog.
    QCoro::Task<void> sendMenuRequest(QString line, QString failureMessage, QString tag, QString confirmation);
    QString target() const { return m_session + u':' + m_window; }

    TmuxOverlayContent m_content;
    std::shared_ptr<const KavraApiClient> m_client;
    std::shared_ptr<platform::Clipboard> m_clipboard;
    QString m_machine;
    QString m_session;
    QString m_window;
    ParsedOverlay m_parsed;
    QHash<qint64, QString> m_lastAnswer;
    QSet<qint64> m_sending;
    // The questions' menu requests: one at a time, each typed in once.
    halvo_pluggable_ui::SubmitGuard *m_menuRequests = nullptr;
    QList<Card> m_cards;
    TmuxStatusLine *m_status = nullptr;
};

} // namespace kavra_admin
