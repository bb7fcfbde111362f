/*
 * Drives the gateway's admin screens, approval dialog, badges and forms against a fake HTTP
 * gateway, and checks both the texts shown and the requests sent. The fixture points the global
 * locator at the fake server, and the screens read through one shared set of providers. A test
 * therefore changes what a screen shows by scripting a route and then invalidating a provider,
 * switching a tab or pressing a button. Answers arrive through the event loop, so checks on
 * fetched data follow a waitUntil. Time texts, input parsing, grant status and form limits are
 * tested without the fixture.
 */
#include "gateway_admin/models/gateway_schemas.h"
#include "gateway_admin/plugins/gateway_admin_plugins.h"
#include "gateway_admin/services/gateway_contracts.h"
#include "gateway_admin/state/gateway_locator.h"
#include "gateway_admin/views/access_requests_screen.h"
#include "gateway_admin/views/approve_dialog.h"
#include "gateway_admin/views/dashboard_screen.h"
#include "gateway_admin/views/request_card.h"
#include "gateway_admin/views/status_badge.h"
#include "gateway_admin/models/gateway_texts.h"
#include "halvo_pluggable_ui/core/provider_container.h"
#include "halvo_pluggable_ui/views/kit/list_widgets.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_smart_forms/views/smart_form.h"
#include "testing/fake_gateway_service.h"
#include "testing/json_reply.h"
#include "testing/run_task.h"
#include "testing/layout_probe.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace gateway_admin;
using testing::ScriptedReply;

