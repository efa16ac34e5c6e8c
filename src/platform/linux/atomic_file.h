#pragma once
// Replacing a whole file so that a failure at any point (a full disk, a
// kill, a power loss) leaves either the old file byte for byte or the new
// one: the text goes to a new file beside the target (created exclusively,
// so a planted name or link is never followed), is flushed to disk, and is
// renamed over the target; the folder is flushed after. A target that is a
// symbolic link is written through: the file it points to is replaced and
// the link stays.

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>

namespace cvk {

// For tests of the file layer: called before each step ("create", "write",
// "sync", "close", "rename", "sync-folder"); an errno value it returns makes
// that step fail. A write step passes the bytes written so far.
using FileFault = std::function<int(const char* step, size_t written)>;

// The file a path names, links resolved; the path itself when it is none.
std::string resolvedTarget(const std::string& path);

// "" when the file now holds text, else why it still holds what it held
// ("<path> could not be written (No space left on device)"). A new file
// gets newFileMode; a replaced one keeps its mode. A target the user
// cannot write is refused, as the user's read-only mark asks.
std::string replaceFile(const std::string& path, const std::string& text, mode_t newFileMode = 0644,
                        const FileFault& fault = {});

}  // namespace cvk
