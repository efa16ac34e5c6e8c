#pragma once
// The settings store port: per-user values by section and entry, of three
// kinds. Real backends: an INI file (Linux), the registry (Windows); test
// backend: MemorySettingsStore.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cvk {

enum class SettingKind { Integer, Text, Bytes };

struct SettingEntry {
    std::string section;  // "" is the application key itself
    std::string entry;
    SettingKind kind = SettingKind::Integer;
    int64_t integer = 0;
    std::string text;  // UTF-8
    std::vector<uint8_t> bytes;
};

class ISettingsStore {
public:
    virtual ~ISettingsStore() = default;
    // A missing entry, or one stored as another kind, gives the default /
    // nullopt: never garbage.
    virtual int32_t readInt(const std::string& section, const std::string& entry, int32_t fallback) = 0;
    virtual std::string readText(const std::string& section, const std::string& entry,
                                 const std::string& fallback = {}) = 0;
    // The block exactly as written (its length kept).
    virtual std::optional<std::vector<uint8_t>> readBytes(const std::string& section,
                                                          const std::string& entry) = 0;
    // Writes report false when the store could not be written.
    virtual bool writeInt(const std::string& section, const std::string& entry, int32_t value) = 0;
    virtual bool writeText(const std::string& section, const std::string& entry,
                           const std::string& value) = 0;
    virtual bool writeBytes(const std::string& section, const std::string& entry,
                            const std::vector<uint8_t>& value) = 0;
    // Every entry, sorted by section then entry (for listings).
    virtual std::vector<SettingEntry> all() = 0;
    // A caller found a stored value it cannot use: a file-backed store keeps
    // a copy of its file before the next write changes it.
    virtual void markDamaged() {}

    // A transaction makes one user action's changes reach the store together
    // or not at all. begin() waits, a few seconds at most, for any other
    // program's transaction on the same store to end and then reads the
    // store afresh, so the reads that decide the change see what the others
    // wrote; the writes that follow are held until commit(). A begin() inside
    // a transaction joins it. Outside a transaction every write is a
    // transaction of its own. Use SettingsTransaction rather than these.
    virtual bool begin() { return true; }
    // false when nothing was stored (lastError() says why); the store then
    // holds what it held before begin().
    virtual bool commit() { return true; }
    virtual void rollback() {}
    // Why the last begin, commit or write failed, or why the store cannot be
    // read; "" when nothing failed.
    virtual std::string lastError() const { return {}; }
    // Reads the store afresh when another program changed it since it was
    // last read; true when what it holds changed.
    virtual bool refresh() { return false; }
    // Counts the changes of what the store holds, its own commits and what
    // refresh() or begin() found: a reader that remembers it can tell
    // whether anything changed since.
    virtual uint64_t generation() const { return 0; }
};

// One transaction: begun on construction, rolled back on destruction
// unless committed.
class SettingsTransaction {
public:
    explicit SettingsTransaction(ISettingsStore& store) : store_(store), open_(store.begin()) {}
    ~SettingsTransaction()
    {
        if (open_)
            store_.rollback();
    }
    SettingsTransaction(const SettingsTransaction&) = delete;
    SettingsTransaction& operator=(const SettingsTransaction&) = delete;

    // The transaction began: the store can be changed.
    bool open() const { return open_; }
    // "" when everything was stored, else why nothing was.
    std::string commit()
    {
        if (!open_)
            return failure();
        open_ = false;
        return store_.commit() ? std::string() : failure();
    }

private:
    std::string failure() const
    {
        std::string why = store_.lastError();
        return why.empty() ? std::string("the settings store refused the change") : why;
    }

    ISettingsStore& store_;
    bool open_;
};

}  // namespace cvk
