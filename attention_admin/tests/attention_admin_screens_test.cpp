/*
 * Runs the attention views against a fake service and compares what they show with what they send.
 * The fixture points a client at the service and seeds it; a test then makes a view, waits for its
 * load, acts on the form, the selection or a dialog, and checks widgets and recorded requests.
 * Scripted routes take the place of the fake's own answers until clearRoutes, so they have to be
 * set before the step that sends the request. Waiting on a condition comes before each check of an
 * asynchronous result.
 */
#include "halvo_pluggable_ui/views/kit/state_marks.h"
#include "attention_admin/plugins/attention_admin_plugins.h"
#include "attention_admin/tests/attention_view_support.h"
#include "attention_admin/views/attention_directory_views.h"
#include "attention_admin/views/attention_item_views.h"
#include "attention_admin/views/attention_profile_views.h"
#include "halvo_pluggable_ui/core/unfinished_loads.h"
#include "attention_admin/views/attention_split_view.h"
#include "attention_admin/views/audit_view.h"
#include "halvo_attention/services/halvo_attention_client.h"
#include "halvo_pluggable_ui/core/ui_context.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_smart_forms/views/picker_control.h"
#include "halvo_smart_forms/views/smart_form.h"
#include "testing/closing_ways.h"
#include "testing/fake_attention_service.h"
#include "testing/json_reply.h"
#include "testing/layout_probe.h"
#include "testing/page_state.h"
#include "testing/run_task.h"
#include "testing/settled_by.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace attention_admin;
using namespace attention_test;
using halvo_attention::HalvoAttentionClient;
using halvo_attention::HalvoAttentionConfig;
using testing::FakeAttentionService;
using testing::ScriptedReply;
using Json = FakeAttentionService::Json;

namespace {

// The service is declared before the client because the client's initialiser asks it for its
// address. Members are destroyed in reverse, so the fixture lets go of the client before the
// service ends.
struct AttentionScreenFixture : ::testing::Test
{
    FakeAttentionService service;
    std::shared_ptr<HalvoAttentionClient> client =
        std::make_shared<HalvoAttentionClient>(HalvoAttentionConfig{service.baseUrl().toString()});

    AttentionScreenFixture()
    {
        // The client and the seeded data use the same recipient id, which ties the requests below
        // "/me" to the demo records.
        client->setRecipientId(u"user-1"_qs);
        service.seedDemo(u"user-1"_qs);
    }

    // Gives the body of the latest request with this method and path, or a null value when there
    // was none. `below` is the part after the service's common prefix, which path() adds.
    Json lastBody(const QString &method, const QString &below) const
    {
        const auto requests = service.http().requestsTo(method, FakeAttentionService::path(below));
        return requests.isEmpty() ? Json() : Json::parse(requests.last().body.toStdString());
    }

    // An ASSERT inside a helper ends the helper, not the test that called it, and needs a void
    // function. The new width stays after the picture, so later steps of a test run at the size of
    // its last shot.
    static void shoot(QWidget &view, const QString &name, int width)
    {
        view.resize(width, 800);
        ASSERT_TRUE(testing::drainEvents());
        saveAttentionShot(&view, name);
    }
};

// An empty text means that no bar is shown for the anchor, so comparing with the expected words
// covers both the bar and its content.
QString messageBarText(QWidget *anchor)
{
    auto *bar = halvo_pluggable_ui::MessageBar::current(anchor);
    return bar ? bar->text() : QString();
}

} // namespace

