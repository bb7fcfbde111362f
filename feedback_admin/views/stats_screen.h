#pragma once

#include "feedback_admin/models/report.h"
#include "halvo_pluggable_ui/core/latest_load.h"

#include <QColor>
#include <QFrame>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QStackedWidget;
class QLabel;
class QVBoxLayout;

namespace feedback_admin {

class FeedbackApiClient;

// One counter: the icon, the value in large digits and the label, centred
// in a card 180 pixels wide, all in the card's colour but the label.
class StatCard : public QFrame
{
    Q_OBJECT
public:
    StatCard(halvo_pluggable_ui::MaterialIcon icon, const QString &label, qint64 value, const QColor &color,
             QWidget *parent = nullptr);
    const QString &label() const { return m_label; }
    QString valueText() const;

private:
    QString m_label;
    QLabel *m_value = nullptr;
};

// The service's counters at a glance: totals, drafts and screenshots, and
// the reports per review state. Loads when it starts and on refresh or
// "Retry"; no timer.
class FeedbackStatsScreen : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxColumnWidth = 700;

    explicit FeedbackStatsScreen(std::shared_ptr<const FeedbackApiClient> client, QWidget *parent = nullptr);

    QCoro::Task<void> load();

    bool isLoading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    const std::optional<FeedbackStats> &stats() const { return m_stats; }

signals:
    void stateChanged();

private:
    void refresh();
    QWidget *buildStats(const FeedbackStats &stats);

    std::shared_ptr<const FeedbackApiClient> m_client;
    std::optional<FeedbackStats> m_stats;
    bool m_loading = true;
    std::optional<QString> m_error;
    halvo_pluggable_ui::LatestLoad m_loads;

    QStackedWidget *m_body = nullptr;
    QWidget *m_progress = nullptr;
    QWidget *m_failure = nullptr;
    QLabel *m_errorText = nullptr;
    QWidget *m_content = nullptr;
};

} // namespace feedback_admin
