#include "halvo_ai_kavra_app/coordinator/tests/core_test_support.h"

#include "halvo_ai_kavra_app/notifications/attention_inbox_service.h"
#include "halvo_ai_kavra_app/notifications/notification_service.h"
#include "halvo_base/time/clock.h"
#include "testing/fake_coordinator_service.h"
#include "testing/run_task.h"

#include <QTimer>
#include <gtest/gtest.h>

using halvo_ai_kavra_app::AttentionInboxService;
using halvo_ai_kavra_app::NotificationService;
using halvo_base::Json;
using kavra_app_tests::ServiceRig;
using kavra_app_tests::withEvent;
using testing::FakeCoordinatorService;
using testing::FakeHttpService;
using testing::RecordedRequest;
using testing::runTask;
using testing::ScriptedReply;
using testing::waitUntil;

namespace {

constexpr qint64 kNow = 1'717'236'000; // seconds since the epoch

Json ping(const char *id, std::optional<double> createdAt, const char *title = "Agent", const char *body = "bitte schauen")
{
    Json entry = Json::object();
    if (id)
        entry["id"] = id;
    else
        entry["id"] = 42; // not a text
    if (createdAt)
        entry["created_at"] = *createdAt;
    if (title)
        entry["title"] = title;
    if (body)
        entry["body"] = body;
    return entry;
}

// A poller over a loopback coordinator, fake notifications, in-memory
// preferences and a clock standing at kNow. Its timer is left at 8 s, so the
// tests drive the polls themselves.
struct InboxRig
{
    InboxRig()
        : service(coordinator.baseUrl())
        , notifications(platformNotifications)
        , inbox(std::make_unique<AttentionInboxService>(service.service(), notifications, service.preferences, clock))
    {
    }

    QString markKey() const { return AttentionInboxService::lastSeenKey(u"talvik"_qs); }
    void storeMark(double mark) { service.preferences->setValue(markKey(), mark); }
    std::optional<double> storedMark() const
    {
        if (!service.preferences->contains(markKey()))
            return std::nullopt;
        return service.preferences->value(markKey()).toDouble();
    }

    // Starts the poller and waits for its first poll.
    void start()
    {
        inbox->start();
        ASSERT_TRUE(waitUntil([this] { return !inbox->isPolling(); }));
    }

    QList<RecordedRequest> acks()
    {
        QList<RecordedRequest> out;
        for (const auto &request : coordinator.http().requests()) {
            if (request.method == u"POST" && request.path.endsWith(u"/ack"))
                out.append(request);
        }
        return out;
    }
    QStringList shownBodies() const
    {
        QStringList out;
        for (const auto &shown : platformNotifications->shown)
            out.append(shown.body);
        return out;
    }
    QList<Json> log(const char *event) { return withEvent(reporter.uploadedEntries(), event); }

    FakeCoordinatorService coordinator;
    ServiceRig service;
    FakeHttpService logService;
    halvo_log::ScopedErrorReporter reporter{logService};
    std::shared_ptr<platform::FakeLocalNotifications> platformNotifications =
        std::make_shared<platform::FakeLocalNotifications>();
    NotificationService notifications;
    halvo_base::ManualClock clock{QDateTime::fromSecsSinceEpoch(kNow, Qt::UTC)};
    std::unique_ptr<AttentionInboxService> inbox;
};

} // namespace

