/*
 * Shows the user's own to-dos as a sectioned list, with an inline form to add one, a toggle that
 * marks one done or open, and a tap that opens the editor. Data flows one way: a refresh fetches
 * and parses the whole list, keeps it in the screen and rebuilds the visible rows from it, and a
 * stored change leads to another refresh instead of editing a row in place. The work runs in
 * coroutines that can outlive their widget, so they hold a guarded pointer and test it after a
 * wait before touching the screen. Without a user slug nothing is fetched or sent.
 */
#include "halvo_ai_kavra_app/artifacts/views/todos_tab_screen.h"

#include "halvo_ai_kavra_app/artifacts/views/artifacts_dialogs.h"
#include "halvo_ai_kavra_app/artifacts/views/planning_style.h"
#include "halvo_ai_kavra_app/artifacts/views/todo_edit_screen.h"

#include "halvo_base/time/local_zone.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_log/services/error_reporter.h"
#include "halvo_log_views/views/inline_error_view.h"
#include "halvo_pluggable_ui/core/page_ways.h"
#include "halvo_pluggable_ui/views/kit/back_steps.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/create_once.h"
#include "halvo_pluggable_ui/views/kit/readable_measure.h"
#include "halvo_pluggable_ui/views/kit/fitting_combo_box.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/kit/page_bar.h"
#include "halvo_pluggable_ui/views/kit/progress_ring.h"
#include "halvo_pluggable_ui/views/kit/pull_to_refresh.h"
#include "halvo_pluggable_ui/views/kit/submit_guard.h"
#include "kavra_admin/services/kavra_api_client.h"
#include "platform/interfaces/date_time_picker.h"
#include "platform/interfaces/preferences.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;
using halvo_base::Json;
using halvo_pluggable_ui::MaterialIcon;

