/*
 * Simulates HID devices of a model table on a bus, and records every exchange in a transcript.
 * parseSimSetup turns a "model:key=value,..." string into a SimDeviceConfig; SimBus::attach makes
 * a SimDevice from it; enumerate lists each present device's collections plus foreign entries;
 * open hands out a SimNode that forwards feature reports, indexed strings and 8-byte vendor writes
 * and reads to the device's handlers. The device applies latency through the bus clock, counts
 * reports for the unplug-after fault, and queues replies that later reads take in order. The bus
 * and its nodes share an alive flag, which the bus destructor clears so that nodes outliving it
 * fail every call.
 */
#include "sim/sim.h"

#include <chrono>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <stdexcept>

#include <fmt/core.h>

#include "config/factory_blocks.h"
#include "device/protocol.h"
#include "platform/vendor.h"
#include "sim/setup_parse.h"

namespace cvk::sim {

namespace {

// Each row gives name, product id, firmware release and factory memory kind; parseSimSetup seeds a
// config from it, and lookups by name or product id take the first matching row.
constexpr SimModel kModels[] = {
    {"receiver", 1, 0x1205, FactoryKind::None},
    {"arvel-old", 4, 0x0250, FactoryKind::Other},
    {"arvel", 5, 0x031C, FactoryKind::Arvel},
    {"essom", 6, 0x031C, FactoryKind::Other},
    {"dorrin-receiver", 7, 0x1205, FactoryKind::Dorrin},
    {"dorrin", 8, 0x1205, FactoryKind::Dorrin},
    {"cindel", 9, 0x1205, FactoryKind::Cindel},
    {"brill", 10, 0x1205, FactoryKind::Dorrin},
    {"arvel2", 11, 0x1205, FactoryKind::Arvel2},
};

// The table simModels returns; SimModelTableOverride swaps it for its own lifetime and restores
// the previous one, so nested overrides unwind in reverse order.
std::span<const SimModel> installedModels = kModels;

// Product ids the simulator does not know get the other models' memory.
FactoryKind deliveredMemory(uint16_t productId)
{
    // Known product ids take their row's memory kind; unknown ids 0 and 1 give None and any other
    // unknown id gives Other, e.g. product id 12 gives Other.
    for (const SimModel& m : simModels())
        if (m.productId == productId)
            return m.memory;
    return productId <= 1 ? FactoryKind::None : FactoryKind::Other;
}

// Exact, case-sensitive match on the whole name; nullptr when no row has it.
const SimModel* modelByName(const std::string& name)
{
    for (const SimModel& m : simModels())
        if (name == m.name)
            return &m;
    return nullptr;
}

// First row with this product id, or nullptr; attach relies on this to reject ids no model has.
const SimModel* modelByProduct(uint16_t productId)
{
    for (const SimModel& m : simModels())
        if (productId == m.productId)
            return &m;
    return nullptr;
}

constexpr uint16_t kMousePage = 1;
constexpr uint16_t kMouseUsage = 2;
constexpr uint16_t kReceiverPage = 0xFF01;
constexpr uint16_t kReceiverAuxUsage = 1;
constexpr uint16_t kReceiverStatusUsage = 2;
constexpr uint8_t kReceiverReportBytes = 8;
constexpr uint8_t kRegisterReportBytes = 3;  // id, position, value
// queueReply drops the oldest reply once this many are waiting.
constexpr size_t kMaxQueuedReplies = 64;     // the OS keeps a bounded input queue too

// The firmware text the device reports when none is configured: ten
// characters, like the real one, made from the release number.
std::string firmwareTextFor(uint16_t firmware)
{
    // Top nibble, next nibble, then the low byte as at least two decimal digits: 0x1205 gives
    // "CVK-1.2.05", 0x031C gives "CVK-0.3.28"; a low byte above 99 makes the text eleven
    // characters.
    return fmt::format("CVK-{}.{}.{:02}", firmware >> 12, (firmware >> 8) & 0xF, firmware & 0xFF);
}

// Decodes UTF-8 by the lead byte's range without validating: a stray continuation byte passes
// through as its own value, and a sequence cut off by the end of the string keeps only the bits
// read so far.
std::vector<uint8_t> utf16le(const std::string& utf8)
{
    std::vector<uint8_t> out;
    // Each 16-bit unit goes out low byte first.
    const auto put = [&out](uint32_t unit) {
        out.push_back(static_cast<uint8_t>(unit & 0xFF));
        out.push_back(static_cast<uint8_t>(unit >> 8));
    };
    for (size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<uint8_t>(utf8[i]);
        uint32_t cp = c;
        size_t extra = 0;
        if (c >= 0xF0) {
            cp = c & 0x07u;
            extra = 3;
        } else if (c >= 0xE0) {
            cp = c & 0x0Fu;
            extra = 2;
        } else if (c >= 0xC0) {
            cp = c & 0x1Fu;
            extra = 1;
        }
        ++i;
        for (; extra > 0 && i < utf8.size(); --extra, ++i)
            cp = (cp << 6) | (static_cast<uint8_t>(utf8[i]) & 0x3Fu);
        // Code points above the BMP become a surrogate pair: U+1F600 minus 0x10000 is 0xF600,
        // giving 0xD83D and 0xDE00, written as 3D D8 00 DE.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            put(0xD800 + (cp >> 10));
            put(0xDC00 + (cp & 0x3FF));
        } else {
            put(cp);
        }
    }
    return out;
}

using setup::badValue;
using setup::parseFlag;

// A handle on one collection of a simulated device; every call checks usable() and then goes to
// the matching SimDevice handler with this collection's info.
class SimNode final : public IHidDevice {
public:
    SimNode(SimBus& bus, std::shared_ptr<bool> alive, SimDevice& device, HidInterfaceInfo info)
        : bus_(bus), alive_(std::move(alive)), device_(device), info_(std::move(info))
    {}
    // The transcript belongs to the bus, so the close line is written only while the bus still
    // exists.
    ~SimNode() override
    {
        if (*alive_)
            bus_.transcript().add(bus_.clock().nowMs(), device_.productId(), "close");
    }

