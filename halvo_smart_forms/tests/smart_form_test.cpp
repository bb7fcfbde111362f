/*
 * Drives whole forms as a user would, from the schema to the submitted JSON, and checks messages,
 * focus, languages, layout and drawing. Most tests open a form through the shared fixture, act on
 * its controls by name, and compare either the control's state or the output the form reported.
 * The focus and screenshot tests need a window that is really shown, so they wait for it before
 * they read anything. The button drawing test is the exception and builds its own small window
 * without a form.
 */
#include "halvo_pluggable_ui/views/kit/theme.h"
#include "halvo_smart_forms/tests/form_test_support.h"
#include "halvo_smart_forms/views/file_picker_field.h"
#include "halvo_smart_forms/views/form_controls.h"
#include "testing/run_task.h"
#include "halvo_smart_forms/views/form_style.h"
#include "halvo_smart_forms/views/picker_control.h"
#include "halvo_smart_forms/views/smart_form.h"
#include "platform/fakes/fake_platform.h"
#include "testing/layout_probe.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <qcoro/qcorosignal.h>

using namespace halvo_smart_forms;

namespace {

// Reads a schema file from the fixture folder. The folder is a macro that has to be a string
// literal, because it is joined with "/" at compile time.
Json fixture(const char *name)
{
    QFile file(QStringLiteral(HALVO_SMART_FORMS_FIXTURES "/") + QString::fromLatin1(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return Json::parse(file.readAll().toStdString());
}

} // namespace

using SmartFormTest = halvo_smart_forms::test_support::FormTest;

TEST_F(SmartFormTest, EveryFieldKindFromTheFixtureKeepsSchemaOrderAndFocusesTheFirstError)
{
    // The attachment is given as a bare path and comes out below as a list with one file entry.
    // "unknown" is not in the schema and gets no control. Nested fields are registered under
    // joined names: the "en" text of display_name is display_name_en, and the street in address is
    // address_street.
    open(fixture("every_field.json"), Json::parse(R"({"attachment": "/srv/reports/q3.pdf", "unknown": 1})"));
    // Controls are registered, and the output is built, in schema order.
    EXPECT_EQ(form->formState()->names(),
              (QStringList{u"name"_qs, u"summary"_qs, u"email"_qs, u"website"_qs, u"secret"_qs, u"phone"_qs,
                           u"accent"_qs, u"replicas"_qs, u"budget"_qs, u"enabled"_qs, u"terms"_qs, u"priority"_qs,
                           u"level"_qs, u"tone"_qs, u"channels"_qs, u"start_date"_qs, u"start_time"_qs,
                           u"deadline"_qs, u"notes"_qs, u"attachment"_qs, u"display_name_en"_qs,
                           u"address_street"_qs, u"address_city"_qs}));

    // Submitting the untouched form: the name is the first wrong field.
    QTest::mouseClick(form->submitButton(), Qt::LeftButton);
    // The submit callback does not run while a field is wrong.
    EXPECT_TRUE(submitted.empty());
    EXPECT_EQ(form->focusWidget(), control<TextControl>(u"name"_qs)->lineEdit());
    EXPECT_EQ(control(u"name"_qs)->errorText(), u"This field cannot be empty.");
    // One submit marks all wrong fields at once, although the focus goes to the first of them.
    EXPECT_EQ(control(u"terms"_qs)->errorText(), u"This field is required");
    EXPECT_EQ(control(u"accent"_qs)->errorText(), u"Enter a valid hex color (e.g., #FF5733)");
    // An optional field left empty is not checked for its format, so the email shows nothing.
    EXPECT_EQ(control(u"email"_qs)->errorText(), u"");

    type(u"name"_qs, u"Scout"_qs);
    type(u"accent"_qs, u"#1a73e8"_qs);
    // Both numbers are typed as text; the schema type decides the output, which has 3 for the
    // integer field and 12.0 for the real one.
    type(u"replicas"_qs, u"3"_qs);
    type(u"budget"_qs, u"12"_qs);
    control<BooleanControl>(u"terms"_qs)->button()->click();
    // Position 1 is the second button, whose value is the number 2 in the output. The second chip
    // below likewise stands for "push".
    control<ChoiceControl>(u"level"_qs)->buttons().at(1)->click();
    control<FilterChipsControl>(u"channels"_qs)->chips().at(1)->click();
    control<PickerControl>(u"start_time"_qs)->choose(QDateTime(QDate(2000, 1, 1), QTime(8, 30)));
    type(u"display_name_en"_qs, u"Scout"_qs);
    type(u"address_street"_qs, u"Main 1"_qs);
    // The city inside the object is required too.
    QTest::mouseClick(form->submitButton(), Qt::LeftButton);
    EXPECT_TRUE(submitted.empty());
    // The fields before it are correct by now, so the focus jumps to the first one still wrong,
    // inside the nested object.
    EXPECT_EQ(form->focusWidget(), control<TextControl>(u"address_city"_qs)->lineEdit());
    type(u"address_city"_qs, u"Bern"_qs);

    QTest::mouseClick(form->submitButton(), Qt::LeftButton);
    ASSERT_EQ(submitted.size(), 1u);
    // Empty fields are written as null and not left out. "enabled" and "priority" have values
    // although the test never touched them. The display_name_en control is folded back into a
    // display_name object with the key "en".
    EXPECT_EQ(submitted[0].dump(),
              R"({"name":"Scout","summary":null,"email":null,"website":null,"secret":null,"phone":null,)"
              R"("accent":"#1a73e8","replicas":3,"budget":12.0,"enabled":true,"terms":true,"priority":"normal",)"
              R"("level":2,"tone":null,"channels":["push"],"start_date":null,"start_time":"08:30","deadline":null,)"
              R"("notes":null,"attachment":[{"path":"/srv/reports/q3.pdf","name":"q3.pdf","size":0}],)"
              R"("display_name":{"en":"Scout"}})");
    // The last change report already equals the submitted output, so a caller that follows changes
    // sees the same JSON as one that waits for the submit.
    EXPECT_EQ(changes.back().dump(), submitted[0].dump());
}

// A field's message shows once the user left the field, or the form was
// submitted: a choice made elsewhere says nothing about an untouched field.
// The messages are in the form's language.
// A control's own placeholder speaks the form's language, as its messages do.
TEST_F(SmartFormTest, PlaceholdersSpeakTheFormsLanguage)
{
    // Neither field has an initial value, so both inputs show their placeholder. The option title
    // is German in both rounds, because texts from the schema are not translated.
    const char *schema = R"({"properties": {
        "status": {"type": "string", "oneOf": [{"const": "draft", "title": "Entwurf"}]},
        "day": {"type": "string", "format": "date"}}})";
    const struct
    {
        QString language;
        QString choice;
        QString date;
    } cases[] = {
        {u"en"_qs, u"Select an option"_qs, u"Select a date"_qs},
        {u"de"_qs, u"Option auswählen"_qs, u"Datum auswählen"_qs},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language.toStdString());
        SmartFormConfig config;
        config.messageLanguage = c.language;
        open(schema, "{}", config);
        // The inputs are found by object name, which is the field's key followed by "_input".
        EXPECT_EQ(form->findChild<QComboBox *>(u"status_input"_qs)->placeholderText(), c.choice);
        EXPECT_EQ(form->findChild<QLineEdit *>(u"day_input"_qs)->placeholderText(), c.date);
    }
}

