#pragma once

#include "kavra_admin/views/fleet_widgets.h"

#include "halvo_base/json/json_reader.h"
#include "halvo_log/models/caught_error.h"
#include "kavra_admin/views/fleet_host.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class QMenu;
class QStackedWidget;
class QLabel;

namespace kavra_admin {

class TmuxPaneView;

// The windows of one tmux session as a page: a row per window (name and
// current command) that opens its pane screen; refresh in the bar.
class TmuxWindowsPage : public QWidget
{
    Q_OBJECT
public:
    TmuxWindowsPage(FleetScreenServices services, QString machine, QString session, QWidget *parent = nullptr);

    QCoro::Task<void> load();
    void openWindow(const QString &window);

    const QString &machine() const { return m_machine; }
    const QString &session() const { return m_session; }
    const std::optional<QList<halvo_base::Json>> &windows() const { return m_windows; }
    const std::optional<QString> &error() const { return m_error; }

signals:
    void loaded();

private:
    void refresh();

    FleetScreenServices m_services;
    QString m_machine;
    QString m_session;
    std::optional<QList<halvo_base::Json>> m_windows;
    std::optional<QString> m_error;
    QStackedWidget *m_body = nullptr;
    QLabel *m_errorLabel = nullptr;
    FleetRowList *m_list = nullptr;
};

// One window's live pane under a bar with the machine's name, the banner of
// pending agents above it, and a menu on the pane's session name that
// switches to another session of the machine (in place of this page).
class TmuxPaneScreen : public QWidget
{
    Q_OBJECT
public:
    TmuxPaneScreen(FleetScreenServices services, QString machine, QString session, QString window,
                   QWidget *parent = nullptr);

    // The session menu, positioned under the bar; built when it opens.
    QMenu *showSessionMenu();
    QCoro::Task<void> switchToSession(QString name);

    const QString &machine() const { return m_machine; }
    const QString &session() const { return m_session; }
    const QString &windowName() const { return m_window; }
    TmuxPaneView *pane() const { return m_pane; }
    // The machine's sessions; nothing while they are being loaded or when
    // they could not be (siblingsFailure).
    const std::optional<QList<halvo_base::Json>> &siblings() const { return m_siblings; }
    const std::optional<halvo_log::CaughtError> &siblingsFailure() const { return m_siblingsFailure; }

signals:
    void siblingsLoaded();

private:
    QCoro::Task<void> loadSiblings();

    FleetScreenServices m_services;
    QString m_machine;
    QString m_session;
    QString m_window;
    std::optional<QList<halvo_base::Json>> m_siblings;
    std::optional<halvo_log::CaughtError> m_siblingsFailure;
    TmuxPaneView *m_pane = nullptr;
    QPointer<QMenu> m_menu;
};

// Lists the windows of a session and opens the pane screen of its only
// window, or the window page for none or several: over `from`, or in its
// place when `replace`. A failed listing is shown with `message` and logged
// under `tag`, and opens nothing. The caller keeps the arguments alive until
// it completes.
QCoro::Task<void> openTmuxSession(QWidget *from, const FleetScreenServices &services, const QString &machine,
                                  const QString &session, const QString &message, const QString &tag,
                                  bool replace);

} // namespace kavra_admin
