/*
 * Shows escalation policies, recipients and digests as split views, each with a list pane and a
 * detail pane, and provides a dialog that creates policies and recipients. Each view keeps its
 * records, selection, loading flag and error in one list state; reload() fills it from the client,
 * and render() draws both panes from it. Picking a row copies that record into the state, renders
 * again and then opens the detail pane. A successful create runs a callback that closes the dialog
 * and reloads the view behind it. The split view must exist before the first reload, because a
 * load draws before it waits for its answer.
 */
#include "attention_admin/views/attention_directory_views.h"

#include "halvo_pluggable_ui/views/kit/dialog_save.h"
#include "halvo_pluggable_ui/views/kit/create_once.h"

#include "attention_admin/models/attention_forms.h"
#include "attention_admin/models/attention_time_texts.h"
#include "attention_admin/views/attention_item_views.h"
#include "attention_admin/views/attention_split_view.h"
#include "halvo_log/models/caught_error.h"
#include "halvo_log/services/error_reporter.h"
#include "halvo_attention/services/halvo_attention_client.h"
#include "halvo_base/text/count_text.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_pluggable_ui/core/page_ways.h"
#include "halvo_pluggable_ui/core/ui_context.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/dialog_awaiter.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_pluggable_ui/views/kit/state_marks.h"
#include "halvo_pluggable_ui/views/kit/submit_guard.h"
#include "halvo_smart_forms/views/smart_form.h"

#include "halvo_base/json/json_reader.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace attention_admin {

using halvo_attention::Digest;
using halvo_attention::EscalationPolicy;
using halvo_attention::HalvoAttentionClient;
using halvo_attention::Json;
using halvo_attention::Recipient;
using halvo_pluggable_ui::MaterialIcon;

namespace {

// Applies the outcome of a list load; the selection stays.
template <typename Record>
void applyDirectoryLoad(AttentionListState<Record> &state, std::optional<QList<Record>> records,
                        std::optional<QString> error)
{
    // A failed load passes no records, so the earlier ones stay in the state under the error. A
    // successful load passes no error, which clears the last one.
    if (records)
        state.records = std::move(*records);
    state.error = std::move(error);
    state.loading = false;
}

// The list pane by precedence: spinner, failure with Retry, empty panel, rows.
template <typename Record>
void renderDirectoryList(AttentionSplitView *split, const AttentionListState<Record> &state,
                         const QString &failedTitle, std::function<void()> onRetry,
                         const std::function<QWidget *()> &emptyPanel,
                         const std::function<QWidget *(const Record &, bool selected)> &row)
{
    // Loading is tested first, so a reload shows the spinner even though the earlier records are
    // still in the state.
    if (state.loading) {
        split->showSpinner();
        return;
    }
    // The error comes before the empty test and the rows: after a failed reload the old records
    // are still there, but the pane shows the failure and not rows that may be out of date.
    if (state.error) {
        split->showPanel(attentionFailedPanel(failedTitle, QString(), std::move(onRetry)));
        return;
    }
    if (state.records.isEmpty()) {
        split->showPanel(emptyPanel());
        return;
    }
    QList<QWidget *> rows;
    // The selection is a copy of a record, not a position in the list, so rows are matched by id.
    // The mark therefore survives a reload that reorders the list or replaces its records.
    for (const Record &record : state.records)
        rows.append(row(record, state.selected && state.selected->id == record.id));
    split->showRows(rows);
}

// Loads a directory list through `list` into `state` and redraws `view`
// before and after; the load started last wins.
template <typename View, typename Record, typename List>
QCoro::Task<void> loadDirectory(View *view, AttentionListState<Record> &state, List list)
{
    // The ticket is taken before anything is drawn or requested and is tested again after the
    // wait, which is how two overlapping loads are told apart.
    const halvo_pluggable_ui::LoadTicket ticket = state.loads.start(view);
    state.loading = true;
    state.error.reset();
    view->render();
    // The outcome is collected in locals. `state` is a reference to the view's own member, so
    // nothing is written through it until the ticket has been tested.
    std::optional<QList<Record>> records;
    std::optional<QString> error;
    try {
        records = co_await list();
    } catch (...) {
        // A failure ends here as text for the list pane. It does not leave the coroutine, so a
        // load that nobody awaits still finishes normally and clears its loading flag.
        error = halvo_log::reportedFailure(u"attention_admin.directory"_qs, {}, platform::Language::english);
    }
    // A load that has been overtaken leaves without touching the state or the view. The loading
    // flag stays set on purpose, because the later load is still running and clears it itself.
    if (!ticket)
        co_return;
    applyDirectoryLoad(state, std::move(records), std::move(error));
    view->render();
}

// The second string in each of these lines is the view id that one of the three view constructors
// below passes on. A change to an id has to be made in both places.
HALVO_PAGE_WAY({"splitDetailPage", "attention-escalation", "attention-row", true});
HALVO_PAGE_WAY({"splitDetailPage", "attention-recipients", "attention-row", true});
HALVO_PAGE_WAY({"splitDetailPage", "attention-digests", "attention-row", true});
// The split view filling a directory view named after `viewId`.
AttentionSplitView *addDirectorySplit(QWidget *view, const QString &viewId, std::function<void()> reload)
{
    auto *outer = new QVBoxLayout(view);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *split = new AttentionSplitView(viewId, std::move(reload), view);
    outer->addWidget(split);
    // Later names are built on this one: "attention-escalation" gives
    // "attention-escalation-content" here, and the create dialog adds "-create" to that.
    view->setObjectName(viewId + u"-content"_qs);
    return split;
}

} // namespace

