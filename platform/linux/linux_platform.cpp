/*
 * Builds the set of services the program uses on a Linux desktop. linuxPlatformServices() walks
 * the registration order, fills one field of PlatformServices for nearly every kind and notes the
 * kind in the registered list, then adds the services that have no kind. What needs a large
 * library is represented by a lazy object or a ModuleService, so assembling the set loads no
 * module. What a desktop lacks gets an object that answers "not available", so callers can ask it
 * like the others.
 */
#include "platform/linux/linux_platform.h"

#include "platform/interfaces/audio_player.h"
#include "platform/interfaces/clipboard.h"
#include "platform/interfaces/device_info.h"
#include "platform/interfaces/network_connectivity.h"
#include "platform/interfaces/optional_service.h"
#include "platform/interfaces/speech_recognizer.h"
#include "platform/linux/unavailable_conversation_client.h"
#include "platform/linux/menu_share.h"
#include "platform/linux/qt_date_time_picker.h"
#include "platform/interfaces/push_channel.h"
#include "platform/linux/dbus_notifications.h"
#include "platform/linux/dbus_screen_wake_lock.h"
#include "platform/interfaces/url_opener.h"
#include "platform/linux/lazy_key_store.h"
#include "platform/linux/unavailable_biometrics.h"
#include "platform/linux/lazy_media.h"
#include "platform/linux/module_loader.h"
#include "platform/linux/qt_file_dialogs.h"
#include "platform/linux/settings_preferences.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMimeData>
#include <QNetworkInformation>
#include <QScreen>
#include <QSysInfo>

#include <stdexcept>

namespace platform {
namespace {

// The application's clipboard; nothing once the application has gone.
class SystemClipboard final : public Clipboard
{
public:
    QString text() const override { return qGuiApp ? QGuiApplication::clipboard()->text() : QString(); }
    void setText(const QString &text) override
    {
        if (qGuiApp)
            QGuiApplication::clipboard()->setText(text);
    }
    void setSecretText(const QString &text) override
    {
        if (!qGuiApp)
            return;
        // The hint that KDE's Klipper and other clipboard managers read to
        // keep a password out of their history.
        auto *data = new QMimeData;
        // The plain text is set beside the hint, so pasting works as with any other copy.
        data->setText(text);
        data->setData(u"x-kde-passwordManagerHint"_qs, QByteArrayLiteral("secret"));
        // The clipboard takes ownership of the data object; it must not be deleted or used here
        // afterwards.
        QGuiApplication::clipboard()->setMimeData(data);
    }
};

// Hands addresses to the desktop's handler, but only those mayOpen() accepts. A refused address
// and one the desktop could not open both come back as false.
class DesktopUrlOpener final : public UrlOpener
{
public:
    bool openUrl(const QUrl &url) override
    {
        if (!mayOpen(url))
            return false;
        return QDesktopServices::openUrl(url);
    }
};

// No push service reaches a desktop: the channel stays silent.
class SilentPushChannel final : public PushChannel
{
public:
    // The handler is kept but not called from this class.
    void setMethodHandler(MethodHandler handler) override { m_handler = std::move(handler); }

private:
    MethodHandler m_handler;
};

// What the system's network information backend reports; the backend
// (NetworkManager over D-Bus) is loaded when first asked.
class SystemNetworkConnectivity final : public NetworkConnectivity
{
public:
    Reachability reachability() override
    {
        QNetworkInformation *info = backend();
        if (!info)
            return Reachability::unknown;
        // Local and Site fall together as local: there is a network, but the internet is not
        // reported as reachable. A value the backend cannot determine leaves the switch and
        // becomes unknown, the same answer as having no backend.
        switch (info->reachability()) {
        case QNetworkInformation::Reachability::Disconnected: return Reachability::offline;
        case QNetworkInformation::Reachability::Local:
        case QNetworkInformation::Reachability::Site: return Reachability::local;
        case QNetworkInformation::Reachability::Online: return Reachability::online;
        case QNetworkInformation::Reachability::Unknown: break;
        }
        return Reachability::unknown;
    }

private:
    QNetworkInformation *backend()
    {
        // The flag is set before the attempt, so the backend is loaded and the signal connected at
        // most once, even when loading fails. Changes are forwarded only after reachability() has
        // been asked once, because nothing else calls backend().
        if (!m_tried) {
            m_tried = true;
            if (QNetworkInformation::loadDefaultBackend() && QNetworkInformation::instance()) {
                // The lambda goes back through reachability() to translate the value; by then
                // m_tried is set, so no second connection is made. Passing this as context ends
                // the connection when this object is destroyed.
                connect(QNetworkInformation::instance(), &QNetworkInformation::reachabilityChanged, this,
                        [this] { emit reachabilityChanged(reachability()); });
            }
        }
        // The instance belongs to Qt and is null while no backend is loaded, which the caller has
        // to check.
        return QNetworkInformation::instance();
    }

