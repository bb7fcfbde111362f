/*
 * Checks the chat's logic below the widgets: how message metadata becomes labels, attachments,
 * questions, answers and action triggers, how Markdown becomes HTML, and how images are fetched.
 * Many tests are tables of JSON text with the expected result, and they include nulls, wrong types
 * and missing keys, which must lead to a fallback and not to an error. A question is read with
 * fromMessage, gated by the canSubmit functions and turned into an answer; an action is read with
 * fromMetadata and turned into a trigger. The image loader runs against two fake HTTP services,
 * whose recorded requests show what was sent where.
 */
#include "halvo_pluggable_ui/chat/action_bubble_model.h"
#include "halvo_pluggable_ui/chat/bubble_text.h"
#include "halvo_pluggable_ui/chat/chat_attachment.h"
#include "halvo_pluggable_ui/chat/chat_image_loader.h"
#include "halvo_pluggable_ui/chat/field_option.h"
#include "halvo_pluggable_ui/chat/rfv_question.h"
#include "halvo_pluggable_ui/core/markdown_html.h"

#include "testing/fake_http_service.h"
#include "testing/run_task.h"

#include <QLibrary>
#include <QNetworkAccessManager>
#include <gtest/gtest.h>

using namespace halvo_pluggable_ui;
using halvo_base::Json;

namespace {

// The text "null" gives a null Json, which the tables use for a message without metadata.
Json json(const char *text)
{
    return Json::parse(text);
}

} // namespace

TEST(BubbleText, SenderLabels)
{
    struct Case
    {
        bool isUser;
        const char *metadata;
        QString label;
    };
    // Sender and model are trimmed. A sender that is missing or not a string gives "Agent" for an
    // agent and "Du" for the user; "operator" is also shown as "Du", while another user's name is
    // kept, as in "anna · x".
    const Case cases[] = {
        {false, R"({"sender": "coordination-main", "model": " m "})", u"Concierge · m"_qs},
        {false, R"({"sender": " worker-alpha "})", u"alpha"_qs},
        {false, R"({})", u"Agent"_qs},
        {false, R"(null)", u"Agent"_qs},
        {false, R"({"sender": 7})", u"Agent"_qs},
        {false, R"({"sender": "scout"})", u"scout"_qs},
        {true, R"({"sender": "operator"})", u"Du"_qs},
        {true, R"(null)", u"Du"_qs},
        {true, R"({"sender": "anna", "model": "x"})", u"anna · x"_qs},
    };
    for (const Case &c : cases)
        EXPECT_EQ(senderLabel(c.isUser, json(c.metadata)), c.label) << c.metadata;
}

