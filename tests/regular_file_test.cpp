// Files whose names come from outside (language files, profile files): only
// a regular file is read, within its bound, and nothing waits on a FIFO or
// a device named in its place, in the tool and in the start-up.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <string>

#include "app/corvane_app.h"
#include "cli_run.h"
#include "platform/memory_settings_store.h"
#include "platform/regular_file.h"
#include "profiles/profile_file.h"
#include "temp_dir.h"
#include "texts/text_table.h"
#include "texts/texts.h"

namespace cvk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs `action` on a thread and reports whether it ended by itself within
// a few seconds. One that waits to open `fifo` is let go by a writer
// opening the other end, so that a failing case ends the test instead of
// hanging it.
bool endsWithoutAWriter(const fs::path& fifo, const std::function<void()>& action)
{
    auto done = std::async(std::launch::async, action);
    if (done.wait_for(5s) == std::future_status::ready)
        return true;
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0)
        ::close(fd);
    done.wait();
    return false;
}

struct FileCase {
    const char* name;
    std::function<fs::path(const TempDir&)> make;
    std::size_t bound;
    FileReadStatus status;
    const char* bytes;    // when Ok
    const char* problem;  // fileReadProblem
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

fs::path regular(const TempDir& dir, const std::string& bytes)
{
    putFile(dir / "file", bytes);
    return dir / "file";
}

class RegularFileRead : public ::testing::TestWithParam<FileCase> {};

TEST_P(RegularFileRead, OnlyARegularFileWithinItsBound)
{
    const FileCase& c = GetParam();
    TempDir dir("regular-file");
    const fs::path path = c.make(dir);
    FileRead read;
    ASSERT_TRUE(endsWithoutAWriter(dir / "fifo", [&] { read = readRegularFile(path.string(), c.bound); }))
        << "the read waited";
    EXPECT_EQ(read.status, c.status);
    EXPECT_EQ(read.bytes, c.status == FileReadStatus::Ok ? c.bytes : "");
    EXPECT_EQ(fileReadProblem(read, c.bound), c.problem);
}

// clang-format off
const FileCase kFileCases[] = {
    {"regular", [](const TempDir& d) { return regular(d, "abc\n"); }, 16, FileReadStatus::Ok, "abc\n", ""},
    {"empty", [](const TempDir& d) { return regular(d, ""); }, 16, FileReadStatus::Ok, "", ""},
    {"exactly the bound", [](const TempDir& d) { return regular(d, "12345678"); }, 8, FileReadStatus::Ok, "12345678", ""},
    {"one byte over", [](const TempDir& d) { return regular(d, "123456789"); }, 8, FileReadStatus::TooLarge, "", "is larger than 8 bytes"},
    {"through a link", [](const TempDir& d) {
         regular(d, "linked");
         fs::create_symlink(d / "file", d / "link");
         return d / "link";
     }, 16, FileReadStatus::Ok, "linked", ""},
    {"missing", [](const TempDir& d) { return d / "none"; }, 16, FileReadStatus::Missing, "", "does not exist"},
    {"folder", [](const TempDir& d) { return d.path(); }, 16, FileReadStatus::NotRegular, "", "is not a regular file"},
    {"FIFO without a writer", [](const TempDir& d) {
         ::mkfifo((d / "fifo").c_str(), 0600);
         return d / "fifo";
     }, 16, FileReadStatus::NotRegular, "", "is not a regular file"},
    {"link to a FIFO", [](const TempDir& d) {
         ::mkfifo((d / "fifo").c_str(), 0600);
         fs::create_symlink(d / "fifo", d / "link");
         return d / "link";
     }, 16, FileReadStatus::NotRegular, "", "is not a regular file"},
    {"endless device", [](const TempDir&) { return fs::path("/dev/zero"); }, 16, FileReadStatus::NotRegular, "", "is not a regular file"},
};
// clang-format on

std::string caseName(const ::testing::TestParamInfo<FileCase>& param)
{
    std::string name;
    for (char ch : std::string(param.param.name))
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Files, RegularFileRead, ::testing::ValuesIn(kFileCases), caseName);

// A language file that is a FIFO, a device or a folder leaves the defaults
// at once; the start goes on to the next folder.
TEST(LanguageFileKinds, OnlyARegularFileIsRead)
{
    TempDir dir("language-kinds");
    fs::create_directories(dir / "fifo");
    ::mkfifo((dir / "fifo" / "Language.XX").c_str(), 0600);
    fs::create_directories(dir / "device");
    fs::create_symlink("/dev/zero", dir / "device" / "Language.XX");
    fs::create_directories(dir / "good");
    putFile(dir / "good" / "Language.XX", std::string(148, '\n') + "Ja\n");

    for (const char* folder : {"fifo", "device"}) {
        CTextTable table;
        bool loaded = true;
        EXPECT_TRUE(endsWithoutAWriter(dir / "fifo" / "Language.XX", [&] {
            loaded = table.loadLanguageFile((dir / folder / "Language.XX").string());
        })) << folder;
        EXPECT_FALSE(loaded) << folder;
        EXPECT_EQ(table.size(), 0u) << folder;
    }

    // The start-up: the FIFO in the current directory's place, the good
    // file in a shipped folder.
    MemorySettingsStore store;
    CCorvaneApp app;
    StartOptions options;
    options.language = "XX";
    options.shippedLanguageDirs = std::vector<std::string>{(dir / "fifo").string(), (dir / "good").string()};
    EXPECT_TRUE(endsWithoutAWriter(dir / "fifo" / "Language.XX", [&] {
        app.startUp(store, options, [](const std::string& preset) { return preset; });
    }));
    EXPECT_EQ(app.languageFile(), (dir / "good" / "Language.XX").string());
    EXPECT_EQ(text(149, "OK"), "Ja");
    setActiveTexts(nullptr);
}

// cvkeys-cli import-profiles on something that is not a profile file's
// regular file: a message and exit status 1, without waiting, nothing
// stored.
TEST(ProfileFileKinds, ImportRefusesWhatIsNotARegularFile)
{
    TempDir dir("profile-kinds");
    ::mkfifo((dir / "fifo.cvkp").c_str(), 0600);
    putFile(dir / "huge.cvkp", std::string(kMaxProfileFileBytes + 1, '#'));
    struct Case {
        fs::path file;
        std::string problem;
    };
    const Case cases[] = {
        {dir / "fifo.cvkp", "is not a regular file"},
        {"/dev/zero", "is not a regular file"},
        {dir.path(), "is not a regular file"},
        {dir / "huge.cvkp", "is larger than " + std::to_string(kMaxProfileFileBytes) + " bytes"},
        {dir / "none.cvkp", "does not exist"},
    };
    for (const Case& c : cases) {
        const std::string settings = (dir / "settings.ini").string();
        CliResult r{};
        EXPECT_TRUE(endsWithoutAWriter(dir / "fifo.cvkp", [&] {
            r = cli({"--settings", settings, "import-profiles", c.file.string()});
        })) << c.file;
        EXPECT_EQ(r.rc, 1) << c.file;
        EXPECT_EQ(r.err, "cvkeys-cli: import-profiles: " + c.file.string() + " " + c.problem + "\n");
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
}  // namespace cvk
