#include "halvo_ai_kavra_app/agents/models/question.h"

#include "halvo_base/text/yaml_document.h"
#include "halvo_base/text/yaml_scalars.h"

#include <QRegularExpression>
#include <yaml-cpp/yaml.h>

namespace halvo_ai_kavra_app {

using halvo_base::Json;

namespace {

const QString kFrontMatterOpen = QStringLiteral("---\n");
const QString kFrontMatterClose = QStringLiteral("\n---");

QString scalarText(const YAML::Node &node)
{
    return QString::fromStdString(node.Scalar());
}

// A plain (untagged, unquoted) scalar: only these can be numbers, booleans
// or null. yaml-cpp marks them with the non-specific tag "?".
bool isPlain(const YAML::Node &node)
{
    // A key that is not there gives an invalid node, which throws when asked
    // for its type.
    return node.IsDefined() && node.IsScalar() && node.Tag() == "?";
}

bool isNull(const YAML::Node &node)
{
    return !node.IsDefined() || node.IsNull();
}

std::optional<bool> plainBool(const YAML::Node &node)
{
    if (!isPlain(node))
        return std::nullopt;
    return halvo_base::yamlCoreBool(scalarText(node));
}

std::optional<qint64> plainInt(const YAML::Node &node)
{
    if (!isPlain(node))
        return std::nullopt;
    return halvo_base::yamlCoreInt(scalarText(node));
}

std::optional<double> plainReal(const YAML::Node &node)
{
    if (!isPlain(node))
        return std::nullopt;
    return halvo_base::yamlCoreReal(scalarText(node));
}

QString textForm(const YAML::Node &node);

// Lists and maps as text, the way they read in a message: "[a, b]", "{k: v}".
QString collectionText(const YAML::Node &node)
{
    QStringList parts;
    if (node.IsSequence()) {
        for (const auto &element : node)
            parts.append(textForm(element));
        return u'[' + parts.join(u", "_qs) + u']';
    }
    for (const auto &entry : node)
        parts.append(textForm(entry.first) + u": "_qs + textForm(entry.second));
    return u'{' + parts.join(u", "_qs) + u'}';
}

QString textForm(const YAML::Node &node)
{
    if (isNull(node))
        return u"null"_qs;
    if (node.IsScalar())
        return scalarText(node);
    return collectionText(node);
}

// A text value: the text form of whatever stands there; null is missing.
std::optional<QString> optionalText(const YAML::Node &map, const char *key)
{
    const YAML::Node node = map[key];
    if (isNull(node))
        return std::nullopt;
    return textForm(node);
}

QString text(const YAML::Node &map, const char *key)
{
    return optionalText(map, key).value_or(QString());
}

QStringList optionsOf(const YAML::Node &map)
{
    QStringList options;
    const YAML::Node node = map["options"];
    if (node.IsDefined() && node.IsSequence()) {
        for (const auto &element : node)
            options.append(textForm(element));
    }
    return options;
}

bool optionalFlag(const YAML::Node &map)
{
    return plainBool(map["optional"]).value_or(false);
}

// A whole number of lines; a value that is there but no integer takes the
// default too, so one odd key never costs the whole question.
int lineCount(const YAML::Node &map, const char *key, int fallback)
{
    const std::optional<qint64> value = plainInt(map[key]);
    if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max())
        return fallback;
    return int(*value);
}

// Maps and lists become plain JSON maps and lists (keys as text); scalars
// keep their kind: numbers, booleans, null, else text.
Json toPlain(const YAML::Node &node)
{
    if (isNull(node))
        return nullptr;
    if (node.IsSequence()) {
        Json list = Json::array();
        for (const auto &element : node)
            list.push_back(toPlain(element));
        return list;
    }
    if (node.IsMap()) {
        Json map = Json::object();
        for (const auto &entry : node)
            map[halvo_base::toStdString(textForm(entry.first))] = toPlain(entry.second);
        return map;
    }
    if (const auto flag = plainBool(node))
        return *flag;
    if (const auto number = plainInt(node))
        return *number;
    if (const auto number = plainReal(node))
        return *number;
    return node.Scalar();
}

void readInput(InputSection &section, const YAML::Node &map)
{
    section.field = text(map, "field");
    section.label = optionalText(map, "label");
}

void readChoice(ChoiceSection &section, const YAML::Node &map)
{
    readInput(section, map);
    section.options = optionsOf(map);
    section.optional = optionalFlag(map);
}

// The body behind a map front matter: a leading first-level heading goes,
// with the blank lines before it and one blank line after it.
QString withoutLeadingHeading(const QString &afterPart)
{
    QStringList lines = afterPart.split(u'\n');
    qsizetype first = 0;
    while (first < lines.size() && lines.at(first).trimmed().isEmpty())
        ++first;
    if (first == lines.size() || !lines.at(first).startsWith(u"# "_qs))
        return afterPart;
    qsizetype end = first + 1;
    if (end < lines.size() && lines.at(end).trimmed().isEmpty())
        ++end;
    lines.remove(0, end);
    return lines.join(u'\n');
}

} // namespace

