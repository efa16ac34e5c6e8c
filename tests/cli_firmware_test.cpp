// cvkeys-cli firmware-update: the update window's lines on the terminal and
// the update's code as the exit status.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_run.h"
#include "firmware/hex_records.h"
#include "temp_dir.h"

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <optional>
#include <sstream>
#include <thread>

#include "fifo.h"

// posix_spawn below passes this so the child tool runs with the test's own environment.
extern char** environ;
#endif

namespace cvk {
namespace {

// The path is joined at compile time from CVK_SOURCE_DIR; every test that expects a full or
// stopped update writes this image.
const std::string kPattern = CVK_SOURCE_DIR "/tests/fixtures/firmware/pattern-12k.hex";

// Builds the expected standard output of passed steps: each name, then PASS, then an indented
// version line for the bootloader step only, then a blank line; {"Opening port"} gives "Opening
// port\nPASS\n\n".
std::string passedSteps(const std::vector<std::string>& steps)
{
    std::string out;
    for (const std::string& s : steps)
        out += s + "\nPASS\n" +
               (s == "Reading the bootloader version" ? "    Bootloader version 1.2.0\n" : "") + "\n";
    return out;
}

TEST(CliFirmwareUpdate, PrintsTheStepsAndExitsWithTheUpdatesCode)
{
    // The simulated bootloader answers every transfer, so all twelve steps pass, the exit status
    // is 0 and nothing goes to standard error.
    CliResult r = cli({"--simulate-bootloader", "firmware-update", kPattern});
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.out, passedSteps({"Initializing", "Device selection", "Hardware selection", "Opening port",
                                  "Reading the bootloader version", "Erasing FLASH",
                                  "Blank checking FLASH memory", "Filling buffer with 00", "Parsing HEX file",
                                  "Programming FLASH", "Verifying FLASH", "Switching to appli mode"}));
    EXPECT_EQ(r.err, "");
}

TEST(CliFirmwareUpdate, AFailureEndsWithItsReasonAndCode)
{
    // With ":absent" the simulation offers no device: three steps pass, Opening port fails with
    // its reason, and the exit status is the same 20 that the last line names.
    CliResult r = cli({"--simulate-bootloader:absent", "firmware-update", kPattern});
    EXPECT_EQ(r.rc, 20);
    EXPECT_EQ(r.out, passedSteps({"Initializing", "Device selection", "Hardware selection"}) +
                         "Opening port\nFAILED\n"
                         "    No device in bootloader mode (USB 03EB:2FFA) was found. Put the pad into its "
                         "bootloader mode, plug it in and try again.\n\n"
                         "Update failed (error 20)\n");
}

TEST(CliFirmwareUpdate, ABadFileIsRefusedWithItsLine)
{
    TempDir dir("cli-firmware");
    const auto file = dir / "broken.hex";
    putFile(file,
            test::hexRecord(0, 0, {1, 2}) + "\n" + test::hexRecord(0, 0x3000, {1}) + "\n" + test::hexEnd());
    TempDir traceDir("cli-firmware-trace");
    const auto trace = traceDir / "trace.txt";
    CliResult r = cli({"--simulate-bootloader", "--trace", trace.string(), "firmware-update", file.string()});
    EXPECT_EQ(r.rc, 56);
    EXPECT_EQ(r.out, "    " + file.string() +
                         " is not a firmware image for this device: line 2: data at 0x3000 lies outside the "
                         "application area 0x0000-0x2FFF; the bootloader's area must not be written. Nothing "
                         "was changed.\nUpdate failed (error 56)\n");
    // The file is refused before the port is opened, so the trace file gets no bytes at all.
    EXPECT_EQ(fileBytes(trace), "");  // not even opened
}

TEST(CliFirmwareUpdate, TheTraceHasEveryTransfer)
{
    TempDir dir("cli-firmware-trace");
    const auto trace = dir / "trace.txt";
    CliResult r =
        cli({"--simulate-bootloader:latency=1", "--trace", trace.string(), "firmware-update", kPattern});
    ASSERT_EQ(r.rc, 0) << r.out << r.err;
    const std::string text = fileBytes(trace);
    // rfind from position 0 matches only at the start, so the trace must begin with the open at
    // time 0.
    EXPECT_EQ(text.rfind("     0 2FFA open\n", 0), 0u) << text.substr(0, 200);
    EXPECT_TRUE(text.ends_with(" 2FFA close\n"));
}

#ifndef _WIN32
TEST(CliFirmwareUpdate, AFifoIsRefusedWithoutWaiting)
{
    TempDir dir("cli-firmware-fifo");
    test::Fifo fifo(dir / "fifo.hex");
    ASSERT_TRUE(fifo.made());
    // A FIFO with no writer would block an open for reading; an empty result means the tool did
    // not return within the bound.
    const std::optional<CliResult> r = fifo.withinBound([&fifo] {
        return cli({"--simulate-bootloader", "firmware-update", fifo.string()});
    });
    ASSERT_TRUE(r.has_value()) << "firmware-update waited on the FIFO";
    EXPECT_EQ(r->rc, 56);
    EXPECT_EQ(r->out, "    The firmware file " + fifo.string() +
                          " is not a regular file. Nothing was changed.\nUpdate failed (error 56)\n");
}

using SteadyClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// cvkeys-cli as a child process with its standard output on a pipe; killed
// and reaped if the test leaves it running.
class CliProcess {
public:
    // Runs when a failed ASSERT leaves the child alive; exitCode sets pid_ to -1 once it has
    // reaped the child, so no kill reaches a finished process.
    ~CliProcess()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0)
            ::close(out_);
    }

    bool spawn(std::vector<std::string> args)
    {
        int fds[2];
        // O_CLOEXEC keeps both ends out of the child except the copy dup2 makes as its standard
        // output; closing the write end here lets read see end-of-file when the child exits.
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        // argv points into args, which outlives the spawn call; the array ends with nullptr as
        // posix_spawn requires.
        args.insert(args.begin(), CVK_CLI_PATH);
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const int rc = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        out_ = fds[0];
        // On a failed spawn pid_ is put back to -1, which makes the destructor skip kill and
        // waitpid.
        if (rc != 0)
            pid_ = -1;
        return rc == 0;
    }

    // Reads the output until it holds `needle`; false at the bound.
    bool readUntil(const std::string& needle, std::chrono::milliseconds bound)
    {
        const auto deadline = SteadyClock::now() + bound;
        while (output_.find(needle) == std::string::npos) {
            // The wait is recomputed each turn, so interrupted or timed-out polls only shorten
            // what remains, and the loop ends once the deadline has passed.
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
            if (left.count() <= 0)
                return false;
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                continue;
            char buffer[512];
            const ssize_t n = ::read(out_, buffer, sizeof buffer);
            // The child closed its output or read failed: the answer rests only on what was read
            // before.
            if (n <= 0)
                return output_.find(needle) != std::string::npos;
            output_.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    }

    void signal(int sig) const { ::kill(pid_, sig); }

    // The exit code, or nothing when it still runs at the bound.
    std::optional<int> exitCode(std::chrono::milliseconds bound)
    {
        const auto deadline = SteadyClock::now() + bound;
        while (SteadyClock::now() < deadline) {
            int status = 0;
            // Polled with WNOHANG every 10 ms rather than blocking, so a tool that ignores the
            // signal makes the test fail at the bound instead of hanging.
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                char buffer[4096];  // what is left in the pipe
                ssize_t n = 0;
                // The write end closed with the child, so this drain stops at end-of-file and
                // output() holds the final lines.
                while ((n = ::read(out_, buffer, sizeof buffer)) > 0)
                    output_.append(buffer, static_cast<std::size_t>(n));
                // A child ended by a signal gives -1, which matches no exit status a test expects.
                return WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : std::optional<int>(-1);
            }
            std::this_thread::sleep_for(10ms);
        }
        return std::nullopt;
    }

    const std::string& output() const { return output_; }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string output_;
};

