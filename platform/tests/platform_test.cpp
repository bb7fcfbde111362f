/*
 * Holds the platform services to their contracts, on the desktop implementations as well as on the
 * in-memory fakes that other tests use. Where both exist, the same steps run against each and the
 * outcomes are compared, so that a fake cannot drift from the real behaviour unnoticed. Other
 * tests ask for a module that cannot be loaded and expect a plain "unavailable", or drive real
 * dialogs from a timer while the task under test waits. Several touch state shared by the whole
 * process or machine, such as the clipboard, the default locale and the session bus, so what they
 * change or require matters to their neighbours.
 */
#include "platform/fakes/fake_platform.h"
#include "platform/interfaces/biometrics.h"
#include "platform/linux/keychain_key_store.h"
#include "platform/linux/lazy_key_store.h"
#include "platform/interfaces/conversation_client.h"
#include "platform/linux/lazy_media.h"
#include "platform/linux/linux_platform.h"
#include "platform/linux/qt_file_dialogs.h"
#include "platform/linux/qt_date_time_picker.h"
#include "platform/linux/settings_preferences.h"
#include "testing/run_task.h"
#include "testing/temp_preferences.h"

#include <QCalendarWidget>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

using namespace platform;

TEST(SettingsPreferences, KeepsValuesAcrossInstancesInItsOwnFile)
{
    testing::TempFolder dir;
    const QString file = dir.file(u"prefs.ini"_qs);
    {
        // The first instance is gone before the second opens the file, so the values checked below
        // come from the file and not from memory.
        SettingsPreferences prefs(file);
        prefs.setValue(u"device/id"_qs, u"abc"_qs);
        prefs.setValue(u"count"_qs, 3);
        prefs.setValue(u"gone"_qs, true);
        prefs.remove(u"gone"_qs);
        prefs.sync();
    }
    SettingsPreferences again(file);
    EXPECT_EQ(again.string(u"device/id"_qs), u"abc");
    // toInt() reads the count whether the file hands back a number or its text.
    EXPECT_EQ(again.value(u"count"_qs).toInt(), 3);
    EXPECT_FALSE(again.contains(u"gone"_qs));
    EXPECT_EQ(again.string(u"missing"_qs, u"d"_qs), u"d");
    // Two keys, device/id and count: asking for "missing" with a default returned the default
    // without storing it.
    EXPECT_EQ(again.keys().size(), 2);
}

