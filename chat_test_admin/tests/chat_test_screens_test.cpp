/*
 * Drives the admin screens with mouse and key events against fake HTTP services, and checks both
 * what is shown and which requests arrived. A test fills or scripts the fake, builds a screen on a
 * client for it, waits for the first load and then acts. Loads, saves and dialogs finish later
 * than the call that starts them, so the steps wait for a condition before they look at a result.
 * The request log of the fake is the evidence that a refused or repeated action sent nothing,
 * which is why counts are taken over whole tests or after an explicit clear.
 */
#include "chat_test_admin/plugins/chat_test_admin_plugins.h"
#include "chat_test_admin/services/chat_test_api_client.h"
#include "chat_test_admin/views/chat_test_widgets.h"
#include "chat_test_admin/views/run_detail_screen.h"
#include "chat_test_admin/views/test_definitions_screen.h"
#include "chat_test_admin/views/test_runs_screen.h"
#include "chat_test_admin/views/tts_cache_view.h"
#include "halvo_base/json/json_reader.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_pluggable_ui/core/provider_container.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "kavra_admin/views/fleet_widgets.h"
#include "halvo_pluggable_ui/core/unfinished_loads.h"
#include "testing/fake_chat_test_service.h"
#include "testing/fake_tts_cache_service.h"
#include "testing/layout_probe.h"
#include "testing/run_task.h"
#include "testing/screen_sizes.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace chat_test_admin;
using halvo_base::Json;
using kavra_admin::FleetLoadState;
using kavra_admin::FleetTile;
using testing::FakeChatTestService;
using testing::FakeTtsCacheService;
using testing::RecordedRequest;
using testing::ScriptedReply;
using testing::waitUntil;

