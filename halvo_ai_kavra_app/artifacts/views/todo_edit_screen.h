#pragma once

#include "halvo_pluggable_ui/core/latest_load.h"

#include "halvo_ai_kavra_app/artifacts/models/todo.h"
#include "halvo_ai_kavra_app/artifacts/views/todos_tab_screen.h"

#include <QWidget>
#include <qcoro/qcorotask.h>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QToolButton;

namespace halvo_ai_kavra_app::artifacts {

// One optional whole number from 1 to 5: label, "Zurücksetzen" while set,
// the value (or "—") and a slider whose thumb rests at 3 while unset.
class TodoSliderRow final : public QWidget
{
    Q_OBJECT
public:
    TodoSliderRow(const QString &label, std::optional<int> value, QWidget *parent = nullptr);
    std::optional<int> value() const { return m_value; }
    void setValue(std::optional<int> value);
    QSlider *slider() const { return m_slider; }

signals:
    void changed(std::optional<int> value);

private:
    void showValue();

    std::optional<int> m_value;
    QLabel *m_shown = nullptr;
    QPushButton *m_reset = nullptr;
    QSlider *m_slider = nullptr;
};

// The full page that changes one personal to-do: title, urgency,
// importance, deadline, project (with a new tenant), fallback priority, type,
// state and tags; delete too. Nothing is sent before "Speichern" or
// "Löschen". Closes with true after a save or delete, false on "Abbrechen".
class TodoEditScreen final : public QWidget
{
    Q_OBJECT
public:
    TodoEditScreen(TodoServices services, QString machine, QString slug, halvo_base::Json raw,
                   QWidget *parent = nullptr);
    ~TodoEditScreen() override;

    const TodoEdit &edit() const { return m_edit; }
    bool saving() const { return m_saving; }
    bool deleting() const { return m_deleting; }
    std::optional<QStringList> tenants() const { return m_tenants; }
    // Why the user's tenants could not be loaded, while that is shown.
    std::optional<QString> tenantsFailure() const { return m_tenantsFailure; }

    QCoro::Task<void> save();
    QCoro::Task<void> remove();
    QCoro::Task<void> pickDeadline();
    QCoro::Task<void> promptNewTenant();
    void cancel();

signals:
    void closedWith(bool changed);
    // The tenants' load ended, loaded or failed.
    void tenantsLoaded();

private:
    QCoro::Task<void> loadTenants();
    void showTenants();
    void showDeadline();
    void setBusy();
    void close(bool changed);
    void takeFields();

    TodoServices m_services;
    QString m_machine;
    QString m_slug;
    halvo_base::Json m_raw;
    TodoEdit m_edit;
    std::optional<QStringList> m_tenants;
    std::optional<QString> m_tenantsFailure;
    halvo_pluggable_ui::LatestLoad m_tenantLoads;
    bool m_saving = false;
    bool m_deleting = false;
    bool m_closed = false;
    QPlainTextEdit *m_title = nullptr;
    TodoSliderRow *m_urgency = nullptr;
    TodoSliderRow *m_importance = nullptr;
    QLabel *m_deadlineText = nullptr;
    QPushButton *m_deadlineRemove = nullptr;
    QPushButton *m_deadlinePick = nullptr;
    QWidget *m_projectBox = nullptr;
    QComboBox *m_project = nullptr;
    QComboBox *m_priority = nullptr;
    QComboBox *m_type = nullptr;
    QComboBox *m_state = nullptr;
    QLineEdit *m_tags = nullptr;
    QToolButton *m_delete = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_save = nullptr;
};

} // namespace halvo_ai_kavra_app::artifacts
