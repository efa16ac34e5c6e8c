// The settings file under a full disk, a kill in the middle of a save and a
// second writer: every change is stored whole or not at all, the caller is
// told, and two programs never lose each other's profiles.

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cli_run.h"
#include "config/config_model.h"
#include "platform/linux/ini_file_store.h"
#include "profiles/profile_file.h"
#include "profiles/profile_session.h"
#include "profiles/profile_store.h"
#include "temp_dir.h"

namespace cvk {
namespace {

namespace fs = std::filesystem;

CProfileList someProfiles(int count, const std::string& prefix)
{
    CProfileList list;
    for (int i = 0; i < count; ++i) {
        CProfileClass p;
        p.name = prefix + std::to_string(i);
        p.configuration.fill(static_cast<uint8_t>(i));
        // Each profile's text names it, so that a text that went to another
        // profile shows.
        for (size_t k = 0; k < p.name.size(); ++k)
            p.signatureText[k] = static_cast<char16_t>(p.name[k]);
        list.push_back(p);
    }
    return list;
}

std::vector<std::string> storedNames(const std::string& file)
{
    IniFileStore store(file);
    std::vector<std::string> names;
    for (const CProfileClass& p : loadStoredProfiles(store, true)) {
        names.push_back(p.name);
        std::u16string text(p.signatureText.data());
        EXPECT_EQ(std::string(text.begin(), text.end()), p.name) << "a text went to another profile";
    }
    return names;
}

// Files beside the settings that a failed commit must not leave.
std::vector<std::string> strayFiles(const fs::path& dir)
{
    std::vector<std::string> stray;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name != "cvkeys.ini" && name != "cvkeys.ini.lock")
            stray.push_back(name);
    }
    return stray;
}

class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        IniFileStore store(file);
        CProfileList list = someProfiles(30, "Profile ");
        ASSERT_EQ(saveStoredProfiles(store, list, true), "");
        before = fileBytes(file);
        // Larger than one write of the file layer, so a save takes several.
        ASSERT_GT(before.size(), 64u * 1024);
    }

    TempDir dir{"transactions"};
    std::string file = (dir / "cvkeys.ini").string();
    std::string before;
};

// ------------------------------------------------------------ full disk

struct FaultCase {
    const char* step;
    size_t atByte;  // for "write": fail once this many bytes are written
    int error;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.step << " at " << c.atByte << ": " << c.error; }

class SettingsFileFault : public SettingsFile, public ::testing::WithParamInterface<FaultCase> {};

// A disk that fills (or fails) at any step of a save leaves the old file
// byte for byte, the caller gets the reason, and the store reads as before.
TEST_P(SettingsFileFault, LeavesTheOldFileAndReportsWhy)
{
    const FaultCase c = GetParam();
    IniFileStore store(file);
    store.setFaultHook([&](const char* step, size_t written) {
        return std::string(step) == c.step && written >= c.atByte ? c.error : 0;
    });
    CProfileSession session;
    const ConfigModel working;
    session.load(store, 8, 0x31A, 1920, working);
    session.setCurrentLine(0);
    session.activateCurrentLine();
    session.eraseActive();
    const CProfileSession::SaveResult r = session.save(store, 8, 0x31A, 1920, working);

    EXPECT_NE(r.error.find(std::strerror(c.error)), std::string::npos) << r.error;
    EXPECT_EQ(fileBytes(file), before);
    EXPECT_EQ(strayFiles(dir.path()), std::vector<std::string>{});
    EXPECT_EQ(store.readInt(kProfileSection, kProfileCountF, 0), 30) << "the store still shows the old list";
}

INSTANTIATE_TEST_SUITE_P(Steps, SettingsFileFault,
                         ::testing::Values(FaultCase{"lock", 0, ENOLCK}, FaultCase{"create", 0, ENOSPC},
                                           FaultCase{"write", 0, ENOSPC},
                                           FaultCase{"write", 64 * 1024, ENOSPC},
                                           FaultCase{"write", 64 * 1024, EIO}, FaultCase{"sync", 0, EIO},
                                           FaultCase{"close", 0, EDQUOT}, FaultCase{"rename", 0, EXDEV}),
                         [](const ::testing::TestParamInfo<FaultCase>& i) {
                             return std::string(i.param.step) + "_" + std::to_string(i.param.atByte) + "_" +
                                    std::to_string(i.param.error);
                         });

