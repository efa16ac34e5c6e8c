// Reading a file the user names: only a regular file is read, within its
// bound, and nothing that is no regular file holds the caller at the open
// (a FIFO without a writer, a device, a folder).

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fifo.h"
#include "platform/file_reader.h"
#include "platform/linux/bounded_io.h"
#include "temp_dir.h"

namespace cvk {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kBound = 64;

TEST(ReadRegularFile, OnlyARegularFileWithinTheBound)
{
    TempDir dir("file-reader");
    putFile(dir / "small", "abc");
    putFile(dir / "empty", "");
    putFile(dir / "exact", std::string(kBound, 'x'));
    putFile(dir / "over", std::string(kBound + 1, 'x'));
    fs::create_directory(dir / "folder");
    fs::create_symlink(dir / "small", dir / "link-to-small");
    test::Fifo fifo(dir / "fifo");
    ASSERT_TRUE(fifo.made());
    fs::create_symlink(fifo.path(), dir / "link-to-fifo");

    struct Case {
        const char* what;
        fs::path path;
        FileReadError error;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"small", dir / "small", FileReadError::None, "abc"},
        {"empty", dir / "empty", FileReadError::None, ""},
        {"exactly the bound", dir / "exact", FileReadError::None, std::string(kBound, 'x')},
        {"one byte over", dir / "over", FileReadError::TooLarge, ""},
        {"a link to a regular file", dir / "link-to-small", FileReadError::None, "abc"},
        {"a FIFO without a writer", fifo.path(), FileReadError::NotRegularFile, ""},
        {"a link to that FIFO", dir / "link-to-fifo", FileReadError::NotRegularFile, ""},
        {"a folder", dir / "folder", FileReadError::NotRegularFile, ""},
        {"a character device", "/dev/zero", FileReadError::NotRegularFile, ""},
        {"missing", dir / "missing", FileReadError::CannotOpen, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<FileRead> read =
            fifo.withinBound([path = c.path.string()] { return readRegularFile(path, kBound); });
        ASSERT_TRUE(read.has_value()) << "the read waited on the FIFO";
        EXPECT_EQ(read->error, c.error);
        EXPECT_EQ(read->bytes, c.bytes);
        EXPECT_EQ(read->ok(), c.error == FileReadError::None);
        EXPECT_EQ(read->reason.empty(), c.error != FileReadError::CannotOpen);
    }
}

TEST(ReadRegularFile, TheProblemNamesTheFileAndWhy)
{
    struct Case {
        FileRead read;
        std::size_t bound;
        const char* text;
    };
    const std::vector<Case> cases = {
        {{FileReadError::None, "x", ""}, 8, ""},
        {{FileReadError::CannotOpen, "", "No such file or directory"},
         8,
         "/tmp/a.hex cannot be opened: No such file or directory"},
        {{FileReadError::NotRegularFile, "", ""}, 8, "/tmp/a.hex is not a regular file"},
        {{FileReadError::TooLarge, "", ""}, 256 * 1024, "/tmp/a.hex is larger than 256 KiB"},
        {{FileReadError::TooLarge, "", ""}, 100, "/tmp/a.hex is larger than 100 bytes"},
        {{FileReadError::ReadFailed, "", "Input/output error"},
         8,
         "/tmp/a.hex cannot be read: Input/output error"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fileReadProblem("/tmp/a.hex", c.read, c.bound), c.text);
}

}  // namespace
}  // namespace cvk
