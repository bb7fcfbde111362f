/*
 * Drives the smart form's controls through real widgets: a test opens a form from a JSON schema,
 * and where needed initial values, then types, clicks or submits and checks error texts, widget
 * state and the JSON handed out. The fixture's shared state carries the results: `submitted` holds
 * what passed validation, `changes` what was reported while editing, and `fake` stands in for the
 * platform's file dialogs. Tests that open a second form fetch their controls again. Many widgets
 * are found by object name, so those names in the views are part of what is tested here. Steps
 * that finish later, such as closing a page or a pending dialog, need events processed before the
 * next check.
 */
#include "halvo_pluggable_ui/views/kit/back_steps.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/css_color.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_smart_forms/tests/form_test_support.h"
#include "halvo_smart_forms/views/file_picker_field.h"
#include "halvo_smart_forms/views/form_style.h"
#include "halvo_smart_forms/views/form_controls.h"
#include "halvo_smart_forms/views/markdown_field.h"
#include "halvo_smart_forms/views/picker_control.h"
#include "halvo_smart_forms/views/smart_form.h"
#include "platform/fakes/fake_platform.h"
#include "testing/closing_ways.h"
#include "testing/run_task.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace halvo_smart_forms;

using FieldsTest = halvo_smart_forms::test_support::FormTest;

// An empty optional value passes only where the builder wraps its checks in skipEmpty(). The
// e-mail check and all number checks are wrapped; the length bound and the colour pattern are not,
// so "nick" and "accent" block the submit while "mail" and "count" stay quiet.
TEST_F(FieldsTest, EmptyOptionalFieldsPassOrFailAsTheirChecksSay)
{
    open(R"({"properties": {
        "nick": {"type": "string", "minLength": 3},
        "mail": {"type": "string", "format": "email"},
        "accent": {"type": "string", "format": "color"},
        "count": {"type": "number", "minimum": 0},
        "slug": {"type": "string", "format": "slug", "enum": ["a", "b"]}}})");
    // "slug" is no format the builder knows, and a format is looked at before the enum, so the
    // field falls through to its type and becomes a text input instead of a choice.
    EXPECT_NE(control<TextControl>(u"slug"_qs)->lineEdit(), nullptr);
    submit();
    EXPECT_TRUE(submitted.empty());
    EXPECT_EQ(control(u"nick"_qs)->errorText(), u"Value must have a length greater than or equal to 3.");
    EXPECT_EQ(control(u"mail"_qs)->errorText(), u"");
    EXPECT_EQ(control(u"accent"_qs)->errorText(), u"Enter a valid hex color (e.g., #FF5733)");
    EXPECT_EQ(control(u"count"_qs)->errorText(), u"");
    // Both "nick" and "accent" fail; the focus is expected in "nick", which stands first in the
    // schema.
    EXPECT_EQ(form->focusWidget(), control<TextControl>(u"nick"_qs)->lineEdit());

    // The pattern wants "#" and then exactly three or six hex digits: "#abcd" has four and
    // "A1B2C3" lacks the "#".
    const std::pair<const char *, const char *> colours[] = {
        {"#abc", ""}, {"#A1B2C3", ""}, {"A1B2C3", "Enter a valid hex color (e.g., #FF5733)"},
        {"#abcd", "Enter a valid hex color (e.g., #FF5733)"}};
    for (const auto &[text, error] : colours) {
        type(u"accent"_qs, QString::fromLatin1(text));
        EXPECT_EQ(control(u"accent"_qs)->errorText(), QString::fromLatin1(error)) << text;
    }
    type(u"count"_qs, u"abc"_qs);
    EXPECT_EQ(control(u"count"_qs)->errorText(), u"Value must be numeric.");
    // "-1" is numeric, so it gets past the first check and fails at the minimum of 0.
    type(u"count"_qs, u"-1"_qs);
    EXPECT_EQ(control(u"count"_qs)->errorText(), u"Value must be greater than or equal to 0.");
    // With a minimum of 0 no sign key; a real number keeps the decimal point.
    QLineEdit *count = control<TextControl>(u"count"_qs)->lineEdit();
    EXPECT_FALSE(count->property("signKey").toBool());
    EXPECT_TRUE(count->property("decimalKey").toBool());
}

