/*
 * Turns a question written as markdown into widgets and hands the collected answers to a callback.
 * QuestionView parses the text, rebuild() makes a widget for each section through sectionView, and
 * the input widgets write into one shared SectionResponseController under their section's field
 * name. The controller's changed signal runs the other way: it re-marks the choice and confirm
 * widgets and re-evaluates the submit button. Form sections find their schema loader by walking up
 * the parent chain, so they must be created under a FormSchemaFetcherScope. Both coroutines may
 * outlive their widget and therefore check a QPointer to it before they show a result.
 */
#include "halvo_ai_kavra_app/agents/views/question_view.h"
#include "halvo_pluggable_ui/views/kit/screen_language.h"
#include "halvo_log/services/error_reporter.h"

#include "halvo_ai_kavra_app/agents/state/section_response_controller.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_log/models/caught_error.h"
#include "halvo_pluggable_ui/views/chat/question_fields.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/markdown_view.h"
#include "halvo_pluggable_ui/views/kit/progress_ring.h"
#include "halvo_pluggable_ui/views/shell/shell_style.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_smart_forms/views/smart_form.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace halvo_ai_kavra_app {

using halvo_base::Json;
using halvo_pluggable_ui::FieldOption;
using halvo_pluggable_ui::MaterialIcon;

namespace {

// Also used for the background and border of the form error box, so a change here shows in both
// places.
const QColor kDenyTint(0xFF, 0xEB, 0xEE);
const QColor kConfirmTint(0x66, 0xBB, 0x6A);
const QColor kErrorBoxText(0xB7, 0x1C, 0x1C);
const QColor kUnknownBackground(0xFF, 0xF8, 0xE1);
const QColor kUnknownBorder(0xFF, 0xA0, 0x00);

// Keeps the order of the texts, so index i in the field is index i in the section's options. The
// callbacks below rely on that when they turn an index back into a text.
QList<FieldOption> fieldOptions(const QStringList &options)
{
    QList<FieldOption> out;
    for (const QString &option : options)
        out.append(FieldOption{option, option, std::nullopt});
    return out;
}

// The label line above an answer view: the label and " (optional)" or " *";
// without a label text only the answer view.
QWidget *labeled(const std::optional<QString> &label, bool optional, QWidget *answer, QWidget *parent)
{
    // An empty label counts as no label, so the optional mark or star is dropped with it.
    if (!label || label->isEmpty()) {
        // Callers pass an answer widget without a parent; it gets its owner here or, with a label,
        // from the box further down.
        answer->setParent(parent);
        return answer;
    }
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // A label "Name" becomes "Name (optional)" or "Name *". Confirm and form sections pass false
    // for optional, so their titles end in the star.
    auto *title = new QLabel(*label + (optional ? u" (optional)"_qs : u" *"_qs), box);
    title->setObjectName(u"sectionLabel"_qs);
    title->setWordWrap(true);
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 1.1);
    font.setWeight(QFont::Medium);
    title->setFont(font);
    column->addWidget(title);
    answer->setParent(box);
    column->addWidget(answer);
    return box;
}

// A box with a tinted background, a border and corner radius 4.
QFrame *tintedBox(const QString &objectName, const QColor &background, const QColor &border, QWidget *parent)
{
    auto *box = new QFrame(parent);
    box->setObjectName(objectName);
    // The selector names this one object because QLabel is itself a QFrame: a bare QFrame rule
    // would draw the border around the labels inside the box too.
    box->setStyleSheet(u"QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 4px; }"_qs.arg(
        objectName, background.name(), border.name()));
    return box;
}