// Follows one profile through the whole circle: loaded, shown, changed, saved, and loaded again by
// a second view.
TEST_F(AttentionScreenFixture, PreferencesLoadSaveAndReloadShowTheStoredProfile)
{
    PreferencesContent view(client);
    view.resize(1280, 800);
    view.show();
    ASSERT_TRUE(testing::waitUntil([&] { return !view.isLoading(); }));
    ASSERT_TRUE(view.form());
    const Json values = *view.formValues();
    // These are the seeded channels, not the schema's default of in_app, push and email, so the
    // stored profile has reached the form.
    EXPECT_EQ(values["critical_channels"], Json::array({"push", "sms"}));
    EXPECT_EQ(values["dnd_end"], "07:00");
    EXPECT_EQ(view.form()->submitButton()->text(), u"Save Preferences"_qs);
    shoot(view, u"attention_preferences_1280.png"_qs, 1280);
    shoot(view, u"attention_preferences_560.png"_qs, 560);

    halvo_smart_forms::FormState *state = view.form()->formState();
    // Chosen in the reverse of the schema's order, so that the priorities in the body show whether
    // the user's order is kept.
    state->setValue(u"passive_channels"_qs, Json::array({"email", "in_app"}));
    state->setValue(u"digest_frequency"_qs, "twice_daily");
    // Only the time of day ends up in the value, as "18:00"; the date is there because the picker
    // takes a full date and time.
    dynamic_cast<halvo_smart_forms::PickerControl *>(view.form()->control(u"digest_time_2"_qs))
        ->choose(QDateTime(QDate(2000, 1, 1), QTime(18, 0)));
    view.form()->submit();
    ASSERT_TRUE(testing::waitUntil([&] { return view.successText().has_value(); }));
    EXPECT_EQ(*view.successText(), u"Preferences saved successfully."_qs);
    EXPECT_EQ(view.form()->submitButton()->text(), u"Save Preferences"_qs);
    const Json body = lastBody(u"PUT"_qs, u"/preferences/me"_qs);
    // Compared as text, which also fixes the order of the keys and the priorities 1 and 2 that
    // follow from the list.
    EXPECT_EQ(body["default_urgency_rules"]["passive"].dump(),
              R"([{"channel":"email","enabled":true,"priority":1},{"channel":"in_app","enabled":true,"priority":2}])");
    // "08:00" was stored before and was not touched, "18:00" comes from the picker. The schema's
    // defaults would have been 09:00 and 17:00.
    EXPECT_EQ(body["digest_settings"].dump(),
              R"([{"frequency":"twice_daily","channels":["email"],"delivery_times":["08:00","18:00"]}])");
    // The banner goes after 3 seconds, by the view's own timer.
    ASSERT_TRUE(testing::waitUntil([&] { return !view.successText(); }, std::chrono::milliseconds(5000)));

    // A new view has none of the first one's state, so its values can only come from the service.
    // It is not shown either: making the view is enough to start its load.
    PreferencesContent again(client);
    ASSERT_TRUE(testing::waitUntil([&] { return !again.isLoading(); }));
    EXPECT_EQ((*again.formValues())["passive_channels"], Json::array({"email", "in_app"}));
    EXPECT_EQ((*again.formValues())["digest_time_2"], "18:00");
}

TEST_F(AttentionScreenFixture, PreferencesFailuresKeepValuesAndOfferRetry)
{
    // The route has to stand before the view is made, because the constructor already starts the
    // load.
    service.http().on(u"GET"_qs, FakeAttentionService::path(u"/preferences/me"_qs),
                      testing::jsonReply(Json{{"error", "down"}}, 503));
    PreferencesContent view(client);
    view.resize(900, 700);
    view.show();
    ASSERT_TRUE(testing::waitUntil([&] { return !view.isLoading(); }));
    auto *panel = shownWidgets<EmptyState>(&view).value(0);
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->title(), u"Failed to load preferences"_qs);
    EXPECT_EQ(panel->hint(), u"The service is not available right now."_qs);

    // Clearing the routes gives the load back to the fake service, so the retry succeeds; only the
    // save is scripted to fail from here on.
    service.http().clearRoutes();
    service.http().on(u"PUT"_qs, FakeAttentionService::path(u"/preferences/me"_qs),
                      testing::jsonReply(Json{{"error", "invalid"}}, 422));
    shownWidgets<QPushButton>(&view, u"attention-retry"_qs).value(0)->click();
    // Waits for the form as well as the end of the load, since a failed load ends too but leaves
    // no form to fill.
    ASSERT_TRUE(testing::waitUntil([&] { return view.form() && !view.isLoading(); }));
    view.form()->formState()->setValue(u"dnd_enabled"_qs, true);
    view.form()->submit();
    // Checked right after submit with no event processed in between: the saving state and the
    // button text must change within the call.
    EXPECT_TRUE(view.isSaving());
    EXPECT_EQ(view.form()->submitButton()->text(), u"Saving..."_qs);
    ASSERT_TRUE(testing::waitUntil([&] { return !view.isSaving(); }));
    // The bar joins the view's own line, the general words for a refused input and the reason from
    // the answer's "error".
    EXPECT_EQ(messageBarText(&view),
              u"Failed to save preferences.\nThe service did not accept the input. The service gives as its reason: invalid"_qs);
    EXPECT_FALSE(view.successText());
    // The value entered before the refusal is still in the form, so the user can correct it and
    // save again.
    EXPECT_EQ(view.form()->buildFormOutput()["dnd_enabled"], true);
    EXPECT_EQ(view.form()->submitButton()->text(), u"Save Preferences"_qs);
}