TEST(BubbleText, OriginLabelsAndCaption)
{
    // Routes without a fixed label take their last non-empty segment, with dashes turned into
    // spaces and words capitalised: "/kavra/machines-x/" gives "Machines X". A query is not cut
    // off, so "b-c?x=y-z" becomes "B C?x=y Z". "//" has no such segment and "/screen-agent" is
    // left without a label; both give an empty text.
    const QList<std::pair<const char *, QString>> cases = {
        {R"({"route": "/active-workstreams"})", u"Active Workstreams"_qs},
        {R"({"currentRoute": "/active-workstreams", "currentView": "main"})", u"Active Workstreams"_qs},
        {R"({"route": "/"})", u"Dashboard"_qs},
        {R"({"route": "/documents"})", u"Knowhow"_qs},
        {R"({"route": "/todos"})", u"TODOs"_qs},
        {R"({"route": "/screen-agent"})", QString()},
        {R"({"route": ""})", QString()},
        {R"({"route": "//"})", QString()},
        {R"({"route": "/kavra/machines-x/"})", u"Machines X"_qs},
        {R"({"route": "/a/b-c?x=y-z"})", u"B C?x=y Z"_qs},
        {R"(null)", QString()},
    };
    for (const auto &[context, label] : cases)
        EXPECT_EQ(originLabelFor(json(context)), label) << context;

    const QDateTime monday(QDate(2020, 12, 14), QTime(9, 5), Qt::LocalTime);
    EXPECT_EQ(bubbleCaption(monday, u"Du"_qs, originLabelFor(json(R"({"route": "/active-workstreams"})"))),
              u"Mo 14.12. 09:05 — Du · via Active Workstreams"_qs);
    // Six days and 14 hours after Monday 09:05 is Sunday 23:05. The empty origin must leave no
    // trailing "via".
    EXPECT_EQ(bubbleCaption(monday.addDays(6).addSecs(14 * 3600), u"Agent"_qs, {}), u"So 20.12. 23:05 — Agent"_qs);
}

TEST(BubbleText, ElapsedTimeAndWorkingStart)
{
    // Seconds are padded to two digits: 185 = 3 * 60 + 5 gives "3:05". Minutes do not roll over
    // into hours, so 4500 seconds read "75:00", and a negative span is held at zero.
    EXPECT_EQ(formatElapsed(42), u"0:42");
    EXPECT_EQ(formatElapsed(185), u"3:05");
    EXPECT_EQ(formatElapsed(75 * 60), u"75:00");
    EXPECT_EQ(formatElapsed(-5), u"0:00");

    const QDateTime stamp(QDate(2024, 5, 1), QTime(10, 0), Qt::LocalTime);
    // 09:59:18 lies 42 seconds before the stamp. The text names no zone and must be read as local
    // time, as the stamp is.
    EXPECT_EQ(workingStartedAt(json(R"({"started_at": "2024-05-01T09:59:18"})"), stamp), stamp.addSecs(-42));
    // A start that cannot be parsed, or is not a string, falls back to the message's own stamp, so
    // counting begins there.
    EXPECT_EQ(workingStartedAt(json(R"({"started_at": "gestern"})"), stamp), stamp);
    EXPECT_EQ(workingStartedAt(json(R"({"started_at": 12})"), stamp), stamp);
}

TEST(BubbleText, DeliveryReceiptTurnsOverdueAfterThirtySeconds)
{
    // The function takes the current time as an argument, so a fixed instant will do and no clock
    // is involved.
    const QDateTime sent = QDateTime::fromMSecsSinceEpoch(1'000'000);
    EXPECT_EQ(deliveryReceiptState(sent, false, sent.addSecs(29)), DeliveryReceiptState::Waiting);
    // The limit is inclusive: at 29 seconds the message still waits, at exactly 30 it is overdue.
    EXPECT_EQ(deliveryReceiptState(sent, false, sent.addSecs(30)), DeliveryReceiptState::Overdue);
    // Delivery is looked at before age, so even five minutes later the state is Delivered.
    EXPECT_EQ(deliveryReceiptState(sent, true, sent.addSecs(300)), DeliveryReceiptState::Delivered);
    // 30 - 25 = 5 seconds remain, returned in milliseconds.
    EXPECT_EQ(msecsUntilDeliveryWarning(sent, sent.addSecs(25)), 5000);
}

TEST(ChatAttachments, NamesAndTypesFromMetadata)
{
    const Json metadata = json(R"({"attachments": [
        {"url": "https://fleet.example/files?machine=talvik&subpath=chat%2Fx%2FSCREEN.PNG"},
        "https://fleet.example/files/",
        {"path": "/exchange/report.pdf", "name": "", "mime": "application/pdf"},
        {"thumbnailUrl": "https://cdn.example/t/photo.jpg", "name": "Bild"},
        {"url": "https://cdn.example/a.webp", "mimeType": "image/webp", "name": "a"},
        {"url": ""},
        {"name": "ohne Adresse"},
        42,
        "x y:/not a url/pic.heif"
    ]})");
    // Nine entries go in and six come out: the empty url, the entry with only a name and the
    // number 42 have no address and are dropped. The others keep their order, which the indexes
    // below rely on.
    const QList<ChatAttachment> list = attachmentsFromMetadata(metadata);
    ASSERT_EQ(list.size(), 6);
    // The name comes from the decoded subpath in the query, "chat/x/SCREEN.PNG", and not from the
    // url's own path. The type follows from its ending, whatever the letter case.
    EXPECT_EQ(list[0].name, u"SCREEN.PNG");
    EXPECT_EQ(list[0].mimeType, u"image/png");
    // With no id in the metadata the address serves as id, and a size that is not given is 0.
    EXPECT_EQ(list[0].id, list[0].urlText());
    EXPECT_EQ(list[0].size, 0);
    // An address that ends in a slash offers no file name, so a general name is used and the type
    // stays empty.
    EXPECT_EQ(list[1].name, u"Anhang");
    EXPECT_EQ(list[1].mimeType, QString());
    // An empty name counts as a missing one and is taken from the path.
    EXPECT_EQ(list[2].name, u"report.pdf");
    EXPECT_EQ(list[2].mimeType, u"application/pdf");
    EXPECT_EQ(list[3].name, u"Bild");
    // The ending is put behind "image/" as it stands, so "jpg" gives "image/jpg" and not
    // "image/jpeg". It comes from the address, as the name "Bild" has none.
    EXPECT_EQ(list[3].mimeType, u"image/jpg");
    EXPECT_EQ(list[4].mimeType, u"image/webp");
    // Text that is no proper url still yields a name and a type from its last segment.
    EXPECT_EQ(list[5].name, u"pic.heif");
    EXPECT_EQ(list[5].mimeType, u"image/heif");

    // A bare string instead of an array gives no attachments; it is not taken as a single one.
    EXPECT_TRUE(attachmentsFromMetadata(json(R"({"attachments": "a.png"})")).isEmpty());
    EXPECT_TRUE(attachmentsFromMetadata(json(R"({"attachments": []})")).isEmpty());
    EXPECT_TRUE(attachmentsFromMetadata(json("null")).isEmpty());
}

