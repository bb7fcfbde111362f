#pragma once

#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QDialog;
class QLabel;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace halvo_pluggable_ui {
class ProviderContainer;
}

namespace platform {
class Clipboard;
class TextToSpeech;
} // namespace platform

namespace halvo_ai_kavra_app {

class TranscriptHistoryService;
struct TranscriptEntry;

// The local transcript history, newest first, each text with the
// coordinator's answer once its thread has one: texts and answers can be
// copied, answers read aloud, and the history cleared (the threads on the
// coordinator stay). Entries are read on opening, after a retry and after
// clearing; answers follow the thread list as it changes.
class TranscriptHistorySheet final : public QWidget
{
    Q_OBJECT
public:
    // Opens the sheet over the window of `context`; answers its content.
    static TranscriptHistorySheet *show(QWidget *context, halvo_pluggable_ui::ProviderContainer &providers);

    TranscriptHistorySheet(halvo_pluggable_ui::ProviderContainer &providers, QWidget *parent = nullptr);
    ~TranscriptHistorySheet() override;

    // "2026-12-14 09:05" in local time.
    static QString formatDate(const QDateTime &at);
    // Every entry as "<time>  <receiver>", "> <text>" and a blank line,
    // without trailing white space; answers are left out.
    static QString copyAllText(const QList<TranscriptEntry> &entries);

    // The actions, also for tests.
    void load();
    void copyOne(const QString &text);
    void copyAnswer(const QString &answer);
    QCoro::Task<void> speakAnswer(QString answer);
    void copyAll();
    QCoro::Task<void> clearAll();

signals:
    // The clear confirmation is open (for tests).
    void confirmationShown(QDialog *dialog);
    void closeRequested();

private:
    std::optional<QString> answerFor(const QString &threadId) const;
    void rebuild();
    void note(const QString &text);

    halvo_pluggable_ui::ProviderContainer &m_providers;
    std::unique_ptr<TranscriptHistoryService> m_history;
    std::shared_ptr<platform::TextToSpeech> m_speech;
    std::shared_ptr<platform::Clipboard> m_clipboard;
    std::optional<QList<TranscriptEntry>> m_entries;
    std::optional<QString> m_error;
    QToolButton *m_copyAll = nullptr;
    QVBoxLayout *m_body = nullptr;
    QWidget *m_content = nullptr;
};

} // namespace halvo_ai_kavra_app