    const HidInterfaceInfo& info() const override { return info_; }

    // An empty report is refused here, so the device handler always sees at least the report id
    // byte.
    bool setFeature(std::span<const uint8_t> report) override
    {
        return usable() && !report.empty() && device_.handleSetFeature(info_, report.data(), report.size());
    }
    bool getFeature(std::span<uint8_t> report) override
    {
        return usable() && !report.empty() && device_.handleGetFeature(info_, report.data(), report.size());
    }
    std::optional<std::vector<uint8_t>> indexedString(int index, std::size_t maxBytes) override
    {
        std::vector<uint8_t> out;
        if (!usable() || !device_.handleIndexedString(index, out, maxBytes))
            return std::nullopt;
        return out;
    }
    // The first byte is the report id and must be 0; handleWrite reads exactly the 8 bytes after
    // it, so shorter reports are refused. Success returns 9, the id plus 8 payload bytes.
    int write(std::span<const uint8_t> report, int timeoutMs) override
    {
        // Only the vendor collection has output reports; the OS refuses the
        // others at once.
        if (!usable() || report.size() < 9 || report[0] != 0 || !SimDevice::isVendorCollection(info_))
            return -1;
        return device_.handleWrite(report.data() + 1, timeoutMs);
    }
    // Non-vendor collections block for the whole timeout and fail, as a node without input reports
    // would. Vendor replies get report id 0 prepended and are cut to the buffer: a 5-byte buffer
    // gets 0 and four reply bytes, and 5 is returned.
    int read(std::span<uint8_t> buf, int timeoutMs) override
    {
        if (!usable() || buf.empty())
            return -1;
        if (!SimDevice::isVendorCollection(info_)) {
            bus_.clock().sleepMs(timeoutMs);
            return -1;
        }
        std::array<uint8_t, 8> data{};
        if (device_.handleRead(data.data(), timeoutMs) < 0)
            return -1;
        buf[0] = 0;
        const size_t n = std::min<size_t>(8, buf.size() - 1);
        std::copy_n(data.begin(), n, buf.begin() + 1);
        return static_cast<int>(n + 1);
    }

private:
    // A node of a gone device (or of a destroyed bus) fails every call.
    bool usable() const { return *alive_ && device_.present(); }

    SimBus& bus_;
    std::shared_ptr<bool> alive_;
    SimDevice& device_;
    HidInterfaceInfo info_;
};

// An interface of some other device: opens, answers nothing.
class ForeignNode final : public IHidDevice {
public:
    ForeignNode(IClock& clock, std::shared_ptr<bool> alive, HidInterfaceInfo info)
        : clock_(clock), alive_(std::move(alive)), info_(std::move(info))
    {}
    const HidInterfaceInfo& info() const override { return info_; }
    bool setFeature(std::span<const uint8_t>) override { return false; }
    bool getFeature(std::span<uint8_t>) override { return false; }
    std::optional<std::vector<uint8_t>> indexedString(int, std::size_t) override { return std::nullopt; }
    int write(std::span<const uint8_t>, int) override { return -1; }
    int read(std::span<uint8_t>, int timeoutMs) override
    {
        if (*alive_)
            clock_.sleepMs(timeoutMs);
        return -1;
    }

private:
    IClock& clock_;
    std::shared_ptr<bool> alive_;
    HidInterfaceInfo info_;
};

}  // namespace

// --- transcript ---

std::string TranscriptLine::text() const
{
    // Milliseconds right-aligned in six columns, product id in uppercase hex zero-padded to
    // idDigits, the kind, then each byte as two hex digits: 42 ms, 0x1205, 4 digits, "out", 01 02
    // gives "    42 1205 out 01 02".
    std::string s = fmt::format("{:>6} {:0{}X} {}", ms, productId, idDigits, kind);
    for (uint8_t b : bytes)
        s += fmt::format(" {:02X}", b);
    return s;
}

