/*
 * Shows the scheduled tasks of the service as a list beside the detail of the selected one, and
 * creates, edits, switches, triggers and deletes them through the API client. The view's members
 * hold the state; loads and selections change them and then call refresh(), which builds header,
 * list and detail anew from them. The coroutines keep their own copies of client and task and look
 * at a QPointer or a load ticket after waiting, because the view may be gone by then. Switch,
 * trigger and delete share one submit guard and go through requestForTask(), which turns an
 * exception into a shown error and a false; a success is followed by a reload. The form dialog
 * knows nothing of the client: the view gives it a function that saves and one that words a
 * failure.
 */
#include "kavra_admin/views/scheduler_view.h"

#include "halvo_base/text/count_text.h"
#include "halvo_log/models/caught_error.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_log/services/error_reporter.h"
#include "halvo_log_views/core/error_details.h"
#include "halvo_log_views/views/log_and_show_error.h"
#include "halvo_pluggable_ui/core/page_ways.h"
#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/readable_measure.h"
#include "halvo_pluggable_ui/views/kit/back_steps.h"
#include "halvo_pluggable_ui/views/kit/dialog_awaiter.h"
#include "halvo_pluggable_ui/views/kit/dialog_guard.h"
#include "halvo_pluggable_ui/views/kit/fitting_combo_box.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_pluggable_ui/views/kit/progress_ring.h"
#include "halvo_pluggable_ui/views/kit/state_marks.h"
#include "halvo_pluggable_ui/views/kit/create_once.h"
#include "kavra_admin/services/kavra_api_client.h"
#include "kavra_admin/services/kavra_api_exception.h"
#include "kavra_admin/views/fleet_widgets.h"
#include "kavra_admin/views/tmux_status_line.h"
#include "kavra_admin/views/tmux_view_helpers.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace kavra_admin {

using halvo_base::Json;
using halvo_base::toStdString;
using namespace halvo_pluggable_ui;

namespace {

// Each pair is the label shown and the value stored. The value "claude_code" is also compared
// literally in followType() and rebuildList(), so a change of it has to be made there too.
const QList<QPair<QString, QString>> kTypes = {{u"Shell"_qs, u"shell"_qs}, {u"Claude Code"_qs, u"claude_code"_qs}};
// Zones offered in the form. A task stored with another zone keeps it, since setComboValue() adds
// it to the box.
const QStringList kTimezones = {u"Europe/Zurich"_qs, u"UTC"_qs};

// Colour of the last-run dot in the list. A status that is none of the four named here gives the
// same grey as a task that has not run yet.
QColor runColor(const std::optional<TaskRun> &run)
{
    if (!run)
        return FleetColors::grey();
    if (run->status == u"completed")
        return FleetColors::green();
    if (run->status == u"running")
        return FleetColors::blue();
    if (run->status == u"failed" || run->status == u"timeout")
        return FleetColors::red();
    return FleetColors::grey();
}

// Selects the entry whose stored value matches, not its label. With the zones "Europe/Zurich" and
// "UTC" in the box, "Asia/Tokyo" is not found (index -1), is appended as the third entry and
// selected at index 3 - 1 = 2. Saving the form unchanged therefore does not alter the task's zone.
void setComboValue(QComboBox *combo, const QString &value)
{
    int index = combo->findData(value);
    if (index < 0) {
        // A value stored on the task that is none of the choices stays.
        combo->addItem(value, value);
        index = combo->count() - 1;
    }
    combo->setCurrentIndex(index);
}

// Returns a layout that has no parent yet, so the caller must add it to another one. The
// accessible name is set once from the label; a caller that changes the caption later takes it
// through labelOut and has to renew the accessible name itself, as followType() does.
QVBoxLayout *fieldColumn(const QString &label, QWidget *field, QWidget *parent, QLabel **labelOut = nullptr)
{
    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    auto *caption = fleetSmallLabel(label, 12, bubbleScheme().onSurfaceVariant, parent);
    caption->setBuddy(field);
    column->addWidget(caption);
    column->addWidget(field);
    field->setAccessibleName(label);
    if (labelOut)
        *labelOut = caption;
    return column;
}

// The old content may hold the control whose signal is being handled.
void replaceScrollContent(QScrollArea *scroll, QWidget *content)
{
    // takeWidget() gives up ownership without deleting. Calling setWidget() on a filled area would
    // delete the old content at once, while deleteLater() waits until the running signal handler
    // has returned to the event loop.
    if (QWidget *old = scroll->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    scroll->setWidget(halvo_pluggable_ui::readableMeasure(content));
}

} // namespace

// Builds the form from top to bottom: message, fields, buttons. The starting values and the
// message come from the caller, so the dialog can also open with typed values and an error already
// in place. What saving means is set afterwards with setSave().
TaskDialog::TaskDialog(bool editing, const TaskFormValues &values, const QString &error, QWidget *parent)
    : QDialog(parent)
    , m_editing(editing)
{
    setObjectName(u"taskDialog"_qs);
    setWindowTitle(editing ? u"Edit Task"_qs : u"Create Task"_qs);
    const ColorScheme &scheme = bubbleScheme();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 20, 24, 16);
    outer->setSpacing(12);
    outer->addWidget(fleetHeading(windowTitle(), 22, this));

    m_errorBox = new QFrame(this);
    m_errorBox->setObjectName(u"saveError"_qs);
    fillBackground(m_errorBox, scheme.errorContainer);
    auto *errorRow = new QHBoxLayout(m_errorBox);
    errorRow->setContentsMargins(12, 8, 12, 8);
    errorRow->addWidget(makeIconLabel(MaterialIcon("error_outline"), scheme.onErrorContainer, 20, m_errorBox), 0,
                        Qt::AlignTop);
    m_errorText = fleetBodyText(error, m_errorBox);
    m_errorText->setObjectName(u"saveErrorText"_qs);
    setTextColor(m_errorText, scheme.onErrorContainer);
    errorRow->addWidget(m_errorText, 1);
    outer->addWidget(m_errorBox);
    // The box keeps the room of three lines of its text while hidden (a
    // failure says what failed, why, and its code): a failure that fits
    // moves nothing, a longer one grows the dialog upwards by less.
    halvo_pluggable_ui::keepMessageRoom(m_errorText, 3);
    halvo_pluggable_ui::markAsFailureDisplay(m_errorText);
    // sizePolicy() returns a copy, so the flag works only once the policy is set back on the box.
    // With it the layout goes on counting the box at its full size while it is hidden.
    QSizePolicy boxPolicy = m_errorBox->sizePolicy();
    boxPolicy.setRetainSizeWhenHidden(true);
    m_errorBox->setSizePolicy(boxPolicy);
    m_errorBox->setVisible(!error.isEmpty());