TEST(ChatAttachments, TypeMarks)
{
    // The ending of the name goes before the MIME type: "clip.pdf" sent as video/mp4 is marked as
    // PDF, and only without such an ending does the MIME type decide. Images have no mark of their
    // own and fall under Generic.
    const QList<std::tuple<QString, QString, AttachmentType>> cases = {
        {u"application/octet-stream"_qs, u"Bericht.PDF"_qs, AttachmentType::Pdf},
        {u"application/pdf"_qs, u"x"_qs, AttachmentType::Pdf},
        {u"video/mp4"_qs, u"clip.pdf"_qs, AttachmentType::Pdf},
        {u"video/mp4"_qs, u"clip"_qs, AttachmentType::Video},
        {u"application/vnd.openxmlformats-officedocument.wordprocessingml.document"_qs, u"a"_qs, AttachmentType::Word},
        {u"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"_qs, u"a"_qs, AttachmentType::Sheet},
        {u"image/png"_qs, u"a.png"_qs, AttachmentType::Generic},
        {QString(), QString(), AttachmentType::Generic},
    };
    for (const auto &[mime, name, type] : cases) {
        ChatAttachment attachment;
        attachment.mimeType = mime;
        attachment.name = name;
        EXPECT_EQ(attachment.type(), type) << mime.toStdString() << " " << name.toStdString();
    }
}

TEST(QuestionFields, OptionsFromMapsAndTexts)
{
    // A missing label repeats the code, and missing details stay unset rather than empty.
    EXPECT_EQ(FieldOption::fromMap(json(R"({"code": "a"})")), (FieldOption{u"a"_qs, u"a"_qs, std::nullopt}));
    // An empty map is not refused; it gives an option with an empty code and label.
    EXPECT_EQ(FieldOption::fromMap(json(R"({})")), (FieldOption{QString(), QString(), std::nullopt}));
    EXPECT_EQ(FieldOption::fromMap(json(R"({"code": "a", "label": "A", "details": "**d**"})")),
              (FieldOption{u"a"_qs, u"A"_qs, u"**d**"_qs}));
    EXPECT_EQ(FieldOption::fromString(u"ja"_qs), (FieldOption{u"ja"_qs, u"ja"_qs, std::nullopt}));
}

TEST(RfvQuestion, InputTypeAndAnsweredState)
{
    struct Case
    {
        const char *metadata;
        QString inputType;
        bool multi;
        bool locked;
    };
    // The multi flag is read only from a boolean "multi", so "input_type": "multi" names the type
    // without setting it, and "yes" does not count. "form" without fields falls back to single. An
    // empty "submitted" list or answer_text locks the question by being there, whereas "answered"
    // has to be true.
    const Case cases[] = {
        {R"({"multi": true})", u"multi"_qs, true, false},
        {R"({"input_type": "multi"})", u"multi"_qs, false, false},
        {R"({"input_type": "text"})", u"text"_qs, false, false},
        {R"({"input_type": "form", "multi": "yes"})", u"single"_qs, false, false},
        {R"({"submitted": []})", u"single"_qs, false, true},
        {R"({"answer_text": ""})", u"single"_qs, false, true},
        {R"({"answered": false})", u"single"_qs, false, false},
        {R"({"answered": true})", u"single"_qs, false, true},
        {R"(null)", u"single"_qs, false, false},
    };
    for (const Case &c : cases) {
        const RfvQuestion q = RfvQuestion::fromMessage(u"Frage?"_qs, json(c.metadata));
        EXPECT_EQ(q.inputType, c.inputType) << c.metadata;
        EXPECT_EQ(q.multi, c.multi) << c.metadata;
        EXPECT_EQ(q.locked(), c.locked) << c.metadata;
        EXPECT_EQ(q.question, u"Frage?");
    }
    // With no message text the question is taken from the metadata.
    const RfvQuestion answered = RfvQuestion::fromMessage(
        {}, json(R"({"question": "Q", "options": [{"code": "a"}, {"code": "b"}, {"code": "c"}],
                   "submitted": ["c", 3, "a"]})"));
    EXPECT_EQ(answered.question, u"Q");
    // "c" is option 2 and "a" is option 0; the number 3 matches no code and is skipped. The
    // indexes come back in the order of the options.
    EXPECT_EQ(answered.submittedIndexes(), (QList<int>{0, 2}));
}

