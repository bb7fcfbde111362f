/*
 * Checks the notification service, the push service and the Linux D-Bus clients against fakes, so
 * no real desktop or push channel is needed. The text and id helpers are compared with worked
 * values; the services run on fakes that count calls and keep what they were given, and log events
 * are read back through the error reporter. The D-Bus tests start a private bus daemon, register a
 * fake desktop object on it and call it over a second connection; without a daemon they skip
 * themselves. Those fakes live on the test's own thread, so waiting must keep the event loop
 * running for answers to arrive.
 */
#include "halvo_ai_kavra_app/notifications/notification_service.h"
#include "halvo_ai_kavra_app/notifications/push_notification_service.h"
#include "halvo_ai_kavra_app/coordinator/tests/core_test_support.h"
#include "kavra_admin/services/kavra_api_client.h"
#include "platform/linux/dbus_notifications.h"
#include "platform/linux/dbus_screen_wake_lock.h"
#include "testing/run_task.h"
#include "testing/temp_preferences.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

using halvo_ai_kavra_app::notificationBody;
using halvo_ai_kavra_app::notificationIdFor;
using halvo_ai_kavra_app::NotificationService;
using halvo_ai_kavra_app::PushNotificationService;
using halvo_base::Json;
using kavra_app_tests::withEvent;
using testing::FakeHttpService;
using testing::runTask;
using testing::ScriptedReply;

// The cut is measured in UTF-16 units: 220 pass untouched, while 221 become the first 220 plus an
// ellipsis. A text of nothing but white space counts as blank, yet a text with content keeps its
// outer spaces, as the "  kurz " row shows.
TEST(NotificationService, BodiesAreCutAt220CodeUnitsAndBlankTextsTakeTheDefault)
{
    const QString fallback = u"Antwort verfügbar."_qs;
    struct Case
    {
        std::optional<QString> text;
        QString shown;
    };
    const std::vector<Case> cases = {
        {QString(220, u'x'), QString(220, u'x')},
        {QString(221, u'x'), QString(220, u'x') + u'…'},
        {u"   \n "_qs, fallback},
        {QString(), fallback},
        {std::nullopt, fallback},
        {u"  kurz "_qs, u"  kurz "_qs},
    };
    for (const auto &c : cases)
        EXPECT_EQ(notificationBody(c.text, fallback), c.shown) << c.text.value_or(u"<none>"_qs).size();
}

// The hash starts at 0 and becomes h * 31 + unit for each code unit, so "a" gives 97 and "ab"
// gives 97 * 31 + 98 = 3105. The same number appears in the notification payload after "thread:",
// as later tests expect.
TEST(NotificationService, IdsAreA31BitHashOfTheThreadId)
{
    EXPECT_EQ(notificationIdFor(QString()), 0u);
    EXPECT_EQ(notificationIdFor(u"a"_qs), 97u);
    EXPECT_EQ(notificationIdFor(u"ab"_qs), 97u * 31u + 98u);
    // Overflows wrap at 32 bits; the top bit is dropped.
    const QString long_ = u"thread-0123456789-abcdefghijklmnop"_qs;
    // Worked in 64 bits and reduced modulo 2^32 at each step, so h * 31 stays below 2^37 and the
    // expected value cannot overflow on its own.
    quint64 h = 0;
    for (QChar c : long_)
        h = (h * 31 + c.unicode()) % (1ull << 32);
    EXPECT_EQ(notificationIdFor(long_), quint32(h & 0x7fffffffu));
}

