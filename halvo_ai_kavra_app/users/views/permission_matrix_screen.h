#pragma once

#include "halvo_ai_kavra_app/users/models/user_admin_rules.h"
#include "halvo_ai_kavra_app/users/views/user_form_screen.h"
#include "halvo_log/models/caught_error.h"
#include "halvo_pluggable_ui/core/latest_load.h"

#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class QVBoxLayout;

namespace halvo_ai_kavra_app {

class UserSaveAction;

// "Rollen & Rechte": roles against permissions, one switch per cell, saved
// as a whole. Loaded once when opened; unsaved changes go with the screen.
class PermissionMatrixScreen final : public QWidget
{
    Q_OBJECT
public:
    explicit PermissionMatrixScreen(UserScreenServices services, QWidget *parent = nullptr);

    bool loading() const { return m_loads.isRunning(); }
    bool loadFailed() const { return m_loadFailure.has_value(); }
    bool dirty() const { return m_dirty; }
    bool saving() const { return m_saving; }
    const PermissionMatrix &matrix() const { return m_matrix; }
    UserSaveAction *saveAction() const { return m_save; }
    // The switch of one cell, or null.
    class QAbstractButton *cellSwitch(const QString &role, const QString &permission) const;

    QCoro::Task<void> save();

signals:
    void loaded(); // after the load, whichever way it ended
    void saveFinished();

private:
    QCoro::Task<void> fetch();
    // The retry's load, after the failure view that asked for it is done.
    void fetchSoon();
    void showBody();
    void updateSaveAction();

    UserScreenServices m_services;
    PermissionMatrix m_matrix;
    halvo_pluggable_ui::LatestLoad m_loads;
    std::optional<halvo_log::CaughtError> m_loadFailure;
    bool m_dirty = false;
    bool m_saving = false;
    // Counts the switches flipped: a save clears `m_dirty` only when nothing
    // was flipped while it ran.
    quint64 m_edits = 0;
    UserSaveAction *m_save = nullptr;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_column = nullptr;
};

// The "Audit-Log" tab of a user's detail: the recorded changes of the
// user, newest as the coordinator orders them.
class UserAuditLogTab final : public QWidget
{
    Q_OBJECT
public:
    UserAuditLogTab(UserScreenServices services, QString slug,
                    const halvo_base::Clock &clock = halvo_base::SystemClock::instance(), QWidget *parent = nullptr);

    bool loading() const { return m_loads.isRunning(); }
    const std::optional<QList<UserAuditEntry>> &entries() const { return m_entries; }

signals:
    void loaded();

private:
    QCoro::Task<void> fetch();
    // The retry's load, after the failure view that asked for it is done.
    void fetchSoon();
    void showEntries();

    UserScreenServices m_services;
    QString m_slug;
    const halvo_base::Clock &m_clock;
    halvo_pluggable_ui::LatestLoad m_loads;
    std::optional<QList<UserAuditEntry>> m_entries;
    std::optional<halvo_log::CaughtError> m_loadFailure;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_column = nullptr;
};

} // namespace halvo_ai_kavra_app