namespace {

// Finds descendants at any depth and keeps the ones that would be visible if root were, so it also
// works on a root not shown yet. A dialog that was closed but not yet deleted drops out here. An
// empty name matches any object name. The order is that of findChildren, which the tests rely on
// when they index cards and bubbles.
template <typename T>
QList<T *> shownIn(QWidget *root, const QString &name = {})
{
    QList<T *> out;
    for (T *widget : root->findChildren<T *>(name)) {
        if (widget->isVisibleTo(root) && !widget->isHidden())
            out.append(widget);
    }
    return out;
}

QStringList labelTexts(QWidget *root, const QString &name)
{
    QStringList texts;
    for (QLabel *label : shownIn<QLabel>(root, name))
        texts.append(label->text());
    return texts;
}

// The assertion leaves only this helper: a null widget is reported and not clicked, but the
// calling test goes on. The point lies near the top left corner; without one, QTest would click
// the centre.
void clickOn(QWidget *widget)
{
    ASSERT_TRUE(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(4, 4));
}

// The folder is a string literal set at build time. mkpath also succeeds when the folder exists,
// and a picture that can't be written fails the test.
void saveShot(QWidget *widget, const QString &name)
{
    const QString folder = QStringLiteral(HALVO_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    EXPECT_TRUE(widget->grab().save(folder + u'/' + name));
}

// Returns false on a timeout, so callers assert it. It sees only a load that has already begun:
// the click or call before it must have set isLoading by the time it returns, or the wait ends at
// once.
template <typename Screen>
bool settled(Screen &screen)
{
    return waitUntil([&] { return !screen.isLoading(); });
}

// The query is compared undecoded, so the order of the parameters counts as well.
QString queryOf(const RecordedRequest &request)
{
    return request.rawQuery;
}

// A run whose timeline has every kind of row.
void addDetailRun(FakeChatTestService &service)
{
    // The blank in the id makes the request paths show their encoding, as "run%201".
    service.addRun(Json{{"id", "run 1"}, {"chat_mode", "realtime_voice"}, {"language", "en"}});
    // The transcript is present but empty: its line is still shown, with nothing after
    // "Transcript: ".
    service.addEvent(u"run 1"_qs, Json{{"timestamp", "t"}, {"offset_ms", 250}, {"direction", "user"},
                                       {"event_type", "voice_turn"}, {"transcript", ""}});
    // One character more than the 200 a bubble shows, so it is cut and gets dots. The system event
    // below has exactly 200 and stays whole.
    service.addEvent(u"run 1"_qs, Json{{"timestamp", "t"}, {"offset_ms", 1500}, {"direction", "assistant"},
                                       {"event_type", "assistant_message"}, {"text", std::string(201, 'a')}});
    service.addEvent(u"run 1"_qs, Json{{"timestamp", "t"}, {"offset_ms", 2000}, {"direction", "tool"},
                                       {"event_type", "file_upload"}, {"file_name", "plan.pdf"}});
    service.addEvent(u"run 1"_qs, Json{{"timestamp", "t"}, {"offset_ms", 3000}, {"direction", "system"},
                                       {"event_type", "note"}, {"text", std::string(200, 'b')}});
}

// The service is declared before the client because the client is built from its base URL; members
// are also destroyed in reverse, so the fixture lets go of the client first. GoogleTest makes a
// new fixture per test, so stored records, routes and the request log start afresh.
struct ChatTestScreens : ::testing::Test
{
    FakeChatTestService service;
    std::shared_ptr<ChatTestApiClient> client = std::make_shared<ChatTestApiClient>(service.baseUrl().toString());
};

} // namespace

TEST_F(ChatTestScreens, DefinitionsFilterCardsAndEmptyState)
{
    service.addDefinition(Json{{"id", "a"}, {"title", "Voice and text"}, {"language", "it-CH"},
                               {"target_chat_modes", {"realtime_text", "realtime_voice"}},
                               {"content_id", "c1"}, {"tags", {"x", "y"}}});
    service.addDefinition(Json{{"id", "b"}, {"title", "No modes"}, {"language", "en"}});
    TestDefinitionsScreen screen(client);
    screen.resize(1000, 600);
    screen.show();
    ASSERT_TRUE(settled(screen));
    // Without a chosen language the parameter is missing altogether, not sent empty.
    EXPECT_EQ(queryOf(*service.http().lastRequest()), u"limit=50&offset=0"_qs);
    const auto cards = shownIn<FleetTile>(&screen, u"definitionCard"_qs);
    ASSERT_EQ(cards.size(), 2);
    EXPECT_EQ(cards.at(0)->subtitle()->text(), u"it-CH · content: c1 · x, y"_qs);
    // Voice gives the "mic" icon even though it is the second mode, while the chips keep the order
    // of the record.
    EXPECT_FALSE(cards.at(0)->findChildren<QLabel *>(u"definitionIcon_mic"_qs).isEmpty());
    EXPECT_EQ(labelTexts(cards.at(0), u"chip"_qs), (QStringList{u"RT Text"_qs, u"Voice"_qs}));
    EXPECT_EQ(cards.at(1)->subtitle()->text(), u"en"_qs);
    EXPECT_FALSE(cards.at(1)->findChildren<QLabel *>(u"definitionIcon_chat_bubble_outline"_qs).isEmpty());
    EXPECT_TRUE(labelTexts(cards.at(1), u"chip"_qs).isEmpty());

    // The detail of a definition without content id shows "-".
    clickOn(cards.at(1));
    ASSERT_TRUE(waitUntil([&] { return !shownIn<QDialog>(&screen, u"definitionDetail"_qs).isEmpty(); }));
    QDialog *detail = shownIn<QDialog>(&screen, u"definitionDetail"_qs).first();
    saveShot(detail, u"chat-test-definition-detail.png"_qs);
    EXPECT_EQ(detail->findChild<QLabel *>(u"detail_Content ID"_qs)->text(), u"-"_qs);
    // Unlike the missing content id, an empty list of modes shows an empty text.
    EXPECT_EQ(detail->findChild<QLabel *>(u"detail_Chat Modes"_qs)->text(), QString());
    clickOn(detail->findChild<QPushButton *>(u"closeButton"_qs));

    // Choosing a language asks the service again with that language instead of hiding cards that
    // are already there.
    clickOn(screen.findChild<SegmentedControl *>(u"languageFilter"_qs)->button(u"it-CH"_qs));
    ASSERT_TRUE(settled(screen));
    EXPECT_EQ(queryOf(*service.http().lastRequest()), u"limit=50&offset=0&language=it-CH"_qs);
    EXPECT_EQ(screen.definitions().size(), 1);

    clickOn(screen.findChild<SegmentedControl *>(u"languageFilter"_qs)->button(u"fr-CH"_qs));
    ASSERT_TRUE(settled(screen));
    auto *state = screen.findChild<FleetLoadState *>(u"definitionsState"_qs);
    EXPECT_TRUE(state->isEmptyShown());
    EXPECT_EQ(labelTexts(&screen, u"emptyText"_qs), QStringList{u"No test definitions yet"_qs});
    // "Create First Test" opens the create dialog.
    clickOn(shownIn<QPushButton>(&screen, u"emptyAction"_qs).value(0));
    EXPECT_TRUE(waitUntil([&] { return !shownIn<CreateDefinitionDialog>(&screen).isEmpty(); }));
    // Rejected here so that the create does not stay open when the screen goes out of scope.
    shownIn<CreateDefinitionDialog>(&screen).first()->reject();
}

// The create dialog's body for the chip cases; an empty title sends
// nothing, blanks are a title.
TEST_F(ChatTestScreens, CreateSendsTheBodyAsTyped)
{
    TestDefinitionsScreen screen(client);
    screen.resize(1280, 800);
    screen.show();
    ASSERT_TRUE(settled(screen));

    // A case without a body must be refused by the form. In the last one the order of the clicks
    // matters: legacy_text can be switched off only once realtime_voice is on, because the last
    // mode stays.
    const struct
    {
        const char *name;
        QString title;
        QStringList chipClicks;
        std::optional<std::string> body;
    } cases[] = {
        {"empty title", QString(), {}, std::nullopt},
        {"blank title", u"  "_qs, {}, std::nullopt},
        {"last mode stays", u"Porch"_qs, {u"legacy_text"_qs},
         R"({"title":"Porch","language":"de-CH","target_chat_modes":["legacy_text"]})"},
        {"voice first, legacy off", u"Garden"_qs, {u"realtime_voice"_qs, u"legacy_text"_qs},
         R"({"title":"Garden","content_id":"c 1","language":"fr-CH","target_chat_modes":["realtime_voice"],"coverage_intent":"why"})"},
    };
    const auto creates = [&] { return service.http().requestsTo(u"POST"_qs, u"/api/definitions"_qs); };
    const auto loads = [&] { return service.http().requestsTo(u"GET"_qs, u"/api/definitions"_qs).size(); };
    // The number of creates expected so far. It grows only after a case that sends, so a refused
    // case is checked against an unchanged number.
    qsizetype created = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A successful create adds two list reads, one before the POST and one reload after it.
        // The wait below therefore asks for more than loaded + 1: from 1 read it waits for the
        // third.
        const qsizetype loaded = loads();
        // Started without waiting for it: the create goes on while its dialog is open, and this
        // test has to fill in that dialog.
        halvo_log::runDetached(screen.createDefinition());
        ASSERT_TRUE(waitUntil([&] { return !shownIn<CreateDefinitionDialog>(&screen).isEmpty(); }));
        CreateDefinitionDialog *dialog = shownIn<CreateDefinitionDialog>(&screen).first();
        QTest::keyClicks(dialog->findChild<QLineEdit *>(u"titleField"_qs), c.title);
        // Only this case fills the optional fields, so the "Porch" body shows them left out. Index
        // 1 of the language box is "fr-CH", as the expected body says.
        if (c.body && c.title == u"Garden") {
            QTest::keyClicks(dialog->findChild<QLineEdit *>(u"contentIdField"_qs), u"c 1"_qs);
            dialog->findChild<QComboBox *>(u"languageField"_qs)->setCurrentIndex(1);
            QTest::keyClicks(dialog->findChild<QPlainTextEdit *>(u"coverageField"_qs), u"why"_qs);
        }
        for (const QString &mode : c.chipClicks)
            clickOn(dialog->findChild<QToolButton *>(u"modeChip_"_qs + mode));
        if (c.title.isEmpty())
            saveShot(dialog, u"chat-test-create-dialog.png"_qs);
        clickOn(dialog->findChild<QPushButton *>(u"createButton"_qs));
        if (!c.body) {
            // The refusal belongs in the dialog, beside the empty field, and not in the message
            // bar of the screen.
            EXPECT_EQ(halvo_pluggable_ui::MessageBar::current(&screen), nullptr);
            // Nothing to send: the dialog says that it waits for a title.
            EXPECT_TRUE(dialog->isVisible());
            auto *said = dialog->findChild<QWidget *>(u"saveFailure"_qs);
            ASSERT_TRUE(said);
            EXPECT_TRUE(said->isVisible()) << "the refused create says nothing";
            EXPECT_EQ(creates().size(), created);
            // The dialog has to be gone before the next case, which takes the first create dialog
            // it finds shown.
            dialog->reject();
            ASSERT_TRUE(testing::drainEvents());
            continue;
        }
        // The create (after the list it reads first), followed by a load, is
        // the only one since the case before: a refused form sent nothing.
        ASSERT_TRUE(waitUntil([&] { return loads() > loaded + 1; }));
        ASSERT_EQ(creates().size(), created + 1) << "a refused form was sent";
        EXPECT_EQ(creates().last().body.toStdString(), *c.body);
        created = creates().size();
        ASSERT_TRUE(settled(screen));
    }
    // Two of the cases had a body, and the refused ones stored nothing.
    EXPECT_EQ(screen.definitions().size(), 2);