// Both fields are required booleans without an initial value. An unticked checkbox counts as
// missing, while a switch that is off is already an answer and goes out as false without being
// touched.
TEST_F(FieldsTest, CheckboxBlocksUntilTickedSwitchNever)
{
    open(R"({"required": ["ok", "flag"], "properties": {
        "ok": {"type": "boolean", "title": "Agree", "x-ui-schema": {"widget": "checkbox"}},
        "flag": {"type": "boolean", "title": "Flag"}}})");
    submit();
    EXPECT_TRUE(submitted.empty());
    EXPECT_EQ(control(u"ok"_qs)->errorText(), u"This field is required");
    EXPECT_EQ(control(u"flag"_qs)->errorText(), u"");
    control<BooleanControl>(u"ok"_qs)->button()->click();
    submit();
    // Exactly one entry: the first submit was stopped by the checkbox and must not have reached
    // the caller.
    ASSERT_EQ(submitted.size(), 1u);
    EXPECT_EQ(submitted[0].dump(), R"({"ok":true,"flag":false})");
}

// Initial values come in loose shapes: the time "9:5" is padded to "09:05", a date with a time
// keeps only its date, and "17" without minutes or the number 42 leaves the picker without a
// choice instead of failing.
TEST_F(FieldsTest, PickersReadInitialTextsAndHandOverTheirTexts)
{
    open(R"({"properties": {
        "at": {"type": "string", "format": "time"},
        "later": {"type": "string", "format": "time"},
        "day": {"type": "integer", "format": "date"},
        "other": {"type": "string", "format": "date"}}})",
         R"({"at": "9:5", "later": "17", "day": "2024-03-05T10:00:00", "other": 42})");
    auto *at = control<PickerControl>(u"at"_qs);
    EXPECT_EQ(at->displayText(), u"09:05");
    EXPECT_FALSE(control<PickerControl>(u"later"_qs)->chosen());
    // The schema calls "day" an integer, yet it gets a date picker because the format decides
    // before the type.
    auto *day = control<PickerControl>(u"day"_qs);
    EXPECT_EQ(day->chosen()->date(), QDate(2024, 3, 5));
    EXPECT_EQ(day->displayText(), u"2024-03-05");
    EXPECT_FALSE(control<PickerControl>(u"other"_qs)->chosen());

    // A choice reaches the caller at once, as "HH:mm".
    at->openPopup();
    ASSERT_NE(at->popup(), nullptr);
    // The time is set in the popup's own editor and confirmed with its OK button, the way a user
    // would do it.
    at->popup()->findChild<QTimeEdit *>()->setTime(QTime(8, 30));
    at->popup()->findChild<QPushButton *>(u"pickerOk"_qs)->click();
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.back().at("at"), Json("08:30"));
    // "day" was not touched, but it goes out as the picker's own text "2024-03-05" and not as the
    // longer initial string.
    EXPECT_EQ(changes.back().at("day"), Json("2024-03-05"));
    EXPECT_EQ(at->displayText(), u"08:30");
}

TEST_F(FieldsTest, ChoicesChipsAndObjects)
{
    open(R"({"required": ["tags"], "properties": {
        "tags": {"type": "array", "items": {"type": "string", "enum": ["in_app", "push"]}},
        "mode": {"enum": ["a", "b"], "default": "z"},
        "address": {"type": "object", "properties": {"street": {}, "city": {}}},
        "empty": {"type": "object"}}})",
         R"({"tags": ["push"], "address": {"street": "Main 1"}})");
    // A list whose single item schema is a string with an enum becomes filter chips. They stand in
    // enum order, so chip 0 is "in_app" and chip 1 is "push", the one ticked by the initial value.
    auto *tags = control<FilterChipsControl>(u"tags"_qs);
    ASSERT_EQ(tags->chips().size(), 2);
    EXPECT_FALSE(tags->chips()[0]->isChecked());
    EXPECT_TRUE(tags->chips()[1]->isChecked());
    // Unticking the last chip empties a required field, but the message waits until the field is
    // left, so a user in the middle of switching choices is not interrupted.
    tags->chips()[1]->click();
    EXPECT_EQ(control(u"tags"_qs)->errorText(), u"");
    leave(u"tags"_qs);
    EXPECT_EQ(control(u"tags"_qs)->errorText(), u"Select at least one option");

    // A default that is none of the choices selects nothing.
    EXPECT_EQ(control(u"mode"_qs)->value(), Json());
    // Children are registered as "<parent>_<child>". The empty schemas of "street" and "city" have
    // no type and therefore become text inputs.
    EXPECT_EQ(control<TextControl>(u"address_street"_qs)->text(), u"Main 1");
    EXPECT_EQ(control<TextControl>(u"address_city"_qs)->text(), u"");
    // Object children are in the form but not in the output.
    EXPECT_EQ(output().dump(), R"({"tags":[],"mode":null})");
}

