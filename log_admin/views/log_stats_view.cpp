#include "log_admin/views/log_stats_view.h"
#include "halvo_log/services/error_reporter.h"

#include "halvo_log/models/caught_error.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "kavra_admin/views/fleet_widgets.h"
#include "log_admin/models/log_texts.h"
#include "log_admin/services/log_api_client.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace log_admin {

using namespace halvo_pluggable_ui;
using halvo_base::Json;
using kavra_admin::FleetLoadState;

LogStatsView::LogStatsView(std::shared_ptr<LogApiClient> client, QWidget *parent)
    : LogServerView(std::move(client), parent)
{
    setObjectName(u"logStatsView"_qs);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(16, 10, 8, 10);
    auto *title = new QLabel(u"Log Statistics"_qs, header);
    title->setObjectName(u"statsTitle"_qs);
    QFont titleFont = title->font();
    titleFont.setPixelSize(18);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    row->addWidget(title);
    row->addStretch(1);
    QToolButton *refreshButton = makeIconButton(u"refreshStats"_qs, MaterialIcon("refresh"), u"Refresh"_qs, {}, 20, header);
    connect(refreshButton, &QToolButton::clicked, this, [this] { halvo_log::runDetached(load()); });
    row->addWidget(refreshButton);
    column->addWidget(header);
    column->addWidget(kavra_admin::fleetDivider(Qt::Horizontal, this));

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(u"statsScroll"_qs);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_state = new FleetLoadState(m_scroll, {QString(), std::nullopt, {}, std::nullopt}, this);
    m_state->setObjectName(u"statsState"_qs);
    connect(m_state, &FleetLoadState::retryRequested, this, [this] { halvo_log::runDetached(load()); });
    column->addWidget(m_state, 1);

    refresh();
    halvo_log::runDetached(load());
}

QCoro::Task<void> LogStatsView::load()
{
    const halvo_pluggable_ui::LoadTicket ticket = m_loads.start(this);
    m_loading = true;
    m_error.reset();
    refresh();
    const std::shared_ptr<LogApiClient> api = client();
    std::optional<Json> stats;
    std::optional<QString> failure;
    try {
        stats = co_await api->getStats();
        // A shape the view cannot show fails here, before anything is shown.
        logSpanStats(*stats);
    } catch (...) {
        stats.reset();
        failure = halvo_log::reportedFailure(u"log_admin.stats"_qs, {}, platform::Language::english);
    }
    if (!ticket)
        co_return;
    m_loading = false;
    if (stats)
        m_stats = std::move(stats);
    else
        m_error = failure;
    refresh();
}

void LogStatsView::refresh()
{
    m_state->showState(m_loading, m_error, false);
    if (m_loading || m_error) {
        emit stateChanged();
        return;
    }
    if (QWidget *old = m_scroll->takeWidget())
        old->deleteLater();
    auto *outer = new QWidget(m_scroll);
    auto *centring = new QHBoxLayout(outer);
    centring->setContentsMargins(16, 16, 16, 16);
    auto *content = new QWidget(outer);
    content->setObjectName(u"statsColumn"_qs);
    content->setMaximumWidth(700);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    const QList<LogSpanStat> spans = m_stats ? logSpanStats(*m_stats) : QList<LogSpanStat>();
    if (spans.isEmpty()) {
        auto *none = new QLabel(u"No span statistics available"_qs, content);
        none->setObjectName(u"noStats"_qs);
        none->setAlignment(Qt::AlignCenter);
        setTextColor(none, bubbleScheme().onSurfaceVariant);
        column->addSpacing(24);
        column->addWidget(none);
    } else {
        auto *heading = new QLabel(u"Span Statistics"_qs, content);
        heading->setObjectName(u"statsHeading"_qs);
        QFont font = heading->font();
        font.setPixelSize(15);
        font.setWeight(QFont::DemiBold);
        heading->setFont(font);
        column->addWidget(heading);
        for (const LogSpanStat &span : spans)
            column->addWidget(makeLogSpanCard(span.event, span.subtitle, content));
    }
    column->addStretch(1);
    centring->addStretch(1);
    centring->addWidget(content, 1000);
    centring->addStretch(1);
    m_scroll->setWidget(outer);
    emit stateChanged();
}

} // namespace log_admin