// No load is started here. Loading calls render(), which the derived views supply, and their part
// of the object does not exist yet while this constructor runs; each derived constructor calls
// reload() itself.
template <typename Record>
AttentionDirectoryView<Record>::AttentionDirectoryView(const QString &viewId,
                                                       std::shared_ptr<halvo_attention::HalvoAttentionClient> client,
                                                       List list, QWidget *parent)
    : QWidget(parent)
    , m_client(std::move(client))
    , m_list(std::move(list))
{
    m_split = addDirectorySplit(this, viewId, [this] { reload(); });
}

// Starts a load without waiting for it. Callers learn the outcome through the state and the
// redraw, not through a return value.
template <typename Record>
void AttentionDirectoryView<Record>::reload()
{
    halvo_log::runDetached(load());
}

// The lambda holds its own copies of the client and the list function, and the coroutine keeps
// that lambda in its frame. The request therefore does not depend on the view's members while it
// is waiting.
template <typename Record>
QCoro::Task<void> AttentionDirectoryView<Record>::load()
{
    return loadDirectory(this, m_state, [client = m_client, list = m_list] { return list(*client); });
}

// The member templates are defined in this source file, so other sources can link only against the
// record types instantiated here. A view for another record type needs its own line.
template class AttentionDirectoryView<halvo_attention::EscalationPolicy>;
template class AttentionDirectoryView<halvo_attention::Recipient>;
template class AttentionDirectoryView<halvo_attention::Digest>;

namespace {

// Returns a copy, so the result stays valid when the list is replaced by a later load. An id that
// is not in the list gives nullopt, which the select() methods treat as nothing to do.
template <typename Record>
std::optional<Record> findRecord(const QList<Record> &records, const QString &id)
{
    for (const Record &record : records) {
        if (record.id == id)
            return record;
    }
    return std::nullopt;
}

// Returns the widget and hands its layout back through `column`. The widget has no parent until
// the caller passes it to the split view. Spacing is zero because the callers set each gap
// themselves with addSpacing().
QWidget *detailColumn(QVBoxLayout *&column)
{
    auto *content = new QWidget;
    column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    return content;
}

QLabel *detailHeading(const QString &text, int size, QWidget *parent)
{
    QLabel *label = attentionText(text, size, QFont::Normal, parent);
    label->setObjectName(u"attention-detail-heading"_qs);
    return label;
}

// The style names the frame by its object name. QLabel derives from QFrame and inherits the style
// sheet of its parent, so a plain QFrame rule would draw a second border around the text inside.
QFrame *borderedMono(const QString &text, QWidget *parent)
{
    auto *box = new QFrame(parent);
    box->setObjectName(u"attention-mono-box"_qs);
    box->setStyleSheet(u"QFrame#attention-mono-box { border: 1px solid %1; border-radius: 8px; }"_qs.arg(
        AttentionStyles::css(attentionScheme().outlineVariant)));
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(12, 12, 12, 12);
    QLabel *label = attentionMonoText(text, 12, box);
    label->setObjectName(u"attention-rendered"_qs);
    layout->addWidget(label);
    return box;
}

QWidget *selectHint(const QString &title, const QString &hint)
{
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new EmptyState(MaterialIcon("touch_app"), title, hint, nullptr, content));
    return content;
}

// The default case gives the person icon to each type that is neither agent nor service, so a type
// added later still gets an icon.
MaterialIcon recipientTypeIcon(halvo_attention::RecipientType type)
{
    switch (type) {
    case halvo_attention::RecipientType::agent: return MaterialIcon("smart_toy");
    case halvo_attention::RecipientType::service: return MaterialIcon("dns");
    default: return MaterialIcon("person");
    }
}

// The client and the form output are taken by value, which keeps them in the coroutine frame while
// the request is under way, even if the dialog that started it has been closed. The same holds for
// the three coroutines that follow.
QCoro::Task<void> createPolicy(std::shared_ptr<halvo_attention::HalvoAttentionClient> client, Json output)
{
    const PolicyDraft draft = policyDraft(output);
    co_await client->escalationPolicies().create(draft.name, draft.description, {});
}

QCoro::Task<void> createRecipient(std::shared_ptr<halvo_attention::HalvoAttentionClient> client, Json output)
{
    co_await client->recipients().create(recipientCreateBody(output));
}