    // A refused create says so in its dialog, which keeps what was typed,
    // and reloads nothing.
    service.http().on(u"POST"_qs, u"/api/definitions"_qs, ScriptedReply::text("title taken", 409));
    // Counting starts again at zero, so the single list read checked below belongs to this create
    // alone.
    service.http().clearRequests();
    halvo_log::runDetached(screen.createDefinition());
    ASSERT_TRUE(waitUntil([&] { return !shownIn<CreateDefinitionDialog>(&screen).isEmpty(); }));
    CreateDefinitionDialog *dialog = shownIn<CreateDefinitionDialog>(&screen).first();
    // Becomes null if the dialog is deleted, so the waits below can ask about it without touching
    // a dead object.
    QPointer<CreateDefinitionDialog> open(dialog);
    QTest::keyClicks(dialog->findChild<QLineEdit *>(u"titleField"_qs), u"Again"_qs);
    QTest::keyClicks(dialog->findChild<QPlainTextEdit *>(u"coverageField"_qs), u"the upload"_qs);
    clickOn(dialog->findChild<QPushButton *>(u"createButton"_qs));
    // Waiting for the POST first matters: isSaving is also false before the save has begun, and
    // the next wait could end too early.
    ASSERT_TRUE(waitUntil([&] { return !service.http().requestsTo(u"POST"_qs, u"/api/definitions"_qs).isEmpty(); }));
    ASSERT_TRUE(waitUntil([&] { return !open || !open->isSaving(); }));
    ASSERT_TRUE(open && open->isVisible()) << "the dialog went with what was typed";
    auto *failure = dialog->findChild<QLabel *>(u"saveFailure"_qs);
    EXPECT_TRUE(failure->isVisible());
    EXPECT_EQ(failure->text(), u"Creating the test definition: This does not match the state on the server: it already exists or was changed meanwhile."_qs);
    EXPECT_EQ(dialog->findChild<QLineEdit *>(u"titleField"_qs)->text(), u"Again"_qs);
    EXPECT_EQ(dialog->findChild<QPlainTextEdit *>(u"coverageField"_qs)->toPlainText(), u"the upload"_qs);
    EXPECT_EQ(halvo_pluggable_ui::MessageBar::current(&screen), nullptr);
    // Only the list read before the create, to tell a record of this save
    // from one that stood before.
    const qsizetype readBefore = service.http().requestsTo(u"GET"_qs, u"/api/definitions"_qs).size();
    EXPECT_EQ(readBefore, 1);

    // Created on the next press (read before it again): the dialog closes
    // and the list loads.
    service.http().clearRoutes();
    // With the scripted 409 removed the fake stores again, and the form still holds what was
    // typed, so the press alone is enough.
    clickOn(dialog->findChild<QPushButton *>(u"createButton"_qs));
    ASSERT_TRUE(waitUntil([&] { return !open || !open->isVisible(); }));
    // From readBefore = 1 the press adds the read before the create and the reload after it.
    // Asking for more than 2 waits for the reload as well.
    EXPECT_TRUE(waitUntil(
        [&] { return service.http().requestsTo(u"GET"_qs, u"/api/definitions"_qs).size() > readBefore + 1; }));
    ASSERT_TRUE(settled(screen));
}

// A create without an answer, saved again: the look-up takes a definition
// made at that create or later, not an older one of the same title.
TEST_F(ChatTestScreens, ASaveAgainAfterNoAnswerIsNotTakenForAnOlderDefinition)
{
    // Far older than the create and equal in title and language, so only its time tells it apart
    // from a definition made by the save.
    service.addDefinition(Json{{"id", "old"}, {"title", "Kitchen"}, {"language", "de-CH"},
                               {"created_at", "2025-03-01T08:00:00Z"}});
    // One of the same title made a minute ago is another one too.
    service.addDefinition(Json{{"id", "recent"}, {"title", "Kitchen"}, {"language", "de-CH"},
                               {"created_at", QDateTime::currentDateTimeUtc().addSecs(-60).toString(Qt::ISODate).toStdString()}});
    TestDefinitionsScreen screen(client);
    screen.resize(1000, 600);
    screen.show();
    ASSERT_TRUE(settled(screen));
    const auto posts = [&] { return service.http().requestsTo(u"POST"_qs, u"/api/definitions"_qs).size(); };
    // After a 504 it is unknown whether the definition was stored, so the next save has to look
    // before it sends again.
    service.http().on(u"POST"_qs, u"/api/definitions"_qs, ScriptedReply::text("upstream timed out", 504));
    halvo_log::runDetached(screen.createDefinition());
    ASSERT_TRUE(waitUntil([&] { return !shownIn<CreateDefinitionDialog>(&screen).isEmpty(); }));
    QPointer<CreateDefinitionDialog> dialog = shownIn<CreateDefinitionDialog>(&screen).first();
    QTest::keyClicks(dialog->findChild<QLineEdit *>(u"titleField"_qs), u"Kitchen"_qs);
    clickOn(dialog->findChild<QPushButton *>(u"createButton"_qs));
    // The dialog stays with its failure and what was typed.
    ASSERT_TRUE(waitUntil([&] {
        // The dialog pointer is tested first because the wait runs the event loop, in which the
        // dialog could be deleted.
        auto *failure = dialog ? dialog->findChild<QLabel *>(u"saveFailure"_qs) : nullptr;
        return failure && failure->isVisible();
    }));
    // The failed create is not repeated by itself; a second POST needs a second press.
    EXPECT_EQ(posts(), 1);
    // The service answers again; the earlier create had not stored it.
    service.http().onHandler(u"POST"_qs, u"/api/definitions"_qs, [&](const testing::RecordedRequest &request) {
        // Stores what was sent and answers with the stored form. A body that can't be parsed would
        // be stored as an empty object, which the title check at the end would catch.
        Json definition = halvo_base::parseJson(request.body).value_or(Json::object());
        service.addDefinition(definition);
        return ScriptedReply::json(QByteArray::fromStdString(service.definitions().last().dump()), 201);
    });
    clickOn(dialog->findChild<QPushButton *>(u"createButton"_qs));
    // The two older ones and the new one. Had the look-up taken either of the older ones for this
    // save, no second POST would have been sent and the list would have stayed at two.
    ASSERT_TRUE(waitUntil([&] { return service.definitions().size() == 3; }));
    EXPECT_EQ(posts(), 2);
    EXPECT_EQ(service.definitions().last().value("title", ""), "Kitchen");
}