TEST_F(AttentionScreenFixture, AvailabilitySavesOnlyWorkingHoursAndReportsFailures)
{
    AvailabilityContent view(client);
    view.resize(1280, 800);
    view.show();
    ASSERT_TRUE(testing::waitUntil([&] { return !view.isLoading(); }));
    // Not the schema's 17:00, so the stored hours are what the form shows.
    EXPECT_EQ(view.form()->buildFormOutput()["friday_end"], "15:00");
    // filter keeps the labels that contain the words, so the size counts the places where they
    // appear on the page.
    EXPECT_EQ(labelTexts(&view, QString()).filter(u"Fleet primary"_qs).size(), 1);
    EXPECT_EQ(labelTexts(&view, QString()).filter(u"No substitution rules configured"_qs).size(), 1);
    shoot(view, u"attention_availability_1280.png"_qs, 1280);

    // Clears one of Tuesday's two times; availabilitySaveBody leaves out a day that lacks either
    // of them.
    view.form()->formState()->setValue(u"tuesday_start"_qs, nullptr);
    // Lets the layout settle after the change, otherwise a pending move would be blamed on the
    // confirmation.
    QCoreApplication::processEvents();
    // The confirmation moves nothing under the pointer resting on the save.
    const auto places = testing::controlPlaces(&view);
    view.form()->submit();
    ASSERT_TRUE(testing::waitUntil([&] { return view.successText().has_value(); }));
    EXPECT_EQ(*view.successText(), u"Working hours saved."_qs);
    // The confirmation may still be waiting for its layout pass; the places are compared only
    // after it had the chance to move something.
    QCoreApplication::processEvents();
    EXPECT_EQ(testing::controlsMoved(places, testing::controlPlaces(&view)), QStringList());
    const Json body = lastBody(u"PUT"_qs, u"/availability/me"_qs);
    // The body has the single key "working_hours": the save sends nothing else from the profile.
    EXPECT_EQ(body.size(), 1u);
    EXPECT_FALSE(body["working_hours"].contains("tuesday"));
    EXPECT_EQ(body["working_hours"]["friday"], (Json{{"start", "08:00"}, {"end", "15:00"}}));

    // Only a load that starts after this line meets the error; the first view has its data already
    // and serves below as the source of a good answer.
    service.http().on(u"GET"_qs, FakeAttentionService::path(u"/availability/me"_qs),
                      testing::jsonReply(Json{{"error", "down"}}, 500));
    AvailabilityContent failed(client);
    failed.resize(900, 700);
    failed.show();
    ASSERT_TRUE(testing::waitUntil([&] { return !failed.isLoading(); }));
    // The failure stands on the page, with no form whose empty week a save
    // would store over the hours it could not read; a retry that succeeds
    // brings the form.
    EXPECT_EQ(failed.form(), nullptr);
    const QStringList failures = testing::shownFailures(&failed);
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures.first().contains(u"An error occurred on the server."_qs)) << failures.first().toStdString();
    // Replaces the error route with the profile that the first view holds, so the retry has
    // something real to read.
    service.http().on(u"GET"_qs, FakeAttentionService::path(u"/availability/me"_qs),
                      testing::jsonReply(view.profile()->toJson()));
    auto *retry = failed.findChild<QPushButton *>(u"attention-retry"_qs);
    ASSERT_TRUE(retry && retry->isVisible());
    retry->click();
    // A finished load alone would also be true after a second failure, so the form has to be there
    // too; the failures on the page are printed if it is not.
    ASSERT_TRUE(testing::waitUntil([&] { return !failed.isLoading() && failed.form(); }))
        << testing::shownFailures(&failed).join(u" | "_qs).toStdString();
    EXPECT_TRUE(testing::shownFailures(&failed).isEmpty());
    EXPECT_EQ(failed.form()->buildFormOutput()["friday_end"], "15:00");
}