// A line goes to the open file, if any, and to memory only when keep_ is set; both, one or neither
// can apply.
void Transcript::add(int64_t ms, uint16_t productId, std::string kind, std::vector<uint8_t> bytes,
                     int idDigits)
{
    TranscriptLine line{ms, productId, std::move(kind), std::move(bytes), idDigits};
    if (file_)
        *file_ << line.text() << '\n' << std::flush;  // a trace must survive a crash
    if (keep_)
        lines_.push_back(std::move(line));
}

// An empty kinds list returns every kept line; otherwise only lines whose kind is listed, in
// recorded order.
std::vector<std::string> Transcript::text(const std::vector<std::string>& kinds) const
{
    std::vector<std::string> out;
    for (const TranscriptLine& line : lines_)
        if (kinds.empty() || std::find(kinds.begin(), kinds.end(), line.kind) != kinds.end())
            out.push_back(line.text());
    return out;
}

// Any previous file is closed first, so an empty path just stops file output; on an open failure
// false is returned and no file stays set.
bool Transcript::setFile(const std::string& path, bool append)
{
    file_.reset();
    if (path.empty())
        return true;
    // LF lines on every system, so transcripts compare byte for byte.
    auto f = std::make_unique<std::ofstream>(
        path, std::ios::out | std::ios::binary | (append ? std::ios::app : std::ios::trunc));
    if (!*f)
        return false;
    file_ = std::move(f);
    return true;
}

// --- device descriptions ---

std::span<const SimModel> simModels() { return installedModels; }

// Remembers the table in force, so the destructor can put it back.
SimModelTableOverride::SimModelTableOverride(std::span<const SimModel> table) : previous_(installedModels)
{
    installedModels = table;
}

SimModelTableOverride::~SimModelTableOverride() { installedModels = previous_; }

std::vector<std::string> simModelNames()
{
    std::vector<std::string> names;
    for (const SimModel& m : simModels())
        names.emplace_back(m.name);
    return names;
}

// Only a bare model name counts; any setup text with a colon gives nullopt even if its prefix
// names a model. The id comes through parseSimSetup, so it matches what attaching that name would
// use.
std::optional<uint16_t> simModelProductId(const std::string& name)
{
    if (name.find(':') != std::string::npos || !modelByName(name))
        return std::nullopt;
    return parseSimSetup(name).productId;
}

// The name runs up to the first colon and the rest is a comma list of keys. For example
// "receiver:fw=0x1300,id=0A0B0C0D" gives product id 1, firmware 0x1300, id 0A 0B 0C 0D and
// firmware text "CVK-1.3.00". An unknown name or key throws std::invalid_argument.
SimDeviceConfig parseSimSetup(const std::string& setup)
{
    const size_t colon = setup.find(':');
    const std::string name = setup.substr(0, colon);
    const SimModel* model = modelByName(name);
    if (!model) {
        std::string known;
        for (const SimModel& m : simModels())
            known += std::string(known.empty() ? "" : ", ") + m.name;
        throw std::invalid_argument("unknown simulated model '" + name + "' (known: " + known + ")");
    }
    SimDeviceConfig c;
    c.modelName = model->name;
    c.productId = model->productId;
    c.firmware = model->firmware;
    // The default id starts with the low byte of the product id, so ids differ between models
    // whose product ids differ in that byte.
    c.id = {static_cast<uint8_t>(model->productId), 0x5C, 0x3E, 0xA1};
    bool textGiven = false;

    if (colon != std::string::npos) {
        const std::string rest = setup.substr(colon + 1);
        setup::forEachItem(rest, [&](const std::string& key, const std::string& value, bool hasValue) {
            // Each key passes its own upper bound to setup::numberOf, which reads the value.
            const auto number = [&](uint32_t max) { return setup::numberOf(key, value, hasValue, max); };
            if (key == "fw")
                c.firmware = static_cast<uint16_t>(number(0xFFFF));
            else if (key == "id") {
                // The id must be exactly eight hex digits; each pair in turn becomes one byte.
                if (value.size() != 8 || !std::all_of(value.begin(), value.end(), [](char ch) {
                        return std::isxdigit(static_cast<unsigned char>(ch)) != 0;
                    }))
                    badValue(key, value);
                for (size_t i = 0; i < 4; ++i)
                    c.id[i] = static_cast<uint8_t>(std::strtoul(value.substr(2 * i, 2).c_str(), nullptr, 16));
            } else if (key == "latency")
                c.latencyMs = static_cast<int>(number(600000));
            else if (key == "wake-after")
                c.wakeAfter = static_cast<int>(number(1000000));
            else if (key == "corrupt-write")
                c.faults.corruptWrites = static_cast<int>(number(1000000));
            else if (key == "unplug-after")
                c.faults.unplugAfter = static_cast<int>(number(100000000));
            else if (key == "no-answer")
                c.faults.noAnswer = parseFlag(key, value, hasValue);
            else if (key == "no-answer-from")
                c.faults.noAnswerFrom = static_cast<int>(number(100000000));
            else if (key == "late-answer")
                c.faults.lateAnswerTo = static_cast<int>(number(100000000));
            else if (key == "no-id")
                c.faults.noId = parseFlag(key, value, hasValue);
            else if (key == "wrong-echo")
                c.faults.wrongEcho = parseFlag(key, value, hasValue);
            else if (key == "battery-raw")
                c.batteryRaw = static_cast<uint8_t>(number(255));
            else if (key == "signal")
                c.signal = static_cast<uint8_t>(number(255));
            else if (key == "status")
                c.statusBits = static_cast<uint8_t>(number(255));
            else if (key == "battery")
                c.batteryPercent = static_cast<uint8_t>(number(255));
            else if (key == "link")
                c.linkValue = static_cast<uint16_t>(number(0xFFFF));
            else if (key == "signal-valid")
                c.signalValid = number(1) != 0;
            else if (key == "fw-text") {
                // Taken verbatim; textGiven keeps it from being replaced by the text derived from
                // fw.
                c.firmwareText = value;
                textGiven = true;
            } else
                throw std::invalid_argument("unknown key '" + key + "'");
        });
    }
    // Derived only after all keys are read, so fw= counts wherever it appears in the list.
    if (!textGiven)
        c.firmwareText = firmwareTextFor(c.firmware);
    return c;
}