TEST_F(ChatTestScreens, DeleteOnlyOnYesAndFailuresInPlace)
{
    // The slash in the id must travel as "%2F", or the service would see one more path segment.
    service.addDefinition(Json{{"id", "a/b"}, {"title", "Kitchen"}});
    TestDefinitionsScreen screen(client);
    screen.resize(1000, 600);
    screen.show();
    ASSERT_TRUE(settled(screen));

    // Opens the question for the first card and answers it. The argument is the object name of the
    // button to press; null stands for closing the dialog without a button, which must count as
    // No.
    const auto answer = [&](const char *button) {
        // The delete buttons wait while a delete (its question included) runs.
        EXPECT_TRUE(waitUntil([&] { return shownIn<QToolButton>(&screen, u"deleteButton"_qs).value(0)->isEnabled(); }));
        clickOn(shownIn<QToolButton>(&screen, u"deleteButton"_qs).value(0));
        EXPECT_TRUE(waitUntil([&] { return !shownIn<QDialog>(&screen, u"deleteDialog"_qs).isEmpty(); }));
        QDialog *question = shownIn<QDialog>(&screen, u"deleteDialog"_qs).first();
        EXPECT_EQ(question->findChild<QLabel *>(u"deleteQuestion"_qs)->text(),
                  u"Delete \"Kitchen\"? This cannot be undone."_qs);
        if (button)
            clickOn(question->findChild<QPushButton *>(QString::fromLatin1(button)));
        else
            question->reject();
    };
    answer("cancelButton");
    answer(nullptr);

    answer("confirmDelete");
    // The delete, then a load; the delete, answered, is the only one.
    ASSERT_TRUE(waitUntil([&] { return screen.definitions().isEmpty() && !screen.isLoading(); }));
    // Counted over the whole test, so a DELETE sent after either of the two refusals would show
    // here. This look-up takes the decoded path; rawPath below shows what was really sent.
    EXPECT_EQ(service.http().requestsTo(u"DELETE"_qs, u"/api/definitions/a/b"_qs).size(), 1)
        << "a question not answered Yes deleted";
    const auto &requests = service.http().requests();
    // At least the first load, the DELETE and the reload. Reading the log from its end checks that
    // the reload comes after the delete.
    ASSERT_GE(requests.size(), 3);
    EXPECT_EQ(requests.at(requests.size() - 2).method, u"DELETE"_qs);
    EXPECT_EQ(requests.at(requests.size() - 2).rawPath, u"/api/definitions/a%2Fb"_qs);
    EXPECT_EQ(requests.last().method, u"GET"_qs);

    // A failed load shows the service's text and Retry loads again.
    service.http().onSequence(u"GET"_qs, u"/api/definitions"_qs,
                              {ScriptedReply::text("boom", 500), ScriptedReply::json(R"({"definitions":[]})")});
    // The fake gives the scripted answers in order: this load gets the 500 and Retry gets the
    // empty list.
    halvo_log::runDetached(screen.load());
    ASSERT_TRUE(settled(screen));
    auto *state = screen.findChild<FleetLoadState *>(u"definitionsState"_qs);
    EXPECT_TRUE(state->isErrorShown());
    // The text describes the kind of failure; the body "boom" does not appear in it.
    EXPECT_EQ(state->errorText(), u"An error occurred on the server."_qs);
    clickOn(shownIn<QPushButton>(&screen, u"retryButton"_qs).value(0));
    ASSERT_TRUE(settled(screen));
    EXPECT_TRUE(state->isEmptyShown());
}

// A delete pressed again while the first waits at the service asks nothing
// and sends nothing more.
TEST_F(ChatTestScreens, ADeletePressedAgainWhileItRunsSendsOnce)
{
    service.addDefinition(Json{{"id", "a/b"}, {"title", "Kitchen"}});
    TestDefinitionsScreen screen(client);
    screen.resize(1000, 600);
    screen.show();
    ASSERT_TRUE(settled(screen));
    // The DELETE is kept unanswered at the fake, which holds the first delete in progress for as
    // long as the test needs.
    service.http().holdWhere([](const RecordedRequest &r) { return r.method == u"DELETE"_qs; });
    clickOn(shownIn<QToolButton>(&screen, u"deleteButton"_qs).value(0));
    ASSERT_TRUE(waitUntil([&] { return !shownIn<QDialog>(&screen, u"deleteDialog"_qs).isEmpty(); }));
    clickOn(shownIn<QDialog>(&screen, u"deleteDialog"_qs).first()->findChild<QPushButton *>(u"confirmDelete"_qs));
    ASSERT_TRUE(waitUntil([&] { return service.http().held().size() == 1; }));
    // The first question must be closed before the second press, or it would be taken for a second
    // one.
    ASSERT_TRUE(waitUntil([&] { return shownIn<QDialog>(&screen, u"deleteDialog"_qs).isEmpty(); }));
    clickOn(shownIn<QToolButton>(&screen, u"deleteButton"_qs).value(0));
    const QList<QDialog *> asked = shownIn<QDialog>(&screen, u"deleteDialog"_qs);
    EXPECT_TRUE(asked.isEmpty()) << "a second delete was asked for";
    // If a second question does open, it is confirmed, so that the count at the end also tells
    // whether a second DELETE would go out.
    if (!asked.isEmpty())
        clickOn(asked.first()->findChild<QPushButton *>(u"confirmDelete"_qs));
    service.http().release();
    ASSERT_TRUE(waitUntil([&] { return screen.definitions().isEmpty() && !screen.isLoading(); }));
    EXPECT_EQ(service.http().requestsTo(u"DELETE"_qs, u"/api/definitions/a/b"_qs).size(), 1);
}