TEST(NotificationService, WithoutANotificationFacilityNothingIsShownAndEveryNotificationTriesAgain)
{
    FakeHttpService log;
    halvo_log::ScopedErrorReporter reporter(log);
    auto platformNotifications = std::make_shared<platform::FakeLocalNotifications>();
    // A non-empty initError makes initialization fail with that text; clearing it further down
    // lets the next attempt succeed.
    platformNotifications->initError = u"no notification service"_qs;
    NotificationService service(platformNotifications);

    runTask(service.init());
    runTask(service.notifyCompleted(u"x"_qs, u"t1"_qs));
    runTask(service.notifyCompleted(u"y"_qs, u"t1"_qs));
    EXPECT_FALSE(service.initialized());
    EXPECT_TRUE(platformNotifications->shown.isEmpty());
    // One call comes from init() and one from each of the two notifications: a failed start is not
    // taken as final.
    EXPECT_EQ(platformNotifications->initializeCalls, 3);
    // Another reason is told again.
    platformNotifications->initError = u"no session bus"_qs;
    runTask(service.notifyCompleted(u"z"_qs, u"t1"_qs));
    EXPECT_EQ(platformNotifications->initializeCalls, 4);

    platformNotifications->initError.clear();
    // With the error gone this call makes the fifth attempt, succeeds and shows its notification;
    // the question after it finds the service ready and adds no attempt. The absent text here and
    // the blank one there both give way to the default of their kind.
    runTask(service.notifyFailed(std::nullopt, u"t1"_qs));
    runTask(service.notifyQuestion(u" "_qs, u"t2"_qs));
    ASSERT_EQ(platformNotifications->shown.size(), 2);
    EXPECT_EQ(platformNotifications->shown.at(0).body, u"Job fehlgeschlagen."_qs);
    EXPECT_EQ(platformNotifications->shown.at(0).payload, u"thread:"_qs + QString::number(notificationIdFor(u"t1"_qs)));
    EXPECT_EQ(platformNotifications->shown.at(1).body, u"Frage offen — Antwort benötigt."_qs);
    EXPECT_EQ(platformNotifications->initializeCalls, 5);

    // Each refusal is logged once however often it is met, not at every
    // attempt (a desktop without a session bus would log one every few
    // minutes for good).
    const auto entries = reporter.uploadedEntries();
    const auto failed = withEvent(entries, "init_failed");
    // Four refused attempts leave two entries: the three with the first reason collapse into one,
    // and the changed reason adds the second.
    ASSERT_EQ(failed.size(), 2);
    EXPECT_EQ(failed.at(0).at("message"), "no notification service");
    EXPECT_EQ(failed.at(1).at("message"), "no session bus");
    // An expected refusal is a plain warning: no stack trace is taken for it.
    for (const auto &entry : failed)
        EXPECT_FALSE(entry.contains("extra") && entry.at("extra").contains("stack")) << entry.dump();
    EXPECT_EQ(withEvent(entries, "init_ok").size(), 1);
    const auto fired = withEvent(entries, "notification_fired");
    // Just the two notifications that were shown count as fired; the three refused ones (x, y and
    // z) leave no such entry.
    ASSERT_EQ(fired.size(), 2);
    EXPECT_EQ(fired.at(0).at("message"), "Fehler bei Claude");
    EXPECT_EQ(fired.at(0).at("source"), "kavra_app.notifications");
}

namespace {

// A private message bus for one test, without any service of the desktop.
class PrivateBus
{
public:
    // Writes the bus configuration, starts the daemon with it and reads the address it prints. If
    // the file cannot be opened, the daemon does not start or it prints nothing, m_address stays
    // empty, so a test must ask running() before it connects.
    PrivateBus()
    {
        const QString config = m_folder.file(u"bus.conf"_qs);
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return;
        file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                   " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
                   "<auth>EXTERNAL</auth>"
                   "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                   "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        file.close();
        // The address goes to standard output (descriptor 1), where QProcess can read it. With
        // --nofork the daemon stays the direct child process, so the destructor's kill() reaches
        // it.
        m_daemon.start(u"dbus-daemon"_qs, {u"--config-file="_qs + config, u"--print-address=1"_qs, u"--nofork"_qs});
        if (!m_daemon.waitForStarted(5000))
            return;
        // The address is the first line the daemon prints.
        for (int i = 0; i < 50 && !m_daemon.canReadLine(); ++i)
            m_daemon.waitForReadyRead(100);
        // The loop ends with the first full line or after 50 waits of up to 100 ms, about five
        // seconds. Trimming drops the line end, which would otherwise become part of the address.
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        // Qt keeps named connections in a registry for the whole process, so they have to be
        // closed by name. Doing it before the kill spares them a bus that vanishes under them, and
        // it frees the names for the next test's bus.
        for (const QString &name : std::as_const(m_connections))
            QDBusConnection::disconnectFromBus(name);
        m_daemon.kill();
        m_daemon.waitForFinished(3000);
    }

    bool running() const { return !m_address.isEmpty(); }
    // The name must not be in use yet: connectToBus() hands back the existing connection for a
    // known name, and client and server would then share one.
    QDBusConnection connect(const QString &name)
    {
        m_connections.append(name);
        return QDBusConnection::connectToBus(m_address, name);
    }

private:
    // Declared before the daemon and so destroyed after it: the configuration file outlasts the
    // process that was started with it.
    testing::TempFolder m_folder;
    QProcess m_daemon;
    QString m_address;
    QStringList m_connections;
};

} // namespace