// The tool says so instead of "written and verified" alone, and an import
// that could not be stored says nothing changed, truthfully.
TEST_F(SettingsFile, ToolReportsWhatCouldNotBeSaved)
{
    ASSERT_EQ(cli({"--settings", file, "--simulate", "dorrin", "--language", "EN", "list"}).rc, 0);
    const std::string ready = fileBytes(file);
    // A folder where the lock file goes: no commit can be made, even by root.
    fs::remove(file + ".lock");
    fs::create_directory(file + ".lock");

    const CliResult apply = cli({"--settings", file, "--simulate", "dorrin", "--language", "EN",
                                 "select-profile Profile 3", "apply"});
    EXPECT_TRUE(contains(apply.out, "The settings could not be saved: the settings cannot be locked"))
        << apply.out;
    EXPECT_EQ(fileBytes(file), ready);

    // A delete that could not be stored is undone: the profile is still listed.
    const CliResult del = cli({"--settings", file, "--simulate", "dorrin", "--language", "EN",
                               "select-profile Profile 3", "command 1031", "show profiles"});
    EXPECT_TRUE(contains(del.out, "The settings could not be saved")) << del.out;
    EXPECT_TRUE(contains(del.out, "\"Profile 3\"")) << del.out;
    EXPECT_EQ(fileBytes(file), ready);

    const fs::path incoming = dir / "in.cvp";
    putFile(incoming, [] {
        ProfileFile f;
        f.listF = true;
        for (const CProfileClass& p : someProfiles(2, "New "))
            f.profiles.push_back(p);
        return writeProfileFile(f);
    }());
    const CliResult import = cli({"--settings", file, "import-profiles", incoming.string()});
    EXPECT_NE(import.rc, 0);
    EXPECT_TRUE(contains(import.err, "the settings could not be saved")) << import.err;
    EXPECT_TRUE(contains(import.err, "nothing was changed")) << import.err;
    EXPECT_EQ(fileBytes(file), ready);
}

// A commit that would make a file too big to read again is refused before
// anything is written.
TEST_F(SettingsFile, GrowingPastTheReadLimitIsRefused)
{
    IniFileStore store(file);
    EXPECT_FALSE(
        store.writeBytes("HW:01:02:03:04", "Data.W", std::vector<uint8_t>(kMaxSettingsFileBytes, 1)));
    EXPECT_NE(store.lastError().find("16 MiB"), std::string::npos) << store.lastError();
    EXPECT_EQ(fileBytes(file), before);
    EXPECT_FALSE(store.readBytes("HW:01:02:03:04", "Data.W"));
}

// ------------------------------------------------------------ kills

// A save killed at any step of the file layer leaves exactly the old list or
// exactly the new one: here Delete Profile, killed before each step in turn
// until a run gets through.
TEST_F(SettingsFile, KillAtAnyStepLeavesTheOldOrTheNewList)
{
    const std::vector<std::string> oldList = storedNames(file);
    std::vector<std::string> newList = oldList;
    newList.erase(newList.begin() + 7);
    constexpr int kDone = 3;
    int step = 0;
    bool gotThrough = false;
    bool sawNew = false;
    for (; step < 100 && !gotThrough; ++step) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            IniFileStore store(file);
            int calls = 0;
            store.setFaultHook([&](const char*, size_t) {
                if (calls++ == step)
                    ::_exit(0);  // as sudden as a kill: no unwinding, no flush
                return 0;
            });
            CProfileSession session;
            const ConfigModel working;
            session.load(store, 8, 0x31A, 1920, working);
            session.setCurrentLine(session.lineNamed("Profile 7"));
            session.activateCurrentLine();
            session.eraseActive();
            ::_exit(session.save(store, 8, 0x31A, 1920, working).error.empty() ? kDone : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        gotThrough = WEXITSTATUS(status) == kDone;
        const std::vector<std::string> now = storedNames(file);
        ASSERT_TRUE(now == oldList || now == newList) << "killed before step " << step;
        if (now == newList) {
            sawNew = true;
            // The rename is the step that decides; only the folder flush may follow.
            break;
        }
    }
    EXPECT_TRUE(sawNew);
    EXPECT_GT(step, 4) << "the kills reached into the writes";
}

// ------------------------------------------------------------ two writers

// Two programs importing different profiles into one file at once keep all
// of them, each with its own text: the second waits for the first and then
// adds to its result.
TEST_F(SettingsFile, TwoImportsAtOnceKeepEveryProfile)
{
    const auto profileFileOf = [&](const std::string& prefix) {
        ProfileFile f;
        f.listF = true;
        for (const CProfileClass& p : someProfiles(5, prefix))
            f.profiles.push_back(p);
        const fs::path path = dir / (prefix + ".cvp");
        putFile(path, writeProfileFile(f));
        return path.string();
    };
    const std::string a = profileFileOf("A");
    const std::string b = profileFileOf("B");
    for (int round = 0; round < 20; ++round) {
        putFile(file, before);
        std::vector<pid_t> children;
        for (const std::string& incoming : {a, b}) {
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0)
                ::_exit(cli({"--settings", file, "import-profiles", incoming}).rc);
            children.push_back(child);
        }
        for (pid_t child : children) {
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
        }
        std::vector<std::string> names = storedNames(file);
        ASSERT_EQ(names.size(), 40u) << "round " << round;
        for (const std::string prefix : {"A", "B"})
            for (int i = 0; i < 5; ++i)
                EXPECT_NE(std::find(names.begin(), names.end(), prefix + std::to_string(i)), names.end())
                    << prefix << i << " lost in round " << round;
    }
}