// A delete whose answer did not come (deleted all the same), and one
// answered "not there" (deleted already): pressed again, the first looks at
// the list and sends nothing more; the second is read as gone. Neither says
// that the delete failed, and the definition leaves the list.
TEST_F(ChatTestScreens, ADeleteFoundDoneIsNotSaidAsFailed)
{
    // (The service's own list keeps it: each round scripts it gone.)
    service.addDefinition(Json{{"id", "a/b"}, {"title", "Kitchen"}});
    // The service is shared by both rounds, so routes and requests are cleared at the start of
    // each; the screen is new in each round and loads the definition first.
    for (const bool answered404 : {false, true}) {
        SCOPED_TRACE(answered404 ? "answered not there" : "no answer");
        service.http().clearRoutes();
        service.http().clearRequests();
        TestDefinitionsScreen screen(client);
        screen.resize(1000, 600);
        screen.show();
        ASSERT_TRUE(settled(screen));
        ASSERT_EQ(screen.definitions().size(), 1);
        const QString path = u"/api/definitions/a/b"_qs;
        // Gone at the service from here on.
        const auto gone = [this] {
            // Changes only what the list request answers. A screen that has already loaded keeps
            // its card until it loads again.
            service.http().on(u"GET"_qs, u"/api/definitions"_qs, ScriptedReply::json(R"({"definitions":[]})"));
        };
        // In the 404 round the definition is gone before the press, while the card is still there
        // to be pressed.
        if (answered404)
            gone();
        // In the round without an answer the definition disappears when the DELETE arrives, and
        // the connection is then dropped: the work is done but the screen can't know it.
        service.http().onHandler(u"DELETE"_qs, path, [&, gone](const RecordedRequest &) {
            if (answered404)
                return ScriptedReply::json(R"({"detail":"not found"})", 404);
            gone();
            return ScriptedReply::dropped();
        });
        // The button is disabled while a delete runs, so a second press has to wait for the first
        // to end. Failed assertions leave only this lambda.
        const auto pressDelete = [&] {
            ASSERT_TRUE(waitUntil([&] {
                auto buttons = shownIn<QToolButton>(&screen, u"deleteButton"_qs);
                return !buttons.isEmpty() && buttons.first()->isEnabled();
            }));
            clickOn(shownIn<QToolButton>(&screen, u"deleteButton"_qs).value(0));
            ASSERT_TRUE(waitUntil([&] { return !shownIn<QDialog>(&screen, u"deleteDialog"_qs).isEmpty(); }));
            clickOn(shownIn<QDialog>(&screen, u"deleteDialog"_qs).first()->findChild<QPushButton *>(u"confirmDelete"_qs));
        };
        const auto bar = [&] {
            halvo_pluggable_ui::MessageBar *shown = halvo_pluggable_ui::MessageBar::current(&screen);
            return shown ? shown->text() : QString();
        };
        pressDelete();
        // (The network layer may send a DELETE closed without an answer
        // once more by itself: the presses are counted.)
        qsizetype deletes = 1;
        if (!answered404) {
            ASSERT_TRUE(waitUntil([&] { return bar().contains(u"may have gone through"_qs); })) << bar().toStdString();
            ASSERT_TRUE(waitUntil([&] { return !screen.isLoading(); }));
            // The card is still there although the service would now answer with an empty list: an
            // unclear result does not reload by itself.
            ASSERT_EQ(screen.definitions().size(), 1);
            // Removes the message of the first press, so that the check for "Error" below can only
            // meet one from the second.
            delete halvo_pluggable_ui::MessageBar::current(&screen);
            // Taken after the first press has ended, with any resend by the network layer
            // included. The second press must add nothing to it.
            deletes = service.http().requestsTo(u"DELETE"_qs, path).size();
            pressDelete();
        }
        ASSERT_TRUE(waitUntil([&] { return screen.definitions().isEmpty() && !screen.isLoading(); }));
        EXPECT_FALSE(bar().contains(u"Error"_qs)) << bar().toStdString();
        EXPECT_EQ(service.http().requestsTo(u"DELETE"_qs, path).size(), deletes) << "the delete went again";
    }
}

// Of two overlapping loads, the one started last decides, whichever answers
// first.
TEST_F(ChatTestScreens, ASupersededLoadIsDropped)
{
    // This answer holds one run and the later one none, so a list that is not empty at the end
    // means the slow answer won.
    ScriptedReply slow = ScriptedReply::json(R"({"runs":[{"id":"old","chat_mode":"legacy_text","language":"en","created_at":"c","updated_at":"u"}]})");
    slow.delayMs = 400;
    // The scripted answers are handed out in the order the requests arrive, not by which load sent
    // them.
    service.http().onSequence(u"GET"_qs, u"/api/runs"_qs,
                              {slow, ScriptedReply::json(R"({"runs":[]})")});
    TestRunsScreen screen(client);
    screen.show();
    // The screen's own first load must reach the server first and take the
    // slow answer; the second goes out on its own connection and could
    // overtake it.
    ASSERT_TRUE(testing::waitForRequests(service.http(), u"GET"_qs, u"/api/runs"_qs, 1));
    halvo_log::runDetached(screen.load());
    // Both answers are in: the slow one was dropped.
    ASSERT_TRUE(settled(screen));
    // The screen may stop loading as soon as the newer answer is in. The count of unfinished loads
    // reaches zero only when the slow one has ended too, and only then does an empty list prove
    // anything.
    ASSERT_TRUE(testing::waitUntil([] { return halvo_pluggable_ui::unfinishedLoads() == 0; }));
    EXPECT_TRUE(screen.runs().isEmpty());
    EXPECT_FALSE(screen.isLoading());
}