TEST(AttentionInbox, FirstLaunchAcknowledgesWhatIsWaitingWithoutFiringAndThenFiresNewPings)
{
    InboxRig rig;
    for (int i = 0; i < 5; ++i)
        rig.coordinator.addAttention(ping(qPrintable(u"old-"_qs + QString::number(i)), kNow - 100 + i));

    rig.start();

    EXPECT_TRUE(rig.platformNotifications->shown.isEmpty());
    EXPECT_EQ(rig.acks().size(), 5);
    EXPECT_EQ(rig.storedMark(), std::optional<double>(kNow - 96));
    EXPECT_FALSE(rig.inbox->catchUp());
    // Nobody knew a mark: the first request asks without one.
    EXPECT_FALSE(rig.coordinator.http().requestsTo(u"GET"_qs, u"/api/talvik/attention/pending"_qs)
                     .at(0)
                     .query()
                     .hasQueryItem(u"since"_qs));
    EXPECT_EQ(rig.log("lastseen_absent").size(), 1);
    const QList<Json> catchUp = rig.log("catchup_skip_and_ack");
    ASSERT_EQ(catchUp.size(), 1);
    EXPECT_EQ(catchUp.at(0).at("message"), "first-launch catchup: silently acking 5 historical ping(s) without firing");
    EXPECT_EQ(catchUp.at(0).at("extra").at("count"), 5);
    EXPECT_TRUE(rig.log("ping_silenced").isEmpty());

    // The next poll is no catch-up: a new ping fires, asked for since the mark.
    rig.coordinator.addAttention(ping("new", kNow - 5, "Build", "fertig"));
    runTask(rig.inbox->poll());
    EXPECT_EQ(rig.shownBodies(), QStringList{u"Build: fertig"_qs});
    EXPECT_EQ(rig.coordinator.http().lastRequest()->path, u"/api/talvik/attention/new/ack"_qs);
    EXPECT_EQ(rig.coordinator.http().requestsTo(u"GET"_qs, u"/api/talvik/attention/pending"_qs)
                  .at(1)
                  .query()
                  .queryItemValue(u"since"_qs),
              u"1717235904.0"_qs);
}

TEST(AttentionInbox, FirstLaunchWithAnEmptyInboxMarksTheCurrentTime)
{
    InboxRig rig;
    rig.clock.advanceMsecs(250);

    rig.start();

    EXPECT_EQ(rig.storedMark(), std::optional<double>(kNow + 0.25));
    EXPECT_FALSE(rig.inbox->catchUp());
    // A ping after that fires.
    rig.coordinator.addAttention(ping("p1", kNow + 1));
    runTask(rig.inbox->poll());
    EXPECT_EQ(rig.platformNotifications->shown.size(), 1);
}

TEST(AttentionInbox, AStoredMarkFiresAtMostThreePingsAPollAndSilencesTheRestByTheHardCap)
{
    InboxRig rig;
    rig.storeMark(kNow - 3600.5);
    // Listed newest first: the poller sorts them.
    for (int i = 4; i >= 0; --i) {
        const QString id = u"p"_qs + QString::number(i);
        rig.coordinator.addAttention(ping(qPrintable(id), kNow - 50 + i, qPrintable(u"Agent "_qs + id), "frei"));
    }

    rig.start();

    EXPECT_EQ(rig.coordinator.http().requestsTo(u"GET"_qs, u"/api/talvik/attention/pending"_qs)
                  .at(0)
                  .query()
                  .queryItemValue(u"since"_qs),
              u"1717232399.5"_qs);
    EXPECT_EQ(rig.shownBodies(), (QStringList{u"Agent p0: frei"_qs, u"Agent p1: frei"_qs, u"Agent p2: frei"_qs}));
    for (const auto &shown : rig.platformNotifications->shown)
        EXPECT_EQ(shown.title, u"Antwort von Claude"_qs);
    EXPECT_EQ(rig.acks().size(), 5);
    EXPECT_EQ(rig.storedMark(), std::optional<double>(kNow - 46));

    const QList<Json> silenced = rig.log("ping_silenced");
    ASSERT_EQ(silenced.size(), 2);
    for (int i = 0; i < 2; ++i) {
        const Json &extra = silenced.at(i).at("extra");
        EXPECT_EQ(silenced.at(i).at("message"), "silent-ack instead of fire (reason=hard-cap)");
        EXPECT_EQ(extra.at("id"), i == 0 ? "p3" : "p4");
        EXPECT_EQ(extra.at("reason"), "hard-cap");
        EXPECT_EQ(extra.at("age_seconds"), i == 0 ? 47.0 : 46.0);
        EXPECT_EQ(extra.at("fired_this_poll"), 3);
    }
    const QList<Json> summary = rig.log("poll_cap_summary");
    ASSERT_EQ(summary.size(), 1);
    EXPECT_EQ(summary.at(0).at("message"), "fired=3 silenced_age=0 silenced_hardcap=2");
    EXPECT_EQ(summary.at(0).at("extra"), (Json{{"machine", "talvik"},
                                               {"fired", 3},
                                               {"silenced_age", 0},
                                               {"silenced_hard_cap", 2},
                                               {"total_pings_this_poll", 5}}));
    EXPECT_EQ(rig.log("lastseen_loaded").size(), 1);
}