    // Seven fields fit the smallest window of the application; no scrolling.
    auto *content = new QWidget(this);
    content->setMinimumWidth(480);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    m_name = new QLineEdit(values.name, content);
    m_name->setObjectName(u"nameField"_qs);
    m_name->setPlaceholderText(u"daily-scrape"_qs);
    // An existing task keeps its name. The check before a save relies on this and asks for a name
    // only when a task is created.
    m_name->setEnabled(!editing);
    column->addLayout(fieldColumn(u"Name"_qs, m_name, content));

    m_cron = new QLineEdit(values.cron, content);
    m_cron->setObjectName(u"cronField"_qs);
    m_cron->setPlaceholderText(u"0 6 * * *"_qs);
    column->addLayout(fieldColumn(u"Cron Expression"_qs, m_cron, content));

    m_type = new halvo_pluggable_ui::FittingComboBox(content);
    m_type->setObjectName(u"typeField"_qs);
    // The choices have to be in the box before setComboValue() runs: on an empty box it would find
    // nothing and append the raw value as an entry of its own, and "shell" would then stand there
    // twice.
    for (const auto &[label, value] : kTypes)
        m_type->addItem(label, value);
    setComboValue(m_type, values.taskType);
    column->addLayout(fieldColumn(u"Type"_qs, m_type, content));

    m_command = new QPlainTextEdit(values.command, content);
    m_command->setObjectName(u"commandField"_qs);
    // Otherwise Tab would put a tab character into the text and the keyboard could not move on to
    // the next field.
    m_command->setTabChangesFocus(true);
    m_command->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_command->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Room for four lines of text and 16 pixels for frame and margins: a line spacing of 17 gives
    // 4 * 17 + 16 = 84. The height is fixed, so longer text scrolls inside the field and the
    // dialog keeps its size.
    m_command->setFixedHeight(4 * m_command->fontMetrics().lineSpacing() + 16);
    column->addLayout(fieldColumn(u"Command"_qs, m_command, content, &m_commandLabel));
    // Connected only after m_command and m_commandLabel exist, because followType() writes to
    // both. The choice made by setComboValue() above therefore goes unnoticed, and the call at the
    // end of the constructor makes up for it.
    connect(m_type, &QComboBox::currentIndexChanged, this, &TaskDialog::followType);

    m_workingDir = new QLineEdit(values.workingDir, content);
    m_workingDir->setObjectName(u"workingDirField"_qs);
    m_workingDir->setPlaceholderText(u"/opt/projects"_qs);
    column->addLayout(fieldColumn(u"Working Directory"_qs, m_workingDir, content));