// The in-memory preferences and the settings file go through the same steps
// and must end with the same keys and values, across a new instance too.
TEST(FakePreferences, KeepsTheRulesOfTheSettingsFile)
{
    struct Step
    {
        const char *what;
        // Takes the interface, so that one list of steps drives both implementations.
        std::function<void(Preferences &)> run;
    };
    const QList<Step> steps{
        {"a value and keys under it, then the value removed",
         [](Preferences &p) {
             // "history" is a value and the head of a group at once, with one key directly below
             // it and one two levels down, so the removal has to deal with all three.
             p.setValue(u"history"_qs, u"machine"_qs);
             p.setValue(u"history/u1"_qs, u"one"_qs);
             p.setValue(u"history/u2/deep"_qs, 2);
             p.remove(u"history"_qs);
         }},
        {"a key that only starts like another survives its removal",
         [](Preferences &p) {
             // Removal goes by whole path segments: a fake that compared prefixes of the text
             // would take pinsOld along with pins.
             p.setValue(u"pins"_qs, 1);
             p.setValue(u"pinsOld"_qs, 2);
             p.remove(u"pins"_qs);
         }},
        {"doubled, leading and trailing slashes name the same key",
         [](Preferences &p) {
             // With the slashes folded, both writes go to a/b and the later "y" wins; "/c/" then
             // names the group that holds c/d. What remains is a/b alone.
             p.setValue(u"//a//b/"_qs, u"x"_qs);
             p.setValue(u"a/b"_qs, u"y"_qs);
             p.setValue(u"c/d"_qs, u"z"_qs);
             p.remove(u"/c/"_qs);
         }},
        {"a slash in an id makes a group, a backslash does not",
         [](Preferences &p) {
             // Here h/a/b lies below h/a and goes with it, while the backslash (doubled for C++)
             // is part of a name directly below h, so that key stays.
             p.setValue(u"h/a/b"_qs, u"slash"_qs);
             p.setValue(u"h/a\\b"_qs, u"backslash"_qs);
             p.remove(u"h/a"_qs);
         }},
        {"a removed group leaves its siblings",
         [](Preferences &p) {
             // g/two goes with its x; g/one and g2/one stay, the latter although its name begins
             // with the same letter.
             p.setValue(u"g/one"_qs, 1);
             p.setValue(u"g/two/x"_qs, 2);
             p.setValue(u"g2/one"_qs, 3);
             p.remove(u"g/two"_qs);
         }},
        {"an empty key removes everything",
         [](Preferences &p) {
             p.setValue(u"k"_qs, 1);
             p.setValue(u"k/l"_qs, 1);
             p.remove(QString());
         }},
    };
    // Writes a store out as one line to compare, such as "g/one=1; g2/one=3". Keys are sorted
    // because the two stores may list them in different orders, and values go through toString()
    // so that a number held in memory equals its text read from a file. The added mark shows up a
    // key that keys() lists but contains() denies.
    const auto seen = [](const Preferences &p) {
        QStringList keys = p.keys();
        keys.sort();
        QStringList shown;
        for (const QString &key : keys)
            shown.append(key + u'=' + p.value(key).toString() + (p.contains(key) ? u""_qs : u" (not contained)"_qs));
        return shown.join(u"; "_qs).toStdString();
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        // A new folder and a new fake for each step, so that no step sees keys left by another.
        testing::TempFolder dir;
        const QString file = dir.file(u"prefs.ini"_qs);
        FakePreferences fake;
        {
            SettingsPreferences real(file);
            step.run(real);
            step.run(fake);
            EXPECT_EQ(seen(fake), seen(real));
            real.sync();
        }
        // The second comparison reads the file through a new instance, which catches a rule that
        // holds in memory but is lost in writing or reading back.
        const SettingsPreferences again(file);
        EXPECT_EQ(seen(fake), seen(again));
    }
}

TEST(FakeKeyStore, ReportsUnavailableWhenTheStoreIsGone)
{
    FakeKeyStore store;
    EXPECT_EQ(testing::runTask(store.write(u"token"_qs, u"s3cret"_qs)), KeyStoreStatus::Ok);
    EXPECT_EQ(testing::runTask(store.read(u"token"_qs)).value, u"s3cret");
    EXPECT_EQ(testing::runTask(store.read(u"other"_qs)).status, KeyStoreStatus::NotFound);
    store.available = false;
    // The token was written a moment ago, yet the answer is Unavailable and not NotFound: a caller
    // must not conclude from a store out of reach that no secret exists.
    EXPECT_EQ(testing::runTask(store.read(u"token"_qs)).status, KeyStoreStatus::Unavailable);
    EXPECT_EQ(testing::runTask(store.write(u"t"_qs, u"v"_qs)), KeyStoreStatus::Unavailable);
}

TEST(KeychainKeyStore, WithoutSecretServiceNothingIsKept)
{
    // With a session bus a Secret Service may answer, and the expectations below would not hold.
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "a session bus is present; this checks the machine without a Secret Service";
    KeychainKeyStore store(u"halvo-tests"_qs);
    EXPECT_EQ(testing::runTask(store.write(u"token"_qs, u"s3cret"_qs)), KeyStoreStatus::Unavailable);
    const auto read = testing::runTask(store.read(u"token"_qs));
    EXPECT_EQ(read.status, KeyStoreStatus::Unavailable);
    EXPECT_TRUE(read.value.isEmpty());
}