// A policy of the same name is there.
QCoro::Task<bool> policyExists(std::shared_ptr<halvo_attention::HalvoAttentionClient> client, Json output)
{
    // The draft comes from the same conversion createPolicy() uses, so the name compared is the
    // name that would be sent. The match is exact, including case, and ignores the description.
    const PolicyDraft draft = policyDraft(output);
    for (const halvo_attention::EscalationPolicy &policy : co_await client->escalationPolicies().list()) {
        if (policy.name == draft.name)
            co_return true;
    }
    co_return false;
}

// A recipient of the same type and name is there.
QCoro::Task<bool> recipientExists(std::shared_ptr<halvo_attention::HalvoAttentionClient> client, Json output)
{
    // Builds the same body createRecipient() sends and compares against its fields, so both sides
    // use one conversion.
    const Json body = recipientCreateBody(output);
    const QString name = halvo_base::readString(body, "display_name");
    const QString type = halvo_base::readString(body, "type");
    for (const halvo_attention::Recipient &recipient : co_await client->recipients().list()) {
        // The body holds the type as text, so the record's type is turned into its JSON text
        // before the two are compared. Both type and name must match: an agent and a service may
        // share a display name.
        if (recipient.displayName == name && halvo_attention::toJson(recipient.type) == type)
            co_return true;
    }
    co_return false;
}

} // namespace

// A save goes from the form's submit action to run(), which lets CreateOnce decide between finding
// and creating. A failure is not caught in run(); it reaches the error sink set below, which shows
// it under the form, and the dialog stays open with its entries. The callback set by setOnDone()
// runs only after success.
AttentionCreateDialog::AttentionCreateDialog(const QString &title, const Json &schema, const QString &submitLabel,
                                             const QString &target, Create create, Find find, QWidget *parent)
    : QDialog(parent)
    , m_create(std::move(create))
    , m_find(std::move(find))
    , m_createOnce(this, target)
    , m_submitLabel(submitLabel)
{
    // A corrected save after one whose answer did not come looks for the
    // earlier values first: found, it adds no second record.
    m_createOnce.findingEarlier([find = m_find](const halvo_pluggable_ui::CreateOnce::Earlier &earlier) -> QCoro::Task<bool> {
        // Without a find function nothing can be looked up, so the answer is "not found" and the
        // save goes on to create.
        if (!find)
            co_return false;
        // `sent` is the text run() passed in, the dumped form output, so parsing it gives back the
        // earlier values. If run() changes what it passes, this has to change with it. Text that
        // does not parse counts as not found.
        const std::optional<Json> earlierOutput = halvo_base::parseJson(earlier.sent.toUtf8());
        if (!earlierOutput)
            co_return false;
        co_return co_await find(*earlierOutput);
    });
    setWindowTitle(title);
    setMaximumWidth(500);
    setMinimumWidth(420);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    column->addWidget(attentionLabel(title, 20, QFont::Normal, this));
    // The form starts from an empty object, so no values are filled in from an existing record.
    m_form = new halvo_smart_forms::SmartForm(schema, Json::object(), halvo_smart_forms::SmartFormConfig::standard(),
                                              nullptr, this);
    m_form->setShowSubmitButton(true);
    m_form->setSubmitLabel(m_submitLabel);
    // The form awaits the task that run() returns, so its submit state covers the whole request
    // and not just the click.
    m_form->setSubmitAction([this](Json output) { return run(std::move(output)); }, u"Creating..."_qs);
    m_form->addCancelButton(u"Cancel"_qs, [this] { reject(); });
    new halvo_pluggable_ui::DialogSave(this, m_form->submitGuard());
    // The sink may be called after the dialog has been closed and deleted. The guarded pointer is
    // null by then, and the sink returns before it reaches the failure text. m_failure is created
    // further down, which is fine because no save can start before the constructor ends.
    QPointer<AttentionCreateDialog> self(this);
    m_form->submitGuard()->setErrorSink([self](std::exception_ptr error) {
        if (!self)
            return;
        // A create that may have stored its record says so in its words.
        const QString text = halvo_log::reportedFailure(halvo_log::CaughtError::fromExceptionPtr(error),
                                                  u"attention_admin.directory"_qs, u"Saving failed."_qs,
                                                  platform::Language::english);
        self->showFailure(text);
    });
    column->addWidget(m_form);
    // Why a save failed stands under the form's buttons, in the dialog's
    // own room, which grows to it: it covers no title or field, and
    // nothing above it moves.
    m_failure = new halvo_pluggable_ui::WrappingText(QString(), this);
    m_failure->setObjectName(u"attention-create-failure"_qs);
    halvo_pluggable_ui::markAsFailureDisplay(m_failure);
    QPalette palette = m_failure->palette();
    // A text view draws in its window text colour (as a label does).
    palette.setColor(QPalette::WindowText, attentionScheme().error);
    palette.setColor(QPalette::Text, attentionScheme().error);
    m_failure->setPalette(palette);
    // Hidden until the first failure, so it takes no room in the layout. failureText() relies on
    // this, as it reads visibility to tell whether there is a failure.
    m_failure->hide();
    column->addWidget(m_failure);
}

