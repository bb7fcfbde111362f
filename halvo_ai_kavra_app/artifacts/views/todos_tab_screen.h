#pragma once

#include "halvo_ai_kavra_app/artifacts/models/todo.h"
#include "halvo_pluggable_ui/core/latest_load.h"
#include "halvo_log/models/caught_error.h"

#include <QFrame>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QComboBox;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

#include "halvo_pluggable_ui/views/kit/create_once.h"

namespace kavra_admin {
class KavraApiClient;
}
namespace halvo_pluggable_ui {
class SubmitGuard;
}
namespace platform {
class Clipboard;
class DateTimePicker;
class Preferences;
}

namespace halvo_ai_kavra_app::artifacts {

class TodoEditScreen;

// What the personal to-do screens need.
struct TodoServices
{
    std::shared_ptr<const kavra_admin::KavraApiClient> client;
    // The signed-in user's slug of the to-do routes, asked at every call.
    std::function<std::optional<QString>()> userSlug;
    std::shared_ptr<platform::Preferences> preferences;
    std::shared_ptr<platform::DateTimePicker> picker;
    std::shared_ptr<platform::Clipboard> clipboard;
    const halvo_base::Clock *clock = &halvo_base::SystemClock::instance();
};

class TodosTabScreen;

// A change of a to-do's state (a tick, a reopening, a delete), made on
// `page`, that goes out once: after one whose answer did not come, the next
// change of the to-do, from any page, reads it first and sends nothing
// where it stands as the earlier one asked (decided as the state it sets).
halvo_pluggable_ui::DecideOnce todoStateChange(const QWidget *page, const TodoServices &services, const QString &slug,
                                               const QString &id);

// The inline form that adds a to-do.
class AddTodoForm final : public QFrame
{
    Q_OBJECT
public:
    AddTodoForm(TodosTabScreen *screen, TodoServices services, QWidget *parent = nullptr);

    QCoro::Task<void> submit();
    QCoro::Task<void> pickDue();
    const std::optional<QDateTime> &due() const { return m_due; }
    bool submitting() const { return m_submitting; }

private:
    void setDue(std::optional<QDateTime> due);
    void setSubmitting(bool submitting);

    QPointer<TodosTabScreen> m_screen;
    TodoServices m_services;
    std::optional<QDateTime> m_due;
    bool m_submitting = false;
    QLineEdit *m_title = nullptr;
    QComboBox *m_type = nullptr;
    QComboBox *m_priority = nullptr;
    QPushButton *m_dueButton = nullptr;
    QToolButton *m_clearDue = nullptr;
    QPushButton *m_save = nullptr;
};

// The signed-in user's personal to-dos in fixed sections, with an inline
// add form, ticking done and reopening in place, and the editor for the
// rest. Loads on every refresh; never changes its list in place.
class TodosTabScreen final : public QWidget
{
    Q_OBJECT
public:
    TodosTabScreen(TodoServices services, QString machine, QWidget *parent = nullptr);

    QCoro::Task<void> refresh();
    QCoro::Task<void> markDone(Todo todo);
    QCoro::Task<void> markOpen(Todo todo);
    // Pushes the editor; null without a slug.
    TodoEditScreen *openEdit(const Todo &todo);
    // Sends the add body; whether it was added (false without a slug, and
    // after a failure, which is reported here). After an add that ended
    // without an answer (it may have been stored), the next add of the same
    // title looks in the list first and adds nothing when it is there.
    QCoro::Task<bool> submitAdd(halvo_base::Json body);
    void setViewMode(TodoViewMode mode);
    TodoViewMode viewMode() const { return m_viewMode; }
    void setAddFormOpen(bool open);
    AddTodoForm *addForm() const { return m_addForm; }

    // What the list area shows.
    bool isLoading() const { return !m_loaded; }
    bool showsError() const;
    bool showsEmpty() const;
    const QList<Todo> &todos() const { return m_todos; }

signals:
    // After every completed load, shown or failed.
    void loaded();
    void editorOpened(TodoEditScreen *editor);

private:
    void loadViewMode();
    void showList();
    QWidget *buildRow(const Todo &todo, QWidget *parent);
    QCoro::Task<void> mark(Todo todo, QString state, QString failureEvent);

    TodoServices m_services;
    QString m_machine;
    TodoViewMode m_viewMode = TodoViewMode::groupedByProject;
    halvo_pluggable_ui::LatestLoad m_loads;
    bool m_loaded = false;
    QList<Todo> m_todos;
    std::optional<halvo_log::CaughtError> m_error;
    QVBoxLayout *m_column = nullptr;
    AddTodoForm *m_addForm = nullptr;
    QToolButton *m_addButton = nullptr;
    QAbstractButton *m_groupedButton = nullptr;
    QAbstractButton *m_flatButton = nullptr;
    QStackedWidget *m_area = nullptr;
    QWidget *m_spinner = nullptr;
    QWidget *m_errorPage = nullptr;
    QWidget *m_emptyPage = nullptr;
    QScrollArea *m_scroll = nullptr;
    // The rows' ticks: one at a time, each sent once; they wait until the
    // list is loaded again.
    halvo_pluggable_ui::SubmitGuard *m_marks = nullptr;
};

} // namespace halvo_ai_kavra_app::artifacts
