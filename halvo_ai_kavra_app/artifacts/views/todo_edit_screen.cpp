/*
 * Shows one to-do as an editable page and sends the result to the server as a patch or a delete.
 * The constructor turns the raw JSON into the working copy m_edit. Sliders, pickers and the
 * deadline buttons write to that copy at once, while title and tags are read from their widgets
 * only when saving. The project picker has its own life: its list is fetched after the page
 * stands, and its area is redrawn for loading, failure and success. Work that waits on the server
 * or a dialog checks that the screen still exists before touching members, and m_saving and
 * m_deleting keep save and delete from overlapping. The signal closedWith goes out once per
 * screen, from close() or else from the destructor.
 */
#include "halvo_ai_kavra_app/artifacts/views/todo_edit_screen.h"

#include "halvo_ai_kavra_app/artifacts/views/artifacts_dialogs.h"
#include "halvo_ai_kavra_app/artifacts/views/planning_style.h"

#include "halvo_base/time/local_zone.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_log/models/caught_error.h"
#include "halvo_log/services/error_reporter.h"
#include "halvo_pluggable_ui/views/kit/create_once.h"
#include "halvo_pluggable_ui/views/kit/back_steps.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/fitting_combo_box.h"
#include "halvo_pluggable_ui/views/kit/readable_measure.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/kit/page_bar.h"
#include "halvo_pluggable_ui/views/kit/progress_ring.h"
#include "halvo_pluggable_ui/views/kit/state_marks.h"
#include "kavra_admin/services/kavra_api_client.h"
#include "platform/interfaces/date_time_picker.h"
#include "halvo_pluggable_ui/core/page_ways.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QToolButton>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;
using halvo_base::Json;
using halvo_pluggable_ui::MaterialIcon;