TEST_F(FieldsTest, MultilingualFieldIsOneInputPerLanguage)
{
    // The values hold more than the form can show: a German text, which gets no input in this
    // setup, and a key that the schema does not know. Neither comes back in the output, and the
    // untouched "plain" goes out as null.
    open(R"({"properties": {"title": {"type": "string", "x-multilingual": true}, "plain": {"type": "string"}}})",
         R"({"title": {"en": "Hello", "de": "Hallo"}, "unknown": "x"})");
    EXPECT_EQ(control<TextControl>(u"title_en"_qs)->text(), u"Hello");
    EXPECT_EQ(output().dump(), R"({"title":{"en":"Hello"},"plain":null})");
    type(u"title_en"_qs, u"Hi"_qs);
    EXPECT_EQ(changes.back().dump(), R"({"title":{"en":"Hi"},"plain":null})");

    // A value that is no map is ignored.
    open(R"({"properties": {"title": {"type": "string", "x-multilingual": true}}})", R"({"title": "Hello"})");
    // FieldBuilder::build() replaces an initial value that is no object with null before the
    // inputs are made, so "Hello" reaches none of them.
    EXPECT_EQ(control<TextControl>(u"title_en"_qs)->text(), u"");
}

TEST_F(FieldsTest, FormsWithoutFieldsOrWithoutASchema)
{
    // A schema without properties has nothing to check, so the submit goes through at once with an
    // empty object.
    open(R"({"type": "object"})");
    submit();
    ASSERT_EQ(submitted.size(), 1u);
    EXPECT_EQ(submitted[0].dump(), "{}");

    // This is valid JSON, but an array at the top level; the form keeps the reason in
    // schemaError() and shows it in a label.
    open("[1, 2]");
    EXPECT_EQ(form->schemaError(), u"The form schema is not a JSON object.");
    EXPECT_NE(form->findChild<QLabel *>(u"smartFormSchemaError"_qs), nullptr);

    // Without a submit callback (a save in progress) the button only validates.
    open(R"({"required": ["a"], "properties": {"a": {}}})");
    form->setOnSubmit({});
    submit();
    EXPECT_EQ(control(u"a"_qs)->errorText(), u"This field cannot be empty.");
}

