// The program's main window as the X server sees it: its title, the size and
// place it was given kept once the shell is in, the smallest size it lets a
// window manager make it, and the process ending with status 0 when the
// window is closed.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRect>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <optional>

namespace {

struct XcbFree
{
    void operator()(void *p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, XcbFree>;

class Display
{
public:
    Display()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
    }
    ~Display() { xcb_disconnect(m_connection); }
    bool ok() const { return xcb_connection_has_error(m_connection) == 0; }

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
        xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, root), nullptr));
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

private:
    xcb_connection_t *m_connection;
};

bool waitFor(const std::function<bool()> &condition, int seconds)
{
    for (int i = 0; i < seconds * 20; ++i) {
        if (condition())
            return true;
        QTest::qWait(50);
    }
    return condition();
}

} // namespace

TEST(ProgramWindow, KeepsItsPlaceLimitsItsSizeAndEndsCleanlyWhenClosed)
{
    Display display;
    ASSERT_TRUE(display.ok()) << "no X display (the test runs under xvfb-run)";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QDir(home.path()).mkpath(u"runtime"_qs);
    QFile::setPermissions(home.filePath(u"runtime"_qs), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                            | QFileDevice::ExeOwner);
    const QString shot = home.filePath(u"started.png"_qs);

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QT_QPA_PLATFORM"_qs, u"xcb"_qs);
    environment.insert(u"HOME"_qs, home.path());
    environment.insert(u"XDG_CONFIG_HOME"_qs, home.filePath(u"config"_qs));
    environment.insert(u"XDG_DATA_HOME"_qs, home.filePath(u"data"_qs));
    environment.insert(u"XDG_CACHE_HOME"_qs, home.filePath(u"cache"_qs));
    environment.insert(u"XDG_RUNTIME_DIR"_qs, home.filePath(u"runtime"_qs));
    environment.insert(u"HALVO_INSTALLATION"_qs, home.filePath(u"no-installation.ini"_qs));
    environment.insert(u"HALVO_SCREENSHOT"_qs, shot);
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(HALVO_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted(10'000));
    const auto output = [&] { return program.readAll().toStdString(); };

    std::optional<xcb_window_t> window;
    ASSERT_TRUE(waitFor([&] { return (window = display.findWindow("Halvo AI Kavra")).has_value(); }, 60))
        << output();
    const QRect given = display.geometry(*window);
    EXPECT_EQ(given.size(), QSize(1280, 800));

    // The shell is in once the program has drawn it.
    ASSERT_TRUE(waitFor([&] { return QFileInfo(shot).size() > 0; }, 60)) << output();
    EXPECT_EQ(display.geometry(*window), given);
    EXPECT_EQ(display.minimumSize(*window), QSize(800, 600));

    display.requestClose(*window);
    ASSERT_TRUE(waitFor([&] { return program.state() == QProcess::NotRunning; }, 30)) << output();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << output();
}
