#pragma once

#include "platform/fakes/fake_date_time_picker.h"
#include "platform/fakes/fake_share.h"
#include <QSet>
#include <QTimer>

#include "platform/interfaces/audio_player.h"
#include "platform/interfaces/device_info.h"
#include "platform/interfaces/network_connectivity.h"
#include "platform/interfaces/optional_service.h"
#include "platform/interfaces/speech_recognizer.h"
#include "platform/interfaces/audio_recorder.h"
#include "platform/interfaces/biometrics.h"
#include "platform/interfaces/clipboard.h"
#include "platform/interfaces/file_dialogs.h"
#include "platform/interfaces/key_store.h"
#include "platform/interfaces/local_notifications.h"
#include "platform/interfaces/push_channel.h"
#include "platform/interfaces/qr_scanner.h"
#include "platform/interfaces/screen_wake_lock.h"
#include "platform/interfaces/text_to_speech.h"
#include "platform/interfaces/platform_services.h"
#include "platform/interfaces/preferences.h"
#include "platform/interfaces/url_opener.h"

#include <QHash>
#include <QMap>
#include <QList>
#include <QPointer>
#include <QStringList>

#include <chrono>

namespace platform {

// In-memory preferences with the rules of the settings file they stand for:
// a key is a path of groups ("a//b/" is "a/b"; a backslash is part of a
// name), and removing a key removes every key under it (an empty key
// removes everything).
class FakePreferences final : public Preferences
{
public:
    QVariant value(const QString &key, const QVariant &fallback = {}) const override
    {
        return m_values.value(normalizedKey(key), fallback);
    }
    void setValue(const QString &key, const QVariant &value) override { m_values.insert(normalizedKey(key), value); }
    void remove(const QString &key) override;
    bool contains(const QString &key) const override { return m_values.contains(normalizedKey(key)); }
    QStringList keys() const override { return m_values.keys(); }

    // "a//b/" as "a/b", as the settings file names it.
    static QString normalizedKey(const QString &key);

private:
    QMap<QString, QVariant> m_values;
};

// An in-memory key store. `available = false` makes every call report
// Unavailable, as on a desktop without a Secret Service.
class FakeKeyStore final : public KeyStore
{
public:
    QCoro::Task<KeyStoreRead> read(const QString &key) override;
    QCoro::Task<KeyStoreStatus> write(const QString &key, const QString &value) override;
    QCoro::Task<KeyStoreStatus> remove(const QString &key) override;

    bool available = true;
    QHash<QString, QString> entries;
    // Reads of these entries fail (a key store that breaks).
    QSet<QString> failingReads;
    // Deleting these entries fails and leaves them stored.
    QSet<QString> failingRemoves;
};

class FakeClipboard final : public Clipboard
{
public:
    QString text() const override { return m_text; }
    void setText(const QString &text) override
    {
        m_text = text;
        m_secret = false;
    }
    void setSecretText(const QString &text) override
    {
        m_text = text;
        m_secret = true;
    }
    // Whether the text it holds was marked as a secret.
    bool holdsSecret() const { return m_secret; }

private:
    QString m_text;
    bool m_secret = false;
};

class FakeUrlOpener final : public UrlOpener
{
public:
    bool openUrl(const QUrl &url) override
    {
        if (!mayOpen(url))
            return false;
        opened.append(url);
        return result;
    }
    QList<QUrl> opened;
    bool result = true;
};

// Biometrics that answer as a test scripts them. `outcome` decides each
// check; every reason asked with is recorded.
class FakeBiometrics final : public Biometrics
{
public:
    enum class Outcome { Confirm, Refuse, Fail };

    QCoro::Task<bool> authenticate(const QString &reason) override;
    QCoro::Task<bool> isDeviceSupported() override;
    QCoro::Task<bool> canCheckBiometrics() override;

    bool supported = true;
    bool hardware = true;
    // Every query fails with an exception.
    bool queriesFail = false;
    Outcome outcome = Outcome::Confirm;
    QStringList reasons;
};

// Records what it is asked to show. `initError` makes `initialize` refuse
// (as a desktop without a notification service), `showError` every `show`.
class FakeLocalNotifications final : public LocalNotifications
{
public:
    QCoro::Task<NotificationResult> initialize() override;
    QCoro::Task<NotificationResult> show(const LocalNotification &notification) override;