TEST(RfvQuestion, SingleQuestionAnswers)
{
    // The second option has no code and is sent as "opt1", after its index. The third has no label
    // and shows its code instead.
    const Json options = json(R"([{"code": "a", "label": "Alpha"}, {"label": "Beta"}, {"code": "c"}])");
    const RfvQuestion multi = RfvQuestion::fromMessage({}, Json{{"multi", true}, {"options", options}});
    // Indexes 2 and 0 are given in reverse; codes and labels still come out in option order, a
    // before c.
    auto answer = singleAnswer(u"q"_qs, multi, {}, {2, 0});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->inputType, u"multi");
    EXPECT_EQ(answer->answerKind, u"multi"_qs);
    EXPECT_EQ(answer->selected, (QStringList{u"a"_qs, u"c"_qs}));
    EXPECT_EQ(answer->labels, Json::array({"Alpha", "c"}));
    EXPECT_EQ(answer->messageId, u"q");
    EXPECT_FALSE(answer->text);

    // This question says "multi" only in input_type and lacks the flag, so a chosen option is
    // answered as "single".
    const RfvQuestion single = RfvQuestion::fromMessage({}, Json{{"input_type", "multi"}, {"options", options}});
    // Text made of spaces counts as none and does not displace the selection.
    answer = singleAnswer(u"q"_qs, single, u"  "_qs, {1});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->inputType, u"single");
    EXPECT_EQ(answer->answerKind, u"single"_qs);
    EXPECT_EQ(answer->selected, (QStringList{u"opt1"_qs}));
    EXPECT_EQ(answer->labels, Json::array({"Beta"}));

    // Typed text wins over a selection.
    answer = singleAnswer(u"q"_qs, single, u" eigene \n"_qs, {0});
    ASSERT_TRUE(answer);
    // A typed answer passes on the question's own input type, "multi", although the option answer
    // above reported "single" for the same question. That it was typed is told by answerKind.
    EXPECT_EQ(answer->inputType, u"multi");
    EXPECT_EQ(answer->answerKind, u"free_text"_qs);
    EXPECT_EQ(answer->text, u"eigene"_qs);
    EXPECT_TRUE(answer->selected.isEmpty());

    // Valid indexes run from 0 to 2, so 7 and -1 are both dropped. Nothing remains to send, and no
    // answer is made.
    EXPECT_FALSE(singleAnswer(u"q"_qs, single, {}, {7, -1}));
    EXPECT_FALSE(canSubmitSingle(single, u" "_qs, {}));
    EXPECT_TRUE(canSubmitSingle(single, {}, {0}));

    // A text question ignores its options: a selection alone does not allow sending, typed text
    // does.
    const RfvQuestion text = RfvQuestion::fromMessage({}, Json{{"input_type", "text"}, {"options", options}});
    EXPECT_FALSE(canSubmitSingle(text, {}, {0}));
    EXPECT_TRUE(canSubmitSingle(text, u"x"_qs, {}));
    answer = singleAnswer(u"q"_qs, text, u" ok "_qs, {});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->inputType, u"text");
    EXPECT_EQ(answer->answerKind, u"text"_qs);
    EXPECT_EQ(answer->text, u"ok"_qs);
}