namespace halvo_ai_kavra_app::artifacts {

namespace {

// Source name under which failed state changes and failed adds are logged; the event name passed
// beside it tells the two apart.
constexpr const char *kTodosSource = "screen_agent.todos";

MaterialIcon todoTypeIcon(const QString &type)
{
    if (type == u"appointment")
        return MaterialIcon("event_available");
    if (type == u"idea")
        return MaterialIcon("lightbulb_outline");
    if (type == u"recurring")
        return MaterialIcon("repeat");
    if (type == u"observation")
        return MaterialIcon("visibility");
    return MaterialIcon("check_circle_outline");
}

// The switch has no default label, so a compiler can warn when a new section kind is added without
// an icon. recentlyDone breaks out to the shared return, which a value outside the enum would
// reach too.
MaterialIcon todoSectionIcon(TodoSectionKind kind)
{
    switch (kind) {
    case TodoSectionKind::openTasks:
        return MaterialIcon("radio_button_off");
    case TodoSectionKind::thisWeek:
        return MaterialIcon("event");
    case TodoSectionKind::overdue:
        return MaterialIcon("warning_amber");
    case TodoSectionKind::ideas:
        return MaterialIcon("lightbulb_outline");
    case TodoSectionKind::recurring:
        return MaterialIcon("repeat");
    case TodoSectionKind::recentlyDone:
        break;
    }
    return MaterialIcon("task_alt");
}

// Colours the priority chip in a row. P4 and unrecognised text share the muted outline colour.
QColor todoPriorityColor(const QString &priority)
{
    const auto &scheme = planningScheme();
    if (priority == u"P1")
        return scheme.error;
    if (priority == u"P2")
        return QColor::fromRgba(0xFFF57C00);
    if (priority == u"P3")
        return scheme.primary;
    return scheme.outline;
}

// Builds the header line above one section. The count comes from the caller and covers the whole
// section, also when its to-dos are split into project groups below.
QWidget *todoSectionHeader(MaterialIcon icon, const QString &title, int count, bool errorColour, QWidget *parent)
{
    const auto &scheme = planningScheme();
    const QColor color = errorColour ? scheme.error : scheme.primary;
    auto *header = new QWidget(parent);
    header->setObjectName(u"todoSectionHeader"_s);
    header->setAccessibleName(title);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(16, 14, 16, 4);
    row->setSpacing(8);
    row->addWidget(planningIcon(icon, color, 18, header));
    row->addWidget(planningText(title, header, 0, color, true));
    auto *number = planningText(QString::number(count), header, 11, scheme.outline);
    number->setObjectName(u"todoSectionCount"_s);
    row->addWidget(number);
    row->addStretch(1);
    return header;
}

} // namespace

// --- the add form -------------------------------------------------------

AddTodoForm::AddTodoForm(TodosTabScreen *screen, TodoServices services, QWidget *parent)
    : QFrame(parent)
    , m_screen(screen)
    , m_services(std::move(services))
{
    setObjectName(u"addTodoForm"_s);
    const auto &scheme = planningScheme();
    setStyleSheet(u"#addTodoForm { background: %1; border-radius: 12px; }"_s.arg(scheme.surfaceContainerLow.name()));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(10);

    m_title = new QLineEdit(this);
    m_title->setObjectName(u"addTodoTitle"_s);
    m_title->setPlaceholderText(u"Titel — z.B. Torvan-Call vorbereiten"_s);
    m_title->setAccessibleName(u"Titel"_s);
    column->addWidget(m_title);

    auto *pickers = new QHBoxLayout;
    pickers->setSpacing(12);
    auto *typeLabel = planningText(u"Typ"_s, this, 12, scheme.onSurfaceVariant);
    m_type = new halvo_pluggable_ui::FittingComboBox(this);
    m_type->setObjectName(u"addTodoType"_s);
    m_type->setAccessibleName(u"Typ"_s);
    const std::pair<const char16_t *, const char16_t *> types[] = {{u"Todo", u"todo"},
                                                                   {u"Termin", u"appointment"},
                                                                   {u"Idee", u"idea"},
                                                                   {u"Wiederkehrend", u"recurring"},
                                                                   {u"Beobachtung", u"observation"}};
    for (const auto &[label, value] : types)
        m_type->addItem(QString::fromUtf16(label), QString::fromUtf16(value));
    auto *priorityLabel = planningText(u"Priorität"_s, this, 12, scheme.onSurfaceVariant);
    m_priority = new halvo_pluggable_ui::FittingComboBox(this);
    m_priority->setObjectName(u"addTodoPriority"_s);
    m_priority->setAccessibleName(u"Priorität"_s);
    // The dash carries an invalid QVariant. submit() tests for exactly that and then leaves the
    // priority unset, so "no priority" never travels as text.
    m_priority->addItem(u"—"_s, QVariant());
    for (const QString &p : {u"P1"_s, u"P2"_s, u"P3"_s, u"P4"_s})
        m_priority->addItem(p, p);
    pickers->addWidget(typeLabel);
    pickers->addWidget(m_type, 1);
    pickers->addWidget(priorityLabel);
    pickers->addWidget(m_priority, 1);
    column->addLayout(pickers);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(6);
    m_dueButton = halvo_pluggable_ui::makeOutlinedButton(u"addTodoDue"_s, MaterialIcon("event"),
                                                         u"Fälligkeit (optional)"_s, this);
    m_clearDue = halvo_pluggable_ui::makeIconButton(u"addTodoClearDue"_s, MaterialIcon("clear"),
                                                    u"Fälligkeit entfernen"_s, scheme.onSurfaceVariant, 18, this);
    m_clearDue->hide();
    m_save = halvo_pluggable_ui::makeFilledButton(u"addTodoSave"_s, MaterialIcon("add"), u"Speichern"_s, this);
    actions->addWidget(m_dueButton);
    actions->addWidget(m_clearDue);
    actions->addStretch(1);
    actions->addWidget(m_save);
    column->addLayout(actions);

    auto *note = planningText(u"Sichtbarkeit = privat (Default Phase 1). Tenant-/User-Sharing kommt Phase 2."_s, this,
                              11, scheme.outline);
    note->setWordWrap(true);
    column->addWidget(note);

    // The save button and the Return key both end in submit(), which ignores a second start while
    // one is under way.
    connect(m_dueButton, &QPushButton::clicked, this, [this] { halvo_log::runDetached(pickDue()); });
    connect(m_clearDue, &QToolButton::clicked, this, [this] { setDue(std::nullopt); });
    connect(m_save, &QPushButton::clicked, this, [this] { halvo_log::runDetached(submit()); });
    connect(m_title, &QLineEdit::returnPressed, this, [this] { halvo_log::runDetached(submit()); });
    m_title->setFocus();
}

// Changes m_due together with the button text and the clear button, so what is shown cannot drift
// from what submit() sends. An empty value restores the placeholder text and hides the clear
// button.
void AddTodoForm::setDue(std::optional<QDateTime> due)
{
    m_due = std::move(due);
    m_dueButton->setText(m_due ? formatDueChosen(*m_due) : u"Fälligkeit (optional)"_s);
    m_clearDue->setVisible(m_due.has_value());
}

// Locks or unlocks the whole form while an add is being sent, so that the fields cannot change
// between building the request and its answer.
void AddTodoForm::setSubmitting(bool submitting)
{
    m_submitting = submitting;
    // The element type is spelled out because the controls have different pointer types, from
    // which no common list type could be deduced.
    for (QWidget *control : std::initializer_list<QWidget *>{m_title, m_type, m_priority, m_dueButton, m_clearDue, m_save})
        control->setEnabled(!submitting);
    m_save->setText(submitting ? u"Speichere…"_s : u"Speichern"_s);
}

// Sends the form through the screen's submitAdd() and resets the fields only when that answers
// true; after a failure the input stays and the controls are enabled again.
QCoro::Task<void> AddTodoForm::submit()
{
    // Blank input counts as no title: "  " trims to an empty string and nothing is sent, while "
    // Call " is sent as "Call".
    const QString title = m_title->text().trimmed();
    if (title.isEmpty() || m_submitting)
        co_return;
    // The form can be closed while the request is running, so the guarded pointer has to be tested
    // before any member is touched again.
    QPointer self(this);
    setSubmitting(true);
    std::optional<QString> priority;
    if (m_priority->currentData().isValid())
        priority = m_priority->currentData().toString();
    // The request is complete before the first wait, so nothing has to be read from the widgets
    // afterwards.
    const Json body = buildAddBody(title, m_type->currentData().toString(), priority, m_due);
    bool added = false;
    // If the screen is already gone, added stays false and the form is simply unlocked.
    if (QPointer<TodosTabScreen> screen = m_screen)
        added = co_await screen->submitAdd(body);
    // On success submitAdd() has closed the form, but with deleteLater(), so the object can still
    // exist here and the lines below remain valid.
    if (!self)
        co_return;
    setSubmitting(false);
    // The typed input stays until it has been stored.
    if (added) {
        m_title->clear();
        m_type->setCurrentIndex(0);
        m_priority->setCurrentIndex(0);
        setDue(std::nullopt);
    }
}

HALVO_DIALOG_WAY({"dateTimePickerDialog", "personal-todos", "todosAdd / addTodoDue"});
// Asks for a date and then a time, and stores both through setDue(). Cancelling the date leaves
// the earlier deadline untouched; cancelling only the time keeps the chosen date and sets it to
// 00:00.
QCoro::Task<void> AddTodoForm::pickDue()
{
    if (!m_services.picker)
        co_return;
    QPointer self(this);
    auto picker = m_services.picker;
    const QDateTime now = halvo_base::toLocalZone(m_services.clock->now());
    // Offers dates from 30 days back to 1825 days ahead, counted from today in the local zone, and
    // starts at the deadline already set or else today.
    platform::DatePickRequest request;
    request.first = now.addDays(-30).date();
    request.last = now.addDays(1825).date();
    request.initial = m_due ? halvo_base::toLocalZone(*m_due).date() : now.date();
    const std::optional<QDate> date = co_await picker->pickDate(this, request);
    if (!self || !date)
        co_return;
    // Proposes the time of the deadline already set, or the time read when the dialog was opened,
    // cut to whole minutes: 14:37:52 is offered as 14:37.
    const QTime startTime = m_due ? halvo_base::toLocalZone(*m_due).time() : now.time();
    const std::optional<QTime> time = co_await picker->pickTime(this, QTime(startTime.hour(), startTime.minute()));
    if (!self)
        co_return;
    // The picked parts are local wall-clock values, so they are joined as a local date and time.
    // Reading them as UTC would shift the deadline by the zone's offset.
    setDue(halvo_base::localDateTime(*date, time ? QTime(time->hour(), time->minute()) : QTime(0, 0)));
}

// --- the screen ---------------------------------------------------------

TodosTabScreen::TodosTabScreen(TodoServices services, QString machine, QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_machine(std::move(machine))
    , m_marks(new halvo_pluggable_ui::SubmitGuard(this))
{
    setObjectName(u"todosTabScreen"_s);
    const auto &scheme = planningScheme();
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);

    auto *strip = new QWidget(this);
    strip->setObjectName(u"todosToolStrip"_s);
    auto *stripRow = new QHBoxLayout(strip);
    stripRow->setContentsMargins(16, 8, 8, 8);
    stripRow->setSpacing(8);
    stripRow->addWidget(planningText(u"Meine TODOs"_s, strip, 18, scheme.onSurface, true));
    stripRow->addStretch(1);

    // The two-segment view switch, exactly one segment selected.
    auto *segments = new QWidget(strip);
    segments->setObjectName(u"todosViewSwitch"_s);
    auto *segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(0, 0, 0, 0);
    segmentRow->setSpacing(0);
    auto *group = new QButtonGroup(segments);
    // A click on the segment already selected leaves it checked but still emits clicked;
    // setViewMode() then finds the mode unchanged and returns early.
    group->setExclusive(true);
    const auto makeSegment = [&](const QString &name, MaterialIcon icon, const QString &text, const char *side) {
        auto *button = new QToolButton(segments);
        button->setObjectName(name);
        button->setCheckable(true);
        button->setText(text);
        button->setIcon(halvo_pluggable_ui::materialQIcon(icon, scheme.onSurface, 18));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setAccessibleName(text);
        button->setStyleSheet(
            u"QToolButton { border: 1px solid %1; padding: 5px 12px; %2 }"
            "QToolButton:checked { background: %3; color: %4; }"_s.arg(scheme.outline.name(), QString::fromLatin1(side),
                                                                      scheme.secondaryContainer.name(),
                                                                      scheme.onSecondaryContainer.name()));
        group->addButton(button);
        segmentRow->addWidget(button);
        return button;
    };
    m_groupedButton = makeSegment(u"todosGrouped"_s, MaterialIcon("folder_open"), u"Gruppiert"_s,
                                  "border-top-left-radius: 16px; border-bottom-left-radius: 16px;");
    // The second segment drops its left border so that the shared edge is one pixel wide, not two.
    m_flatButton = makeSegment(u"todosFlat"_s, MaterialIcon("format_list_bulleted"), u"Liste"_s,
                               "border-left: none; border-top-right-radius: 16px; border-bottom-right-radius: 16px;");
    m_groupedButton->setChecked(true);
    // Connected to clicked, which setChecked() does not emit. loadViewMode() and setViewMode() can
    // therefore set the buttons without triggering another mode change.
    connect(m_groupedButton, &QAbstractButton::clicked, this, [this] { setViewMode(TodoViewMode::groupedByProject); });
    connect(m_flatButton, &QAbstractButton::clicked, this, [this] { setViewMode(TodoViewMode::flatByDeadline); });
    stripRow->addWidget(segments);

    m_addButton = halvo_pluggable_ui::makeIconButton(u"todosAdd"_s, MaterialIcon("add"), u"Neu"_s, scheme.onSurface,
                                                     22, strip);
    // One button both opens and closes the form; whether m_addForm is set decides which of the two
    // a click means.
    connect(m_addButton, &QToolButton::clicked, this, [this] {
        if (!m_addForm) {
            setAddFormOpen(true);
            return;
        }
        // The form's close drops a typed title only when the user says so.
        halvo_pluggable_ui::closeAfterAsking(m_addForm, [self = QPointer(this)] {
            // The answer to the question may come after the screen has gone, hence the guarded
            // pointer instead of a plain this.
            if (self)
                self->setAddFormOpen(false);
        });
    });
    stripRow->addWidget(m_addButton);
    auto *refreshButton = halvo_pluggable_ui::makeIconButton(u"todosRefresh"_s, MaterialIcon("refresh"),
                                                             u"Aktualisieren"_s, scheme.onSurface, 22, strip);
    connect(refreshButton, &QToolButton::clicked, this, [this] { halvo_log::runDetached(refresh()); });
    stripRow->addWidget(refreshButton);
    m_column->addWidget(strip);
    m_column->addWidget(planningDivider(this));

    // Spinner, empty page and list stay in this stack for the screen's lifetime and are only
    // switched. An error page joins it after a failed load and is removed when the next load that
    // counts has ended.
    m_area = new QStackedWidget(this);
    m_area->setObjectName(u"todosListArea"_s);
    m_spinner = new QWidget(m_area);
    auto *spinnerColumn = new QVBoxLayout(m_spinner);
    auto *ring = new halvo_pluggable_ui::ProgressRing(32, 3.0, m_spinner);
    ring->setObjectName(u"todosSpinner"_s);
    spinnerColumn->addStretch(1);
    spinnerColumn->addWidget(ring, 0, Qt::AlignCenter);
    spinnerColumn->addStretch(1);
    m_area->addWidget(m_spinner);

    m_emptyPage = new QWidget(m_area);
    m_emptyPage->setObjectName(u"todosEmpty"_s);
    auto *emptyColumn = new QVBoxLayout(m_emptyPage);
    emptyColumn->setSpacing(8);
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(planningIcon(MaterialIcon("checklist"), scheme.outline, 56, m_emptyPage), 0, Qt::AlignHCenter);
    auto *emptyText = planningText(u"Noch keine TODOs."_s, m_emptyPage, 16, scheme.onSurface);
    emptyColumn->addWidget(emptyText, 0, Qt::AlignHCenter);
    auto *hint = planningText(u"Tippe „+\" oben rechts, um den ersten Eintrag anzulegen."_s, m_emptyPage, 12,
                              scheme.outline);
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(hint);
    emptyColumn->addStretch(2);
    m_area->addWidget(m_emptyPage);

    m_scroll = new QScrollArea(m_area);
    m_scroll->setObjectName(u"todosList"_s);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_area->addWidget(m_scroll);
    halvo_pluggable_ui::PullToRefresh::install(m_scroll, [this] { halvo_log::runDetached(refresh()); });
    m_column->addWidget(m_area, 1);

    // The stored mode is read before the first load so that the first list is drawn in it. Both
    // calls come last because they use the segment buttons and the stack pages, and a coroutine
    // may run its first steps at once.
    loadViewMode();
    halvo_log::runDetached(refresh());
}

void TodosTabScreen::loadViewMode()
{
    std::optional<QString> stored;
    if (m_services.preferences) {
        const QVariant value = m_services.preferences->value(QString::fromLatin1(kTodoViewModeKey));
        if (value.isValid())
            stored = value.toString();
    }
    m_viewMode = todoViewModeFromName(stored);
    (m_viewMode == TodoViewMode::flatByDeadline ? m_flatButton : m_groupedButton)->setChecked(true);
}

// Switches the view without fetching again: the to-dos in m_todos are only laid out anew. The
// choice is then stored for the next screen.
void TodosTabScreen::setViewMode(TodoViewMode mode)
{
    (mode == TodoViewMode::flatByDeadline ? m_flatButton : m_groupedButton)->setChecked(true);
    if (mode == m_viewMode)
        return;
    m_viewMode = mode;
    // While a load runs or an error is shown, drawing the list would replace the spinner or the
    // error page. The new mode is not lost, since the next successful load draws with m_viewMode.
    if (m_loaded && !m_error)
        showList();
    if (m_services.preferences)
        m_services.preferences->setValue(QString::fromLatin1(kTodoViewModeKey), todoViewModeName(mode));
}

// Opens or closes the form and turns the button's icon, tooltip and accessible name to match.
// Asking for the state that already holds does nothing, so submitAdd() can close the form even if
// the user did so meanwhile.
void TodosTabScreen::setAddFormOpen(bool open)
{
    const auto &scheme = planningScheme();
    if (open && !m_addForm) {
        m_addForm = new AddTodoForm(this, m_services, this);
        auto *holder = m_addForm;
        // Index 0 is the tool strip, so the form lands directly beneath it, above the divider and
        // the list.
        m_column->insertWidget(1, holder);
        holder->setContentsMargins(12, 0, 12, 8);
        m_addButton->setIcon(halvo_pluggable_ui::materialQIcon(MaterialIcon("close"), scheme.onSurface, 22));
        m_addButton->setToolTip(u"Form schließen"_s);
        m_addButton->setAccessibleName(u"Form schließen"_s);
    } else if (!open && m_addForm) {
        // Closing discards what was typed.
        m_addForm->hide();
        // Deletion is deferred because the form's own submit() may still be waiting for the call
        // that closes it. The pointer is cleared at once, so reopening builds a fresh, empty form.
        m_addForm->deleteLater();
        m_addForm = nullptr;
        m_addButton->setIcon(halvo_pluggable_ui::materialQIcon(MaterialIcon("add"), scheme.onSurface, 22));
        m_addButton->setToolTip(u"Neu"_s);
        m_addButton->setAccessibleName(u"Neu"_s);
    }
}

bool TodosTabScreen::showsError() const
{
    // An error page from the previous load still exists while the next one shows its spinner, so
    // the page must also be the current one.
    return m_errorPage && m_area->currentWidget() == m_errorPage;
}

bool TodosTabScreen::showsEmpty() const
{
    return m_area->currentWidget() == m_emptyPage;
}

// Loads the list and shows exactly one result: the list, the empty page or an error. Overlapping
// calls are allowed: if A starts, then B, and A answers last, A's ticket no longer holds and its
// answer or failure is dropped. loaded is emitted after a failure too, but not for a dropped load.
QCoro::Task<void> TodosTabScreen::refresh()
{
    QPointer self(this);
    const halvo_pluggable_ui::LoadTicket ticket = m_loads.start(this);
    // Keeps setViewMode() from drawing the old to-dos over the spinner until this or a newer load
    // has ended.
    m_loaded = false;
    m_area->setCurrentWidget(m_spinner);
    const std::optional<QString> slug = m_services.userSlug ? m_services.userSlug() : std::nullopt;
    QList<Todo> todos;
    std::optional<halvo_log::CaughtError> failure;
    // Without a slug there is no request and no failure, so the screen ends on the empty page
    // rather than on an error.
    if (slug) {
        auto client = m_services.client;
        try {
            const Json answer = co_await client->fetchTodos(*slug);
            if (!self)
                co_return;
            todos = todosFromAnswer(answer, m_services.clock->now());
        } catch (const std::exception &error) {
            failure = halvo_log::CaughtError::fromException(error);
        }
    }
    // Only the latest load is shown; an older one arriving later is dropped.
    if (!ticket)
        co_return;
    m_loaded = true;
    m_error = failure;
    // A failed load also clears the earlier to-dos, so that stale rows cannot be drawn later.
    m_todos = failure ? QList<Todo>{} : todos;
    // The old error page goes whatever the new result is; a repeated failure gets a new page with
    // its own error. It is deleted later because the retry callback that started this load may
    // still be running inside it.
    if (m_errorPage) {
        m_area->removeWidget(m_errorPage);
        m_errorPage->deleteLater();
        m_errorPage = nullptr;
    }
    if (failure) {
        halvo_log_views::InlineErrorView::Inputs inputs;
        inputs.message = u"TODOs konnten nicht geladen werden."_s;
        inputs.error = *failure;
        inputs.tag = u"screen_agent.todos_load"_s;
        // Capturing this is enough here: the error page is a child of the stack and so cannot
        // outlive the screen.
        inputs.onRetry = [this] { halvo_log::runDetached(refresh()); };
        m_errorPage = new halvo_log_views::InlineErrorView(std::move(inputs), m_services.clipboard, m_area);
        m_errorPage->setObjectName(u"todosError"_s);
        m_area->addWidget(m_errorPage);
        m_area->setCurrentWidget(m_errorPage);
    } else {
        showList();
    }
    emit loaded();
}

// Rebuilds all rows from m_todos in the current view mode and makes the list, or the empty page,
// the visible one. Sections depend on the clock, so the same to-dos can be sorted differently on a
// later call.
void TodosTabScreen::showList()
{
    const QList<TodoSection> sections = sectionedList(m_todos, m_services.clock->now());
    if (sections.isEmpty()) {
        m_area->setCurrentWidget(m_emptyPage);
        return;
    }
    const auto &scheme = planningScheme();
    auto *content = new QWidget;
    content->setObjectName(u"todosListContent"_s);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (const TodoSection &section : sections) {
        column->addWidget(todoSectionHeader(todoSectionIcon(section.kind), section.title, int(section.todos.size()),
                                            section.errorColour, content));
        // Only open tasks are grouped by project; the other sections look the same in both modes.
        // With five open tasks in two projects, the section header shows 5 and the group headers
        // show for example 3 and 2.
        if (section.kind == TodoSectionKind::openTasks && m_viewMode == TodoViewMode::groupedByProject) {
            for (const TodoGroup &group : groupByProject(section.todos)) {
                auto *header = new QWidget(content);
                header->setObjectName(u"todoGroupHeader"_s);
                header->setAccessibleName(titleCase(group.key));
                auto *row = new QHBoxLayout(header);
                row->setContentsMargins(24, 8, 16, 2);
                row->setSpacing(6);
                row->addWidget(planningIcon(MaterialIcon("folder_open"), scheme.outline, 14, header));
                row->addWidget(planningText(titleCase(group.key), header, 12, scheme.onSurfaceVariant, true));
                row->addStretch(1);
                row->addWidget(planningText(QString::number(group.todos.size()) + u" offen"_s, header, 11,
                                            scheme.outline));
                column->addWidget(header);
                for (const Todo &todo : group.todos)
                    column->addWidget(buildRow(todo, content));
            }
            // The groups have already drawn this section's rows; going on to the loop below would
            // show each of them twice.
            continue;
        }
        for (const Todo &todo : section.todos)
            column->addWidget(buildRow(todo, content));
    }
    column->addSpacing(48);
    // Takes up spare height below the last row, so that a short list stays at the top instead of
    // spreading over the page.
    column->addStretch(1);
    // setWidget() deletes a widget that is still installed at once. Taking the old one out first
    // allows a deferred deletion, needed because a toggle or a click inside it may have led to
    // this redraw.
    QWidget *old = m_scroll->takeWidget();
    m_scroll->setWidget(halvo_pluggable_ui::readableMeasure(content));
    if (old)
        old->deleteLater();
    m_area->setCurrentWidget(m_scroll);
}

// Builds one row with toggle, title, priority, deadline, tags and type icon. The callbacks hold
// their own copy of the to-do, because a refresh replaces m_todos while a row's change may still
// be running.
QWidget *TodosTabScreen::buildRow(const Todo &todo, QWidget *parent)
{
    const auto &scheme = planningScheme();
    auto *row = new PlanningRow;
    row->setParent(parent);
    row->setObjectName(u"todoRow"_s);
    row->setAccessibleName(todo.title);
    row->setProperty("todoId", todo.id);
    row->setCursor(Qt::PointingHandCursor);
    row->onOpen = [this, todo] { openEdit(todo); };
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(12, 4, 16, 4);
    line->setSpacing(10);

    // Only "done" flips the toggle to reopening. A cancelled to-do is struck through like a done
    // one, yet its toggle offers to mark it done.
    const bool done = todo.state == u"done";
    auto *toggle = halvo_pluggable_ui::makeIconButton(
        u"todoToggle"_s, done ? MaterialIcon("check_box") : MaterialIcon("check_box_outline_blank"),
        done ? u"Wieder öffnen"_s : u"Als erledigt markieren"_s, done ? scheme.primary : scheme.onSurfaceVariant, 22,
        row);
    // The toggles of all rows share the single guard m_marks, which also runs the change itself.
    m_marks->addControl(toggle);
    connect(toggle, &QToolButton::clicked, this, [this, todo, done, row = QPointer<QWidget>(row), line] {
        m_marks->run([this, todo, done, row, line]() -> QCoro::Task<void> {
            // The row says that its change is on its way until its answer
            // (the reload that follows draws the row anew).
            QPointer<QLabel> underway;
            // The layout pointer is a plain one but belongs to the row, so it may be used only
            // while the guarded row pointer still holds.
            if (row) {
                underway = planningText(done ? u"wird wieder geöffnet …"_s : u"wird als erledigt gespeichert …"_s, row,
                                        11, planningScheme().onSurfaceVariant);
                underway->setObjectName(u"todoMarkUnderway"_s);
                line->addWidget(underway);
            }
            co_await (done ? markOpen(todo) : markDone(todo));
            // After a success the reload has usually replaced the row and its label; after a
            // failure the row stays and the label must be taken away here.
            if (underway)
                underway->deleteLater();
        });
    });
    line->addWidget(toggle);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = planningLine(todo.title, row, 14,
                               done || todo.state == u"cancelled" ? scheme.onSurfaceVariant : scheme.onSurface);
    title->setObjectName(u"todoTitle"_s);
    // An ignored horizontal size hint lets the title shrink to the space left; otherwise a long
    // title could push the row wider than the page.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    if (done || todo.state == u"cancelled") {
        QFont font = title->font();
        font.setStrikeOut(true);
        title->setFont(font);
    }
    texts->addWidget(title);
    auto *second = new QHBoxLayout;
    second->setSpacing(8);
    if (todo.priority) {
        const QColor color = todoPriorityColor(*todo.priority);
        auto *chip = planningText(*todo.priority, row, 10, color, true);
        chip->setObjectName(u"todoPriorityChip"_s);
        QFont font = chip->font();
        font.setBold(true);
        chip->setFont(font);
        // The chip's background is its text colour at 12 percent opacity. For P2, 0xFFF57C00 gives
        // rgba(245,124,0,0.12).
        chip->setStyleSheet(u"QLabel { background: rgba(%1,%2,%3,0.12); border-radius: 4px; padding: 1px 5px; }"_s
                                .arg(color.red())
                                .arg(color.green())
                                .arg(color.blue()));
        second->addWidget(chip);
    }
    if (todo.dueAt) {
        second->addWidget(planningIcon(MaterialIcon("event"), scheme.outline, 12, row));
        auto *due = planningText(formatDueShort(*todo.dueAt), row, 11, scheme.onSurfaceVariant);
        due->setObjectName(u"todoDue"_s);
        second->addWidget(due);
    }
    // Added even when there are no tags, since this label takes the stretch and keeps the chip and
    // the deadline at the left.
    auto *tags = planningLine(todo.tags.join(u" · "_s), row, 11, scheme.outline);
    tags->setObjectName(u"todoTags"_s);
    tags->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    second->addWidget(tags, 1);
    texts->addLayout(second);
    line->addLayout(texts, 1);
    line->addWidget(planningIcon(todoTypeIcon(todo.type), scheme.outline, 18, row));
    return row;
}