// --- device ---

void SimDevice::spendLatency()
{
    // Measured on the steady clock, so a benchmark can set the program's own
    // cost against what the device took to answer.
    const auto start = std::chrono::steady_clock::now();
    // The sleep goes through the bus clock, which may be simulated, while the time spent is
    // measured on the real steady clock.
    bus_.clock().sleepMs(config_.latencyMs);
    latencySpent_ += std::chrono::steady_clock::now() - start;
}

// The factory block is chosen from the memory kind for this product id and the configured
// firmware.
SimDevice::SimDevice(SimBus& bus, SimDeviceConfig config) : bus_(bus), config_(std::move(config))
{
    block_ = factoryBlock(deliveredMemory(config_.productId), config_.firmware);
}

// Product id 1 lists three collections on page 0xFF01; other products list the mouse collection
// and, except product id 4, also page 0xFFFF usage 1. Each path comes from pathOf with no
// duplicate suffix.
std::vector<HidInterfaceInfo> SimDevice::collections() const
{
    std::vector<HidInterfaceInfo> out;
    const auto add = [&](uint16_t page, uint16_t usage) {
        HidInterfaceInfo info;
        info.vendorId = kVendorId;
        info.productId = config_.productId;
        info.releaseNumber = config_.firmware;
        info.usagePage = page;
        info.usage = usage;
        info.path = SimBus::pathOf(*this, info);
        out.push_back(std::move(info));
    };
    if (config_.productId == 1) {
        add(kReceiverPage, kReceiverAuxUsage);
        add(kReceiverPage, kReceiverStatusUsage);
        add(kReceiverPage, 3);
    } else {
        add(kMousePage, kMouseUsage);
        if (config_.productId != 4)
            add(0xFFFF, 1);
    }
    return out;
}

// Declares which report ids, each with its byte length, a collection carries; collections not
// matched here declare none.
std::vector<SimDevice::FeatureReport> SimDevice::featureReports(const HidInterfaceInfo& col) const
{
    if (registerFamily() && col.usagePage == kMousePage && col.usage == kMouseUsage)
        return {{kLegacyReport, kRegisterReportBytes}, {kRegisterReport, kRegisterReportBytes}};
    if (config_.productId == 1 && col.usagePage == kReceiverPage && col.usage == kReceiverAuxUsage)
        return {{kReceiverAuxReport, kReceiverReportBytes}};
    if (config_.productId == 1 && col.usagePage == kReceiverPage && col.usage == kReceiverStatusUsage)
        return {{kReceiverStatusReport, kReceiverReportBytes}};
    return {};
}

// Queued replies and any held late answer are dropped, so nothing from before the unplug can still
// be read or taken.
void SimDevice::unplug()
{
    present_ = false;
    replies_.clear();
    held_.reset();
}

// With unplug-after N the device serves N reports and leaves right after the Nth, through
// afterReport; this check covers N = 0, where even the first report finds it gone.
bool SimDevice::countReport()
{
    if (!present_)
        return false;
    if (config_.faults.unplugAfter >= 0 && reports_ >= config_.faults.unplugAfter) {
        unplug();
        return false;
    }
    ++reports_;
    return true;
}

void SimDevice::afterReport()
{
    if (config_.faults.unplugAfter >= 0 && reports_ >= config_.faults.unplugAfter)
        unplug();
}

void SimDevice::log(const char* kind, std::vector<uint8_t> bytes)
{
    bus_.transcript().add(bus_.clock().nowMs(), config_.productId, kind, std::move(bytes));
}

// Positions outside 0..255 are dropped. The first corruptWrites stored bytes are inverted: with
// corruptWrites=1 a first 0x5A lands as 0xA5, and later bytes land unchanged.
void SimDevice::storeBlockByte(int position, uint8_t value)
{
    if (position < 0 || position > 255)
        return;
    if (corruptDone_ < config_.faults.corruptWrites) {
        ++corruptDone_;
        value = static_cast<uint8_t>(~value);
    }
    block_[static_cast<size_t>(position)] = value;
}

