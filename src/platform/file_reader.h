#pragma once
// The port for reading a file the user names: only a regular file is read,
// never more than a bound, and opening it never waits (a FIFO with no writer
// or a device node would otherwise hold the caller for good).

#include <cstddef>
#include <string>

#include "platform/regular_file.h"

namespace cvk {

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
