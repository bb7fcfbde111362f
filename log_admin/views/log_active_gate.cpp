/*
 * Keeps one of two widgets in its layout, a server view or a placeholder, and follows the
 * connection manager. The constructor runs rebuild() once and ties it to the manager's changed
 * signal. rebuild() leaves the current widget in place while the address or the placeholder kind
 * still matches, and otherwise discards it before adding the new one.
 */
#include "log_admin/views/log_active_gate.h"

#include "log_admin/services/log_api_client.h"
#include "log_admin/state/log_connection_manager.h"
#include "log_admin/views/log_view_widgets.h"

#include <QVBoxLayout>

namespace log_admin {

using halvo_pluggable_ui::MaterialIcon;

namespace {

// Out of sight at once, deleted once the current event is done.
template <typename T>
void discardGated(QPointer<T> &widget)
{
    // A QPointer clears itself when its widget is deleted elsewhere, so this check covers that
    // case too.
    if (widget) {
        widget->hide();
        widget->deleteLater();
    }
    widget = nullptr;
}

} // namespace

LogActiveGate::LogActiveGate(LogConnectionManager *manager, ViewBuilder builder, QWidget *parent)
    : QWidget(parent)
    , m_manager(manager)
    , m_builder(std::move(builder))
{
    setObjectName(u"logActiveGate"_qs);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    if (m_manager)
        connect(m_manager, &LogConnectionManager::changed, this, &LogActiveGate::rebuild);
    rebuild();
}

void LogActiveGate::rebuild()
{
    const auto active = m_manager ? m_manager->activeConnection() : nullptr;
    if (active) {
        const std::shared_ptr<LogApiClient> client = active->apiClient();
        // At the same address only the client is exchanged, so the view itself stays.
        if (m_view && m_viewUrl == client->baseUrl()) {
            m_view->setClient(client);
            return;
        }
        discardGated(m_placeholder);
        // Matches neither kind 0 nor 1.
        m_placeholderKind = -1;
        discardGated(m_view);
        m_viewUrl = client->baseUrl();
        m_view = m_builder(client, this);
        layout()->addWidget(m_view);
        m_view->show();
        return;
    }
    discardGated(m_view);
    m_viewUrl.clear();
    // 1 means servers exist but none is active; 0 means there are none, or no manager.
    const int kind = m_manager && !m_manager->connections().isEmpty() ? 1 : 0;
    if (m_placeholder && kind == m_placeholderKind)
        return;
    discardGated(m_placeholder);
    m_placeholderKind = kind;
    m_placeholder = kind == 1
        ? makeLogPlaceholder(MaterialIcon("dns"), u"No log server selected"_qs,
                             u"Open the \"Log Servers\" tab and pick one."_qs, this)
        : makeLogPlaceholder(MaterialIcon("dns"), u"No log servers configured"_qs,
                             u"Open the \"Log Servers\" tab to add one."_qs, this);
    m_placeholder->setObjectName(u"logGatePlaceholder"_qs);
    layout()->addWidget(m_placeholder);
    m_placeholder->show();
}

} // namespace log_admin