TEST(RfvQuestion, FormAnswers)
{
    const RfvQuestion form = RfvQuestion::fromMessage(u"Bitte ausfüllen"_qs, json(R"({"fields": [
        {"key": "name", "type": "text", "label": "Name"},
        {"key": "tags", "type": "multi", "required": false, "options": [{"code": "x", "label": "X"}, {"code": "", "label": "Leer"}, {"code": "z"}]},
        {"key": "env", "type": "choice", "required": "no", "options": [{"code": "prod", "label": "Produktion"}, 5]},
        {"label": "ohne Schlüssel"},
        "kaputt"
    ]})"));
    ASSERT_TRUE(form.isForm());
    // Five entries shrink to three, because one without a key and one that is not an object cannot
    // be addressed in the answer.
    ASSERT_EQ(form.fields.size(), 3);
    EXPECT_EQ(form.fields[0].caption(), u"Name *");
    // Without a label the key serves as the caption.
    EXPECT_EQ(form.fields[1].caption(), u"tags (optional)");
    // Only a boolean false makes a field optional, so "required": "no" leaves it required and
    // marked with a star.
    EXPECT_EQ(form.fields[2].caption(), u"env *");
    // The number 5 is neither a map nor a text and is left out of the options.
    EXPECT_EQ(form.fields[2].options.size(), 1);

    RfvFormValues values;
    values.text[u"name"_qs] = u"  "_qs;
    values.single[u"env"_qs] = 0;
    // env has a choice and tags is optional, so only the name, which holds nothing but spaces,
    // keeps the form from being sent.
    EXPECT_FALSE(canSubmitForm(form, values));
    values.text[u"name"_qs] = u" Ada "_qs;
    EXPECT_TRUE(canSubmitForm(form, values));

    RfvAnswer answer = formAnswer(u"f"_qs, form, values);
    EXPECT_EQ(answer.inputType, u"form");
    // A form carries its content in fieldResponse alone; answerKind and the selection belong to
    // single questions and stay unset and empty.
    EXPECT_FALSE(answer.answerKind);
    EXPECT_TRUE(answer.selected.isEmpty());
    ASSERT_TRUE(answer.fieldResponse);
    // fields holds the codes, labels the readable lines: env is sent as "prod" but described as
    // "Produktion". The untouched optional tags field appears as an empty array and has no line.
    EXPECT_EQ(*answer.fieldResponse, json(R"({"fields": {"name": "Ada", "tags": [], "env": "prod"},
                                              "labels": ["Name: Ada", "env: Produktion"]})"));

    // Of 2, 1 and 9 the last is out of range and dropped, and the rest are put in option order.
    // The second option's code is present but empty and is sent as it is, so the codes are "" and
    // "z".
    values.multi[u"tags"_qs] = {2, 1, 9};
    // env has a single option, so index 4 picks nothing, and its key is missing from both fields
    // and labels. formAnswer does not turn such a form down itself.
    values.single[u"env"_qs] = 4;
    answer = formAnswer(u"f"_qs, form, values);
    EXPECT_EQ(*answer.fieldResponse, json(R"({"fields": {"name": "Ada", "tags": ["", "z"]},
                                              "labels": ["Name: Ada", "tags: Leer, z"]})"));
}

TEST(ActionBubble, StateClassesAndLabels)
{
    struct Case
    {
        const char *metadata;
        ActionStateClass stateClass;
        QString label;
    };
    // Labels fall back step by step: pending_label, then action_kind, then "unknown". Done tries
    // success_label first; Failed tries retry_label and otherwise puts "retry: " before the usual
    // label. A state that is not recognised, such as "weird", counts as Open.
    const Case cases[] = {
        {R"(null)", ActionStateClass::Open, u"unknown"_qs},
        {R"({"action_kind": "grant", "pending_label": "Freigeben"})", ActionStateClass::Open, u"Freigeben"_qs},
        {R"({"action_kind": "grant", "state": "weird"})", ActionStateClass::Open, u"grant"_qs},
        {R"({"action_kind": "grant", "state": "in-progress", "pending_label": "P"})", ActionStateClass::Running, u"P"_qs},
        {R"({"action_kind": "grant", "state": "done", "pending_label": "P", "success_label": "S"})", ActionStateClass::Done, u"S"_qs},
        {R"({"action_kind": "grant", "state": "success", "pending_label": "P"})", ActionStateClass::Done, u"P"_qs},
        {R"({"action_kind": "grant", "state": "failed", "pending_label": "P"})", ActionStateClass::Failed, u"retry: P"_qs},
        {R"({"action_kind": "grant", "state": "cancelled"})", ActionStateClass::Failed, u"retry: grant"_qs},
        {R"({"state": "failed", "retry_label": "Nochmal"})", ActionStateClass::Failed, u"Nochmal"_qs},
    };
    for (const Case &c : cases) {
        const ActionBubbleModel model = ActionBubbleModel::fromMetadata(json(c.metadata));
        EXPECT_EQ(model.stateClass, c.stateClass) << c.metadata;
        EXPECT_EQ(model.label, c.label) << c.metadata;
    }
}

