// The X server as the tests of the program see it: windows by title, their
// geometry and size hints, and (with XTest) input that goes through the
// server as a user's would, with its grabs, popups and focus.
#pragma once

#include "testing/run_task.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QSize>
#include <QTest>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

namespace runner_test {

struct XcbFree
{
    void operator()(void *p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, XcbFree>;

// Waits for the condition while the test's own events go on.
inline bool waitFor(const std::function<bool()> &condition, int seconds)
{
    return testing::waitUntil(condition, std::chrono::seconds(seconds));
}

class XDisplay
{
public:
    // The display of DISPLAY, or the one named.
    explicit XDisplay(const QByteArray &name = {})
        : m_connection(xcb_connect(name.isEmpty() ? nullptr : name.constData(), nullptr))
    {
    }
    ~XDisplay() { xcb_disconnect(m_connection); }
    XDisplay(const XDisplay &) = delete;
    XDisplay &operator=(const XDisplay &) = delete;

    bool ok() const { return xcb_connection_has_error(m_connection) == 0; }

    xcb_window_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root; }

    QSize screenSize() const
    {
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        return QSize(screen->width_in_pixels, screen->height_in_pixels);
    }

    xcb_atom_t atom(const char *name)
    {
        Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(strlen(name)), name), nullptr));
        return reply ? reply->atom : XCB_ATOM_NONE;
    }

    QByteArray property(xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
    {
        Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, property, type, 0, 1024), nullptr));
        if (!reply)
            return {};
        return QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())),
                          xcb_get_property_value_length(reply.get()));
    }

    // The mapped top-level window of that title, if there is one.
    std::optional<xcb_window_t> findWindow(const QByteArray &title)
    {
        Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, root()), nullptr));
        if (!tree)
            return std::nullopt;
        const xcb_atom_t netName = atom("_NET_WM_NAME");
        const xcb_atom_t utf8 = atom("UTF8_STRING");
        xcb_window_t *children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
                m_connection, xcb_get_window_attributes(m_connection, children[i]), nullptr));
            if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
                continue;
            if (property(children[i], netName, utf8) == title
                || property(children[i], XCB_ATOM_WM_NAME, XCB_ATOM_STRING) == title)
                return children[i];
        }
        return std::nullopt;
    }

    QRect geometry(xcb_window_t window)
    {
        Reply<xcb_get_geometry_reply_t> reply(
            xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr));
        return reply ? QRect(reply->x, reply->y, reply->width, reply->height) : QRect();
    }

    // What a window manager reads as the least size (WM_NORMAL_HINTS).
    std::optional<QSize> minimumSize(xcb_window_t window)
    {
        const QByteArray hints = property(window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS);
        if (hints.size() < int(7 * sizeof(uint32_t)))
            return std::nullopt;
        const auto *fields = reinterpret_cast<const uint32_t *>(hints.constData());
        constexpr uint32_t minSizeGiven = 1u << 4;
        if (!(fields[0] & minSizeGiven))
            return std::nullopt;
        return QSize(int(fields[5]), int(fields[6]));
    }

    // Asks the window to close, as a window manager's close button does.
    void requestClose(xcb_window_t window)
    {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = atom("WM_PROTOCOLS");
        event.data.data32[0] = atom("WM_DELETE_WINDOW");
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(m_connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
        xcb_flush(m_connection);
    }

    // Gives the window the keyboard, as a window manager does with a new
    // window.
    void focus(xcb_window_t window)
    {
        xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
        sync();
    }

    // Input through the XTest extension: the server takes it as it takes a
    // user's. Each call returns once the server has processed it.
    bool hasXTest()
    {
        Reply<xcb_test_get_version_reply_t> reply(
            xcb_test_get_version_reply(m_connection, xcb_test_get_version(m_connection, 2, 2), nullptr));
        return reply != nullptr;
    }
    void movePointer(QPoint rootPosition)
    {
        fake(XCB_MOTION_NOTIFY, 0, rootPosition);
    }
    void pressButton(int button = 1) { fake(XCB_BUTTON_PRESS, uint8_t(button)); }
    void releaseButton(int button = 1) { fake(XCB_BUTTON_RELEASE, uint8_t(button)); }
    void pressKey(xcb_keycode_t code) { fake(XCB_KEY_PRESS, code); }
    void releaseKey(xcb_keycode_t code) { fake(XCB_KEY_RELEASE, code); }

    // The key code and whether Shift is needed for a key symbol of the
    // server's keyboard map (Latin-1 symbols are their character codes).
    std::optional<std::pair<xcb_keycode_t, bool>> keyFor(xcb_keysym_t symbol)
    {
        const xcb_setup_t *setup = xcb_get_setup(m_connection);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        Reply<xcb_get_keyboard_mapping_reply_t> map(xcb_get_keyboard_mapping_reply(
            m_connection, xcb_get_keyboard_mapping(m_connection, setup->min_keycode, uint8_t(count)), nullptr));
        if (!map)
            return std::nullopt;
        const xcb_keysym_t *symbols = xcb_get_keyboard_mapping_keysyms(map.get());
        const int per = map->keysyms_per_keycode;
        for (int shifted = 0; shifted < std::min(per, 2); ++shifted) {
            for (int i = 0; i < count; ++i) {
                if (symbols[i * per + shifted] == symbol)
                    return std::make_pair(xcb_keycode_t(setup->min_keycode + i), shifted == 1);
            }
        }
        return std::nullopt;
    }

    // What the screen shows in the area (of the root window), as a user
    // sees it: 32 bits a pixel, row by row; empty when the server gives it
    // in another depth.
    QByteArray grab(QRect area)
    {
        Reply<xcb_get_image_reply_t> reply(xcb_get_image_reply(
            m_connection,
            xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, root(), int16_t(area.x()), int16_t(area.y()),
                          uint16_t(area.width()), uint16_t(area.height()), ~0u),
            nullptr));
        if (!reply || xcb_get_image_data_length(reply.get()) != area.width() * area.height() * 4)
            return {};
        return QByteArray(reinterpret_cast<const char *>(xcb_get_image_data(reply.get())),
                          xcb_get_image_data_length(reply.get()));
    }

    void sync()
    {
        xcb_flush(m_connection);
        Reply<xcb_get_input_focus_reply_t>(
            xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

private:
    void fake(uint8_t type, uint8_t detail, QPoint position = {})
    {
        xcb_test_fake_input(m_connection, type, detail, XCB_CURRENT_TIME, type == XCB_MOTION_NOTIFY ? root() : XCB_NONE,
                            int16_t(position.x()), int16_t(position.y()), 0);
        sync();
    }

    xcb_connection_t *m_connection;
};

// The environment of a program started by a test: the X server's platform,
// and a home, settings, data, cache and runtime folder of its own below
// `home`, so that nothing of the machine's user reaches it.
inline QProcessEnvironment privateEnvironment(const QString &home)
{
    QDir(home).mkpath(u"runtime"_qs);
    QFile::setPermissions(home + u"/runtime"_qs,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QT_QPA_PLATFORM"_qs, u"xcb"_qs);
    environment.insert(u"HOME"_qs, home);
    environment.insert(u"XDG_CONFIG_HOME"_qs, home + u"/config"_qs);
    environment.insert(u"XDG_DATA_HOME"_qs, home + u"/data"_qs);
    environment.insert(u"XDG_CACHE_HOME"_qs, home + u"/cache"_qs);
    environment.insert(u"XDG_RUNTIME_DIR"_qs, home + u"/runtime"_qs);
    environment.remove(u"HALVO_PROFILE"_qs);
    environment.remove(u"HALVO_INSTALLATION"_qs);
    environment.remove(u"DBUS_SESSION_BUS_ADDRESS"_qs);
    return environment;
}

// Ends the process when the test is done with it, whatever the outcome.
struct EndedProcess
{
    QProcess &process;
    ~EndedProcess()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(10'000))
            process.kill();
        process.waitForFinished(5'000);
    }
};

// An X server of its own with one screen of the given size, for a test
// that needs another screen than the one it runs on. Its display name is
// known once it has started.
class PrivateXServer
{
public:
    explicit PrivateXServer(QSize screen)
    {
        // The server writes its display number to descriptor 3, which the
        // shell points at the pipe read here.
        m_server.setProgram(u"bash"_qs);
        m_server.setArguments({u"-c"_qs, u"exec Xvfb -displayfd 3 -nolisten tcp -screen 0 %1x%2x24 3>&1 1>/dev/null 2>&1"_qs
                                             .arg(screen.width())
                                             .arg(screen.height())});
        m_server.start();
        if (!m_server.waitForStarted(10'000))
            return;
        waitFor([&] { return m_server.canReadLine() || m_server.state() == QProcess::NotRunning; }, 30);
        const QByteArray number = m_server.readLine().trimmed();
        if (!number.isEmpty())
            m_display = ':' + number;
    }
    ~PrivateXServer()
    {
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            if (!m_server.waitForFinished(10'000))
                m_server.kill();
            m_server.waitForFinished(5'000);
        }
    }
    // Empty when the server did not start.
    QByteArray display() const { return m_display; }

private:
    QProcess m_server;
    QByteArray m_display;
};

} // namespace runner_test