// Prepares a state change for one to-do that can check whether an earlier attempt was already
// stored. Slug and id together name the decision, so changes to different to-dos are kept apart.
halvo_pluggable_ui::DecideOnce todoStateChange(const QWidget *page, const TodoServices &services, const QString &slug,
                                               const QString &id)
{
    halvo_pluggable_ui::DecideOnce decision(page, u"to-do states/"_s + slug, id);
    // The lookup fetches the list afresh and compares the stored state with the one decided
    // earlier. A to-do no longer in the list counts as not stored. It captures copies, not the
    // services reference, because it runs after this function has returned.
    decision.lookingUp([client = services.client, clock = services.clock, slug,
                        id](const halvo_pluggable_ui::DecideOnce::Earlier &earlier) -> QCoro::Task<bool> {
        const Json listed = co_await client->fetchTodos(slug);
        for (const Todo &stored : todosFromAnswer(listed, clock->now())) {
            if (stored.id == id)
                co_return stored.state == earlier.decided;
        }
        co_return false;
    });
    return decision;
}

QCoro::Task<void> TodosTabScreen::markDone(Todo todo)
{
    return mark(std::move(todo), u"done"_s, u"mark_done_failed"_s);
}

QCoro::Task<void> TodosTabScreen::markOpen(Todo todo)
{
    return mark(std::move(todo), u"open"_s, u"mark_open_failed"_s);
}

