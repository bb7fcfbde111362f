#pragma once

#include "chat_test_admin/models/run_evaluation.h"
#include "halvo_pluggable_ui/core/latest_load.h"
#include "chat_test_admin/models/run_event.h"

#include "chat_test_admin/services/captured_outcome.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QAction;
class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace chat_test_admin {

class ChatTestApiClient;

// One score on a line ("Technical", value times ten) over a thin bar filled
// to the score in its colour.
class ScoreBar final : public QWidget
{
    Q_OBJECT
public:
    ScoreBar(const QString &label, double score, QWidget *parent = nullptr);
    double score() const { return m_score; }
    QColor barColor() const;
    QString label() const { return m_label; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
    double m_score;
};

// One chat-test run, opened by its id: the timeline of its events beside
// its evaluation. Loads when the id is submitted (Enter or the search
// button); an answer that a newer load has superseded is dropped.
class RunDetailScreen final : public QWidget
{
    Q_OBJECT
public:
    explicit RunDetailScreen(std::shared_ptr<const ChatTestApiClient> client, QWidget *parent = nullptr);

    // Loads the run named by the field (trimmed); nothing when it is blank.
    QCoro::Task<void> submit();
    // Puts `runId` in the field and loads it (a run opened from a list).
    QCoro::Task<void> open(QString runId);

    bool isLoading() const { return m_loading; }
    const std::optional<QList<RunEvent>> &events() const { return m_events; }
    const std::optional<RunEvaluation> &evaluation() const { return m_evaluation; }
    const std::optional<QString> &error() const { return m_error; }

signals:
    void stateChanged();

private:
    void refresh();
    void fillTimeline();
    void fillEvaluation();

    std::shared_ptr<const ChatTestApiClient> m_client;
    std::optional<QList<RunEvent>> m_events;
    std::optional<RunEvaluation> m_evaluation;
    bool m_loading = false;
    std::optional<QString> m_error;
    halvo_pluggable_ui::LatestLoad m_loads;

    QLineEdit *m_runId = nullptr;
    QStackedWidget *m_body = nullptr;
    QWidget *m_loadingPage = nullptr;
    QLabel *m_errorText = nullptr;
    QWidget *m_hintPage = nullptr;
    QWidget *m_content = nullptr;
    QScrollArea *m_timeline = nullptr;
    QScrollArea *m_panel = nullptr;
};

} // namespace chat_test_admin