// The text is set and shown before the window is fitted, so that the new height includes it. A
// second failure replaces the text of the first.
void AttentionCreateDialog::showFailure(const QString &text)
{
    m_failure->setText(text);
    m_failure->show();
    halvo_pluggable_ui::fitWindowHeightSoon(m_failure);
}

// isVisible() is also false while the dialog itself is not on screen, so a closed dialog gives an
// empty text even if a save had failed in it.
QString AttentionCreateDialog::failureText() const
{
    return m_failure->isVisible() ? m_failure->text() : QString();
}

bool AttentionCreateDialog::isCreating() const
{
    return m_form->submitGuard()->isBusy();
}

QCoro::Task<void> AttentionCreateDialog::run(Json output)
{
    // Held here, not only by the dialog: closed while the request runs, the
    // dialog is gone, and the list must still show what was created.
    const std::function<void()> onDone = m_onDone;
    // These are copies for the same reason. After the wait below, nothing reads a member of the
    // dialog.
    const Find find = m_find;
    const Create create = m_create;
    // The dumped output identifies this attempt and is what a later, corrected save gets back as
    // `earlier.sent`. The time handed to the find function is ignored, since records are matched
    // by their content. Both lambdas hold their own copy of the output.
    co_await m_createOnce.run(
        QString::fromStdString(output.dump()),
        [find, output](QDateTime) -> QCoro::Task<bool> { co_return find ? co_await find(output) : false; },
        [create, output] { return create(output); });
    // An exception from the save skips this line, so the dialog is not closed and the list is not
    // reloaded. A record that was found instead of created ends here as well and counts as
    // success.
    if (onDone)
        onDone();
}

// ---- Escalation policies

EscalationContent::EscalationContent(std::shared_ptr<halvo_attention::HalvoAttentionClient> client, QWidget *parent)
    : AttentionDirectoryView(u"attention-escalation"_qs, std::move(client),
                             [](HalvoAttentionClient &attention) { return attention.escalationPolicies().list(); },
                             parent)
{
    auto *create = halvo_pluggable_ui::makeFilledButton(u"attention-new-policy"_qs, MaterialIcon("add"),
                                                        u"New Policy"_qs, m_split);
    connect(create, &QPushButton::clicked, this, [this] { showCreateDialog(); });
    m_split->actions()->addWidget(create);
    // This comes last because the load runs up to its first wait at once and calls render(), which
    // needs m_split.
    reload();
}

// Opens a create dialog whose success closes it and reloads `view`.
template <typename View>
AttentionCreateDialog *openCreateDialog(View *view, const QString &title, const Json &schema, const QString &label,
                                        AttentionCreateDialog::Create create, AttentionCreateDialog::Find find)
{
    // The view is the dialog's parent, so the dialog is destroyed with it. The target contains the
    // view's object name, which keeps policies and recipients apart.
    auto *dialog = new AttentionCreateDialog(title, schema, label, u"attention/"_qs + view->objectName(),
                                             std::move(create), std::move(find), view);
    dialog->setObjectName(view->objectName() + u"-create"_qs);
    // Closing deletes the dialog, and so does Cancel, because reject() honours this attribute too.
    // The pointer returned to the caller is valid only until then.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<AttentionCreateDialog> guard(dialog);
    QPointer<View> self(view);
    // run() copies this callback when a save starts, so it must be set before the dialog is
    // opened, and it can outlive both objects. Each is tested separately: if the dialog was closed
    // during the request, the list is still reloaded.
    dialog->setOnDone([guard, self] {
        if (guard)
            guard->close();
        if (self)
            self->reload();
    });
    // open() shows the dialog as window modal and returns at once, unlike exec(). The dialog
    // therefore lives on the heap and reports through its callback.
    dialog->open();
    return dialog;
}

// The first string is the dialog's object name as openCreateDialog() builds it, the second the
// view id, and the third the object name of the button that opens it.
HALVO_DIALOG_WAY({"attention-escalation-content-create", "attention-escalation", "attention-new-policy"});
HALVO_SUBMISSION_WAY("New Policy");
AttentionCreateDialog *EscalationContent::showCreateDialog()
{
    // The lambdas below capture the shared client and not `this`, so a request can finish after
    // the view is gone.
    const auto client = m_client;
    return openCreateDialog(this, u"New Escalation Policy"_qs, buildEscalationPolicySchema(), u"Create Policy"_qs,
                            [client](Json output) { return createPolicy(client, std::move(output)); },
                            [client](Json output) { return policyExists(client, std::move(output)); });
}

// An id that is no longer in the list changes nothing: selection and detail stay as they were.
void EscalationContent::select(const QString &id)
{
    auto found = findRecord(m_state.records, id);
    if (!found)
        return;
    // The selection is set before render(), which marks the row and fills the detail pane from it.
    // The code after render() reads `found` and not `id`: `id` may refer to a string held by the
    // clicked row, and render() replaces the rows.
    m_state.selected = found;
    render();
    m_split->openDetail(found->name);
}