// Patches the state and then reloads the list. The parameters are taken by value because the
// coroutine continues after its caller's arguments are gone. On failure there is no reload, so the
// list stays as it was; without a slug it ends silently.
QCoro::Task<void> TodosTabScreen::mark(Todo todo, QString state, QString failureEvent)
{
    const std::optional<QString> slug = m_services.userSlug ? m_services.userSlug() : std::nullopt;
    if (!slug)
        co_return;
    QPointer self(this);
    auto client = m_services.client;
    const Json body{{"state", state.toStdString()}};
    halvo_pluggable_ui::DecideOnce decision = todoStateChange(this, m_services, *slug, todo.id);
    std::optional<halvo_log::CaughtError> failure;
    halvo_pluggable_ui::DecideOnce::Outcome outcome;
    try {
        // Captures the client and the ids instead of the screen, so the request does not depend on
        // the page still being open.
        outcome = co_await decision.run(state, [client, slug = *slug, id = todo.id, body]() -> QCoro::Task<void> {
            co_await client->patchTodo(slug, id, body);
        });
    } catch (...) {
        failure = halvo_log::CaughtError::current();
    }
    if (failure) {
        // The row keeps its old state, and says why it did not change.
        halvo_log::ErrorReporter::warn(QString::fromLatin1(kTodosSource), failureEvent, failure->text,
                                       Json{{"id", todo.id.toStdString()}});
        // The failure is logged even when the screen has gone; only the message needs it. The
        // title is filled in before the error words are appended, so a "%1" inside those words is
        // left alone.
        if (self)
            halvo_pluggable_ui::MessageBar::showFailure(
                self, (state == u"done" ? u"„%1“ konnte nicht als erledigt markiert werden: "_s
                                        : u"„%1“ konnte nicht wieder geöffnet werden: "_s)
                              .arg(todo.title)
                          + failure->shownWords(platform::Language::german));
        co_return;
    }
    // The lookup found the change already stored, so the user is told that instead of seeing a
    // plain success; the reload below follows either way.
    if (self && outcome.result == halvo_pluggable_ui::DecideOnce::Result::foundDone)
        halvo_pluggable_ui::MessageBar::show(self, (outcome.found == u"done" ? u"„%1“ war schon als erledigt gespeichert."_s
                                                                             : u"„%1“ war schon wieder offen."_s)
                                                       .arg(todo.title));
    if (self)
        co_await self->refresh();
}

