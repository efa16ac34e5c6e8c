// The single-instance channel admits this user only: its folder must be one
// nobody else can create in or enter, and a listener or caller of another
// user is ignored, so that it can neither swallow a start (and the command
// line) nor bring the window up. Other users are played by a child process
// whose effective user id is 65534; where the test cannot change users it
// is skipped.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QLocalSocket>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/corvane_app.h"
#include "platform/linux/window_socket.h"
#include "scoped_env.h"
#include "temp_dir.h"
#include "ui/single_instance.h"

namespace {

namespace fs = std::filesystem;
using cvk::TempDir;

constexpr uid_t kOtherUser = 65534;
constexpr int kWaitMs = 5000;

// Sets (or, with nullptr, removes) a variable for one scope.
class Env {
public:
    Env(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            previous_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~Env()
    {
        if (previous_)
            ::setenv(name_, previous_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    Env(const Env&) = delete;
    Env& operator=(const Env&) = delete;

private:
    const char* name_;
    std::optional<std::string> previous_;
};

std::string modeOf(const fs::path& p)
{
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0)
        return "missing";
    char text[8];
    std::snprintf(text, sizeof text, "%04o", st.st_mode & 07777);
    return text;
}

bool anySocketBelow(const fs::path& root)
{
    std::error_code ignored;
    for (const auto& e : fs::recursive_directory_iterator(root, ignored))
        if (e.is_socket(ignored))
            return true;
    return false;
}

TEST(SingleInstanceFolder, OnlyAFolderOfThisUsersThatNobodyElseMayEnter)
{
    const std::string uid = std::to_string(::geteuid());
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* what;
        // Prepares the case in the test's folder; returns the runtime folder
        // to set (empty: unset).
        std::string (*prepare)(const fs::path& dir, const fs::path& fallback);
        const char* expected;  // "runtime", "fallback", or "" (no channel)
        const char* problem;   // part of the reason when there is no channel
        bool needsRoot;
    };
    const std::vector<Case> cases = {
        {"a private runtime folder",
         [](const fs::path& d, const fs::path&) {
             fs::create_directory(d / "run");
             fs::permissions(d / "run", fs::perms::owner_all);
             return (d / "run").string();
         },
         "runtime", "", false},
        {"a runtime folder others may enter",
         [](const fs::path& d, const fs::path&) {
             fs::create_directory(d / "run");
             fs::permissions(d / "run", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                            fs::perms::others_read | fs::perms::others_exec);
             return (d / "run").string();
         },
         "fallback", "", false},
        {"a runtime folder that is a link",
         [](const fs::path& d, const fs::path&) {
             fs::create_directory(d / "real");
             fs::permissions(d / "real", fs::perms::owner_all);
             fs::create_directory_symlink(d / "real", d / "run");
             return (d / "run").string();
         },
         "fallback", "", false},
        {"a relative runtime folder", [](const fs::path&, const fs::path&) { return std::string("run"); },
         "fallback", "", false},
        {"no runtime folder: the fallback is made",
         [](const fs::path&, const fs::path&) { return std::string(); }, "fallback", "", false},
        {"no runtime folder: the fallback exists as it should",
         [](const fs::path&, const fs::path& f) {
             fs::create_directory(f);
             fs::permissions(f, fs::perms::owner_all);
             return std::string();
         },
         "fallback", "", false},
        {"the fallback is open to the group",
         [](const fs::path&, const fs::path& f) {
             fs::create_directory(f);
             fs::permissions(f, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
             return std::string();
         },
         "", "is open to other users (mode 0750)", false},
        {"the fallback is a link to a private folder",
         [](const fs::path& d, const fs::path& f) {
             fs::create_directory(d / "mine");
             fs::permissions(d / "mine", fs::perms::owner_all);
             fs::create_directory_symlink(d / "mine", f);
             return std::string();
         },
         "", "is a symbolic link", false},
        {"the fallback is a file",
         [](const fs::path&, const fs::path& f) {
             cvk::putFile(f, "");
             return std::string();
         },
         "", "is not a folder", false},
        {"the fallback belongs to another user",
         [](const fs::path&, const fs::path& f) {
             fs::create_directory(f);
             fs::permissions(f, fs::perms::owner_all);
             if (::chown(f.c_str(), kOtherUser, kOtherUser) != 0)
                 return std::string("chown failed");
             return std::string();
         },
         "", "belongs to another user", true},
        {"the temporary folder lets others replace the fallback",
         [](const fs::path& d, const fs::path&) {
             fs::permissions(d / "tmp", fs::perms::all);  // 0777, not sticky
             return std::string();
         },
         "", "other users may replace what", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && !root) {
            std::printf("skipped without root: %s\n", c.what);
            continue;
        }
        TempDir dir("instance-folder");
        fs::create_directory(dir / "tmp");
        fs::permissions(dir / "tmp", fs::perms::owner_all);
        const fs::path fallback = dir / "tmp" / ("cvkeys-" + uid);
        const std::string runtime = c.prepare(dir.path(), fallback);
        ASSERT_NE(runtime, "chown failed");
        const Env tmpdir("TMPDIR", (dir / "tmp").c_str());
        const Env xdg("XDG_RUNTIME_DIR", runtime.empty() ? nullptr : runtime.c_str());

        QString problem;
        const QString folder = CSingleInstance::channelFolder(&problem);
        const std::string expected = std::string(c.expected) == "runtime"    ? runtime
                                     : std::string(c.expected) == "fallback" ? fallback.string()
                                                                             : std::string();
        EXPECT_EQ(folder.toStdString(), expected);
        if (expected.empty()) {
            EXPECT_NE(problem.toStdString().find(c.problem), std::string::npos) << problem.toStdString();
            // The copy runs on its own, and nothing listens anywhere.
            CSingleInstance instance;
            EXPECT_TRUE(instance.claim({QStringLiteral("cvkeys")}));
            EXPECT_FALSE(anySocketBelow(dir.path()));
        } else if (std::string(c.expected) == "fallback") {
            EXPECT_EQ(modeOf(fallback), "0700");
        }
        EXPECT_EQ(CSingleInstance::serverName().toStdString(),
                  expected.empty() ? std::string() : expected + "/" + cvk::kInstanceName);
    }
}

// ---- Other users ----

// A child process that plays another user on the channel's socket. What it
// does runs between fork and _exit, so only plain system calls.
class OtherUser {
public:
    enum class Role { Listener, Caller };

    ~OtherUser()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (report_ >= 0)
            ::close(report_);
    }

    // False when the child could not start. The child reports 'R' once it
    // listens or is connected, then one byte: 'N' nothing was read (the
    // caller: the connection was closed), 'D' data was read, 'T' nothing
    // happened within the bound, 'U' it could not become the other user,
    // 'F' a call failed.
    bool start(Role role, const std::string& path)
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return false;
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        if (path.size() >= sizeof addr.sun_path)
            return false;
        std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
        pid_ = ::fork();
        if (pid_ < 0)
            return false;
        if (pid_ == 0) {
            ::close(fds[0]);
            const int out = fds[1];
            auto say = [out](char c) { [[maybe_unused]] const ssize_t n = ::write(out, &c, 1); };
            const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (s < 0) {
                say('F');
                ::_exit(1);
            }
            if (role == Role::Listener) {
                // Bound by root in root's folder, listening as the other
                // user: the kernel records the listener's credentials at
                // listen().
                ::unlink(path.c_str());
                if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
                    ::chmod(path.c_str(), 0777) != 0) {
                    say('F');
                    ::_exit(1);
                }
                if (::setresuid(static_cast<uid_t>(-1), kOtherUser, static_cast<uid_t>(-1)) != 0) {
                    say('U');
                    ::_exit(1);
                }
                if (::listen(s, 4) != 0) {
                    say('F');
                    ::_exit(1);
                }
                say('R');
                pollfd p{s, POLLIN, 0};
                if (::poll(&p, 1, kWaitMs) <= 0) {
                    say('N');
                    ::_exit(0);
                }
                const int c = ::accept(s, nullptr, nullptr);
                char buffer[256];
                pollfd q{c, POLLIN, 0};
                ssize_t n = 0;
                if (c >= 0 && ::poll(&q, 1, kWaitMs) > 0)
                    n = ::read(c, buffer, sizeof buffer);
                say(n > 0 ? 'D' : 'N');
                ::_exit(0);
            }
            // The caller: another user by its effective id, which the
            // kernel records at connect(); the path is still looked up as
            // root (the file-system id), since the folder admits its owner
            // only.
            if (::setresuid(static_cast<uid_t>(-1), kOtherUser, static_cast<uid_t>(-1)) != 0) {
                say('U');
                ::_exit(1);
            }
            ::setfsuid(0);
            if (::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
                say('F');
                ::_exit(1);
            }
            say('R');
            const char line[] = "cvkeys\n";
            [[maybe_unused]] const ssize_t w = ::write(s, line, sizeof line - 1);
            // The other end should close without a word (dropping what was
            // sent resets the connection).
            char buffer[64];
            pollfd q{s, POLLIN, 0};
            if (::poll(&q, 1, kWaitMs) <= 0) {
                say('T');
                ::_exit(0);
            }
            const ssize_t n = ::read(s, buffer, sizeof buffer);
            say(n == 0 || (n < 0 && errno == ECONNRESET) ? 'N' : n > 0 ? 'D' : 'F');
            ::_exit(0);
        }
        ::close(fds[1]);
        report_ = fds[0];
        return true;
    }

