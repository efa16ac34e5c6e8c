#pragma once
// The port for reading a file the user names: only a regular file is read,
// never more than a bound, and opening it never waits (a FIFO with no writer
// or a device node would otherwise hold the caller for good).

#include <cstddef>
#include <string>

namespace cvk {

enum class FileReadError { None, CannotOpen, NotRegularFile, TooLarge, ReadFailed };

struct FileRead {
    FileReadError error = FileReadError::None;
    std::string bytes;   // the whole file when error is None
    std::string reason;  // the system's words for CannotOpen and ReadFailed
    bool ok() const { return error == FileReadError::None; }
};

class IFileReader {
public:
    virtual ~IFileReader() = default;
    // The whole file when it is a regular file of at most maxBytes.
    virtual FileRead read(const std::string& path, std::size_t maxBytes) = 0;
};

// "/tmp/x is not a regular file", "... is larger than 256 KiB", ...: what
// went wrong, for a message that names the file.
std::string fileReadProblem(const std::string& path, const FileRead& read, std::size_t maxBytes);

}  // namespace cvk
