/*
 * Settles on light or dark from three sources in falling priority: a fixed configured mode, the
 * portal's last usable answer, and the lightness of the platform's palette. Portal replies, portal
 * signals and palette events each store what they learned and then go through apply(), which asks
 * wantedMode() for the result. The portal is queried asynchronously, so the palette decides until
 * a reply arrives.
 */
#include "halvo_pluggable_ui/views/kit/theme_controller.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace halvo_pluggable_ui {

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");

// The portal's Read answers with the value wrapped in one or two variants.
QVariant unwrap(QVariant value)
{
    // A value wrapped twice takes two turns; one that is not wrapped comes back unchanged.
    while (value.userType() == qMetaTypeId<QDBusVariant>())
        value = qvariant_cast<QDBusVariant>(value).variant();
    return value;
}

ThemeMode modeOfPalette(const QPalette &palette)
{
    return palette.color(QPalette::Window).lightnessF() < 0.5 ? ThemeMode::Dark : ThemeMode::Light;
}

} // namespace

std::optional<ThemeMode> themeModeFromPortal(uint value)
{
    switch (value) {
    case 1:
        return ThemeMode::Dark;
    case 2:
        return ThemeMode::Light;
    default:
        return std::nullopt;
    }
}

// The palette is sampled in the initialiser list because the first apply() replaces it with the
// kit's own, which no longer tells what the platform prefers.
ThemeController::ThemeController(Setup setup, QObject *parent)
    : QObject(parent)
    , m_setup(std::move(setup))
    , m_paletteMode(modeOfPalette(QGuiApplication::palette()))
{
    // applyTheme() is handed only a mode, so the schemes must be registered before the first
    // apply().
    setColorSchemes(m_setup.theme.value_or(lightColorScheme()), m_setup.darkTheme.value_or(darkColorScheme()));
    qApp->installEventFilter(this);
    // Set beforehand so that the forced apply() sees no change of mode and emits no themeChanged()
    // during construction.
    m_applied = wantedMode();
    apply(true);
    if (m_setup.themeMode == AppThemeMode::system && m_setup.usePortal)
        askPortal();
}

ThemeController::~ThemeController()
{
    // qApp is null when the application object has gone first.
    if (qApp)
        qApp->removeEventFilter(this);
}

void ThemeController::askPortal()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Taken as the whole message: QtDBus connects no slot that takes the
    // value as a QDBusVariant, and would drop every change unheard.
    bus.connect(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("SettingChanged"), this,
                SLOT(onPortalSettingChanged(QDBusMessage)));
    // The signal is connected before this read, so a change made in between is still heard.
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsInterface,
                                                       QStringLiteral("Read"));
    call << kAppearance << kColorScheme;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QVariant> reply = *w;
        // No portal, or one without the setting: the palette decides.
        if (reply.isError())
            return;
        const QVariant value = unwrap(reply.value());
        bool ok = false;
        const uint scheme = value.toUInt(&ok);
        if (ok)
            setPortalColorScheme(scheme);
    });
}

void ThemeController::onPortalSettingChanged(const QDBusMessage &message)
{
    const QList<QVariant> arguments = message.arguments();
    // The signal reports other settings too; the size is checked first so that the indexing stays
    // in range.
    if (arguments.size() != 3 || arguments[0].toString() != kAppearance || arguments[1].toString() != kColorScheme)
        return;
    bool ok = false;
    const uint scheme = unwrap(arguments[2]).toUInt(&ok);
    if (ok)
        setPortalColorScheme(scheme);
}

void ThemeController::setPortalColorScheme(uint value)
{
    // A value of 0 clears an earlier answer: after 1 (dark), a 0 over a light palette gives Light
    // again.
    m_portalMode = themeModeFromPortal(value);
    apply(false);
}

ThemeMode ThemeController::wantedMode() const
{
    switch (m_setup.themeMode) {
    case AppThemeMode::light:
        return ThemeMode::Light;
    case AppThemeMode::dark:
        return ThemeMode::Dark;
    case AppThemeMode::system:
        break;
    }
    return m_portalMode.value_or(m_paletteMode);
}

void ThemeController::apply(bool force)
{
    const ThemeMode mode = wantedMode();
    const bool changed = mode != m_applied;
    // Updated before the signal, so a slot calling mode() gets the new one.
    m_applied = mode;
    if (force || changed) {
        m_applying = true;
        applyTheme(*qApp, mode);
        m_applying = false;
    }
    if (changed)
        emit themeChanged(mode);
}

bool ThemeController::eventFilter(QObject *watched, QEvent *event)
{
    // A palette set by anyone but this controller is the platform's: it
    // tells what the desktop prefers now. The application's own palette
    // goes back on top of it, in the mode it asks for, once this event is
    // done.
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange && !m_applying
        && QGuiApplication::palette() != paletteFor(colorSchemeFor(m_applied))) {
        m_paletteMode = modeOfPalette(QGuiApplication::palette());
        // Forced because the mode may be unchanged while the kit's palette has been overwritten,
        // as when a light platform palette arrives under the light theme.
        QMetaObject::invokeMethod(this, [this] { apply(true); }, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace halvo_pluggable_ui