// The answer is stored as the option's text, not as its index, so it still finds its option when a
// new version of the question lists the options in another order.
QWidget *choiceView(const std::shared_ptr<const ChoiceSection> &section, SectionResponseController *responses,
                    QWidget *parent)
{
    const QString field = section->field;
    // Works out the marked index from the stored answer. No answer, an answer that is not a string
    // and a text that is no longer among the options all give no selection.
    auto selectedIndex = [section, responses, field]() -> std::optional<int> {
        const std::optional<Json> answer = responses->value(field);
        if (!answer || !answer->is_string())
            return std::nullopt;
        const qsizetype index = section->options.indexOf(halvo_base::toQString(answer->get<std::string>()));
        return index < 0 ? std::nullopt : std::optional<int>(int(index));
    };
    // Starts from the stored answer, since setMarkdown builds new widgets while the controller
    // keeps its values.
    auto *view = new halvo_pluggable_ui::SingleSelectField(
        fieldOptions(section->options), selectedIndex(),
        [section, responses, field](int index) {
            // An index outside the options writes nothing and leaves the stored answer as it is.
            if (index >= 0 && index < section->options.size())
                responses->set(field, Json(halvo_base::toStdString(section->options.at(index))));
        },
        false, parent);
    view->setObjectName(u"choiceSection"_qs);
    // The view is the context object, so the connection ends when rebuild() deletes the view. The
    // controller lives on, and without that the lambda would reach a deleted widget.
    QObject::connect(responses, &SectionResponseController::changed, view,
                     [view, selectedIndex] { view->setSelectedIndex(selectedIndex()); });
    return view;
}

// Works like choiceView, but the answer is an array of option texts.
QWidget *multiChoiceView(const std::shared_ptr<const MultiChoiceSection> &section,
                         SectionResponseController *responses, QWidget *parent)
{
    const QString field = section->field;
    // Collects the indexes of the options found in the stored array. With options A, B, C and the
    // answer ["C", "X"] the result is {2}; entries that match no option are passed over.
    auto selected = [section, responses, field] {
        QSet<int> out;
        const std::optional<Json> answer = responses->value(field);
        if (!answer || !answer->is_array())
            return out;
        for (int i = 0; i < section->options.size(); ++i) {
            const std::string option = halvo_base::toStdString(section->options.at(i));
            if (std::find(answer->begin(), answer->end(), Json(option)) != answer->end())
                out.insert(i);
        }
        return out;
    };
    auto *view = new halvo_pluggable_ui::MultiSelectField(
        fieldOptions(section->options), selected(),
        [section, responses, field](QSet<int> chosen) {
            // A QSet has no fixed order, so the indexes are sorted to store the texts in the order
            // of the options: a choice of {2, 0} from A, B, C is stored as ["A", "C"].
            QList<int> order(chosen.begin(), chosen.end());
            std::sort(order.begin(), order.end());
            Json list = Json::array();
            for (int index : order) {
                if (index >= 0 && index < section->options.size())
                    list.push_back(halvo_base::toStdString(section->options.at(index)));
            }
            // When the last choice is taken away this stores an empty array, unlike free text,
            // which passes no value at all.
            responses->set(field, list);
        },
        false, parent);
    view->setObjectName(u"multiChoiceSection"_qs);
    QObject::connect(responses, &SectionResponseController::changed, view,
                     [view, selected] { view->setSelected(selected()); });
    return view;
}

// Reads the stored answer once at creation and does not listen to changed. Typing flows to the
// controller but is not written back into the field, so the text under the cursor is not replaced.
QWidget *freeTextView(const std::shared_ptr<const FreeTextSection> &section, SectionResponseController *responses,
                      QWidget *parent)
{
    const QString field = section->field;
    auto *view = new halvo_pluggable_ui::FreeTextInputField(
        section->placeholder.value_or(QString()), section->minLines, section->maxLines, true,
        [responses, field](const QString &text) {
            // An emptied field passes nullopt instead of an empty string, so it does not count as
            // an answer with empty text.
            if (text.isEmpty())
                responses->set(field, std::nullopt);
            else
                responses->set(field, Json(halvo_base::toStdString(text)));
        },
        parent);
    view->setObjectName(u"freeTextSection"_qs);
    // Puts back the text that was stored before a rebuild; an answer of another type leaves the
    // field empty.
    if (const std::optional<Json> answer = responses->value(field); answer && answer->is_string())
        view->setText(halvo_base::toQString(answer->get<std::string>()));
    return view;
}

