// The lines a later start or cvkeys-cli speaks with the running window, and
// the caller's side of the socket against listeners that misbehave: none,
// one that never answers, one that answers nonsense. Every wait is bounded.

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/window_socket.h"
#include "platform/window_channel.h"
#include "temp_dir.h"

namespace {

using namespace std::chrono_literals;
using cvk::WindowReply;
using cvk::channel::ParsedRequest;
using State = ParsedRequest::State;

TEST(WindowChannelLines, EscapedTextComesBackWhole)
{
    // The cases cover the empty text, a literal backslash, a real newline, the two characters
    // backslash-n, a trailing backslash, and non-ASCII bytes with a carriage return. Each must
    // come back unchanged.
    const std::vector<std::string> texts = {"",    "Office",     "a\\b",    "two\nlines",
                                            "\\n", "trailing\\", "é ü \r x"};
    for (const std::string& t : texts) {
        const std::string line = cvk::channel::escape(t);
        // An escaped text must hold no newline, since the channel splits on newlines and each
        // argument has to fit on one line.
        EXPECT_EQ(line.find('\n'), std::string::npos) << t;
        EXPECT_EQ(cvk::channel::unescape(line), t) << line;
    }
    // A lone backslash, an unknown escape and a trailing backslash are each refused as a whole, so
    // unescape returns nothing rather than a partly decoded text.
    for (const char* bad : {"\\", "a\\x", "end\\"})
        EXPECT_EQ(cvk::channel::unescape(bad), std::nullopt) << bad;
}

TEST(WindowChannelLines, RequestsAsTheWindowReadsThem)
{
    const std::string whole = cvk::channel::encodeRequest({"--profile", "Web\nShop"});
    // The header gives format 1 and an argument count of 2, and then one line per argument. The
    // newline inside "Web\nShop" goes out as a backslash and n.
    ASSERT_EQ(whole, "cvkeys-request 1 2\n--profile\nWeb\\nShop\n");
    struct Case {
        const char* what;
        std::string received;
        bool ended;
        State state;
        std::vector<std::string> arguments;
        const char* problem;
    };
    // The ended flag says the caller has closed its side. So a short request is Incomplete while
    // the caller may still be sending, and Malformed once it has closed. Text that does not start
    // with the request header, or nothing at all, is Legacy only after a close.
    const std::vector<Case> cases = {
        {"whole", whole, false, State::Complete, {"--profile", "Web\nShop"}, ""},
        {"no arguments", "cvkeys-request 1 0\n", false, State::Complete, {}, ""},
        {"half the header", "cvkeys-req", false, State::Incomplete, {}, ""},
        {"header only", "cvkeys-request 1 2\n", false, State::Incomplete, {}, ""},
        {"one argument of two", "cvkeys-request 1 2\n--profile\n", false, State::Incomplete, {}, ""},
        {"closed before the last",
         "cvkeys-request 1 2\n--profile\n",
         true,
         State::Malformed,
         {},
         "ended before"},
        {"an older start, closed", "/usr/bin/cvkeys\n--settings\n", true, State::Legacy, {}, ""},
        {"an older start, still sending", "/usr/bin/cvkeys\n", false, State::Incomplete, {}, ""},
        {"nothing, closed", "", true, State::Legacy, {}, ""},
        {"another format", "cvkeys-request 2 0\n", false, State::Malformed, {}, "format"},
        {"a count that is no number", "cvkeys-request 1 x\n", false, State::Malformed, {}, "count"},
        {"a negative count", "cvkeys-request 1 -1\n", false, State::Malformed, {}, "count"},
        {"too many arguments", "cvkeys-request 1 65\n", false, State::Malformed, {}, "count"},
        {"no count", "cvkeys-request 1\n", false, State::Malformed, {}, "count"},
        {"more after the last", "cvkeys-request 1 0\nextra\n", false, State::Malformed, {}, "goes on"},
        {"a bad escape", "cvkeys-request 1 1\nbad\\q\n", false, State::Malformed, {}, "escaped"},
        {"too long",
         "cvkeys-request 1 1\n" + std::string(cvk::channel::kMaxRequestBytes, 'x'),
         false,
         State::Malformed,
         {},
         "too long"},
    };
    // An empty problem matches any message, because find("") returns 0. So only cases that name a
    // problem check the message.
    for (const Case& c : cases) {
        const ParsedRequest r = cvk::channel::parseRequest(c.received, c.ended);
        EXPECT_EQ(r.state, c.state) << c.what;
        if (c.state == State::Complete) {
            EXPECT_EQ(r.arguments, c.arguments) << c.what;
        }
        EXPECT_NE(r.problem.find(c.problem), std::string::npos) << c.what << ": " << r.problem;
    }
}

TEST(WindowChannelLines, RepliesAsTheCallerReadsThem)
{
    // This text holds a newline, so the reply only survives the trip if encodeReply escapes it.
    const WindowReply written{cvk::kReplyWriteFailed, "The configuration could not be saved.\nTry again."};
    const std::string line = cvk::channel::encodeReply(written);
    // encodeReply ends the line itself, while parseReply is given the line with its newline
    // already cut off.
    ASSERT_EQ(line.back(), '\n');
    EXPECT_EQ(cvk::channel::parseReply(line.substr(0, line.size() - 1)), written);
    // A reply with a code and no text parses to an empty text.
    EXPECT_EQ(cvk::channel::parseReply("cvkeys-reply 0"), (WindowReply{0, ""}));
    // These are refused: no code, a code that is no number, 300 or -1 as a code, the wrong prefix,
    // and a dangling escape in the text.
    for (const char* bad : {"", "cvkeys-reply", "cvkeys-reply x text", "cvkeys-reply 300 text", "reply 0 ok",
                            "cvkeys-reply -1 no", "cvkeys-reply 0 bad\\"})
        EXPECT_EQ(cvk::channel::parseReply(bad), std::nullopt) << bad;
}

// A listener on a socket in a private folder that does what the test says
// with the first caller, on a thread of its own.
class Listener {
public:
    // Silent reads the request and then holds the connection until the caller leaves. Nonsense
    // answers a line that is no reply. Answer writes the given text. CloseAtOnce closes without
    // reading.
    enum class Mode { Silent, Nonsense, Answer, CloseAtOnce };

