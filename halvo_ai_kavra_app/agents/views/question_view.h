#pragma once

#include "halvo_ai_kavra_app/agents/models/question.h"

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace halvo_pluggable_ui {
class ProgressRing;
}

namespace halvo_ai_kavra_app {

class SectionResponseController;

// Loads a form schema kept on a machine by its slug; fails with the reason.
using FormSchemaFetcher = std::function<QCoro::Task<halvo_base::Json>(QString slug)>;

// Carries one schema fetcher to every widget inside it.
class FormSchemaFetcherScope final : public QWidget
{
    Q_OBJECT
public:
    explicit FormSchemaFetcherScope(FormSchemaFetcher fetcher, QWidget *parent = nullptr);

    const FormSchemaFetcher &fetcher() const { return m_fetcher; }
    // The fetcher of the nearest scope around `widget`, or none.
    static FormSchemaFetcher of(const QWidget *widget);

private:
    FormSchemaFetcher m_fetcher;
};

// A form section: an inline schema, else the one its slug names, loaded
// once; a schema-driven form whose every change is the answer.
class FormSectionBlock final : public QWidget
{
    Q_OBJECT
public:
    // `parent` must already stand inside the scope that carries the fetcher.
    FormSectionBlock(std::shared_ptr<const FormSection> section, SectionResponseController *responses,
                     QWidget *parent);

    // The error shown in place of the form, empty while there is none.
    QString error() const { return m_error; }
    bool hasForm() const { return m_form != nullptr; }

private:
    QCoro::Task<void> fetch(FormSchemaFetcher fetcher, QString slug);
    void showSchema(const halvo_base::Json &schema);
    void showError(const QString &error);

    std::shared_ptr<const FormSection> m_section;
    QPointer<SectionResponseController> m_responses;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_spinner = nullptr;
    QWidget *m_form = nullptr;
    QString m_error;
};

// One structured question: its markdown body, a view per section and, when
// it takes answers and a submit function is given, the submit button, enabled
// while the answers are complete and nothing is being sent.
class QuestionView final : public QWidget
{
    Q_OBJECT
public:
    using OnSubmit = std::function<QCoro::Task<void>(QuestionSubmission)>;

    QuestionView(const QString &markdown, FormSchemaFetcher fetcher, OnSubmit onSubmit, QString submitLabel,
                 QWidget *parent = nullptr);
    ~QuestionView() override;

    // Parses the new text; the answers stay under the fields that remain.
    void setMarkdown(const QString &markdown);

    const Question &question() const { return m_question; }
    SectionResponseController *responses() const { return m_responses; }
    // Null when the question shows no submit button.
    QPushButton *submitButton() const { return m_submit; }
    QString errorText() const;

private:
    void rebuild();
    void refreshSubmit();
    QCoro::Task<void> submit();

    Question m_question;
    FormSchemaFetcher m_fetcher;
    OnSubmit m_onSubmit;
    QString m_submitLabel;
    SectionResponseController *m_responses = nullptr;
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_content = nullptr;
    QPushButton *m_submit = nullptr;
    halvo_pluggable_ui::ProgressRing *m_submitRing = nullptr;
    QLabel *m_error = nullptr;
    bool m_submitting = false;
};

} // namespace halvo_ai_kavra_app