// Knows three states: true, false and not yet answered. The buttons hold no state of their own;
// the stored value decides which one is tinted.
QWidget *confirmView(const std::shared_ptr<const ConfirmSection> &section, SectionResponseController *responses,
                     QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(u"confirmSection"_qs);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto *deny = new QPushButton(section->denyLabel, row);
    deny->setObjectName(u"denyButton"_qs);
    auto *confirm = new QPushButton(section->confirmLabel, row);
    confirm->setObjectName(u"confirmButton"_qs);
    confirm->setDefault(true);
    layout->addWidget(deny, 1);
    layout->addWidget(confirm, 1);
    const QString field = section->field;
    auto tint = [deny, confirm, responses, field] {
        const std::optional<Json> answer = responses->value(field);
        // Both tests ask for a boolean first, so a missing answer or one of another type leaves
        // both buttons without a tint instead of showing a denial.
        const bool confirmed = answer && answer->is_boolean() && answer->get<bool>();
        const bool denied = answer && answer->is_boolean() && !answer->get<bool>();
        deny->setStyleSheet(denied ? u"QPushButton { background: %1; }"_qs.arg(kDenyTint.name()) : QString());
        confirm->setStyleSheet(confirmed ? u"QPushButton { background: %1; }"_qs.arg(kConfirmTint.name())
                                         : QString());
    };
    // A click just stores the value. The tint follows through the changed signal connected below,
    // which also covers changes made from elsewhere.
    QObject::connect(deny, &QPushButton::clicked, row, [responses, field] { responses->set(field, Json(false)); });
    QObject::connect(confirm, &QPushButton::clicked, row, [responses, field] { responses->set(field, Json(true)); });
    QObject::connect(responses, &SectionResponseController::changed, row, tint);
    // Shows an answer that was stored before this row existed, for which no signal will come.
    tint();
    return row;
}

// Shows the type and the raw data of a section with no view of its own, so its content stays
// readable and can be copied.
QWidget *unknownView(const std::shared_ptr<const UnknownSection> &section, QWidget *parent)
{
    QFrame *box = tintedBox(u"unknownSection"_qs, kUnknownBackground, kUnknownBorder, parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(10, 8, 10, 8);
    auto *title = new QLabel(u"Unbekannter Section-Type: "_qs + section->type, box);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    title->setWordWrap(true);
    column->addWidget(title);
    // Indented by two spaces per level, one member to a line.
    auto *raw = new QLabel(halvo_base::toQString(section->map.dump(2)), box);
    raw->setObjectName(u"unknownSectionMap"_qs);
    raw->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    raw->setWordWrap(true);
    // The data may hold characters that look like markup; as plain text they are shown as written.
    raw->setTextFormat(Qt::PlainText);
    column->addWidget(raw);
    return box;
}

// Picks the view by the section's runtime type. Answer widgets are made without a parent because
// labeled() gives them one, while a form block needs the real parent in its constructor to find
// the schema loader.
QWidget *sectionView(const std::shared_ptr<const Section> &section, SectionResponseController *responses,
                     QWidget *parent)
{
    if (auto markdown = std::dynamic_pointer_cast<const MarkdownSection>(section)) {
        auto *view = new halvo_pluggable_ui::MarkdownView(markdown->content, parent);
        view->setObjectName(u"markdownSection"_qs);
        return view;
    }
    if (auto multi = std::dynamic_pointer_cast<const MultiChoiceSection>(section))
        return labeled(multi->label, multi->optional, multiChoiceView(multi, responses, nullptr), parent);
    if (auto choice = std::dynamic_pointer_cast<const ChoiceSection>(section))
        return labeled(choice->label, choice->optional, choiceView(choice, responses, nullptr), parent);
    if (auto freeText = std::dynamic_pointer_cast<const FreeTextSection>(section))
        return labeled(freeText->label, freeText->optional, freeTextView(freeText, responses, nullptr), parent);
    if (auto confirm = std::dynamic_pointer_cast<const ConfirmSection>(section))
        return labeled(confirm->label, false, confirmView(confirm, responses, nullptr), parent);
    // No labeled() here: the block titles itself, since its title belongs to either the form or
    // the error box.
    if (auto form = std::dynamic_pointer_cast<const FormSection>(section))
        return new FormSectionBlock(form, responses, parent);
    if (auto unknown = std::dynamic_pointer_cast<const UnknownSection>(section))
        return unknownView(unknown, parent);
    // A type that matches none of the cases gives an empty widget, so rebuild() can add the result
    // without a null test.
    return new QWidget(parent);
}

} // namespace

