#pragma once
// The settings store in an INI file (the dialect QSettings writes, so files
// of earlier versions read as they were).
//
// The file is read once and then served from memory; refresh() and begin()
// read it again when it changed on disk. Every change is one commit: under
// an exclusive lock ("<file>.lock", an flock that dies with its owner, so a
// lock file left behind by a killed program costs nothing) the file is read
// afresh, the change applied, and the whole new text written to a new file
// beside it (created exclusively, never through a link), flushed to disk
// with its folder, and renamed over the old one. Any failure leaves the old
// file byte for byte and is reported to the caller.
//
// A path that is not a regular file, or one over kMaxSettingsFileBytes, is
// never read nor written. A file that could not be parsed in full gives what
// could be read; before the first commit rewrites it, the original is copied
// to the first free name of "<file>.damaged", "<file>.damaged-2", ..., and
// when no copy can be made the commit is refused.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ini_text.h"
#include "platform/settings_store.h"

namespace cvk {

// Far beyond any real settings file; a bigger one is not read, and a commit
// that would make the file bigger is refused.
inline constexpr uintmax_t kMaxSettingsFileBytes = 16 * 1024 * 1024;

// Why the file at the path is not one the store reads ("is a folder", "is
// not a regular file", ...), or nullopt when it is usable or absent.
std::optional<std::string> settingsFileProblem(const std::string& iniPath);

// The user's settings file of the company "Lumrick" and the application:
// $XDG_CONFIG_HOME/Lumrick/<name>.ini, by default under ~/.config.
std::string userSettingsPath(const std::string& applicationName);

class IniFileStore final : public ISettingsStore {
public:
    explicit IniFileStore(std::string path);
    ~IniFileStore() override;

    int32_t readInt(const std::string& section, const std::string& entry, int32_t fallback) override;
    std::string readText(const std::string& section, const std::string& entry,
                         const std::string& fallback = {}) override;
    std::optional<std::vector<uint8_t>> readBytes(const std::string& section,
                                                  const std::string& entry) override;
    bool writeInt(const std::string& section, const std::string& entry, int32_t value) override;
    bool writeText(const std::string& section, const std::string& entry, const std::string& value) override;
    bool writeBytes(const std::string& section, const std::string& entry,
                    const std::vector<uint8_t>& value) override;
    std::vector<SettingEntry> all() override;
    void markDamaged() override;
    bool begin() override;
    bool commit() override;
    void rollback() override;
    std::string lastError() const override { return lastError_; }
    bool refresh() override;
    uint64_t generation() const override { return generation_; }

    const std::string& location() const { return path_; }

    // For tests of the file layer: called before every step of a commit
    // ("lock", then those of replaceFile); a step it returns an errno value
    // for fails with that error.
    using FaultHook = std::function<int(const char* step, size_t written)>;
    void setFaultHook(FaultHook hook) { faultHook_ = std::move(hook); }
    // How long begin() waits for another program's lock.
    void setLockWaitMs(int ms) { lockWaitMs_ = ms; }

private:
    struct Identity {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = -1;
        int64_t modifiedNs = 0;
        bool operator==(const Identity&) const = default;
    };

    void loadIfNeeded();
    // Reads the file when it is not the one last read; true when it was.
    bool reload();
    template <typename Fn>
    bool change(const std::string& section, const std::string& entry, Fn apply);
    const IniValue* find(const std::string& section, const std::string& entry);
    bool fail(const std::string& why);
    int fault(const char* step, size_t written = 0) const;
    bool lock();
    void unlock();
    bool keepDamagedCopy(const std::string& target);
    std::string targetPath() const;

    std::string path_;
    bool loaded_ = false;
    IniDocument document_;  // what the reads see, with the open transaction's writes
    IniDocument stored_;    // what the file holds
    std::optional<Identity> identity_;
    bool sound_ = true;
    std::optional<std::string> problem_;  // the file is not one to read
    bool damagedKept_ = false;
    uint64_t generation_ = 0;

    int depth_ = 0;
    bool changed_ = false;
    bool failed_ = false;
    int lockFd_ = -1;
    int lockWaitMs_ = 5000;
    std::string lastError_;
    FaultHook faultHook_;
};

std::unique_ptr<ISettingsStore> makeUserSettingsStore(const std::string& applicationName);
std::unique_ptr<ISettingsStore> makeFileSettingsStore(const std::string& iniPath);

}  // namespace cvk
