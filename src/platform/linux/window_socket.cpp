/*
 * Finds a folder that only this user controls for the window's single-instance socket, and runs
 * one request/reply exchange over that socket. windowChannelFolder accepts $XDG_RUNTIME_DIR when
 * privateFolderProblem passes it; otherwise it checks the temporary folder with safeParentProblem
 * and makes or adopts "cvkeys-<euid>" inside it. exchangeWithWindow connects without blocking and
 * checks SO_PEERCRED before any byte is sent. It then sends the encoded request and reads up to
 * the first newline. Each of the three phases has its own deadline from WindowChannelTimeouts.
 * UnixWindowChannel::request recomputes the path on every call and turns the exchange's status
 * into an optional reply.
 */
#include "platform/linux/window_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fmt/format.h>

namespace cvk {

namespace {

using Clock = std::chrono::steady_clock;

std::string systemError(int code) { return std::strerror(code); }

// Empty when `path` is a folder itself (no link to one) of this user's that
// nobody else may enter or change; else why not.
std::string privateFolderProblem(const std::string& path)
{
    // lstat rather than stat, so a symbolic link is reported as such instead of being followed to
    // a folder that may belong to someone else.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return fmt::format("{} cannot be examined: {}", path, systemError(errno));
    if (S_ISLNK(st.st_mode))
        return path + " is a symbolic link";
    if (!S_ISDIR(st.st_mode))
        return path + " is not a folder";
    if (st.st_uid != ::geteuid())
        return path + " belongs to another user";
    // Any group or other bit fails, e.g. mode 0750; the mask with 07777 keeps the file-type bits
    // out of the message, which then reads "mode 0750".
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return fmt::format("{} is open to other users (mode {:04o})", path, st.st_mode & 07777);
    return {};
}

// Empty when nobody but this user and the system can rename or replace
// entries of `path` (the folder that holds the channel's folder).
std::string safeParentProblem(const std::string& path)
{
    // stat follows links here, since the parent (e.g. /tmp) may itself be one. The owner must be
    // root or this user. Group or other write access is accepted only with the sticky bit, as on a
    // mode 1777 /tmp, where others cannot rename entries they do not own.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return fmt::format("{} cannot be examined: {}", path, systemError(errno));
    const bool trustedOwner = st.st_uid == 0 || st.st_uid == ::geteuid();
    const bool othersMayReplace = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0;
    if (!trustedOwner || othersMayReplace)
        return fmt::format("other users may replace what {} holds", path);
    return {};
}

// "a//b/./c/" as "a/b/c"; ".." is left alone (a runtime folder has none).
std::string cleanPath(const std::string& path)
{
    // Trace of "a//b/./c/": parts "a", "", "b", ".", "c", "" give "a", then "/b", "/c". A leading
    // '/' makes even the first part take a slash. When no part survives, "/" stays "/", "./"
    // becomes "." and "" stays "".
    std::string out;
    size_t i = 0;
    while (i < path.size()) {
        // find gives npos for the last part; clamping to the size makes i step past the end and
        // the loop stop.
        const size_t end = std::min(path.find('/', i), path.size());
        const std::string part = path.substr(i, end - i);
        if (!part.empty() && part != ".")
            out += (out.empty() && path[0] != '/' ? "" : "/") + part;
        i = end + 1;
    }
    if (out.empty())
        return path.empty() ? std::string() : path[0] == '/' ? "/" : ".";
    return out;
}

std::string tempFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    return cleanPath(tmp && *tmp ? tmp : "/tmp");
}

int remainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // A passed deadline clamps to 0, so poll returns at once rather than treating a negative
    // timeout as "wait forever".
    return left > 0 ? static_cast<int>(left) : 0;
}