    auto *pair = new QHBoxLayout;
    pair->setSpacing(12);
    m_timeout = new QLineEdit(values.timeout, content);
    m_timeout->setObjectName(u"timeoutField"_qs);
    // This is a hint for on-screen keyboards and does not restrict what a hardware keyboard types;
    // values() hands the text on as it stands.
    m_timeout->setInputMethodHints(Qt::ImhDigitsOnly);
    pair->addLayout(fieldColumn(u"Timeout (seconds)"_qs, m_timeout, content), 1);
    m_timezone = new halvo_pluggable_ui::FittingComboBox(content);
    m_timezone->setObjectName(u"timezoneField"_qs);
    for (const QString &zone : kTimezones)
        m_timezone->addItem(zone, zone);
    setComboValue(m_timezone, values.timezone);
    pair->addLayout(fieldColumn(u"Timezone"_qs, m_timezone, content), 1);
    column->addLayout(pair);
    outer->addWidget(content, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(u"Cancel"_qs, this);
    cancel->setObjectName(u"cancelButton"_qs);
    // Push buttons in a dialog are auto-default, so a focused Cancel would take the Enter key over
    // from the Save button.
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    QPushButton *save = makeTmuxFilledButton(u"saveButton"_qs, MaterialIcon("check"),
                                             editing ? u"Save"_qs : u"Create"_qs, this);
    // The helper makes a button with an icon; this one shows its text only, which also changes
    // during a save.
    save->setIcon({});
    // Enter in one of the single-line fields presses this button and so goes through the same
    // check as a click.
    save->setDefault(true);
    m_saveButton = save;
    // One save at a time: while it is on its way the form waits, a second
    // press does nothing, and Escape says that the save goes on.
    m_save = new halvo_pluggable_ui::DialogSave(this);
    // When editing, the name field is disabled for as long as the dialog lives, so it is kept out
    // of the controls that follow the state of a save.
    if (!editing)
        m_save->addControl(m_name);
    for (QWidget *field : std::initializer_list<QWidget *>{m_cron, m_type, m_command, m_workingDir, m_timeout,
                                                           m_timezone, cancel})
        m_save->addControl(field);
    m_save->addButton(save, editing ? u"Saving…"_qs : u"Creating…"_qs);
    // m_failureText is read when a failure arrives, not when the sink is set, because setSave() is
    // called only after construction. Without such a function the text is empty, and showError()
    // then hides the box.
    m_save->setFailureSink([this](std::exception_ptr failure) {
        showError(m_failureText ? m_failureText(failure) : QString());
    });
    connect(save, &QPushButton::clicked, this, [this] {
        // A task without a name or a schedule would run as nothing the user
        // meant: it is not sent, and the dialog says what it lacks.
        const TaskFormValues typed = this->values();
        // Spaces alone count as empty, but trimming serves the check only: the values are sent as
        // typed. If a new task lacks both, the message reads "The task was not created: it needs a
        // name and a schedule (a cron expression)."
        QStringList missing;
        QLineEdit *first = nullptr;
        if (!m_editing && typed.name.trimmed().isEmpty()) {
            missing << u"a name"_qs;
            first = m_name;
        }
        if (typed.cron.trimmed().isEmpty()) {
            missing << u"a schedule (a cron expression)"_qs;
            // Keeps the name field when that is missing too, so that the focus goes to the topmost
            // field to be filled in.
            first = first ? first : m_cron;
        }
        if (!missing.isEmpty()) {
            showError((m_editing ? u"The task was not saved: it needs %1."_qs : u"The task was not created: it needs %1."_qs)
                          .arg(missing.join(u" and "_qs)));
            // first is not null here: whichever check adds to missing also leaves a field in it.
            first->setFocus();
            return;
        }
        // The save works on its own copies of the function and of the values checked above, so
        // what goes out is what passed the check. As long as setSave() has not been called, the
        // button sends nothing.
        if (m_sends)
            m_save->run([sends = m_sends, typed] { return sends(typed); });
    });
    buttons->addWidget(save);
    outer->addLayout(buttons);
    // Sets the caption and placeholder for the first type; until here the command field has no
    // placeholder at all.
    followType();
}

// Has to be called before the user can press Save. An exception that leaves the save function is
// what failureText gets to put into words.
void TaskDialog::setSave(Save save, FailureText failureText)
{
    m_sends = std::move(save);
    m_failureText = std::move(failureText);
}

// Also clears the message: an empty text hides the box, which still keeps its room. The lambda
// holds text by reference, so it must run before this call returns. The save button is the widget
// whose place is held.
void TaskDialog::showError(const QString &text)
{
    // The message stands above the fields: the dialog grows by it upwards,
    // so that its fields and buttons stay under the pointer.
    halvo_pluggable_ui::showHoldingPlace(m_saveButton, [this, &text] {
        m_errorText->setText(text);
        m_errorBox->setVisible(!text.isEmpty());
    });
}

bool TaskDialog::isSaving() const
{
    return m_save->isSaving();
}

// Goes by the stored value, so a relabelled entry changes nothing here. "claude_code" gives
// "Prompt"; another value, also one that setComboValue() appended, gives "Command". The typed text
// stays when the type changes.
void TaskDialog::followType()
{
    const bool agent = m_type->currentData().toString() == u"claude_code";
    m_commandLabel->setText(agent ? u"Prompt"_qs : u"Command"_qs);
    m_command->setAccessibleName(m_commandLabel->text());
    m_command->setPlaceholderText(agent ? u"Scrape the latest data..."_qs : u"bash /scripts/scrape.sh"_qs);
}

// Reads the form as it stands, without trimming or checking. A box with no selection has the index
// -1 and its data would turn into an empty string, so the type falls back to "shell" and the zone
// to "Europe/Zurich".
TaskFormValues TaskDialog::values() const
{
    TaskFormValues values;
    values.name = m_name->text();
    values.cron = m_cron->text();
    values.taskType = m_type->currentIndex() < 0 ? u"shell"_qs : m_type->currentData().toString();
    values.command = m_command->toPlainText();
    values.workingDir = m_workingDir->text();
    values.timeout = m_timeout->text();
    values.timezone = m_timezone->currentIndex() < 0 ? u"Europe/Zurich"_qs : m_timezone->currentData().toString();
    return values;
}

// One run as a header line with a body that opens on a click. The card is built once from the run
// and does not follow it: a run that goes on shows its new status when the detail is rebuilt with
// new cards, which then start closed again.
TaskRunCard::TaskRunCard(const TaskRun &run, QWidget *parent)
    : QFrame(parent)
{
    setObjectName(u"runCard"_qs);
    const ColorScheme &scheme = bubbleScheme();
    // The selector limits the border to the card itself. A rule without it would pass on to the
    // child widgets and frame the labels as well. It matches by object name, so the name set above
    // must stay the same.
    setStyleSheet(u"#runCard { border: 1px solid %1; border-radius: 8px; }"_qs.arg(scheme.outlineVariant.name()));
    auto *column = new QVBoxLayout(this);
    // One pixel on each side keeps header and body from painting over the border, which is one
    // pixel wide.
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    m_header = new FleetTile(this);
    m_header->setObjectName(u"runHeader"_qs);
    QLabel *icon = nullptr;
    // Whatever is neither completed nor running gets the error icon, which covers "failed" and
    // "timeout".
    if (run.status == u"completed")
        icon = makeIconLabel(MaterialIcon("check_circle"), FleetColors::green(), 20);
    else if (run.status == u"running")
        icon = makeIconLabel(MaterialIcon("sync"), FleetColors::blue(), 20);
    else
        icon = makeIconLabel(MaterialIcon("error"), FleetColors::red(), 20);
    icon->setObjectName(u"runIcon"_qs);
    icon->setProperty("statusColor", icon->palette().color(QPalette::WindowText));
    m_header->setLeading(icon);
    m_header->setTitle(taskRunTitle(run), font());
    m_header->setSubtitle(taskRunSubtitle(run), smallBodyFont(), scheme.onSurfaceVariant);
    m_chevron = makeIconLabel(MaterialIcon("expand_more"), scheme.onSurfaceVariant, 20);
    m_header->addTrailing(m_chevron);
    column->addWidget(m_header);

    m_body = new QWidget(this);
    m_body->setObjectName(u"runBody"_qs);
    auto *body = new QVBoxLayout(m_body);
    body->setContentsMargins(16, 0, 16, 12);
    body->setSpacing(8);
    if (run.error) {
        QLabel *error = fleetBodyText(*run.error, m_body);
        error->setObjectName(u"runError"_qs);
        setTextColor(error, scheme.error);
        body->addWidget(error);
    }
    // An output that is present but empty is left out too, or the body would show a blank coloured
    // box.
    if (run.output && !run.output->isEmpty()) {
        auto *box = new QFrame(m_body);
        fillBackground(box, scheme.surfaceContainerHighest);
        auto *boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(8, 8, 8, 8);
        QLabel *output = fleetBodyText(taskRunOutputShown(*run.output), box);
        output->setObjectName(u"runOutput"_qs);
        output->setFont(fleetMonospaceFont(11));
        boxLayout->addWidget(output);
        body->addWidget(box);
    }
    column->addWidget(m_body);
    // Starts closed, which matches the "expand_more" icon chosen above; setExpanded() changes both
    // together from here on.
    m_body->hide();
    connect(m_header, &FleetTile::clicked, this, [this] { setExpanded(!isExpanded()); });
}

void TaskRunCard::setExpanded(bool expanded)
{
    m_body->setVisible(expanded);
    setIconLabel(m_chevron, (expanded ? MaterialIcon("expand_less") : MaterialIcon("expand_more")),
                 bubbleScheme().onSurfaceVariant, 20);
}

// Asks for the body's own hidden flag. isVisible() would also be false while the card or one of
// its parents is not on screen, and an open card would then be taken for a closed one.
bool TaskRunCard::isExpanded() const
{
    return !m_body->isHidden();
}

// Fills the given column from its arguments alone and reads no member of the view. The parts are
// added in the order in which they appear, and details the task does not have get no line.
void SchedulerView::addTaskDetails(QVBoxLayout *column, const ScheduledTask &task, const QList<TaskRun> &runs,
                                   bool runsLoading, QWidget *parent, const QString &runsFailure)
{
    const ColorScheme &scheme = bubbleScheme();
    // Reads for example "shell · 0 6 * * * · UTC": the stored type, not the label from the form.
    QLabel *kind = fleetBodyText(task.taskType + u" · "_qs + task.cron + u" · "_qs + task.timezone, parent);
    kind->setObjectName(u"taskKind"_qs);
    setTextColor(kind, scheme.onSurfaceVariant);
    column->addWidget(kind);
    if (task.nextRunAt) {
        QLabel *next = fleetBodyText(u"Next: "_qs + formatSchedulerTime(*task.nextRunAt), parent);
        next->setObjectName(u"taskNext"_qs);
        column->addWidget(next);
    }
    column->addSpacing(8);
    column->addWidget(fleetHeading(u"Command"_qs, 15, parent));
    auto *card = new QFrame(parent);
    fillBackground(card, scheme.surfaceContainerHigh);
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(12, 10, 12, 10);
    QLabel *command = fleetBodyText(task.command, card);
    command->setObjectName(u"taskCommand"_qs);
    command->setFont(fleetMonospaceFont(13));
    cardLayout->addWidget(command);
    column->addWidget(card);
    if (task.workingDir && !task.workingDir->isEmpty()) {
        QLabel *dir = fleetBodyText(u"Working dir: "_qs + *task.workingDir, parent);
        dir->setObjectName(u"taskWorkingDir"_qs);
        column->addWidget(dir);
    }
    column->addSpacing(8);
    column->addWidget(fleetHeading(u"Run History"_qs, 15, parent));
    // The order of the cases matters. While loading, and after a failure, the list of runs is
    // empty as well, so both have to be asked before isEmpty(); otherwise the user would read "No
    // runs yet" about a task whose runs are simply not known.
    if (runsLoading) {
        auto *ring = new ProgressRing(24, 2.5, parent);
        ring->setObjectName(u"runsLoading"_qs);
        ring->setColor(scheme.primary);
        column->addWidget(ring, 0, Qt::AlignHCenter);
    } else if (!runsFailure.isEmpty()) {
        QLabel *failed = fleetBodyText(runsFailure, parent);
        failed->setObjectName(u"runsFailed"_qs);
        setTextColor(failed, scheme.error);
        halvo_pluggable_ui::markAsFailureDisplay(failed);
        column->addWidget(failed);
    } else if (runs.isEmpty()) {
        QLabel *none = fleetBodyText(u"No runs yet"_qs, parent);
        none->setObjectName(u"noRuns"_qs);
        setTextColor(none, scheme.onSurfaceVariant);
        column->addWidget(none);
    } else {
        for (const TaskRun &run : runs)
            column->addWidget(new TaskRunCard(run, parent));
    }
}

HALVO_PAGE_WAY({"splitDetailPage", "kavra-scheduler", "taskRow", true});
// Builds the fixed frame once; later changes only replace the rows, the detail and the header's
// texts. The first load starts here by itself, so whoever creates the view need not call load().
SchedulerView::SchedulerView(std::shared_ptr<const KavraApiClient> client,
                             std::shared_ptr<platform::Clipboard> clipboard, QString machine, QWidget *parent)
    : QWidget(parent)
    , m_client(std::move(client))
    , m_clipboard(std::move(clipboard))
    , m_machine(std::move(machine))
    , m_taskActions(new halvo_pluggable_ui::SubmitGuard(this))
{
    setObjectName(u"schedulerView"_qs);
    // The screen and its dialogs speak English, also where no plug-in
    // places it.
    setPageLanguage(this, PageLanguage::english);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new FleetHeader(u"taskCount"_qs, this);
    m_taskCount = header->label();
    m_statusIcon = new QLabel(header);
    m_statusIcon->setObjectName(u"schedulerState"_qs);
    // The inserts count on one another: icon at 0, slots at 1, the gap of ten pixels at 2. What
    // the header had at the front moves to the right of them.
    header->row()->insertWidget(0, m_statusIcon);
    m_slots = fleetSmallLabel({}, 13, {}, header);
    m_slots->setObjectName(u"slots"_qs);
    header->row()->insertWidget(1, m_slots);
    header->row()->insertSpacing(2, 10);
    QToolButton *create =
        makeTmuxIconButton(u"createTask"_qs, MaterialIcon("add"), u"Create Task"_qs, {}, 20, header);
    connect(create, &QToolButton::clicked, this, [this] { showTaskDialog(std::nullopt); });
    header->addControl(create);
    QToolButton *refreshButton =
        makeTmuxIconButton(u"refreshTasks"_qs, MaterialIcon("refresh"), u"Refresh"_qs, {}, 20, header);
    connect(refreshButton, &QToolButton::clicked, this, [this] { halvo_log::runDetached(load()); });
    header->addControl(refreshButton);
    column->addWidget(header);
    column->addWidget(fleetDivider(Qt::Horizontal, this));

    m_list = new FleetRowList(u"taskList"_qs);
    m_listState = new FleetLoadState(
        m_list, {u"No scheduled tasks"_qs, MaterialIcon("schedule"), u"Create Task"_qs, MaterialIcon("add")});
    m_listState->setObjectName(u"taskListState"_qs);
    connect(m_listState, &FleetLoadState::retryRequested, this, [this] { halvo_log::runDetached(load()); });
    connect(m_listState, &FleetLoadState::emptyActionRequested, this, [this] { showTaskDialog(std::nullopt); });
    m_detail = new QScrollArea;
    m_detail->setObjectName(u"taskDetail"_qs);
    m_detail->setWidgetResizable(true);
    m_detail->setFrameShape(QFrame::NoFrame);
    m_body = new FleetSplitBody(kWideBreakpoint, kListWidth, m_listState, m_detail, this);
    m_body->setObjectName(u"schedulerBody"_qs);
    column->addWidget(m_body, 1);

    m_snackBar = new TmuxStatusLine(this);
    m_snackBar->setObjectName(u"snackBar"_qs);
    column->addWidget(m_snackBar);

    // Puts the "Select a task" page and the bare header in place. The stateChanged signals sent
    // during construction reach no outside listener, so a user of the view reads its state once
    // after creating it.
    refresh();
    halvo_log::runDetached(load());
}

SchedulerView::~SchedulerView() = default;

// Fetches tasks and scheduler status and takes them over together, so the header's slots and the
// list come from the same load. After a failure the earlier tasks and status stay and only m_error
// changes. The selection and its runs are not touched; callers that want them renewed call
// selectTask() afterwards.
QCoro::Task<void> SchedulerView::load()
{
    m_loading = true;
    m_error.reset();
    refresh();
    QPointer self(this);
    const std::shared_ptr<const KavraApiClient> client = m_client;
    // Both requests go out at once; the view changes when both are back.
    QCoro::Task<QList<ScheduledTask>> tasksCall = client->listScheduledTasks();
    // A QCoro task starts when it is called, not when it is awaited, so this request is on its way
    // before the first answer is waited for.
    QCoro::Task<SchedulerStatus> statusCall = client->getSchedulerStatus();
    QList<ScheduledTask> tasks;
    SchedulerStatus status;
    std::optional<QString> failure;
    try {
        tasks = co_await std::move(tasksCall);
    } catch (...) {
        failure = halvo_log::reportedFailure(u"kavra_admin.scheduler"_qs, {}, platform::Language::english);
    }
    // Awaited even if the first call failed, so that its exception ends here too. Only the first
    // failure is reported and shown: a service that is down gives one message, not two.
    try {
        status = co_await std::move(statusCall);
    } catch (...) {
        if (!failure)
            failure = halvo_log::reportedFailure(u"kavra_admin.scheduler"_qs, {}, platform::Language::english);
    }
    // The view may have been closed during the requests. From the first co_await up to this check
    // only local variables are used, and no member may be touched before it.
    if (!self)
        co_return;
    m_loading = false;
    if (failure) {
        m_error = failure;
    } else {
        m_tasks = std::move(tasks);
        m_status = status;
    }
    refresh();
}

// Makes the task the selected one and fetches its runs; calling it again for the same task renews
// them. The task is taken by value because the coroutine outlives the caller's variable, which may
// be an element of a list that a reload replaces.
QCoro::Task<void> SchedulerView::selectTask(ScheduledTask task)
{
    m_selected = task;
    // The runs of the former selection are dropped before refresh(), so the new task is shown at
    // once with a progress ring and not above the history of another task.
    m_runs.clear();
    m_runsLoading = true;
    m_runsFailure.clear();
    // Each call takes a new ticket. If A is clicked and then B, and the answer for A arrives last,
    // A's ticket no longer holds and its runs are dropped. The check after the wait also stands in
    // for the QPointer used in the other coroutines.
    const halvo_pluggable_ui::LoadTicket ticket = m_runsLoads.start(this);
    refresh();
    const std::shared_ptr<const KavraApiClient> client = m_client;
    QList<TaskRun> runs;
    QString failure;
    try {
        runs = co_await client->getScheduledTaskRuns(task.id);
    } catch (...) {
        // The failure goes into the history part of the detail alone; the list and the rest of the
        // task stay usable.
        failure = halvo_log::reportedFailure(u"kavra.scheduler"_qs, u"Could not load the run history."_qs,
                                             platform::Language::english);
    }
    if (!ticket)
        co_return;
    // After a failure the local list is still empty, so the detail shows the failure text and no
    // old runs.
    m_runs = std::move(runs);
    m_runsFailure = failure;
    m_runsLoading = false;
    refresh();
}

// taskDialog, createTask, taskRow and editButton are also object names set in this file; keep both
// in step when one is renamed.
HALVO_DIALOG_WAY({"taskDialog", "kavra-scheduler", "createTask"});
HALVO_DIALOG_WAY({"taskDialog", "kavra-scheduler", "taskRow / editButton"});
// Without a task the dialog creates one, with a task it edits that one. It opens without blocking
// and deletes itself when closed, so the returned pointer must not be kept beyond that.
TaskDialog *SchedulerView::showTaskDialog(std::optional<ScheduledTask> task, std::optional<TaskFormValues> values,
                                          const QString &error)
{
    // Given values win over the stored task, which wins over an empty form. This lets a caller
    // bring typed text back while the task still decides between editing and creating.
    const TaskFormValues start = values ? *values : task ? TaskFormValues::fromTask(*task) : TaskFormValues{};
    auto *dialog = new TaskDialog(task.has_value(), start, error, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setSave([this, task](TaskFormValues typed) { return saveTask(task, std::move(typed)); },
                    [this](std::exception_ptr failure) { return saveFailureText(failure); });
    dialog->open();
    return dialog;
}

HALVO_SUBMISSION_WAY("scheduled task");
// Does not catch failures: an exception travels on to the dialog's save, which keeps the form open
// for the message from saveFailureText(). An update is sent directly, while a create goes through
// m_creates, because sending it twice would leave two tasks.
QCoro::Task<void> SchedulerView::saveTask(std::optional<ScheduledTask> task, TaskFormValues values)
{
    QPointer self(this);
    const std::shared_ptr<const KavraApiClient> client = m_client;
    const Json body = taskSaveBody(values, task.has_value());
    if (task) {
        co_await client->updateScheduledTask(task->id, body);
    } else {
        // A task of the same name, schedule, kind, command and zone in the
        // list is the one a create that may have stored it made, unless it
        // stood there before the create went out (a task carries no time).
        const auto matching = [client, values]() -> QCoro::Task<QStringList> {
            QStringList ids;
            for (const ScheduledTask &listed : co_await client->listScheduledTasks()) {
                if (listed.name == values.name && listed.cron == values.cron && listed.command == values.command
                    && listed.taskType == values.taskType && listed.timezone == values.timezone)
                    ids.append(QString::number(listed.id));
            }
            co_return ids;
        };
        // Has to come before run(), since it supplies the ids that stood there before the create
        // went out. m_creates is a member so that it outlasts a single press and a single dialog.
        m_creates.readingBefore(matching);
        co_await m_creates.run(
            QString::fromStdString(body.dump()),
            [matching](halvo_pluggable_ui::CreateOnce::Earlier earlier) -> QCoro::Task<bool> {
                co_return earlier.anyNew(co_await matching());
            },
            [client, body]() -> QCoro::Task<void> { co_await client->createScheduledTask(body); });
    }
    // The reload runs on its own: the save is finished once the service has answered, and neither
    // the wait for the list nor a failure of it is counted as part of the save.
    if (self)
        halvo_log::runDetached(self->load());
}

// The same code goes into the report and into the text, so a message quoted by a user can be
// matched with its report. The three parts, what failed, why and the code, fit the three lines the
// dialog keeps free. Without a reporter the text is still returned.
QString SchedulerView::saveFailureText(const std::exception_ptr &failure) const
{
    const halvo_log::CaughtError caught = halvo_log::CaughtError::fromExceptionPtr(failure);
    const QString message = u"Failed to save the scheduled task."_qs;
    const QString code = halvo_log_views::generateErrorId();
    if (auto *reporter = halvo_log::ErrorReporter::instance())
        reporter->report(caught, std::nullopt, u"scheduler.save"_qs, message, Json{{"error_id", toStdString(code)}});
    return u"%1\n%2\nError code: %3"_qs.arg(message, caught.shownWords(platform::Language::english), code);
}

// Gives true only if the request went through and the view still exists, so a caller that gets
// true may go on with the view. The parameters are references: the caller has to keep them alive
// until the returned task has finished.
QCoro::Task<bool> SchedulerView::requestForTask(const ScheduledTask &task, const QString &message,
                                                const QString &tag, const std::function<QCoro::Task<void>()> &request)
{
    QPointer self(this);
    // A co_await is not allowed inside a catch block, so the failure is kept here and shown after
    // it.
    std::optional<halvo_log::CaughtError> failure;
    try {
        co_await request();
    } catch (...) {
        failure = halvo_log::CaughtError::current();
    }
    if (!self)
        co_return false;
    if (failure) {
        const Json extra{{"task_id", task.id}};
        co_await halvo_log_views::logAndShowError(this, m_clipboard, message, *failure, tag, std::nullopt, extra);
        co_return false;
    }
    co_return true;
}

namespace {

// The answer of a scheduled task's own call that it is not there (the
// service's 404).
bool saysTaskGone(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const KavraApiException &error) {
        return error.saysNotThere();
    } catch (...) {
    }
    return false;
}

// A run of the task that started at `since` or later (less a few minutes
// for clocks that differ): one a trigger then may have started.
QCoro::Task<bool> ranSince(std::shared_ptr<const KavraApiClient> client, qint64 id, QDateTime since)
{
    // With a trigger sent at 12:00:00 the limit is 11:58:00: a run started at 11:58:30 counts, one
    // at 11:57:30 does not. A start time that cannot be read is passed over.
    const QDateTime from = since.addSecs(-120);
    for (const TaskRun &run : co_await client->getScheduledTaskRuns(id)) {
        const QDateTime started = QDateTime::fromString(run.startedAt, Qt::ISODateWithMs);
        if (started.isValid() && started >= from)
            co_return true;
    }
    co_return false;
}

} // namespace

// Asks for the opposite of the state the row showed when it was pressed. The row is not changed in
// advance: it carries a note during the request and gets its new state from the reload.
QCoro::Task<void> SchedulerView::toggleTask(ScheduledTask task)
{
    QPointer self(this);
    const std::shared_ptr<const KavraApiClient> client = m_client;
    const bool enabled = !task.enabled;
    // Kept here while the request runs: it takes them by reference.
    const QString message = u"Failed to switch the scheduled task on or off."_qs;
    const QString tag = u"scheduler.toggle"_qs;
    // A switch whose answer did not come: the next press looks at the task
    // first; where it stands as asked already, nothing is sent.
    halvo_pluggable_ui::DecideOnce decision(this, u"scheduled-task switches"_qs, QString::number(task.id));
    decision.lookingUp([client, id = task.id](const halvo_pluggable_ui::DecideOnce::Earlier &earlier) -> QCoro::Task<bool> {
        for (const ScheduledTask &stored : co_await client->listScheduledTasks()) {
            // True means the task already stands as the earlier press asked. An earlier "off" and
            // a stored enabled of false give false == false, thus true; an earlier "off" with the
            // task still enabled gives false. A task missing from the list gives false as well.
            if (stored.id == id)
                co_return stored.enabled == (earlier.decided == u"on");
        }
        co_return false;
    });
    std::optional<halvo_pluggable_ui::DecideOnce::Outcome> outcome;
    // decision and outcome are captured by reference, and a coroutine lambda reads its captures
    // from the lambda object itself. All three live in this coroutine's frame, which waits for the
    // request to end before it lets them go.
    const std::function<QCoro::Task<void>()> request = [&decision, &outcome, client, id = task.id,
                                                        enabled]() -> QCoro::Task<void> {
        outcome = co_await decision.run(enabled ? u"on"_qs : u"off"_qs,
                                        [client, id, enabled]() -> QCoro::Task<void> {
                                            co_await client->toggleScheduledTask(id, enabled);
                                        });
    };
    // Only the list is rebuilt for the note on the row; a full refresh() would also replace the
    // detail and close the run cards opened there.
    m_switching = task.id;
    rebuildList();
    const bool done = co_await requestForTask(task, message, tag, request);
    if (!self)
        co_return;
    // Cleared before done is looked at, so the note leaves the row after a failure too.
    m_switching.reset();
    rebuildList();
    if (!done)
        co_return;
    // foundDone means that the look at the list answered the question, so the message speaks of a
    // switch that had happened already.
    if (outcome && outcome->result == halvo_pluggable_ui::DecideOnce::Result::foundDone)
        m_snackBar->showMessage(outcome->found == u"on" ? u"The task had been switched on already"_qs
                                                        : u"The task had been switched off already"_qs,
                                std::chrono::seconds(4));
    co_await load();
    // During the waits the user may have chosen another task, and that choice must not be
    // overridden by this one.
    if (!self || !m_selected || m_selected->id != task.id)
        co_return;
    // m_selected is a copy with the old enabled state, so the task is selected again from the
    // reloaded list.
    for (const ScheduledTask &fresh : m_tasks) {
        if (fresh.id == task.id) {
            co_await selectTask(fresh);
            // Needed for more than speed: during the wait above the list may have been replaced or
            // the view closed, and another step of the loop would then read memory that is gone.
            break;
        }
    }
}

// Starts a run now, whatever the schedule says. The row gets no note as it does for a switch,
// since the task itself does not change; the answer shows in the status line and in the run
// history.
QCoro::Task<void> SchedulerView::triggerTask(ScheduledTask task)
{
    QPointer self(this);
    const std::shared_ptr<const KavraApiClient> client = m_client;
    // Kept here while the request runs: it takes them by reference.
    const QString message = u"Failed to trigger the scheduled task."_qs;
    const QString tag = u"scheduler.trigger"_qs;
    // A trigger whose answer did not come may have started a run: the next
    // press looks at the task's runs since it first.
    halvo_pluggable_ui::DecideOnce decision(this, u"scheduled-task triggers"_qs, QString::number(task.id));
    decision
        .lookingUp([client, id = task.id](const halvo_pluggable_ui::DecideOnce::Earlier &earlier) {
            return ranSince(client, id, earlier.sentAt);
        })
        .sayingUnknown(platform::Words(u"Die Aufgabe ist vielleicht trotzdem gelaufen: „Trigger Now“ sieht vorher im "
                                       u"Verlauf nach."_qs,
                                       u"The task may have run all the same: Trigger Now looks at its run history "
                                       u"first."_qs));
    std::optional<halvo_pluggable_ui::DecideOnce::Outcome> outcome;
    const std::function<QCoro::Task<void>()> request = [&decision, &outcome, client,
                                                        id = task.id]() -> QCoro::Task<void> {
        outcome = co_await decision.run(u"trigger"_qs, [client, id]() -> QCoro::Task<void> {
            co_await client->triggerScheduledTask(id);
        });
    };
    const bool done = co_await requestForTask(task, message, tag, request);
    if (!self || !done)
        co_return;
    // A run found by ranSince() stands for the earlier trigger, so the message says that no second
    // one was sent. In the other case the request has just gone through.
    m_snackBar->showMessage(outcome && outcome->result == halvo_pluggable_ui::DecideOnce::Result::foundDone
                                ? u"The task had run since the last trigger; it was not triggered again"_qs
                                : u"Task triggered"_qs,
                            std::chrono::seconds(4));
    co_await load();
    // load() brings tasks and status but no runs, so the history is fetched by selecting the task
    // again, unless another one has been selected meanwhile.
    if (self && m_selected && m_selected->id == task.id)
        co_await selectTask(task);
}

HALVO_DIALOG_WAY({"deleteDialog", "kavra-scheduler", "taskRow / deleteButton"});
// Asks first and then deletes. The button starts this through m_taskActions, so the time the
// question is open already counts as part of the running action.
QCoro::Task<void> SchedulerView::deleteTask(ScheduledTask task)
{
    QPointer self(this);
    auto *question = new QDialog(this);
    question->setObjectName(u"deleteDialog"_qs);
    question->setWindowTitle(u"Delete Task"_qs);
    // The dialog deletes itself once closed, so question must not be used after the wait for the
    // answer.
    question->setAttribute(Qt::WA_DeleteOnClose);
    question->setWindowModality(Qt::WindowModal);
    auto *column = new QVBoxLayout(question);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(16);
    column->addWidget(fleetHeading(u"Delete Task"_qs, 22, question));
    QLabel *text = fleetBodyText(u"Delete \"%1\"?"_qs.arg(task.name), question);
    text->setObjectName(u"deleteQuestion"_qs);
    column->addWidget(text);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(u"Cancel"_qs, question);
    cancel->setObjectName(u"cancelButton"_qs);
    connect(cancel, &QPushButton::clicked, question, &QDialog::reject);
    buttons->addWidget(cancel);
    QPushButton *confirm = makeTmuxFilledButton(u"confirmDelete"_qs, MaterialIcon("delete"), u"Delete"_qs, question);
    confirm->setIcon({});
    connect(confirm, &QPushButton::clicked, question, &QDialog::accept);
    buttons->addWidget(confirm);
    column->addLayout(buttons);
    question->open();
    // The answer can be empty. An empty optional is not equal to Accepted, so it counts as a no,
    // like Cancel.
    const std::optional<int> answer = co_await DialogFinished{question};
    if (!self || answer != QDialog::Accepted)
        co_return;

    const std::shared_ptr<const KavraApiClient> client = m_client;
    // Kept here while the request runs: it takes them by reference.
    const QString message = u"Failed to delete the scheduled task."_qs;
    const QString tag = u"scheduler.delete"_qs;
    // A delete whose answer did not come, or answered "not there": the task
    // is looked for, and one that is gone is what was asked for.
    halvo_pluggable_ui::DecideOnce decision(this, u"scheduled-task deletions"_qs, QString::number(task.id));
    // Here a missing task means success, the reverse of the look-up in toggleTask(). Deleting task
    // 7 is done when the list holds only 3 and 9, and not done while 7 is still in it. A plain
    // "not there" answer thus leads to this look and does not count as a failure straight away.
    decision.lookingUpOn(saysTaskGone).lookingUp([client, id = task.id](const auto &) -> QCoro::Task<bool> {
        for (const ScheduledTask &stored : co_await client->listScheduledTasks()) {
            if (stored.id == id)
                co_return false;
        }
        co_return true;
    });
    const std::function<QCoro::Task<void>()> request = [&decision, client, id = task.id]() -> QCoro::Task<void> {
        co_await decision.run(u"delete"_qs, [client, id] { return client->deleteScheduledTask(id); });
    };
    const bool done = co_await requestForTask(task, message, tag, request);
    if (!self || !done)
        co_return;
    // Done before load(), whose refresh() would otherwise go on drawing the deleted task with its
    // buttons. Cancelling the ticket drops a history still on its way; that selectTask() call then
    // returns early and leaves m_runsLoading alone, which is why the flag is cleared here.
    if (m_selected && m_selected->id == task.id) {
        m_selected.reset();
        m_runs.clear();
        m_runsLoading = false;
        m_runsLoads.cancel();
        m_body->closeDetail();
    }
    co_await load();
}

void SchedulerView::onRowTapped(const ScheduledTask &task)
{
    // The coroutine runs at once up to its first wait, so the detail already shows the new task
    // when openDetail() brings it forward.
    halvo_log::runDetached(selectTask(task));
    m_body->openDetail(task.name);
}

// Draws all of the view from the members, so these have to be set before the call. The signal
// comes last, and a listener finds state and widgets in agreement.
void SchedulerView::refresh()
{
    refreshHeader();
    m_listState->showState(m_loading, m_error, m_tasks.isEmpty());
    rebuildList();
    rebuildDetail();
    emit stateChanged();
}

void SchedulerView::refreshHeader()
{
    // m_status is empty until the first load that succeeds, and until then the header shows no
    // numbers at all. A later failure does not empty it, so the last known figures stay.
    const bool known = m_status.has_value();
    m_statusIcon->setVisible(known);
    m_slots->setVisible(known);
    m_taskCount->setVisible(known);
    if (!known)
        return;
    setIconLabel(m_statusIcon, m_status->running ? MaterialIcon("play_circle_filled") : MaterialIcon("pause_circle_filled"),
                 m_status->running ? FleetColors::green() : FleetColors::orange(), 20);
    m_statusIcon->setAccessibleName(m_status->running ? u"Scheduler running"_qs : u"Scheduler paused"_qs);
    // One active slot of three reads "1/3 slots".
    m_slots->setText(u"%1/%2 slots"_qs.arg(m_status->activeSlots).arg(m_status->maxSlots));
    m_taskCount->setText(halvo_base::countText(m_tasks.size(), u"task", u"tasks"));
}

// Makes new rows for all tasks each time. The handlers hold their own copy of the task, so they do
// not depend on m_tasks, which a reload replaces.
void SchedulerView::rebuildList()
{
    m_list->clear();
    const ColorScheme &scheme = bubbleScheme();
    for (const ScheduledTask &task : m_tasks) {
        // Compared by id, because the selected task is a copy that can be older than the one in
        // the list.
        const bool selected = m_selected && m_selected->id == task.id;
        const QColor muted = scheme.outline;
        auto *row = new FleetTile(m_list->rows());
        row->setObjectName(u"taskRow"_qs);
        row->setLeading(makeIconLabel((task.taskType == u"claude_code" ? MaterialIcon("smart_toy") : MaterialIcon("terminal")),
                                      task.enabled ? scheme.onSurfaceVariant : muted, 22));
        QFont titleFont = font();
        titleFont.setBold(selected);
        row->setTitle(task.name, titleFont);
        if (!task.enabled)
            setTextColor(row->title(), muted);
        row->setSubtitle(task.cron, fleetMonospaceFont(12), scheme.onSurfaceVariant);
        const QColor dotColor = runColor(task.lastRun);
        QLabel *dot = makeIconLabel(MaterialIcon("circle"), dotColor, 10);
        dot->setObjectName(u"lastRunDot"_qs);
        dot->setProperty("dotColor", dotColor);
        row->addTrailing(dot);
        auto *toggle = new FleetSwitch;
        toggle->setObjectName(u"enabledSwitch"_qs);
        toggle->setAccessibleName(u"Enabled"_qs);
        toggle->setChecked(task.enabled);
        // The switch shows the server's state: it moves with the reload;
        // while its change is on its way the row says so.
        m_taskActions->addControl(toggle);
        // m_switching is empty when no switch is on its way and then equals no id. task.enabled is
        // still the old state here: true means that the task is being switched off.
        if (m_switching == task.id) {
            auto *underway = new QLabel(task.enabled ? u"Switching off…"_qs : u"Switching on…"_qs);
            underway->setObjectName(u"switchUnderway"_qs);
            setTextColor(underway, scheme.onSurfaceVariant);
            row->addTrailing(underway);
        }
        connect(toggle, &FleetSwitch::clicked, this, [this, toggle, task] {
            // The click has already flipped the switch. It is set back to the server's state with
            // its signals blocked, so that this step is not taken for another change, and only
            // then is the request started.
            const QSignalBlocker block(toggle);
            toggle->setChecked(task.enabled);
            m_taskActions->run([this, task] { return toggleTask(task); });
        });
        row->addTrailing(toggle);
        if (selected)
            row->setBackground(scheme.primaryContainer);
        connect(row, &FleetTile::clicked, this, [this, task] { onRowTapped(task); });
        m_list->addRow(row);
    }
}

// Builds the whole page first and swaps it in at the end. The same page serves as the hint when
// nothing is selected, centred between two stretches.
void SchedulerView::rebuildDetail()
{
    const ColorScheme &scheme = bubbleScheme();
    auto *content = new QWidget;
    content->setObjectName(u"taskDetailContent"_qs);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(6);
    if (!m_selected) {
        column->addStretch(1);
        QLabel *icon = makeIconLabel(MaterialIcon("schedule"), scheme.outline, 48, content);
        icon->setAlignment(Qt::AlignCenter);
        column->addWidget(icon);
        auto *hint = new QLabel(u"Select a task"_qs, content);
        hint->setObjectName(u"selectTaskHint"_qs);
        hint->setAlignment(Qt::AlignCenter);
        setTextColor(hint, scheme.onSurfaceVariant);
        column->addWidget(hint);
        column->addStretch(1);
        replaceScrollContent(m_detail, content);
        return;
    }
    // The button handlers below each keep a copy of this task, so they act on the task that was on
    // show even if the selection changes afterwards.
    const ScheduledTask task = *m_selected;
    auto *headerRow = new QHBoxLayout;
    QLabel *name = fleetHeading(task.name, 20, content);
    name->setObjectName(u"taskName"_qs);
    headerRow->addWidget(name, 1);
    QToolButton *edit = makeTmuxIconButton(u"editButton"_qs, MaterialIcon("edit"), u"Edit"_qs, {}, 20, content);
    // Left out of m_taskActions: the button only opens the dialog, which sees to it that one save
    // runs at a time.
    connect(edit, &QToolButton::clicked, this, [this, task] { showTaskDialog(task); });
    headerRow->addWidget(edit);
    QToolButton *trigger =
        makeTmuxIconButton(u"triggerButton"_qs, MaterialIcon("play_arrow"), u"Trigger Now"_qs, {}, 20, content);
    // The buttons are new after each rebuild, so they have to be handed to the guard each time;
    // the ones it knew from the former page are on their way out.
    m_taskActions->addControl(trigger);
    connect(trigger, &QToolButton::clicked, this,
            [this, task] { m_taskActions->run([this, task] { return triggerTask(task); }); });
    headerRow->addWidget(trigger);
    QToolButton *remove =
        makeTmuxIconButton(u"deleteButton"_qs, MaterialIcon("delete"), u"Delete"_qs, {}, 20, content);
    m_taskActions->addControl(remove);
    connect(remove, &QToolButton::clicked, this,
            [this, task] { m_taskActions->run([this, task] { return deleteTask(task); }); });
    headerRow->addWidget(remove);
    column->addLayout(headerRow);
    addTaskDetails(column, task, m_runs, m_runsLoading, content, m_runsFailure);
    column->addStretch(1);
    replaceScrollContent(m_detail, content);
}

} // namespace kavra_admin
