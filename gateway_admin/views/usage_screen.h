#pragma once

#include "gateway_admin/state/gateway_state.h"
#include "halvo_pluggable_ui/views/kit/list_widgets_fwd.h"

#include <QColor>
#include <QWidget>

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QToolButton;

namespace gateway_admin {

// Green below 200 ms, orange below 1 s, red from 1 s.
QColor latencyColor(qint64 ms);
// Grey without a status, green below 300, orange below 400, red below 500,
// dark red (0xFFB71C1C) from 500.
QColor usageStatusColor(std::optional<qint64> status);
// GET blue, POST green, PUT orange, PATCH deep purple, DELETE red, else grey.
QColor methodColor(const QString &method);

// The gateway's request log (filters, quick statistics, expandable rows)
// and its daily summary per service and agent. The log reloads every 10 s
// while auto-refresh is on; a tick is skipped while the current filter's
// load still runs, so reloads never pile up.
class UsageScreen final : public QWidget
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kRefreshInterval{10000};

    explicit UsageScreen(std::shared_ptr<GatewayProviders> providers, QWidget *parent = nullptr);
    ~UsageScreen() override;

    UsageFilter currentFilter() const;
    bool hasActiveFilters() const;
    bool autoRefresh() const { return m_autoRefresh; }
    void setAutoRefresh(bool on);
    void refreshNow();
    void clearFilters();
    halvo_pluggable_ui::Poll &autoRefreshPoll() { return m_autoRefreshPoll; }
    QTabBar *tabs() const { return m_tabs; }

private:
    void filtersChanged(bool summaryToo);
    void watchLogs();
    void watchSummary();
    QCoro::Task<void> tick(const halvo_pluggable_ui::LoadTicket &tick);
    void redrawLogs();
    void redrawSummary();
    void redrawChoices();
    void updateToggles();
    QWidget *makeStats(const QList<UsageEntry> &entries, QWidget *parent);

    std::shared_ptr<GatewayProviders> m_providers;
    std::optional<QString> m_service;
    std::optional<QString> m_agent;
    std::optional<QString> m_method;
    std::optional<qint64> m_statusMin;
    std::optional<qint64> m_statusMax;
    bool m_errorsOnly = false;
    QString m_pathSearch;
    bool m_autoRefresh = false;
    halvo_pluggable_ui::Poll m_autoRefreshPoll;

    QStackedWidget *m_serviceHolder = nullptr;
    QComboBox *m_serviceBox = nullptr;
    QStackedWidget *m_agentHolder = nullptr;
    QComboBox *m_agentBox = nullptr;
    QToolButton *m_advancedToggle = nullptr;
    QToolButton *m_autoToggle = nullptr;
    QPushButton *m_clear = nullptr;
    QWidget *m_advanced = nullptr;
    QComboBox *m_methodBox = nullptr;
    QLineEdit *m_minField = nullptr;
    QLineEdit *m_maxField = nullptr;
    QLineEdit *m_pathField = nullptr;
    QPushButton *m_errorsChip = nullptr;
    QTabBar *m_tabs = nullptr;
    halvo_pluggable_ui::LoadStateView *m_logState = nullptr;
    QWidget *m_logContent = nullptr;
    halvo_pluggable_ui::LoadStateView *m_summaryState = nullptr;
    halvo_pluggable_ui::RowList *m_summaryList = nullptr;

    std::unique_ptr<AsyncFamily<UsageFilter, QList<UsageEntry>>::Watch> m_logs;
    UsageFilter m_logsFilter;
    std::unique_ptr<AsyncFamily<UsageFilter, QList<UsageSummary>>::Watch> m_summary;
    std::unique_ptr<AsyncFamily<Unit, QList<Service>>::Watch> m_services;
    std::unique_ptr<AsyncFamily<Unit, QList<Agent>>::Watch> m_agents;
};

} // namespace gateway_admin