// Addresses 32..287 map to the block (address 40 reads block byte 8), 16 and 17 are the high and
// low bytes of extra_, and all others read 0.
uint8_t SimDevice::readMemory(int a) const
{
    if (a >= 32 && a - 32 < 256)
        return block_[static_cast<size_t>(a - 32)];
    if (a == 16)
        return static_cast<uint8_t>(extra_ >> 8);
    if (a == 17)
        return static_cast<uint8_t>(extra_ & 0xFF);
    return 0;
}

// Addresses from 32 go to the block; storeBlockByte drops those above 287. Below 32 only 16 and 17
// are writable.
void SimDevice::writeMemory(int a, uint8_t value)
{
    if (a >= 32)
        storeBlockByte(a - 32, value);
    else if (a == 16)
        extra_ = static_cast<uint16_t>((extra_ & 0x00FF) | (value << 8));
    else if (a == 17)
        extra_ = static_cast<uint16_t>((extra_ & 0xFF00) | value);
}

// Firmware up to 0x131F stores at the position itself, later firmware at position minus 32:
// position 0x25 lands at 0x25 or 5, and 0x10 becomes -16, which storeBlockByte drops.
void SimDevice::setRegister(uint8_t position, uint8_t value)
{
    if (position == kCommandPosition) {
        lastRegCmd_ = value;
        if (value == kRegisterBeginBlock)
            writeWindow_ = true;
        else if (value == kRegisterEndBlock)
            writeWindow_ = false;
        else if (value >= 5 && value <= 11)
            cursorSpeed_ = value;
        return;
    }
    // Block bytes are taken only inside a block write, so the preamble
    // (positions 0x00, 0x20, 0x21) never lands in the block.
    if (!writeWindow_)
        return;
    storeBlockByte(config_.firmware <= 0x131F ? position : position - 32, value);
}

// A silent device, another collection or fewer than 3 bytes still counts as a report and spends
// the latency, but is logged as no-answer and returns false. Legacy block writes land only with
// firmware below 0x300.
bool SimDevice::handleSetFeature(const HidInterfaceInfo& col, const uint8_t* data, size_t len)
{
    if (!countReport())
        return false;
    spendLatency();
    bool ok = false;
    if (!silent() && registerFamily() && col.usagePage == kMousePage && col.usage == kMouseUsage &&
        len >= kRegisterReportBytes) {
        if (data[0] == kLegacyReport) {
            ok = true;
            if (data[1] == kCommandPosition)
                lastLegacyCmd_ = data[2];
            else if (config_.firmware < 0x300)
                storeBlockByte(data[1], data[2]);
        } else if (data[0] == kRegisterReport) {
            ok = true;
            setRegister(data[1], data[2]);
        }
    }
    log(ok ? "set-feature" : "no-answer", std::vector<uint8_t>(data, data + len));
    afterReport();
    return ok;
}

// data[0] selects the report; only product id 1 answers, on its receiver collections. The buffer
// is zeroed and up to 8 answer bytes are copied, so longer buffers end in zeros.
bool SimDevice::handleGetFeature(const HidInterfaceInfo& col, uint8_t* data, size_t len)
{
    if (len == 0 || !countReport())
        return false;
    spendLatency();
    const uint8_t id = data[0];
    std::optional<std::array<uint8_t, 8>> answer;
    if (!silent() && config_.productId == 1 && col.usagePage == kReceiverPage) {
        if (col.usage == kReceiverStatusUsage && id == kReceiverStatusReport)
            answer = std::array<uint8_t, 8>{kReceiverStatusReport, config_.batteryRaw, config_.signal,
                                            config_.statusBits,    config_.id[0],      config_.id[1],
                                            config_.id[2],         config_.id[3]};
        else if (col.usage == kReceiverAuxUsage && id == kReceiverAuxReport)
            answer = std::array<uint8_t, 8>{kReceiverAuxReport, 0, 0, 0, 0, 0, 0, 0};
    }
    // Fuzzing replaces any real answer with the next 8 fuzz bytes; when fewer remain the rest stay
    // zero, and an exhausted fuzz list means no answer.
    if (fuzzed()) {
        answer.reset();
        if (const auto bytes = takeFuzzed(8)) {
            answer.emplace();
            std::copy(bytes->begin(), bytes->end(), answer->begin());
        }
    }
    if (!answer) {
        log("no-answer", {id});
    } else {
        std::fill(data, data + len, uint8_t{0});
        std::copy_n(answer->begin(), std::min<size_t>(len, 8), data);
        log("get-feature", std::vector<uint8_t>(data, data + len));
    }
    afterReport();
    return answer.has_value();
}

