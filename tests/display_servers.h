#pragma once
// Display servers of a test's own: a virtual X server (Xvfb) whose keyboard
// layout setxkbmap switches, and a Wayland compositor (weston) inside it.
// Each picks a free display of its own, so tests run in parallel; each is
// stopped by its process id when the test ends.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

// xcb's XKB header names a member "explicit".
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "temp_dir.h"

extern char** environ;

namespace cvk::test {

// The program's path on PATH; "" when it is not installed.
inline std::string findProgram(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        const size_t end = dirs.find(':', start);
        const std::string dir =
            dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::string candidate = dir + "/" + name;
        if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return {};
}

// Starts a program with its output silenced; extra environment entries
// ("NAME=value") are added to this process's. 0 when it could not start.
inline pid_t spawnQuiet(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv = {},
                        int keepFd = -1, int asFd = -1)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (keepFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, keepFd, asFd);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    for (const std::string& extra : extraEnv) {
        const std::string name = extra.substr(0, extra.find('=') + 1);
        std::erase_if(env, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
        env.push_back(extra);
    }
    std::vector<char*> args, envp;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : 0;
}

inline int waitExit(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline void stopProcess(pid_t pid)
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    waitExit(pid);
}

class XvfbServer {
public:
    XvfbServer()
    {
        const std::string xvfb = findProgram("Xvfb");
        setxkbmap_ = findProgram("setxkbmap");
        if (xvfb.empty() || setxkbmap_.empty()) {
            problem_ = "Xvfb or setxkbmap is not installed (packages xvfb, x11-xkb-utils)";
            return;
        }
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            problem_ = "no pipe";
            return;
        }
        // The server writes its display number to descriptor 3 once it
        // listens; -noreset keeps a layout set by a client that has left.
        pid_ = spawnQuiet(
            {xvfb, "-displayfd", "3", "-nolisten", "tcp", "-noreset", "-screen", "0", "1024x768x24"}, {},
            fds[1], 3);
        ::close(fds[1]);
        std::string number;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (pid_ && std::chrono::steady_clock::now() < deadline) {
            pollfd p{fds[0], POLLIN, 0};
            if (::poll(&p, 1, 200) <= 0)
                continue;
            char c = 0;
            if (::read(fds[0], &c, 1) != 1 || c == '\n')
                break;
            number += c;
        }
        ::close(fds[0]);
        if (number.empty()) {
            problem_ = "Xvfb did not start";
            stopProcess(pid_);
            pid_ = 0;
            return;
        }
        display_ = ":" + number;
    }
    ~XvfbServer() { stopProcess(pid_); }
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool running() const { return pid_ != 0; }
    const std::string& problem() const { return problem_; }
    const std::string& display() const { return display_; }

    // setxkbmap -layout "se,us" -variant ",": true when it succeeded.
    bool setLayout(const std::string& layouts, const std::string& variants = "") const
    {
        std::vector<std::string> argv{setxkbmap_, "-display", display_, "-layout", layouts};
        if (!variants.empty())
            argv.insert(argv.end(), {"-variant", variants});
        const pid_t pid = spawnQuiet(argv);
        return pid && waitExit(pid) == 0;
    }

    // Locks the keyboard group (0 the first layout), as a desktop's layout
    // switch does.
    bool lockGroup(int group) const
    {
        xcb_connection_t* c = xcb_connect(display_.c_str(), nullptr);
        bool ok = !xcb_connection_has_error(c);
        if (ok) {
            xcb_xkb_use_extension_reply_t* use =
                xcb_xkb_use_extension_reply(c, xcb_xkb_use_extension(c, 1, 0), nullptr);
            ok = use && use->supported;
            std::free(use);
        }
        if (ok) {
            xcb_generic_error_t* error =
                xcb_request_check(c, xcb_xkb_latch_lock_state_checked(c, XCB_XKB_ID_USE_CORE_KBD, 0, 0, 1,
                                                                      static_cast<uint8_t>(group), 0, 0, 0));
            ok = error == nullptr;
            std::free(error);
        }
        xcb_disconnect(c);
        return ok;
    }

private:
    std::string setxkbmap_;
    std::string problem_;
    std::string display_;
    pid_t pid_ = 0;
};

// weston with its X11 backend, as a window of the given X server: its seat's
// keyboard carries that server's keymap. (The headless backend has no seat
// and so no keyboard to take a keymap from.)
class WestonCompositor {
public:
    explicit WestonCompositor(const XvfbServer& x) : runtime_("weston")
    {
        const std::string weston = findProgram("weston");
        if (weston.empty()) {
            problem_ = "weston is not installed (package weston)";
            return;
        }
        std::filesystem::permissions(runtime_.path(), std::filesystem::perms::owner_all);
        socket_ = (runtime_.path() / "wayland-test").string();
        pid_ = spawnQuiet(
            {weston, "--backend=x11-backend.so", "--use-pixman", "--no-config", "--socket=wayland-test",
             "--idle-time=0"},
            {"DISPLAY=" + x.display(), "XDG_RUNTIME_DIR=" + runtime_.path().string(), "WAYLAND_DISPLAY="});
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (pid_ && !std::filesystem::exists(socket_) && std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = 0;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!pid_ || !std::filesystem::exists(socket_)) {
            problem_ = "weston did not start with its X11 backend";
            stopProcess(pid_);
            pid_ = 0;
        }
    }
    ~WestonCompositor() { stopProcess(pid_); }
    WestonCompositor(const WestonCompositor&) = delete;
    WestonCompositor& operator=(const WestonCompositor&) = delete;

    bool running() const { return pid_ != 0; }
    const std::string& problem() const { return problem_; }
    // The socket's full path, which wl_display_connect takes as it is.
    const std::string& socket() const { return socket_; }

private:
    TempDir runtime_;
    std::string problem_;
    std::string socket_;
    pid_t pid_ = 0;
};

}  // namespace cvk::test

// Skips the test where the display servers cannot run here at all.
#define CVK_NEED_XVFB(server)                                              \
    do {                                                                   \
        if (!(server).running())                                           \
            GTEST_SKIP() << "no virtual X server: " << (server).problem(); \
    } while (0)
