/*
 * Shows the logged requests fetched from the API as rows under a header with a count and a refresh
 * button. load() writes m_loading, m_error and m_entries and calls refresh() after each round of
 * changes; refresh() redraws the count, the state view and the rows from those members. The
 * constructor has to create the widgets before either runs, since refresh() uses them without null
 * checks. The first load starts there, later ones from the refresh button or the state view's
 * retry.
 */
#include "kavra_admin/views/fleet_log_view.h"
#include "halvo_log/services/error_reporter.h"

#include "halvo_base/text/count_text.h"
#include "halvo_log/models/caught_error.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/back_steps.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "kavra_admin/models/fleet_texts.h"
#include "kavra_admin/services/kavra_api_client.h"
#include "kavra_admin/views/fleet_widgets.h"
#include "kavra_admin/views/tmux_view_helpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kavra_admin {

using namespace halvo_pluggable_ui;

FleetLogView::FleetLogView(std::shared_ptr<const KavraApiClient> client, QWidget *parent)
    : QWidget(parent)
    , m_client(std::move(client))
{
    setObjectName(u"fleetLogView"_qs);
    // The screen speaks English, also where no plug-in places it.
    halvo_pluggable_ui::setPageLanguage(this, halvo_pluggable_ui::PageLanguage::english);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new FleetHeader(u"logCount"_qs, this);
    m_count = header->label();
    QToolButton *reload = makeTmuxIconButton(u"refreshLogs"_qs, MaterialIcon("refresh"), u"Refresh"_qs, {}, 20, header);
    connect(reload, &QToolButton::clicked, this, [this] { halvo_log::runDetached(load()); });
    header->addControl(reload);
    column->addWidget(header);
    column->addWidget(fleetDivider(Qt::Horizontal, this));

    m_list = new FleetRowList(u"logList"_qs);
    m_state = new FleetLoadState(m_list, {u"No logs"_qs, std::nullopt, {}, std::nullopt}, this);
    m_state->setObjectName(u"logState"_qs);
    connect(m_state, &FleetLoadState::retryRequested, this, [this] { halvo_log::runDetached(load()); });
    column->addWidget(m_state, 1);

    // m_loading is true from construction on, so this first pass already reports a running load
    // and not merely an empty list.
    refresh();
    halvo_log::runDetached(load());
}

// The entries stay in place while a load runs and after one fails; only a success replaces them.
// entries() can therefore still hold older rows while error() is set.
QCoro::Task<void> FleetLogView::load()
{
    const halvo_pluggable_ui::LoadTicket ticket = m_loads.start(this);
    m_loading = true;
    m_error.reset();
    refresh();
    // The coroutine's own share keeps the client alive across the wait, even if the view is
    // destroyed meanwhile.
    const std::shared_ptr<const KavraApiClient> client = m_client;
    QList<KavraLog> entries;
    std::optional<QString> failure;
    try {
        entries = co_await client->listLogs();
    } catch (...) {
        failure = halvo_log::reportedFailure(u"kavra_admin.fleet_log"_qs, u"Failed to load the log."_qs,
                                            platform::Language::english);
    }
    // Tested before any member is touched, because a newer load may have started or the view may
    // have gone during the wait.
    if (!ticket)
        co_return;
    m_loading = false;
    if (failure)
        m_error = failure;
    else
        m_entries = std::move(entries);
    refresh();
}

// Rows are rebuilt from scratch each time, so none can keep the icon or text of an earlier entry.
void FleetLogView::refresh()
{
    m_count->setText(halvo_base::listCountText(m_entries.size(), u"log entry", u"log entries", !m_loading, m_error.has_value()));
    m_state->showState(m_loading, m_error, m_entries.isEmpty());
    m_list->clear();
    const ColorScheme &scheme = bubbleScheme();
    for (const KavraLog &entry : m_entries) {
        const bool failed = logFailed(entry);
        auto *row = new FleetTile(m_list->rows());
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
        m_list->addRow(row);
    }
    // Sent last, so a listener finds the count, the state and the rows already in agreement.
    emit stateChanged();
}

} // namespace kavra_admin
