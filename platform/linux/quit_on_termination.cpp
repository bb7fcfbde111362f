#include "platform/linux/quit_on_termination.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {
namespace {

// The signal handler's end of the pair; the other end is read on the
// application's thread.
int g_signalWriteEnd = -1;

void onTerminationSignal(int)
{
    const int savedErrno = errno;
    const char byte = 1;
    // Only what is safe inside a signal handler: one write.
    (void)!::write(g_signalWriteEnd, &byte, 1);
    errno = savedErrno;
}

} // namespace

void quitOnTerminationSignal(QCoreApplication &app)
{
    if (g_signalWriteEnd >= 0)
        return;
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends) != 0)
        return;
    g_signalWriteEnd = ends[1];
    auto *notifier = new QSocketNotifier(ends[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [notifier, readEnd = ends[0]] {
        char byte;
        while (::read(readEnd, &byte, 1) > 0) {
        }
        notifier->setEnabled(false);
        // The windows close as when the program quits; one that refuses (a
        // dialog that stays for its answer, a question) does not keep the
        // program: a signal that asks to end is not answered.
        QCoreApplication::quit();
        QCoreApplication::exit(0);
    });
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    // The handler is used once: a second signal has its default effect.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

} // namespace platform