    Listener(const std::string& path, Mode mode, std::string answer = {}) : path_(path)
    {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // sun_path was zeroed by address{}, and copying one byte less than its size keeps it
        // ending in a zero.
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        // ok_ is true only if socket, bind and listen all succeeded. The thread starts either way,
        // so callers must check ok() before trusting the listener.
        ok_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
              ::listen(fd_, 4) == 0;
        // The answer is captured by value. The thread serves only the first connection and then
        // ends.
        thread_ = std::thread([this, mode, answer] {
            pollfd p{fd_, POLLIN, 0};
            // Each wait stops after five seconds, so the thread, and the destructor that joins it,
            // cannot hang when no caller comes.
            if (::poll(&p, 1, 5000) <= 0)
                return;
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0)
                return;
            char buffer[4096];
            pollfd q{c, POLLIN, 0};
            // A single read of at most 4096 bytes is all that gets recorded. A request is kept
            // whole only if it arrives in that one read.
            if (mode != Mode::CloseAtOnce && ::poll(&q, 1, 5000) > 0) {
                const ssize_t n = ::read(c, buffer, sizeof buffer);
                if (n > 0)
                    received_.assign(buffer, static_cast<size_t>(n));
            }
            if (mode == Mode::Nonsense || mode == Mode::Answer) {
                const std::string out = mode == Mode::Nonsense ? std::string("hello\n") : answer;
                [[maybe_unused]] const ssize_t w = ::write(c, out.data(), out.size());
            }
            if (mode == Mode::Silent) {
                // Holds the line open until the caller gives up.
                pollfd r{c, POLLIN, 0};
                ::poll(&r, 1, 5000);
            }
            ::close(c);
        });
    }
    // The thread is joined before the listening descriptor is closed, so the thread never polls or
    // accepts on a closed descriptor.
    ~Listener()
    {
        finish();
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool ok() const { return ok_; }
    // received_ is written on the listener's thread, and joining here is what makes reading it
    // afterwards free of a data race.
    void finish()
    {
        if (thread_.joinable())
            thread_.join();
    }
    // What the caller sent; after finish().
    const std::string& received() const { return received_; }

private:
    std::string path_;
    int fd_ = -1;
    bool ok_ = false;
    std::string received_;
    std::thread thread_;
};

class WindowChannelCaller : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Only the owner may enter the folder that holds the socket.
        std::filesystem::permissions(dir_.path(), std::filesystem::perms::owner_all);
        path_ = (dir_ / "window").string();
    }
    cvk::TempDir dir_{"window-channel"};
    std::string path_;
    // These short bounds keep every failing case well under the three-second check below.
    cvk::WindowChannelTimeouts quick_{500ms, 500ms, 300ms};
};