void EscalationContent::render()
{
    // During a load or after a failure the size is still that of the earlier records, so the count
    // text is also told whether the list has loaded and whether it failed.
    m_split->setCount(halvo_base::listCountText(m_state.records.size(), u"policy", u"policies", !m_state.loading, m_state.error.has_value()));
    QPointer<EscalationContent> self(this);
    // The record type is written out because it cannot be deduced from lambdas. With it given,
    // they convert to the std::function parameters.
    renderDirectoryList<EscalationPolicy>(
        m_split, m_state, u"Failed to load policies"_qs, [self] { if (self) self->reload(); },
        [self] {
            auto *create = halvo_pluggable_ui::makeFilledButton(u"attention-create-policy"_qs, MaterialIcon("add"),
                                                                u"Create Policy"_qs, nullptr);
            // The button is the context object of the connection, so the connection ends with the
            // button when the empty panel is replaced.
            QObject::connect(create, &QPushButton::clicked, create, [self] { if (self) self->showCreateDialog(); });
            return new EmptyState(MaterialIcon("stacked_line_chart"), u"No escalation policies"_qs,
                                  u"Create one to define how alerts are escalated."_qs, create);
        },
        [self](const EscalationPolicy &policy, bool selected) -> QWidget * {
            // The id is copied for the click handler. `policy` refers to an element of the state's
            // list, which the next load replaces while the row may still be there.
            const QString id = policy.id;
            // The circle shows the number of steps. A policy with three steps shows 3, and if it
            // has no description the subtitle gives the step count in words as well.
            return new AttentionListRow(
                attentionCircle(QString::number(policy.steps.size()), false, 36, attentionScheme().primaryContainer,
                                attentionScheme().onPrimaryContainer, nullptr),
                policy.name, policy.description.value_or(halvo_base::countText(policy.steps.size(), u"step", u"steps")), nullptr, selected,
                [self, id] { if (self) self->select(id); });
        });
    renderDetail();
}

void EscalationContent::renderDetail()
{
    // The detail is drawn from the selected copy, not from the list. It stays in place while the
    // list shows a spinner or a failure, and also if the record is missing from the next load.
    if (!m_state.selected) {
        m_split->setDetail(selectHint(u"Select a policy"_qs, u"Choose an escalation policy to view its steps."_qs));
        return;
    }
    const EscalationPolicy &policy = *m_state.selected;
    QVBoxLayout *column = nullptr;
    QWidget *content = detailColumn(column);
    column->addWidget(detailHeading(policy.name, 22, content));
    if (policy.description) {
        column->addSpacing(8);
        QLabel *description = attentionText(*policy.description, 14, QFont::Normal, content);
        description->setForegroundRole(QPalette::PlaceholderText);
        column->addWidget(description);
    }
    column->addSpacing(24);
    column->addWidget(attentionLabel(u"Escalation Steps"_qs, 16, QFont::DemiBold, content));
    column->addSpacing(12);
    // With three steps, i runs from 0 to 2, the circles read 1 to 3, and `last` is true at i = 2.
    // A policy without steps gets the heading and no rows.
    for (int i = 0; i < policy.steps.size(); ++i) {
        const auto &step = policy.steps.at(i);
        const bool last = i == policy.steps.size() - 1;
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        auto *rail = new QVBoxLayout;
        rail->setSpacing(0);
        rail->addWidget(attentionCircle(QString::number(i + 1), false, 32, attentionScheme().primary, Qt::white,
                                        content),
                        0, Qt::AlignHCenter);
        // The line takes the remaining height of the rail, so it reaches down beside a card of any
        // height. The last step has nothing below it to connect to; the stretch keeps its circle
        // at the top instead.
        if (!last) {
            QFrame *line = attentionDivider(Qt::Vertical, content);
            line->setObjectName(u"attention-step-line"_qs);
            rail->addWidget(line, 1, Qt::AlignHCenter);
        } else {
            rail->addStretch(1);
        }
        row->addLayout(rail);
        auto *card = new QFrame(content);
        card->setObjectName(u"attention-step-card"_qs);
        // The rule names the card by object name, so the labels inside it do not inherit the
        // background and border.
        card->setStyleSheet(u"QFrame#attention-step-card { background: %1; border: 1px solid %2; border-radius: 12px; }"_qs.arg(
            AttentionStyles::css(attentionScheme().surfaceContainerLow), AttentionStyles::css(attentionScheme().outlineVariant)));
        auto *cardColumn = new QVBoxLayout(card);
        cardColumn->setContentsMargins(16, 12, 16, 12);
        cardColumn->setSpacing(8);
        auto *head = new QHBoxLayout;
        head->setSpacing(8);
        head->addWidget(attentionIconLabel(MaterialIcon("timer"), 18, attentionScheme().onSurfaceVariant, card));
        QLabel *delay = attentionLabel(escalationDelayText(step.afterSeconds), 14, QFont::DemiBold, card);
        delay->setObjectName(u"attention-step-delay"_qs);
        head->addWidget(delay);
        // A step that leaves the acknowledgement setting out is treated like one that does not
        // require it.
        if (step.requireAck.value_or(false))
            head->addWidget(attentionPill(u"ACK REQUIRED"_qs, QColor(0xFFF59E0B), card));
        head->addStretch(1);
        cardColumn->addLayout(head);
        QLabel *selector = attentionText(selectorDescription(step.recipientSelector), 13, QFont::Normal, card);
        selector->setObjectName(u"attention-step-selector"_qs);
        cardColumn->addWidget(selector);
        if (!step.channels.isEmpty())
            cardColumn->addWidget(new ChannelChips(step.channels, card));
        auto *cardSide = new QVBoxLayout;
        // The gap between two steps is a margin inside the row, not spacing between rows. The
        // row's height then includes those 12 pixels, and the rail's line runs through the gap to
        // the next circle without a break.
        cardSide->setContentsMargins(0, 0, 0, last ? 0 : 12);
        cardSide->addWidget(card);
        row->addLayout(cardSide, 1);
        column->addLayout(row);
    }
    column->addStretch(1);
    m_split->setDetail(content);
}

