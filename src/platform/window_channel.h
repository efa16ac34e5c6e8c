#pragma once
// Requests handed to the running window of this user (its single-instance
// channel), and the window's answer. The window program's later starts and
// cvkeys-cli speak the same line format through this port.
//
// Wire format, UTF-8 lines ending in '\n', every argument and text escaped
// so that it stays on its line ("\\" for a backslash, "\n" for a line
// break):
//   caller:  "cvkeys-request 1 <count>" then <count> argument lines
//   window:  "cvkeys-reply <code> <text>", then it closes
// An older caller sent only its arguments and closed; the window takes that
// as a plain start.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cvk {

// The codes of a reply, also the exit status of the program that asked.
enum WindowReplyCode : int {
    kReplyDone = 0,         // applied (and written), or the window came up
    kReplyNotTaken = 1,     // the window is busy or did not answer
    kReplyUsage = 2,        // the request itself is malformed
    kReplyNoDevice = 3,     // no pad, or more than one
    kReplyRefused = 4,      // the pad refused, or there is nothing to write
    kReplyWriteFailed = 5,  // the write failed or could not be verified
    kReplyBadInput = 6,     // such as a profile name that is not there
};

struct WindowReply {
    int code = kReplyNotTaken;
    std::string text;
    friend bool operator==(const WindowReply&, const WindowReply&) = default;
};

class IWindowChannel {
public:
    virtual ~IWindowChannel() = default;
    // Hands `arguments` (a command line without the program's name) to the
    // window of this user and waits for its answer; nullopt when no window
    // of this user runs. A window that takes the request but does not
    // answer in time gives kReplyNotTaken.
    virtual std::optional<WindowReply> request(const std::vector<std::string>& arguments) = 0;
};

namespace channel {

inline constexpr std::string_view kRequestWord = "cvkeys-request";
inline constexpr std::string_view kReplyWord = "cvkeys-reply";
inline constexpr int kFormat = 1;
// Bounds on what either end reads; more is a broken or hostile peer.
inline constexpr size_t kMaxArguments = 64;
inline constexpr size_t kMaxRequestBytes = 64 * 1024;
inline constexpr size_t kMaxReplyBytes = 16 * 1024;

std::string escape(std::string_view text);
// nullopt for a lone backslash at the end or an unknown escape.
std::optional<std::string> unescape(std::string_view line);

std::string encodeRequest(const std::vector<std::string>& arguments);
std::string encodeReply(const WindowReply& reply);

// What the window has read of a request so far.
struct ParsedRequest {
    enum class State {
        Incomplete,  // wait for more
        Complete,    // `arguments` holds the request
        Legacy,      // an older caller's plain command line: a plain start
        Malformed,   // drop the caller
    };
    State state = State::Incomplete;
    std::vector<std::string> arguments;
    std::string problem;
};
// `received` is everything read so far; `ended` when the caller closed.
ParsedRequest parseRequest(std::string_view received, bool ended);

// One reply line (without its '\n'); nullopt when it is not one.
std::optional<WindowReply> parseReply(std::string_view line);

}  // namespace channel
}  // namespace cvk
