#pragma once

#include "halvo_ai_kavra_app/users/models/kavra_user.h"
#include "halvo_log/models/caught_error.h"
#include "halvo_pluggable_ui/core/latest_load.h"
#include "halvo_ai_kavra_app/users/views/user_form_screen.h"

#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QToolButton;
class QVBoxLayout;

namespace halvo_pluggable_ui {
class LoadStateView;
class RowList;
}

namespace halvo_ai_kavra_app {

class UserAuditLogTab;

// One user: header, slug and user id, roles, and the actions the viewer
// may take (edit and password for an administrator or the user themself,
// deactivate or reactivate for an administrator). An administrator also
// gets the "Audit-Log" tab. Emits finished() with whether anything changed
// when it goes.
class UserDetailScreen final : public QWidget
{
    Q_OBJECT
public:
    UserDetailScreen(UserScreenServices services, QString slug, bool admin, bool self,
                     const halvo_base::Clock &clock = halvo_base::SystemClock::instance(), QWidget *parent = nullptr);
    ~UserDetailScreen() override;

    bool admin() const { return m_admin; }
    bool canEdit() const { return m_admin || m_self; }
    bool changed() const { return m_changed; }
    bool loading() const { return m_loads.isRunning(); }
    const std::optional<KavraUser> &user() const { return m_user; }
    // The failure of the latest load, while it is shown.
    const std::optional<halvo_log::CaughtError> &loadFailure() const { return m_failure; }
    QTabBar *tabs() const { return m_tabs; }
    UserAuditLogTab *auditTab() const { return m_audit; }

    QCoro::Task<void> load();
    QCoro::Task<void> deactivate();
    QCoro::Task<void> reactivate();
    void openEdit();
    void openPassword();

signals:
    void loaded(); // after every load, whichever way it ended
    void finished(bool changed);

private:
    void showDetail();
    // Runs a status change; on success marks the detail changed and reloads.
    QCoro::Task<void> changeStatus(QCoro::Task<halvo_base::Json> call, QString failureMessage, QString tag);

    UserScreenServices m_services;
    QString m_slug;
    bool m_admin;
    bool m_self;
    const halvo_base::Clock &m_clock;
    bool m_changed = false;
    bool m_acting = false;
    halvo_pluggable_ui::LatestLoad m_loads;
    std::optional<KavraUser> m_user;
    std::optional<halvo_log::CaughtError> m_failure;
    halvo_pluggable_ui::LoadStateView *m_state = nullptr;
    QTabBar *m_tabs = nullptr;
    QStackedWidget *m_pages = nullptr;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_column = nullptr;
    UserAuditLogTab *m_audit = nullptr;
};

// "Benutzer": the organisation's users with a search; administrators may
// create users and open the role-permission matrix. Whether the viewer is
// an administrator follows the signed-in user's own record at each load
// (true until the first load, and when the user is not listed).
class UserListScreen final : public QWidget
{
    Q_OBJECT
public:
    UserListScreen(UserScreenServices services, std::optional<QString> signedInUserId,
                   const halvo_base::Clock &clock = halvo_base::SystemClock::instance(), QWidget *parent = nullptr);

    bool admin() const { return m_admin; }
    bool loading() const { return m_loads.isRunning(); }
    bool searching() const { return m_searching; }
    // The failure of the latest load, while it is shown.
    const std::optional<halvo_log::CaughtError> &loadFailure() const { return m_failure; }
    const std::optional<QList<KavraUser>> &users() const { return m_users; }
    QList<KavraUser> shownUsers() const;
    QLineEdit *searchField() const { return m_search; }

    // A new load shown in place of the old one; the load started last wins.
    QCoro::Task<void> refresh();
    void setSearching(bool on);
    void openUser(const KavraUser &user);
    void openCreate();
    void openMatrix();

signals:
    void loaded(); // after every load, whichever way it ended

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showList();
    void updateBar();
    void placeNewButton();

    UserScreenServices m_services;
    std::optional<QString> m_signedInUserId;
    const halvo_base::Clock &m_clock;
    bool m_admin = true;
    bool m_searching = false;
    QString m_searchText;
    halvo_pluggable_ui::LatestLoad m_loads;
    // The users of the last load that succeeded; shown only while no later
    // load runs or failed.
    std::optional<QList<KavraUser>> m_users;
    std::optional<halvo_log::CaughtError> m_failure;
    halvo_pluggable_ui::LoadStateView *m_state = nullptr;
    QLabel *m_title = nullptr;
    QLineEdit *m_search = nullptr;
    QToolButton *m_searchButton = nullptr;
    QToolButton *m_matrixButton = nullptr;
    QToolButton *m_closeSearch = nullptr;
    QPushButton *m_newButton = nullptr;
    halvo_pluggable_ui::RowList *m_list = nullptr;
};

} // namespace halvo_ai_kavra_app