    bool m_tried = false;
};

class SystemDeviceInfo final : public DeviceInfo
{
public:
    DeviceDescription describe() const override
    {
        DeviceDescription description;
        description.operatingSystem = QSysInfo::prettyProductName();
        description.kernel = QSysInfo::kernelType() + u' ' + QSysInfo::kernelVersion();
        description.architecture = QSysInfo::currentCpuArchitecture();
        description.hostName = QSysInfo::machineHostName();
        // Without a screen the size and the ratio keep the defaults of DeviceDescription. The size
        // is in device-independent pixels: 1920 x 1080 with a ratio of 2 stands for 3840 x 2160
        // physical ones.
        if (QScreen *screen = QGuiApplication::primaryScreen()) {
            description.screenSize = screen->size();
            description.devicePixelRatio = screen->devicePixelRatio();
        }
        return description;
    }
};

// A service the program carries as a module of its own, there when the
// module loads.
class ModuleService final : public OptionalService
{
public:
    // The symbol is kept as a bare pointer and read only at the first question, so it must outlive
    // this object; the callers here pass string literals.
    ModuleService(QString moduleFile, const char *symbol, QString missing)
        : m_moduleFile(std::move(moduleFile))
        , m_symbol(symbol)
        , m_missing(std::move(missing))
    {
    }

    // Asking loads the module, since only a resolved symbol proves that the service is there.
    bool isAvailable() override { return resolve(); }
    // The caller gets the text given at construction; the loader's error goes to the log only.
    QString problem() override { return resolve() ? QString() : m_missing; }

private:
    bool resolve()
    {
        // One attempt for the life of the object: a failure is remembered like a success, and the
        // warning appears once however often the service is asked.
        if (!m_tried) {
            m_tried = true;
            // An empty name has to be caught here. Joined to the library folder it would give the
            // folder's own path, and the loader's error would hide the plain reason.
            if (m_moduleFile.isEmpty())
                m_error = u"not part of this build"_qs;
            else
                m_found = resolveModuleSymbol(m_moduleFile, m_symbol, &m_error) != nullptr;
            // The loader's own text names the file and the library: the log's.
            if (!m_found)
                qWarning().noquote() << m_missing << m_error;
        }
        return m_found;
    }

