/*
 * Turns the metadata of a question bubble into an RfvQuestion and the operator's inputs into an
 * RfvAnswer. Selections are held as option indexes and become codes only when an answer is built;
 * submittedIndexes goes the other way for stored codes. formAnswer does not check required fields
 * itself, so canSubmitForm has to be asked before it.
 */
#include "halvo_pluggable_ui/chat/rfv_question.h"

#include <algorithm>

namespace halvo_pluggable_ui {

using halvo_base::Json;

QString RfvField::caption() const
{
    return required ? label + u" *"_qs : label + u" (optional)"_qs;
}

RfvQuestion RfvQuestion::fromMessage(const QString &content, const Json &metadata)
{
    RfvQuestion q;
    q.question = halvo_base::readOptionalString(metadata, "question").value_or(content);
    q.multi = halvo_base::readOptionalBool(metadata, "multi") == true;
    const QString inputType = halvo_base::readString(metadata, "input_type");
    // An absent or unknown input_type falls back on the flag: {"multi": true} alone gives "multi",
    // an empty object gives "single".
    if (inputType == u"single" || inputType == u"multi" || inputType == u"text")
        q.inputType = inputType;
    else
        q.inputType = q.multi ? u"multi"_qs : u"single"_qs;
    q.options = halvo_base::readList<FieldOption>(metadata, "options");

    if (const Json *fields = halvo_base::readField(metadata, "fields"); fields && fields->is_array()) {
        for (const Json &entry : *fields) {
            const QString key = halvo_base::readString(entry, "key");
            // The key names the field both in RfvFormValues and in the reply, so an entry without
            // one could not be answered and is left out.
            if (!entry.is_object() || key.isEmpty())
                continue;
            RfvField field;
            field.key = key;
            field.label = halvo_base::readOptionalString(entry, "label").value_or(key);
            field.type = halvo_base::readString(entry, "type", u"single"_qs);
            field.options = halvo_base::readList<FieldOption>(entry, "options");
            // Compares the optional itself: an empty one is unequal to false, so a missing
            // "required" counts as required, whereas the == true tests read a missing flag as
            // false.
            field.required = halvo_base::readOptionalBool(entry, "required") != false;
            q.fields.append(field);
        }
    }

    // Even an empty list sets the optional and so locks the question; a value of another type
    // leaves it unset.
    if (const Json *submitted = halvo_base::readField(metadata, "submitted"); submitted && submitted->is_array())
        q.submitted = halvo_base::readStringList(metadata, "submitted");
    if (const Json *answer = halvo_base::readField(metadata, "answer_text"); answer && !answer->is_null()) {
        // An answer written as another type still answers the question; it
        // is shown by its text form.
        q.answerText = answer->is_string() ? halvo_base::toQString(answer->get_ref<const std::string &>())
                                           : halvo_base::toQString(answer->dump());
    }
    q.answered = halvo_base::readOptionalBool(metadata, "answered") == true;
    return q;
}

// Repeats on the raw metadata the tests by which fromMessage fills submitted, answerText and
// answered, so that it agrees with locked(). A change to one needs the same change in the other.
bool isRfvAnswered(const Json &metadata)
{
    const Json *submitted = halvo_base::readField(metadata, "submitted");
    const Json *answer = halvo_base::readField(metadata, "answer_text");
    return (submitted && submitted->is_array()) || (answer && !answer->is_null())
        || halvo_base::readOptionalBool(metadata, "answered") == true;
}

QList<int> RfvQuestion::submittedIndexes() const
{
    QList<int> indexes;
    if (!submitted)
        return indexes;
    // The "opt<i>" fallback must match optOr, which singleAnswer uses for sending: with codes "a"
    // and "", a submitted "opt1" gives index 1.
    for (int i = 0; i < options.size(); ++i) {
        // An option without a code was sent as "opt<i>".
        if (submitted->contains(options[i].code.isEmpty() ? u"opt"_qs + QString::number(i) : options[i].code))
            indexes.append(i);
    }
    return indexes;
}

namespace {

// QSet has no fixed order, so sorting is what puts the answer in option order. Indexes outside the
// options are dropped, which keeps the callers' list access in range: {4, 2, 0} with count 3 gives
// 0, 2.
QList<int> sortedIndexesWithin(const QSet<int> &set, qsizetype count)
{
    QList<int> indexes;
    for (const int i : set) {
        if (i >= 0 && i < count)
            indexes.append(i);
    }
    std::sort(indexes.begin(), indexes.end());
    return indexes;
}

QString optOr(const QString &value, int index)
{
    return value.isEmpty() ? u"opt"_qs + QString::number(index) : value;
}

} // namespace

// Tests only that the selection is not empty. singleAnswer also drops indexes outside the options,
// so its empty result must be handled even after true here.
bool canSubmitSingle(const RfvQuestion &question, const QString &typed, const QSet<int> &selection)
{
    if (!typed.trimmed().isEmpty())
        return true;
    return question.inputType != u"text" && !selection.isEmpty();
}

std::optional<RfvAnswer> singleAnswer(const QString &messageId, const RfvQuestion &question, const QString &typed, const QSet<int> &selection)
{
    const QString text = typed.trimmed();
    if (!text.isEmpty()) {
        RfvAnswer answer;
        answer.messageId = messageId;
        const bool isText = question.inputType == u"text";
        answer.inputType = question.inputType;
        // Text typed for a choice question keeps that question's inputType and is told apart by
        // its kind: "single" goes out with "free_text".
        answer.answerKind = isText ? u"text"_qs : u"free_text"_qs;
        answer.text = text;
        return answer;
    }
    const QList<int> indexes = sortedIndexesWithin(selection, question.options.size());
    if (indexes.isEmpty())
        return std::nullopt;
    RfvAnswer answer;
    answer.messageId = messageId;
    answer.inputType = question.multi ? u"multi"_qs : u"single"_qs;
    answer.answerKind = answer.inputType;
    // Codes and labels are appended in pairs, so position n in both lists means the same option.
    for (const int i : indexes) {
        answer.selected.append(optOr(question.options[i].code, i));
        answer.labels.push_back(halvo_base::toStdString(optOr(question.options[i].label, i)));
    }
    return answer;
}

// Blanks alone do not count as text. A single choice is tested by the presence of its key, not by
// its value, because index 0 is a valid choice.
bool canSubmitForm(const RfvQuestion &question, const RfvFormValues &values)
{
    for (const RfvField &field : question.fields) {
        if (!field.required)
            continue;
        if (field.isText()) {
            if (values.text.value(field.key).trimmed().isEmpty())
                return false;
        } else if (field.isMulti()) {
            if (values.multi.value(field.key).isEmpty())
                return false;
        } else if (!values.single.contains(field.key)) {
            return false;
        }
    }
    return true;
}

// Builds two views of the form in field order: codes by key for the program and "label: value"
// lines for reading. An empty text or multi field is still sent, as "" or [], but gets no line; a
// single choice without a valid index is missing from both. Text " Bonn " in field "ort" labelled
// "Ort" gives "ort": "Bonn" and the line "Ort: Bonn".
RfvAnswer formAnswer(const QString &messageId, const RfvQuestion &question, const RfvFormValues &values)
{
    Json fields = Json::object();
    QStringList lines;
    for (const RfvField &field : question.fields) {
        const std::string key = halvo_base::toStdString(field.key);
        if (field.isText()) {
            const QString value = values.text.value(field.key).trimmed();
            fields[key] = halvo_base::toStdString(value);
            if (!value.isEmpty())
                lines.append(field.label + u": "_qs + value);
        } else if (field.isMulti()) {
            QStringList codes;
            QStringList labels;
            for (const int i : sortedIndexesWithin(values.multi.value(field.key), field.options.size())) {
                codes.append(field.options[i].code);
                labels.append(field.options[i].label);
            }
            fields[key] = halvo_base::toJsonArray(codes);
            if (!labels.isEmpty())
                lines.append(field.label + u": "_qs + labels.join(u", "_qs));
        } else {
            const auto it = values.single.constFind(field.key);
            if (it == values.single.constEnd() || *it < 0 || *it >= field.options.size())
                continue;
            const FieldOption &option = field.options[*it];
            fields[key] = halvo_base::toStdString(option.code);
            lines.append(field.label + u": "_qs + option.label);
        }
    }
    RfvAnswer answer;
    answer.messageId = messageId;
    answer.inputType = u"form"_qs;
    answer.fieldResponse = Json{{"fields", fields}, {"labels", halvo_base::toJsonArray(lines)}};
    return answer;
}

} // namespace halvo_pluggable_ui