TEST(ActionBubble, TriggersCarryPayloadAndActionId)
{
    const ActionBubbleModel bare = ActionBubbleModel::fromMetadata(Json());
    EXPECT_EQ(bare.trigger(u"m"_qs).actionKind, u"unknown");
    EXPECT_EQ(bare.trigger(u"m"_qs).messageId, u"m");
    EXPECT_FALSE(bare.trigger(u"m"_qs).payload);

    const Json metadata = json(R"({"action_kind": "deploy", "payload": {"worker": "w1"}, "actions": [
        {"label": "Ja", "kind": "approve", "id": 7, "payload": {"scope": "all"}},
        "nur Text",
        {},
        {"kind": "deny", "payload": "kein Objekt"}
    ]})");
    const ActionBubbleModel model = ActionBubbleModel::fromMetadata(metadata);
    EXPECT_EQ(model.trigger(u"m"_qs).payload, json(R"({"worker": "w1"})"));
    // The plain text is dropped, while the empty object stays as an entry with default values, so
    // four become three.
    ASSERT_EQ(model.entries.size(), 3);
    EXPECT_EQ(model.entries[0].label, u"Ja");
    EXPECT_EQ(model.entries[1].label, u"action");
    // Without a label the entry's kind is shown; without either, the entry above gets "action".
    EXPECT_EQ(model.entries[2].label, u"deny");

    const ActionTrigger first = model.triggerFor(model.entries[0], u"m"_qs);
    EXPECT_EQ(first.actionKind, u"approve");
    EXPECT_EQ(first.payload, json(R"({"scope": "all", "action_id": 7})"));
    // The id went into a copy: the entry's stored payload is unchanged, so triggering it again
    // starts from the same data.
    EXPECT_EQ(*model.entries[0].payload, json(R"({"scope": "all"})"));
    const ActionTrigger second = model.triggerFor(model.entries[1], u"m"_qs);
    // An entry without a kind takes over the message's action_kind but not its payload. It sends
    // an empty object, unlike the bare action above, whose payload is unset.
    EXPECT_EQ(second.actionKind, u"deploy");
    EXPECT_EQ(second.payload, Json::object());
}

TEST(Markdown, RendersSafely)
{
    const QString html = markdownToHtml(u"**fett** `code`\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n"
                                        "<script>alert(1)</script>\n\n![bild](http://x.example/p.png)\n\n"
                                        "[los](javascript:alert(1)) ~~weg~~"_qs);
    EXPECT_TRUE(html.contains(u"<strong>fett</strong>"));
    EXPECT_TRUE(html.contains(u"<code>code</code>"));
    EXPECT_TRUE(html.contains(u"<table>"));
    EXPECT_TRUE(html.contains(u"<del>weg</del>"));
    // Raw HTML from the message must not reach the output as a tag. An image becomes a link with
    // its alt text, so that showing a message fetches no picture by itself.
    EXPECT_FALSE(html.contains(u"<script"));
    EXPECT_FALSE(html.contains(u"<img"));
    EXPECT_TRUE(html.contains(u"<a href=\"http://x.example/p.png\">bild</a>"));
    EXPECT_FALSE(html.contains(u"javascript:"));
}

TEST(Markdown, KeepsOnlyAddressesThatOpenSafely)
{
    const QString html = markdownToHtml(
        u"![pixel](data:image/png;base64,iVBORw0KGgo=) ![f](file:///etc/passwd) ![w](https://x.example/i.png)\n\n"
        "[mail](mailto:ops@x.example) [web](http://x.example) [local](file:///tmp/a) [rel](/admin)"_qs);
    // Of the addresses tried here only http, https and mailto survive; data, file and relative
    // ones are dropped, for images and links alike.
    EXPECT_FALSE(html.contains(u"data:"_qs));
    EXPECT_FALSE(html.contains(u"file:"_qs));
    EXPECT_FALSE(html.contains(u"/admin"_qs));
    EXPECT_TRUE(html.contains(u"<a href=\"https://x.example/i.png\">w</a>"_qs));
    EXPECT_TRUE(html.contains(u"<a href=\"mailto:ops@x.example\">mail</a>"_qs));
    EXPECT_TRUE(html.contains(u"<a href=\"http://x.example\">web</a>"_qs));
    // The text of a dropped address stays.
    for (const char *text : {"pixel", "f", "local", "rel"})
        EXPECT_TRUE(html.contains(QString::fromLatin1(text))) << text;
}

// The program renders through the markdown module; it renders as the renderer
// linked here does, bounds included.
TEST(Markdown, ModuleOfTheProgramRendersTheSame)
{
    // The path is set by the build through the macro. QLibrary loads the module when its first
    // symbol is resolved.
    QLibrary module(QStringLiteral(HALVO_MARKDOWN_MODULE));
    using Render = bool (*)(const QByteArray &, bool, int, QString *);
    // The compiler cannot check this cast, so the type above must match the exported function
    // exactly. A QString is passed across the boundary, so module and test also need the same Qt.
    const auto render = reinterpret_cast<Render>(module.resolve("halvo_markdown_render"));
    ASSERT_NE(render, nullptr) << module.errorString().toStdString();
    const QString source = u"**fett** [los](javascript:alert(1))\n\n| a | b |\n|---|---|\n| 1 | 2 |\n"_qs;
    QString html;
    // -1 stands where the call below passes maxNesting, and the result is compared with the
    // rendering that sets no bound.
    ASSERT_TRUE(render(source.toUtf8(), true, -1, &html));
    EXPECT_EQ(html, markdownToHtml(source));
    // Each ">" opens one more quote level, so this text is one level past the bound. The module
    // reports that by returning false, the linked renderer by returning nullopt.
    const QByteArray nested = QByteArray(MarkdownLimits::maxNesting + 1, '>') + " tief";
    EXPECT_FALSE(render(nested, true, MarkdownLimits::maxNesting, &html));
    EXPECT_EQ(boundedMarkdownToHtml(QString::fromLatin1(nested)), std::nullopt);
}