TEST_F(SmartFormTest, AFieldShowsItsMessageOnceLeftOrSubmittedInTheFormsLanguage)
{
    const char *schema = R"({"required": ["title"], "properties": {
        "title": {"type": "string", "title": "Titel", "minLength": 3},
        "status": {"type": "string", "oneOf": [{"const": "draft", "title": "Entwurf"},
                                               {"const": "active", "title": "Aktiv"}]},
        "owner": {"type": "string"}}})";
    const struct
    {
        QString language;
        QString empty;
        QString tooShort;
    } cases[] = {
        {u"en"_qs, u"This field cannot be empty."_qs, u"Value must have a length greater than or equal to 3."_qs},
        {u"de"_qs, u"Dieses Feld darf nicht leer sein."_qs, u"Der Text muss mindestens 3 Zeichen lang sein."_qs},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language.toStdString());
        SmartFormConfig config;
        config.messageLanguage = c.language;
        open(schema, "{}", config);
        form->activateWindow();
        // Leaving a field is noticed through its focus, and focus changes are delivered only in an
        // active window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        QLineEdit *title = control<TextControl>(u"title"_qs)->lineEdit();
        QLineEdit *owner = control<TextControl>(u"owner"_qs)->lineEdit();

        // Choosing a status changes the form's values while the required title is still empty, yet
        // the untouched title must stay silent.
        control<ChoiceControl>(u"status"_qs)->choose(1);
        EXPECT_EQ(control(u"title"_qs)->errorText(), u"");
        // Typing in the field: nothing yet; leaving it: its message, which
        // moves none of the fields below (the one the focus went to first).
        title->setFocus();
        type(u"title"_qs, u"ab"_qs);
        EXPECT_EQ(control(u"title"_qs)->errorText(), u"");
        // Layout work still waiting is done first, so that the positions taken next are final
        // ones.
        QCoreApplication::processEvents();
        const auto places = testing::controlPlaces(form.get());
        // Moving the focus to another field is what counts as leaving the title; its two letters
        // are now reported as too short.
        owner->setFocus();
        EXPECT_EQ(control(u"title"_qs)->errorText(), c.tooShort);
        QCoreApplication::processEvents();
        // The message must not push anything down: a field that moves during a click could slip
        // away from under the mouse.
        EXPECT_EQ(testing::controlsMoved(places, testing::controlPlaces(form.get())), QStringList());
        // Left once, it follows its value.
        type(u"title"_qs, u""_qs);
        // Empty text fails both required and the minimum length, and the message for the empty
        // field is the one shown.
        EXPECT_EQ(control(u"title"_qs)->errorText(), c.empty);
        type(u"title"_qs, u"abc"_qs);
        EXPECT_EQ(control(u"title"_qs)->errorText(), u"");

        // A submit shows the message of every field, left or not.
        open(schema, "{}", config);
        // open() has just destroyed the form that title and owner point into, so controls are
        // looked up by name from here on.
        control<ChoiceControl>(u"status"_qs)->choose(1);
        EXPECT_EQ(control(u"title"_qs)->errorText(), u"");
        submit();
        EXPECT_TRUE(submitted.empty());
        EXPECT_EQ(control(u"title"_qs)->errorText(), c.empty);
        submitted.clear();
    }
}