// The in-memory key store without a store answers as the desktop's does
// without a Secret Service, step by step.
TEST(FakeKeyStore, AnswersAsTheDesktopsKeyStoreWithoutASecretService)
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "a session bus is present; the desktop's store would keep what this writes";
    KeychainKeyStore real(u"halvo-tests"_qs);
    FakeKeyStore fake;
    fake.available = false;
    // Writes down what a store answers: reads as "status:value", writes and removals as the bare
    // status number. The reads after the write and after the removals show whether a refused write
    // left anything behind. Comparing the two lists of six entries leaves the desktop store as the
    // measure, with no expected values written here.
    const auto steps = [](KeyStore &store) {
        QStringList seen;
        const auto read = [&](const QString &key) {
            const KeyStoreRead answer = testing::runTask(store.read(key));
            seen.append(QString::number(int(answer.status)) + u':' + answer.value);
        };
        read(u"token"_qs);
        seen.append(QString::number(int(testing::runTask(store.write(u"token"_qs, u"s3cret"_qs)))));
        read(u"token"_qs);
        seen.append(QString::number(int(testing::runTask(store.remove(u"token"_qs)))));
        seen.append(QString::number(int(testing::runTask(store.remove(u"never"_qs)))));
        read(u"token"_qs);
        return seen;
    };
    EXPECT_EQ(steps(fake), steps(real));
}

TEST(LinuxPlatform, ProvidesEveryServiceAndTheClipboardWorks)
{
    const auto services = linuxPlatformServices(u"halvo-tests"_qs);
    ASSERT_TRUE(services.complete());
    services.clipboard->setText(u"copied"_qs);
    EXPECT_EQ(services.clipboard->text(), u"copied");
    EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasFormat(u"x-kde-passwordManagerHint"_qs));
    // A secret carries the hint that keeps it out of clipboard managers' history.
    services.clipboard->setSecretText(u"s3cret"_qs);
    EXPECT_EQ(services.clipboard->text(), u"s3cret");
    // Read from Qt's clipboard directly, because the service's text() is the same with and without
    // the hint.
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->data(u"x-kde-passwordManagerHint"_qs), "secret");
    // A plain copy has to replace the mark along with the text, or clipboard managers would go on
    // leaving out ordinary copies.
    services.clipboard->setText(u"plain again"_qs);
    EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasFormat(u"x-kde-passwordManagerHint"_qs));
    EXPECT_FALSE(services.urlOpener->openUrl(QUrl()));
    // This desktop offers no biometric check: nothing is supported, nothing confirms.
    EXPECT_FALSE(testing::runTask(services.biometrics->isDeviceSupported()));
    EXPECT_FALSE(testing::runTask(services.biometrics->canCheckBiometrics()));
    EXPECT_FALSE(testing::runTask(services.biometrics->authenticate(u"Unlock"_qs)));

    FakePlatform fake;
    EXPECT_TRUE(fake.services().complete());
}

TEST(LazyModules, WithoutTheirModuleSpeechCameraMicrophoneAndKeyStoreSaySoInsteadOfFailing)
{
    // A name no library bears, so that loading fails in the same way on a machine that has the
    // real modules installed.
    const QString missing = u"libhalvo_no_such_module.so"_qs;
    const auto speech = platform::lazyTextToSpeech(missing);
    EXPECT_EQ(speech->state(), platform::TextToSpeech::State::Unavailable);
    EXPECT_TRUE(speech->problem().startsWith(u"Keine Sprachausgabe"_qs));
    // The loader's own text (the file, the library's reason) is the log's.
    EXPECT_EQ(speech->problem(), u"Keine Sprachausgabe auf diesem Rechner."_qs);
    const auto player = platform::lazyAudioPlayer(missing);
    EXPECT_FALSE(player->isAvailable());
    EXPECT_EQ(player->problem(), u"Keine Audiowiedergabe auf diesem Rechner."_qs);
    EXPECT_FALSE(speech->setRate(0.5));
    EXPECT_FALSE(testing::runTask(speech->speak(u"Hallo"_qs)));
    // Nothing is being spoken and no module is there; the call just has to return.
    speech->stop();

    // The factory returns an object even without the module, so callers ask isAvailable() instead
    // of testing for null. The viewfinder below is different: that pointer is null and has to be
    // tested.
    const auto scanner = platform::lazyQrScanners(missing)->create();
    ASSERT_TRUE(scanner);
    EXPECT_FALSE(scanner->isAvailable());
    EXPECT_EQ(scanner->createViewfinder(nullptr), nullptr);

    const auto microphone = platform::lazyAudioRecorder(missing);
    EXPECT_FALSE(testing::runTask(microphone->hasPermission()));
    // Starting a recording is the one call here that throws, since carrying on silently would
    // leave a caller believing in a file that is never written. Asking for permission and stopping
    // answer quietly with false and nullopt.
    EXPECT_THROW(testing::runTask(microphone->start({}, u"/tmp/x.m4a"_qs)), std::runtime_error);
    EXPECT_EQ(testing::runTask(microphone->stop()), std::nullopt);

    // The key store: nothing kept, nothing read, and said so.
    const auto keys = platform::lazyKeyStore(missing, u"halvo-tests"_qs);
    EXPECT_EQ(testing::runTask(keys->write(u"token"_qs, u"s3cret"_qs)), KeyStoreStatus::Unavailable);
    EXPECT_EQ(testing::runTask(keys->read(u"token"_qs)).status, KeyStoreStatus::Unavailable);
    EXPECT_EQ(testing::runTask(keys->remove(u"token"_qs)), KeyStoreStatus::Unavailable);
}

