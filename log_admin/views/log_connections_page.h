#pragma once

#include "halvo_pluggable_ui/views/kit/connections_page.h"
#include "kavra_admin/views/fleet_widgets.h"
#include "log_admin/views/add_log_server_dialog.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QStackedWidget;
class QToolButton;

namespace log_admin {

class LogConnectionManager;

// The user's log servers: a card per server (tap: make it active; menu:
// test, edit, delete) with an add button, or, while a server is active, that
// server with a way back to the list. Failures of the writes show as red
// messages; a failed load shows in place only while no server is held.
class LogConnectionsPage final : public halvo_pluggable_ui::ConnectionsPage
{
    Q_OBJECT
public:
    LogConnectionsPage(LogConnectionManager *manager, QString defaultServerUrl, QWidget *parent = nullptr);

    // What the page's controls run.
    QCoro::Task<void> addServer();
    QCoro::Task<void> editServer(QString id);
    QCoro::Task<void> deleteServer(QString id);
    QCoro::Task<void> testServer(QString id);
    void deactivate();

private:
    void leaveActive() override { deactivate(); }
    void rebuild();
    void rebuildCards();
    // Opens the server dialog, which stores what is typed by `save`; a
    // failure shows in it as "<failedText><error>".
    QCoro::Task<void> askServer(AddLogServerDialog::Initial initial, AddLogServerDialog::Save save,
                                QString failedText);
    QCoro::Task<bool> confirmDelete(QString name);
    // Awaits one change of the servers; a failure shows as a red message
    // "<failedText><error>".
    QCoro::Task<void> reportFailure(QCoro::Task<void> change, QString failedText);

    QPointer<LogConnectionManager> m_manager;
    QString m_defaultServerUrl;
    QStackedWidget *m_listStates = nullptr;
    QWidget *m_loading = nullptr;
    QWidget *m_error = nullptr;
    QLabel *m_errorText = nullptr;
    QWidget *m_empty = nullptr;
    QWidget *m_listPage = nullptr;
    kavra_admin::FleetRowList *m_list = nullptr;
    QWidget *m_activePage = nullptr;
    QLabel *m_activeName = nullptr;
    QLabel *m_activeUrl = nullptr;
    QLabel *m_activeText = nullptr;
};

} // namespace log_admin