TEST_F(SmartFormTest, ScreenshotOfEveryFieldKind)
{
    // The theme is set on the application and therefore stays in force for tests that run later in
    // the same process.
    halvo_pluggable_ui::applyTheme(*qApp, halvo_pluggable_ui::preferredThemeMode());
    const QString folder = QStringLiteral(HALVO_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    // The fake dialog takes its answer from this list instead of asking a user, so the result must
    // be queued before the pick button is clicked.
    fake.fileDialogs->results.append(
        platform::OpenFileResult{{{u"/srv/a/budget.xlsx"_qs, u"budget.xlsx"_qs, 1536}}, std::nullopt});
    open(fixture("every_field.json"),
         Json::parse(R"({"name": "Scout", "start_time": "9:5", "deadline": "2025-03-01T14:30:00",
                         "notes": "## Plan\n- **first** step", "attachment": "/srv/reports/quarterly-report-2025.pdf",
                         "display_name": {"en": "Scout agent"}, "address": {"street": "Main 1"}})"));
    form->setSubmitLabel(u"Register"_qs);
    QTest::mouseClick(control<FilePickerField>(u"attachment"_qs)->pickButton(), Qt::LeftButton);
    QScrollArea scroll;
    scroll.setWidgetResizable(true);
    scroll.setFrameShape(QFrame::NoFrame);
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(24, 24, 24, 24);
    // The page is now the parent of a form that the fixture's unique_ptr also owns, so the two
    // have to be separated again before the page goes.
    form->setParent(page);
    layout->addWidget(form.get());
    // setParent() hides a widget, so the form has to be shown again inside the page.
    form->show();
    scroll.setWidget(page);
    // The area is as high as the page wants to be, which brings the lower fields into the window
    // as well.
    scroll.resize(560, page->sizeHint().height());
    scroll.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scroll));
    // An error on show: the colour field after one change.
    type(u"accent"_qs, u"blue"_qs);
    // Pending events are handled first so that the picture includes the new error text.
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_TRUE(page->grab().save(folder + u"/smart-form-every-field.png"_qs));
    // Takes the form out of the page again. The scroll area deletes its page and the page its
    // children at the end of this test; a form still inside would then be deleted a second time by
    // the unique_ptr.
    form->setParent(nullptr);
}

