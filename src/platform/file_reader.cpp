/*
 * Turns a FileRead that did not succeed into a sentence naming the file. An Ok read gives an empty
 * string.
 */
#include "platform/file_reader.h"

#include <fmt/format.h>

namespace cvk {

std::string fileReadProblem(const std::string& path, const FileRead& read, std::size_t maxBytes)
{
    // The limit is shown in KiB only when it divides evenly: 262144 gives "256 KiB", 1000 gives
    // "1000 bytes".
    const std::string bound =
        maxBytes % 1024 == 0 ? fmt::format("{} KiB", maxBytes / 1024) : fmt::format("{} bytes", maxBytes);
    switch (read.status) {
    case FileReadStatus::Ok: return {};
    case FileReadStatus::Missing: return fmt::format("{} does not exist", path);
    case FileReadStatus::NotRegular: return fmt::format("{} is not a regular file", path);
    case FileReadStatus::TooLarge: return fmt::format("{} is larger than {}", path, bound);
    case FileReadStatus::Failed:
        return read.reason.empty() ? fmt::format("{} cannot be read", path)
                                   : fmt::format("{} cannot be read: {}", path, read.reason);
    }
    // Reached only for a status value outside the listed enumerators.
    return fmt::format("{} cannot be read", path);
}

}  // namespace cvk
