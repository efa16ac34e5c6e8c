/*
 * Keeps settings as values under a per-user registry key. Each read opens the section's key,
 * fetches the raw value with queryValue, and turns it into a SettingEntry by its registry type
 * with classify. The entry is returned only when its kind is the one asked for. Each write creates
 * the section's key when needed and sets one value through write(), recording lastError_ when it
 * fails. begin, commit and rollback only count nesting in depth_ and remember whether a write
 * inside failed; all() walks the application key and its direct subkeys and sorts what it finds.
 */
#include "platform/windows/registry_store.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <tuple>
#include <utility>

#include "platform/memory_settings_store.h"
#include "platform/windows/utf.h"

namespace cvk {

namespace {

// Closes the key when it leaves scope.
class Key {
public:
    // Empty until a registry open or create call fills it through out(). The destructor then
    // closes the handle on every return path.
    Key() = default;
    ~Key()
    {
        if (key_)
            ::RegCloseKey(key_);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    HKEY* out() { return &key_; }
    HKEY get() const { return key_; }
    explicit operator bool() const { return key_ != nullptr; }

private:
    HKEY key_ = nullptr;
};

// The section is a subkey of the application key. Subkey "software\App" with section "Pads" gives
// "software\App\Pads", and section "" gives the application key itself.
std::wstring keyPath(const std::string& subkey, const std::string& section)
{
    return win::wide(section.empty() ? subkey : subkey + '\\' + section);
}

struct RawValue {
    DWORD type = REG_NONE;
    std::vector<uint8_t> data;
};

std::optional<RawValue> queryValue(HKEY key, const std::wstring& name)
{
    RawValue value;
    // The value may grow between the size query and the read: ask again.
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD size = 0;
        LSTATUS status = ::RegQueryValueExW(key, name.c_str(), nullptr, &value.type, nullptr, &size);
        if (status != ERROR_SUCCESS)
            return std::nullopt;
        // Never a null buffer: with one the call reports success and the
        // size of a value that grew meanwhile, without reading it.
        value.data.resize(std::max<DWORD>(size, 1));
        size = static_cast<DWORD>(value.data.size());
        status = ::RegQueryValueExW(key, name.c_str(), nullptr, &value.type, value.data.data(), &size);
        if (status == ERROR_MORE_DATA)
            continue;
        if (status != ERROR_SUCCESS || size > value.data.size())
            return std::nullopt;
        // A value that shrank between the two calls is trimmed to the size actually read.
        value.data.resize(size);
        return value;
    }
    // In all four rounds the value had grown past its own size query, so it reads as absent.
    return std::nullopt;
}

// What a raw value is as a setting; nullopt for the types the store does not
// write (REG_EXPAND_SZ, REG_MULTI_SZ, REG_QWORD, ...) and for a REG_DWORD that
// is not 4 bytes long.
std::optional<SettingEntry> classify(const RawValue& raw)
{
    SettingEntry entry;
    switch (raw.type) {
    case REG_DWORD: {
        // The four bytes are read as a uint32 and cast, so the bits writeInt stored give back its
        // int32. For example, 0xFFFFFFFF reads as -1.
        if (raw.data.size() != sizeof(uint32_t))
            return std::nullopt;
        uint32_t number = 0;
        std::memcpy(&number, raw.data.data(), sizeof number);
        entry.kind = SettingKind::Integer;
        entry.integer = static_cast<int32_t>(number);
        return entry;
    }
    case REG_SZ: {
        // An odd trailing byte is dropped by the division, since it cannot form a whole wide
        // character.
        std::wstring text(raw.data.size() / sizeof(wchar_t), L'\0');
        if (!text.empty())
            std::memcpy(text.data(), raw.data.data(), text.size() * sizeof(wchar_t));
        // The stored terminating zero, or one that a hand-made value has early.
        text.resize(std::wcslen(text.c_str()));
        entry.kind = SettingKind::Text;
        entry.text = win::narrow(text);
        return entry;
    }
    case REG_BINARY:
        // The data is copied whole. A zero-length value gives an empty block, which is present
        // rather than nullopt.
        entry.kind = SettingKind::Bytes;
        entry.bytes = raw.data;
        return entry;
    default: return std::nullopt;
    }
}

std::optional<SettingEntry> lookUp(const std::string& subkey, const std::string& section,
                                   const std::string& entry, SettingKind kind)
{
    // Names that validSettingNames rejects read as absent. listValues and write apply the same
    // check.
    if (!validSettingNames(section, entry))
        return std::nullopt;
    Key key;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, keyPath(subkey, section).c_str(), 0, KEY_QUERY_VALUE, key.out()) !=
        ERROR_SUCCESS)
        return std::nullopt;
    const std::optional<RawValue> raw = queryValue(key.get(), win::wide(entry));
    if (!raw)
        return std::nullopt;
    std::optional<SettingEntry> value = classify(*raw);
    // A kind mismatch reads as absent, so readInt on a REG_SZ value gives its fallback.
    if (!value || value->kind != kind)
        return std::nullopt;
    return value;
}

