#include "ui/quit_on_signal.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

#include "ui/firmware_dlg.h"

namespace {

int quitPipe[2] = {-1, -1};

void onTerminate(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(quitPipe[1], &byte, 1);
}

}  // namespace

void quitOnTerminate(QObject* owner)
{
    if (quitPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, quitPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(quitPipe[0], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, owner, [] {
        char byte = 0;
        // Without waiting: a second notifier on the same pipe (a second
        // call) may have taken the byte already.
        [[maybe_unused]] const ssize_t n = ::recv(quitPipe[0], &byte, 1, MSG_DONTWAIT);
        // exit, not quit: quit asks the windows to close, and the main
        // window's close box may ask about unapplied edits; a session
        // ending must not wait for an answer.
        if (!CFirmwareDlg::stopAllBeforeQuit())
            QCoreApplication::exit(0);
    });
    struct sigaction action {};
    action.sa_handler = onTerminate;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}
