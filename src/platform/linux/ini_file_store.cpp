/*
 * Keeps application settings in an INI file. Reads are served from an in-memory document, and
 * writes are grouped into transactions that can nest. The outermost begin takes an exclusive flock
 * on a ".lock" file beside the target and reloads from disk. Changes edit document_, and the
 * outermost commit writes the whole text through replaceFile and records the file's identity;
 * rollback, or a failed inner step, restores stored_. reload skips rereading while device, inode,
 * size and modification time are unchanged. A file that parsed with damage is copied to a
 * ".damaged" name before it is first overwritten, and files that cannot be read are left alone
 * while the defaults are used.
 */
#include "platform/linux/ini_file_store.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include "platform/linux/atomic_file.h"
#include "platform/memory_settings_store.h"

namespace cvk {

namespace fs = std::filesystem;

namespace {

// The folder level between the config directory and the file name in userSettingsPath.
constexpr const char* kOrganisation = "Lumrick";

// Says a message on stderr once per process and text: the tool and the
// window read the store many times, and one finding must not flood the output.
void tellOnce(const std::string& message)
{
    static std::mutex mutex;
    static std::set<std::string> told;
    const std::lock_guard<std::mutex> lock(mutex);
    if (told.insert(message).second)
        std::fprintf(stderr, "cvkeys: %s\n", message.c_str());
}

std::string errnoText(int error) { return std::strerror(error); }

// absent is set only when open fails with ENOENT. problem holds a phrase that is appended after
// the path, and text is emptied whenever problem is set.
struct ReadResult {
    bool absent = false;
    std::optional<std::string> problem;
    std::string text;
    struct stat info {};
};

// The file's text, read without blocking on a FIFO or a device and without
// reading more than the limit.
ReadResult readBounded(const std::string& path)
{
    ReadResult r;
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer, and O_NOCTTY keeps a terminal
    // from becoming the controlling one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT)
            r.absent = true;
        else
            r.problem = "cannot be read (" + errnoText(errno) + ")";
        return r;
    }
    if (::fstat(fd, &r.info) != 0) {
        r.problem = "cannot be examined (" + errnoText(errno) + ")";
    } else if (S_ISDIR(r.info.st_mode)) {
        r.problem = "is a folder";
    } else if (!S_ISREG(r.info.st_mode)) {
        r.problem = "is not a regular file";
    } else if (static_cast<uintmax_t>(r.info.st_size) > kMaxSettingsFileBytes) {
        r.problem = "is larger than 16 MiB";
    } else {
        // One byte more than the stat size lets a read of 0 confirm the end without growing. A
        // file that grew after fstat doubles the buffer up to the limit + 1, and filling that
        // means it is over the limit: stat size 100 gives 101 bytes, and growth turns that into
        // 202.
        r.text.resize(static_cast<size_t>(r.info.st_size) + 1);
        size_t done = 0;
        for (;;) {
            if (done == r.text.size()) {
                if (r.text.size() > kMaxSettingsFileBytes) {
                    r.problem = "is larger than 16 MiB";
                    break;
                }
                r.text.resize(std::min<size_t>(r.text.size() * 2, kMaxSettingsFileBytes + 1));
            }
            const ssize_t n = ::read(fd, r.text.data() + done, r.text.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                r.problem = "cannot be read (" + errnoText(errno) + ")";
                break;
            }
            if (n == 0)
                break;
            done += static_cast<size_t>(n);
        }
        r.text.resize(done);
    }
    ::close(fd);
    if (r.problem)
        r.text.clear();
    return r;
}

// Creates missing ancestors first, each with mode 0700. EEXIST is accepted, so a folder made
// meanwhile by someone else does not fail the call. An empty path ends the recursion as success.
bool createFolders(const fs::path& folder, std::string& error)
{
    if (folder.empty())
        return true;
    std::error_code ec;
    if (fs::is_directory(folder, ec))
        return true;
    if (!createFolders(folder.parent_path(), error))
        return false;
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error = "cannot create the folder " + folder.string() + ": " + errnoText(errno);
        return false;
    }
    return true;
}