// A focused button draws its label as it does unfocused: the focus ring
// stands round the label, in the button's edge, and takes none of the
// label's room ("Register Agent" keeps the tail of its "g").
TEST_F(SmartFormTest, AFocusedButtonDrawsItsLabelWhole)
{
    const struct
    {
        const char *name;
        // A plain function pointer is enough, since both style functions take just the widget to
        // style.
        void (*style)(QWidget *);
    } kinds[] = {{"filled", styleFilledButton}, {"outlined", styleOutlinedButton}};
    for (const auto &kind : kinds) {
        SCOPED_TRACE(kind.name);
        QWidget host;
        auto *column = new QVBoxLayout(&host);
        auto *other = new QLineEdit(&host);
        column->addWidget(other);
        auto *button = new QPushButton(u"Register Agent"_qs, &host);
        kind.style(button);
        // As high as it asks to be, as a form's full-width button stands.
        button->setFixedHeight(button->sizeHint().height());
        column->addWidget(button);
        host.resize(320, 120);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        // The line edit takes the focus so that the first picture shows the button without it.
        other->setFocus();
        QApplication::processEvents();
        const QImage before = button->grab().toImage();
        // The Tab reason makes this a keyboard focus, the case in which styles commonly draw a
        // focus ring.
        button->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        // Without the focus both pictures would be equal and the comparison would prove nothing.
        ASSERT_TRUE(button->hasFocus());
        const QImage after = button->grab().toImage();
        // Inside the ring's band at the edge, nothing changed.
        const QRect inside = QRect(QPoint(0, 0), button->size()).adjusted(5, 5, -5, -5);
        // A grabbed picture is measured in device pixels, while the rectangle is in logical ones.
        // For a button 40 high the inside covers rows 5 to 34; at a ratio of 2 the loop runs over
        // 10 to 69. QRect::bottom() is the last row inside, hence the + 1.
        const qreal ratio = before.devicePixelRatio();
        int changed = 0;
        for (int y = int(inside.top() * ratio); y < int((inside.bottom() + 1) * ratio); ++y) {
            for (int x = int(inside.left() * ratio); x < int((inside.right() + 1) * ratio); ++x) {
                const QColor a = before.pixelColor(x, y);
                const QColor b = after.pixelColor(x, y);
                // A pixel counts as changed when its most different colour channel is off by more
                // than 24 of 255, so slight differences in smoothing are ignored.
                if (std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                              std::abs(a.blue() - b.blue())}) > 24)
                    ++changed;
            }
        }
        EXPECT_EQ(changed, 0);
    }
}

// While its save is on its way, the button says so, in the form's language
// where the caller names no words of its own; afterwards it says what it did.
TEST_F(SmartFormTest, TheButtonSaysThatTheSaveIsOnItsWay)
{
    for (const QString language : {u"en"_qs, u"de"_qs}) {
        SCOPED_TRACE(language.toStdString());
        SmartFormConfig config;
        config.messageLanguage = language;
        open(R"({"type":"object","properties":{"name":{"type":"string"}}})", "{}", config);
        QObject answer;
        // The save is a coroutine that stays suspended until the name of "answer" changes, so the
        // test decides when it ends. The captured reference lives in the lambda and not in the
        // coroutine, so the form has to keep the action alive while it runs.
        form->setSubmitAction([&answer](Json) -> QCoro::Task<void> {
            co_await qCoro(&answer, &QObject::objectNameChanged);
        });
        // Read before the click, because this is the text that must come back.
        const QString idle = form->submitButton()->text();
        QTest::mouseClick(form->submitButton(), Qt::LeftButton);
        EXPECT_EQ(form->submitButton()->text(), language == u"de" ? u"Speichern…"_qs : u"Saving…"_qs);
        // A disabled button cannot start a second save while the first is running.
        EXPECT_FALSE(form->submitButton()->isEnabled());
        // The signal is sent only when the name really changes; it was empty until now, so this
        // lets the save finish.
        answer.setObjectName(u"answered"_qs);
        // The label may come back some turns of the event loop later, so the test waits for it
        // instead of comparing at once.
        EXPECT_TRUE(testing::waitUntil([&] { return form->submitButton()->text() == idle; }));
    }
}
