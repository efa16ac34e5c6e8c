/*
 * Parses HID report descriptors and small sysfs and USB texts for the hidraw backend, without
 * touching a device. topLevelCollections walks a descriptor item by item. It tracks the global
 * usage page, with Push and Pop, and the first Usage of the current local set, and records one
 * pair for each Collection opened at depth 0. entriesPerCollection runs it on descriptors from a
 * caller-supplied reader to split hidapi's entries into one per top-level collection, and falls
 * back to hidapi's own pairs. The remaining helpers turn paths, sysfs numbers, string descriptors
 * and errno values into the forms the backend needs, and discardQueuedInput drains a bounded
 * number of stale reports through the caller's poll.
 */
#include "platform/linux/hidraw_util.h"

#include <algorithm>
#include <cerrno>
#include <map>

namespace cvk::hidraw {

namespace {
// The language id firstLangId returns when descriptor 0 gives none.
constexpr uint16_t kUsEnglish = 0x0409;
constexpr std::string_view kHidrawPrefix = "hidraw";
}  // namespace

std::vector<UsagePair> topLevelCollections(std::span<const uint8_t> d)
{
    // Tags are the prefix with its two size bits cleared, so each matches any data size; kLongItem
    // alone is compared with the whole prefix.
    enum : uint8_t {
        kCollection = 0xA0,
        kEndCollection = 0xC0,
        kUsagePage = 0x04,
        kPush = 0xA4,
        kPop = 0xB4,
        kUsage = 0x08,
        kLongItem = 0xFE,
    };
    // Bits 2 and 3 of the prefix give the item type, and zero means Main.
    constexpr uint8_t kTypeMain = 0x00;

    std::vector<UsagePair> result;
    // Push saves the current page and Pop restores it; a Pop on an empty stack leaves the page as
    // it is.
    std::vector<uint32_t> pageStack;
    uint32_t page = 0;
    // The first Usage of the current local set (a plain flag and value: GCC 12
    // reports a false maybe-uninitialized on std::optional here at -O2).
    bool haveUsage = false;
    uint32_t usage = 0;
    // Size of the first Usage item in bytes; only a 4-byte usage carries its own page.
    int usageSize = 0;
    // Nesting level of open collections; only those opened at depth 0 yield a pair.
    int depth = 0;

    std::size_t pos = 0;
    while (pos < d.size()) {
        const uint8_t prefix = d[pos];
        // A long item holds a size byte and a tag byte after the prefix, so it spans 3 + size
        // bytes; a size of 5 skips 8 bytes. If the size byte itself is missing, the walk ends.
        if (prefix == kLongItem) {
            if (pos + 1 >= d.size())
                break;
            pos += 3 + std::size_t{d[pos + 1]};
            continue;
        }
        // Size code 3 means 4 bytes and codes 0 to 2 are literal, so prefix 0x06 has tag 0x04 and
        // 2 data bytes.
        const std::size_t size = (prefix & 0x03) == 3 ? 4 : (prefix & 0x03);
        // A truncated item ends the walk, and the pairs found before it are kept.
        if (pos + 1 + size > d.size())
            break;
        uint32_t value = 0;
        // Data bytes are little-endian: 0x01 then 0xFF give 0xFF01.
        for (std::size_t i = 0; i < size; ++i)
            value |= uint32_t{d[pos + 1 + i]} << (8 * i);
        const uint8_t tag = prefix & 0xFC;

        switch (tag) {
        case kUsagePage: page = value; break;
        case kPush: pageStack.push_back(page); break;
        case kPop:
            if (!pageStack.empty()) {
                page = pageStack.back();
                pageStack.pop_back();
            }
            break;
        case kUsage:
            // Later Usages of the same local set are ignored.
            if (!haveUsage) {
                haveUsage = true;
                usage = value;
                usageSize = static_cast<int>(size);
            }
            break;
        case kCollection:
            if (depth == 0) {
                UsagePair pair;
                if (haveUsage) {
                    // A 4-byte usage carries its own page in the high half.
                    pair.usagePage = static_cast<uint16_t>(usageSize == 4 ? usage >> 16 : page);
                    pair.usage = static_cast<uint16_t>(usage & 0xFFFF);
                } else {
                    // Without a Usage, the pair takes the current page and keeps usage 0.
                    pair.usagePage = static_cast<uint16_t>(page);
                }
                result.push_back(pair);
            }
            ++depth;
            break;
        case kEndCollection:
            // An unmatched End Collection is ignored, so depth never goes below zero.
            if (depth > 0)
                --depth;
            break;
        default: break;
        }
        // Every main item ends the local set.
        if ((prefix & 0x0C) == kTypeMain) {
            haveUsage = false;
            usage = 0;
            usageSize = 0;
        }
        pos += 1 + size;
    }
    return result;
}

// Paths are handled in the order they first appear, and done skips their later entries. Vendor,
// product and the other fields come from each path's first entry only.
std::vector<HidInterfaceInfo> entriesPerCollection(const std::vector<HidInterfaceInfo>& raw,
                                                   const DescriptorReader& readDescriptor)
{
    std::vector<HidInterfaceInfo> result;
    std::map<std::string, bool> done;
    for (const auto& first : raw) {
        if (done[first.path])
            continue;
        done[first.path] = true;

        std::vector<UsagePair> pairs;
        // A null reader or a failed read leaves pairs empty, which selects the fallback below.
        if (readDescriptor) {
            if (const auto descriptor = readDescriptor(first.path))
                pairs = topLevelCollections(*descriptor);
        }
        if (pairs.empty()) {
            // Gathers the distinct pairs of every entry with this path, in the order they appear
            // in raw.
            for (const auto& e : raw) {
                const UsagePair pair{e.usagePage, e.usage};
                if (e.path == first.path && std::find(pairs.begin(), pairs.end(), pair) == pairs.end())
                    pairs.push_back(pair);
            }
        }
        for (const auto& pair : pairs) {
            HidInterfaceInfo entry = first;
            entry.usagePage = pair.usagePage;
            entry.usage = pair.usage;
            result.push_back(std::move(entry));
        }
    }
    return result;
}

// "hidraw" alone and "hidraw3a" both give empty; the directory part is dropped first.
std::string hidrawSysname(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.size() <= kHidrawPrefix.size() || name.compare(0, kHidrawPrefix.size(), kHidrawPrefix) != 0)
        return {};
    const bool digits = std::all_of(name.begin() + static_cast<std::ptrdiff_t>(kHidrawPrefix.size()),
                                    name.end(), [](char c) { return c >= '0' && c <= '9'; });
    return digits ? name : std::string{};
}

