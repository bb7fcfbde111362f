#pragma once

#include "halvo_smart_forms/schema/schema_field.h"
#include "halvo_smart_forms/state/form_state.h"

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QHBoxLayout;
class QVBoxLayout;

namespace halvo_pluggable_ui {
class SubmitGuard;
}

namespace platform {
class FileDialogs;
}

namespace halvo_smart_forms {

class FormControl;

// A form built from a schema: one control per property, in schema order. It
// hands the entered values to its caller as one flat map, on every change and
// on submit: one entry per top-level property, a map by language for
// multilingual ones; object properties and arrays without choices give none.
class SmartForm : public QWidget
{
    Q_OBJECT
public:
    using Callback = std::function<void(const Json &output)>;

    SmartForm(const Json &schema, const Json &initialData, SmartFormConfig config,
              std::shared_ptr<platform::FileDialogs> fileDialogs, QWidget *parent = nullptr);

    // Called after every change of a field; an empty callback is none.
    void setOnChanged(Callback onChanged) { m_onChanged = std::move(onChanged); }
    // Called on submit when every field is valid; an empty callback (while
    // the caller saves) makes the button only validate.
    void setOnSubmit(Callback onSubmit) { m_onSubmit = std::move(onSubmit); }
    // The request a valid submit sends, through the form's submit guard: one
    // per press; the form is disabled while it runs (the button showing
    // `busyLabel`, or "Saving…" in the form's language) and comes back as it
    // was when it fails.
    void setSubmitAction(std::function<QCoro::Task<void>(Json output)> action, const QString &busyLabel = {});
    halvo_pluggable_ui::SubmitGuard *submitGuard() const { return m_guard; }
    void setShowSubmitButton(bool show);
    void setSubmitLabel(const QString &label);
    // A button beside the submit button, before it, that runs `cancel` (a
    // dialog's reject()); shown with the submit button. A second call
    // replaces its label and action.
    QPushButton *addCancelButton(const QString &label, std::function<void()> cancel);
    // A changed schema builds the controls again; a changed initial data too.
    void setSchema(const Json &schema);
    void setInitialData(const Json &initialData);

    const QList<SchemaField> &fields() const { return m_fields; }
    FormState *formState() const { return m_form; }
    // The control registered under a name, or null.
    FormControl *control(const QString &name) const;
    QPushButton *submitButton() const { return m_submit; }
    // Why the schema could not be shown, empty when it could.
    QString schemaError() const { return m_schemaError; }

    // The current output: the saved values in schema order.
    Json buildFormOutput() const;
    // Validates every field, focuses the first failing one, and hands the
    // output to the submit callback when all pass.
    void submit();

private:
    void rebuild();
    void fieldChanged();

    Json m_schema;
    Json m_formData;
    SmartFormConfig m_config;
    std::shared_ptr<platform::FileDialogs> m_fileDialogs;
    QList<SchemaField> m_fields;
    QString m_schemaError;
    Callback m_onChanged;
    Callback m_onSubmit;
    std::function<QCoro::Task<void>(Json output)> m_action;
    halvo_pluggable_ui::SubmitGuard *m_guard = nullptr;
    QPointer<FormState> m_form;
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_content = nullptr;
    QPushButton *m_submit = nullptr;
    QWidget *m_submitGap = nullptr;
    QHBoxLayout *m_submitRow = nullptr;
    QPushButton *m_cancel = nullptr;
    std::function<void()> m_onCancel;
};

} // namespace halvo_smart_forms