// Waits until the file holds `needle` `times` times; false at the bound.
bool fileHolds(const std::string& path, const std::string& needle, int times, std::chrono::milliseconds bound)
{
    const auto deadline = SteadyClock::now() + bound;
    for (;;) {
        const std::string text = fileBytes(path);
        int n = 0;
        // The search resumes one past each match, so overlapping occurrences count too; the whole
        // file is reread every 5 ms.
        for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
            ++n;
        if (n >= times)
            return true;
        if (SteadyClock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(5ms);
    }
}

// SIGTERM (and Ctrl-C) in the middle of an update: the tool ends at the
// next safe point, never inside a page write. On a simulated bootloader
// whose transfers take real time, so that the signal arrives mid-update:
// before the erase once the port is being opened, and after it while the
// bootloader is writing the second program block (its download sent, its
// status not yet read).
TEST(CliFirmwareUpdate, SigtermEndsTheUpdateAtASafePoint)
{
    // With block 0 the test waits for sendAt on standard output; with block n it waits until the
    // trace holds sendAt n times.
    struct Case {
        const char* what;
        int signal;
        int latencyMs;
        const char* sendAt;  // an output line, or the start of the n-th program block in the trace
        int block;
        const char* stopped;  // the detail that says where it stopped
        bool erased;
    };
    // The first case uses slower transfers, leaving a wide gap between "Opening port" and the
    // erase to signal in.
    const std::vector<Case> cases = {
        {"SIGTERM before the erase", SIGTERM, 300, "Opening port\n", 0, "Stopped on request before the erase",
         false},
        {"SIGTERM while a block is written", SIGTERM, 100, " dnload 01 00 ", 2,
         "Stopped on request after the erase", true},
        {"Ctrl-C while a block is written", SIGINT, 100, " dnload 01 00 ", 2,
         "Stopped on request after the erase", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir("cli-firmware-sigterm");
        const std::string trace = (dir / "trace.txt").string();
        CliProcess tool;
        ASSERT_TRUE(tool.spawn({"--simulate-bootloader:real-time,latency=" + std::to_string(c.latencyMs),
                                "--trace", trace, "firmware-update", kPattern}));
        if (c.block > 0)
            ASSERT_TRUE(fileHolds(trace, c.sendAt, c.block, 30s)) << fileBytes(trace).size();
        else
            ASSERT_TRUE(tool.readUntil(c.sendAt, 30s)) << tool.output();
        // Sent only once the chosen point is seen; the tool must then exit within 30 s with status
        // 59, say where it stopped, and end with "Update stopped".
        tool.signal(c.signal);
        const std::optional<int> code = tool.exitCode(30s);
        ASSERT_TRUE(code.has_value()) << "the tool kept running\n" << tool.output();
        EXPECT_EQ(*code, 59) << tool.output();
        EXPECT_NE(tool.output().find(c.stopped), std::string::npos) << tool.output();
        EXPECT_TRUE(tool.output().ends_with("Update stopped\n")) << tool.output();

        // The transfers: no erase before it; after it, the block under way
        // was confirmed by its status and then the bootloader was left idle.
        std::istringstream lines(fileBytes(trace));
        std::vector<std::string> kinds;
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            std::string ms, device, kind, first;
            // A trace line is read as time, device, kind and first data byte; download kinds are
            // renamed by that byte, 01 to program and 04 to erase.
            words >> ms >> device >> kind >> first;
            if (kind == "dnload" && (first == "01" || first == "04"))
                kind = first == "01" ? "program" : "erase";
            kinds.push_back(kind);
        }
        ASSERT_GE(kinds.size(), 3u);
        // Stopped before the erase, no erase transfer may appear; after it, exactly one.
        EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "erase"), c.erased ? 1 : 0);
        EXPECT_EQ(kinds.back(), "close");
        if (c.erased) {
            EXPECT_GE(std::count(kinds.begin(), kinds.end(), "program"), c.block);
            // The tail program, getstatus, abort, close shows that the block under way was
            // confirmed by its status before the bootloader was left idle.
            EXPECT_EQ(kinds[kinds.size() - 2], "abort");
            EXPECT_EQ(kinds[kinds.size() - 3], "getstatus");
            EXPECT_EQ(kinds[kinds.size() - 4], "program");
        }
        // Every program block, not only the last, must be followed at once by its status read.
        for (std::size_t i = 0; i + 1 < kinds.size(); ++i) {
            if (kinds[i] == "program") {
                EXPECT_EQ(kinds[i + 1], "getstatus") << i;
            }
        }
    }
}
#endif

TEST(CliFirmwareUpdate, UsageErrors)
{
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // Each misuse exits with status 2, its message on standard error and nothing on standard
    // output; the last case uses --trace without the simulation it needs.
    const std::vector<Case> cases = {
        {{"firmware-update"}, "firmware-update needs FILE.hex"},
        {{"--simulate-bootloader", "firmware-update", kPattern, "list"}, "cannot follow it"},
        {{"--simulate-bootloader", "list"}, "--simulate-bootloader is for firmware-update"},
        {{"--simulate-bootloader:speed=3", "firmware-update", kPattern}, "--simulate-bootloader: "},
        {{"--trace", "/tmp/x", "firmware-update", kPattern}, "add --simulate-bootloader"},
    };
    for (const Case& c : cases) {
        CliResult r = cli(c.args);
        EXPECT_EQ(r.rc, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "") << c.message;
    }
}

}  // namespace
}  // namespace cvk