TEST_F(ChatTestScreens, RunsFiltersAndCards)
{
    service.addSampleData();
    TestRunsScreen screen(client);
    screen.resize(1280, 800);
    screen.show();
    ASSERT_TRUE(settled(screen));
    EXPECT_EQ(queryOf(*service.http().lastRequest()), u"limit=50&offset=0"_qs);
    const auto cards = shownIn<FleetTile>(&screen, u"runCard"_qs);
    ASSERT_EQ(cards.size(), 5);
    EXPECT_EQ(cards.at(0)->title()->text(), u"Aménagement du jardin par la voix"_qs);
    EXPECT_EQ(cards.at(0)->subtitle()->text(), u"Realtime Voice · fr-CH · Completed · 1.5m · 2025-03-04 09:15"_qs);
    // A run without a title shows its id, and one without a duration has no part for it in the
    // subtitle.
    EXPECT_EQ(cards.at(4)->title()->text(), u"run-legacy-5"_qs);
    EXPECT_EQ(cards.at(4)->subtitle()->text(), u"Legacy Text · en · Created · 2025-03-06 08:00"_qs);
    // In the order of the cards. The last run is only "created", which has no mark of its own and
    // gets status_other.
    const QStringList marks{u"status_completed"_qs, u"status_running"_qs, u"status_failed"_qs,
                            u"status_cancelled"_qs, u"status_other"_qs};
    for (int i = 0; i < 5; ++i) {
        EXPECT_NE(cards.at(i)->findChild<QWidget *>(marks.at(i)), nullptr) << i;
        EXPECT_EQ(cards.at(i)->findChild<QLabel *>(u"evaluationDone"_qs) != nullptr, i == 0) << i;
    }
    saveShot(&screen, u"chat-test-runs-1280x800.png"_qs);
    screen.resize(800, 600);
    saveShot(&screen, u"chat-test-runs-800x600.png"_qs);

    auto *status = screen.findChild<QComboBox *>(u"statusFilter"_qs);
    auto *mode = screen.findChild<QComboBox *>(u"modeFilter"_qs);
    // The filter does not offer "cancelled", although runs with that status are listed and marked.
    EXPECT_EQ(status->findData(u"cancelled"_qs), -1);
    status->setCurrentIndex(status->findData(u"failed"_qs));
    // Setting the index from code does not emit activated, which Qt keeps for a choice made by the
    // user, so the test emits it.
    emit status->activated(status->currentIndex());
    // Settled, so that the server records the two loads in order.
    ASSERT_TRUE(settled(screen));
    mode->setCurrentIndex(mode->findData(u"realtime_voice"_qs));
    EXPECT_EQ(mode->currentText(), u"Voice"_qs);
    emit mode->activated(mode->currentIndex());
    ASSERT_TRUE(settled(screen));
    // Both filters apply together, and chat_mode stands before status although status was chosen
    // first.
    EXPECT_EQ(queryOf(*service.http().lastRequest()), u"limit=50&offset=0&chat_mode=realtime_voice&status=failed"_qs);
    EXPECT_TRUE(screen.findChild<FleetLoadState *>(u"runsState"_qs)->isEmptyShown());
    EXPECT_EQ(labelTexts(&screen, u"emptyText"_qs), QStringList{u"No test runs yet"_qs});
}

// A run card opens that run's detail; before, a click did nothing and the
// detail needed its id typed.
TEST_F(ChatTestScreens, ARunCardOpensItsDetail)
{
    service.addSampleData();
    TestRunsScreen screen(client);
    screen.resize(1280, 800);
    screen.show();
    ASSERT_TRUE(settled(screen));
    const auto cards = shownIn<FleetTile>(&screen, u"runCard"_qs);
    ASSERT_GE(cards.size(), 2);
    QPointer<RunDetailScreen> detail;
    // The signal hands over the detail screen it opened. The connection is direct, so detail is
    // set by the time the emit below returns.
    QObject::connect(&screen, &TestRunsScreen::runOpened, &screen, [&](RunDetailScreen *opened) { detail = opened; });
    // The card carries the id of its run as a property, which lets the test compare without
    // reading it out of a text.
    const QString runId = cards.at(1)->property("runId").toString();
    ASSERT_FALSE(runId.isEmpty());
    EXPECT_TRUE(cards.at(1)->isClickable());
    emit cards.at(1)->clicked();
    ASSERT_TRUE(detail);
    // The detail sits in a window of its own; owning that window here deletes the detail with it
    // at the end of the test.
    std::unique_ptr<QWidget> page(detail->window());
    EXPECT_TRUE(waitUntil([&] { return !detail->isLoading(); }));
    EXPECT_EQ(detail->findChild<QLineEdit *>(u"runIdField"_qs)->text(), runId);
    EXPECT_TRUE(testing::waitForRequests(service.http(), u"GET"_qs, u"/api/runs/"_qs + runId + u"/events"_qs, 1));
}