    // The next byte the child reports, processing Qt's events meanwhile;
    // 0 at the bound.
    char next()
    {
        char c = 0;
        [[maybe_unused]] const bool got = QTest::qWaitFor(
            [&] {
                pollfd p{report_, POLLIN, 0};
                if (::poll(&p, 1, 0) <= 0)
                    return false;
                if (::read(report_, &c, 1) != 1)
                    c = 'F';
                return true;
            },
            kWaitMs);
        return c;
    }

private:
    pid_t pid_ = -1;
    int report_ = -1;
};

// What an older copy's start sends: its command line, then it hangs up.
void plainStart(QLocalSocket& socket)
{
    socket.write("cvkeys\n");
    socket.waitForBytesWritten(kWaitMs);
    socket.disconnectFromServer();
}

// Each test runs in a private runtime folder of its own.
class SingleInstancePeers : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directory(dir_ / "run");
        fs::permissions(dir_ / "run", fs::perms::owner_all);
        runtime_.emplace("XDG_RUNTIME_DIR", (dir_ / "run").c_str());
        name_ = CSingleInstance::serverName();
        ASSERT_FALSE(name_.isEmpty());
    }

    TempDir dir_{"instance-peers"};
    std::optional<Env> runtime_;
    QString name_;
};

TEST_F(SingleInstancePeers, AListenerOfAnotherUserNeverSwallowsTheStart)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "playing another user needs root";
    OtherUser other;
    ASSERT_TRUE(other.start(OtherUser::Role::Listener, name_.toStdString()));
    const char ready = other.next();
    if (ready == 'U')
        GTEST_SKIP() << "this system does not let the test change users";
    ASSERT_EQ(ready, 'R');

    CSingleInstance instance;
    int activations = 0;
    instance.onActivation([&activations] { ++activations; });
    // The start goes on as the first copy, and hands nothing over.
    EXPECT_TRUE(instance.claim({QStringLiteral("cvkeys"), QStringLiteral("--secret")}));
    EXPECT_EQ(other.next(), 'N') << "the other user's listener read the command line";
    // This copy now holds the channel: a later start of this user reaches it.
    QLocalSocket later;
    later.connectToServer(name_);
    ASSERT_TRUE(later.waitForConnected(kWaitMs));
    EXPECT_TRUE(peerIsThisUser(later.socketDescriptor()));
    plainStart(later);
    EXPECT_TRUE(QTest::qWaitFor([&activations] { return activations == 1; }, kWaitMs));
}

