/*
 * Replaces a file as a whole through a hidden temporary file in the same folder. The text is
 * written in chunks, the file is given the old file's permission bits (or the mode for a new
 * file), flushed, closed and renamed over the target, and the folder is flushed last.
 * resolvedTarget picks the file a link points to, so the rename replaces that file and the link
 * stays. A failure before the rename removes the temporary file and returns a message naming the
 * resolved path. The fault hook lets tests fail any step by returning an errno value.
 */
#include "platform/linux/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace cvk {

namespace fs = std::filesystem;

std::string resolvedTarget(const std::string& path)
{
    struct stat info {};
    // lstat looks at the path itself, so only a link is resolved; weakly_canonical also works when
    // the link points to a file that does not exist yet, and on any error the path is used as
    // given.
    if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        std::error_code ec;
        const fs::path resolved = fs::weakly_canonical(path, ec);
        if (!ec)
            return resolved.string();
    }
    return path;
}

std::string replaceFile(const std::string& path, const std::string& text, mode_t newFileMode,
                        const FileFault& fault)
{
    const std::string target = resolvedTarget(path);
    // With no hook set, every step reports 0 and goes ahead.
    const auto step = [&](const char* name, size_t written = 0) { return fault ? fault(name, written) : 0; };
    const auto failed = [&](const char* what, int error) {
        return target + " could not be " + what + " (" + std::strerror(error) + ")";
    };
    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    // A folder or device under the name is refused before anything is created.
    if (exists && !S_ISREG(old.st_mode))
        return target + " is not a regular file";
    if (exists && ::access(target.c_str(), W_OK) != 0)
        return failed("written", errno);

    const fs::path targetPath(target);
    const fs::path folder = targetPath.has_parent_path() ? targetPath.parent_path() : fs::path(".");
    if (const int e = step("create"))
        return failed("written", e);
    // The temporary file sits in the target's own folder, so the rename stays on one file system;
    // mkostemp replaces the six X's with a unique suffix and creates the file exclusively.
    std::string temp = (folder / ("." + targetPath.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return failed("written", errno);
    // The open flag says whether fd still needs closing; after a failed close it is not closed a
    // second time.
    const auto abandon = [&](const char* what, int error, bool open) {
        if (open)
            ::close(fd);
        ::unlink(temp.c_str());
        return failed(what, error);
    };
    constexpr size_t kChunk = 64 * 1024;
    for (size_t done = 0; done < text.size();) {
        if (const int e = step("write", done))
            return abandon("written", e, true);
        // At most 64 KiB go per call and a short write just moves done forward: 150000 bytes go as
        // 65536, 65536 and 18928.
        const ssize_t n = ::write(fd, text.data() + done, std::min(kChunk, text.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return abandon("written", n == 0 ? ENOSPC : errno, true);
        done += static_cast<size_t>(n);
    }
    // The mask keeps the permission, setuid, setgid and sticky bits and drops st_mode's file type
    // bits.
    if (::fchmod(fd, exists ? (old.st_mode & 07777) : newFileMode) != 0)
        return abandon("written", errno, true);
    if (const int e = step("sync"))
        return abandon("written", e, true);
    // The data reaches the disk before the target's name points at it.
    if (::fsync(fd) != 0)
        return abandon("written", errno, true);
    if (const int e = step("close"))
        return abandon("written", e, true);
    if (::close(fd) != 0)
        return abandon("written", errno, false);
    // From here on the message says "replaced", because the text itself was written.
    if (const int e = step("rename"))
        return abandon("replaced", e, false);
    if (::rename(temp.c_str(), target.c_str()) != 0)
        return abandon("replaced", errno, false);
    // The rename reaches the disk with the folder. Where the folder cannot
    // be flushed the new file is in place all the same.
    step("sync-folder");
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

}  // namespace cvk