std::optional<QString> InputSection::responseField() const
{
    if (field.isEmpty())
        return std::nullopt;
    return field;
}

std::shared_ptr<const Section> Section::fromYaml(const YAML::Node &map)
{
    const YAML::Node typeNode = map["type"];
    const QString type = isNull(typeNode) ? QString() : textForm(typeNode);
    // Only a text "type" names a section; "type: 7" is no markdown section.
    const bool typed = typeNode.IsDefined() && typeNode.IsScalar();
    if (typed && type == u"markdown") {
        auto section = std::make_shared<MarkdownSection>();
        section->content = text(map, "content");
        return section;
    }
    if (typed && type == u"choice") {
        auto section = std::make_shared<ChoiceSection>();
        readChoice(*section, map);
        return section;
    }
    if (typed && type == u"multi_choice") {
        auto section = std::make_shared<MultiChoiceSection>();
        readChoice(*section, map);
        return section;
    }
    if (typed && type == u"free_text") {
        auto section = std::make_shared<FreeTextSection>();
        readInput(*section, map);
        section->placeholder = optionalText(map, "placeholder");
        section->minLines = lineCount(map, "min_lines", 1);
        section->maxLines = lineCount(map, "max_lines", 4);
        section->optional = optionalFlag(map);
        return section;
    }
    if (typed && type == u"confirm") {
        auto section = std::make_shared<ConfirmSection>();
        readInput(*section, map);
        section->confirmLabel = optionalText(map, "confirm_label").value_or(u"OK"_qs);
        section->denyLabel = optionalText(map, "deny_label").value_or(u"Abbrechen"_qs);
        return section;
    }
    if (typed && type == u"form") {
        auto section = std::make_shared<FormSection>();
        readInput(*section, map);
        section->form = optionalText(map, "form");
        section->formVersion = optionalText(map, "form_version");
        const YAML::Node schema = map["schema"];
        if (schema.IsDefined() && schema.IsMap())
            section->schema = toPlain(schema);
        return section;
    }
    auto section = std::make_shared<UnknownSection>();
    section->type = type;
    section->map = toPlain(map);
    return section;
}

Question Question::parse(const QString &rawText)
{
    Question question;
    if (rawText.isEmpty())
        return question;
    QString normalised = rawText;
    normalised.replace(u"\r\n"_qs, u"\n"_qs);
    question.m_body = normalised;
    if (!normalised.startsWith(kFrontMatterOpen))
        return question;
    const QString rest = normalised.mid(kFrontMatterOpen.size());
    const qsizetype close = rest.indexOf(kFrontMatterClose);
    if (close < 0)
        return question;
    const QString frontMatter = rest.left(close);
    QString afterPart = rest.mid(close + kFrontMatterClose.size());
    if (afterPart.startsWith(u'\n'))
        afterPart.remove(0, 1);

    YAML::Node document;
    try {
        document = halvo_base::loadBoundedYaml(frontMatter.toStdString());
    } catch (const YAML::Exception &) {
        return question;
    }
    if (!document.IsMap()) {
        question.m_body = afterPart;
        return question;
    }
    try {
        const YAML::Node sections = document["sections"];
        if (sections.IsDefined() && sections.IsSequence()) {
            for (const auto &element : sections) {
                if (element.IsMap())
                    question.m_sections.append(Section::fromYaml(element));
            }
        }
    } catch (const YAML::Exception &) {
        // A document yaml-cpp reads but cannot walk leaves the text as it is.
        question.m_sections.clear();
        return question;
    }
    for (const auto &section : question.m_sections) {
        if (const auto *form = dynamic_cast<const FormSection *>(section.get()); form && form->formVersion)
            question.m_formVersion = form->formVersion;
    }
    question.m_body = withoutLeadingHeading(afterPart);
    return question;
}

Sections Question::inputSections() const
{
    Sections out;
    for (const auto &section : m_sections) {
        if (section->takesInput())
            out.append(section);
    }
    return out;
}

} // namespace halvo_ai_kavra_app
