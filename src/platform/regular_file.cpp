#include "platform/regular_file.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <filesystem>
#include <fstream>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace cvk {

namespace {

FileRead failed(FileReadStatus status, std::string reason = {})
{
    FileRead r;
    r.status = status;
    r.reason = std::move(reason);
    return r;
}

}  // namespace

#ifdef _WIN32

// Windows has no FIFOs among files; pipes and devices (CON, NUL, COM1) are
// not regular files to the file system's status, which is asked first.
FileRead readRegularFile(const std::string& path, std::size_t maxBytes)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path name(std::u8string(path.begin(), path.end()));
    const fs::file_status status = fs::status(name, error);
    if (status.type() == fs::file_type::not_found)
        return failed(FileReadStatus::Missing);
    if (error)
        return failed(FileReadStatus::Failed, error.message());
    if (!fs::is_regular_file(status))
        return failed(FileReadStatus::NotRegular);
    const std::uintmax_t size = fs::file_size(name, error);
    if (error)
        return failed(FileReadStatus::Failed, error.message());
    if (size > maxBytes)
        return failed(FileReadStatus::TooLarge);
    std::ifstream in(name, std::ios::binary);
    if (!in)
        return failed(FileReadStatus::Failed, "cannot be opened");
    FileRead r;
    r.bytes.resize(maxBytes + 1);
    in.read(r.bytes.data(), static_cast<std::streamsize>(r.bytes.size()));
    if (in.bad())
        return failed(FileReadStatus::Failed, "read error");
    r.bytes.resize(static_cast<std::size_t>(in.gcount()));
    if (r.bytes.size() > maxBytes)
        return failed(FileReadStatus::TooLarge);
    r.status = FileReadStatus::Ok;
    return r;
}

#else

FileRead readRegularFile(const std::string& path, std::size_t maxBytes)
{
    // A look before opening keeps devices unopened (opening some has an
    // effect of its own); the check on the opened file is the one that holds.
    struct stat before {};
    if (::stat(path.c_str(), &before) != 0)
        return failed(errno == ENOENT || errno == ENOTDIR ? FileReadStatus::Missing : FileReadStatus::Failed,
                      std::strerror(errno));
    if (!S_ISREG(before.st_mode))
        return failed(FileReadStatus::NotRegular);

    // O_NONBLOCK: a FIFO put in the file's place opens at once instead of
    // waiting for a writer; on a regular file it changes nothing.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return failed(errno == ENOENT ? FileReadStatus::Missing : FileReadStatus::Failed,
                      std::strerror(errno));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    struct stat opened {};
    if (::fstat(fd, &opened) != 0)
        return failed(FileReadStatus::Failed, std::strerror(errno));
    if (!S_ISREG(opened.st_mode))
        return failed(FileReadStatus::NotRegular);
    if (opened.st_size < 0 || static_cast<std::uintmax_t>(opened.st_size) > maxBytes)
        return failed(FileReadStatus::TooLarge);

    FileRead r;
    // One byte past the bound tells a file that grew while it was read.
    r.bytes.resize(std::min<std::size_t>(static_cast<std::size_t>(opened.st_size), maxBytes) + 1);
    std::size_t done = 0;
    while (done < r.bytes.size()) {
        const ssize_t n = ::read(fd, r.bytes.data() + done, r.bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return failed(FileReadStatus::Failed, std::strerror(errno));
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
        if (done == r.bytes.size() && done <= maxBytes)
            r.bytes.resize(std::min(maxBytes + 1, r.bytes.size() * 2));  // it grew; keep reading to the bound
    }
    r.bytes.resize(done);
    if (done > maxBytes)
        return failed(FileReadStatus::TooLarge);
    r.status = FileReadStatus::Ok;
    return r;
}

#endif

std::string fileReadProblem(const FileRead& read, std::size_t maxBytes)
{
    switch (read.status) {
    case FileReadStatus::Ok: return {};
    case FileReadStatus::Missing: return "does not exist";
    case FileReadStatus::NotRegular: return "is not a regular file";
    case FileReadStatus::TooLarge: return fmt::format("is larger than {} bytes", maxBytes);
    case FileReadStatus::Failed: break;
    }
    return read.reason.empty() ? std::string("cannot be read") : "cannot be read: " + read.reason;
}

}  // namespace cvk