TEST_F(ChatTestScreens, RunDetailTimelineAndEvaluation)
{
    addDetailRun(service);
    service.setEvaluation(u"run 1"_qs, Json{{"ux_score", 0.5}, {"findings", {"slow"}}});
    RunDetailScreen screen(client);
    screen.resize(1280, 800);
    screen.show();
    EXPECT_EQ(labelTexts(&screen, u"hintText"_qs), QStringList{u"Enter a Run ID to view details"_qs});
    auto *field = screen.findChild<QLineEdit *>(u"runIdField"_qs);
    // Submitted with Return, and only blanks: this must send nothing. It is checked further down,
    // where the log holds just the two requests of the real id.
    QTest::keyClicks(field, u"   "_qs);
    QTest::keyClick(field, Qt::Key_Return);

    // The run's requests, answered, are the only ones: blanks sent nothing.
    field->setText(u"  run 1 "_qs);
    // The id is trimmed at both ends but keeps the blank inside, so the path holds "run%201".
    screen.findChild<QAction *>(u"searchRun"_qs)->trigger();
    // Events are asked for as well, because not loading is also the state before the load begins.
    ASSERT_TRUE(waitUntil([&] { return screen.events().has_value() && !screen.isLoading(); }));
    ASSERT_EQ(service.http().requests().size(), 2) << "blanks were sent";
    EXPECT_EQ(service.http().requests().first().rawPath, u"/api/runs/run%201/events"_qs);
    EXPECT_EQ(service.http().requests().last().rawPath, u"/api/runs/run%201/evaluation"_qs);

    const auto bubbles = shownIn<QWidget>(&screen, u"eventBubble"_qs);
    ASSERT_EQ(bubbles.size(), 4);
    QStringList colours;
    for (QWidget *bubble : bubbles)
        colours.append(bubble->property("bubbleColor").toString());
    // In timeline order: user, assistant, tool, system. Tool and system differ in their bubble but
    // share the colour of their dot below.
    EXPECT_EQ(colours, (QStringList{u"#BBDEFB"_qs, u"#C8E6C9"_qs, u"#F5F5F5"_qs, u"#FFE0B2"_qs}));
    QStringList dots;
    for (QWidget *dot : shownIn<QWidget>(&screen, u"eventDot"_qs))
        dots.append(dot->property("dotColor").toString());
    EXPECT_EQ(dots, (QStringList{u"#2196F3"_qs, u"#4CAF50"_qs, u"#FF9800"_qs, u"#FF9800"_qs}));
    EXPECT_EQ(labelTexts(&screen, u"eventDirection"_qs),
              (QStringList{u"User"_qs, u"Assistant"_qs, u"Tool"_qs, u"System"_qs}));
    EXPECT_EQ(labelTexts(&screen, u"eventOffset"_qs), (QStringList{u"250ms"_qs, u"1.5s"_qs, u"2.0s"_qs, u"3.0s"_qs}));
    // Only two of the events carry a text. The limit shows on both sides: 201 characters are cut
    // to 200 and dots, and 200 stay whole.
    EXPECT_EQ(labelTexts(&screen, u"eventText"_qs),
              (QStringList{QString(200, u'a') + u"..."_qs, QString(200, u'b')}));
    EXPECT_EQ(labelTexts(&screen, u"eventTranscript"_qs), QStringList{u"Transcript: "_qs});
    EXPECT_EQ(labelTexts(&screen, u"eventFile"_qs), QStringList{u"plan.pdf"_qs});
    // The tool event has only its header line.
    EXPECT_TRUE(bubbles.at(2)->findChildren<QLabel *>(u"eventText"_qs).isEmpty());

    // One score: its bar and the composite, equal and orange.
    const auto bars = shownIn<ScoreBar>(&screen);
    // Scores that are missing get no bar. The mean of one score is the score itself, so the
    // composite is 0.5, which just reaches the middle colour.
    ASSERT_EQ(bars.size(), 2);
    EXPECT_EQ(bars.at(0)->label(), u"UX"_qs);
    EXPECT_EQ(bars.at(1)->label(), u"Composite"_qs);
    EXPECT_DOUBLE_EQ(bars.at(1)->score(), 0.5);
    EXPECT_EQ(bars.at(1)->barColor(), QColor(u"#FF9800"_qs));
    EXPECT_EQ(labelTexts(&screen, u"finding"_qs), QStringList{u"• slow"_qs});
}

TEST_F(ChatTestScreens, RunDetailWithoutScoresOrEvaluationAndFailures)
{
    addDetailRun(service);
    // A summary without scores: with nothing to average, even the composite bar is left out.
    service.setEvaluation(u"run 1"_qs, Json{{"summary", "fine"}});
    RunDetailScreen screen(client);
    screen.resize(1000, 600);
    screen.show();
    auto *field = screen.findChild<QLineEdit *>(u"runIdField"_qs);
    // Runs the submit to its end before returning, so no separate wait for the load is needed.
    const auto submit = [&](const QString &id) {
        field->setText(id);
        testing::runTask(screen.submit());
    };
    submit(u"run 1"_qs);
    EXPECT_TRUE(shownIn<ScoreBar>(&screen).isEmpty());
    EXPECT_EQ(labelTexts(&screen, u"evaluationSummary"_qs), QStringList{u"fine"_qs});

    // Without events and without an evaluation. The missing evaluation is a normal state with a
    // text of its own, not an error.
    service.addRun(Json{{"id", "bare"}, {"chat_mode", "legacy_text"}, {"language", "en"}});
    submit(u"bare"_qs);
    EXPECT_TRUE(shownIn<QWidget>(&screen, u"eventBubble"_qs).isEmpty());
    EXPECT_EQ(labelTexts(&screen, u"noEvaluation"_qs), QStringList{u"No evaluation yet"_qs});

    // An evaluation failure other than 404 fails the load: the events are
    // not shown.
    service.http().on(u"GET"_qs, u"/api/runs/run 1/evaluation"_qs, ScriptedReply::text("boom", 500));
    // The run loaded well before; now its events still arrive, but the failed evaluation takes
    // them off the screen too.
    submit(u"run 1"_qs);
    EXPECT_EQ(screen.error(), u"An error occurred on the server."_qs);
    EXPECT_EQ(labelTexts(&screen, u"errorText"_qs), QStringList{u"An error occurred on the server."_qs});
    EXPECT_TRUE(shownIn<QWidget>(&screen, u"eventBubble"_qs).isEmpty());
    // For an unknown run the not-found answer is an error, unlike a missing evaluation, and the
    // reason given by the service is added to the message.
    submit(u"unknown"_qs);
    EXPECT_EQ(screen.error(),
              u"What was asked for was not found on the server. The service gives as its reason: run not found"_qs);
}