TEST(Markdown, BoundedRenderingFallsBackToPlainText)
{
    const QString table = u"| a | b |\n|---|---|\n| 1 | 2 |\n"_qs;
    EXPECT_TRUE(boundedMarkdownToHtml(table)->contains(u"<table>"_qs));
    // Too wide, or too many cells: the pipes stay text, the rest renders.
    const QString wide = u"**x**\n\n|"_qs + u"c|"_qs.repeated(MarkdownLimits::maxTableColumns) + u"\n|"_qs
        + u"-|"_qs.repeated(MarkdownLimits::maxTableColumns) + u"\n"_qs;
    // The row has maxTableColumns cells and one pipe more than that, which is already too wide.
    const auto wideHtml = boundedMarkdownToHtml(wide);
    ASSERT_TRUE(wideHtml);
    EXPECT_FALSE(wideHtml->contains(u"<table>"_qs));
    EXPECT_TRUE(wideHtml->contains(u"<strong>x</strong>"_qs));
    QString tall = u"|a|b|c|d|\n|-|-|-|-|\n"_qs;
    // Each row has four cells but five pipes. For a bound of 1000 this makes 201 rows with 1005
    // pipes but only 804 cells in them.
    tall += u"|1|2|3|4|\n"_qs.repeated(MarkdownLimits::maxTableCells / 5 + 1);
    EXPECT_FALSE(boundedMarkdownToHtml(tall)->contains(u"<table>"_qs));
    // Too long, or nested too deep: nothing, the text is shown plain.
    EXPECT_FALSE(boundedMarkdownToHtml(u"a"_qs.repeated(MarkdownLimits::maxSourceBytes + 1)));
    // A text of exactly maxSourceBytes still renders. The letter "a" takes one byte in UTF-8, so
    // characters and bytes agree here.
    EXPECT_TRUE(boundedMarkdownToHtml(u"a"_qs.repeated(MarkdownLimits::maxSourceBytes)));
    EXPECT_FALSE(boundedMarkdownToHtml(u">"_qs.repeated(MarkdownLimits::maxNesting + 1) + u" deep"_qs));
    // Tested three levels below the bound, not at its edge.
    EXPECT_TRUE(boundedMarkdownToHtml(u">"_qs.repeated(MarkdownLimits::maxNesting - 3) + u" deep"_qs));
}

class ChatImageLoaderTest : public ::testing::Test
{
protected:
    // Unless a test scripts a path, both services answer it with the same bytes. A request that
    // goes where it should not would thus succeed and be recorded, not fail unnoticed.
    void SetUp() override
    {
        for (auto *service : {&fleet, &other})
            service->onAny([](const testing::RecordedRequest &) { return testing::ScriptedReply::text("png-bytes"); });
    }

    // The base address carries a path, /api, while the tests fetch from outside it: what decides
    // about the headers is the origin.
    ChatImageLoader makeLoader()
    {
        return ChatImageLoader(nam, fleet.baseUrl().resolved(QUrl(u"/api"_qs)),
                               [] { return ImageHeaders{{u"Authorization"_qs, u"Bearer op-key"_qs}}; });
    }

    QNetworkAccessManager nam;
    testing::FakeHttpService fleet;
    testing::FakeHttpService other;
};

TEST_F(ChatImageLoaderTest, RefusesOversizedBodiesAndInjectedHeaders)
{
    // One byte over the limit, so the whole picture is given up and not cut short.
    other.on(u"GET"_qs, u"/huge.png"_qs, testing::ScriptedReply::text(QByteArray(ChatImageLoader::maxBodyBytes + 1, 'x')));
    ChatImageLoader loader = makeLoader();
    EXPECT_EQ(testing::runTask(loader.fetch(other.baseUrl().resolved(QUrl(u"/huge.png"_qs)))), std::nullopt);
    // This path is not scripted and gets the general reply, which shows that the loader still
    // works after a refusal.
    EXPECT_EQ(testing::runTask(loader.fetch(other.baseUrl().resolved(QUrl(u"/small.png"_qs)))), QByteArray("png-bytes"));

    // The line break in the value would start a second header line in the request. The fetch has
    // to end before anything is sent, which the empty request list confirms.
    ChatImageLoader injected(nam, fleet.baseUrl(),
                             [] { return ImageHeaders{{u"Authorization"_qs, u"Bearer k\r\nX-Admin: 1"_qs}}; });
    EXPECT_EQ(testing::runTask(injected.fetch(fleet.baseUrl().resolved(QUrl(u"/a.png"_qs)))), std::nullopt);
    EXPECT_TRUE(fleet.requests().isEmpty());
}