// Appends the readable values of one open key as entries of section.
void listValues(HKEY key, const std::string& section, std::vector<SettingEntry>& out)
{
    // These give the longest value name, counted without its terminating zero (hence the +1
    // below), and the largest data size. Both size the buffers for the loop.
    DWORD maxName = 0;
    DWORD maxData = 0;
    if (::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &maxName,
                           &maxData, nullptr, nullptr) != ERROR_SUCCESS)
        return;
    std::wstring name(maxName + 1, L'\0');
    RawValue raw;
    raw.data.resize(std::max<DWORD>(maxData, 1));  // never null, as in queryValue
    // The index advances only after a value was read, so a retry after ERROR_MORE_DATA asks for
    // the same value again. Any other failure, ERROR_NO_MORE_ITEMS included, ends the listing.
    for (DWORD index = 0;;) {
        DWORD nameLength = static_cast<DWORD>(name.size());
        DWORD size = static_cast<DWORD>(raw.data.size());
        const LSTATUS status =
            ::RegEnumValueW(key, index, name.data(), &nameLength, nullptr, &raw.type, raw.data.data(), &size);
        if (status == ERROR_MORE_DATA) {
            // Changed since the size query: grow and ask for the same value.
            name.resize(std::max<std::size_t>(name.size() * 2, 256));
            raw.data.resize(std::max<std::size_t>(raw.data.size() * 2, size));
            continue;
        }
        if (status != ERROR_SUCCESS || size > raw.data.size())
            break;
        ++index;
        // Only the size bytes this value filled are kept, since the shared buffer may still hold
        // the tail of a longer earlier value.
        RawValue value{raw.type, std::vector<uint8_t>(raw.data.begin(), raw.data.begin() + size)};
        std::optional<SettingEntry> entry = classify(value);
        if (!entry)
            continue;
        entry->section = section;
        entry->entry = win::narrow(std::wstring_view(name.data(), nameLength));
        if (validSettingNames(entry->section, entry->entry))
            out.push_back(std::move(*entry));
    }
}

}  // namespace

RegistrySettingsStore::RegistrySettingsStore(std::string subkey) : subkey_(std::move(subkey)) {}

std::unique_ptr<RegistrySettingsStore> RegistrySettingsStore::forUser(const std::string& applicationName)
{
    return forCurrentUserKey("software\\Lumrick\\" + applicationName);
}

std::unique_ptr<RegistrySettingsStore> RegistrySettingsStore::forCurrentUserKey(const std::string& subkey)
{
    // Built with new because the constructor is private, which std::make_unique could not reach.
    return std::unique_ptr<RegistrySettingsStore>(new RegistrySettingsStore(subkey));
}

std::string RegistrySettingsStore::location() const { return "HKEY_CURRENT_USER\\" + subkey_; }

int32_t RegistrySettingsStore::readInt(const std::string& section, const std::string& entry, int32_t fallback)
{
    const std::optional<SettingEntry> value = lookUp(subkey_, section, entry, SettingKind::Integer);
    return value ? static_cast<int32_t>(value->integer) : fallback;
}

std::string RegistrySettingsStore::readText(const std::string& section, const std::string& entry,
                                            const std::string& fallback)
{
    std::optional<SettingEntry> value = lookUp(subkey_, section, entry, SettingKind::Text);
    return value ? std::move(value->text) : fallback;
}

std::optional<std::vector<uint8_t>> RegistrySettingsStore::readBytes(const std::string& section,
                                                                     const std::string& entry)
{
    std::optional<SettingEntry> value = lookUp(subkey_, section, entry, SettingKind::Bytes);
    if (!value)
        return std::nullopt;
    return std::move(value->bytes);
}