// The window's list against another program's import: the save takes the
// import in, keeps the window's new profile and its deletion.
TEST_F(SettingsFile, SaveMergesAnotherProgramsImport)
{
    IniFileStore window(file);
    CProfileSession session;
    ConfigModel working;
    session.load(window, 8, 0x31A, 1920, working);
    session.setCurrentLine(session.lineNamed("Profile 7"));
    session.activateCurrentLine();
    session.eraseActive();
    working.block[0] = 0x42;
    session.add("Mine", working);
    session.activateCurrentLine();

    IniFileStore tool(file);
    ProfileFile incoming;
    incoming.listF = true;
    for (const CProfileClass& p : someProfiles(3, "Theirs "))
        incoming.profiles.push_back(p);
    ASSERT_TRUE(importProfiles(tool, writeProfileFile(incoming), false).ok);

    const CProfileSession::SaveResult r = session.save(window, 8, 0x31A, 1920, working);
    ASSERT_EQ(r.error, "");
    EXPECT_TRUE(r.reloaded);
    IniFileStore fresh(file);
    const CProfileList stored = loadStoredProfiles(fresh, true);
    std::vector<std::string> names;
    for (const CProfileClass& p : stored)
        names.push_back(p.name);
    EXPECT_EQ(names.size(), 33u);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Profile 7"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Theirs 2"), 1);
    EXPECT_EQ(names.back(), "Mine");
    EXPECT_EQ(stored.back().configuration[0], 0x42);
}

// ------------------------------------------------------------ the lock

// A lock file left by a killed program (empty, or holding an old process's
// words) is no obstacle: the lock is the file's flock, which died with its
// owner. Not even a moment is waited for it.
TEST_F(SettingsFile, LeftOverLockFileIsTakenAtOnce)
{
    for (const std::string& left : {std::string(), std::string("4242\ncvkeys\nhost\n")}) {
        putFile(file + ".lock", left);
        IniFileStore store(file);
        store.setLockWaitMs(0);
        ASSERT_TRUE(store.writeText("", "Langauge", left.empty() ? "SE" : "EN")) << store.lastError();
    }
    EXPECT_EQ(IniFileStore(file).readText("", "Langauge"), "EN");
}

// A live writer's lock is waited for, within a bound, then reported.
TEST_F(SettingsFile, HeldLockIsReportedNotWaitedForEver)
{
    int toChild[2];
    int fromChild[2];
    ASSERT_EQ(::pipe(toChild), 0);
    ASSERT_EQ(::pipe(fromChild), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int fd = ::open((file + ".lock").c_str(), O_RDWR | O_CREAT, 0600);
        const bool locked = fd >= 0 && ::flock(fd, LOCK_EX) == 0;
        char c = locked ? 'l' : 'x';
        (void)!::write(fromChild[1], &c, 1);
        (void)!::read(toChild[0], &c, 1);
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(fromChild[0], &c, 1), 1);
    ASSERT_EQ(c, 'l');

    IniFileStore store(file);
    store.setLockWaitMs(50);
    EXPECT_FALSE(store.writeText("", "Langauge", "SE"));
    EXPECT_NE(store.lastError().find("another program is saving the settings"), std::string::npos)
        << store.lastError();
    EXPECT_EQ(fileBytes(file), before);

    (void)!::write(toChild[1], "x", 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(store.writeText("", "Langauge", "SE")) << store.lastError();
    for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]})
        ::close(fd);
}

// ------------------------------------------------------------ links

// The settings file and an exported profile file may be links (a dotfile
// folder): they are written through, the link stays. A "FILE.part" someone
// planted is never followed.
TEST_F(SettingsFile, LinksAreWrittenThroughAndPlantedNamesIgnored)
{
    const fs::path real = dir / "real.ini";
    fs::rename(file, real);
    fs::create_symlink(real, file);
    ASSERT_TRUE(IniFileStore(file).writeText("", "Langauge", "SE"));
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_EQ(IniFileStore(real.string()).readText("", "Langauge"), "SE");

    const fs::path victim = dir / "victim.txt";
    putFile(victim, "the user's own file\n");
    const fs::path exported = dir / "out.cvp";
    fs::create_symlink(victim, exported.string() + ".part");
    const fs::path target = dir / "target.cvp";
    putFile(target, "old\n");
    const fs::path linked = dir / "linked.cvp";
    fs::create_symlink(target, linked);

    for (const fs::path& out : {exported, linked}) {
        const CliResult r = cli({"--settings", file, "--list", "F", "export-profiles", out.string()});
        ASSERT_EQ(r.rc, 0) << r.err;
    }
    EXPECT_EQ(fileBytes(victim), "the user's own file\n");
    EXPECT_TRUE(contains(fileBytes(exported), "profile Profile 29"));
    EXPECT_TRUE(fs::is_symlink(linked));
    EXPECT_TRUE(contains(fileBytes(target), "profile Profile 29"));
}

}  // namespace
}  // namespace cvk
