#pragma once

#include "halvo_ai_kavra_app/coordinator/models/outbox_message.h"
#include "halvo_log/models/caught_error.h"
#include "halvo_pluggable_ui/core/latest_load.h"

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace platform {
class Clipboard;
}

namespace halvo_ai_kavra_app {

class KavraApiService;
class QuestionView;

// What the outbox screens work with.
struct OutboxServices
{
    const KavraApiService *api = nullptr;
    std::shared_ptr<platform::Clipboard> clipboard;
};

// One outbox message in full, opened from the sheet's list: mark it handled,
// answer it and mark it handled, or answer its structured question.
class OutboxDetailPage final : public QWidget
{
    Q_OBJECT
public:
    OutboxDetailPage(QString machine, OutboxMessage entry, OutboxServices services, QWidget *parent = nullptr);

    // The loaded message, none before (or when it could not be loaded).
    const std::optional<OutboxMessageDetail> &detail() const { return m_detail; }
    QString errorText() const { return m_errorText; }
    bool isBusy() const { return m_busy; }
    QuestionView *questionView() const { return m_question; }
    QPlainTextEdit *answerInput() const { return m_answer; }

signals:
    // A message was handled; the page closes.
    void handled();
    void closeRequested();

private:
    QCoro::Task<void> load();
    QCoro::Task<void> handle(std::optional<QString> response, std::optional<halvo_base::Json> responseFields,
                             std::optional<QString> formVersion);
    void showDetail();
    void refreshFooter();
    bool isOpen() const { return m_entry.state == u"open"; }

    QString m_machine;
    OutboxMessage m_entry;
    OutboxServices m_services;
    std::optional<OutboxMessageDetail> m_detail;
    QString m_errorText;
    bool m_busy = false;
    QToolButton *m_copy = nullptr;
    QStackedWidget *m_body = nullptr;
    QLabel *m_error = nullptr;
    QuestionView *m_question = nullptr;
    QPlainTextEdit *m_answer = nullptr;
    QPushButton *m_markDone = nullptr;
    QPushButton *m_answerDone = nullptr;
};

// The agents' outbox of one machine as a bottom sheet: open or handled
// messages with a severity filter; a message opens on a page of its own.
class OutboxSheet final : public QWidget
{
    Q_OBJECT
public:
    // Opens the sheet over the window of `context`; the sheet content is
    // answered (it goes when the sheet closes).
    static OutboxSheet *show(QWidget *context, const QString &machine, OutboxServices services);
    using QWidget::show;

    OutboxSheet(QString machine, OutboxServices services, QWidget *parent = nullptr);

    void reload();
    void setStateFilter(const QString &state);
    void setSeverityFilter(std::optional<QString> severity);
    const std::optional<QList<OutboxMessage>> &messages() const { return m_messages; }
    // Opens the detail page of a listed message.
    OutboxDetailPage *openMessage(const OutboxMessage &message);
    OutboxDetailPage *currentPage() const;

signals:
    void closeRequested();

private:
    QCoro::Task<void> load();
    void showList();
    void closePage(OutboxDetailPage *page);

    QString m_machine;
    OutboxServices m_services;
    std::optional<QList<OutboxMessage>> m_messages;
    halvo_pluggable_ui::LatestLoad m_loads;
    QString m_state = QStringLiteral("open");
    std::optional<QString> m_severity;
    QStackedWidget *m_pages = nullptr;
    QVBoxLayout *m_body = nullptr;
    QWidget *m_bodyContent = nullptr;
    QPushButton *m_openButton = nullptr;
    QPushButton *m_handledButton = nullptr;
    QComboBox *m_severityBox = nullptr;
    // The failure of the last load, with its stack.
    std::optional<halvo_log::CaughtError> m_error;
    std::optional<QString> m_errorStack;
};

} // namespace halvo_ai_kavra_app
