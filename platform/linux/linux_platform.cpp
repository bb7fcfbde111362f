#include "platform/linux/linux_platform.h"

#include "platform/interfaces/clipboard.h"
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

namespace platform {
namespace {

class SystemClipboard final : public Clipboard
{
public:
    QString text() const override { return QGuiApplication::clipboard()->text(); }
    void setText(const QString &text) override { QGuiApplication::clipboard()->setText(text); }
};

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
    void setMethodHandler(MethodHandler handler) override { m_handler = std::move(handler); }

private:
    MethodHandler m_handler;
};

} // namespace

PlatformServices linuxPlatformServices(const QString &keyStoreService)
{
    PlatformServices services;
    services.preferences = std::make_shared<SettingsPreferences>();
    services.keyStore = lazyKeyStore(QString::fromLatin1(kKeyStoreModule), keyStoreService);
    services.clipboard = std::make_shared<SystemClipboard>();
    services.urlOpener = std::make_shared<DesktopUrlOpener>();
    services.biometrics = std::make_shared<UnavailableBiometrics>();
    services.localNotifications = std::make_shared<DBusNotifications>();
    services.pushChannel = std::make_shared<SilentPushChannel>();
    services.fileDialogs = std::make_shared<QtFileDialogs>();
    services.textToSpeech = lazyTextToSpeech(QString::fromLatin1(kMediaModule));
    services.qrScanners = lazyQrScanners(QString::fromLatin1(kMediaModule));
    services.audioRecorder = lazyAudioRecorder(QString::fromLatin1(kMediaModule));
    services.screenWakeLock = std::make_shared<DBusScreenWakeLock>();
    services.share = std::make_shared<MenuShare>(services.fileDialogs);
    services.dateTimePicker = std::make_shared<QtDateTimePicker>();
    return services;
}

} // namespace platform