    QString m_moduleFile;
    const char *m_symbol;
    QString m_missing;
    bool m_tried = false;
    bool m_found = false;
    QString m_error;
};

// What this desktop does not have.
class MissingService final : public OptionalService
{
public:
    // The text is what problem() returns, so it should be a sentence fit for the user.
    explicit MissingService(QString problem)
        : m_problem(std::move(problem))
    {
    }
    bool isAvailable() override { return false; }
    QString problem() override { return m_problem; }

private:
    QString m_problem;
};

// No speech recognition runs on this computer itself; dictation goes to the
// speech-to-text service instead.
class NoOnDeviceSpeech final : public SpeechRecognizer
{
public:
    QCoro::Task<bool> initialize() override { co_return false; }
    QCoro::Task<void> listen(RecognitionOptions) override
    {
        throw std::runtime_error("Keine Spracherkennung auf diesem Rechner.");
        // Never reached, but it makes this function a coroutine. Without it the exception would
        // leave the call itself instead of being stored in the task and raised where the task is
        // awaited.
        co_return;
    }
    QCoro::Task<void> stop() override { co_return; }
    void cancel() override {}
};

} // namespace

// Needs a platformRegistrationOrder() that names filePicker before shareSheet, because the share
// menu takes a copy of the file dialogs pointer made for the former.
PlatformServices linuxPlatformServices(const LinuxPlatformOptions &options)
{
    const QString media = QString::fromLatin1(kMediaModule);
    PlatformServices services;
    for (const PlatformServiceKind kind : platformRegistrationOrder()) {
        // There is no default branch, so the compiler can warn about a kind without a case. At run
        // time such a kind would still land in the registered list, with its field left empty.
        switch (kind) {
        case PlatformServiceKind::audioPlayback:
            services.audioPlayer = lazyAudioPlayer(media);
            break;
        case PlatformServiceKind::networkConnectivity:
            services.networkConnectivity = std::make_shared<SystemNetworkConnectivity>();
            break;
        case PlatformServiceKind::deviceInformation:
            services.deviceInfo = std::make_shared<SystemDeviceInfo>();
            break;
        case PlatformServiceKind::filePicker:
            services.fileDialogs = std::make_shared<QtFileDialogs>();
            break;
        case PlatformServiceKind::fileSelector:
            // The same dialogs open, pick and save files.
            break;
        case PlatformServiceKind::embeddedWebView:
            // With an empty module name in the options the service exists all the same and reports
            // itself missing when asked.
            services.webView = std::make_shared<ModuleService>(options.webViewModule, "halvo_create_preview_web_view",
                                                               u"Keine Web-Ansicht"_qs);
            break;
        case PlatformServiceKind::localNotifications:
            services.localNotifications = std::make_shared<DBusNotifications>();
            break;
        case PlatformServiceKind::secureKeyStore:
            services.keyStore = lazyKeyStore(QString::fromLatin1(kKeyStoreModule), options.keyStoreService);
            break;
        case PlatformServiceKind::textToSpeech:
            services.textToSpeech = lazyTextToSpeech(media);
            break;
        case PlatformServiceKind::webRtc:
            services.webRtc = std::make_shared<MissingService>(u"WebRTC ist auf diesem Rechner nicht verfügbar."_qs);
            break;
        case PlatformServiceKind::voiceRoomTransport:
            // This field holds a factory, not a service: each call makes a new client owned by the
            // caller.
            services.voiceRoom = [] { return std::make_unique<UnavailableConversationClient>(); };
            break;
        case PlatformServiceKind::localAuthentication:
            services.biometrics = std::make_shared<UnavailableBiometrics>();
            break;
        case PlatformServiceKind::packageInformation:
            services.package = options.package;
            break;
        case PlatformServiceKind::pdfRendering:
            services.pdfRendering = std::make_shared<ModuleService>(options.pdfModule, "halvo_render_pdf_first_page",
                                                                    u"Keine PDF-Ansicht"_qs);
            break;
        case PlatformServiceKind::audioRecording:
            services.audioRecorder = lazyAudioRecorder(media);
            break;
        case PlatformServiceKind::shareSheet:
            // If the dialogs were not made yet, the pointer would be null and the menu would come
            // without its save entry.
            services.share = std::make_shared<MenuShare>(services.fileDialogs);
            break;
        case PlatformServiceKind::preferences:
            services.preferences = std::make_shared<SettingsPreferences>();
            break;
        case PlatformServiceKind::speechToText:
            services.onDeviceSpeech = std::make_shared<NoOnDeviceSpeech>();
            break;
        case PlatformServiceKind::urlLauncher:
            services.urlOpener = std::make_shared<DesktopUrlOpener>();
            break;
        case PlatformServiceKind::wakeLock:
            services.screenWakeLock = std::make_shared<DBusScreenWakeLock>();
            break;
        }
        // Records each kind the loop has passed, whether or not the service can work here: webRtc
        // is listed although its object always says no.
        services.registered.append(kind);
    }
    // Outside the twenty: the clipboard, the camera's QR reader, and the
    // push channel, which no push service reaches on a desktop.
    services.clipboard = std::make_shared<SystemClipboard>();
    services.qrScanners = lazyQrScanners(media);
    services.dateTimePicker = std::make_shared<QtDateTimePicker>();
    services.pushChannel = std::make_shared<SilentPushChannel>();
    return services;
}

PlatformServices linuxPlatformServices(const QString &keyStoreService)
{
    // The remaining options keep their defaults. The module names are then empty, so the web view
    // and the PDF rendering report themselves missing.
    LinuxPlatformOptions options;
    options.keyStoreService = keyStoreService;
    return linuxPlatformServices(options);
}

} // namespace platform
