#pragma once

#include "halvo_base/json/json_reader.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace YAML {
class Node;
}

namespace halvo_ai_kavra_app {

// One section of a structured question, read from the "sections" list of a
// message's YAML front matter.
class Section
{
public:
    virtual ~Section() = default;

    // Whether the section takes an answer.
    virtual bool takesInput() const { return false; }
    // The field the answer goes under; none for sections without input and
    // for an empty field name.
    virtual std::optional<QString> responseField() const { return std::nullopt; }
    virtual bool isOptional() const { return false; }

    // The section record for one YAML map, by its "type".
    static std::shared_ptr<const Section> fromYaml(const YAML::Node &map);
};

using Sections = QList<std::shared_ptr<const Section>>;

class MarkdownSection final : public Section
{
public:
    QString content;
};

// The sections that take an answer under a field.
class InputSection : public Section
{
public:
    QString field;
    std::optional<QString> label;

    bool takesInput() const override { return true; }
    std::optional<QString> responseField() const override;
};

class ChoiceSection : public InputSection
{
public:
    QStringList options;
    bool optional = false;

    bool isOptional() const override { return optional; }
};

class MultiChoiceSection final : public ChoiceSection
{
};

class FreeTextSection final : public InputSection
{
public:
    std::optional<QString> placeholder;
    int minLines = 1;
    int maxLines = 4;
    bool optional = false;

    bool isOptional() const override { return optional; }
};

class ConfirmSection final : public InputSection
{
public:
    QString confirmLabel = QStringLiteral("OK");
    QString denyLabel = QStringLiteral("Abbrechen");
};

class FormSection final : public InputSection
{
public:
    std::optional<QString> form;
    std::optional<QString> formVersion;
    // An inline schema, converted into plain maps and lists.
    std::optional<halvo_base::Json> schema;
};

// A section whose type this client does not know; shown, never answered.
class UnknownSection final : public Section
{
public:
    QString type;
    // The whole section, converted into plain maps and lists.
    halvo_base::Json map;
};

// A message text parsed into its markdown body and the sections of its front
// matter. Malformed front matter never fails: it leaves the text as body.
class Question
{
public:
    static Question parse(const QString &text);

    const Sections &sections() const { return m_sections; }
    const QString &body() const { return m_body; }
    const std::optional<QString> &formVersion() const { return m_formVersion; }
    Sections inputSections() const;

private:
    Sections m_sections;
    QString m_body;
    std::optional<QString> m_formVersion;
};

// The answers of a question at the moment it was submitted.
struct QuestionSubmission
{
    halvo_base::Json responseFields = halvo_base::Json::object();
    std::optional<QString> formVersion;
};

} // namespace halvo_ai_kavra_app