FormSchemaFetcherScope::FormSchemaFetcherScope(FormSchemaFetcher fetcher, QWidget *parent)
    : QWidget(parent)
    , m_fetcher(std::move(fetcher))
{
}

// Starts at the widget itself and moves outward, so the innermost of several nested scopes wins.
FormSchemaFetcher FormSchemaFetcherScope::of(const QWidget *widget)
{
    for (const QWidget *at = widget; at; at = at->parentWidget()) {
        if (const auto *scope = qobject_cast<const FormSchemaFetcherScope *>(at))
            return scope->fetcher();
    }
    // An empty function, which callers must test before they call it.
    return {};
}

// Takes the schema from the first source that has one: a non-empty inline schema, then the slug
// through the fetcher in scope. If neither works out, the reason is shown in place of the form.
FormSectionBlock::FormSectionBlock(std::shared_ptr<const FormSection> section, SectionResponseController *responses,
                                   QWidget *parent)
    : QWidget(parent)
    , m_section(std::move(section))
    , m_responses(responses)
{
    setObjectName(u"formSection"_qs);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(6);
    // An empty inline schema counts as none, so the slug still gets its turn.
    if (m_section->schema && !m_section->schema->empty()) {
        showSchema(*m_section->schema);
        return;
    }
    const QString slug = m_section->form.value_or(QString());
    if (slug.isEmpty()) {
        showError(u"form section has neither inline schema nor slug"_qs);
        return;
    }
    // The lookup returns a copy, which is moved into the coroutine; the loading does not depend on
    // the scope widget staying alive.
    FormSchemaFetcher fetcher = FormSchemaFetcherScope::of(parent);
    if (!fetcher) {
        showError(u"no FormSchemaFetcher in scope — host did not register one"_qs);
        return;
    }
    // The spinner has to stand before fetch() starts. A QCoro task runs at once up to its first
    // suspension, so a loader that answers immediately already expects to remove it.
    m_spinner = new halvo_pluggable_ui::ProgressRing(24, 2.5, this);
    m_column->addWidget(m_spinner, 0, Qt::AlignHCenter);
    halvo_log::runDetached(fetch(std::move(fetcher), slug));
}

// Fetcher and slug are taken by value, so they live in the coroutine's frame after the constructor
// has returned.
QCoro::Task<void> FormSectionBlock::fetch(FormSchemaFetcher fetcher, QString slug)
{
    QPointer self(this);
    std::optional<Json> schema;
    QString error;
    try {
        schema = co_await fetcher(slug);
    } catch (...) {
        error = halvo_log::reportedFailure(
            u"agents.form_schema"_qs,
            halvo_pluggable_ui::inScreenLanguage(this, u"Das Formular konnte nicht geladen werden."_qs,
                                                 u"The form could not be loaded."_qs),
            halvo_pluggable_ui::screenLanguage(this));
    }
    // setMarkdown can delete this block while the schema is loading; the result is then dropped.
    if (!self)
        co_return;
    if (schema)
        showSchema(*schema);
    else
        showError(error);
}

