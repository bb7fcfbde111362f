// Plants a leak of ours where a third-party library has called us: in a slot
// of a signal the library emits, or in a callback it runs. The leak check
// must report it, whatever cmake/leak_suppressions.txt lists for the
// library's own leaks: each ctest entry that runs this program passes only
// on LeakSanitizer's report of the planted leak (testing/CMakeLists.txt).
//
//   halvo_planted_leaks <pdf|event-loop|glib|dbus|gstreamer|pulse>
//   halvo_planted_leaks_web_view           (Qt WebEngine, on an X server)
//
// The C libraries are opened at run time, by their run-time names: the
// machine has their libraries, not their headers.

#ifdef HALVO_PLANTED_WEB_VIEW
#include <QApplication>
#include <QWebEnginePage>
#include <unistd.h>
#else
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QPdfDocument>
#endif
#include <QTimer>

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool g_calledBack = false;

// The planted leak: nothing holds the int once this returns. Its name is
// what the ctest entries look for in the leak report.
[[gnu::noinline]] void halvoPlantedLeak()
{
    g_calledBack = true;
    int *leaked = new int(81);
    asm volatile("" : : "r"(leaked) : "memory");
}

int result()
{
    if (!g_calledBack) {
        std::fprintf(stderr, "the library did not call back: nothing was planted\n");
        return 3;
    }
    return 0;
}

#ifdef HALVO_PLANTED_WEB_VIEW

// A slot of QWebEnginePage::loadFinished, which the engine emits from
// inside libQt6WebEngineCore.
int plantInWebView(int argc, char **argv)
{
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    int code = 0;
    {
        QWebEnginePage page;
        QObject::connect(&page, &QWebEnginePage::loadFinished, &app, [&app](bool) {
            halvoPlantedLeak();
            app.quit();
        });
        QTimer::singleShot(60'000, &app, &QCoreApplication::quit);
        page.setHtml(QStringLiteral("<p>planted</p>"));
        app.exec();
        code = result();
    }
    return code;
}

#else

// A function of a library opened at run time; ends the program when missing.
template <typename F>
F symbol(void *library, const char *name)
{
    void *address = library ? dlsym(library, name) : nullptr;
    if (!address) {
        std::fprintf(stderr, "missing %s: %s\n", name, dlerror());
        std::exit(4);
    }
    return reinterpret_cast<F>(address);
}

// Libraries stay loaded: a report names the frames of loaded modules only.
void *openLibrary(const char *name)
{
    void *library = dlopen(name, RTLD_NOW | RTLD_GLOBAL);
    if (!library)
        std::fprintf(stderr, "cannot open %s: %s\n", name, dlerror());
    return library;
}

// A slot of QPdfDocument::statusChanged, which QPdfDocument::load emits from
// inside libQt6Pdf.
int plantInPdf(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QPdfDocument document;
    QObject::connect(&document, &QPdfDocument::statusChanged, &document, [](QPdfDocument::Status status) {
        if (status == QPdfDocument::Status::Loading)
            halvoPlantedLeak();
    });
    document.load(QStringLiteral("/nonexistent/planted.pdf"));
    return result();
}

// A slot of a timer, which Qt's event loop runs (through GLib's main loop).
int plantInEventLoop(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTimer::singleShot(0, &app, [&app] {
        halvoPlantedLeak();
        app.quit();
    });
    app.exec();
    return result();
}

// An idle callback, which GLib's main loop runs from g_main_dispatch.
int glibIdle(void *)
{
    halvoPlantedLeak();
    return 0; // G_SOURCE_REMOVE
}

int plantInGlib()
{
    void *glib = openLibrary("libglib-2.0.so.0");
    using Callback = int (*)(void *);
    symbol<unsigned (*)(Callback, void *)>(glib, "g_idle_add")(&glibIdle, nullptr);
    const auto iterate = symbol<int (*)(void *, int)>(glib, "g_main_context_iteration");
    for (int i = 0; i < 5 && !g_calledBack; ++i)
        iterate(nullptr, 0);
    return result();
}

// A slot of a D-Bus signal (the bus's NameOwnerChanged, as a service
// watcher hears it): libdbus reads the message, Qt D-Bus hands it on.
int plantInDbus(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "no session bus\n");
        return 5;
    }
    const QString service = QStringLiteral("org.halvo.PlantedLeak");
    QDBusServiceWatcher watcher(service, bus, QDBusServiceWatcher::WatchForRegistration);
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceRegistered, &app, [&app] {
        halvoPlantedLeak();
        app.quit();
    });
    QTimer::singleShot(0, &app, [&] { bus.registerService(service); });
    QTimer::singleShot(30'000, &app, &QCoreApplication::quit);
    app.exec();
    bus.unregisterService(service);
    return result();
}