// A minimal notification service as a desktop shell offers one.
class FakeNotificationServer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // One Notify call as it arrived, reduced to the fields the test compares; the icon, the
    // actions and the timeout are dropped.
    struct Received
    {
        QString appName;
        uint replacesId = 0;
        QString summary;
        QString body;
        QVariantMap hints;
    };
    QList<Received> received;
    QStringList capabilities{u"body"_qs, u"body-markup"_qs};

public slots:
    // Qt exports the slots under their C++ names and derives the D-Bus signature from the
    // parameter types, so renaming a slot or changing a type makes the client's call miss it.
    QStringList GetCapabilities() { return capabilities; }
    // A new notification gets the id 100 plus the number received, counted after the append, so
    // the first one is 101. A replacement keeps the id it names, as the caller expects to go on
    // using it.
    uint Notify(const QString &appName, uint replacesId, const QString &, const QString &summary, const QString &body,
                const QStringList &, const QVariantMap &hints, int)
    {
        received.append(Received{appName, replacesId, summary, body, hints});
        return replacesId != 0 ? replacesId : uint(100 + received.size());
    }
    // On the bus the return value comes first and the reference parameters follow as further
    // results, so the caller receives four strings.
    QString GetServerInformation(QString &vendor, QString &version, QString &specVersion)
    {
        vendor = u"test"_qs;
        version = u"1"_qs;
        specVersion = u"1.2"_qs;
        return u"fake"_qs;
    }
};

TEST(DBusNotifications, ANotificationReachesTheSessionBusServiceAndWithoutOneTheClientGoesOn)
{
    PrivateBus bus;
    if (!bus.running())
        GTEST_SKIP() << "dbus-daemon could not start a private bus on this machine";

    // No notification service on the bus yet: the client reports and goes on.
    auto absent = std::make_shared<platform::DBusNotifications>(bus.connect(u"client-absent"_qs));
    NotificationService withoutService(absent);
    runTask(withoutService.notifyCompleted(u"x"_qs, u"t"_qs));
    EXPECT_FALSE(withoutService.initialized());

    FakeNotificationServer server;
    QDBusConnection serverConnection = bus.connect(u"server"_qs);
    ASSERT_TRUE(serverConnection.isConnected());
    ASSERT_TRUE(serverConnection.registerObject(u"/org/freedesktop/Notifications"_qs, &server,
                                                QDBusConnection::ExportAllSlots));
    // The name is claimed after the object is in place, so a client that finds the service also
    // finds the object behind it.
    ASSERT_TRUE(serverConnection.registerService(u"org.freedesktop.Notifications"_qs));

    auto dbus = std::make_shared<platform::DBusNotifications>(bus.connect(u"client"_qs));
    NotificationService service(dbus);
    runTask(service.notifyCompleted(u"<b>Fertig</b> & gut"_qs, u"thread-9"_qs));
    // The fake answered the first call with id 101 (100 + 1). This call is for the same thread, so
    // the client has to hand that id back as replacesId.
    runTask(service.notifyQuestion(u"Weiter?"_qs, u"thread-9"_qs));
    EXPECT_TRUE(service.initialized());

    ASSERT_EQ(server.received.size(), 2);
    const auto &first = server.received.at(0);
    EXPECT_EQ(first.appName, u"Halvo AI Kavra"_qs);
    EXPECT_EQ(first.replacesId, 0u);
    EXPECT_EQ(first.summary, u"Antwort von Claude"_qs);
    // The service reads markup, so the agent's text is escaped to show as it is.
    EXPECT_EQ(first.body, u"&lt;b&gt;Fertig&lt;/b&gt; &amp; gut"_qs);
    EXPECT_EQ(first.hints.value(u"x-halvo-payload"_qs).toString(),
              u"thread:"_qs + QString::number(notificationIdFor(u"thread-9"_qs)));
    // The same thread's next notification replaces the first.
    EXPECT_EQ(server.received.at(1).replacesId, 101u);
    EXPECT_EQ(server.received.at(1).summary, u"Claude fragt"_qs);
}