// Serves both the inline schema during construction and the loaded one later.
void FormSectionBlock::showSchema(const Json &schema)
{
    // Null for an inline schema, where the delete does nothing.
    delete m_spinner;
    m_spinner = nullptr;
    // The form's own texts speak the language of the page it is on.
    halvo_smart_forms::SmartFormConfig config = halvo_smart_forms::SmartFormConfig::standard();
    // English gives "en"; any other screen language falls back to "de".
    config.messageLanguage =
        halvo_pluggable_ui::screenLanguage(this) == platform::Language::english ? u"en"_qs : u"de"_qs;
    auto *answer = new halvo_smart_forms::SmartForm(schema, Json::object(), std::move(config), nullptr);
    answer->setObjectName(u"sectionSmartForm"_qs);
    // The question has one submit button for all its sections, so the form hides its own.
    answer->setShowSubmitButton(false);
    const QString field = m_section->field;
    // The callback holds a guarded pointer, so a change reported after the controller is gone is
    // ignored.
    QPointer<SectionResponseController> responses = m_responses;
    answer->setOnChanged([responses, field](const Json &output) {
        if (responses)
            responses->set(field, output);
    });
    m_form = labeled(m_section->label, false, answer, this);
    m_column->addWidget(m_form);
}

// Keeps the text for error() and puts it in a tinted box where the form would be. hasForm() stays
// false.
void FormSectionBlock::showError(const QString &error)
{
    delete m_spinner;
    m_spinner = nullptr;
    m_error = error;
    // Without a label the slug stands in: the slug "intake" gives "Form (intake)", to which
    // labeled() adds the star.
    const QString title = m_section->label && !m_section->label->isEmpty()
        ? *m_section->label
        : u"Form (%1)"_qs.arg(m_section->form.value_or(QString()));
    QFrame *box = tintedBox(u"formSectionError"_qs, kDenyTint, kDenyTint, nullptr);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(10, 8, 10, 8);
    auto *text = new QLabel(error, box);
    text->setObjectName(u"formSectionErrorText"_qs);
    text->setWordWrap(true);
    // Error texts can contain angle brackets, which rich text detection could swallow.
    text->setTextFormat(Qt::PlainText);
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText, kErrorBoxText);
    text->setPalette(palette);
    column->addWidget(text);
    m_column->addWidget(labeled(title, false, box, this));
}

// The controller is created once and outlives each rebuild, which is how answers survive a new
// text. It must exist before rebuild(), because the section views read from it.
QuestionView::QuestionView(const QString &markdown, FormSchemaFetcher fetcher, OnSubmit onSubmit, QString submitLabel,
                           QWidget *parent)
    : QWidget(parent)
    , m_question(Question::parse(markdown))
    , m_fetcher(std::move(fetcher))
    , m_onSubmit(std::move(onSubmit))
    , m_submitLabel(std::move(submitLabel))
    , m_responses(new SectionResponseController(this))
{
    setObjectName(u"questionView"_qs);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    connect(m_responses, &SectionResponseController::changed, this, &QuestionView::refreshSubmit);
    rebuild();
}

QuestionView::~QuestionView() = default;

// Also works while an answer is being sent. m_submitting stays set, so the new button starts
// disabled with its ring showing until submit() ends and refreshes it.
void QuestionView::setMarkdown(const QString &markdown)
{
    m_question = Question::parse(markdown);
    rebuild();
}

QString QuestionView::errorText() const
{
    // The label keeps its last text while hidden, so visibility decides. isHidden() asks about
    // this label alone and also works before the window is shown.
    return m_error && !m_error->isHidden() ? m_error->text() : QString();
}

