#include "platform/fakes/fake_platform.h"

#include "platform/linux/unavailable_conversation_client.h"

#include <qcoro/qcorotimer.h>

#include <QFile>

#include <stdexcept>
#include <qcoro/qcorotimer.h>

namespace platform {

QString FakePreferences::normalizedKey(const QString &key)
{
    const QStringList parts = key.split(u'/', Qt::SkipEmptyParts);
    return parts.join(u'/');
}

void FakePreferences::remove(const QString &key)
{
    const QString removed = normalizedKey(key);
    if (removed.isEmpty()) {
        m_values.clear();
        return;
    }
    const QString under = removed + u'/';
    m_values.removeIf([&](const auto &entry) { return entry.key() == removed || entry.key().startsWith(under); });
}

QCoro::Task<KeyStoreRead> FakeKeyStore::read(const QString &key)
{
    if (failingReads.contains(key))
        throw std::runtime_error("the key store broke");
    if (!available)
        co_return KeyStoreRead{KeyStoreStatus::Unavailable, {}};
    const auto it = entries.constFind(key);
    if (it == entries.constEnd())
        co_return KeyStoreRead{KeyStoreStatus::NotFound, {}};
    co_return KeyStoreRead{KeyStoreStatus::Ok, *it};
}

QCoro::Task<KeyStoreStatus> FakeKeyStore::write(const QString &key, const QString &value)
{
    if (!available)
        co_return KeyStoreStatus::Unavailable;
    entries.insert(key, value);
    co_return KeyStoreStatus::Ok;
}

QCoro::Task<KeyStoreStatus> FakeKeyStore::remove(const QString &key)
{
    if (!available)
        co_return KeyStoreStatus::Unavailable;
    if (failingRemoves.contains(key))
        co_return KeyStoreStatus::Error;
    entries.remove(key);
    co_return KeyStoreStatus::Ok;
}

QCoro::Task<bool> FakeBiometrics::authenticate(const QString &reason)
{
    reasons.append(reason);
    switch (outcome) {
    case Outcome::Confirm:
        co_return true;
    case Outcome::Refuse:
        co_return false;
    case Outcome::Fail:
        break;
    }
    throw std::runtime_error("no biometrics enrolled");
}

QCoro::Task<bool> FakeBiometrics::isDeviceSupported()
{
    if (queriesFail)
        throw std::runtime_error("local authentication failed");
    co_return supported;
}

QCoro::Task<bool> FakeBiometrics::canCheckBiometrics()
{
    if (queriesFail)
        throw std::runtime_error("local authentication failed");
    co_return hardware;
}

QCoro::Task<NotificationResult> FakeLocalNotifications::initialize()
{
    ++initializeCalls;
    co_return NotificationResult{initError};
}

QCoro::Task<NotificationResult> FakeLocalNotifications::show(const LocalNotification &notification)
{
    if (showError.isEmpty())
        shown.append(notification);
    co_return NotificationResult{showError};
}

QCoro::Task<std::optional<QString>> FakeFileDialogs::chooseSaveLocation(QWidget *, SaveFileRequest request)
{
    saveRequests.append(std::move(request));
    if (openFor.count() > 0)
        co_await QCoro::sleepFor(openFor);
    if (saveResults.isEmpty())
        co_return std::nullopt;
    co_return saveResults.takeFirst();
}

QCoro::Task<bool> FakeAudioRecorder::hasPermission()
{
    co_return inputPresent;
}

QCoro::Task<void> FakeAudioRecorder::start(AudioRecordingSettings settings, QString path)
{
    if (!startError.isEmpty())
        throw std::runtime_error(startError.toStdString());
    starts.append(settings);
    lastPath = path;
    recording = true;
    co_return;
}

QCoro::Task<std::optional<QString>> FakeAudioRecorder::stop()
{
    if (const std::shared_ptr<QTimer> gate = stopGate)
        co_await gate.get();
    if (!stopError.isEmpty())
        throw std::runtime_error(stopError.toStdString());
    const bool wasRecording = recording;
    recording = false;
    if (!wasRecording || noFile)
        co_return std::nullopt;
    QFile file(lastPath);
    if (file.open(QIODevice::WriteOnly))
        file.write(recordedBytes);
    co_return std::optional<QString>(lastPath); // a copy: the task moves what it is given
}

QCoro::Task<OpenFileResult> FakeFileDialogs::openFiles(QWidget *, OpenFileRequest request)
{
    requests.append(std::move(request));
    if (openFor.count() > 0)
        co_await QCoro::sleepFor(openFor);
    if (results.isEmpty())
        co_return OpenFileResult{};
    co_return results.takeFirst();
}

TextToSpeech::State FakeTextToSpeech::state() const
{
    if (!available)
        return State::Unavailable;
    if (!utteranceRunning())
        return State::Ready;
    return m_paused ? State::Paused : State::Speaking;
}

QString FakeTextToSpeech::problem() const
{
    return available ? QString() : QStringLiteral("Keine Sprachausgabe installiert.");
}

bool FakeTextToSpeech::setLanguage(const QString &bcp47)
{
    if (!available || refuseSettings)
        return false;
    language = bcp47;
    return true;
}

bool FakeTextToSpeech::setRate(double value)
{
    if (!available || refuseSettings)
        return false;
    rate = value;
    return true;
}

QCoro::Task<bool> FakeTextToSpeech::speak(QString text)
{
    if (!available || failSpeak)
        co_return false;
    const quint64 utterance = beginUtterance();
    m_paused = false;
    spoken.append(text);
    emit stateChanged(State::Speaking);
    co_return co_await awaitUtterance(utterance);
}

void FakeTextToSpeech::stop()
{
    ++stops;
    finish(true);
}

void FakeTextToSpeech::pause()
{
    if (utteranceRunning() && !m_paused) {
        m_paused = true;
        emit stateChanged(State::Paused);
    }
}

void FakeTextToSpeech::resume()
{
    if (m_paused) {
        m_paused = false;
        emit stateChanged(State::Speaking);
    }
}

void FakeTextToSpeech::finish(bool ok)
{
    if (!utteranceRunning())
        return;
    m_paused = false;
    endUtterance(ok);
    emit stateChanged(State::Ready);
}

std::unique_ptr<QrScanner> FakeQrScannerFactory::create()
{
    auto scanner = std::make_unique<FakeQrScanner>(available);
    m_made.append(scanner.get());
    return scanner;
}

FakeQrScanner *FakeQrScannerFactory::last() const
{
    for (auto it = m_made.crbegin(); it != m_made.crend(); ++it) {
        if (*it)
            return it->data();
    }
    return nullptr;
}

PlatformServices FakePlatform::services() const
{
    PlatformServices services{preferences, keyStore, clipboard, urlOpener, biometrics, localNotifications, pushChannel,
                              fileDialogs, textToSpeech, qrScanners, audioRecorder, screenWakeLock, share};
    services.audioPlayer = audioPlayer;
    services.networkConnectivity = networkConnectivity;
    services.deviceInfo = deviceInfo;
    services.webView = webView;
    services.pdfRendering = pdfRendering;
    services.webRtc = webRtc;
    services.voiceRoom = [] { return std::make_unique<UnavailableConversationClient>(); };
    services.onDeviceSpeech = onDeviceSpeech;
    services.package = {QStringLiteral("Halvo AI Kavra"), QStringLiteral("halvo-ai-kavra"), QStringLiteral("0"),
                        QStringLiteral("local")};
    services.dateTimePicker = dateTimePicker;
    return services;
}

} // namespace platform