// ---- Recipients

RecipientsContent::RecipientsContent(std::shared_ptr<halvo_attention::HalvoAttentionClient> client,
                                     std::shared_ptr<halvo_pluggable_ui::UIContextNotifier> uiContext, QWidget *parent)
    : AttentionDirectoryView(u"attention-recipients"_qs, std::move(client),
                             [](HalvoAttentionClient &attention) { return attention.recipients().list(); }, parent)
    , m_uiContext(std::move(uiContext))
{
    auto *create = halvo_pluggable_ui::makeFilledButton(u"attention-add-recipient"_qs, MaterialIcon("person_add"),
                                                        u"Add Recipient"_qs, m_split);
    connect(create, &QPushButton::clicked, this, [this] { showCreateDialog(); });
    m_split->actions()->addWidget(create);
    reload();
}

HALVO_DIALOG_WAY({"attention-recipients-content-create", "attention-recipients", "attention-add-recipient"});
HALVO_SUBMISSION_WAY("New Recipient");
AttentionCreateDialog *RecipientsContent::showCreateDialog()
{
    const auto client = m_client;
    return openCreateDialog(this, u"New Recipient"_qs, buildRecipientSchema(), u"Create Recipient"_qs,
                            [client](Json output) { return createRecipient(client, std::move(output)); },
                            [client](Json output) { return recipientExists(client, std::move(output)); });
}

void RecipientsContent::select(const QString &id)
{
    auto found = findRecord(m_state.records, id);
    if (!found)
        return;
    m_state.selected = found;
    render();
    const Recipient &recipient = *found;
    m_split->openDetail(found->displayName);
    // The context is optional, and without it the selection stays within this view. With it, the
    // id goes out together with the type and display name; email addresses, push tokens and
    // webhook endpoints are not passed along.
    if (m_uiContext) {
        Json data{{"type", halvo_base::toStdString(halvo_attention::toJson(recipient.type))},
                  {"display_name", halvo_base::toStdString(recipient.displayName)}};
        m_uiContext->selectEntity(u"recipient"_qs, recipient.id, data);
    }
}

void RecipientsContent::render()
{
    m_split->setCount(halvo_base::listCountText(m_state.records.size(), u"recipient", u"recipients", !m_state.loading, m_state.error.has_value()));
    QPointer<RecipientsContent> self(this);
    renderDirectoryList<Recipient>(
        m_split, m_state, u"Failed to load recipients"_qs, [self] { if (self) self->reload(); },
        [self] {
            auto *create = halvo_pluggable_ui::makeFilledButton(u"attention-create-recipient"_qs,
                                                                MaterialIcon("person_add"), u"Add Recipient"_qs, nullptr);
            QObject::connect(create, &QPushButton::clicked, create, [self] { if (self) self->showCreateDialog(); });
            return new EmptyState(MaterialIcon("people"), u"No recipients"_qs,
                                  u"Add recipients to start routing attention items."_qs, create);
        },
        [self](const Recipient &recipient, bool selected) -> QWidget * {
            const QString id = recipient.id;
            auto *channels = new QWidget;
            auto *icons = new QHBoxLayout(channels);
            icons->setContentsMargins(0, 0, 0, 0);
            icons->setSpacing(4);
            const QColor grey(0xFF6B7280);
            // A missing list and an empty one mean the same here: no icon for that channel. A
            // recipient without any of the three gets an empty widget at the end of the row.
            const auto has = [](const std::optional<QStringList> &list) { return list && !list->isEmpty(); };
            if (has(recipient.emailAddresses))
                icons->addWidget(attentionIconLabel(MaterialIcon("mail_outline"), 16, grey, channels));
            if (has(recipient.pushTokens))
                icons->addWidget(attentionIconLabel(MaterialIcon("notifications_none"), 16, grey, channels));
            if (has(recipient.webhookEndpoints))
                icons->addWidget(attentionIconLabel(MaterialIcon("webhook"), 16, grey, channels));
            channels->setObjectName(u"attention-recipient-channels"_qs);
            // The circle's text is an icon glyph here, and the flag after it is true. The policy
            // rows and step circles, which show plain numbers, pass false.
            return new AttentionListRow(attentionCircle(halvo_pluggable_ui::materialIconText(recipientTypeIcon(recipient.type)),
                                                        true, 36, attentionScheme().primaryContainer,
                                                        attentionScheme().onPrimaryContainer, nullptr),
                                        recipient.displayName, halvo_attention::toJson(recipient.type), channels,
                                        selected, [self, id] { if (self) self->select(id); });
        });
    renderDetail();
}