namespace halvo_ai_kavra_app::artifacts {

namespace {

// The source under which this screen's failures are reported.
constexpr const char *kTodoEditSource = "screen_agent.todo_edit";
// Marks the picker entry that opens the name dialog. It is an action and not a project, so the
// picker's handler must catch it before it reaches m_edit.project.
const QString kNewTenant = u"__new__"_s;

// Fills a picker with its entries; a stored value outside them is offered
// too, so that it goes back unchanged unless the user picks another.
void fillTodoPicker(QComboBox *box, const QList<std::pair<QString, QVariant>> &entries, const QVariant &current)
{
    for (const auto &[label, value] : entries)
        box->addItem(label, value);
    // Looks for the stored value in the entries' data, not in their labels.
    int index = box->findData(current);
    // An invalid QVariant stands for "no value" and gets no entry of its own. A state "waiting",
    // for example, is missing from the five states, so it is appended under its raw text and
    // selected at index 5.
    if (index < 0 && current.isValid()) {
        box->addItem(current.toString(), current);
        index = box->count() - 1;
    }
    // With no match and no value the first entry is taken, so a picker with an empty choice has to
    // list that choice first.
    box->setCurrentIndex(std::max(index, 0));
}

QLabel *todoFieldLabel(const QString &text, QWidget *parent)
{
    return planningText(text, parent, 12, planningScheme().onSurfaceVariant, true);
}

// A labelled picker added to `column`.
QComboBox *addTodoPicker(QVBoxLayout *column, QWidget *parent, const QString &label, const QString &name,
                         const QList<std::pair<QString, QVariant>> &entries, const QVariant &current)
{
    column->addWidget(todoFieldLabel(label, parent));
    auto *box = new halvo_pluggable_ui::FittingComboBox(parent);
    box->setObjectName(name);
    // The visible label is a separate widget, so the box carries the same text for screen readers.
    box->setAccessibleName(label);
    fillTodoPicker(box, entries, current);
    column->addWidget(box);
    return box;
}

} // namespace

// --- slider row -----------------------------------------------------------

TodoSliderRow::TodoSliderRow(const QString &label, std::optional<int> value, QWidget *parent)
    : QWidget(parent)
    , m_value(value)
{
    // One row for an optional rating from 1 to 5. The slider itself cannot stand for "no value",
    // so m_value holds the truth, and the text and the reset button show whether one is set.
    setAccessibleName(label);
    const auto &scheme = planningScheme();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto *line = new QHBoxLayout;
    line->addWidget(todoFieldLabel(label, this));
    m_reset = new QPushButton(u"Zurücksetzen"_s, this);
    m_reset->setObjectName(u"sliderReset"_s);
    m_reset->setFlat(true);
    line->addWidget(m_reset);
    line->addStretch(1);
    m_shown = planningText(QString(), this, 14, scheme.primary, true);
    m_shown->setObjectName(u"sliderValue"_s);
    line->addWidget(m_shown);
    column->addLayout(line);
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setObjectName(u"slider"_s);
    m_slider->setRange(1, 5);
    m_slider->setPageStep(1);
    m_slider->setTickPosition(QSlider::TicksBelow);
    m_slider->setTickInterval(1);
    m_slider->setAccessibleName(label);
    column->addWidget(m_slider);
    // setValue() is silent, so the reset announces the empty value itself; without that the editor
    // would keep the old rating in m_edit.
    connect(m_reset, &QPushButton::clicked, this, [this] {
        setValue(std::nullopt);
        emit changed(std::nullopt);
    });
    // Reached only by the user's moves, since showValue() blocks the slider's signals. An unset
    // m_value equals no position, so the first move away from the resting place sets a rating.
    connect(m_slider, &QSlider::valueChanged, this, [this](int position) {
        if (m_value == position)
            return;
        m_value = position;
        showValue();
        emit changed(m_value);
    });
    showValue();
}

// Shows a value without emitting changed; a caller that wants listeners told has to emit it.
void TodoSliderRow::setValue(std::optional<int> value)
{
    m_value = value;
    showValue();
}

void TodoSliderRow::showValue()
{
    // Without the blocker a reset would undo itself: from 5 the thumb would go to the resting 3,
    // valueChanged would report 3, and the rating just cleared would be set to 3.
    const QSignalBlocker blocker(m_slider);
    // Without a value the thumb rests in the middle.
    m_slider->setValue(m_value ? std::clamp(*m_value, 1, 5) : 3);
    // The text shows the value as stored while the thumb is clamped: a stored 7 reads "7" with the
    // thumb at 5, and m_value stays 7 until the user moves it.
    m_shown->setText(m_value ? QString::number(*m_value) : u"—"_s);
    m_reset->setVisible(m_value.has_value());
}

// --- the editor -----------------------------------------------------------

TodoEditScreen::TodoEditScreen(TodoServices services, QString machine, QString slug, Json raw, QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_machine(std::move(machine))
    , m_slug(std::move(slug))
    , m_raw(std::move(raw))
    , m_edit(TodoEdit::fromRaw(m_raw))
{
    // The declaration in front of pickDeadline() refers to this page and to its deadline button by
    // their object names, so a rename has to be made in both places.
    setObjectName(u"todoEditScreen"_s);
    // The widget is deleted once it closes, which can happen while one of its coroutines still
    // waits; hence the guards after the waits below.
    setAttribute(Qt::WA_DeleteOnClose);
    const auto &scheme = planningScheme();
    halvo_pluggable_ui::PageBar *bar = halvo_pluggable_ui::setUpPage(this, u"TODO bearbeiten"_s);
    m_delete = halvo_pluggable_ui::makeIconButton(u"todoDelete"_s, MaterialIcon("delete_outline"), u"Löschen"_s,
                                                  scheme.onSurface, 22, bar);
    bar->addAction(m_delete);
    connect(m_delete, &QToolButton::clicked, this, [this] { halvo_log::runDetached(remove()); });

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget;
    body->setObjectName(u"todoEditBody"_s);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(20, 16, 20, 24);
    column->setSpacing(14);

    column->addWidget(todoFieldLabel(u"Titel"_s, body));
    m_title = new QPlainTextEdit(m_edit.title, body);
    m_title->setObjectName(u"todoEditTitle"_s);
    m_title->setAccessibleName(u"Titel"_s);
    // Tab goes on to the next field instead of putting a tab character into the title.
    m_title->setTabChangesFocus(true);
    // The title grows from one to four lines, with 16 pixels added for the frame and margins: a
    // line spacing of 20 gives 36 to 96 pixels.
    const int lineHeight = m_title->fontMetrics().lineSpacing();
    m_title->setMinimumHeight(lineHeight + 16);
    m_title->setMaximumHeight(lineHeight * 4 + 16);
    column->addWidget(m_title);

    m_urgency = new TodoSliderRow(u"Dringlichkeit"_s, m_edit.urgency, body);
    m_urgency->setObjectName(u"todoUrgency"_s);
    // The rating goes straight into m_edit, so saving need not ask the slider again.
    connect(m_urgency, &TodoSliderRow::changed, this, [this](std::optional<int> value) { m_edit.urgency = value; });
    column->addWidget(m_urgency);
    m_importance = new TodoSliderRow(u"Wichtigkeit"_s, m_edit.importance, body);
    m_importance->setObjectName(u"todoImportance"_s);
    connect(m_importance, &TodoSliderRow::changed, this, [this](std::optional<int> value) { m_edit.importance = value; });
    column->addWidget(m_importance);

    auto *deadline = new QHBoxLayout;
    m_deadlineText = planningText(QString(), body, 14, scheme.onSurface);
    m_deadlineText->setObjectName(u"todoDeadlineText"_s);
    deadline->addWidget(m_deadlineText, 1);
    m_deadlineRemove = new QPushButton(u"Entfernen"_s, body);
    m_deadlineRemove->setObjectName(u"todoDeadlineRemove"_s);
    m_deadlineRemove->setFlat(true);
    deadline->addWidget(m_deadlineRemove);
    m_deadlinePick = halvo_pluggable_ui::makeOutlinedButton(u"todoDeadlinePick"_s, MaterialIcon("event"), u"Setzen"_s,
                                                            body);
    deadline->addWidget(m_deadlinePick);
    column->addLayout(deadline);
    // Clears the deadline in the working copy only; the server learns of it when the user saves.
    connect(m_deadlineRemove, &QPushButton::clicked, this, [this] {
        m_edit.deadline.reset();
        showDeadline();
    });
    connect(m_deadlinePick, &QPushButton::clicked, this, [this] { halvo_log::runDetached(pickDeadline()); });

    // Keeps the project's place between deadline and priority while showTenants() swaps what is
    // inside. That method relies on the layout being a QVBoxLayout.
    m_projectBox = new QWidget(body);
    auto *projectColumn = new QVBoxLayout(m_projectBox);
    projectColumn->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_projectBox);

    // The dash carries an invalid QVariant, which the handler further down turns back into an
    // absent priority.
    m_priority = addTodoPicker(
        column, body, u"Priorität (Fallback)"_s, u"todoEditPriority"_s,
        {{u"—"_s, QVariant()}, {u"P1"_s, u"P1"_s}, {u"P2"_s, u"P2"_s}, {u"P3"_s, u"P3"_s}, {u"P4"_s, u"P4"_s}},
        m_edit.priority ? QVariant(*m_edit.priority) : QVariant());
    column->addWidget(
        planningText(u"Ignoriert wenn Dringlichkeit + Wichtigkeit gesetzt sind."_s, body, 11, scheme.outline));
    m_type = addTodoPicker(column, body, u"Typ"_s, u"todoEditType"_s,
                           {{u"Aufgabe"_s, u"todo"_s},
                            {u"Termin"_s, u"appointment"_s},
                            {u"Idee"_s, u"idea"_s},
                            {u"Wiederkehrend"_s, u"recurring"_s},
                            {u"Beobachtung"_s, u"observation"_s}},
                           m_edit.type);
    m_state = addTodoPicker(column, body, u"Status"_s, u"todoEditState"_s,
                            {{u"Offen"_s, u"open"_s},
                             {u"In Arbeit"_s, u"in-progress"_s},
                             {u"Erledigt"_s, u"done"_s},
                             {u"Pausiert"_s, u"snoozed"_s},
                             {u"Abgebrochen"_s, u"cancelled"_s}},
                            m_edit.state);

    column->addWidget(todoFieldLabel(u"Tags"_s, body));
    m_tags = new QLineEdit(m_edit.tagsText, body);
    m_tags->setObjectName(u"todoEditTags"_s);
    m_tags->setAccessibleName(u"Tags"_s);
    m_tags->setPlaceholderText(u"kommagetrennt: deepwork, torvan, …"_s);
    column->addWidget(m_tags);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    m_cancel = halvo_pluggable_ui::makeOutlinedButton(u"todoEditCancel"_s, MaterialIcon("close"), u"Abbrechen"_s, body);
    m_save = halvo_pluggable_ui::makeFilledButton(u"todoEditSave"_s, MaterialIcon("save"), u"Speichern"_s, body);
    buttons->addWidget(m_cancel, 1);
    buttons->addWidget(m_save, 1);
    column->addSpacing(6);
    column->addLayout(buttons);
    column->addStretch(1);
    connect(m_cancel, &QPushButton::clicked, this, [this] { cancel(); });
    connect(m_save, &QPushButton::clicked, this, [this] { halvo_log::runDetached(save()); });

    scroll->setWidget(halvo_pluggable_ui::readableMeasure(body));
    layout()->addWidget(scroll);

    // The pickers listen to activated, which Qt emits for a user's choice only. Filling a box or
    // setting its index in code therefore leaves m_edit as it was read.
    connect(m_priority, &QComboBox::activated, this, [this] {
        const QVariant value = m_priority->currentData();
        m_edit.priority = value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt;
    });
    // Type and state have no empty entry, so their data is taken without a check for an invalid
    // value.
    connect(m_type, &QComboBox::activated, this, [this] { m_edit.type = m_type->currentData().toString(); });
    connect(m_state, &QComboBox::activated, this, [this] { m_edit.state = m_state->currentData().toString(); });

    showDeadline();
    showTenants();
    m_title->setFocus();
    // Comes last because loadTenants() redraws the project area before it first waits, and so
    // needs m_projectBox and its layout in place.
    halvo_log::runDetached(loadTenants());
}

// Covers a screen that goes away without close(), so that a listener waiting for closedWith still
// hears that nothing was changed.
TodoEditScreen::~TodoEditScreen()
{
    if (!m_closed)
        emit closedWith(false);
}

// Brings text and buttons in line with m_edit.deadline; to be called after each change of it. The
// remove button shows only while there is a deadline to remove.
void TodoEditScreen::showDeadline()
{
    m_deadlineText->setText(m_edit.deadline ? u"Deadline: "_s + formatDeadline(*m_edit.deadline)
                                            : u"Keine Deadline"_s);
    m_deadlineRemove->setVisible(m_edit.deadline.has_value());
    m_deadlinePick->setText(m_edit.deadline ? u"Ändern"_s : u"Setzen"_s);
}

// Rebuilds the project area from m_tenantsFailure and m_tenants: a failure comes first, no list
// yet means loading, and otherwise the picker is built. Call it after changing either of them.
void TodoEditScreen::showTenants()
{
    auto *projectColumn = static_cast<QVBoxLayout *>(m_projectBox->layout());
    // takeAt() returns null once the layout is empty, which ends the loop.
    while (QLayoutItem *item = projectColumn->takeAt(0)) {
        // Hidden at once: what it showed (a spinning ring) is over now, not
        // when the event loop next deletes it.
        if (QWidget *widget = item->widget()) {
            widget->hide();
            // Deleted later and not at once, because the retry button inside may still be handling
            // the very click that led here.
            widget->deleteLater();
        }
        // takeAt() hands over the layout item, and deleting that item does not delete its widget;
        // both have to be released.
        delete item;
    }
    // The old picker is on its way out, and only the last branch below makes a new one, so the
    // pointer stays null during loading and after a failure.
    m_project = nullptr;
    if (m_tenantsFailure) {
        // Said as a failure with its retry: never offered as a user without
        // tenants. The to-do's project stays as it is.
        auto *failed = new QWidget(m_projectBox);
        failed->setObjectName(u"todoEditTenantsFailed"_s);
        auto *row = new QHBoxLayout(failed);
        row->setContentsMargins(0, 0, 0, 0);
        QLabel *text = planningText(*m_tenantsFailure, failed, 12, planningScheme().error);
        text->setWordWrap(true);
        halvo_pluggable_ui::markAsFailureDisplay(text);
        row->addWidget(text, 1);
        auto *retry = new QPushButton(u"Erneut versuchen"_s, failed);
        retry->setObjectName(u"todoEditTenantsRetry"_s);
        connect(retry, &QPushButton::clicked, this, [this] { halvo_log::runDetached(loadTenants()); });
        row->addWidget(retry, 0, Qt::AlignTop);
        projectColumn->addWidget(todoFieldLabel(u"Tenant / Projekt"_s, m_projectBox));
        projectColumn->addWidget(failed);
        return;
    }
    if (!m_tenants) {
        auto *loading = new QWidget(m_projectBox);
        auto *row = new QHBoxLayout(loading);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(new halvo_pluggable_ui::ProgressRing(16, 2.0, loading));
        row->addWidget(planningText(u"Lade Tenants…"_s, loading, 12, planningScheme().onSurfaceVariant));
        row->addStretch(1);
        projectColumn->addWidget(loading);
        return;
    }
    projectColumn->addWidget(todoFieldLabel(u"Tenant / Projekt"_s, m_projectBox));
    m_project = new halvo_pluggable_ui::FittingComboBox(m_projectBox);
    m_project->setObjectName(u"todoEditProject"_s);
    m_project->setAccessibleName(u"Tenant / Projekt"_s);
    QList<std::pair<QString, QVariant>> entries{{u"— keiner —"_s, QVariant()}};
    for (const QString &tenant : tenantChoices(*m_tenants, m_edit.project))
        entries.append({tenant, tenant});
    entries.append({u"➕ Neuer Tenant…"_s, kNewTenant});
    // An empty project text counts as none here. Passed on as a valid value, it could end up as a
    // blank entry of its own.
    fillTodoPicker(m_project, entries,
                   m_edit.project && !m_edit.project->isEmpty() ? QVariant(*m_edit.project) : QVariant());
    connect(m_project, &QComboBox::activated, this, [this] {
        const QVariant value = m_project->currentData();
        if (value.isValid() && value.toString() == kNewTenant) {
            // The project stays as it was until a new tenant is added.
            const int index = m_project->findData(m_edit.project ? QVariant(*m_edit.project) : QVariant());
            // Setting the index in code does not emit activated, so going back to the old entry
            // does not run this handler again.
            m_project->setCurrentIndex(std::max(index, 0));
            halvo_log::runDetached(promptNewTenant());
            return;
        }
        m_edit.project = value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt;
    });
    projectColumn->addWidget(m_project);
}

// Fetches the user's tenants and redraws the project area before and after. It runs at the start
// and again for each retry.
QCoro::Task<void> TodoEditScreen::loadTenants()
{
    const halvo_pluggable_ui::LoadTicket ticket = m_tenantLoads.start(this);
    // Clearing both is what makes showTenants() draw the loading ring and takes away the earlier
    // failure with its retry button.
    m_tenants.reset();
    m_tenantsFailure.reset();
    showTenants();
    // Client and slug are copied so that the request does not depend on the screen's members while
    // it is under way.
    auto client = m_services.client;
    const QString slug = m_slug;
    std::optional<QStringList> tenants;
    std::optional<QString> failure;
    try {
        tenants = co_await client->fetchTenants(slug);
    } catch (...) {
        failure = halvo_log::reportedFailure(QString::fromLatin1(kTodoEditSource),
                                             u"Die Tenants konnten nicht geladen werden."_s,
                                             platform::Language::german);
    }
    // Nothing else stands between the wait and the members, so this check has to stay ahead of
    // every use of them. A load whose ticket no longer holds drops its answer.
    if (!ticket)
        co_return;
    // One of the two is set by now, the list or the failure, so the redraw leaves the loading
    // state.
    m_tenants = std::move(tenants);
    m_tenantsFailure = std::move(failure);
    showTenants();
    emit tenantsLoaded();
}

// Asks for a date, then for a time, and puts the result into m_edit; nothing is sent before the
// user saves. Without a picker service the button does nothing.
HALVO_DIALOG_WAY({"dateTimePickerDialog", "page:todoEditScreen", "todoDeadlinePick"});
QCoro::Task<void> TodoEditScreen::pickDeadline()
{
    if (!m_services.picker)
        co_return;
    QPointer self(this);
    auto picker = m_services.picker;
    const QDateTime now = halvo_base::toLocalZone(m_services.clock->now());
    // Without a deadline the proposal is this time tomorrow: at 14:20 on 10 June it is 11 June,
    // 14:20.
    const QDateTime start = m_edit.deadline ? halvo_base::toLocalZone(*m_edit.deadline) : now.addDays(1);
    platform::DatePickRequest request;
    // On a day in 2025 the range runs from 1 January 2024 to 1 January 2030. A deadline in March
    // 2031 then starts the picker at 1 January 2030, with its time of day kept for the second
    // step.
    request.first = QDate(now.date().year() - 1, 1, 1);
    request.last = QDate(now.date().year() + 5, 1, 1);
    // A stored deadline outside the range starts the picker at its nearer end.
    request.initial = std::clamp(start.date(), request.first, request.last);
    const std::optional<QDate> date = co_await picker->pickDate(this, request);
    // Giving up on the date leaves the deadline as it was.
    if (!self || !date)
        co_return;
    const std::optional<QTime> time = co_await picker->pickTime(this, QTime(start.time().hour(), start.time().minute()));
    if (!self)
        co_return;
    // Giving up on the time still sets the date picked, at 12:00 local time.
    m_edit.deadline = halvo_base::localDateTime(*date, time ? QTime(time->hour(), time->minute()) : QTime(12, 0));
    showDeadline();
}

// Asks for a tenant's name, adds it on the server and makes it the to-do's project. The callback
// leaves the tenant list in `added`, shared because callback and method both need it; the method
// reads it once the dialog has ended.
HALVO_SUBMISSION_WAY("new tenant");
QCoro::Task<void> TodoEditScreen::promptNewTenant()
{
    QPointer self(this);
    // Added while the dialog stays: a failure shows there with the name.
    // After an add whose answer did not come, the same name added again
    // looks in the user's tenants first. The server writes a name in a form
    // of its own (normalised), so the add's tenant is the one that was not
    // there before it went out; else one of the same letters and digits,
    // case aside, that stood already.
    auto added = std::make_shared<QStringList>();
    const std::optional<QString> name = co_await askText(
        this, u"Neuer Tenant"_s, u"Name (wird normalisiert)"_s, u"z.B. Brendor Logistik AG"_s, u"Abbrechen"_s,
        u"Hinzufügen"_s,
        [client = m_services.client, slug = m_slug, added, self](QString typed) -> QCoro::Task<void> {
            if (!self)
                co_return;
            // Reduces a name to its case-folded letters and digits, so that a typed "Nord & Süd 2"
            // and a listed "nord-süd-2" both become "nordsüd2" and count as the same.
            const auto letters = [](const QString &text) {
                QString kept;
                for (const QChar c : text.toCaseFolded()) {
                    if (c.isLetterOrNumber())
                        kept.append(c);
                }
                return kept;
            };
            const auto sameName = [typed, letters](const QString &listed) {
                return letters(listed) == letters(typed);
            };
            halvo_pluggable_ui::CreateOnce creates(self, u"tenants/"_s + slug);
            // Supplies the list that the search below gets as earlier.before, the tenants that
            // stood before the add.
            creates.readingBefore([client, slug]() { return client->fetchTenants(slug); });
            co_await creates.run(
                typed,
                [client, slug, sameName, added](halvo_pluggable_ui::CreateOnce::Earlier earlier) -> QCoro::Task<bool> {
                    const QStringList listed = co_await client->fetchTenants(slug);
                    // The first tenant missing from the earlier list wins: with a and b before and
                    // a, x, b now, x is found. If no earlier list is known, this search finds
                    // nothing and the comparison by name decides.
                    auto found = std::find_if(listed.begin(), listed.end(), [&](const QString &tenant) {
                        return earlier.before && !earlier.before->contains(tenant);
                    });
                    if (found == listed.end())
                        found = std::find_if(listed.begin(), listed.end(), sameName);
                    if (found == listed.end())
                        co_return false;
                    // The one found stands last, as an add's answer puts it.
                    QStringList tenants = listed;
                    // In that example a, x, b becomes a, b, x, so the code after the dialog can
                    // take the last entry whichever way the list came about.
                    tenants.move(int(found - listed.begin()), tenants.size() - 1);
                    *added = tenants;
                    co_return true;
                },
                [client, slug, typed, added]() -> QCoro::Task<void> {
                    *added = co_await client->addTenant(slug, typed);
                });
        },
        u"Tenant konnte nicht hinzugefügt werden."_s, QString::fromLatin1(kTodoEditSource));
    // Without a name nothing was added, so project and list stay as they are.
    if (!self || !name || name->isEmpty())
        co_return;
    // The list that came with the add replaces the loaded one, so the picker drawn next offers the
    // new tenant without another fetch.
    const QStringList tenants = *added;
    m_tenants = tenants;
    // The server's normalised name stands last.
    m_edit.project = tenants.isEmpty() ? *name : tenants.constLast();
    showTenants();
}

// Copies the two typed fields, which have no change handlers, into m_edit. Whoever reads title or
// tags from m_edit has to call this first.
void TodoEditScreen::takeFields()
{
    m_edit.title = m_title->toPlainText();
    m_edit.tagsText = m_tags->text();
}

// Derives the buttons from m_saving and m_deleting, so it has to follow each change of those
// flags.
void TodoEditScreen::setBusy()
{
    const bool busy = m_saving || m_deleting;
    m_delete->setEnabled(!busy);
    m_cancel->setEnabled(!busy);
    m_save->setEnabled(!busy);
    m_save->setText(m_saving ? u"Speichere…"_s : u"Speichern"_s);
}

// Ends the page and tells listeners whether the to-do changed. This is not QWidget::close(), which
// the name hides within this class. The flag is set before the signal so that neither a second
// call nor the destructor announces the end again.
void TodoEditScreen::close(bool changed)
{
    if (m_closed)
        return;
    m_closed = true;
    emit closedWith(changed);
    halvo_pluggable_ui::popPage(this);
}

void TodoEditScreen::cancel()
{
    // A running request still decides how the page ends, so cancelling has to wait for it.
    if (m_saving || m_deleting)
        return;
    // What was typed goes only once the user said so.
    halvo_pluggable_ui::closeAfterAsking(this, [this] { close(false); });
}

// Checks the title, sends the patch and closes the page on success. After a failure the page stays
// open with all input, so the user can try again.
QCoro::Task<void> TodoEditScreen::save()
{
    if (m_saving || m_deleting)
        co_return;
    // Has to come before the title check and buildPatch(), which would otherwise see the title and
    // tags as they were read at the start.
    takeFields();
    // A title of nothing but spaces is refused too; the trimming serves this check only and leaves
    // m_edit.title as typed.
    if (m_edit.title.trimmed().isEmpty()) {
        halvo_pluggable_ui::MessageBar::show(this, u"Titel ist Pflicht."_s, std::chrono::seconds(4));
        co_return;
    }
    QPointer self(this);
    m_saving = true;
    setBusy();
    auto client = m_services.client;
    const QString slug = m_slug;
    const QString id = todo_json::textOf(m_raw, "id").value_or(QString());
    const Json body = buildPatch(m_edit);
    // The failure is carried out of the handler because C++ allows no co_await inside a catch
    // block, and the message dialog below has to be awaited.
    std::optional<halvo_log::CaughtError> failure;
    try {
        co_await client->patchTodo(slug, id, body);
    } catch (const std::exception &error) {
        failure = halvo_log::CaughtError::fromException(error);
    }
    if (!self)
        co_return;
    if (!failure) {
        // m_saving stays set on success, so the buttons remain disabled while the page goes away.
        close(true);
        co_return;
    }
    // Released before the dialog is awaited, so the editor is usable again whatever becomes of the
    // message.
    m_saving = false;
    setBusy();
    // The report carries the id as it stands in the raw JSON, whatever its type, or null if the
    // field is missing.
    const Json *rawId = halvo_base::readField(m_raw, "id");
    halvo_log::ErrorReporter::warn(QString::fromLatin1(kTodoEditSource), u"patch_failed"_s, failure->text,
                                   Json{{"id", rawId ? *rawId : Json(nullptr)}});
    co_await showMessageDialog(this, u"Speichern fehlgeschlagen"_s, failure->shownWords());
}

// Deletes the to-do after a confirmation and closes the page as changed. Edits not yet saved are
// not sent along.
QCoro::Task<void> TodoEditScreen::remove()
{
    if (m_saving || m_deleting)
        co_return;
    QPointer self(this);
    const bool confirmed =
        co_await askConfirmation(this, u"TODO löschen?"_s,
                                 u"Wird soft-deleted (state=cancelled). Audit-Eintrag bleibt erhalten."_s,
                                 u"Abbrechen"_s, u"Löschen"_s, true);
    if (!self || !confirmed)
        co_return;
    // Set only after the user agreed; a declined question leaves flags and buttons untouched.
    m_deleting = true;
    setBusy();
    auto client = m_services.client;
    const QString slug = m_slug;
    const QString id = todo_json::textOf(m_raw, "id").value_or(QString());
    // A delete sets the state "cancelled": one whose answer did not come is
    // read first the next time, as a tick is.
    halvo_pluggable_ui::DecideOnce decision = todoStateChange(this, m_services, slug, id);
    std::optional<halvo_log::CaughtError> failure;
    try {
        co_await decision.run(u"cancelled"_s, [client, slug, id] { return halvo_log::discardResult(client->deleteTodo(slug, id)); });
    } catch (...) {
        // Takes the exception being handled, so this call has to stay inside the handler.
        failure = halvo_log::CaughtError::current();
    }
    if (!self)
        co_return;
    if (!failure) {
        close(true);
        co_return;
    }
    // The page stays open after a failed delete, with its buttons enabled for another attempt.
    m_deleting = false;
    setBusy();
    halvo_log::ErrorReporter::warn(QString::fromLatin1(kTodoEditSource), u"delete_failed"_s, failure->text);
    co_await showMessageDialog(this, u"Löschen fehlgeschlagen"_s, failure->shownWords());
}

} // namespace halvo_ai_kavra_app::artifacts