// Index 4 gives the firmware text as UTF-16LE, and indexes 3 and 16 give the whole block for the
// register family; product id 1 never answers. The result is cut to maxBytes before logging.
bool SimDevice::handleIndexedString(int index, std::vector<uint8_t>& out, size_t maxBytes)
{
    if (!countReport())
        return false;
    spendLatency();
    bool ok = false;
    out.clear();
    if (!silent() && config_.productId != 1) {
        if (index == 4) {
            out = utf16le(config_.firmwareText);
            ok = true;
        } else if ((index == 3 || index == 16) && registerFamily()) {
            out.assign(block_.begin(), block_.end());
            ok = true;
        }
    }
    if (fuzzed()) {
        const auto length = takeFuzzed(2);
        std::optional<std::vector<uint8_t>> bytes;
        // Fuzzed strings take two length bytes, low first (05 00 means 5), then that many bytes or
        // whatever remains; if only one length byte is left, the request fails.
        if (length && length->size() == 2)
            bytes = takeFuzzed(size_t{(*length)[0]} | size_t{(*length)[1]} << 8);
        ok = bytes.has_value();
        out = ok ? std::move(*bytes) : std::vector<uint8_t>{};
    }
    if (out.size() > maxBytes)
        out.resize(maxBytes);
    std::vector<uint8_t> line{static_cast<uint8_t>(index)};
    if (ok)
        line.insert(line.end(), out.begin(), out.end());
    log(ok ? "get-string" : "no-answer", std::move(line));
    afterReport();
    return ok;
}

// Expects exactly 8 bytes. Latency equal to or above the timeout loses the report: latency 100
// with timeout 100 sleeps 100 ms and returns -1. Success returns 9 even when the command queues no
// reply.
int SimDevice::handleWrite(const uint8_t* data8, int timeoutMs)
{
    if (!countReport())
        return -1;
    std::vector<uint8_t> bytes(data8, data8 + 8);
    // A report slower than the caller's bound is lost on the way.
    if (silent() || config_.latencyMs >= timeoutMs) {
        bus_.clock().sleepMs(timeoutMs);
        log("no-answer", std::move(bytes));
        afterReport();
        return -1;
    }
    spendLatency();
    log("out", std::move(bytes));
    std::array<uint8_t, 8> reply{};
    if (command(data8, reply)) {
        // countReport already counted this report, so reports_ - 1 is its zero-based number:
        // lateAnswerTo=0 holds back the first write's answer instead of queueing it.
        if (reports_ - 1 == config_.faults.lateAnswerTo)
            held_ = HeldAnswer{reply, false};
        else
            queueReply(reply);
    }
    afterReport();
    return 9;
}

// Reads do not go through countReport, so they neither advance unplug-after nor shift
// lateAnswerTo's numbering.
int SimDevice::handleRead(uint8_t* data8, int timeoutMs)
{
    if (!present_)
        return -1;
    std::array<uint8_t, 8> reply{};
    // While fuzzing, each read still consumes one real queued reply, so the queue keeps pace, and
    // returns the next 8 fuzz bytes instead.
    if (fuzzed()) {
        if (!replies_.empty())
            replies_.erase(replies_.begin());
        const auto bytes = silent() ? std::nullopt : takeFuzzed(8);
        if (!bytes) {
            bus_.clock().sleepMs(timeoutMs);
            log("no-answer");
            return -1;
        }
        std::copy(bytes->begin(), bytes->end(), reply.begin());
    } else if (silent() || replies_.empty()) {
        bus_.clock().sleepMs(timeoutMs);
        log("no-answer");
        return -1;
    } else {
        reply = replies_.front();
        replies_.erase(replies_.begin());
    }
    // A reply slower than the timeout was already taken off the queue and is lost.
    if (config_.latencyMs >= timeoutMs) {
        bus_.clock().sleepMs(timeoutMs);
        log("no-answer");
        return -1;
    }
    spendLatency();
    std::copy(reply.begin(), reply.end(), data8);
    log("in", std::vector<uint8_t>(reply.begin(), reply.end()));
    // Any reply delivered while an answer is held marks that answer as overtaken.
    if (held_)
        held_->overtaken = true;
    return 9;
}

// A held answer can be taken once, and only while the device is present.
bool SimDevice::takeHeldAnswer(uint8_t* data8)
{
    if (!held_ || !present_)
        return false;
    std::copy(held_->bytes.begin(), held_->bytes.end(), data8);
    log("late", std::vector<uint8_t>(held_->bytes.begin(), held_->bytes.end()));
    held_.reset();
    return true;
}

// Dereferences fuzzReplies, so it is reached only from the fuzzed() branches. It returns fewer
// than n bytes near the end and nullopt once all are used: with 10 bytes, two calls for 8 return 8
// and then 2.
std::optional<std::vector<uint8_t>> SimDevice::takeFuzzed(size_t n)
{
    const std::vector<uint8_t>& all = *config_.faults.fuzzReplies;
    if (fuzzAt_ >= all.size())
        return std::nullopt;
    const size_t take = std::min(n, all.size() - fuzzAt_);
    std::vector<uint8_t> bytes(all.begin() + static_cast<std::ptrdiff_t>(fuzzAt_),
                               all.begin() + static_cast<std::ptrdiff_t>(fuzzAt_ + take));
    fuzzAt_ += take;
    return bytes;
}

