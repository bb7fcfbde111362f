/*
 * Turns a JSON schema into a column of input controls and hands their values out as one JSON
 * object. The constructor sets up the lasting button row and then calls rebuild(), which places
 * the generated fields above it and runs again whenever the schema or the initial data differ. The
 * values live in a FormState that each rebuild replaces. An edit travels from its valueChanged
 * signal through fieldChanged() to the change callback, while submit() saves, validates and then
 * starts either the guarded action or the plain callback. Output is read from saved values only,
 * so save() has to come before buildFormOutput().
 */
#include "halvo_smart_forms/views/smart_form.h"
#include "halvo_pluggable_ui/views/kit/state_marks.h"

#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/css_color.h"
#include "halvo_pluggable_ui/views/kit/submit_guard.h"
#include "halvo_pluggable_ui/views/shell/shell_style.h"
#include "halvo_smart_forms/schema/schema_parser.h"
#include "halvo_smart_forms/views/field_builder.h"
#include "halvo_smart_forms/views/form_controls.h"
#include "halvo_smart_forms/views/form_style.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace halvo_smart_forms {

using halvo_base::toStdString;

SmartForm::SmartForm(const Json &schema, const Json &initialData, SmartFormConfig config,
                     std::shared_ptr<platform::FileDialogs> fileDialogs, QWidget *parent)
    : QWidget(parent)
    , m_schema(schema)
    , m_formData(initialData.is_object() ? initialData : Json::object())
    , m_config(std::move(config))
    , m_fileDialogs(std::move(fileDialogs))
    , m_layout(new QVBoxLayout(this))
{
    setObjectName(u"smartForm"_qs);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_submitGap = new QWidget(this);
    m_submitGap->setFixedHeight(32);
    m_submit = new QPushButton(u"Submit"_qs, this);
    m_submit->setObjectName(u"smartFormSubmit"_qs);
    m_submit->setCursor(Qt::PointingHandCursor);
    styleFilledButton(m_submit);
    connect(m_submit, &QPushButton::clicked, this, &SmartForm::submit);
    m_layout->addWidget(m_submitGap);
    m_submitRow = new QHBoxLayout;
    m_submitRow->setContentsMargins(0, 0, 0, 0);
    m_submitRow->setSpacing(12);
    m_submitRow->addWidget(m_submit, 1);
    m_layout->addLayout(m_submitRow);
    m_layout->addStretch();
    // Needs m_submitGap and m_submit to exist already, as it uses both unchecked; only m_cancel
    // may still be null.
    setShowSubmitButton(false);
    rebuild();
}

void SmartForm::setShowSubmitButton(bool show)
{
    m_submitGap->setVisible(show);
    m_submit->setVisible(show);
    if (m_cancel)
        m_cancel->setVisible(show);
}

QPushButton *SmartForm::addCancelButton(const QString &label, std::function<void()> cancel)
{
    if (!m_cancel) {
        m_cancel = new QPushButton(this);
        m_cancel->setObjectName(u"smartFormCancel"_qs);
        m_cancel->setCursor(Qt::PointingHandCursor);
        styleOutlinedButton(m_cancel);
        // isVisibleTo(this) tells whether the submit button would show once the form itself does.
        // isVisible() would be false as long as the form is hidden, and the two buttons would then
        // disagree.
        m_cancel->setVisible(m_submit->isVisibleTo(this));
        m_submitRow->insertWidget(0, m_cancel, 1);
        // The connection is made once and looks up m_onCancel at the click, so a second call of
        // addCancelButton() replaces the action without making both run.
        connect(m_cancel, &QPushButton::clicked, this, [this] {
            if (m_onCancel)
                m_onCancel();
        });
    }
    m_cancel->setText(label);
    m_onCancel = std::move(cancel);
    return m_cancel;
}

void SmartForm::setSubmitLabel(const QString &label)
{
    m_submit->setText(label);
}

void SmartForm::setSchema(const Json &schema)
{
    // An equal schema keeps the present controls and with them what the user has entered, which a
    // rebuild would replace by the initial data.
    if (schema == m_schema)
        return;
    m_schema = schema;
    rebuild();
}

void SmartForm::setInitialData(const Json &initialData)
{
    const Json data = initialData.is_object() ? initialData : Json::object();
    // Compares with the last initial data, not with the current entries: passing the same data
    // again does not reset an edited form.
    if (data == m_formData)
        return;
    m_formData = data;
    rebuild();
}