TEST_F(WindowChannelCaller, NobodyListeningMeansNoWindow)
{
    using Status = cvk::WindowExchange::Status;
    // There is no socket file at this path yet, so connecting fails and no window is assumed.
    EXPECT_EQ(cvk::exchangeWithWindow(path_, {"--profile", "Office"}, quick_).status, Status::NoWindow);
    // A socket file left behind by a window that crashed.
    {
        // Binding creates the socket file, and closing without listen leaves a file that nobody
        // accepts on.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    EXPECT_EQ(cvk::exchangeWithWindow(path_, {"--profile", "Office"}, quick_).status, Status::NoWindow);
    // Two hundred characters do not fit in sun_path, so no address can be built and the status is
    // NoChannel rather than NoWindow.
    EXPECT_EQ(cvk::exchangeWithWindow(std::string(200, 'x'), {}, quick_).status, Status::NoChannel);
}

TEST_F(WindowChannelCaller, AWindowThatDoesNotAnswerProperlyIsNotTakenAtItsWord)
{
    struct Case {
        const char* what;
        Listener::Mode mode;
    };
    for (const Case& c :
         {Case{"never answers", Listener::Mode::Silent}, Case{"answers nonsense", Listener::Mode::Nonsense},
          Case{"closes at once", Listener::Mode::CloseAtOnce}}) {
        SCOPED_TRACE(c.what);
        // The previous case's socket file still exists, and bind would fail on it.
        std::filesystem::remove(path_);
        Listener listener(path_, c.mode);
        ASSERT_TRUE(listener.ok());
        const auto started = std::chrono::steady_clock::now();
        const cvk::WindowExchange e = cvk::exchangeWithWindow(path_, {"--profile", "Office"}, quick_);
        EXPECT_LT(std::chrono::steady_clock::now() - started, 3s) << "the caller hung";
        // Each of the three failures leaves the caller with NoReply, the not-taken code and a text
        // it can show.
        EXPECT_EQ(e.status, cvk::WindowExchange::Status::NoReply);
        EXPECT_EQ(e.reply.code, cvk::kReplyNotTaken);
        EXPECT_FALSE(e.reply.text.empty());
    }
}

TEST_F(WindowChannelCaller, TheAnswerIsTakenAsTheWindowGaveIt)
{
    // The listener sends back a correctly encoded reply, so the caller should pass on its code and
    // text unchanged.
    Listener listener(path_, Listener::Mode::Answer,
                      cvk::channel::encodeReply({cvk::kReplyBadInput, "there is no profile \"Nope\""}));
    ASSERT_TRUE(listener.ok());
    const cvk::WindowExchange e = cvk::exchangeWithWindow(path_, {"--profile", "Nope"}, quick_);
    EXPECT_EQ(e.status, cvk::WindowExchange::Status::Replied);
    EXPECT_EQ(e.reply, (WindowReply{cvk::kReplyBadInput, "there is no profile \"Nope\""}));
    // The request is read only after the thread has ended, because received_ is filled on that
    // thread.
    listener.finish();
    // The caller's request is byte for byte what encodeRequest produces for these two arguments.
    EXPECT_EQ(listener.received(), "cvkeys-request 1 2\n--profile\nNope\n");
}

}  // namespace