TEST(AttentionInbox, PingsOlderThanTenMinutesAreSilencedAndUntitledOnesNameTheApplication)
{
    InboxRig rig;
    rig.storeMark(kNow - 3600);
    rig.coordinator.addAttention(ping("exactly-600", kNow - 600, "Agent", "grenzwertig"));
    rig.coordinator.addAttention(ping("aged-601", kNow - 601, "Agent", "zu alt"));
    rig.coordinator.addAttention(ping("undated", std::nullopt, nullptr, "ohne Titel"));

    rig.start();

    // The undated ping sorts first and is never too old.
    EXPECT_EQ(rig.shownBodies(), (QStringList{u"Halvo AI Kavra: ohne Titel"_qs, u"Agent: grenzwertig"_qs}));
    EXPECT_EQ(rig.acks().size(), 3);
    EXPECT_EQ(rig.storedMark(), std::optional<double>(kNow - 600));

    const QList<Json> silenced = rig.log("ping_silenced");
    ASSERT_EQ(silenced.size(), 1);
    EXPECT_EQ(silenced.at(0).at("extra"), (Json{{"id", "aged-601"},
                                                {"reason", "age-cap"},
                                                {"age_seconds", 601.0},
                                                {"fired_this_poll", 1}}));
    const QList<Json> summary = rig.log("poll_cap_summary");
    ASSERT_EQ(summary.size(), 1);
    EXPECT_EQ(summary.at(0).at("message"), "fired=2 silenced_age=1 silenced_hardcap=0");
    const QList<Json> fired = rig.log("ping_fired");
    ASSERT_EQ(fired.size(), 2);
    EXPECT_EQ(fired.at(0).at("message"), "Halvo AI Kavra");
    EXPECT_EQ(fired.at(0).at("extra"), (Json{{"id", "undated"}, {"body_len", 10}}));
}

TEST(AttentionInbox, APingOfferedAgainIsSkippedWithoutAcknowledgementAndFailuresEndOnlyTheirStep)
{
    InboxRig rig;
    rig.storeMark(kNow - 3600);
    rig.coordinator.addAttention(ping("stuck", kNow - 10));
    rig.coordinator.addAttention(ping(nullptr, kNow - 9)); // no id: skipped
    // The coordinator does not take the acknowledgement, so it offers the ping again.
    rig.coordinator.http().on(u"POST"_qs, u"/api/talvik/attention/stuck/ack"_qs,
                              ScriptedReply::json(R"({"detail":"busy"})", 503));

    rig.start();
    runTask(rig.inbox->poll());

    EXPECT_EQ(rig.platformNotifications->shown.size(), 1);
    EXPECT_EQ(rig.acks().size(), 1);
    const QList<Json> ackFailed = rig.log("ack_failed");
    ASSERT_EQ(ackFailed.size(), 1);
    EXPECT_EQ(ackFailed.at(0).at("level"), "warn");
    EXPECT_EQ(ackFailed.at(0).at("extra").at("ping_id"), "stuck");

    // A failed fetch ends the poll and keeps the mark; the next one asks the same.
    rig.coordinator.http().on(u"GET"_qs, u"/api/talvik/attention/pending"_qs, ScriptedReply::json("{}", 500));
    runTask(rig.inbox->poll());
    const QList<Json> failed = rig.log("poll_failed");
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed.at(0).at("extra").at("machine"), "talvik");
    // The ping without an id moved nothing.
    EXPECT_EQ(rig.storedMark(), std::optional<double>(kNow - 10));
    const auto fetches = rig.coordinator.http().requestsTo(u"GET"_qs, u"/api/talvik/attention/pending"_qs);
    EXPECT_EQ(fetches.last().query().queryItemValue(u"since"_qs), fetches.at(1).query().queryItemValue(u"since"_qs));
}