TEST_F(SingleInstancePeers, ACallerOfAnotherUserIsIgnored)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "playing another user needs root";
    CSingleInstance instance;
    int activations = 0;
    instance.onActivation([&activations] { ++activations; });
    ASSERT_TRUE(instance.claim({QStringLiteral("cvkeys")}));

    OtherUser other;
    ASSERT_TRUE(other.start(OtherUser::Role::Caller, name_.toStdString()));
    const char ready = other.next();
    if (ready == 'U')
        GTEST_SKIP() << "this system does not let the test change users";
    ASSERT_EQ(ready, 'R');
    // Closed without an answer, and the window stays where it is.
    EXPECT_EQ(other.next(), 'N');
    QTest::qWait(50);
    EXPECT_EQ(activations, 0);

    // A caller of this user still gets through.
    QLocalSocket same;
    same.connectToServer(name_);
    ASSERT_TRUE(same.waitForConnected(kWaitMs));
    plainStart(same);
    EXPECT_TRUE(QTest::qWaitFor([&activations] { return activations == 1; }, kWaitMs));
}

// ---- Requests and answers ----

// The plain client (what cvkeys-cli and a later start use) asks from a
// thread of its own while this thread runs the listener's events.
std::optional<cvk::WindowReply> askFromAThread(cvk::IWindowChannel& channel,
                                               const std::vector<std::string>& args)
{
    std::optional<cvk::WindowReply> reply;
    std::atomic<bool> done = false;
    std::thread asker([&] {
        reply = channel.request(args);
        done = true;
    });
    [[maybe_unused]] const bool inTime = QTest::qWaitFor([&done] { return done.load(); }, 3 * kWaitMs);
    asker.join();
    return reply;
}