TEST(ChatTestTtsCache, FilterCountErrorsAndPlay)
{
    FakeTtsCacheService service(u"halvotts_0123456789abcdef0123456789abcdef"_qs);
    service.addSampleData();
    // The base URL ends in a slash here, and the requests must still arrive at "/api/artifacts".
    TtsCacheView view(service.baseUrl().toString() + u"/"_qs, service.apiKey());
    view.resize(1280, 800);
    view.show();
    ASSERT_TRUE(settled(view));
    EXPECT_EQ(shownIn<FleetTile>(&view, u"artifactCard"_qs).size(), 5);
    EXPECT_EQ(labelTexts(&view, u"cachedCount"_qs), QStringList{u"5 cached"_qs});
    saveShot(&view, u"chat-test-tts-cache-1280x800.png"_qs);
    view.resize(800, 600);
    saveShot(&view, u"chat-test-tts-cache-800x600.png"_qs);

    clickOn(view.findChild<SegmentedControl *>(u"localeFilter"_qs)->button(u"en"_qs));
    ASSERT_TRUE(settled(view));
    const auto artifacts = service.http().requestsTo(u"GET"_qs, u"/api/artifacts"_qs);
    // The first load had no filter and sends no query at all.
    EXPECT_EQ(artifacts.first().rawQuery, QString());
    EXPECT_EQ(artifacts.last().rawQuery, u"locale=en"_qs);
    EXPECT_EQ(shownIn<FleetTile>(&view, u"artifactCard"_qs).size(), 1);
    // The count comes from the statistics, not from the filtered list: one card is shown and the
    // text still says five.
    EXPECT_EQ(labelTexts(&view, u"cachedCount"_qs), QStringList{u"5 cached"_qs});

    clickOn(shownIn<QToolButton>(&view, u"playButton"_qs).value(0));
    ASSERT_NE(halvo_pluggable_ui::MessageBar::current(&view), nullptr);
    EXPECT_EQ(halvo_pluggable_ui::MessageBar::current(&view)->text(), u"Audio playback coming soon"_qs);

    // A 401 is an error with Retry, not an empty list.
    service.http().on(u"GET"_qs, u"/api/artifacts"_qs, ScriptedReply::text("unauthorized", 401));
    halvo_log::runDetached(view.load());
    ASSERT_TRUE(settled(view));
    auto *state = view.findChild<FleetLoadState *>(u"ttsState"_qs);
    EXPECT_TRUE(state->isErrorShown());
    EXPECT_EQ(state->errorText(), u"The sign-in has expired or was not accepted."_qs);
    EXPECT_FALSE(shownIn<QPushButton>(&view, u"retryButton"_qs).isEmpty());

    // No artifacts: the empty text, and the count of the statistics.
    service.http().on(u"GET"_qs, u"/api/artifacts"_qs, ScriptedReply::json("{}"));
    // The scripted "{}" has no list in it, which reads as no artifacts. Only that route is
    // replaced, so the statistics go on reporting five.
    clickOn(shownIn<QPushButton>(&view, u"retryButton"_qs).value(0));
    ASSERT_TRUE(settled(view));
    EXPECT_EQ(labelTexts(&view, u"emptyText"_qs), QStringList{u"No cached TTS artifacts"_qs});
    EXPECT_EQ(labelTexts(&view, u"cachedCount"_qs), QStringList{u"5 cached"_qs});
}

// The artefact's four views, with and without the text-to-speech settings.
TEST_F(ChatTestScreens, ArtefactViewsAndScreenshots)
{
    service.addSampleData();
    FakeTtsCacheService tts(u"halvotts_0123456789abcdef0123456789abcdef"_qs);
    tts.addSampleData();
    halvo_pluggable_ui::ProviderContainer providers;
    const halvo_pluggable_ui::BuildContext context{providers, nullptr};

    // Without a key there is no plugin for the cache, but its view stays registered and says what
    // has to be configured.
    const auto without = ChatTestAdminPlugins::asArtefact(client, tts.baseUrl().toString(), std::nullopt);
    EXPECT_EQ(without->artefactId(), u"velmora.infrastructure.halvo_chat_test_worker"_qs);
    // The keys are expected in sorted order, not in the order of the tabs: "chat-test-run-detail"
    // comes before "chat-test-runs" because "-" sorts before "s".
    EXPECT_EQ(without->views().keys(), (QStringList{u"chat-test-definitions"_qs, u"chat-test-run-detail"_qs,
                                                    u"chat-test-runs"_qs, u"chat-test-tts-cache"_qs}));
    EXPECT_EQ(without->ttsCachePlugin(), nullptr);
    // The view builder is called without a parent, so the test owns what it returns.
    std::unique_ptr<QWidget> unavailable(without->views().value(u"chat-test-tts-cache"_qs)(context, {}));
    EXPECT_EQ(labelTexts(unavailable.get(), u"ttsUnavailableText"_qs),
              QStringList{u"TTS cache unavailable — configure ttsBaseUrl + ttsApiKey."_qs});

    const auto artefact = ChatTestAdminPlugins::asArtefact(client, tts.baseUrl().toString(), tts.apiKey());
    ASSERT_NE(artefact->ttsCachePlugin(), nullptr);
    for (const QString &entry : {u"chat-test-definitions"_qs, u"chat-test-runs"_qs, u"chat-test-run-detail"_qs,
                                 u"chat-test-tts-cache"_qs}) {
        SCOPED_TRACE(entry.toStdString());
        std::unique_ptr<QWidget> view(artefact->views().value(entry)(context, {}));
        view->resize(1280, 800);
        view->show();
        // The detail is the one view that loads nothing until it is given a run id.
        if (auto *detail = qobject_cast<RunDetailScreen *>(view.get())) {
            detail->findChild<QLineEdit *>(u"runIdField"_qs)->setText(u"run-voice-1"_qs);
            testing::runTask(detail->submit());
        }
        // The views have different types and are held as plain widgets, so the common count of
        // unfinished loads is used instead of isLoading.
        ASSERT_TRUE(testing::waitUntil([] { return halvo_pluggable_ui::unfinishedLoads() == 0; }));
        ASSERT_TRUE(testing::drainEvents());
        // The detail may show no load state at all, which is fine; where one is shown, it must not
        // be an error.
        EXPECT_TRUE(shownIn<FleetLoadState>(view.get()).isEmpty()
                    || !shownIn<FleetLoadState>(view.get()).first()->isErrorShown());
        saveShot(view.get(), entry + u"-1280x800.png"_qs);
        view->resize(800, 600);
        ASSERT_TRUE(testing::drainEvents());
        saveShot(view.get(), entry + u"-800x600.png"_qs);
        // The title stays whole in its toolbar: beside the controls where
        // they leave it room, above them where they do not.
        for (const testing::ScreenSize &size : testing::kScreenSizes) {
            // Events are drained after each resize so that the layout has settled before the title
            // and the controls are measured.
            SCOPED_TRACE(size.name);
            view->resize(size.size);
            ASSERT_TRUE(testing::drainEvents());
            auto *title = view->findChild<QLabel *>(u"screenTitle"_qs);
            ASSERT_TRUE(title);
            // shownText is what the label really paints; it equals the full text only while the
            // title is not shortened.
            EXPECT_EQ(title->property("shownText").toString(), title->text());
            EXPECT_EQ(testing::overlappingControls(view.get()), QStringList());
        }
    }
}