void RecipientsContent::renderDetail()
{
    if (!m_state.selected) {
        m_split->setDetail(selectHint(u"Select a recipient"_qs,
                                      u"Choose a recipient to view their details and delivery channels."_qs));
        return;
    }
    const Recipient &recipient = *m_state.selected;
    QVBoxLayout *column = nullptr;
    QWidget *content = detailColumn(column);
    auto *head = new QHBoxLayout;
    head->setSpacing(16);
    head->addWidget(attentionCircle(halvo_pluggable_ui::materialIconText(recipientTypeIcon(recipient.type)), true, 56,
                                    attentionScheme().primaryContainer, attentionScheme().onPrimaryContainer, content));
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    names->addWidget(detailHeading(recipient.displayName, 22, content));
    names->addWidget(attentionLabel(halvo_attention::toJson(recipient.type), 12, QFont::Normal, content));
    head->addLayout(names, 1);
    column->addLayout(head);
    // Both helpers append to `column` in call order and capture by reference, so they are usable
    // only within this method, while the content is being built.
    const auto section = [&](const QString &title) {
        column->addSpacing(20);
        column->addWidget(attentionLabel(title, 15, QFont::DemiBold, content));
        column->addSpacing(8);
    };
    const auto row = [&](const QString &label, const QString &value) {
        auto *line = new QHBoxLayout;
        line->setSpacing(0);
        QLabel *name = attentionLabel(label, 13, QFont::Medium, content);
        // The fixed width lines the values up in one column across sections. Top alignment keeps
        // the label beside the first line when a value wraps.
        name->setFixedWidth(120);
        name->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        line->addWidget(name);
        line->addWidget(attentionText(value, 13, QFont::Normal, content), 1);
        column->addLayout(line);
        column->addSpacing(6);
    };
    section(u"General"_qs);
    row(u"ID"_qs, recipient.id);
    // The fallbacks for timezone and locale are for display only; the record itself keeps them
    // unset.
    row(u"Timezone"_qs, recipient.timezone.value_or(u"UTC"_qs));
    row(u"Locale"_qs, recipient.locale.value_or(u"en"_qs));
    // Each channel section appears only if it has at least one entry, so no heading stands over an
    // empty list.
    if (recipient.emailAddresses && !recipient.emailAddresses->isEmpty()) {
        section(u"Email Addresses"_qs);
        for (const QString &address : *recipient.emailAddresses)
            row(u"Email"_qs, address);
    }
    if (recipient.pushTokens && !recipient.pushTokens->isEmpty()) {
        section(u"Push Tokens"_qs);
        // Long tokens are cut to keep the row short. A token of exactly 20 characters is shown
        // whole; one of 21 is shown as its first 20 characters followed by three dots.
        for (const QString &token : *recipient.pushTokens)
            row(u"Token"_qs, token.size() > 20 ? token.left(20) + u"..."_qs : token);
    }
    if (recipient.webhookEndpoints && !recipient.webhookEndpoints->isEmpty()) {
        section(u"Webhook Endpoints"_qs);
        for (const QString &url : *recipient.webhookEndpoints)
            row(u"URL"_qs, url);
    }
    column->addSpacing(20);
    row(u"Created"_qs, attentionDetailTime(recipient.createdAt));
    row(u"Updated"_qs, attentionDetailTime(recipient.updatedAt));
    column->addStretch(1);
    m_split->setDetail(content);
}

// ---- Digests

DigestsContent::DigestsContent(std::shared_ptr<halvo_attention::HalvoAttentionClient> client, QWidget *parent)
    : AttentionDirectoryView(u"attention-digests"_qs, std::move(client),
                             [](HalvoAttentionClient &attention) { return attention.digests().list(); }, parent)
{
    // This view adds no create button and opens no create dialog; its records come from the list
    // call alone.
    reload();
}

void DigestsContent::select(const QString &id)
{
    auto found = findRecord(m_state.records, id);
    if (!found)
        return;
    m_state.selected = found;
    render();
    // The type text is used as it comes: "daily" gives "daily Digest" here and in the detail
    // heading, and "daily digest" in the row.
    m_split->openDetail(found->digestType + u" Digest"_qs);
}

