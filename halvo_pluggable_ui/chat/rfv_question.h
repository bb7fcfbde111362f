#pragma once

#include "halvo_pluggable_ui/chat/chat_notifier.h"
#include "halvo_pluggable_ui/chat/field_option.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace halvo_pluggable_ui {

// One named field of a question form.
struct RfvField
{
    QString key;
    QString label;          // the key when none is given
    QString type;           // "text", "multi", anything else is a single choice
    QList<FieldOption> options;
    bool required = true;   // only an explicit false makes a field optional

    bool isText() const { return type == u"text"; }
    bool isMulti() const { return type == u"multi"; }
    // "<label> *" or "<label> (optional)".
    QString caption() const;
};

// A question an agent puts to the operator, read from the metadata of its
// bubble.
struct RfvQuestion
{
    QString question;
    QString inputType; // "single", "multi" or "text"
    bool multi = false;
    QList<FieldOption> options;
    QList<RfvField> fields;               // a form when not empty
    std::optional<QStringList> submitted; // chosen option codes once answered
    std::optional<QString> answerText;
    bool answered = false;

    static RfvQuestion fromMessage(const QString &content, const halvo_base::Json &metadata);

    bool isForm() const { return !fields.isEmpty(); }
    // Answered (isRfvAnswered of its metadata).
    bool locked() const { return submitted.has_value() || answerText.has_value() || answered; }
    // The option indexes whose code was submitted, in option order; an
    // option without a code counts as "opt<index>", as it is sent.
    QList<int> submittedIndexes() const;
};

// Whether a question's metadata marks it answered: "submitted" is a list,
// "answer_text" is present and not null, or "answered" is true. The open
// questions of a chat and the question bubble both follow this rule.
bool isRfvAnswered(const halvo_base::Json &metadata);

// A single question can be sent once text is typed or, for a choice
// question, an option is chosen.
bool canSubmitSingle(const RfvQuestion &question, const QString &typed, const QSet<int> &selection);
// The answer to question `messageId`. Typed text wins over a selection;
// nothing when neither gives an answer.
std::optional<RfvAnswer> singleAnswer(const QString &messageId, const RfvQuestion &question, const QString &typed,
                                      const QSet<int> &selection);

// The current inputs of a form, by field key.
struct RfvFormValues
{
    QHash<QString, int> single;
    QHash<QString, QSet<int>> multi;
    QHash<QString, QString> text;
};

// Every required field has an answer; optional fields are not looked at.
bool canSubmitForm(const RfvQuestion &question, const RfvFormValues &values);
RfvAnswer formAnswer(const QString &messageId, const RfvQuestion &question, const RfvFormValues &values);

} // namespace halvo_pluggable_ui