    QString initError;
    QString showError;
    int initializeCalls = 0;
    QList<LocalNotification> shown;
};

// A push channel that tests drive: `deliver` calls the handler as a native
// side would.
class FakePushChannel final : public PushChannel
{
public:
    void setMethodHandler(MethodHandler handler) override
    {
        ++handlerInstalls;
        m_handler = std::move(handler);
    }
    // False when no handler is installed.
    bool deliver(const QString &method, const QVariant &argument)
    {
        if (!m_handler)
            return false;
        m_handler(method, argument);
        return true;
    }
    int handlerInstalls = 0;

private:
    MethodHandler m_handler;
};

// Answers every dialog with the next scripted result (cancelled when none is
// left) and records the requests.
class FakeFileDialogs final : public FileDialogs
{
public:
    QCoro::Task<OpenFileResult> openFiles(QWidget *parent, OpenFileRequest request) override;
    QCoro::Task<std::optional<QString>> chooseSaveLocation(QWidget *parent, SaveFileRequest request) override;

    // Save dialogs: the next scripted answer (cancelled when none is left).
    QList<std::optional<QString>> saveResults;
    QList<SaveFileRequest> saveRequests;
    QList<OpenFileResult> results;
    QList<OpenFileRequest> requests;
    // How long the dialog stays open; zero answers at once.
    std::chrono::milliseconds openFor{0};
};

// Speech that a test drives: every utterance stays "spoken" until the test
// ends it with finish(). `available = false` is a system without an engine;
// `failSpeak` fails every utterance, `refuseSettings` every setting.
class FakeTextToSpeech final : public TextToSpeech
{
    Q_OBJECT
public:
    using TextToSpeech::TextToSpeech;

    State state() const override;
    QString problem() const override;
    bool setLanguage(const QString &bcp47) override;
    bool setRate(double rate) override;
    QCoro::Task<bool> speak(QString text) override;
    void stop() override;
    void pause() override;
    void resume() override;

    // Ends the running utterance as spoken (or failed).
    void finish(bool ok = true);
    bool speaking() const { return utteranceRunning(); }

    bool available = true;
    bool failSpeak = false;
    bool refuseSettings = false;
    QString language;
    double rate = -1;
    QStringList spoken;
    int stops = 0;

private:
    bool m_paused = false;
};

// A scanner whose codes a test hands in with `read`, as a camera would.
class FakeQrScanner final : public QrScanner
{
    Q_OBJECT
public:
    explicit FakeQrScanner(bool available)
        : m_available(available)
    {
    }
    bool isAvailable() const override { return m_available; }
    QWidget *createViewfinder(QWidget *) override { return nullptr; }
    void start() override { running = true; }
    void stop() override { running = false; }
    void read(const QString &text) { emit decoded(text); }

    bool running = false;

private:
    bool m_available;
};

// Keeps the scanners it made so a test can reach them.
class FakeQrScannerFactory final : public QrScannerFactory
{
public:
    std::unique_ptr<QrScanner> create() override;
    // The newest scanner still alive, or null.
    FakeQrScanner *last() const;

    bool available = true;

private:
    QList<QPointer<FakeQrScanner>> m_made;
};

// A recorder that writes `recordedBytes` into the file it was started with
// when it stops. `inputPresent` false answers no permission; `startError`
// and `stopError` make those calls throw; `noFile` makes stop give nothing.
class FakeAudioRecorder final : public AudioRecorder
{
public:
    QCoro::Task<bool> hasPermission() override;
    QCoro::Task<void> start(AudioRecordingSettings settings, QString path) override;
    QCoro::Task<std::optional<QString>> stop() override;
    void release() override { recording = false; ++releases; }

    bool inputPresent = true;
    QString startError;
    QString stopError;
    bool noFile = false;
    QByteArray recordedBytes = QByteArrayLiteral("fake-aac-audio");
    bool recording = false;
    int releases = 0;
    QString lastPath;
    QList<AudioRecordingSettings> starts;
    // When set and running, a stop waits for this timer to fire (a recorder
    // that hangs).
    std::shared_ptr<QTimer> stopGate;
};

// Counts the holds, as the display would see them.
class FakeScreenWakeLock final : public ScreenWakeLock
{
public:
    void acquire(const QString &reason) override
    {
        ++holds;
        reasons.append(reason);
    }
    void release() override
    {
        if (holds > 0)
            --holds;
    }
    bool held() const { return holds > 0; }