// Owns one descriptor and closes it on every return path of exchangeWithWindow; copying is deleted
// so it is never closed twice.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Waits for `events` on fd until the deadline; false at the deadline or on
// an error.
bool waitFor(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        pollfd p{fd, events, 0};
        // The timeout is recomputed on each pass, so retries after EINTR never stretch the
        // deadline.
        const int r = ::poll(&p, 1, remainingMs(deadline));
        if (r > 0)
            return true;
        // r == 0 is the deadline; any error other than EINTR fails too.
        if (r == 0 || errno != EINTR)
            return false;
    }
}

}  // namespace

std::string windowChannelFolder(std::string* problem)
{
    std::string why;
    // An unset or empty variable goes straight to the temporary folder and leaves no reason
    // behind.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        const std::string folder = cleanPath(runtime);
        // folder is never empty here because cleanPath keeps a non-empty input non-empty, so
        // folder[0] is safe to read.
        const std::string wrong = folder[0] == '/' ? privateFolderProblem(folder)
                                                   : std::string("XDG_RUNTIME_DIR is no absolute path");
        if (wrong.empty())
            return folder;
        // Kept so that, should the fallback fail as well, *problem explains both refusals.
        why = wrong;
    }
    const std::string parent = tempFolder();
    // With TMPDIR unset and euid 1000 this gives "/tmp/cvkeys-1000"; a parent of "/" drops its
    // slash so the result does not begin with "//".
    const std::string folder = (parent == "/" ? "" : parent) + "/cvkeys-" + std::to_string(::geteuid());
    std::string wrong = safeParentProblem(parent);
    if (wrong.empty()) {
        // Made here with no access for others, or taken only when it is
        // such a folder already: a folder someone else made first is never
        // used.
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            wrong = fmt::format("{} cannot be made: {}", folder, systemError(errno));
        else
            wrong = privateFolderProblem(folder);
    }
    if (wrong.empty())
        return folder;
    // E.g. "XDG_RUNTIME_DIR is no absolute path; /tmp/cvkeys-1000 belongs to another user".
    // *problem is written only on failure, never on success.
    if (problem)
        *problem = why.empty() ? wrong : why + "; " + wrong;
    return {};
}

std::string windowChannelPath(const std::string& instanceName, std::string* problem)
{
    const std::string folder = windowChannelFolder(problem);
    return folder.empty() ? std::string() : folder + "/" + instanceName;
}

bool socketPeerIsThisUser(int fd)
{
    if (fd < 0)
        return false;
    // The length check confirms the kernel filled the whole ucred struct before its uid is
    // compared.
    ucred peer{};
    socklen_t length = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && length == sizeof peer &&
           peer.uid == ::geteuid();
}