HALVO_PAGE_WAY({"todoEditScreen", "personal-todos", "todoRow"});
// Opens the edit page with the to-do's raw JSON and refreshes only if the page reports a change.
// Returns nullptr without a slug, so callers must check. editorOpened is emitted after the page
// has been pushed.
TodoEditScreen *TodosTabScreen::openEdit(const Todo &todo)
{
    const std::optional<QString> slug = m_services.userSlug ? m_services.userSlug() : std::nullopt;
    if (!slug)
        return nullptr;
    auto *editor = new TodoEditScreen(m_services, m_machine, *slug, todo.rawJson());
    QPointer self(this);
    connect(editor, &TodoEditScreen::closedWith, this, [self](bool changed) {
        if (changed && self)
            halvo_log::runDetached(self->refresh());
    });
    halvo_pluggable_ui::pushPage(this, editor);
    emit editorOpened(editor);
    return editor;
}

namespace {

// A field of a listed to-do as the add form sent it; a time in any of its
// written forms.
bool sameTodoField(const Json &listed, const Json &sent)
{
    // Equal values match whatever their type. Otherwise only two strings that both parse as ISO
    // times can match, by instant: "2030-05-01T10:00:00Z" equals "2030-05-01T12:00:00+02:00". Two
    // different titles do not parse and stay different.
    if (listed == sent)
        return true;
    if (!listed.is_string() || !sent.is_string())
        return false;
    const QDateTime a = QDateTime::fromString(QString::fromStdString(listed.get<std::string>()), Qt::ISODateWithMs);
    const QDateTime b = QDateTime::fromString(QString::fromStdString(sent.get<std::string>()), Qt::ISODateWithMs);
    return a.isValid() && b.isValid() && a == b;
}

} // namespace

