#pragma once
// The window's single-instance channel on Linux: an AF_UNIX stream socket
// in a folder only this user can create in, checked at both ends with
// SO_PEERCRED. The window listens (through Qt's QLocalServer, which is the
// same kind of socket); later starts and cvkeys-cli call it from here.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/window_channel.h"

namespace cvk {

// The folder of the socket: $XDG_RUNTIME_DIR when it is this user's own and
// closed to everybody else, else "cvkeys-<uid>" in the temporary folder
// ($TMPDIR, else /tmp), made with mode 0700, or taken when it exists only as
// such a folder. Empty when there is none, with the reason in *problem.
std::string windowChannelFolder(std::string* problem = nullptr);
// The socket's full path in that folder for the instance name; empty when
// there is none.
std::string windowChannelPath(const std::string& instanceName, std::string* problem = nullptr);

// True when the process on the other end of this connected socket runs as
// this process's effective user.
bool socketPeerIsThisUser(int fd);

struct WindowChannelTimeouts {
    std::chrono::milliseconds connect{1000};
    std::chrono::milliseconds send{1000};
    // A profile write takes a second or two; a wake-up of a wireless pad
    // longer.
    std::chrono::milliseconds reply{30000};
};

// One exchange with the window, in more detail than the port tells.
struct WindowExchange {
    enum class Status {
        Replied,    // `reply` holds the window's answer
        NoWindow,   // nothing listens (no socket, or a stale one)
        OtherUser,  // the listener is not this user's: nothing was sent
        NoReply,    // the window took the request but did not answer in time
        NoChannel,  // no private folder for the socket
    };
    Status status = Status::NoWindow;
    WindowReply reply;
    std::string problem;
};
WindowExchange exchangeWithWindow(const std::string& socketPath, const std::vector<std::string>& arguments,
                                  const WindowChannelTimeouts& timeouts = {});

class UnixWindowChannel final : public IWindowChannel {
public:
    // The socket of the instance name in windowChannelFolder().
    explicit UnixWindowChannel(std::string instanceName, WindowChannelTimeouts timeouts = {});
    std::optional<WindowReply> request(const std::vector<std::string>& arguments) override;

private:
    std::string instanceName_;
    WindowChannelTimeouts timeouts_;
};

}  // namespace cvk