// The two kinds wait differently: of several early taps the last one wins, while early silent
// notifications queue up in order of arrival. Setting a handler passes on at once what has waited,
// without a further delivery.
TEST(PushNotificationService, KeepsEarlyTapsAndSilentNotificationsUntilTheirHandlersAreSet)
{
    auto channel = std::make_shared<platform::FakePushChannel>();
    PushNotificationService push(channel);
    // Before start() nothing listens on the channel, so the delivery is refused and this tap is
    // not kept for later.
    EXPECT_FALSE(channel->deliver(u"onNotificationTap"_qs, QVariantMap{}));
    push.start(nullptr);
    // A repeated start() must not install the channel's handler a second time, which the count of
    // 1 below confirms.
    push.start(nullptr);
    EXPECT_EQ(channel->handlerInstalls, 1);

    channel->deliver(u"onNotificationTap"_qs, QVariantMap{{u"event"_qs, u"vault_approval"_qs}});
    channel->deliver(u"onNotificationTap"_qs, QVariantMap{{u"event"_qs, u"coordinator_question"_qs}});
    for (int i = 1; i <= 3; ++i)
        channel->deliver(u"onSilentNotification"_qs, QVariantMap{{u"event"_qs, u"chat_bubble_update"_qs}, {u"n"_qs, i}});
    // A method name the service does not know must reach neither handler; the counts below would
    // show it otherwise.
    channel->deliver(u"onSomethingElse"_qs, QVariantMap{{u"event"_qs, u"x"_qs}});

    QList<Json> taps;
    push.setOnTap([&](const Json &payload) { taps.append(payload); });
    ASSERT_EQ(taps.size(), 1);
    EXPECT_EQ(taps.at(0).value("event", ""), "coordinator_question");

    QList<int> silent;
    push.setOnSilent([&](const Json &payload) { silent.append(payload.value("n", 0)); });
    // With the handler set this one goes straight through and lands behind the three that waited,
    // giving 1, 2, 3, 4.
    channel->deliver(u"onSilentNotification"_qs, QVariantMap{{u"n"_qs, 4}});
    EXPECT_EQ(silent, QList<int>({1, 2, 3, 4}));
    channel->deliver(u"onNotificationTap"_qs, QVariantMap{{u"event"_qs, u"agent_activation_needed"_qs}});
    EXPECT_EQ(taps.size(), 2);
}

// Two services write to one log. The one without a client leaves a "no_client" entry and sends
// nothing, the other posts its token once, so the log counts below cover both.
TEST(PushNotificationService, RegistersTheDeviceTokenWithTheFleetOnlyWithAClient)
{
    FakeHttpService log;
    halvo_log::ScopedErrorReporter reporter(log);
    FakeHttpService fleet;
    fleet.on(u"POST"_qs, u"/api/notifications/register"_qs, ScriptedReply::json(R"({"ok":true})"));
    kavra_admin::KavraApiClient client(fleet.baseUrl().toString(), u"fleet-key"_qs);

    auto lonelyChannel = std::make_shared<platform::FakePushChannel>();
    PushNotificationService lonely(lonelyChannel);
    lonely.start(nullptr);
    lonelyChannel->deliver(u"onDeviceToken"_qs, u"abcdef0123456789"_qs);

    auto channel = std::make_shared<platform::FakePushChannel>();
    PushNotificationService push(channel);
    push.start(&client);
    // A token that is not a string is dropped, so the one request counted below carries the text
    // token. The 7 given as registration error is no string either, and its message falls back to
    // "unknown".
    channel->deliver(u"onDeviceToken"_qs, 42);
    channel->deliver(u"onDeviceToken"_qs, u"abcdef0123456789"_qs);
    channel->deliver(u"onRegistrationError"_qs, 7);
    // The request need not be out when deliver() returns, so the test waits in two stages: for the
    // request to reach the fleet, then for the log entry that follows the answer.
    ASSERT_TRUE(testing::waitUntil([&] { return !fleet.requests().isEmpty(); }));
    // The answer is read and reported.
    QList<Json> entries;
    ASSERT_TRUE(testing::waitUntil([&] {
        entries = reporter.uploadedEntries();
        return !withEvent(entries, "registered").isEmpty();
    })) << "the registration was not reported";

    const auto requests = fleet.requestsTo(u"POST"_qs, u"/api/notifications/register"_qs);
    ASSERT_EQ(requests.size(), 1);
    const Json body = halvo_base::parseJson(requests.at(0).body).value_or(Json());
    EXPECT_EQ(body.value("device_token", ""), "abcdef0123456789");
    EXPECT_EQ(body.value("machine", ""), "talvik");
    EXPECT_EQ(body.value("platform", ""), "linux");
    // The default "x" tells a field sent empty from a missing one, which would read as "x".
    EXPECT_EQ(body.value("app_version", "x"), "");

    EXPECT_EQ(withEvent(entries, "no_client").size(), 1);
    const auto started = withEvent(entries, "started");
    ASSERT_FALSE(started.isEmpty());
    EXPECT_EQ(started.at(0).at("extra").at("platform"), "linux");
    const auto registered = withEvent(entries, "registered");
    ASSERT_EQ(registered.size(), 1);
    // The log holds the first 12 of the token's 16 characters and its length, not the whole token.
    EXPECT_EQ(registered.at(0).at("extra").at("token_prefix"), "abcdef012345");
    EXPECT_EQ(registered.at(0).at("extra").at("token_len"), 16);
    EXPECT_EQ(withEvent(entries, "registration_error").at(0).at("message"),
              "APNs registration failed natively: unknown");
}