void DigestsContent::render()
{
    m_split->setCount(halvo_base::listCountText(m_state.records.size(), u"digest", u"digests", !m_state.loading, m_state.error.has_value()));
    QPointer<DigestsContent> self(this);
    renderDirectoryList<Digest>(
        m_split, m_state, u"Failed to load digests"_qs, [self] { if (self) self->reload(); },
        [] {
            return new EmptyState(MaterialIcon("summarize"), u"No digests yet"_qs,
                                  u"Digests are generated based on your schedule."_qs);
        },
        [self](const Digest &digest, bool selected) -> QWidget * {
            const QString id = digest.id;
            // The clock icon and outline colour are the starting values and remain for each status
            // other than "sent" and "failed", including one this view does not know.
            MaterialIcon icon("schedule");
            QColor color = attentionScheme().outline;
            if (digest.status == u"sent") {
                icon = MaterialIcon("check_circle");
                color = QColor(0xFF10B981);
            } else if (digest.status == u"failed") {
                icon = MaterialIcon("error");
                color = QColor(0xFFEF4444);
            }
            QString subtitle = halvo_base::countText(digest.itemIds.size(), u"item", u"items");
            // The category is added in brackets after the item count, and only when the digest was
            // limited to one.
            if (digest.categoryFilter)
                subtitle += u" (%1)"_qs.arg(*digest.categoryFilter);
            QLabel *date = attentionLabel(digestShortDate(digest.scheduledFor), 12, QFont::Normal, nullptr);
            date->setObjectName(u"attention-digest-date"_qs);
            QLabel *statusIcon = attentionIconLabel(icon, 24, color, nullptr);
            statusIcon->setObjectName(u"attention-digest-icon"_qs);
            // The colour is also stored as a property of the label, where it can be read back
            // without examining the drawn icon.
            statusIcon->setProperty("iconColor", color);
            return new AttentionListRow(statusIcon, digest.digestType + u" digest"_qs, subtitle, date, selected,
                                        [self, id] { if (self) self->select(id); });
        });
    renderDetail();
}

void DigestsContent::renderDetail()
{
    if (!m_state.selected) {
        m_split->setDetail(selectHint(u"Select a digest"_qs, u"Choose a digest to view its contents."_qs));
        return;
    }
    const Digest &digest = *m_state.selected;
    QVBoxLayout *column = nullptr;
    QWidget *content = detailColumn(column);
    column->addWidget(detailHeading(digest.digestType + u" Digest"_qs, 22, content));
    column->addSpacing(12);
    auto *line = new QHBoxLayout;
    line->setSpacing(12);
    const DigestBadge badge = digestStatusBadge(digest.status);
    // fromRgba() keeps the alpha part of the badge colour. The QColor constructor that takes the
    // same kind of number ignores alpha and gives an opaque colour.
    line->addWidget(attentionPill(badge.text, QColor::fromRgba(badge.argb), content));
    QLabel *scheduled = attentionLabel(u"Scheduled: "_qs + attentionDetailTime(digest.scheduledFor), 13,
                                       QFont::Normal, content);
    scheduled->setObjectName(u"attention-digest-scheduled"_qs);
    line->addWidget(scheduled);
    // This depends on the sent time and not on the status, so the line appears whenever a time was
    // recorded.
    if (digest.sentAt) {
        QLabel *sent = attentionLabel(u"Sent: "_qs + attentionDetailTime(*digest.sentAt), 13, QFont::Normal, content);
        sent->setObjectName(u"attention-digest-sent"_qs);
        line->addWidget(sent);
    }
    line->addStretch(1);
    column->addLayout(line);
    column->addSpacing(12);
    QLabel *count = attentionLabel(halvo_base::countText(digest.itemIds.size(), u"item", u"items") + u" included"_qs, 14, QFont::Medium, content);
    count->setObjectName(u"attention-digest-count"_qs);
    column->addWidget(count);
    if (digest.summary) {
        column->addSpacing(12);
        column->addWidget(attentionText(*digest.summary, 14, QFont::Normal, content));
    }
    // The divider, the heading and the box belong together, so a digest that has not been rendered
    // shows none of them.
    if (digest.renderedContent) {
        column->addSpacing(16);
        column->addWidget(attentionDivider(Qt::Horizontal, content));
        column->addSpacing(16);
        column->addWidget(attentionLabel(u"Rendered Preview"_qs, 15, QFont::DemiBold, content));
        column->addSpacing(8);
        column->addWidget(borderedMono(*digest.renderedContent, content));
    }
    column->addSpacing(16);
    column->addWidget(attentionLabel(u"Item IDs"_qs, 15, QFont::DemiBold, content));
    column->addSpacing(8);
    // One line per id, in the order the digest holds them. The heading above stays even when there
    // are none.
    for (const QString &itemId : digest.itemIds)
        column->addWidget(attentionMonoText(itemId, 12, content));
    // The stretch takes up the spare height, so a short digest stays at the top of the pane. The
    // finished content is handed to the split view in one piece after that.
    column->addStretch(1);
    m_split->setDetail(content);
}

} // namespace attention_admin