// Throws away all widgets of the question and builds them again from m_question; nothing is
// carried over but the controller's values.
void QuestionView::rebuild()
{
    // Takes the button, ring and error label with it as children. Their pointers are cleared
    // before the sections are built, so a changed signal in between finds no button and
    // refreshSubmit() returns.
    delete m_content;
    m_submit = nullptr;
    m_submitRing = nullptr;
    m_error = nullptr;
    // The root of all section views, so that a form section finds the fetcher above it.
    auto *scope = new FormSchemaFetcherScope(m_fetcher, this);
    m_content = scope;
    auto *column = new QVBoxLayout(scope);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    if (!m_question.body().trimmed().isEmpty()) {
        auto *body = new halvo_pluggable_ui::MarkdownView(m_question.body(), scope);
        body->setObjectName(u"questionBody"_qs);
        column->addWidget(body);
    }
    for (const auto &section : m_question.sections())
        column->addWidget(sectionView(section, m_responses, scope));
    // With nothing to answer or nobody to send to, the button, ring and error label stay null; the
    // methods below allow for that.
    if (!m_question.inputSections().isEmpty() && m_onSubmit) {
        auto *row = new QHBoxLayout;
        row->addStretch(1);
        m_submitRing = new halvo_pluggable_ui::ProgressRing(18, 2.0, scope);
        m_submitRing->hide();
        row->addWidget(m_submitRing);
        m_submit = halvo_pluggable_ui::makeFilledButton(u"questionSubmit"_qs, MaterialIcon("send"), m_submitLabel, scope);
        row->addWidget(m_submit);
        column->addLayout(row);
        connect(m_submit, &QPushButton::clicked, this, [this] { halvo_log::runDetached(submit()); });
        m_error = new QLabel(scope);
        m_error->setObjectName(u"questionError"_qs);
        m_error->setWordWrap(true);
        m_error->setTextFormat(Qt::PlainText);
        QPalette palette = m_error->palette();
        palette.setColor(QPalette::WindowText, halvo_pluggable_ui::shellScheme().error);
        m_error->setPalette(palette);
        m_error->hide();
        column->addWidget(m_error);
    }
    m_layout->addWidget(scope);
    // Kept answers may already be complete, in which case the new button is enabled from the
    // start.
    refreshSubmit();
}

void QuestionView::refreshSubmit()
{
    if (!m_submit)
        return;
    // Completeness is judged against the current sections, so a new text can disable the button
    // without any change to the answers.
    m_submit->setEnabled(!m_submitting && m_responses->isCompleteFor(m_question.sections()));
    m_submitRing->setVisible(m_submitting);
}

// Sends the answers once and shows a failure under the button. The answers stay in place
// afterwards, so the same question can be sent again.
QCoro::Task<void> QuestionView::submit()
{
    // Repeats the button's conditions, so a second call during a running one ends here.
    if (!m_onSubmit || m_submitting || !m_responses->isCompleteFor(m_question.sections()))
        co_return;
    QPointer self(this);
    m_submitting = true;
    if (m_error)
        m_error->hide();
    refreshSubmit();
    QuestionSubmission submission{m_responses->values(), m_question.formVersion()};
    // A local copy keeps the callable, and whatever a coroutine lambda captured in it, alive until
    // the wait is over, even if the view is deleted meanwhile.
    const OnSubmit onSubmit = m_onSubmit;
    // Stays empty on success; the test after the wait depends on that.
    QString failure;
    try {
        co_await onSubmit(std::move(submission));
    } catch (...) {
        failure = halvo_log::reportedFailure(u"agents.question"_qs);
    }
    if (!self)
        co_return;
    m_submitting = false;
    // The label can be null here although it existed at the start: setMarkdown may have switched
    // to a question without inputs during the wait.
    if (!failure.isEmpty() && m_error) {
        m_error->setText(failure);
        m_error->show();
    }
    refreshSubmit();
}

} // namespace halvo_ai_kavra_app