// A bus's sync handler, which GStreamer runs from gst_bus_post as an
// element posts a message (here: the pipeline's state changes).
int gstSyncHandler(void *, void *, void *)
{
    if (!g_calledBack)
        halvoPlantedLeak();
    return 1; // GST_BUS_PASS
}

int plantInGstreamer()
{
    void *gst = openLibrary("libgstreamer-1.0.so.0");
    symbol<void (*)(int *, char ***)>(gst, "gst_init")(nullptr, nullptr);
    void *pipeline = symbol<void *(*)(const char *, void **)>(gst, "gst_parse_launch")(
        "fakesrc num-buffers=1 ! fakesink", nullptr);
    if (!pipeline)
        return 5;
    void *bus = symbol<void *(*)(void *)>(gst, "gst_element_get_bus")(pipeline);
    using Handler = int (*)(void *, void *, void *);
    symbol<void (*)(void *, Handler, void *, void (*)(void *))>(gst, "gst_bus_set_sync_handler")(
        bus, &gstSyncHandler, nullptr, nullptr);
    const auto setState = symbol<int (*)(void *, int)>(gst, "gst_element_set_state");
    setState(pipeline, 4 /* PLAYING */);
    void *message = symbol<void *(*)(void *, std::uint64_t, int)>(gst, "gst_bus_timed_pop_filtered")(
        bus, std::uint64_t(10'000'000'000), 1 /* EOS */ | 2 /* ERROR */);
    if (message)
        symbol<void (*)(void *)>(gst, "gst_mini_object_unref")(message);
    setState(pipeline, 1 /* NULL */);
    symbol<void (*)(void *, Handler, void *, void (*)(void *))>(gst, "gst_bus_set_sync_handler")(
        bus, nullptr, nullptr, nullptr);
    const auto unref = symbol<void (*)(void *)>(gst, "gst_object_unref");
    unref(bus);
    unref(pipeline);
    return result();
}

// The state callback of a PulseAudio context, which libpulse runs as the
// context starts connecting (there need not be a sound server).
void pulseState(void *, void *)
{
    if (!g_calledBack)
        halvoPlantedLeak();
}

int plantInPulse()
{
    void *pulse = openLibrary("libpulse.so.0");
    void *loop = symbol<void *(*)()>(pulse, "pa_mainloop_new")();
    void *api = symbol<void *(*)(void *)>(pulse, "pa_mainloop_get_api")(loop);
    void *context = symbol<void *(*)(void *, const char *)>(pulse, "pa_context_new")(api, "planted");
    using Callback = void (*)(void *, void *);
    symbol<void (*)(void *, Callback, void *)>(pulse, "pa_context_set_state_callback")(context, &pulseState, nullptr);
    symbol<int (*)(void *, const char *, int, const void *)>(pulse, "pa_context_connect")(
        context, nullptr, 1 /* PA_CONTEXT_NOAUTOSPAWN */, nullptr);
    const auto iterate = symbol<int (*)(void *, int, int *)>(pulse, "pa_mainloop_iterate");
    for (int i = 0; i < 5; ++i)
        iterate(loop, 0, nullptr);
    symbol<void (*)(void *, Callback, void *)>(pulse, "pa_context_set_state_callback")(context, nullptr, nullptr);
    symbol<void (*)(void *)>(pulse, "pa_context_disconnect")(context);
    symbol<void (*)(void *)>(pulse, "pa_context_unref")(context);
    symbol<void (*)(void *)>(pulse, "pa_mainloop_free")(loop);
    return result();
}

#endif

} // namespace

int main(int argc, char **argv)
{
#ifdef HALVO_PLANTED_WEB_VIEW
    return plantInWebView(argc, argv);
#else
    const char *where = argc > 1 ? argv[1] : "";
    if (std::strcmp(where, "pdf") == 0)
        return plantInPdf(argc, argv);
    if (std::strcmp(where, "event-loop") == 0)
        return plantInEventLoop(argc, argv);
    if (std::strcmp(where, "glib") == 0)
        return plantInGlib();
    if (std::strcmp(where, "dbus") == 0)
        return plantInDbus(argc, argv);
    if (std::strcmp(where, "gstreamer") == 0)
        return plantInGstreamer();
    if (std::strcmp(where, "pulse") == 0)
        return plantInPulse();
    std::fprintf(stderr, "usage: %s pdf|event-loop|glib|dbus|gstreamer|pulse\n", argv[0]);
    return 2;
#endif
}