// Digits come first, then only newlines and spaces are allowed; signs, leading spaces and 0 are
// rejected. The check after each digit stops value near maxValue * 10 + 9, so a long digit string
// cannot overflow. With maxValue 127, "12\n" gives 12 and "200" gives nullopt.
std::optional<int> parseSysattrNumber(const char* text, int maxValue)
{
    if (!text)
        return std::nullopt;
    long value = 0;
    int digits = 0;
    const char* p = text;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        if (value > maxValue)
            return std::nullopt;
        ++digits;
    }
    while (*p == '\n' || *p == ' ')
        ++p;
    if (digits == 0 || *p != '\0' || value < 1)
        return std::nullopt;
    return static_cast<int>(value);
}

std::optional<std::vector<uint8_t>> stringDescriptorPayload(std::span<const uint8_t> raw,
                                                            std::size_t maxBytes)
{
    if (raw.size() < 2)
        return std::nullopt;
    // With 10 bytes received and maxBytes 4, the 4 bytes after the header are returned.
    const auto payload = raw.subspan(2);
    const std::size_t n = std::min(payload.size(), maxBytes);
    return std::vector<uint8_t>(payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(n));
}

uint16_t firstLangId(std::span<const uint8_t> raw)
{
    // Needs both 4 received bytes and a bLength of at least 4. The id is read little-endian from
    // bytes 2 and 3, and a zero id also falls back.
    if (raw.size() < 4 || raw[0] < 4)
        return kUsEnglish;
    const auto id = static_cast<uint16_t>(raw[2] | (raw[3] << 8));
    return id != 0 ? id : kUsEnglish;
}

// Missing-node errnos map to NotFound and permission errnos map to PermissionDenied; anything else
// is Other.
HidOpenError classifyOpenErrno(int err)
{
    switch (err) {
    case EACCES:
    case EPERM: return HidOpenError::PermissionDenied;
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case ENOTDIR: return HidOpenError::NotFound;
    default: return HidOpenError::Other;
    }
}

int discardQueuedInput(const std::function<int()>& pollOnce)
{
    int dropped = 0;
    // Stops at the first poll that returns 0 or an error, or once kInputQueueReports reports have
    // been dropped.
    while (dropped < kInputQueueReports && pollOnce() > 0)
        ++dropped;
    return dropped;
}

}  // namespace cvk::hidraw
