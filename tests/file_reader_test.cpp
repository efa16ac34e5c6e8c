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

// Checks readRegularFile and fileReadProblem. The first test fills a temporary folder with regular
// files on both sides of kBound, a folder, symlinks and a writerless FIFO, and reads each through
// Fifo::withinBound, so a read that blocks opening the FIFO is released after the bound and fails
// the test instead of hanging it. The second test checks the message text for each status and
// bound.
constexpr std::size_t kBound = 64;

TEST(ReadRegularFile, OnlyARegularFileWithinTheBound)
{
    TempDir dir("file-reader");
    putFile(dir / "small", "abc");
    putFile(dir / "empty", "");
    // Exactly kBound bytes must read as Ok while kBound + 1 is TooLarge, so the bound is
    // inclusive: 64 bytes pass and 65 do not.
    putFile(dir / "exact", std::string(kBound, 'x'));
    putFile(dir / "over", std::string(kBound + 1, 'x'));
    fs::create_directory(dir / "folder");
    fs::create_symlink(dir / "small", dir / "link-to-small");
    // The FIFO is made after the regular files, and the assert stops the test if mkfifo failed,
    // since the two FIFO cases rely on it.
    test::Fifo fifo(dir / "fifo");
    ASSERT_TRUE(fifo.made());
    fs::create_symlink(fifo.path(), dir / "link-to-fifo");

    struct Case {
        const char* what;
        fs::path path;
        FileReadStatus status;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"small", dir / "small", FileReadStatus::Ok, "abc"},
        {"empty", dir / "empty", FileReadStatus::Ok, ""},
        {"exactly the bound", dir / "exact", FileReadStatus::Ok, std::string(kBound, 'x')},
        {"one byte over", dir / "over", FileReadStatus::TooLarge, ""},
        {"a link to a regular file", dir / "link-to-small", FileReadStatus::Ok, "abc"},
        {"a FIFO without a writer", fifo.path(), FileReadStatus::NotRegular, ""},
        {"a link to that FIFO", dir / "link-to-fifo", FileReadStatus::NotRegular, ""},
        {"a folder", dir / "folder", FileReadStatus::NotRegular, ""},
        {"a character device", "/dev/zero", FileReadStatus::NotRegular, ""},
        {"missing", dir / "missing", FileReadStatus::Missing, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case, not only the FIFO ones, runs under the one Fifo's bound, because releasing
        // that FIFO is what lets a blocked open return; a read that blocked then yields nullopt
        // and trips the assert below.
        const std::optional<FileRead> read =
            fifo.withinBound([path = c.path.string()] { return readRegularFile(path, kBound); });
        ASSERT_TRUE(read.has_value()) << "the read waited on the FIFO";
        EXPECT_EQ(read->status, c.status);
        EXPECT_EQ(read->bytes, c.bytes);
        // ok() is checked against the status for every case, so it must be true exactly when the
        // status is Ok.
        EXPECT_EQ(read->ok(), c.status == FileReadStatus::Ok);
    }
}

TEST(ReadRegularFile, TheProblemNamesTheFileAndWhy)
{
    struct Case {
        FileRead read;
        std::size_t bound;
        const char* text;
    };
    // TooLarge shows the bound as KiB when it is a whole number of KiB (256 * 1024 gives "256
    // KiB") and in bytes otherwise (100 gives "100 bytes"); Failed appends ": " and the error only
    // when the error text is non-empty; Ok gives an empty text.
    const std::vector<Case> cases = {
        {{FileReadStatus::Ok, "x", ""}, 8, ""},
        {{FileReadStatus::Missing, "", ""}, 8, "/tmp/a.hex does not exist"},
        {{FileReadStatus::NotRegular, "", ""}, 8, "/tmp/a.hex is not a regular file"},
        {{FileReadStatus::TooLarge, "", ""}, 256 * 1024, "/tmp/a.hex is larger than 256 KiB"},
        {{FileReadStatus::TooLarge, "", ""}, 100, "/tmp/a.hex is larger than 100 bytes"},
        {{FileReadStatus::Failed, "", "Input/output error"},
         8,
         "/tmp/a.hex cannot be read: Input/output error"},
        {{FileReadStatus::Failed, "", ""}, 8, "/tmp/a.hex cannot be read"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fileReadProblem("/tmp/a.hex", c.read, c.bound), c.text);
}

}  // namespace
}  // namespace cvk