HALVO_SUBMISSION_WAY("to-do form");
// Stores a new to-do at most once per submission, closes the form and starts a reload. Returns
// true when the to-do is stored, whether now or by an earlier attempt; on false the form keeps its
// input. The body is taken by value because it is needed across the waits.
QCoro::Task<bool> TodosTabScreen::submitAdd(Json body)
{
    const std::optional<QString> slug = m_services.userSlug ? m_services.userSlug() : std::nullopt;
    if (!slug) {
        halvo_pluggable_ui::MessageBar::show(this, u"Kein TODO-Konto für diesen Benutzer — nichts gespeichert."_s);
        co_return false;
    }
    QPointer self(this);
    auto client = m_services.client;
    const QString title = halvo_base::readString(body, "title");
    std::optional<halvo_log::CaughtError> failure;
    bool foundStored = false;
    // The same to-do after an add that may have been stored: the list is
    // looked at first, and it is not added twice. Its to-do is one with
    // every field this form sent that did not stand before the add went out
    // (one that stood before is another, however alike and recent).
    halvo_pluggable_ui::CreateOnce creates(this, u"todos/"_s + *slug);
    const QString user = *slug;
    // Lists the ids of the to-dos that carry the sent fields. It runs once for the state before
    // the add and again when an earlier attempt has to be checked, so it must not depend on the
    // screen.
    const auto matching = [client, user, body]() -> QCoro::Task<QStringList> {
        const Json answer = co_await client->fetchTodos(user);
        QStringList ids;
        for (const Todo &todo : todosFromAnswer(answer, QDateTime())) {
            const Json &raw = todo.rawJson();
            bool same = true;
            // Each sent field must be present and equal; fields that only the listed to-do has,
            // such as its id, are ignored. A listed to-do lacking a sent field does not match.
            for (const auto &field : body.items())
                same = same && raw.contains(field.key()) && sameTodoField(raw.at(field.key()), field.value());
            if (same)
                ids.append(todo.id);
        }
        co_return ids;
    };
    creates.readingBefore(matching);
    try {
        // The second callback asks whether a matching id has appeared that was not there before:
        // with a before and a and b now, b is new and nothing is sent again. The third callback
        // does the actual add.
        foundStored = co_await creates.run(
                          QString::fromStdString(body.dump()),
                          [matching](halvo_pluggable_ui::CreateOnce::Earlier earlier) -> QCoro::Task<bool> {
                              co_return earlier.anyNew(co_await matching());
                          },
                          [client, user, body]() -> QCoro::Task<void> { co_await client->addTodo(user, body); })
                      == halvo_pluggable_ui::CreateOnce::Result::foundStored;
    } catch (...) {
        failure = halvo_log::CaughtError::current();
    }
    if (!self)
        co_return false;
    if (failure) {
        halvo_log::ErrorReporter::warn(QString::fromLatin1(kTodosSource), u"add_failed"_s, failure->text,
                                       Json{{"title", title.toStdString()}});
        // An unclear outcome gets its own dialog title, because saying that the add failed could
        // be untrue and invite a second entry.
        if (creates.mayHaveStored()) {
            co_await showMessageDialog(this, u"Todo ist vielleicht angelegt"_s,
                                       failure->shownWords(platform::Language::german));
        } else {
            co_await showMessageDialog(this, u"Todo konnte nicht angelegt werden"_s, failure->shownWords());
        }
        co_return false;
    }
    if (foundStored)
        halvo_pluggable_ui::MessageBar::show(this, u"Das Todo war schon angelegt; es wurde nicht noch einmal "
                                                   u"gespeichert."_s);
    setAddFormOpen(false);
    // The reload is started but not awaited, so the form gets its answer without waiting for the
    // list.
    halvo_log::runDetached(refresh());
    co_return true;
}

} // namespace halvo_ai_kavra_app::artifacts