// wrongEcho flips the low bit of the echoed first byte, e.g. 0x20 becomes 0x21.
void SimDevice::queueReply(const std::array<uint8_t, 8>& reply)
{
    std::array<uint8_t, 8> r = reply;
    if (config_.faults.wrongEcho)
        r[0] ^= 0x01;
    if (replies_.size() >= kMaxQueuedReplies)
        replies_.erase(replies_.begin());
    replies_.push_back(r);
}

// Returns whether a reply is queued; reply starts zeroed, so commands that only set reply[0]
// answer zeros after it. Codes below kFirstOpcode read four bytes from address code * 4: code 4
// reads 16..19, the two bytes of extra_ then 0, 0.
bool SimDevice::command(const uint8_t* d, std::array<uint8_t, 8>& reply)
{
    reply.fill(0);
    // Wake-up requests repeat back to back on one open handle; anything else
    // in between starts a new loop.
    const int previousWake = lastWakeParam_;
    // Cleared before every command, so any command other than a wake-up ends a chain of repeated
    // wake-ups.
    lastWakeParam_ = -1;
    const bool signed3 = std::equal(kCommandSignature.begin(), kCommandSignature.end(), d + 1);
    const uint8_t code = d[0];
    if (code < kFirstOpcode) {  // read-4: byte 0 is the device address / 4
        reply[0] = code;
        for (int i = 0; i < 4; ++i)
            reply[static_cast<size_t>(1 + i)] = readMemory(code * 4 + i);
        return true;
    }
    switch (code) {
    case kOpWriteByte:
        // An unsigned write still gets an answer, all zeros, and changes nothing.
        if (signed3) {
            writeMemory(d[4], d[5]);
            reply[0] = kOpWriteByte;
        }
        return true;
    case kOpWakeOrSpeed: {
        // Repeated wake-up requests carry 0x00 instead of 0x0E.
        if ((d[1] != kCommandSignature[0] && d[1] != kWakeRepeated) || d[2] != kCommandSignature[1] ||
            d[3] != kCommandSignature[2])
            return true;
        reply[0] = kOpWakeOrSpeed;
        const uint8_t param = d[4];
        if (param == kWakeFetch || param == kWakeStore) {
            // A loop's first request carries 0x0E, its repetitions 0x00; a
            // repetition that still carries 0x0E gets no answer.
            const bool repeated = previousWake == param;
            lastWakeParam_ = param;
            if (repeated && d[1] == kCommandSignature[0])
                return false;
            int& attempts = param == kWakeFetch ? wakeAttempts_ : storeAttempts_;
            const bool awake = config_.productId != 7 || attempts >= config_.wakeAfter;
            ++attempts;
            if (awake)
                reply[2] = 7;
            else
                reply[1] = 1;
        } else {
            // Any other parameter sets the cursor speed to 255 minus it, so 250 gives 5.
            cursorSpeed_ = 255 - param;
        }
        return true;
    }
    // noId drops only the read's answer; a pair copies bytes 2..5 into the id, so later reads
    // return the paired id.
    case kOpIdentity:
        if (d[1] == kIdentityRead && config_.faults.noId)
            return false;
        reply[0] = kOpIdentity;
        if (d[1] == kIdentityRead) {
            std::copy(config_.id.begin(), config_.id.end(), reply.begin() + 1);
        } else if (d[1] == kIdentityPair) {
            std::copy(d + 2, d + 6, paired_.begin());
            config_.id = paired_;
        }
        return true;
    // Only product id 7 fills the status; the link value goes low byte first and the signal keeps
    // five bits with 0x80 for validity: link 0x1234, signal 40, valid gives 34 12 88.
    case kOpStatus:
        if (config_.productId == 7)
            reply = {kOpStatus,
                     0,
                     0,
                     static_cast<uint8_t>(config_.linkValue & 0xFF),
                     static_cast<uint8_t>(config_.linkValue >> 8),
                     static_cast<uint8_t>((config_.signalValid ? 0x80 : 0) | (config_.signal & 0x1F)),
                     config_.batteryPercent,
                     0};
        return true;
    // Area writes never queue a reply.
    case kOpWriteUsageArea:
    case kOpWriteModifierArea:
        if (signed3)
            signatureArea(code == kOpWriteUsageArea ? 0 : 1)[d[4]] = d[5];
        return false;
    // Returns six area bytes from offset d[5], reading 0 past the end: offset 252 gives four bytes
    // then two zeros. An unknown area answers with only the opcode.
    case kOpReadArea:
        if (signed3) {
            reply[0] = kOpReadArea;
            if (d[4] == kAreaUsages || d[4] == kAreaModifiers) {
                const std::array<uint8_t, 256>& area = signatureArea(d[4] == kAreaUsages ? 0 : 1);
                for (size_t i = 0; i < 6; ++i) {
                    const size_t at = d[5] + i;
                    reply[2 + i] = at < area.size() ? area[at] : 0;
                }
            }
        }
        return true;
    default: return true;
    }
}

