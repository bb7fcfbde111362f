// The desktop portal's light/dark setting, from a small portal of the test's
// own on a session bus of its own: read as the client starts, and followed
// as it changes.
#include "halvo_pluggable_ui/views/kit/theme.h"
#include "halvo_pluggable_ui/views/kit/theme_controller.h"
#include "testing/run_task.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <gtest/gtest.h>

using namespace halvo_pluggable_ui;

namespace {

// org.freedesktop.portal.Settings with the one setting, on a connection of
// its own (as a portal is another process).
class Portal final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    // The connection has its own name, so it is separate from the shared sessionBus() one, and the
    // destructor closes it by that same name.
    explicit Portal(uint scheme)
        : m_scheme(scheme)
        , m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"portal"_qs))
    {
    }
    ~Portal() override
    {
        // Both registrations are withdrawn while the connection is still open; dropping the name
        // "portal" comes last.
        m_bus.unregisterObject(u"/org/freedesktop/portal/desktop"_qs);
        m_bus.unregisterService(u"org.freedesktop.portal.Desktop"_qs);
        QDBusConnection::disconnectFromBus(u"portal"_qs);
    }
    bool publish()
    {
        // The object goes up before the service name, so a client that sees the name appear finds
        // the object already there. The chain stops at the first failure and returns false.
        return m_bus.isConnected()
               && m_bus.registerObject(u"/org/freedesktop/portal/desktop"_qs, this, QDBusConnection::ExportAllSlots)
               && m_bus.registerService(u"org.freedesktop.portal.Desktop"_qs);
    }
    // The desktop switches.
    void change(uint scheme)
    {
        // Stored before the signal goes out, so a Read prompted by the signal already gets the new
        // value.
        m_scheme = scheme;
        QDBusMessage signal = QDBusMessage::createSignal(u"/org/freedesktop/portal/desktop"_qs,
                                                         u"org.freedesktop.portal.Settings"_qs, u"SettingChanged"_qs);
        // The signal carries the number in a single variant, whereas Read wraps it in two.
        signal << u"org.freedesktop.appearance"_qs << u"color-scheme"_qs
               << QVariant::fromValue(QDBusVariant(QVariant::fromValue(scheme)));
        m_bus.send(signal);
    }
    int reads = 0;

public slots:
    QDBusVariant Read(const QString &group, const QString &key)
    {
        ++reads;
        if (group == u"org.freedesktop.appearance" && key == u"color-scheme")
            return QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant::fromValue(m_scheme))));
        return QDBusVariant(QVariant());
    }

private:
    uint m_scheme;
    QDBusConnection m_bus;
};

} // namespace

TEST(PortalTheme, TheControllerReadsThePortalAtStartAndFollowsItsChange)
{
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "no session bus of the test's own";
    // A light palette, so that dark can only come from the portal.
    QApplication::setPalette(QPalette(QColor(0xEF, 0xEF, 0xEF)));
    Portal portal(1);
    ASSERT_TRUE(portal.publish());

    // The portal must be published before this, as the setting is read at start. Portal's slots
    // run on this same thread, so the test waits for the mode instead of checking it at once.
    ThemeController theme({});
    ASSERT_TRUE(testing::waitUntil([&] { return theme.mode() == ThemeMode::Dark; }))
        << "the portal's dark was not read at start (" << portal.reads << " reads)";
    portal.change(2);
    EXPECT_TRUE(testing::waitUntil([&] { return theme.mode() == ThemeMode::Light; })) << "the change was not followed";
    portal.change(1);
    EXPECT_TRUE(testing::waitUntil([&] { return theme.mode() == ThemeMode::Dark; }));
    // The palette is application-wide, so it is set back to light for whatever runs next.
    applyTheme(*qApp, ThemeMode::Light);
}

#include "theme_portal_test.moc"
