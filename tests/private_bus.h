/*
 * Starts a private dbus-daemon for one test. The constructor writes a session-bus configuration
 * into its own temporary folder, spawns the daemon with its address printed to a pipe, and reads
 * that address one byte at a time until a newline, end of file or a 20-second deadline. A failed
 * start leaves running() false and problem() saying why, which CVK_NEED_BUS turns into a skipped
 * test. The destructor stops the daemon by process id, and copying is deleted so no second object
 * stops the same process.
 */
#pragma once
// A D-Bus session bus of a test's own: dbus-daemon with a minimal private
// configuration (no activatable services, a socket in a fresh folder), so
// that tests run in parallel and never reach the user's desktop. Stopped by
// its process id when the test ends.

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>

#include "display_servers.h"
#include "temp_dir.h"

namespace cvk::test {

class PrivateBus {
public:
    PrivateBus() : dir_("dbus")
    {
        const std::string daemon = findProgram("dbus-daemon");
        if (daemon.empty()) {
            problem_ = "dbus-daemon is not installed (package dbus-daemon)";
            return;
        }
        const std::string config = (dir_ / "bus.conf").string();
        // Listening on unix:dir makes the daemon create its socket inside the temporary folder.
        // The policy lets any client own any name and send to any destination.
        std::ofstream(config)
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type>\n<listen>unix:dir="
            << dir_.path().string()
            << "</listen>\n<auth>EXTERNAL</auth>\n"
               "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
               "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>\n</busconfig>\n";
        int fds[2];
        // O_CLOEXEC keeps both ends out of other children. The write end goes to spawnQuiet
        // together with 3, the descriptor --print-address=3 writes to. Closing the parent's copy
        // afterwards means read returns end of file if the daemon exits.
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            problem_ = "no pipe";
            return;
        }
        pid_ = spawnQuiet({daemon, "--config-file=" + config, "--nofork", "--nopidfile", "--print-address=3"},
                          {}, fds[1], 3);
        ::close(fds[1]);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (pid_ && std::chrono::steady_clock::now() < deadline) {
            pollfd p{fds[0], POLLIN, 0};
            if (::poll(&p, 1, 200) <= 0)
                continue;
            char c = 0;
            if (::read(fds[0], &c, 1) != 1 || c == '\n')
                break;
            address_ += c;
        }
        ::close(fds[0]);
        if (address_.empty()) {
            problem_ = "dbus-daemon did not start";
            stopProcess(pid_);
            pid_ = 0;
        }
    }
    ~PrivateBus() { stopProcess(pid_); }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    bool running() const { return pid_ != 0; }
    const std::string& problem() const { return problem_; }
    const std::string& address() const { return address_; }

private:
    TempDir dir_;
    std::string problem_;
    std::string address_;
    pid_t pid_ = 0;
};

}  // namespace cvk::test

#define CVK_NEED_BUS(bus)                                                \
    do {                                                                 \
        if (!(bus).running())                                            \
            GTEST_SKIP() << "no private D-Bus bus: " << (bus).problem(); \
    } while (0)