// Covers the detail at both widths and then a create dialog in three rounds: a name that is too
// short, a refusal by the service, and a success.
TEST_F(AttentionScreenFixture, EscalationShowsStepsAndCreatesValidatedPolicies)
{
    EscalationContent view(client);
    view.resize(1280, 800);
    view.show();
    ASSERT_TRUE(testing::waitUntil([&] { return !view.state().loading; }));
    // One record takes the singular, "1 policy".
    EXPECT_EQ(labelTexts(&view, u"attention-count"_qs), QStringList{u"1 policy"_qs});
    view.select(view.state().records.first().id);
    EXPECT_FALSE(view.split()->showsPage());
    // The two delays show the minutes as text and the first step starts at once, so zero is
    // written out as "After 0m".
    EXPECT_EQ(labelTexts(&view, u"attention-step-delay"_qs), (QStringList{u"After 0m"_qs, u"After 15m"_qs}));
    EXPECT_EQ(labelTexts(&view, u"attention-step-selector"_qs),
              (QStringList{u"Notify on-call primary"_qs, u"Notify specific recipient: user-1"_qs}));
    // One joining line: the last step has none.
    EXPECT_EQ(shownWidgets<QFrame>(&view, u"attention-step-line"_qs).size(), 1);
    shoot(view, u"attention_escalation_1280.png"_qs, 1280);
    shoot(view, u"attention_escalation_560.png"_qs, 560);
    // Narrower than the split, the open policy stays open: as a page.
    EXPECT_TRUE(view.split()->showsPage());
    EXPECT_EQ(detailPageTitle(&view), u"Critical infrastructure"_qs);
    // Narrow: a tap opens the page.
    view.select(view.state().records.first().id);
    // At this width the list and the detail do not fit side by side, so the selected policy takes
    // the page. Selecting the same record again has to work too.
    EXPECT_TRUE(view.split()->showsPage());
    EXPECT_EQ(detailPageTitle(&view), u"Critical infrastructure"_qs);
    shoot(view, u"attention_escalation_560_page.png"_qs, 560);
    view.resize(1280, 800);
    // Widening the window brings back the two columns without a new selection.
    EXPECT_FALSE(view.split()->showsPage());

    AttentionCreateDialog *dialog = view.showCreateDialog();
    // Two characters against a minimum of three. Whether the form held it back shows only later,
    // when the requests are counted.
    dialog->form()->formState()->setValue(u"name"_qs, "ab");
    dialog->form()->submit();

    // A refusal keeps the dialog and its values.
    service.http().on(u"POST"_qs, FakeAttentionService::path(u"/escalation-policies"_qs),
                      testing::jsonReply(Json{{"error", "duplicate"}}, 409));
    // The dialog may be deleted once it has closed. The guarded pointer turns null then, while
    // `dialog` would dangle, so waits for the closing go through the guard.
    QPointer<AttentionCreateDialog> guard(dialog);
    dialog->form()->formState()->setValue(u"name"_qs, "Database outage");
    dialog->form()->submit();
    ASSERT_TRUE(testing::waitUntil([&] { return !dialog->isCreating(); }));
    // The refused create, answered, is the first the service had: the short
    // name was not sent.
    const auto creates = service.http().requestsTo(u"POST"_qs, FakeAttentionService::path(u"/escalation-policies"_qs));
    // Counted only after the second submit has been answered, so a request for the short name
    // would have arrived by now and made two.
    ASSERT_EQ(creates.size(), 1);
    EXPECT_TRUE(creates.first().body.contains("Database outage")) << "the short name was sent";
    // The text has three parts: the dialog's own line, the general meaning of a conflict, and the
    // service's reason "duplicate".
    EXPECT_EQ(dialog->failureText(), u"Saving failed.\nThis does not match the state on the server: it already exists or "
                                      u"was changed meanwhile. The service gives as its reason: duplicate"_qs);
    // Drawn as a failure, not in the colour of the dialog's other words.
    auto *failure = dialog->findChild<QWidget *>(u"attention-create-failure"_qs);
    ASSERT_NE(failure, nullptr);
    // Compares two palette colours instead of a fixed one, so the check does not depend on the
    // theme.
    EXPECT_NE(failure->palette().color(QPalette::Text), dialog->palette().color(QPalette::WindowText));
    EXPECT_EQ(dialog->form()->buildFormOutput()["name"], "Database outage");

    // Takes the scripted refusal away, so the same dialog with the same values can now succeed.
    service.http().clearRoutes();
    dialog->form()->submit();
    // Hidden or already deleted both count as closed; which one is seen depends on when the events
    // run.
    ASSERT_TRUE(testing::waitUntil([&] { return !guard || !guard->isVisible(); }));
    // An untouched description is left out of the body rather than sent as null or as an empty
    // text, and a new policy starts with no steps.
    EXPECT_EQ(lastBody(u"POST"_qs, u"/escalation-policies"_qs).dump(), R"({"name":"Database outage","steps":[]})");
    // The list reloads by itself after the create: the one seeded policy and the new one.
    ASSERT_TRUE(testing::waitUntil([&] { return view.state().records.size() == 2; }));
    // The selection outlives the reload.
    EXPECT_EQ(view.state().selected->name, u"Critical infrastructure"_qs);
}

// Two loads overlap and the older one answers last; its result must not replace the newer one.
TEST_F(AttentionScreenFixture, ListLoadsOnlyTheLatestApplies)
{
    DigestsContent view(client);
    ASSERT_TRUE(testing::waitUntil([&] { return !view.state().loading; }));
    // The late answer is empty on purpose: if it were applied, the list would show no records
    // instead of two, so the mistake could not go unseen.
    ScriptedReply slow = testing::jsonReply(Json{{"digests", Json::array()}});
    slow.delayMs = 400;
    service.http().on(u"GET"_qs, FakeAttentionService::path(u"/digests"_qs), slow);
    const auto digests = FakeAttentionService::path(u"/digests"_qs);
    // The first load has already asked for the digests, so the wait below looks for one request
    // more than this count.
    const auto before = service.http().requestsTo(u"GET"_qs, digests).size();
    view.reload(); // slow and empty
    // The slow route stays until the server has taken the request.
    ASSERT_TRUE(testing::waitForRequests(service.http(), u"GET"_qs, digests, before + 1));
    service.http().clearRoutes();
    view.reload(); // quick, the service's two digests
    // Both answers are in: the slow one was dropped.
    ASSERT_TRUE(testing::waitUntil(
        [&] { return !view.state().loading && halvo_pluggable_ui::unfinishedLoads() == 0; }));
    // The wait also asked for no unfinished loads. The quick answer alone ends the loading state,
    // and checking then would miss a slow answer that arrives afterwards.
    EXPECT_EQ(view.state().records.size(), 2);
}