bool RegistrySettingsStore::write(const std::string& section, const std::string& entry, unsigned long type,
                                  const void* data, std::size_t size)
{
    // RegSetValueExW takes the length as a DWORD, so a larger block is refused before any key is
    // touched.
    if (!validSettingNames(section, entry) || size > 0xFFFFFFFFu)
        return false;
    Key key;
    // RegCreateKeyExW opens the section's key, or creates it when absent, so the first write into
    // a new section succeeds.
    LONG status = ::RegCreateKeyExW(HKEY_CURRENT_USER, keyPath(subkey_, section).c_str(), 0, nullptr,
                                    REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, key.out(), nullptr);
    if (status == ERROR_SUCCESS)
        status = ::RegSetValueExW(key.get(), win::wide(entry).c_str(), 0, type,
                                  static_cast<const BYTE*>(data), static_cast<DWORD>(size));
    if (status == ERROR_SUCCESS)
        return true;
    lastError_ = "the registry value " + location() + "\\" + (section.empty() ? "" : section + "\\") + entry +
                 " could not be written (error " + std::to_string(status) + ")";
    // Outside a transaction only lastError_ records the failure. Inside one, failed_ stays set
    // until the next outermost begin, so the commit reports the failure even when later writes
    // succeed.
    failed_ = failed_ || depth_ > 0;
    return false;
}

bool RegistrySettingsStore::begin()
{
    // Only the outermost begin clears the previous failure. There is nothing to wait for, so begin
    // always succeeds.
    if (depth_++ == 0) {
        failed_ = false;
        lastError_.clear();
    }
    return true;
}

bool RegistrySettingsStore::commit()
{
    // With no open transaction, or when an inner one ends, commit reports success; only the
    // outermost commit reports failed_. Example: begin, begin, a failing write, then commit gives
    // true and the next commit gives false.
    if (depth_ == 0 || --depth_ > 0)
        return true;
    return !failed_;
}

void RegistrySettingsStore::rollback()
{
    // Values already written stay: the registry cannot take several back.
    if (depth_ > 0)
        --depth_;
}

bool RegistrySettingsStore::writeInt(const std::string& section, const std::string& entry, int32_t value)
{
    // The int32 is stored as its two's-complement bits in an unsigned DWORD, so -1 is stored as
    // 0xFFFFFFFF.
    const auto number = static_cast<uint32_t>(value);
    return write(section, entry, REG_DWORD, &number, sizeof number);
}

bool RegistrySettingsStore::writeText(const std::string& section, const std::string& entry,
                                      const std::string& value)
{
    // A zero inside the text is where classify's wcslen would cut it on reading, so such a text is
    // refused. The failure is recorded the same way as in write.
    if (value.find('\0') != std::string::npos) {
        lastError_ = "a text holding a zero character cannot be a registry text (" + entry + ")";
        failed_ = failed_ || depth_ > 0;
        return false;
    }
    // For "ab" the stored value is three wide characters including the terminating zero, which is
    // six bytes.
    const std::wstring text = win::wide(value);
    // With its terminating zero, as REG_SZ wants.
    return write(section, entry, REG_SZ, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
}

bool RegistrySettingsStore::writeBytes(const std::string& section, const std::string& entry,
                                       const std::vector<uint8_t>& value)
{
    // An empty block passes no data pointer and a zero length. This stores an empty REG_BINARY,
    // which readBytes returns as an empty vector.
    return write(section, entry, REG_BINARY, value.empty() ? nullptr : value.data(), value.size());
}

std::vector<SettingEntry> RegistrySettingsStore::all()
{
    std::vector<SettingEntry> entries;
    Key app;
    // KEY_READ is used rather than KEY_QUERY_VALUE, since the subkeys are enumerated too. A
    // missing application key gives an empty list.
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, win::wide(subkey_).c_str(), 0, KEY_READ, app.out()) !=
        ERROR_SUCCESS)
        return entries;
    listValues(app.get(), "", entries);

    // Section names are collected before any of them is opened. Only direct subkeys are listed, so
    // values of deeper keys never appear.
    std::vector<std::wstring> sections;
    std::wstring name(256, L'\0');  // key names are at most 255 characters
    for (DWORD index = 0;; ++index) {
        DWORD length = static_cast<DWORD>(name.size());
        if (::RegEnumKeyExW(app.get(), index, name.data(), &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        sections.emplace_back(name.data(), length);
    }
    for (const std::wstring& section : sections) {
        Key sub;
        if (::RegOpenKeyExW(app.get(), section.c_str(), 0, KEY_QUERY_VALUE, sub.out()) == ERROR_SUCCESS)
            listValues(sub.get(), win::narrow(section), entries);
    }
    // Section "" sorts before every other, so the application key's own values come first.
    std::sort(entries.begin(), entries.end(), [](const SettingEntry& a, const SettingEntry& b) {
        return std::tie(a.section, a.entry) < std::tie(b.section, b.entry);
    });
    return entries;
}

}  // namespace cvk