TEST(UrlOpening, OpensWebAndMailAddressesOnly)
{
    struct Case
    {
        const char *url;
        bool opens;
    };
    const Case cases[] = {
        {"https://example.org/a?b=c", true},
        {"HTTP://example.org", true},
        {"mailto:ops@example.org", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"data:text/html,<b>x</b>", false},
        {"ssh://host", false},
        {"smb://host/share", false},
        {"/usr/bin/xterm", false},
        {"http:///no-host", false},
        {"", false},
    };
    FakePlatform fake;
    const auto desktop = linuxPlatformServices(u"halvo-tests"_qs);
    for (const Case &c : cases) {
        const QUrl url(QString::fromLatin1(c.url));
        EXPECT_EQ(UrlOpener::mayOpen(url), c.opens) << c.url;
        // Addresses that may open are judged by mayOpen() alone: handing them to the desktop's
        // opener could start a browser on the machine that runs the tests.
        if (!c.opens) {
            EXPECT_FALSE(desktop.urlOpener->openUrl(url)) << c.url;
            EXPECT_FALSE(fake.services().urlOpener->openUrl(url)) << c.url;
        }
    }
    // The fake notes what it opens; after eight refusals its list must still be empty.
    EXPECT_TRUE(fake.urlOpener->opened.isEmpty());
}