TEST_F(FieldsTest, MarkdownToolbarPreviewAndFullscreenEditor)
{
    open(R"({"required": ["notes"], "properties": {"notes": {"type": "string", "format": "markdown"},
                                                      "line": {"type": "string", "format": "markdown",
                                                               "x-ui-schema": {"rows": 1}}}})");
    auto *notes = control<MarkdownField>(u"notes"_qs);
    QPlainTextEdit *editor = notes->editor();
    // With nothing selected the button inserts both markers and leaves the cursor between them, at
    // position 2 of "****", so that typing goes on inside the bold text.
    notes->findChild<QToolButton *>(u"markdown_bold"_qs)->click();
    EXPECT_EQ(editor->toPlainText(), u"****");
    EXPECT_EQ(editor->textCursor().position(), 2);
    EXPECT_EQ(changes.back().at("notes"), Json("****"));

    editor->setPlainText(u"abc"_qs);
    editor->selectAll();
    // With a selection the text is wrapped: "abc" becomes "[abc](url)", and the cursor ends behind
    // all 10 characters.
    notes->findChild<QToolButton *>(u"markdown_link"_qs)->click();
    EXPECT_EQ(editor->toPlainText(), u"[abc](url)");
    EXPECT_EQ(editor->textCursor().position(), 10);

    QTextCursor cursor = editor->textCursor();
    editor->setPlainText(u"abc"_qs);
    // setPlainText() puts the editor's cursor back to the start, so it is set behind "abc" again.
    // A heading must begin a line: the button adds a line break (1 character) and "## " (3), which
    // moves the cursor from 3 to 7.
    cursor.setPosition(3);
    editor->setTextCursor(cursor);
    notes->findChild<QToolButton *>(u"markdown_heading"_qs)->click();
    EXPECT_EQ(editor->toPlainText(), u"abc\n## ");
    EXPECT_EQ(editor->textCursor().position(), 7);

    // The preview shows the text unrendered; an empty text says so.
    notes->setPreview(true);
    QWidget *toolbar = notes->findChild<QWidget *>(u"markdownToolbar"_qs);
    // isHidden() asks whether the widget itself was hidden, so the answer does not depend on the
    // window being on screen.
    EXPECT_TRUE(toolbar->isHidden());
    EXPECT_EQ(notes->findChild<QLabel *>(u"markdownPreview"_qs)->text(), u"abc\n## ");
    EXPECT_EQ(notes->findChild<QLabel *>(u"markdownPreview"_qs)->textFormat(), Qt::PlainText);
    editor->setPlainText({});
    // The preview is already on here; the repeated call must still pick up the text that was
    // emptied in the meantime.
    notes->setPreview(true);
    EXPECT_EQ(notes->findChild<QLabel *>(u"markdownPreview"_qs)->text(), u"Nothing to preview");
    notes->setPreview(false);
    EXPECT_FALSE(toolbar->isHidden());

    // Required and empty: the message under the box.
    submit();
    EXPECT_EQ(notes->errorText(), u"This field cannot be empty.");
    // The failed check also has to colour the box: the error colour must appear in its style
    // sheet.
    EXPECT_TRUE(notes->findChild<QFrame *>(u"markdownBox"_qs)
                    ->styleSheet()
                    .contains(halvo_pluggable_ui::cssColor(formScheme().error)));

    // Full screen: "Done" takes the text, going back keeps the old one.
    notes->openFullscreenEditor();
    ASSERT_NE(notes->fullscreenEditor(), nullptr);
    notes->fullscreenEditor()->setText(u"from the page"_qs);
    notes->fullscreenEditor()->done();
    EXPECT_EQ(editor->toPlainText(), u"from the page");
    EXPECT_EQ(changes.back().at("notes"), Json("from the page"));
    // Lets whatever done() has posted run before the editor is opened a second time.
    QCoreApplication::processEvents();
    notes->openFullscreenEditor();
    notes->fullscreenEditor()->setText(u"discarded"_qs);
    notes->fullscreenEditor()->goBack();
    EXPECT_EQ(editor->toPlainText(), u"from the page");

    // "rows": 1 turns the field into a one-line input: the multi-line hint is missing and the box
    // is lower than that of "notes", which has no such option.
    auto *line = control<MarkdownField>(u"line"_qs)->editor();
    EXPECT_FALSE(line->inputMethodHints().testFlag(Qt::ImhMultiLine));
    EXPECT_LT(line->height(), editor->height());
}

// Escape and the back arrow of the full-screen editor drop only what was
// typed there once the user says so; "Bleiben" keeps the editor and its text.
TEST_F(FieldsTest, TheFullScreenEditorAsksBeforeDroppingWhatWasTyped)
{
    open(R"({"properties": {"notes": {"type": "string", "format": "markdown"}}})", R"({"notes": "Erster Satz."})");
    auto *notes = control<MarkdownField>(u"notes"_qs);
    // Both ways out go through the same round below. Each takes the page as an argument because
    // every opening makes a new one.
    const struct
    {
        const char *name;
        std::function<void(FullscreenMarkdownEditor *)> leave;
    } ways[] = {
        {"Escape",
         [](FullscreenMarkdownEditor *page) {
             QTest::keyClick(page->findChild<QPlainTextEdit *>(u"fullscreenEditor"_qs), Qt::Key_Escape);
         }},
        {"the back arrow",
         [](FullscreenMarkdownEditor *page) {
             QTest::mouseClick(page->findChild<QToolButton *>(u"fullscreenBack"_qs), Qt::LeftButton);
         }},
    };
    // Hidden and then gone, so that the field opens a new one.
    const auto closed = [](QPointer<FullscreenMarkdownEditor> &page) {
        const bool hidden = testing::waitUntil([&] { return !page || page->isHidden(); });
        // deleteLater() waits for control to return to an event loop, which the test body does not
        // do by itself. Sending the deferred delete events removes the page now, and the QPointer
        // turns null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return hidden && !page;
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.name);
        notes->openFullscreenEditor();
        QPointer<FullscreenMarkdownEditor> page = notes->fullscreenEditor();
        ASSERT_TRUE(page);
        auto *editor = page->findChild<QPlainTextEdit *>(u"fullscreenEditor"_qs);
        // The cursor goes to the end first, otherwise the typed sentence would not land behind
        // "Erster Satz.".
        editor->moveCursor(QTextCursor::End);
        QTest::keyClicks(editor, u" Zweiter Satz."_qs);
        way.leave(page);
        // The question may appear only after the key press or click has returned, so the test
        // waits for it instead of looking once.
        ASSERT_TRUE(testing::waitUntil([] { return testing::dropQuestion() != nullptr; })) << "closed without asking";
        // A fatal failure inside the helper would only leave the helper; the macro ends the test
        // here as well, before it goes on with a question still open.
        ASSERT_NO_FATAL_FAILURE(testing::answerDropQuestion("dropInputStay"));
        QCoreApplication::processEvents();
        ASSERT_TRUE(page && !page->isHidden()) << "closed after Bleiben";
        EXPECT_EQ(page->text(), u"Erster Satz. Zweiter Satz.");
        // Having stayed once does not settle the matter: the second attempt has to ask again, and
        // this time the typed sentence is dropped.
        way.leave(page);
        ASSERT_TRUE(testing::waitUntil([] { return testing::dropQuestion() != nullptr; }));
        ASSERT_NO_FATAL_FAILURE(testing::answerDropQuestion("dropInputDiscard"));
        EXPECT_TRUE(closed(page));
        // The field's own editor never saw the second sentence; it would have arrived there only
        // through done().
        EXPECT_EQ(notes->editor()->toPlainText(), u"Erster Satz.");

        // Nothing typed: back at once.
        notes->openFullscreenEditor();
        // The earlier page is deleted and `page` is null by now, so it is pointed at the new one.
        page = notes->fullscreenEditor();
        way.leave(page);
        EXPECT_TRUE(closed(page));
        EXPECT_EQ(testing::dropQuestion(), nullptr);
    }
}