TEST(AttentionInbox, ASlowCoordinatorNeverHasTwoPollsInFlight)
{
    InboxRig rig;
    rig.storeMark(kNow - 3600);
    // On their way: had by the service and not yet answered.
    int inFlight = 0;
    int maxInFlight = 0;
    int fetches = 0;
    const QString pending = u"/api/talvik/attention/pending"_qs;
    QObject::connect(&rig.coordinator.http(), &testing::FakeHttpService::answered, &rig.coordinator.http(),
                     [&](const RecordedRequest &request) { inFlight -= request.path == pending ? 1 : 0; });
    rig.coordinator.http().onHandler(u"GET"_qs, pending,
                                     [&](const RecordedRequest &) {
                                         ++fetches;
                                         maxInFlight = std::max(maxInFlight, ++inFlight);
                                         ScriptedReply reply = ScriptedReply::json(R"({"entries":[]})");
                                         reply.delayMs = 150;
                                         return reply;
                                     });
    rig.inbox->setPollInterval(std::chrono::milliseconds(10));

    rig.inbox->start();
    ASSERT_TRUE(waitUntil([&] { return fetches >= 3; })) << "fewer than 3 polls";
    // Direct calls while a poll runs do nothing either.
    runTask(rig.inbox->poll());

    EXPECT_EQ(maxInFlight, 1);
    // The next poll goes out only after the last one's answer.
    const auto sent = rig.coordinator.http().requests();
    for (qsizetype i = 1; i < sent.size(); ++i)
        EXPECT_GE(sent[i].receivedAtMs - sent[i - 1].receivedAtMs, 150) << i;

    // The poller may go while its poll waits.
    ASSERT_TRUE(rig.inbox->isPolling());
    rig.inbox.reset();
    EXPECT_TRUE(waitUntil([&] { return inFlight == 0; })) << inFlight << " polls still on their way";
}

// A backlog is taken a bounded share per poll, oldest first, until every ping
// is acknowledged; the mark stays below what is left (also where the cut
// falls between two pings of the same time), and a catch-up stays silent to
// its end.
TEST(AttentionInbox, ABacklogIsAcknowledgedABoundedShareAPollUntilNothingWaits)
{
    constexpr int kWaiting = 2 * AttentionInboxService::kMaxAcksPerPoll + 20;
    constexpr int kCut = AttentionInboxService::kMaxAcksPerPoll;
    for (const bool catchUp : {true, false}) {
        SCOPED_TRACE(catchUp ? "first launch" : "stored mark");
        InboxRig rig;
        if (!catchUp)
            rig.storeMark(kNow - 3600);
        const auto createdOf = [](int i) {
            // The last ping of the first share and the first one left share their time.
            return double(kNow - 300 + (i == kCut ? kCut - 1 : i));
        };
        // Listed newest first: the poller sorts them.
        for (int i = kWaiting - 1; i >= 0; --i)
            rig.coordinator.addAttention(ping(qPrintable(u"p"_qs + QString::number(i)), createdOf(i)));

        rig.start();
        EXPECT_EQ(rig.acks().size(), kCut);
        EXPECT_EQ(rig.acks().first().path, u"/api/talvik/attention/p0/ack"_qs);
        EXPECT_EQ(rig.storedMark(), std::optional<double>(createdOf(kCut - 2)));
        EXPECT_EQ(rig.inbox->catchUp(), catchUp);
        EXPECT_EQ(rig.log("poll_backlog").size(), 1);

        qsizetype before = rig.acks().size();
        for (int poll = 0; poll < 4 && before < kWaiting; ++poll) {
            runTask(rig.inbox->poll());
            const qsizetype now = rig.acks().size();
            EXPECT_LE(now - before, AttentionInboxService::kMaxAcksPerPoll);
            EXPECT_GT(now, before);
            before = now;
        }
        EXPECT_EQ(rig.acks().size(), kWaiting);
        EXPECT_EQ(rig.coordinator.http().requestsTo(u"GET"_qs, u"/api/talvik/attention/pending"_qs).size(), 3);
        EXPECT_FALSE(rig.inbox->catchUp());
        EXPECT_EQ(rig.storedMark(), std::optional<double>(createdOf(kWaiting - 1)));
        // Three a poll at most, none in a catch-up.
        EXPECT_EQ(rig.platformNotifications->shown.size(), catchUp ? 0 : 9);
        runTask(rig.inbox->poll());
        EXPECT_EQ(rig.acks().size(), kWaiting);
    }
}