void SmartForm::rebuild()
{
    if (m_content)
        halvo_pluggable_ui::retireWidget(m_content);
    // Deletion waits for the event loop, so a change callback that calls setSchema() or
    // setInitialData() does not destroy the FormState whose signal is still being delivered.
    if (m_form)
        m_form->deleteLater();
    m_form = new FormState(m_config.autovalidateMode, this);
    m_form->setMessageLanguage(m_config.messageLanguage);
    connect(m_form, &FormState::valueChanged, this, &SmartForm::fieldChanged);

    m_content = new QWidget(this);
    m_content->setObjectName(u"smartFormFields"_qs);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_schemaError = SchemaParser::schemaError(m_schema);
    m_fields = SchemaParser::parse(m_schema);
    // The error label goes above the fields; whatever parse() returned is still built below it.
    if (!m_schemaError.isEmpty()) {
        auto *error = makePlainLabel(u"This form cannot be shown. "_qs + m_schemaError, m_content);
        error->setObjectName(u"smartFormSchemaError"_qs);
        halvo_pluggable_ui::markAsFailureDisplay(error);
        error->setStyleSheet(u"color: %1;"_qs.arg(halvo_pluggable_ui::cssColor(formScheme().error)));
        column->addWidget(error);
    }
    const FieldContext context{*m_form, m_config, m_fileDialogs};
    for (const SchemaField &field : std::as_const(m_fields)) {
        // A key without initial data hands a null Json to the builder.
        const Json *initial = halvo_base::readField(m_formData, toStdString(field.key));
        column->addWidget(FieldBuilder::build(context, field, initial ? *initial : Json(), m_content));
        column->addSpacing(m_config.fieldSpacing);
    }
    // Index 0 keeps the fields above the gap, the button row and the stretch.
    m_layout->insertWidget(0, m_content);
}

FormControl *SmartForm::control(const QString &name) const
{
    if (!m_content)
        return nullptr;
    // Searches below m_content at any depth, so controls of an earlier build, which hung under
    // another widget, are not found.
    for (FormControl *control : m_content->findChildren<FormControl *>()) {
        if (control->name() == name)
            return control;
    }
    return nullptr;
}

// Walks the parsed fields and picks their saved values; a field without one is left out instead of
// written as null. A multilingual field collects the names key_language: with the languages de and
// en and only title_de saved as "Hallo", the output is {"title": {"de": "Hallo"}}.
Json SmartForm::buildFormOutput() const
{
    Json output = Json::object();
    if (!m_form)
        return output;
    const Json values = m_form->savedValues();
    for (const SchemaField &field : m_fields) {
        const std::string key = toStdString(field.key);
        if (!field.multilingual) {
            if (values.contains(key))
                output[key] = values.at(key);
            continue;
        }
        Json perLanguage = Json::object();
        for (const QString &language : m_config.languages) {
            const std::string name = toStdString(field.key + u'_' + language);
            if (values.contains(name))
                perLanguage[toStdString(language)] = values.at(name);
        }
        if (!perLanguage.empty())
            output[key] = perLanguage;
    }
    return output;
}

void SmartForm::fieldChanged()
{
    if (!m_onChanged)
        return;
    // Without this save the output would lack the change that caused the call.
    m_form->save();
    m_onChanged(buildFormOutput());
}

void SmartForm::setSubmitAction(std::function<QCoro::Task<void>(Json output)> action, const QString &busyLabel)
{
    m_action = std::move(action);
    // The guard is made and wired to the form and the button just once; a later call replaces the
    // action that the next submit() picks up.
    if (!m_guard) {
        m_guard = new halvo_pluggable_ui::SubmitGuard(this);
        m_guard->addControl(this);
        // The button says that the save is on its way, in the form's words
        // where the caller names none.
        const QString busy = !busyLabel.isEmpty() ? busyLabel
                             : m_config.messageLanguage == u"de" ? u"Speichern…"_qs
                                                                 : u"Saving…"_qs;
        m_guard->addButton(m_submit, busy);
    }
}

void SmartForm::submit()
{
    // submit() is public, so a call can arrive during a run without any press of the button.
    if (m_guard && m_guard->isBusy())
        return;
    m_form->save();
    if (!m_form->validateAndFocus())
        return;
    // A set action takes precedence, and m_onSubmit is then not called.
    if (m_action) {
        // The lambda owns copies of the action and the output, so a new action or a rebuild during
        // the run does not alter what is sent.
        m_guard->run([action = m_action, output = buildFormOutput()] { return action(output); });
        return;
    }
    if (m_onSubmit)
        m_onSubmit(buildFormOutput());
}

} // namespace halvo_smart_forms