// The screensaver's inhibit calls as a desktop takes them.
class FakeScreenSaver : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    QStringList inhibited;
    QList<uint> released;

public slots:
    // The cookie is 40 plus the number of inhibits, counted after the append: 41 for the first and
    // 42 for the second. The test tells by it which hold was given back.
    uint Inhibit(const QString &application, const QString &reason)
    {
        inhibited.append(application + u": "_qs + reason);
        return uint(40 + inhibited.size());
    }
    void UnInhibit(uint cookie) { released.append(cookie); }
};

// Holds are counted: two acquires lead to one Inhibit, and the cookie goes back with the second
// release, not the first.
TEST(DBusScreenWakeLock, TheFirstHoldInhibitsTheLastReleaseGivesTheCookieBackAndWithoutAServiceNothingHappens)
{
    PrivateBus bus;
    if (!bus.running())
        GTEST_SKIP() << "dbus-daemon could not start a private bus on this machine";

    {
        // Nobody on the bus answers: holding and releasing go by quietly.
        platform::DBusScreenWakeLock absent(bus.connect(u"lock-absent"_qs));
        absent.acquire(u"Autofahr-Modus"_qs);
        // Gives the failed inhibit time to be answered, so the releases meet a lock without a
        // cookie. The second release has no hold to match and must pass without effect.
        ASSERT_TRUE(testing::drainEvents());
        absent.release();
        absent.release();
    }
    {
        // Without a bus at all.
        platform::DBusScreenWakeLock noBus(QDBusConnection(u"no-such-connection"_qs));
        // No connection is registered under that name, so Qt gives the lock a disconnected one and
        // its calls have nowhere to go.
        noBus.acquire(u"x"_qs);
        noBus.release();
    }

    FakeScreenSaver saver;
    QDBusConnection server = bus.connect(u"saver"_qs);
    ASSERT_TRUE(server.registerObject(u"/org/freedesktop/ScreenSaver"_qs, &saver, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(server.registerService(u"org.freedesktop.ScreenSaver"_qs));

    platform::DBusScreenWakeLock lock(bus.connect(u"lock"_qs), u"Halvo AI Kavra"_qs);
    lock.acquire(u"Autofahr-Modus"_qs);
    // The second hold must send nothing; the single entry in saver.inhibited compared further down
    // confirms it.
    lock.acquire(u"Autofahr-Modus"_qs);
    ASSERT_TRUE(testing::waitUntil([&] { return !saver.inhibited.isEmpty(); }));
    lock.release();
    {
        // A call on the lock's connection after the release: once the saver
        // has answered it, it has taken whatever the release sent before.
        QDBusPendingCall ping = QDBusConnection(u"lock"_qs).asyncCall(QDBusMessage::createMethodCall(
            u"org.freedesktop.ScreenSaver"_qs, u"/org/freedesktop/ScreenSaver"_qs, u"org.freedesktop.DBus.Peer"_qs,
            u"Ping"_qs));
        // Waiting through the event loop instead of blocking lets the saver, which lives on this
        // same thread, run its slots meanwhile.
        ASSERT_TRUE(testing::waitUntil([&] { return ping.isFinished(); }));
    }
    // One of the two holds is still open here. Without the ping an empty list could also mean that
    // an UnInhibit was still on its way.
    EXPECT_TRUE(saver.released.isEmpty());
    lock.release();
    ASSERT_TRUE(testing::waitUntil([&] { return !saver.released.isEmpty(); }));
    EXPECT_EQ(saver.inhibited, QStringList{u"Halvo AI Kavra: Autofahr-Modus"_qs});
    EXPECT_EQ(saver.released, QList<uint>{41});

    // Released before the answer to the inhibit came: the cookie still goes back.
    lock.acquire(u"Autofahr-Modus"_qs);
    // No event loop runs between the two calls, so the saver has not answered and the lock cannot
    // know its cookie yet. The second Inhibit is answered with 40 + 2 = 42.
    lock.release();
    ASSERT_TRUE(testing::waitUntil([&] { return saver.released.size() == 2; }));
    EXPECT_EQ(saver.released.last(), 42u);
}

#include "notifications_test.moc"