TEST_F(ChatImageLoaderTest, SendsTheKeyOnlyToTheFleet)
{
    ChatImageLoader loader(nam, fleet.baseUrl(),
                           [] { return ImageHeaders{{u"Authorization"_qs, u"Bearer op-key"_qs}}; });
    const QUrl atFleet = fleet.baseUrl().resolved(QUrl(u"/files/a.png"_qs));
    const QUrl elsewhere = other.baseUrl().resolved(QUrl(u"/files/a.png"_qs));

    EXPECT_EQ(testing::runTask(loader.fetch(atFleet)), QByteArray("png-bytes"));
    // The foreign service delivers its picture as usual; only the header is held back.
    EXPECT_EQ(testing::runTask(loader.fetch(elsewhere)), QByteArray("png-bytes"));
    ASSERT_EQ(fleet.requests().size(), 1);
    EXPECT_EQ(fleet.requests()[0].header("Authorization"), "Bearer op-key");
    ASSERT_EQ(other.requests().size(), 1);
    EXPECT_FALSE(other.requests()[0].hasHeader("Authorization"));

    // A staged file is fetched plainly even from the fleet.
    EXPECT_TRUE(testing::runTask(loader.fetch(fleet.baseUrl().resolved(QUrl(u"/files/b.png"_qs)), false)));
    // The false passed to fetch switches the headers off, although this address would qualify for
    // them.
    EXPECT_FALSE(fleet.lastRequest()->hasHeader("Authorization"));
}

TEST_F(ChatImageLoaderTest, RedirectsAwayFromTheFleetAreNotFollowedWithTheKey)
{
    // The target would answer with a picture if asked, so the empty result below can only mean
    // that the redirect was not followed.
    const QByteArray away = other.baseUrl().resolved(QUrl(u"/stolen.png"_qs)).toEncoded();
    testing::ScriptedReply moved = testing::ScriptedReply::empty(302);
    moved.headers = {{"Location", away}};
    fleet.on(u"GET"_qs, u"/files/moved.png"_qs, moved);
    fleet.on(u"GET"_qs, u"/files/missing.png"_qs, testing::ScriptedReply::text("no", 404));
    ChatImageLoader loader = makeLoader();

    EXPECT_FALSE(testing::runTask(loader.fetch(fleet.baseUrl().resolved(QUrl(u"/files/moved.png"_qs)))));
    // Stricter than the test's name: the other service sees no request at all, with or without the
    // key.
    EXPECT_TRUE(other.requests().isEmpty());
    // The 404 reply has a body, "no", which must not be passed on as picture data.
    EXPECT_FALSE(testing::runTask(loader.fetch(fleet.baseUrl().resolved(QUrl(u"/files/missing.png"_qs)))));
}

TEST_F(ChatImageLoaderTest, OnlyTheSameOriginCountsAsTheFleet)
{
    ChatImageLoader https(nam, QUrl(u"https://fleet.example/api"_qs), [] { return ImageHeaders{}; });
    // Scheme, host and port must all match. Letter case in the host does not matter, and 443 is
    // the same as no port under https. A host that merely begins with the fleet's name, or an
    // address that carries it in the query, does not count.
    const QList<std::pair<QString, bool>> cases = {
        {u"https://fleet.example/files/x.png"_qs, true},
        {u"https://FLEET.example:443/x.png"_qs, true},
        {u"http://fleet.example/x.png"_qs, false},
        {u"https://fleet.example:8443/x.png"_qs, false},
        {u"https://fleet.example.evil.test/x.png"_qs, false},
        {u"https://evil.test/?u=https://fleet.example/"_qs, false},
        {u"file:///etc/passwd"_qs, false},
        {u"/relative.png"_qs, false},
    };
    for (const auto &[url, sends] : cases)
        EXPECT_EQ(https.sendsHeadersTo(QUrl(url)), sends) << url.toStdString();

    // Besides withholding headers, fetch refuses file and data addresses outright and returns
    // nothing for them.
    ChatImageLoader loader = makeLoader();
    EXPECT_FALSE(testing::runTask(loader.fetch(QUrl(u"file:///etc/hostname"_qs))));
    EXPECT_FALSE(testing::runTask(loader.fetch(QUrl(u"data:image/png;base64,AAAA"_qs))));
}