WindowExchange exchangeWithWindow(const std::string& socketPath, const std::vector<std::string>& arguments,
                                  const WindowChannelTimeouts& timeouts)
{
    WindowExchange result;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must also hold the terminating NUL, hence >= rather than >.
    if (socketPath.empty() || socketPath.size() >= sizeof address.sun_path) {
        result.status = WindowExchange::Status::NoChannel;
        result.problem = "the socket's path is empty or too long: " + socketPath;
        return result;
    }
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    // SOCK_NONBLOCK makes connect, send and recv return at once, so every wait goes through
    // waitFor and its deadline; SOCK_CLOEXEC keeps the socket out of any child processes.
    const Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd.get() < 0) {
        result.problem = "no socket: " + systemError(errno);
        return result;
    }
    // A listener whose backlog is full makes a non-blocking connect wait.
    const auto connectDeadline = Clock::now() + timeouts.connect;
    // Failures here and a failed socket() leave the default status NoWindow; that covers both a
    // missing socket file and a stale socket nobody listens on.
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EAGAIN && errno != EINPROGRESS) {
            result.problem = socketPath + ": " + systemError(errno);
            return result;
        }
        int error = 0;
        socklen_t length = sizeof error;
        // A non-blocking connect completes when the socket turns writable; SO_ERROR then tells
        // whether it succeeded.
        if (!waitFor(fd.get(), POLLOUT, connectDeadline) ||
            ::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
            result.problem = socketPath + ": the window does not take the call";
            return result;
        }
    }
    // Nothing goes to a listener of another user, not even the command line.
    if (!socketPeerIsThisUser(fd.get())) {
        result.status = WindowExchange::Status::OtherUser;
        result.problem = socketPath + " is another user's";
        return result;
    }
    const std::string request = channel::encodeRequest(arguments);
    const auto sendDeadline = Clock::now() + timeouts.send;
    // send may take only part of the request, so the loop resumes at sent; MSG_NOSIGNAL turns a
    // closed peer into an EPIPE error instead of a SIGPIPE that would end the process.
    for (size_t sent = 0; sent < request.size();) {
        const ssize_t n = ::send(fd.get(), request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // A full send buffer waits for room until sendDeadline; a failed wait falls through to
        // NoReply below.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(fd.get(), POLLOUT, sendDeadline))
            continue;
        // Reached on n == 0 or a real error: part of the request may already be with the window,
        // so this is NoReply rather than NoWindow.
        result.status = WindowExchange::Status::NoReply;
        result.problem = "the window did not take the request";
        result.reply = {kReplyNotTaken, result.problem};
        return result;
    }
    // The reply deadline starts only after the whole request is out, so a slow send does not
    // shorten it.
    const auto replyDeadline = Clock::now() + timeouts.reply;
    std::string received;
    for (;;) {
        // Only the first line is the answer; any bytes after the newline are ignored.
        const size_t end = received.find('\n');
        if (end != std::string::npos) {
            if (const std::optional<WindowReply> reply = channel::parseReply(received.substr(0, end))) {
                result.status = WindowExchange::Status::Replied;
                result.reply = *reply;
            } else {
                result.status = WindowExchange::Status::NoReply;
                result.problem = "the window's answer is not one";
                result.reply = {kReplyNotTaken, result.problem};
            }
            return result;
        }
        // The size is checked before each wait, so a sender that never writes a newline is cut off
        // once more than kMaxReplyBytes have arrived.
        if (received.size() > channel::kMaxReplyBytes || !waitFor(fd.get(), POLLIN, replyDeadline))
            break;
        char buffer[1024];
        const ssize_t n = ::recv(fd.get(), buffer, sizeof buffer, 0);
        // EAGAIN after poll reported data is treated as spurious; the loop waits again under the
        // same deadline.
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        // n == 0 means the window closed the connection before completing a line.
        if (n <= 0)
            break;
        received.append(buffer, static_cast<size_t>(n));
    }
    // The placeholder reply carries kReplyNotTaken and the problem text, so callers that only see
    // the reply still learn the request failed.
    result.status = WindowExchange::Status::NoReply;
    result.problem = "the running window did not answer";
    result.reply = {kReplyNotTaken, result.problem};
    return result;
}

// Only stores its arguments; the folder checks run again on every request.
UnixWindowChannel::UnixWindowChannel(std::string instanceName, WindowChannelTimeouts timeouts)
    : instanceName_(std::move(instanceName)), timeouts_(timeouts)
{}

std::optional<WindowReply> UnixWindowChannel::request(const std::vector<std::string>& arguments)
{
    // The reason for a missing folder is dropped here; the caller only gets nullopt.
    const std::string path = windowChannelPath(instanceName_);
    if (path.empty())
        return std::nullopt;
    const WindowExchange e = exchangeWithWindow(path, arguments, timeouts_);
    switch (e.status) {
    case WindowExchange::Status::Replied:
    // NoReply still returns a reply because the window may already have received the request;
    // every other status means there was no window to talk to.
    case WindowExchange::Status::NoReply: return e.reply;
    case WindowExchange::Status::NoWindow:
    case WindowExchange::Status::OtherUser:
    case WindowExchange::Status::NoChannel: break;
    }
    return std::nullopt;
}

}  // namespace cvk
