#pragma once
// Reading a file whose name came from outside the program (a language file,
// a profile file the user picked): only a regular file is read, at most a
// given number of bytes, and opening never waits. The type is checked on
// the opened file, so a name that is swapped for a FIFO or a device between
// a look and the open cannot hold the caller, and a FIFO without a writer
// is never waited for.

#include <cstddef>
#include <string>

namespace cvk {

enum class FileReadStatus {
    Ok,
    Missing,     // no such file (or a folder on the way is missing)
    NotRegular,  // a folder, a FIFO, a socket, a device
    TooLarge,    // more than the bound
    Failed,      // no permission, a read error
};

struct FileRead {
    FileReadStatus status = FileReadStatus::Failed;
    std::string bytes;   // the whole file when status is Ok, else empty
    std::string reason;  // the system's words for Failed
    bool ok() const { return status == FileReadStatus::Ok; }
};

// The file at `path` when it is a regular file of at most maxBytes bytes.
// A file that grows past the bound while it is read counts as too large.
FileRead readRegularFile(const std::string& path, std::size_t maxBytes);

// Why a read failed, to follow a file name: "is not a regular file",
// "is larger than 1048576 bytes", "does not exist", "cannot be read:
// Permission denied". Empty for Ok.
std::string fileReadProblem(const FileRead& read, std::size_t maxBytes);

}  // namespace cvk