// Covers the selection that is published to the UI context, the form's check of addresses, and the
// body of a new recipient.
TEST_F(AttentionScreenFixture, RecipientsCreatePublishAndCatchBadEmail)
{
    auto uiContext = std::make_shared<halvo_pluggable_ui::UIContextNotifier>();
    RecipientsContent view(client, uiContext);
    view.resize(1280, 800);
    view.show();
    ASSERT_TRUE(testing::waitUntil([&] { return !view.state().loading; }));
    view.select(u"recipient-oncall"_qs);
    // Read through the notifier that the test itself made, so the entity can only have come from
    // the view.
    const auto selected = uiContext->state().selectedEntity;
    ASSERT_TRUE(selected);
    EXPECT_EQ(selected->type, u"recipient"_qs);
    // The published data has just the type and the display name; a further field would change this
    // text.
    EXPECT_EQ(selected->data->dump(), R"({"type":"service","display_name":"On-call rotation"})");
    shoot(view, u"attention_recipients_1280.png"_qs, 1280);

    AttentionCreateDialog *dialog = view.showCreateDialog();
    QPointer<AttentionCreateDialog> guard(dialog);
    auto *state = dialog->form()->formState();
    state->setValue(u"display_name"_qs, "Night shift");
    state->setValue(u"email_addresses"_qs, "not-an-address");
    // No wait follows, because a submit that the form rejects has no answer to wait for. The count
    // of requests below settles whether it was sent.
    dialog->form()->submit();
    state->setValue(u"email_addresses"_qs, "night@halvo.example");
    dialog->form()->submit();
    ASSERT_TRUE(testing::waitUntil([&] { return !guard || !guard->isVisible(); }));
    // The good address, answered, is the only create: the bad one was not sent.
    const auto creates = service.http().requestsTo(u"POST"_qs, FakeAttentionService::path(u"/recipients"_qs));
    ASSERT_EQ(creates.size(), 1);
    EXPECT_TRUE(creates.first().body.contains("night@halvo.example")) << "the bad address was sent";
    // The type, the time zone and the locale were not touched and come from the schema's defaults;
    // the single address is sent as a list with one entry.
    EXPECT_EQ(lastBody(u"POST"_qs, u"/recipients"_qs).dump(),
              R"({"type":"human","display_name":"Night shift","email_addresses":["night@halvo.example"],)"
              R"("timezone":"Europe/Zurich","locale":"en"})");
    ASSERT_TRUE(testing::waitUntil([&] { return view.state().records.size() == 4; }));
}

// A create whose answer did not come (a gateway time-out) may have been
// saved: the failure says so, and saving again looks in the list first,
// creating it once when it is not there. (Saved all the same: New
// Recipient's row of HalvoApp.EveryWayOfSendingHoldsItsSubmissionOnce.)
TEST_F(AttentionScreenFixture, ACreateThatMayHaveBeenSavedIsLookedUpBeforeItIsSavedAgain)
{
    {
        RecipientsContent view(client, std::make_shared<halvo_pluggable_ui::UIContextNotifier>());
        view.resize(1280, 800);
        view.show();
        ASSERT_TRUE(testing::waitUntil([&] { return !view.state().loading; }));
        const QString path = FakeAttentionService::path(u"/recipients"_qs);
        // Counts what was recorded earlier so that the check at the end measures this dialog's
        // requests alone.
        const qsizetype before = service.http().requestsTo(u"POST"_qs, path).size();
        int posts = 0;
        // The handler captures the local counter by reference, so it must be removed before the
        // counter goes out of scope; clearRoutes at the end of the block does this.
        service.http().onHandler(u"POST"_qs, path, [&](const testing::RecordedRequest &) {
            // Only the first create times out. Nothing is stored in the fake for it, so the lookup
            // before the second try finds no such recipient and the create has to be sent again.
            if (++posts == 1)
                return testing::ScriptedReply::text("gateway time-out", 504);
            const std::string now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString();
            // Written by hand, because this handler stands in front of the fake service and
            // nothing else would supply the id and the times of a created record.
            return testing::jsonReply(Json{{"id", "r-new"},
                                           {"tenant_id", "velmora"},
                                           {"type", "human"},
                                           {"display_name", "Night shift"},
                                           {"created_at", now},
                                           {"updated_at", now}});
        });
        AttentionCreateDialog *dialog = view.showCreateDialog();
        QPointer<AttentionCreateDialog> guard(dialog);
        dialog->form()->formState()->setValue(u"display_name"_qs, "Night shift");
        dialog->form()->submit();
        // Both conditions are needed: the counter goes up when the request arrives, while the
        // dialog is still waiting for the answer.
        ASSERT_TRUE(testing::waitUntil([&] { return posts == 1 && !dialog->isCreating(); }));
        EXPECT_TRUE(dialog->failureText().contains(u"It may have been saved all the same"_qs))
            << dialog->failureText().toStdString();
        // It stands in the dialog under its buttons: over no title or field.
        EXPECT_EQ(halvo_pluggable_ui::MessageBar::current(dialog), nullptr);
        auto *failure = dialog->findChild<QWidget *>(u"attention-create-failure"_qs);
        ASSERT_TRUE(failure);
        // Marked as the dialog's failure display: what reads the window
        // finds it.
        EXPECT_TRUE(halvo_pluggable_ui::isFailureDisplay(failure));
        // Both places are converted to the dialog's coordinates. The upper edge of the failure
        // must lie at or below the lower edge of the submit button.
        EXPECT_GE(failure->mapTo(dialog, QPoint(0, 0)).y(),
                  dialog->form()->submitButton()->mapTo(dialog, QPoint(0, dialog->form()->submitButton()->height())).y());

        dialog->form()->submit();
        ASSERT_TRUE(testing::waitUntil([&] { return !guard || !guard->isVisible(); }));
        // One create that timed out and one that was answered. A single request would mean that
        // the second submit wrongly took the recipient for saved.
        EXPECT_EQ(posts, 2) << "saved other than once";
        EXPECT_EQ(service.http().requestsTo(u"POST"_qs, path).size() - before, 2);
        service.http().clearRoutes();
    }
}