    int holds = 0;
    QStringList reasons;
};

// Records what it was asked to play; `finish()` and `fail()` end it.
class FakeAudioPlayer final : public AudioPlayer
{
public:
    bool isAvailable() const override { return available; }
    QString problem() const override { return available ? QString() : QStringLiteral("no playback"); }
    void play(const QUrl &url) override { played.append(url); }
    void stop() override { ++stops; }
    void finish() { emit finished(); }
    void fail(const QString &message) { emit failed(message); }

    bool available = true;
    QList<QUrl> played;
    int stops = 0;
};

class FakeNetworkConnectivity final : public NetworkConnectivity
{
public:
    Reachability reachability() override { return current; }
    void set(Reachability reachability)
    {
        current = reachability;
        emit reachabilityChanged(reachability);
    }

    Reachability current = Reachability::online;
};

class FakeDeviceInfo final : public DeviceInfo
{
public:
    DeviceDescription describe() const override { return description; }

    DeviceDescription description{QStringLiteral("Debian GNU/Linux 12 (bookworm)"), QStringLiteral("linux 6.1.0"),
                                  QStringLiteral("x86_64"), QStringLiteral("test-host"), QSize(1920, 1080), 1.0};
};

class FakeOptionalService final : public OptionalService
{
public:
    explicit FakeOptionalService(bool available)
        : available(available)
    {
    }
    bool isAvailable() override { return available; }
    QString problem() override { return available ? QString() : QStringLiteral("not here"); }

    bool available;
};

// Recognition that this computer does not have.
class FakeOnDeviceSpeech final : public SpeechRecognizer
{
public:
    QCoro::Task<bool> initialize() override { co_return false; }
    QCoro::Task<void> listen(RecognitionOptions) override { co_return; }
    QCoro::Task<void> stop() override { co_return; }
    void cancel() override {}
};

struct FakePlatform
{
    std::shared_ptr<FakePreferences> preferences = std::make_shared<FakePreferences>();
    std::shared_ptr<FakeKeyStore> keyStore = std::make_shared<FakeKeyStore>();
    std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
    std::shared_ptr<FakeUrlOpener> urlOpener = std::make_shared<FakeUrlOpener>();
    std::shared_ptr<FakeBiometrics> biometrics = std::make_shared<FakeBiometrics>();
    std::shared_ptr<FakeLocalNotifications> localNotifications = std::make_shared<FakeLocalNotifications>();
    std::shared_ptr<FakePushChannel> pushChannel = std::make_shared<FakePushChannel>();
    std::shared_ptr<FakeFileDialogs> fileDialogs = std::make_shared<FakeFileDialogs>();
    std::shared_ptr<FakeTextToSpeech> textToSpeech = std::make_shared<FakeTextToSpeech>();
    std::shared_ptr<FakeQrScannerFactory> qrScanners = std::make_shared<FakeQrScannerFactory>();
    std::shared_ptr<FakeAudioRecorder> audioRecorder = std::make_shared<FakeAudioRecorder>();
    std::shared_ptr<FakeScreenWakeLock> screenWakeLock = std::make_shared<FakeScreenWakeLock>();
    std::shared_ptr<FakeShare> share = std::make_shared<FakeShare>();
    std::shared_ptr<FakeAudioPlayer> audioPlayer = std::make_shared<FakeAudioPlayer>();
    std::shared_ptr<FakeNetworkConnectivity> networkConnectivity = std::make_shared<FakeNetworkConnectivity>();
    std::shared_ptr<FakeDeviceInfo> deviceInfo = std::make_shared<FakeDeviceInfo>();
    std::shared_ptr<FakeOptionalService> webView = std::make_shared<FakeOptionalService>(false);
    std::shared_ptr<FakeOptionalService> pdfRendering = std::make_shared<FakeOptionalService>(false);
    std::shared_ptr<FakeOptionalService> webRtc = std::make_shared<FakeOptionalService>(false);
    std::shared_ptr<FakeOnDeviceSpeech> onDeviceSpeech = std::make_shared<FakeOnDeviceSpeech>();
    std::shared_ptr<FakeDateTimePicker> dateTimePicker = std::make_shared<FakeDateTimePicker>();

    PlatformServices services() const;
};

} // namespace platform