namespace {

// Goes to both the fake gateway and the client's configuration; the two have to agree.
const QString kScreenKey = u"gwadmin_00000000000000000000000000000002"_qs;

// The pictures are for looking at: only the saving is checked, nothing compares them with an
// earlier one. mkpath also succeeds when the folder exists, and the suffix of the name picks the
// image format.
void saveGatewayShot(QWidget *widget, const QString &name)
{
    const QString folder = QStringLiteral(HALVO_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    EXPECT_TRUE(widget->grab().save(folder + u'/' + name));
}

// isVisibleTo asks whether a label would show if root did, so the result does not depend on root
// being on screen itself. Labels hidden below root are left out. The texts keep the order in which
// findChildren walks the tree, and callers compare that order too.
QStringList labelTexts(QWidget *root, const QString &name)
{
    QStringList texts;
    for (QLabel *label : root->findChildren<QLabel *>(name)) {
        if (label->isVisibleTo(root))
            texts << label->text();
    }
    return texts;
}

// A missing card or label gives a marker text instead of a null pointer. The function can thus be
// polled while a screen is still filling, and a failed comparison prints which of the two was not
// there.
QString cardText(QWidget *screen, const char *card, const char *part)
{
    auto *frame = screen->findChild<QWidget *>(QString::fromLatin1(card));
    if (!frame)
        return u"(no card)"_qs;
    auto *label = frame->findChild<QLabel *>(QString::fromLatin1(part));
    return label ? label->text() : u"(no label)"_qs;
}

// Members are destroyed in reverse order: the window with its screen first, then the fixture's
// hold on the providers, and the fake server last. Keep the window below the providers, so that no
// screen outlives them through this fixture.
struct GatewayScreenFixture : ::testing::Test
{
    testing::FakeGatewayService gateway{kScreenKey};
    std::shared_ptr<GatewayProviders> providers = std::make_shared<GatewayProviders>();
    QMainWindow window;

    void SetUp() override
    {
        // The counts expected below come from this data: three agents and three services with two
        // of each active, four requests with two of them pending, and two active grants.
        gateway.addSampleData();
        configureDependencies({gateway.baseUrl().toString(), kScreenKey});
        window.resize(1280, 800);
    }
    // The locator is global, so without this reset the next test would start with the address of a
    // server that is gone.
    void TearDown() override { getIt().reset(); }

    // The window takes ownership of the screen, so the returned pointer is only borrowed and ends
    // with the window or with the next screen opened. The window is really shown, because several
    // checks use isVisible, which is false for a widget in a window that is not.
    template <typename Screen>
    Screen *open(QSize size = {1280, 800})
    {
        auto *screen = new Screen(providers);
        window.setCentralWidget(screen);
        window.resize(size);
        window.show();
        return screen;
    }
};

} // namespace

TEST(GatewayTexts, RelativeTimesAndApprovalInputs)
{
    const QDateTime now = QDateTime::fromString(u"2025-03-01T12:00:00Z"_qs, Qt::ISODate);
    // Units are cut down, not rounded: 3 h 59 s ago is "3h ago", 90 minutes ahead is "in 1h", and
    // 49 hours ahead is "in 2d". Below a minute both directions have a text of their own.
    const struct
    {
        qint64 secs;
        const char *text;
    } times[] = {{-30, "<1m ago"}, {-59 * 60, "59m ago"}, {-3 * 3600 - 59, "3h ago"}, {-25 * 3600, "1d ago"},
                 {30, "in <1m"},   {90 * 60, "in 1h"},    {5 * 60, "in 5m"},          {49 * 3600, "in 2d"}};
    for (const auto &t : times)
        EXPECT_EQ(formatTimeAgo(now.addSecs(t.secs), now), QString::fromLatin1(t.text)) << t.secs;

    // Empty means unlimited; anything else must be valid: nothing invalid
    // turns into an unlimited grant.
    EXPECT_FALSE(parseQuotaInput(u"  "_qs).value);
    // No value and no error together mean unlimited. A caller must look at the error before it
    // takes a missing value for "no limit".
    EXPECT_FALSE(parseQuotaInput(u"  "_qs).error);
    EXPECT_EQ(parseQuotaInput(u" 200 "_qs).value, 200);
    // A quota counts uses, so "2.5" is refused here while the budget below accepts the same text.
    for (const char *bad : {"0", "-5", "abc", "2.5"})
        EXPECT_TRUE(parseQuotaInput(QString::fromLatin1(bad)).error) << bad;
    EXPECT_EQ(parseBudgetInput(u"2.5"_qs).value, 2.5);
    for (const char *bad : {"0", "-1", "abc", "nan", "inf"})
        EXPECT_TRUE(parseBudgetInput(QString::fromLatin1(bad)).error) << bad;
}

TEST(GatewayBadges, GrantStatusInItsOrder)
{
    // The clock stands still at noon, so the expiry cases can sit exactly on the limit and one
    // second before it.
    halvo_base::ManualClock clock(QDateTime::fromString(u"2025-03-01T12:00:00Z"_qs, Qt::ISODate));
    // Starts from the fields that every case shares and lets the extra ones add to or replace
    // them, so each row lists only what decides its status.
    const auto grant = [](Json extra) {
        Json json{{"id", "g"}, {"agent_id", "a"}, {"service_id", "s"}, {"granted_at", "2025-03-01T10:00:00Z"}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            json[it.key()] = it.value();
        return Grant::fromJson(json);
    };
    // The rows fix the precedence and the limits. A grant that is revoked and has spent its budget
    // of 1 reads "Revoked", so revocation is looked at before exhaustion. Reaching a limit exactly
    // (10 of 10 uses, 1 of 1 spent) already exhausts it, whereas an expiry equal to the present
    // moment still counts as active and one a second earlier does not.
    const struct
    {
        Json extra;
        const char *label;
    } cases[] = {
        {Json::object(), "Active"},
        {Json{{"max_uses", 10}, {"uses_count", 10}}, "Exhausted"},
        {Json{{"budget_amount", 1}, {"budget_spent", 1}}, "Exhausted"},
        {Json{{"revoked_at", "2025-03-01T11:00:00Z"}, {"budget_amount", 1}, {"budget_spent", 1}}, "Revoked"},
        {Json{{"expires_at", "2025-03-01T11:59:59Z"}}, "Expired"},
        {Json{{"expires_at", "2025-03-01T12:00:00Z"}}, "Active"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(StatusBadge::grantStatus(grant(c.extra), clock).label, QString::fromLatin1(c.label)) << c.extra.dump();
    EXPECT_EQ(StatusBadge::grantStatus(grant(Json{{"max_uses", 10}, {"uses_count", 10}}), clock).color,
              GatewayColors::orange());
}

TEST_F(GatewayScreenFixture, DashboardWithTheGatewayUnreachable)
{
    // Port 1 on the local machine is expected to have no listener, so connections are refused
    // quickly and no outside network is involved. The locator is changed before the screen opens,
    // so that its very first fetches fail.
    configureDependencies({u"http://127.0.0.1:1"_qs, kScreenKey});
    auto *screen = open<DashboardScreen>();
    ASSERT_TRUE(testing::waitUntil([&] { return cardText(screen, "servicesCard", "cardValue") == u"-"; }));
    ASSERT_TRUE(testing::waitUntil([&] {
        return cardText(screen, "agentsCard", "cardValue") == u"-" && cardText(screen, "grantsCard", "cardValue") == u"-";
    }));
    // No count and no "All clear" of requests that could not be read.
    EXPECT_NE(cardText(screen, "pendingCard", "cardSubtitle"), u"All clear");
    EXPECT_TRUE(testing::waitUntil([&] {
        return cardText(screen, "pendingCard", "cardValue") == u"-"
               && cardText(screen, "pendingCard", "cardSubtitle") == u"Error";
    }));
    EXPECT_EQ(cardText(screen, "servicesCard", "cardSubtitle"), u"Error");
    EXPECT_EQ(cardText(screen, "agentsCard", "cardSubtitle"), u"Error");
    // Each part says its failure in words where it stands, with its retry,
    // not in a spinner (the pending requests' poll may fail after the
    // counts do): the lists in their place, the agents and grants, which
    // have no list, under the cards.
    const struct
    {
        const char *part;
        QStringList words;
    } parts[] = {
        {"dashboardPendingState", {u"Error loading requests: "_qs}},
        {"dashboardServicesState", {u"Error: "_qs}},
        {"overviewState", {u"Error loading agents: "_qs, u"\nError loading active grants: "_qs}},
    };
    for (const auto &part : parts) {
        // Names the part in each failure message from this loop, since the same checks run for all
        // three.
        SCOPED_TRACE(part.part);
        auto *state = screen->findChild<halvo_pluggable_ui::LoadStateView *>(QString::fromLatin1(part.part));
        ASSERT_TRUE(state);
        ASSERT_TRUE(testing::waitUntil([&] { return state->isErrorShown(); }));
        EXPECT_TRUE(state->isVisible());
        for (const QString &words : part.words)
            EXPECT_TRUE(state->errorText().contains(words)) << state->errorText().toStdString();
        auto *retry = state->findChild<QPushButton *>(u"retryButton"_qs);
        ASSERT_TRUE(retry);
        EXPECT_TRUE(retry->isVisible());
    }
    // A retry with the gateway back brings the counts.
    configureDependencies({gateway.baseUrl().toString(), kScreenKey});
    // The gateway must be configured before the click, as the fetches the click starts go to the
    // address the locator holds by then. This view joins two failures under one button, so a
    // single press has to bring back both the agents and the active grants.
    screen->findChild<halvo_pluggable_ui::LoadStateView *>(u"overviewState"_qs)
        ->findChild<QPushButton *>(u"retryButton"_qs)
        ->click();
    ASSERT_TRUE(testing::waitUntil([&] {
        return cardText(screen, "agentsCard", "cardValue") == u"3" && cardText(screen, "grantsCard", "cardValue") == u"2";
    }));
    EXPECT_FALSE(screen->findChild<halvo_pluggable_ui::LoadStateView *>(u"overviewState"_qs)->isErrorShown());
}

TEST_F(GatewayScreenFixture, DashboardAfterOneGoodPoll)
{
    auto *screen = open<DashboardScreen>();
    // The cards fill from separate fetches that may end in any order, so the wait names several of
    // them instead of taking the first for the whole.
    ASSERT_TRUE(testing::waitUntil([&] {
        return cardText(screen, "pendingCard", "cardValue") == u"2" && cardText(screen, "servicesCard", "cardValue") == u"3"
            && cardText(screen, "grantsCard", "cardValue") == u"2";
    }));
    QCoreApplication::processEvents();
    EXPECT_EQ(cardText(screen, "pendingCard", "cardSubtitle"), u"Requires attention");
    EXPECT_EQ(cardText(screen, "servicesCard", "cardSubtitle"), u"2 active");
    EXPECT_EQ(cardText(screen, "agentsCard", "cardSubtitle"), u"2 active");
    auto *pending = screen->findChild<QWidget *>(u"dashboardPending"_qs);
    // The first request carries joined names and a reason, and shows them. The second has neither,
    // so its agent and service identifiers stand in and the subtitle ends without a dash.
    EXPECT_EQ(labelTexts(pending, u"tileTitle"_qs), (QStringList{u"Scout"_qs, u"agent-builder"_qs}));
    EXPECT_EQ(labelTexts(pending, u"tileSubtitle"_qs),
              (QStringList{u"Language model — Summarise the nightly build logs"_qs, u"search-api"_qs}));
    auto *services = screen->findChild<QWidget *>(u"dashboardServices"_qs);
    // Each service contributes two badges, its protection mode and then its state: three services
    // make six texts, and the two "Active" among them agree with the card's "2 active".
    EXPECT_EQ(labelTexts(services, u"statusBadge"_qs),
              (QStringList{u"Token"_qs, u"Active"_qs, u"Grant"_qs, u"Active"_qs, u"Rate Limited"_qs, u"Inactive"_qs}));
    QCoreApplication::processEvents();
    saveGatewayShot(&window, u"gw-dashboard-1280x800.png"_qs);
    window.resize(800, 600);
    // A resize only posts the new layout; it is carried out when events are processed. Grabbed
    // before that, the picture could show the old arrangement.
    QCoreApplication::processEvents();
    saveGatewayShot(&window, u"gw-dashboard-800x600.png"_qs);

    // A failing poll shows no count and no list as current: it says its
    // failure in their place.
    gateway.http().on(u"GET"_qs, u"/api/admin/requests"_qs, ScriptedReply::json(R"({"error":"down"})", 503));
    // Fetches now instead of waiting out the poll's interval. The wait below needs the fetch to
    // count as running as soon as invalidate returns; otherwise it would end before the 503 is in.
    providers->pendingRequestsStreamProvider.invalidate(Unit{});
    ASSERT_TRUE(testing::waitUntil([&] { return !providers->pendingRequestsStreamProvider.isFetching(Unit{}); }));
    EXPECT_EQ(cardText(screen, "pendingCard", "cardValue"), u"-");
    EXPECT_EQ(cardText(screen, "pendingCard", "cardSubtitle"), u"Error");
    auto *pendingState = screen->findChild<halvo_pluggable_ui::LoadStateView *>(u"dashboardPendingState"_qs);
    ASSERT_TRUE(pendingState);
    EXPECT_TRUE(pendingState->isErrorShown());
    EXPECT_TRUE(pendingState->errorText().startsWith(u"Error loading requests: ")) << pendingState->errorText().toStdString();
}

TEST_F(GatewayScreenFixture, ApprovingSendsTheDialogsLimitsAndDenyingReportsIt)
{
    auto *screen = open<AccessRequestsScreen>();
    auto *pendingList = screen->findChild<QWidget *>(u"pendingList"_qs);
    ASSERT_TRUE(testing::waitUntil([&] { return pendingList->findChildren<RequestCard *>().size() == 2; }));
    // The badge is awaited on its own, since it may follow the cards by a turn of the event loop.
    // It must be visible as well as carry the count.
    ASSERT_TRUE(testing::waitUntil([&] {
        auto *badge = screen->findChild<QLabel *>(u"pendingBadge"_qs);
        return badge && badge->isVisibleTo(screen) && badge->text() == u"2";
    }));
    QCoreApplication::processEvents();
    saveGatewayShot(&window, u"gw-requests-1280x800.png"_qs);
    window.resize(800, 600);
    QCoreApplication::processEvents();
    saveGatewayShot(&window, u"gw-requests-800x600.png"_qs);

    // The prefilled dialog: invalid text is refused in place, nothing is sent.
    RequestCard *first = pendingList->findChildren<RequestCard *>().at(0);
    // The routes scripted below name req-1, so the test stops here if the first card is another
    // request.
    ASSERT_EQ(first->request().id, u"req-1");
    first->findChild<QPushButton *>(u"approveButton"_qs)->click();
    // The click need not open the dialog before it returns, so the dialog is awaited and only then
    // read.
    ASSERT_TRUE(testing::waitUntil([&] { return screen->openDialog() != nullptr; }));
    ApproveDialog *dialog = screen->openDialog();
    EXPECT_EQ(dialog->quotaField()->text(), u"200");
    EXPECT_EQ(dialog->budgetField()->text(), u"2.5");
    saveGatewayShot(dialog, u"gw-requests-approve-dialog.png"_qs);
    dialog->quotaField()->setText(u"0"_qs);
    QCoreApplication::processEvents();
    // Taken after the events are processed, so that the layout has settled with the new text. What
    // differs after the refused attempt is then due to the message alone.
    const auto places = testing::controlPlaces(dialog);
    dialog->tryApprove();
    EXPECT_TRUE(dialog->findChild<QLabel *>(u"quotaError"_qs)->isVisibleTo(dialog));
    // The message under the quota moves neither the budget nor "Approve".
    QCoreApplication::processEvents();
    EXPECT_EQ(testing::controlsMoved(places, testing::controlPlaces(dialog)), QStringList());
    EXPECT_TRUE(dialog->isVisible());
    // A refused approval stays in the dialog, which says why, with the
    // limits as typed.
    gateway.http().on(u"POST"_qs, u"/api/admin/requests/req-1/approve"_qs,
                      ScriptedReply::json(R"({"error":"Locked"})", 423));
    // Becomes null if the dialog is deleted, which the plain pointer would not tell.
    QPointer<ApproveDialog> shown(dialog);
    dialog->quotaField()->setText(u"150"_qs);
    dialog->tryApprove();
    auto *failure = dialog->findChild<QLabel *>(u"saveFailure"_qs);
    // The order of the condition matters: the failure label belongs to the dialog, so it may be
    // asked only while the dialog exists. Should the dialog close, the wait still ends, and the
    // assertion after it reports that in words.
    ASSERT_TRUE(testing::waitUntil([&] { return !shown || failure->isVisible(); }));
    ASSERT_TRUE(shown && shown->isVisible()) << "the dialog went with the limits typed";
    // Three pieces make up the text: what was being done, the words for a refusal, and the
    // gateway's own "error" field.
    EXPECT_EQ(failure->text(), u"Approving the request: The server refused the request. The service gives as its reason: Locked");
    EXPECT_EQ(dialog->quotaField()->text(), u"150");
    EXPECT_EQ(dialog->budgetField()->text(), u"2.5");
    // The refused approval, answered, is the only one: the quota of 0 was not sent.
    const auto refused = gateway.http().requestsTo(u"POST"_qs, u"/api/admin/requests/req-1/approve"_qs);
    ASSERT_EQ(refused.size(), 1) << "the refused quota was sent";
    EXPECT_TRUE(refused.at(0).body.contains("150")) << refused.at(0).body.toStdString();
    // Without its scripted 423 the route falls back to the fake gateway's own handling, which
    // approves. Emptying the log lets the next count of one stand for the new attempt alone.
    gateway.http().clearRoutes();
    gateway.http().clearRequests();
    dialog->quotaField()->setText(u"200"_qs);
    dialog->tryApprove();
    // The approval, answered, is the only one: the refused quota was not sent.
    ASSERT_TRUE(testing::waitUntil([&] { return halvo_pluggable_ui::MessageBar::current(screen) != nullptr; }));
    const auto approvals = gateway.http().requestsTo(u"POST"_qs, u"/api/admin/requests/req-1/approve"_qs);
    ASSERT_EQ(approvals.size(), 1) << "the refused quota was sent";
    // The body is compared byte by byte, so the order of the keys and the form of the numbers
    // count as well: the quota goes out as 200, the budget as 2.5.
    EXPECT_EQ(approvals.at(0).body, R"({"grant_max_uses":200,"grant_budget_amount":2.5})");
    EXPECT_EQ(halvo_pluggable_ui::MessageBar::current(screen)->text(), u"Approved: Scout → Language model");
    ASSERT_TRUE(testing::waitUntil([&] { return pendingList->findChildren<RequestCard *>().size() == 1; }));

    // Denying the request without joined names names its identifiers. A
    // second press while the first is on its way sends nothing: the cards'
    // buttons wait.
    RequestCard *second = pendingList->findChildren<RequestCard *>().at(0);
    // Holding the request keeps the denial under way for as long as the checks need. It has to be
    // set up before the click, or the answer might arrive before the disabled buttons are looked
    // at.
    gateway.http().holdWhere([](const testing::RecordedRequest &request) { return request.path.endsWith(u"/deny"_qs); });
    QTest::mouseClick(second->findChild<QPushButton *>(u"denyButton"_qs), Qt::LeftButton);
    ASSERT_TRUE(testing::waitUntil([&] { return !gateway.http().held().isEmpty(); }));
    for (const QString &name : {u"denyButton"_qs, u"approveButton"_qs}) {
        EXPECT_FALSE(second->findChild<QPushButton *>(name)->isEnabled()) << name.toStdString();
        // QTest delivers real press and release events, which a disabled button does not turn into
        // a click. So neither a second denial nor an approval dialog may come of it.
        QTest::mouseClick(second->findChild<QPushButton *>(name), Qt::LeftButton);
    }
    EXPECT_EQ(screen->openDialog(), nullptr);
    gateway.http().release();
    ASSERT_TRUE(testing::waitUntil([&] {
        auto *bar = halvo_pluggable_ui::MessageBar::current(screen);
        return bar && bar->text() == u"Denied: agent-builder → search-api";
    }));
    const auto denials = gateway.http().requestsTo(u"POST"_qs, u"/api/admin/requests/req-2/deny"_qs);
    ASSERT_EQ(denials.size(), 1);
    // A denial from the card sends no body at all, not even an empty JSON object.
    EXPECT_EQ(denials.at(0).body, QByteArray());
    // Both requests are now resolved: the list goes over to its empty state, and the badge hides
    // instead of showing a zero.
    ASSERT_TRUE(testing::waitUntil([&] {
        return screen->findChild<halvo_pluggable_ui::LoadStateView *>(u"pendingListState"_qs)->isEmptyShown();
    }));
    EXPECT_FALSE(screen->findChild<QLabel *>(u"pendingBadge"_qs)->isVisibleTo(screen));

    // A second denial fails at the gateway: its text in red.
    gateway.addRequest(Json{{"id", "req-9"}, {"agent_id", "a"}, {"service_id", "s"}, {"status", "pending"},
                            {"created_at", "2025-03-01T10:00:00Z"}, {"expires_at", "2025-03-01T11:00:00Z"}});
    gateway.http().on(u"POST"_qs, u"/api/admin/requests/req-9/deny"_qs, ScriptedReply::json(R"({"error":"Locked"})", 423));
    // Calls the screen's denial directly with the request just added, so the test need not wait
    // for a poll to bring its card. runTask returns when the denial has ended, which is why the
    // message is read without a wait.
    testing::runTask(screen->deny(AccessRequest::fromJson(gateway.requests().last())));
    EXPECT_EQ(halvo_pluggable_ui::MessageBar::current(screen)->text(),
              u"Denying the request: The server refused the request. The service gives as its reason: Locked");
}

// An approval that went through without this client knowing (its answer
// lost, the client started anew, the list not yet polled): pressed again, the
// gateway's "not pending" is looked into and said as the approval it is, and
// no second grant is made.
TEST_F(GatewayScreenFixture, AnApprovalThatWentThroughIsSaidAsApprovedNotAsAMismatch)
{
    auto *screen = open<AccessRequestsScreen>();
    auto *pendingList = screen->findChild<QWidget *>(u"pendingList"_qs);
    ASSERT_TRUE(testing::waitUntil([&] { return pendingList->findChildren<RequestCard *>().size() == 2; }));
    // The sample data may hold grants already, so the test counts how many were added, not the
    // total.
    const qsizetype grantsBefore = gateway.grants().size();
    // Approves through the contract, past the screen. The gateway has now resolved req-1 and made
    // its grant, while the screen still holds the card that offers approval.
    testing::runTask(getIt().get<RequestsContract>()->approve(u"req-1"_qs, 200, 2.5));
    const auto grants = [&] { return gateway.grants().size() - grantsBefore; };
    ASSERT_EQ(grants(), 1);

    RequestCard *first = pendingList->findChildren<RequestCard *>().at(0);
    ASSERT_EQ(first->request().id, u"req-1");
    first->findChild<QPushButton *>(u"approveButton"_qs)->click();
    ASSERT_TRUE(testing::waitUntil([&] { return screen->openDialog() != nullptr; }));
    // The dialog may be deleted once the outcome is known, so it is watched through a pointer that
    // then turns null. Deleted or merely hidden, it counts as closed below.
    QPointer<ApproveDialog> dialog = screen->openDialog();
    dialog->tryApprove();
    ASSERT_TRUE(testing::waitUntil([&] {
        auto *bar = halvo_pluggable_ui::MessageBar::current(screen);
        return bar && bar->text() == u"Approved already: Scout → Language model";
    })) << (halvo_pluggable_ui::MessageBar::current(screen) ? halvo_pluggable_ui::MessageBar::current(screen)->text().toStdString()
                                                             : std::string("no bar"));
    EXPECT_TRUE(!dialog || !dialog->isVisible());
    EXPECT_EQ(grants(), 1) << "a second grant was made";
}

// A pending list that failed to load is said on its badge ("!" and why),
// never hidden as if nothing were waiting; a list that comes after it shows
// its count again.
TEST_F(GatewayScreenFixture, APendingListThatFailedIsSaidOnItsBadge)
{
    gateway.http().on(u"GET"_qs, u"/api/admin/requests"_qs, ScriptedReply::json(R"({"error":"down"})", 503));
    auto *screen = open<AccessRequestsScreen>();
    auto *badge = screen->findChild<QLabel *>(u"pendingBadge"_qs);
    ASSERT_TRUE(badge);
    // This waits for the providers to know of the failure; the badge is their listener, and
    // processing events afterwards gives it the chance to follow.
    ASSERT_TRUE(testing::waitUntil([&] { return providers->pendingRequestsFailed(); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(badge->isVisibleTo(screen));
    EXPECT_EQ(badge->text(), u"!");
    EXPECT_TRUE(badge->toolTip().contains(u"The pending requests could not be loaded.")) << badge->toolTip().toStdString();
    // The fake gateway answers from its own data again, which has two pending requests. The
    // tooltip has to go together with the "!", or an old failure would remain beside a good count.
    gateway.http().clearRoutes();
    providers->pendingRequestsStreamProvider.invalidate(Unit{});
    ASSERT_TRUE(testing::waitUntil([&] { return badge->text() == u"2"; }));
    EXPECT_TRUE(badge->isVisibleTo(screen));
    EXPECT_TRUE(badge->toolTip().isEmpty());
    auto *list = screen->findChild<halvo_pluggable_ui::LoadStateView *>(u"pendingListState"_qs);
    ASSERT_TRUE(testing::waitUntil([&] { return list->findChildren<RequestCard *>().size() == 2; }));

    // A poll that fails after a list came: neither its count nor its list
    // stands as current; both say the failure.
    gateway.http().on(u"GET"_qs, u"/api/admin/requests"_qs, ScriptedReply::json(R"({"error":"down"})", 503));
    providers->pendingRequestsStreamProvider.invalidate(Unit{});
    // Only the badge is awaited. The list is checked straight after, so it must have changed to
    // its failure by the time the badge has.
    ASSERT_TRUE(testing::waitUntil([&] { return badge->text() == u"!"; }));
    EXPECT_TRUE(list->isErrorShown());
    EXPECT_TRUE(list->errorText().startsWith(u"Error: ")) << list->errorText().toStdString();
}

TEST_F(GatewayScreenFixture, ResolvedRequestsShowNoButtonsAndTheirNote)
{
    auto *screen = open<AccessRequestsScreen>();
    // Tabs are reached by position: index 2 is the list of all requests, index 1 the approved
    // ones.
    screen->tabs()->setCurrentIndex(2);
    auto *allList = screen->findChild<QWidget *>(u"allList"_qs);
    ASSERT_TRUE(testing::waitUntil([&] { return allList->findChildren<RequestCard *>().size() == 4; }));
    for (RequestCard *card : allList->findChildren<RequestCard *>()) {
        const bool pending = card->request().status == RequestStatus::pending;
        // Compares existence, not visibility: a resolved request's card has no approve button in
        // it at all, and a card without a resolution note has no note label.
        EXPECT_EQ(card->findChild<QPushButton *>(u"approveButton"_qs) != nullptr, pending);
        EXPECT_EQ(card->findChild<QLabel *>(u"requestNote"_qs) != nullptr, card->request().resolutionNote.has_value());
    }
    // The pending poll runs beside the "All" load and may reach the server
    // after it.
    QStringList queries;
    for (const auto &request : gateway.http().requestsTo(u"GET"_qs, u"/api/admin/requests"_qs))
        queries << request.rawQuery;
    // The "All" list asks for the first 50 requests and sends no status filter.
    EXPECT_TRUE(queries.contains(u"limit=50&offset=0"_qs)) << queries.join(u' ').toStdString();

    gateway.http().on(u"GET"_qs, u"/api/admin/requests"_qs, ScriptedReply::text("not json"));
    // The unreadable answer is scripted before the tab changes, so that the load of the approved
    // list meets it. A body that is not JSON has to end as an error, not as an empty list.
    screen->tabs()->setCurrentIndex(1);
    auto *approvedState = screen->findChild<halvo_pluggable_ui::LoadStateView *>(u"approvedListState"_qs);
    ASSERT_TRUE(testing::waitUntil([&] { return approvedState->isErrorShown(); }));
    EXPECT_TRUE(approvedState->errorText().startsWith(u"Error: "));
}

TEST_F(GatewayScreenFixture, ArtefactViewsKeepTheirPlugins)
{
    // The override makes the views built in this container use the fixture's providers, and with
    // them the fake gateway.
    halvo_pluggable_ui::ProviderContainer container({gatewayProvidersProvider.overrideWithValue(providers)});
    auto artefact = GatewayAdminPlugins::asArtefact();
    EXPECT_EQ(artefact->artefactId(), u"velmora.infrastructure.halvo_ai_gateway");
    const auto first = artefact->views();
    // views is called twice on purpose: maps from different calls must still lead to the same
    // plugin.
    const auto second = artefact->views();
    EXPECT_TRUE(first.contains(u"gw-dashboard"_qs) && first.contains(u"gw-requests"_qs));
    // Declared before the two views, so it is destroyed after them. Each view then takes itself
    // off its parent first; the other way round, the parent would delete them and the unique
    // pointers would do so again.
    QWidget parent;
    std::unique_ptr<QWidget> a(first.value(u"gw-dashboard"_qs)({container, &parent}, {}));
    const DashboardPlugin *plugin = artefact->dashboardPlugin();
    std::unique_ptr<QWidget> b(second.value(u"gw-dashboard"_qs)({container, &parent}, {}));
    // Building a second view must not replace the plugin, or pointers handed out earlier would
    // dangle.
    EXPECT_EQ(plugin, artefact->dashboardPlugin());
    EXPECT_TRUE(qobject_cast<DashboardScreen *>(b.get()));
    EXPECT_EQ(plugin->appBarTitle(), u"Protection Gateway");
}

TEST(GatewaySchemaForms, LimitsAsTheFormChecksThem)
{
    // Each case gets a form of its own, so no value or error carries over from one row to the
    // next. The error is read after validate, which applies the schema's limits to the value just
    // set.
    const auto errorFor = [](const Json &schema, const char *key, Json value) {
        halvo_smart_forms::SmartForm form(schema, Json::object(), halvo_smart_forms::SmartFormConfig::standard(), nullptr);
        form.formState()->setValue(QString::fromLatin1(key), value);
        form.formState()->validate();
        return form.formState()->error(QString::fromLatin1(key)).has_value();
    };
    // Limits do not depend on the choices, so empty lists suffice. The table below keeps
    // references to its schemas, so this one has to be a named object that outlives it.
    const Json grant = buildGrantSchema({}, {});
    // Limits are tried on both sides: 100000 passes and 100001 fails, 60 passes and 59 fails, so
    // the bounds themselves are allowed. Numbers are given as text, and the form has to compare
    // them as numbers. A null agent fails because the field is required.
    const struct
    {
        const Json &schema;
        const char *key;
        Json value;
        bool fails;
    } cases[] = {
        {serviceSchema, "id", "my-service", false}, {serviceSchema, "id", "My-Service", true},
        {serviceSchema, "id", "-svc", true},        {serviceSchema, "id", "ab", true},
        {serviceSchema, "rate_limit_rpm", "100000", false}, {serviceSchema, "rate_limit_rpm", "100001", true},
        {grant, "ttl_seconds", "59", true},         {grant, "ttl_seconds", "60", false},
        {grant, "budget_amount", "0", true},        {grant, "budget_amount", "0.01", false},
        {grant, "max_uses", "0", true},             {grant, "agent_id", nullptr, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(errorFor(c.schema, c.key, c.value), c.fails) << c.key << " " << c.value.dump();
}