// Markdown the user put in through the toolbar or the full-screen editor's
// "Done" is typed input that leaving the page asks before dropping; the
// form's own value, taken back by "Done" unchanged, is not.
TEST_F(FieldsTest, MarkdownPutInThroughItsButtonsCountsAsTyped)
{
    const char *schema = R"({"properties": {"notes": {"type": "string", "format": "markdown"}}})";
    const char *values = R"({"notes": "vorgegeben"})";
    // Opens the page and returns the text box inside it, or null if no page came up, which the
    // callers check before typing.
    const auto fullscreenEditor = [&](MarkdownField *notes) {
        notes->openFullscreenEditor();
        return notes->fullscreenEditor() ? notes->fullscreenEditor()->findChild<QPlainTextEdit *>() : nullptr;
    };

    // Each of the three cases opens the form anew, so input counted as typed in one case cannot
    // make the next one pass.
    open(schema, values);
    auto *notes = control<MarkdownField>(u"notes"_qs);
    // The starting point: a value the form was opened with does not count as typed.
    EXPECT_FALSE(halvo_pluggable_ui::holdsTypedInput(form.get()));
    notes->findChild<QToolButton *>(u"markdown_bold"_qs)->click();
    EXPECT_TRUE(halvo_pluggable_ui::holdsTypedInput(form.get())) << "the toolbar";

    open(schema, values);
    notes = control<MarkdownField>(u"notes"_qs);
    QPlainTextEdit *big = fullscreenEditor(notes);
    ASSERT_TRUE(big);
    // The keys are sent like a user's: Ctrl+End moves behind "vorgegeben" and the rest is typed
    // there. done() then sets the field's text by program, and it must count as typed all the
    // same.
    big->setFocus();
    QTest::keyClick(big, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(big, u" und getippt"_qs);
    notes->fullscreenEditor()->done();
    EXPECT_EQ(notes->editor()->toPlainText(), u"vorgegeben und getippt");
    EXPECT_TRUE(halvo_pluggable_ui::holdsTypedInput(form.get())) << "typed in the full-screen editor";
    QCoreApplication::processEvents();

    open(schema, values);
    notes = control<MarkdownField>(u"notes"_qs);
    ASSERT_TRUE(fullscreenEditor(notes));
    // The page is confirmed without a key pressed, so the text handed back equals the form's own
    // value and nothing would be lost by leaving.
    notes->fullscreenEditor()->done();
    EXPECT_FALSE(halvo_pluggable_ui::holdsTypedInput(form.get())) << "nothing changed";
    QCoreApplication::processEvents();
}

TEST_F(FieldsTest, FilePickerChipsDialogAndRemoval)
{
    // A file field takes either a single path or a list of paths as its initial value; "doc" uses
    // the first form and "more" the second.
    open(R"({"required": ["doc"], "properties": {"doc": {"type": "string", "format": "file"},
                                                    "more": {"type": "string", "format": "file"}}})",
         R"({"doc": "/tmp/report.pdf", "more": ["/a/x.png", "/a/y.zip"]})");
    auto *doc = control<FilePickerField>(u"doc"_qs);
    ASSERT_EQ(doc->chips().size(), 1);
    // The label may show the name shortened, so the test reads the tooltip, which holds all of it.
    // The name is the last part of the path.
    EXPECT_EQ(doc->chips()[0]->findChild<QLabel *>(u"fileName"_qs)->toolTip(), halvo_pluggable_ui::plainToolTip(u"report.pdf"_qs));
    EXPECT_EQ(doc->chips()[0]->findChild<QLabel *>(u"fileIcon"_qs)->property("iconName").toString(), u"picture_as_pdf");
    // A bare path says nothing about the size, and a chip gets a size label only for sizes above
    // 0.
    EXPECT_EQ(doc->chips()[0]->findChild<QLabel *>(u"fileSize"_qs), nullptr);
    EXPECT_EQ(doc->pickButton()->text(), u"Add More");
    EXPECT_EQ(control<FilePickerField>(u"more"_qs)->chips().size(), 2);

    // Removing the only file clears the value; the required check says so
    // once the field is left.
    doc->chips()[0]->findChild<QToolButton *>(u"fileRemove"_qs)->click();
    // With no file left the value is null and not an empty list.
    EXPECT_EQ(doc->value(), Json());
    leave(u"doc"_qs);
    EXPECT_EQ(doc->errorText(), u"Please select a file");
    EXPECT_EQ(doc->pickButton()->text(), u"Select File");

    // The dialog's files are added after the chosen ones; a cancel changes nothing.
    fake.fileDialogs->results = {platform::OpenFileResult{{{u"/b/plan.docx"_qs, u"plan.docx"_qs, 1536}}, std::nullopt},
                                  platform::OpenFileResult{}};
    // The queued results are used up one per click: the first brings the document, the second is
    // empty and stands for a cancel. The checks right after a click count on the fake having
    // answered by then.
    QTest::mouseClick(doc->pickButton(), Qt::LeftButton);
    ASSERT_EQ(doc->files().size(), 1);
    // 1536 bytes divided by 1024 give 1.5.
    EXPECT_EQ(doc->chips()[0]->findChild<QLabel *>(u"fileSize"_qs)->text(), u"1.5 KB");
    EXPECT_FALSE(fake.fileDialogs->requests.first().multiple);
    EXPECT_TRUE(fake.fileDialogs->requests.first().nameFilters.isEmpty());
    QTest::mouseClick(doc->pickButton(), Qt::LeftButton);
    EXPECT_EQ(doc->files().size(), 1);
    // The value is a list of objects even for one file, and the cancelled second dialog has added
    // nothing to it.
    EXPECT_EQ(output().at("doc").dump(), R"([{"path":"/b/plan.docx","name":"plan.docx","size":1536}])");

    // A failing dialog is reported and changes nothing.
    fake.fileDialogs->results = {platform::OpenFileResult{{}, u"no portal"_qs}};
    // The result carries an error text instead of files. It shows up in the notice, and the file
    // chosen before stays.
    QTest::mouseClick(doc->pickButton(), Qt::LeftButton);
    EXPECT_EQ(doc->notice(), u"Error picking file: no portal");
    EXPECT_EQ(doc->files().size(), 1);
}

TEST_F(FieldsTest, FilesArrivingAfterTheFormClosedAreDropped)
{
    open(R"({"properties": {"doc": {"type": "string", "format": "file"}}})");
    // The 50 ms keep the dialog pending long enough for the form to be destroyed before the answer
    // comes.
    fake.fileDialogs->openFor = std::chrono::milliseconds(50);
    fake.fileDialogs->results = {platform::OpenFileResult{{{u"/b/late.txt"_qs, u"late.txt"_qs, 3}}, std::nullopt}};
    QTest::mouseClick(control<FilePickerField>(u"doc"_qs)->pickButton(), Qt::LeftButton);
    // The form stays usable while the dialog is open.
    EXPECT_TRUE(form->isEnabled());
    // Destroys the field while its pickFiles() is still waiting for the dialog.
    form.reset();
    // The dialog answers; nothing is left to take the files.
    EXPECT_TRUE(::testing::waitUntil([&] { return fake.fileDialogs->results.isEmpty(); }));
    // Gives the waiting pickFiles() the chance to resume. It must notice that its field is gone
    // and return without touching it; the test passes if that ends quietly.
    QCoreApplication::processEvents();
}
