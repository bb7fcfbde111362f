#pragma once

#include <QDialog>
#include <QSet>
#include "halvo_ai_kavra_app/voice/views/voice_page_style.h"

#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace halvo_base {
class Clock;
}

namespace halvo_pluggable_ui {
class ProviderContainer;
}

namespace halvo_ai_kavra_app {

struct PendingVoiceItem;

// What the user confirmed: the edited text (trimmed) and the way.
struct TranscriptConfirmResult
{
    QString text;
    bool toCoordinator = false;
};

// "Transkript prüfen": the transcript to edit and the choice between the
// coordinator and the terminal session. Closed with Abbrechen, or with the
// main button, which gives a result only for a text that is not blank.
class TranscriptConfirmDialog final : public QDialog
{
    Q_OBJECT
public:
    TranscriptConfirmDialog(const QString &machine, const QString &agent, bool toCoordinator,
                            const QString &transcript, QWidget *parent = nullptr);

    std::optional<TranscriptConfirmResult> confirmed() const { return m_result; }
    QPlainTextEdit *textField() const { return m_text; }
    QCheckBox *coordinatorBox() const { return m_toCoordinator; }
    QPushButton *sendButton() const { return m_send; }

private:
    void refreshChoice();

    QPlainTextEdit *m_text = nullptr;
    QCheckBox *m_toCoordinator = nullptr;
    QLabel *m_terminalNote = nullptr;
    QPushButton *m_send = nullptr;
    std::optional<TranscriptConfirmResult> m_result;
};

// Opens the dialog over `parent` without blocking; nothing when cancelled.
QCoro::Task<std::optional<TranscriptConfirmResult>> showTranscriptConfirmDialog(QWidget *parent, QString agent,
                                                                                 bool toCoordinator, QString machine,
                                                                                 QString transcript);

// The voice notes whose transcription or sending failed: each can be
// transcribed again, sent (after the confirm dialog) to the coordinator or
// its terminal session, copied or discarded. Once, after it opens, the
// screen sends again on its own the notes whose last send failed on a
// passing server error and whose wait has passed. Reads the queue, the
// voice service and config, the coordinator client, the thread pipeline and
// the platform from `providers`, which outlives it.
class PendingVoiceItemsScreen final : public QWidget
{
    Q_OBJECT
public:
    using Confirm = std::function<QCoro::Task<std::optional<TranscriptConfirmResult>>(
        QWidget *parent, QString agent, bool toCoordinator, QString machine, QString transcript)>;

    PendingVoiceItemsScreen(halvo_pluggable_ui::ProviderContainer &providers, const halvo_base::Clock &clock,
                            QWidget *parent = nullptr);
    ~PendingVoiceItemsScreen() override;

    // "1023B", "1.0KB", "1.0MB".
    static QString formatBytes(qint64 bytes);

    // Replaces the confirm dialog (tests).
    void setConfirm(Confirm confirm) { m_confirm = std::move(confirm); }
    bool isBusy(const QString &id) const { return m_busy.contains(id); }
    bool autoRetryFinished() const { return m_autoRetryFinished; }

    QCoro::Task<void> retryTranscribe(QString id);
    QCoro::Task<void> retrySubmit(QString id);
    QCoro::Task<void> discard(QString id);

signals:
    void autoRetryDone();

private:
    void rebuild();
    QWidget *buildCard(const PendingVoiceItem &item, QWidget *parent);
    void setBusy(const QString &id, bool busy);
    QCoro::Task<void> autoRetryTransient();
    void note(const QString &text, int ms = 4000);

    halvo_pluggable_ui::ProviderContainer &m_providers;
    const halvo_base::Clock &m_clock;
    Confirm m_confirm;
    QSet<QString> m_busy;
    bool m_autoRetryFinished = false;
    ListPage m_page;
};

} // namespace halvo_ai_kavra_app