// A create dialog closed while its request runs: what was created still
// shows, the list reloads. Before, the reload went with the dialog.
TEST_F(AttentionScreenFixture, ListsReloadWhenTheirCreateDialogClosesWhileCreating)
{
    // Each row describes one view by functions, so that the same steps run for both. The functions
    // cast the widget back to its class without a check, so all the functions of a row have to
    // belong to the class that its `make` returns.
    const struct
    {
        const char *name;
        QString path;
        std::function<QWidget *()> make;
        std::function<int(QWidget *)> count;
        std::function<AttentionCreateDialog *(QWidget *)> open;
        std::function<void(AttentionCreateDialog *)> fill;
    } cases[] = {
        {"escalation policies", u"/escalation-policies"_qs, [this] { return new EscalationContent(client); },
         [](QWidget *v) { return int(static_cast<EscalationContent *>(v)->state().records.size()); },
         [](QWidget *v) { return static_cast<EscalationContent *>(v)->showCreateDialog(); },
         [](AttentionCreateDialog *d) { d->form()->formState()->setValue(u"name"_qs, "Database outage"); }},
        {"recipients", u"/recipients"_qs,
         [this] { return new RecipientsContent(client, std::make_shared<halvo_pluggable_ui::UIContextNotifier>()); },
         [](QWidget *v) { return int(static_cast<RecipientsContent *>(v)->state().records.size()); },
         [](QWidget *v) { return static_cast<RecipientsContent *>(v)->showCreateDialog(); },
         [](AttentionCreateDialog *d) {
             d->form()->formState()->setValue(u"display_name"_qs, "Night shift");
             d->form()->formState()->setValue(u"email_addresses"_qs, "night@halvo.example");
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QWidget> view(c.make());
        view->resize(1280, 800);
        view->show();
        // Waits for the first records, so that the count taken next is the loaded list and not the
        // empty one before it.
        ASSERT_TRUE(testing::waitUntil([&] { return c.count(view.get()) > 0; }));
        const int before = c.count(view.get());
        const QString path = FakeAttentionService::path(c.path);
        // Lets the fake service handle the request as usual, so the record really is stored, and
        // only delays the answer by 300 ms.
        service.http().onHandler(u"POST"_qs, path, [this](const testing::RecordedRequest &request) {
            ScriptedReply reply = service.handle(request);
            reply.delayMs = 300;
            return reply;
        });
        AttentionCreateDialog *dialog = c.open(view.get());
        QPointer<AttentionCreateDialog> guard(dialog);
        c.fill(dialog);
        // Set before the submit, so the request cannot slip past. While it is held, the create is
        // certain to be under way during the steps with the dialog.
        service.http().holdWhere([path](const testing::RecordedRequest &request) {
            return request.method == u"POST"_qs && request.path == path;
        });
        dialog->form()->submit();
        // One held request means that the service has received the create and not yet answered it,
        // which is the state the next steps need.
        ASSERT_TRUE(testing::waitUntil([&] { return service.http().held().size() == 1; }));
        // Escape meanwhile says that the create goes on; it neither offers to
        // drop what will be stored all the same nor closes the dialog.
        QTest::keyClick(dialog, Qt::Key_Escape);
        EXPECT_TRUE(testing::waitUntil([&] { return guard && guard->findChild<QDialog *>(u"saveUnderwayNote"_qs); }))
            << "no word that the create goes on";
        // Asking whether to drop the input would be wrong here, as the create can no longer be
        // taken back.
        EXPECT_EQ(testing::dropQuestion(), nullptr);
        ASSERT_TRUE(guard && guard->isVisible());
        // The program's own close closes it; the create still ends in the list.
        dialog->close();
        service.http().release();
        // Waits for the deletion, not just the hiding, so that the reload checked next has to come
        // about without the dialog.
        ASSERT_TRUE(testing::waitUntil([&] { return !guard; }));
        // Exactly one more than before: the create that ended after the close has reached the
        // list.
        EXPECT_TRUE(testing::waitUntil([&] { return c.count(view.get()) == before + 1; })) << c.count(view.get());
        // Takes the delaying handler away, so the next case sets up its own for its own path.
        service.http().clearRoutes();
    }
}

// "New Escalation Policy" and "New Recipient" can be left by their own
// "Cancel": the dialog closes and nothing is created.
TEST_F(AttentionScreenFixture, CreateDialogsCancel)
{
    // The same pattern as the cases above, without the count, since nothing is to be added to the
    // list.
    const struct
    {
        const char *name;
        QString path;
        std::function<QWidget *()> make;
        std::function<AttentionCreateDialog *(QWidget *)> open;
        // Values the form takes, so that only "Cancel" keeps them from going.
        std::function<void(AttentionCreateDialog *)> fill;
    } cases[] = {
        {"escalation policies", u"/escalation-policies"_qs, [this] { return new EscalationContent(client); },
         [](QWidget *v) { return static_cast<EscalationContent *>(v)->showCreateDialog(); },
         [](AttentionCreateDialog *d) { d->form()->formState()->setValue(u"name"_qs, "Database outage"); }},
        {"recipients", u"/recipients"_qs,
         [this] { return new RecipientsContent(client, std::make_shared<halvo_pluggable_ui::UIContextNotifier>()); },
         [](QWidget *v) { return static_cast<RecipientsContent *>(v)->showCreateDialog(); },
         [](AttentionCreateDialog *d) {
             d->form()->formState()->setValue(u"display_name"_qs, "Night shift");
             d->form()->formState()->setValue(u"email_addresses"_qs, "night@halvo.example");
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QWidget> view(c.make());
        view->resize(1280, 800);
        view->show();
        // Guarded from the start, because cancelling may delete the dialog before the wait looks
        // at it.
        QPointer<AttentionCreateDialog> dialog = c.open(view.get());
        ASSERT_TRUE(dialog);
        c.fill(dialog);
        auto *cancel = dialog->findChild<QPushButton *>(u"smartFormCancel"_qs);
        ASSERT_TRUE(cancel);
        // Asks whether the button would show within the dialog, leaving aside whether the dialog's
        // window is on the screen at that moment.
        ASSERT_TRUE(cancel->isVisibleTo(dialog));
        EXPECT_EQ(cancel->text(), u"Cancel");
        cancel->click();
        ASSERT_TRUE(testing::waitUntil([&] { return dialog.isNull() || !dialog->isVisible(); }));
        // The dialog hides at once: a create would have gone out before
        // this list is answered.
        ASSERT_TRUE(testing::settledBy(client->recipients().list()));
        // Each case has a path of its own and the fixture is new for each test, so no create from
        // elsewhere can be in this list.
        EXPECT_TRUE(service.http().requestsTo(u"POST"_qs, FakeAttentionService::path(c.path)).isEmpty());
    }
}

TEST_F(AttentionScreenFixture, DigestsShowBadgesAndTheNarrowPage)
{
    DigestsContent view(client);
    view.resize(1280, 800);
    view.show();
    ASSERT_TRUE(testing::waitUntil([&] { return !view.state().loading; }));
    EXPECT_EQ(labelTexts(&view, u"attention-count"_qs), QStringList{u"2 digests"_qs});
    view.select(view.state().records.at(1).id); // "scheduled", not in the table
    EXPECT_EQ(labelTexts(&view, u"attention-pill"_qs), QStringList{u"scheduled"_qs});
    // A digest that has not been sent has no line for the sending time; the sent one below has
    // exactly one.
    EXPECT_TRUE(labelTexts(&view, u"attention-digest-sent"_qs).isEmpty());
    EXPECT_EQ(labelTexts(&view, u"attention-digest-count"_qs), QStringList{u"0 items included"_qs});
    view.select(view.state().records.at(0).id);
    // The badge turns the stored "sent" into "Sent", while the status above was shown in its own
    // spelling.
    EXPECT_EQ(labelTexts(&view, u"attention-pill"_qs), QStringList{u"Sent"_qs});
    EXPECT_EQ(labelTexts(&view, u"attention-digest-sent"_qs).size(), 1);
    shoot(view, u"attention_digests_1280.png"_qs, 1280);
    view.resize(560, 800);
    // Selects again after the window has become narrow, where choosing a digest opens it as a page
    // with a title of its own.
    view.select(view.state().records.at(0).id);
    EXPECT_EQ(detailPageTitle(&view), u"daily Digest"_qs);
}

// Goes through blank input, a trail that loads, a valid chain, a broken one and a request that
// fails, using one view throughout.
TEST_F(AttentionScreenFixture, AuditTrailAndVerdicts)
{
    const QString itemId = u"item-1"_qs;
    AuditContent view(client);
    view.resize(1280, 800);
    view.show();
    // Blank ids do nothing on either button.
    view.idField()->setText(u"   "_qs);
    // runTask waits for the task to end, so the check below can rely on a request having been
    // recorded if one was sent.
    testing::runTask(view.loadTrail());
    testing::runTask(view.verifyChain());
    // Allows for requests of other kinds; what matters is that the last one, if there is any, did
    // not go to the audit paths.
    EXPECT_TRUE(service.http().requests().isEmpty() || !service.http().lastRequest()->path.contains(u"/audit"_qs));

    // The blanks around the id must not reach the request; the raw path below ends in "item-1".
    view.idField()->setText(u"  "_qs + itemId + u" "_qs);
    testing::runTask(view.loadTrail());
    EXPECT_EQ(service.http().lastRequest()->rawPath, FakeAttentionService::path(u"/audit/items/item-1"_qs));
    ASSERT_FALSE(view.events().isEmpty());
    EXPECT_EQ(labelTexts(&view, u"attention-audit-type"_qs).value(0), view.events().first().eventType);
    // The line joins two events, so there is one fewer than there are events. The check above for
    // an empty list keeps the subtraction from going below zero.
    EXPECT_EQ(shownWidgets<QFrame>(&view, u"attention-audit-line"_qs).size(), view.events().size() - 1);

    testing::runTask(view.verifyChain());
    ASSERT_TRUE(view.verdict());
    EXPECT_EQ(view.verdict()->kind, AuditVerdict::valid);
    EXPECT_EQ(labelTexts(&view, u"attention-banner-text"_qs),
              QStringList{u"Hash chain is valid. Audit trail integrity verified."_qs});
    shoot(view, u"attention_audit_1280.png"_qs, 1280);
    shoot(view, u"attention_audit_560.png"_qs, 560);

    // An id with a slash stays one path segment.
    view.idField()->setText(u"a/b"_qs);
    // The route is given with a plain slash, while the raw path of the request has to show it as
    // %2F. Comparing the raw form is what proves that the id was encoded.
    service.http().on(u"GET"_qs, FakeAttentionService::path(u"/audit/verify/attention_item/a/b"_qs),
                      testing::jsonReply(Json{{"valid", false}, {"brokenAt", "evt_9"}}));
    testing::runTask(view.verifyChain());
    EXPECT_EQ(service.http().lastRequest()->rawPath,
              FakeAttentionService::path(u"/audit/verify/attention_item/a%2Fb"_qs));
    // The text after "at event" is the plain id, without the quotation marks that its JSON form
    // has.
    EXPECT_EQ(view.verdict()->text, u"Hash chain broken at event evt_9."_qs);

    // A request that fails is not a broken chain.
    ScriptedReply dropped;
    // The connection ends without an answer, so the view has no verdict from the service and must
    // report the third kind, `failed`.
    dropped.drop = true;
    service.http().on(u"GET"_qs, FakeAttentionService::path(u"/audit/verify/attention_item/a/b"_qs), dropped);
    testing::runTask(view.verifyChain());
    EXPECT_EQ(view.verdict()->kind, AuditVerdict::failed);
    EXPECT_TRUE(view.verdict()->text.startsWith(u"Verification failed: "_qs));
    shoot(view, u"attention_audit_failed_1280.png"_qs, 1280);

    // A trail load clears the verdict.
    view.idField()->setText(itemId);
    // The old verdict belonged to another id, so keeping it next to the newly loaded trail would
    // mislead.
    testing::runTask(view.loadTrail());
    EXPECT_FALSE(view.verdict());
}

// Looks the plug-ins up by id and checks name, route and, for two of them, the class; the widgets
// themselves are not built here.
TEST_F(AttentionScreenFixture, EveryViewIdBuildsItsScreen)
{
    auto artefact = AttentionAdminPlugins::asArtefact(client);
    const QStringList ids{u"attention-digests"_qs, u"attention-preferences"_qs, u"attention-availability"_qs,
                          u"attention-escalation"_qs, u"attention-recipients"_qs, u"attention-audit"_qs};
    // Runs parallel to the ids: the entry at each index is the name expected for the id at the
    // same index, so both lists have to change together.
    const QStringList names{u"Digests"_qs, u"Preferences"_qs, u"Availability"_qs,
                            u"Escalation"_qs, u"Recipients"_qs, u"Audit Trail"_qs};
    for (int i = 0; i < ids.size(); ++i) {
        const auto *plugin = artefact->plugin(ids.at(i));
        // Stops the test for an unknown id, because the next lines read through the pointer.
        ASSERT_TRUE(plugin);
        EXPECT_EQ(plugin->displayName(), names.at(i));
        EXPECT_EQ(plugin->navigationItems().constFirst().route, u"/"_qs + ids.at(i));
    }
    // The name and the route come from the plug-in's own entry; the cast also shows that the id
    // leads to the intended class.
    EXPECT_TRUE(dynamic_cast<const PreferencesPlugin *>(artefact->plugin(u"attention-preferences"_qs)));
    EXPECT_TRUE(dynamic_cast<const AuditPlugin *>(artefact->plugin(u"attention-audit"_qs)));
}