// Writes in 64 KiB chunks and retries on EINTR. A write of 0 sets errno to ENOSPC, so the caller
// always has a reason to report.
bool writeAll(int fd, const std::string& text)
{
    constexpr size_t kChunk = 64 * 1024;
    for (size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, std::min(kChunk, text.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

// Makes the same checks as readBounded but through stat, without opening the file; a missing file
// is no problem.
std::optional<std::string> settingsFileProblem(const std::string& iniPath)
{
    struct stat info {};
    if (::stat(iniPath.c_str(), &info) != 0)
        return errno == ENOENT ? std::nullopt
                               : std::optional<std::string>("cannot be examined (" + errnoText(errno) + ")");
    if (S_ISDIR(info.st_mode))
        return std::string("is a folder");
    if (!S_ISREG(info.st_mode))
        return std::string("is not a regular file");
    if (static_cast<uintmax_t>(info.st_size) > kMaxSettingsFileBytes)
        return std::string("is larger than 16 MiB");
    return std::nullopt;
}

// XDG_CONFIG_HOME is used only when it is absolute. Otherwise the home comes from HOME, then from
// the password entry, then "/". With HOME alone the result is
// $HOME/.config/<kOrganisation>/<name>.ini.
std::string userSettingsPath(const std::string& applicationName)
{
    std::string config;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/')
        config = xdg;
    else {
        const char* home = std::getenv("HOME");
        if (!home || !*home) {
            const passwd* user = ::getpwuid(::geteuid());
            home = user ? user->pw_dir : "/";
        }
        config = std::string(home) + "/.config";
    }
    return config + "/" + kOrganisation + "/" + applicationName + ".ini";
}

IniFileStore::IniFileStore(std::string path) : path_(std::move(path)) {}

IniFileStore::~IniFileStore()
{
    if (lockFd_ >= 0)
        ::close(lockFd_);
}

bool IniFileStore::fail(const std::string& why)
{
    lastError_ = why;
    return false;
}

// The test hook returns an errno to inject at the named step; without a hook the result is 0.
int IniFileStore::fault(const char* step, size_t written) const
{
    return faultHook_ ? faultHook_(step, written) : 0;
}

std::string IniFileStore::targetPath() const { return resolvedTarget(path_); }

// Returns true only when the loaded content differs from what was there before, and it then bumps
// generation_. Modification time is kept in nanoseconds, so a rewrite within the same second still
// differs.
bool IniFileStore::reload()
{
    struct stat info {};
    const bool exists = ::stat(path_.c_str(), &info) == 0;
    if (loaded_ && exists && identity_ && !problem_ &&
        *identity_ == Identity{info.st_dev, info.st_ino, info.st_size,
                               int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec})
        return false;
    // A file that is still absent, with no earlier problem, needs no reread.
    if (loaded_ && !exists && !identity_ && !problem_)
        return false;

    // An unreadable file resets stored_ to empty, so the defaults apply and the old content is
    // kept only to compare.
    const IniDocument before = std::move(stored_);
    loaded_ = true;
    identity_.reset();
    problem_.reset();
    sound_ = true;
    damagedKept_ = false;
    stored_ = {};
    ReadResult r = readBounded(path_);
    if (r.problem) {
        problem_ = "the settings file " + path_ + " " + *r.problem;
        lastError_ = *problem_ + "; it is left as it is and the defaults are used";
        tellOnce(lastError_);
    } else if (!r.absent) {
        IniParse parse = parseIni(r.text);
        stored_ = std::move(parse.document);
        sound_ = parse.sound;
        identity_ = Identity{r.info.st_dev, r.info.st_ino, r.info.st_size,
                             int64_t(r.info.st_mtim.tv_sec) * 1000000000 + r.info.st_mtim.tv_nsec};
    }
    // Any edits not yet committed are dropped here; begin calls this before its edits start.
    document_ = stored_;
    if (stored_ == before)
        return false;
    ++generation_;
    return true;
}

void IniFileStore::loadIfNeeded()
{
    if (!loaded_)
        reload();
}

// Does nothing inside a transaction, so pending edits cannot be discarded. The first load always
// reports a change.
bool IniFileStore::refresh()
{
    if (depth_ > 0)
        return false;
    if (!loaded_) {
        reload();
        return true;
    }
    return reload();
}

const IniValue* IniFileStore::find(const std::string& section, const std::string& entry)
{
    loadIfNeeded();
    if (!validSettingNames(section, entry))
        return nullptr;
    return document_.find(section, entry);
}

int32_t IniFileStore::readInt(const std::string& section, const std::string& entry, int32_t fallback)
{
    const IniValue* v = find(section, entry);
    if (!v || v->kind != IniValue::Kind::Text)
        return fallback;
    // Only Text values are parsed as integers, and an unparsable one gives the fallback.
    return parseStoredInteger(v->data).value_or(fallback);
}

std::string IniFileStore::readText(const std::string& section, const std::string& entry,
                                   const std::string& fallback)
{
    const IniValue* v = find(section, entry);
    return v && v->kind == IniValue::Kind::Text ? v->data : fallback;
}

std::optional<std::vector<uint8_t>> IniFileStore::readBytes(const std::string& section,
                                                            const std::string& entry)
{
    const IniValue* v = find(section, entry);
    if (!v || v->kind != IniValue::Kind::Bytes)
        return std::nullopt;
    std::vector<uint8_t> bytes(v->data.size());
    if (!bytes.empty())
        std::memcpy(bytes.data(), v->data.data(), bytes.size());
    return bytes;
}

// Outside a transaction, the single change gets its own begin and commit. Inside one, it only
// edits the document and leaves the write to the outermost commit.
template <typename Fn>
bool IniFileStore::change(const std::string& section, const std::string& entry, Fn apply)
{
    if (!validSettingNames(section, entry))
        return false;
    if (depth_ == 0) {
        if (!begin())
            return false;
        apply();
        changed_ = true;
        return commit();
    }
    apply();
    changed_ = true;
    return true;
}

bool IniFileStore::writeInt(const std::string& section, const std::string& entry, int32_t value)
{
    return change(section, entry, [&] {
        document_.set(section, entry, {IniValue::Kind::Text, std::to_string(value)});
    });
}

bool IniFileStore::writeText(const std::string& section, const std::string& entry, const std::string& value)
{
    return change(section, entry, [&] { document_.set(section, entry, {IniValue::Kind::Text, value}); });
}

bool IniFileStore::writeBytes(const std::string& section, const std::string& entry,
                              const std::vector<uint8_t>& value)
{
    return change(section, entry, [&] {
        document_.set(section, entry, {IniValue::Kind::Bytes, std::string(value.begin(), value.end())});
    });
}

std::vector<SettingEntry> IniFileStore::all()
{
    loadIfNeeded();
    std::vector<SettingEntry> list;
    for (const auto& [section, entries] : document_.sections()) {
        for (const auto& [key, value] : entries) {
            // Deeper groups are out of reach of the reads; leave them out here too.
            if (!validSettingNames(section, key) || value.kind == IniValue::Kind::Foreign)
                continue;
            SettingEntry e;
            e.section = section;
            e.entry = key;
            // Bytes stay bytes; text that parses as an integer is listed as Integer, and anything
            // else as Text.
            if (value.kind == IniValue::Kind::Bytes) {
                e.kind = SettingKind::Bytes;
                e.bytes.assign(value.data.begin(), value.data.end());
            } else if (const std::optional<int32_t> number = parseStoredInteger(value.data)) {
                e.kind = SettingKind::Integer;
                e.integer = *number;
            } else {
                e.kind = SettingKind::Text;
                e.text = value.data;
            }
            list.push_back(std::move(e));
        }
    }
    return list;
}

// Has effect only when an existing file was loaded; the next commit then keeps a damaged copy
// before overwriting it.
void IniFileStore::markDamaged()
{
    loadIfNeeded();
    if (identity_)
        sound_ = false;
}

// The lock file lives beside the resolved target, so its folder is created first. flock is polled
// every 10 ms until lockWaitMs_ runs out, and on success lockFd_ stays open until unlock.
bool IniFileStore::lock()
{
    const std::string target = targetPath();
    const std::string lockPath = target + ".lock";
    std::string error;
    if (!createFolders(fs::path(target).parent_path(), error))
        return fail(error);
    if (const int e = fault("lock"))
        return fail("the settings cannot be locked (" + lockPath + ": " + errnoText(e) + ")");
    lockFd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    if (lockFd_ < 0)
        return fail("the settings cannot be locked (" + lockPath + ": " + errnoText(errno) + ")");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(lockWaitMs_);
    for (;;) {
        if (::flock(lockFd_, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno == EINTR)
            continue;
        // A file system without locks (some network mounts): writers are
        // not kept apart, but each commit still replaces the file whole.
        if (errno != EWOULDBLOCK)
            return true;
        if (std::chrono::steady_clock::now() >= deadline) {
            ::close(lockFd_);
            lockFd_ = -1;
            return fail("another program is saving the settings and has not finished within " +
                        std::to_string(lockWaitMs_ / 1000) + " s (" + lockPath + " is locked)");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void IniFileStore::unlock()
{
    if (lockFd_ < 0)
        return;
    ::flock(lockFd_, LOCK_UN);
    ::close(lockFd_);
    lockFd_ = -1;
}

// A nested begin only deepens the count. The outermost one clears lastError_, locks, and reloads
// under the lock so that edits start from the latest file; an unreadable file releases the lock
// and fails.
bool IniFileStore::begin()
{
    if (depth_ > 0) {
        ++depth_;
        return true;
    }
    lastError_.clear();
    if (!lock())
        return false;
    reload();
    if (problem_) {
        unlock();
        return fail(*problem_);
    }
    depth_ = 1;
    changed_ = false;
    failed_ = false;
    return true;
}

// Tries target.damaged, then .damaged-2 up to .damaged-100; O_EXCL keeps earlier copies from being
// overwritten. A copy that fails partway is unlinked before giving up.
bool IniFileStore::keepDamagedCopy(const std::string& target)
{
    const ReadResult original = readBounded(target);
    if (original.problem || original.absent)
        return fail("the settings file " + target +
                    " could not be read in full and no copy of it could be kept");
    constexpr int kMaxCopies = 100;
    for (int n = 1; n <= kMaxCopies; ++n) {
        const std::string kept = target + ".damaged" + (n == 1 ? std::string() : "-" + std::to_string(n));
        const int fd = ::open(kept.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            break;
        const bool ok = writeAll(fd, original.text) && ::fsync(fd) == 0;
        const bool closed = ::close(fd) == 0;
        if (!ok || !closed) {
            ::unlink(kept.c_str());
            break;
        }
        damagedKept_ = true;
        tellOnce("the settings file " + target + " could not be read in full; the original is kept as " +
                 kept);
        return true;
    }
    return fail("the settings file " + target +
                " could not be read in full and no copy of it could be kept; it is left as it is");
}

// Only the outermost commit writes, and only when the document differs from what is stored.
bool IniFileStore::commit()
{
    if (depth_ == 0)
        return true;
    if (--depth_ > 0)
        return true;
    bool ok = true;
    if (failed_) {
        ok = fail(lastError_.empty() ? "a step of the change failed" : lastError_);
    } else if (changed_ && !(document_ == stored_)) {
        const std::string text = writeIni(document_);
        const std::string target = targetPath();
        // The size is checked on the produced text, before anything is written.
        if (text.size() > kMaxSettingsFileBytes) {
            ok = fail("the settings would grow to " + std::to_string(text.size() / (1024 * 1024)) +
                      " MiB, more than the 16 MiB a settings file may have");
        } else if (!sound_ && identity_ && !damagedKept_ && !keepDamagedCopy(target)) {
            ok = false;
        } else if (const std::string error = replaceFile(target, text, 0600, faultHook_); !error.empty()) {
            ok = fail("the settings file " + error);
        }
        if (ok) {
            stored_ = document_;
            sound_ = true;
            ++generation_;
            // Recording the new identity lets the next reload treat this write as unchanged.
            struct stat info {};
            if (::stat(path_.c_str(), &info) == 0)
                identity_ = Identity{info.st_dev, info.st_ino, info.st_size,
                                     int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
        }
    }
    // On failure the uncommitted edits are thrown away.
    if (!ok)
        document_ = stored_;
    changed_ = false;
    failed_ = false;
    unlock();
    return ok;
}

// An inner rollback only marks the transaction as failed, so the outer commit writes nothing. The
// outermost rollback restores the stored document and releases the lock.
void IniFileStore::rollback()
{
    if (depth_ == 0)
        return;
    if (--depth_ > 0) {
        // An inner step gave up: the whole action stores nothing.
        failed_ = true;
        return;
    }
    document_ = stored_;
    changed_ = false;
    failed_ = false;
    unlock();
}

std::unique_ptr<ISettingsStore> makeUserSettingsStore(const std::string& applicationName)
{
    return std::make_unique<IniFileStore>(userSettingsPath(applicationName));
}

std::unique_ptr<ISettingsStore> makeFileSettingsStore(const std::string& iniPath)
{
    return std::make_unique<IniFileStore>(iniPath);
}

}  // namespace cvk