// --- bus ---

SimBus::SimBus(IClock& clock) : clock_(clock) {}

// Clears the flag shared with every node, so nodes that outlive the bus fail their calls and skip
// their close line.
SimBus::~SimBus() { *alive_ = false; }

// Product id, instance, usage page and usage in hex: product 5, instance 0, page 0xFFFF, usage 1
// gives "sim:05:0:FFFF:1", and duplicate 2 adds ":dup2".
std::string SimBus::pathOf(const SimDevice& device, const HidInterfaceInfo& col, int duplicate)
{
    std::string path = fmt::format("sim:{:02X}:{}:{:X}:{:X}", device.productId(), device.instance(),
                                   col.usagePage, col.usage);
    if (duplicate > 0)
        path += fmt::format(":dup{}", duplicate);
    return path;
}

// Rejects product ids no model has; an empty model name is filled from the table. Instance numbers
// count per product id over all attaches and are not reused after an unplug.
SimDevice& SimBus::attach(const SimDeviceConfig& config)
{
    const SimModel* model = modelByProduct(config.productId);
    if (!model)
        throw std::invalid_argument(fmt::format("no simulated model has product id {}", config.productId));
    SimDeviceConfig c = config;
    if (c.modelName.empty())
        c.modelName = model->name;
    auto device = std::make_unique<SimDevice>(*this, std::move(c));
    device->instance_ = attachedCount_[config.productId]++;
    devices_.push_back(std::move(device));
    return *devices_.back();
}

// Unplugs every present device with this product id; false when none was present.
bool SimBus::unplug(uint16_t productId)
{
    bool any = false;
    for (const auto& d : devices_)
        if (d->present() && d->productId() == productId) {
            d->unplug();
            any = true;
        }
    return any;
}

SimDevice* SimBus::find(uint16_t productId)
{
    for (const auto& d : devices_)
        if (d->present() && d->productId() == productId)
            return d.get();
    return nullptr;
}

// A foreign entry without a path gets "foreign:" plus the number of foreign entries added before
// it.
void SimBus::addForeignInterface(const HidInterfaceInfo& info)
{
    HidInterfaceInfo entry = info;
    if (entry.path.empty())
        entry.path = fmt::format("foreign:{}", foreign_.size());
    foreign_.push_back(std::move(entry));
}

void SimBus::addDuplicateVendorInterface(uint16_t productId) { ++duplicates_[productId]; }

// A path listed here fails to open with NotFound, although enumerate still lists it.
void SimBus::vanishOnOpen(const std::string& path) { vanishing_.push_back(path); }

// Each vendor collection is followed by as many duplicate entries as were added for the product,
// with dup suffixes; all of them open the same collection of the same device.
std::vector<HidInterfaceInfo> SimBus::entriesOf(const SimDevice& device) const
{
    std::vector<HidInterfaceInfo> out;
    const auto dup = duplicates_.find(device.productId());
    const int duplicates = dup == duplicates_.end() ? 0 : dup->second;
    for (const HidInterfaceInfo& col : device.collections()) {
        out.push_back(col);
        for (int k = 1; SimDevice::isVendorCollection(col) && k <= duplicates; ++k) {
            HidInterfaceInfo extra = col;
            extra.path = pathOf(device, col, k);
            out.push_back(std::move(extra));
        }
    }
    return out;
}

// Present devices in attach order, then the foreign entries.
std::vector<HidInterfaceInfo> SimBus::enumerate()
{
    std::vector<HidInterfaceInfo> out;
    for (const auto& d : devices_)
        if (d->present())
            for (HidInterfaceInfo& e : entriesOf(*d))
                out.push_back(std::move(e));
    out.insert(out.end(), foreign_.begin(), foreign_.end());
    return out;
}

// Matching is by path alone; the entry's other fields are ignored. Opening a vendor collection,
// including a duplicate, clears the reply queue and the wake-up chain. Foreign entries are matched
// only after all devices.
HidDevicePtr SimBus::open(const HidInterfaceInfo& entry, HidOpenError* error)
{
    if (error)
        *error = HidOpenError::None;
    if (std::find(vanishing_.begin(), vanishing_.end(), entry.path) == vanishing_.end()) {
        for (const auto& d : devices_) {
            if (!d->present())
                continue;
            for (const HidInterfaceInfo& e : entriesOf(*d)) {
                if (e.path != entry.path)
                    continue;
                // A new handle on the vendor collection starts with an empty
                // input queue, as a freshly opened hidraw node does.
                if (SimDevice::isVendorCollection(e)) {
                    d->replies_.clear();
                    d->lastWakeParam_ = -1;
                }
                transcript_.add(clock_.nowMs(), d->productId(), "open");
                return std::make_shared<SimNode>(*this, alive_, *d, e);
            }
        }
        for (const HidInterfaceInfo& e : foreign_)
            if (e.path == entry.path)
                return std::make_shared<ForeignNode>(clock_, alive_, e);
    }
    if (error)
        *error = HidOpenError::NotFound;
    return nullptr;
}

}  // namespace cvk::sim
