#include "platform/file_reader.h"

#include <fmt/format.h>

namespace cvk {

std::string fileReadProblem(const std::string& path, const FileRead& read, std::size_t maxBytes)
{
    const std::string bound =
        maxBytes % 1024 == 0 ? fmt::format("{} KiB", maxBytes / 1024) : fmt::format("{} bytes", maxBytes);
    switch (read.error) {
    case FileReadError::None: return {};
    case FileReadError::CannotOpen: return fmt::format("{} cannot be opened: {}", path, read.reason);
    case FileReadError::NotRegularFile: return fmt::format("{} is not a regular file", path);
    case FileReadError::TooLarge: return fmt::format("{} is larger than {}", path, bound);
    case FileReadError::ReadFailed: return fmt::format("{} cannot be read: {}", path, read.reason);
    }
    return fmt::format("{} cannot be read", path);
}

}  // namespace cvk