TEST(QtFileDialogs, TheDialogRunsBesideTheEventLoopAndEndsWithItsWindow)
{
    testing::TempFolder dir;
    const QString path = dir.file(u"notes.txt"_qs);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Five bytes, which is the size expected in the PickedFile below.
        file.write("12345");
    }
    auto window = std::make_unique<QWidget>();
    window->show();
    QtFileDialogs dialogs;

    // The task is still waiting while events run; the user picks a file.
    bool ticked = false;
    // Fires while runTask() waits for the dialog. If openFiles() held up the event loop, the timer
    // could not run and nobody would close the dialog. The dialog is found through the window
    // because it is the window's child.
    QTimer::singleShot(20, window.get(), [&] {
        ticked = true;
        auto *dialog = window->findChild<QFileDialog *>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
        dialog->selectFile(path);
        // accept() is protected in QFileDialog, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    const OpenFileResult picked = testing::runTask(dialogs.openFiles(window.get(), {}));
    EXPECT_TRUE(ticked);
    ASSERT_EQ(picked.files.size(), 1);
    EXPECT_EQ(picked.files[0], (PickedFile{path, u"notes.txt"_qs, 5}));
    EXPECT_FALSE(picked.error);

    // A window closed under an open dialog ends the task as cancelled.
    QTimer::singleShot(20, [&] { window.reset(); });
    const OpenFileResult closed = testing::runTask(dialogs.openFiles(window.get(), {}));
    EXPECT_TRUE(closed.files.isEmpty());
}

// The pickers speak the language of their buttons ("Abbrechen"): the
// calendar names its month and days in German on any system.
TEST(QtDateTimePicker, TheCalendarSpeaksGerman)
{
    // The default locale belongs to the whole process, so it is kept here and put back before the
    // check at the end. English is set in between so that a calendar that merely follows the
    // default would say "December" and fail, even on a German machine.
    const QLocale system;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    auto window = std::make_unique<QWidget>();
    window->show();
    QtDateTimePicker picker;
    QString month;
    QTimer::singleShot(20, window.get(), [&] {
        auto *calendar = window->findChild<QCalendarWidget *>(u"datePickerCalendar"_qs);
        ASSERT_NE(calendar, nullptr);
        // Read while the calendar still exists, as the next call closes its dialog. Month 12 is
        // asked for by number, whatever date is shown; if no calendar is found, `month` stays
        // empty and the last check fails.
        month = calendar->locale().monthName(12);
        // window() is the dialog around the calendar; rejecting it lets pickDate() finish, and its
        // result is of no interest here.
        QMetaObject::invokeMethod(calendar->window(), "reject");
    });
    testing::runTask(picker.pickDate(window.get(), {QDate(2026, 12, 16), QDate(2026, 1, 1), QDate(2027, 12, 31)}));
    QLocale::setDefault(system);
    EXPECT_EQ(month.toStdString(), "Dezember");
}

// The program sets up the twenty services once each, in this order.
TEST(LinuxPlatform, SetsUpTheTwentyServicesInTheirOrder)
{
    const QStringList expected{
        u"audio playback"_qs,       u"network connectivity"_qs, u"device information"_qs,
        u"file picker"_qs,          u"file selector"_qs,        u"embedded web view"_qs,
        u"local notifications"_qs,  u"secure key store"_qs,     u"text-to-speech"_qs,
        u"WebRTC"_qs,               u"realtime voice room transport"_qs, u"local authentication"_qs,
        u"package information"_qs,  u"PDF rendering"_qs,        u"audio recording"_qs,
        u"share sheet"_qs,          u"key-value preferences"_qs, u"speech-to-text"_qs,
        u"URL launcher"_qs,         u"keeping the display awake"_qs,
    };
    LinuxPlatformOptions options;
    options.keyStoreService = u"halvo-tests"_qs;
    options.package = {u"Halvo AI Kavra"_qs, u"halvo-ai-kavra"_qs, u"4"_qs, u"17"_qs};
    const auto services = linuxPlatformServices(options);
    // The names are compared as one list, so a missing service, a doubled one and a changed order
    // all fail.
    QStringList registered;
    for (PlatformServiceKind kind : services.registered)
        registered << platformServiceName(kind);
    EXPECT_EQ(registered, expected);
    EXPECT_TRUE(services.complete());
    EXPECT_EQ(services.package.buildNumber, u"17"_qs);

    // What this desktop lacks says so; nothing throws.
    EXPECT_FALSE(services.webRtc->isAvailable());
    EXPECT_FALSE(services.webView->isAvailable());
    EXPECT_FALSE(services.webView->problem().isEmpty());
    EXPECT_FALSE(services.voiceRoom()->isAvailable());
    EXPECT_FALSE(testing::runTask(services.onDeviceSpeech->initialize()));
    EXPECT_FALSE(services.deviceInfo->describe().architecture.isEmpty());
    // The answer depends on the machine's network and is not checked; the call has to return
    // without throwing.
    services.networkConnectivity->reachability();

    // Without the media module, playback fails with its reason.
    const auto player = lazyAudioPlayer(u"libhalvo_no_such_module.so"_qs);
    EXPECT_FALSE(player->isAvailable());
    QString failure;
    // Connected before play(), and `failure` is read right after it with no event loop in between,
    // so the signal has to come before play() returns.
    QObject::connect(player.get(), &AudioPlayer::failed, [&](const QString &message) { failure = message; });
    player->play(QUrl(u"https://example.org/a.mp3"_qs));
    EXPECT_TRUE(failure.startsWith(u"Keine Audiowiedergabe"_qs)) << failure.toStdString();
}