TEST_F(SingleInstancePeers, ARequestIsHandedOverAndAnsweredAsTheWindowDecides)
{
    CSingleInstance instance;
    std::vector<QStringList> handed;
    int activations = 0;
    instance.onActivation([&activations] { ++activations; });
    instance.onRequest([&handed](const QStringList& arguments, const CSingleInstance::Answer& answer) {
        handed.push_back(arguments);
        // Answered later, as after a write.
        QTimer::singleShot(20, [arguments, answer] {
            if (arguments.value(1) == QLatin1String("Office"))
                answer({cvk::kReplyDone, "profile \"Office\" written to the pad and verified"});
            else
                answer({cvk::kReplyBadInput,
                        "there is no profile \"" + arguments.value(1).toStdString() + "\""});
        });
    });
    ASSERT_TRUE(instance.claim({}));
    cvk::UnixWindowChannel channel(cvk::kInstanceName);
    struct Case {
        std::vector<std::string> args;
        cvk::WindowReply reply;
    };
    const Case cases[] = {
        {{"--profile", "Office"}, {cvk::kReplyDone, "profile \"Office\" written to the pad and verified"}},
        {{"--profile", "Two\nLines"}, {cvk::kReplyBadInput, "there is no profile \"Two\nLines\""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(askFromAThread(channel, c.args), c.reply) << c.args.back();
    ASSERT_EQ(handed.size(), 2u);
    EXPECT_EQ(handed[1], (QStringList{QStringLiteral("--profile"), QStringLiteral("Two\nLines")}));
    // Requests are not plain starts.
    EXPECT_EQ(activations, 0);

    // An older copy's plain start still brings the window up.
    QLocalSocket older;
    older.connectToServer(name_);
    ASSERT_TRUE(older.waitForConnected(kWaitMs));
    plainStart(older);
    EXPECT_TRUE(QTest::qWaitFor([&activations] { return activations == 1; }, kWaitMs));

    // A request in a format this window does not speak is answered so.
    QLocalSocket odd;
    odd.connectToServer(name_);
    ASSERT_TRUE(odd.waitForConnected(kWaitMs));
    odd.write("cvkeys-request 7 0\n");
    ASSERT_TRUE(QTest::qWaitFor([&odd] { return odd.canReadLine(); }, kWaitMs));
    EXPECT_EQ(odd.readLine().toStdString(), "cvkeys-reply 2 the request's format is not 1\n");
    EXPECT_EQ(handed.size(), 2u);
}

TEST_F(SingleInstancePeers, NoWindowAndASilentWindowAreToldApart)
{
    cvk::UnixWindowChannel quick(
        cvk::kInstanceName,
        {std::chrono::milliseconds(500), std::chrono::milliseconds(500), std::chrono::milliseconds(300)});
    EXPECT_EQ(askFromAThread(quick, {"--profile", "Office"}), std::nullopt);

    CSingleInstance instance;
    std::vector<CSingleInstance::Answer> kept;
    instance.onRequest(
        [&kept](const QStringList&, const CSingleInstance::Answer& answer) { kept.push_back(answer); });
    ASSERT_TRUE(instance.claim({}));
    const std::optional<cvk::WindowReply> reply = askFromAThread(quick, {"--profile", "Office"});
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->code, cvk::kReplyNotTaken);
    EXPECT_EQ(reply->text, "the running window did not answer");
    // The answer that comes after the caller gave up goes nowhere.
    ASSERT_EQ(kept.size(), 1u);
    QTest::qWait(50);
    kept.front()({cvk::kReplyDone, "late"});
}

TEST_F(SingleInstancePeers, TheToolNeverAsksAListenerOfAnotherUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "playing another user needs root";
    OtherUser other;
    ASSERT_TRUE(other.start(OtherUser::Role::Listener, name_.toStdString()));
    const char ready = other.next();
    if (ready == 'U')
        GTEST_SKIP() << "this system does not let the test change users";
    ASSERT_EQ(ready, 'R');
    cvk::UnixWindowChannel channel(cvk::kInstanceName);
    EXPECT_EQ(askFromAThread(channel, {"--profile", "Office"}), std::nullopt);
    EXPECT_EQ(other.next(), 'N') << "the other user's listener read the request";
}

}  // namespace
