#include "kavra_admin/views/fleet_log_view.h"

#include "halvo_log/models/caught_error.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "kavra_admin/models/fleet_texts.h"
#include "kavra_admin/services/kavra_api_client.h"
#include "kavra_admin/views/fleet_widgets.h"
#include "kavra_admin/views/tmux_view_helpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace kavra_admin {

using namespace halvo_pluggable_ui;

FleetLogView::FleetLogView(std::shared_ptr<const KavraApiClient> client, QWidget *parent)
    : QWidget(parent)
    , m_client(std::move(client))
{
    setObjectName(u"fleetLogView"_qs);
    const ColorScheme &scheme = bubbleScheme();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QWidget(this);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 4, 8, 4);
    m_count = fleetSmallLabel({}, 12, scheme.outline, header);
    m_count->setObjectName(u"logCount"_qs);
    headerRow->addWidget(m_count);
    headerRow->addStretch(1);
    QToolButton *reload = makeTmuxIconButton(u"refreshLogs"_qs, MaterialIcon("refresh"), u"Refresh"_qs, {}, 20, header);
    connect(reload, &QToolButton::clicked, this, [this] { halvo_log::runDetached(load()); });
    headerRow->addWidget(reload);
    column->addWidget(header);
    column->addWidget(fleetDivider(Qt::Horizontal, this));

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_list = new QWidget(scroll);
    m_list->setObjectName(u"logList"_qs);
    m_rows = new QVBoxLayout(m_list);
    m_rows->setContentsMargins(0, 2, 0, 2);
    m_rows->setSpacing(0);
    m_rows->addStretch(1);
    scroll->setWidget(m_list);
    m_state = new FleetLoadState(scroll, {u"No logs"_qs, std::nullopt, {}, std::nullopt}, this);
    m_state->setObjectName(u"logState"_qs);
    connect(m_state, &FleetLoadState::retryRequested, this, [this] { halvo_log::runDetached(load()); });
    column->addWidget(m_state, 1);

    refresh();
    halvo_log::runDetached(load());
}

QCoro::Task<void> FleetLogView::load()
{
    m_loading = true;
    m_error.reset();
    ++m_running;
    refresh();
    QPointer self(this);
    const std::shared_ptr<const KavraApiClient> client = m_client;
    QList<KavraLog> entries;
    std::optional<QString> failure;
    try {
        entries = co_await client->listLogs();
    } catch (...) {
        failure = halvo_log::CaughtError::current().text;
    }
    if (!self)
        co_return;
    --m_running;
    m_loading = m_running > 0;
    if (failure)
        m_error = failure;
    else
        m_entries = std::move(entries);
    refresh();
}

void FleetLogView::refresh()
{
    m_count->setText(u"%1 log entries"_qs.arg(m_entries.size()));
    if (m_loading) {
        m_state->showLoading();
    } else if (m_error) {
        m_state->showError(*m_error);
    } else if (m_entries.isEmpty()) {
        m_state->showEmpty();
    } else {
        m_state->showContent();
    }
    while (m_rows->count() > 1) {
        QLayoutItem *item = m_rows->takeAt(0);
        delete item->widget();
        delete item;
    }
    const ColorScheme &scheme = bubbleScheme();
    for (const KavraLog &entry : m_entries) {
        const bool failed = logFailed(entry);
        auto *row = new FleetTile(m_list);
        row->setObjectName(u"logRow"_qs);
        row->setClickable(false);
        row->layout()->setContentsMargins(16, 2, 16, 2);
        QLabel *icon = makeIconLabel((failed ? MaterialIcon("error") : MaterialIcon("check_circle")),
                                     failed ? FleetColors::red() : FleetColors::green(), 20);
        icon->setObjectName(failed ? u"failedIcon"_qs : u"successIcon"_qs);
        row->setLeading(icon);
        row->setTitle(logTitle(entry), fleetMonospaceFont(13));
        row->setSubtitle(logSubtitle(entry), smallBodyFont(), scheme.onSurfaceVariant);
        QLabel *time = fleetSmallLabel(formatLogTime(entry.timestamp), 12, scheme.outline, nullptr);
        time->setObjectName(u"logTime"_qs);
        row->addTrailing(time);
        m_rows->insertWidget(m_rows->count() - 1, row);
        row->show();
    }
    emit stateChanged();
}

} // namespace kavra_admin
