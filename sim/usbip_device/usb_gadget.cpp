/*
 * Turns the HID-level simulator and the simulated bootloader into whole USB devices, answering
 * endpoint 0 and the interrupt endpoints. SimUsbDevice::control splits each setup packet.
 * Non-standard requests go to the subclass's classRequest. Standard ones are answered from the
 * descriptor builders, and every answer is cut to the host's wLength by answer. SimHidUsbDevice
 * maps collection i to interface i with IN endpoint i + 1 (plus OUT i + 1 for the vendor
 * collection) and forwards feature, write and read traffic to SimDevice. SimDfuUsbDevice relays
 * class requests to a SimBootloader handle opened at construction and dropped on unplug.
 */
#include "sim/usbip_device/usb_gadget.h"

#include <algorithm>

#include "platform/vendor.h"

namespace cvk::sim {

namespace {

// Descriptor type codes, as carried in the high byte of wValue of GET_DESCRIPTOR.
constexpr uint8_t kDescDevice = 1, kDescConfig = 2, kDescString = 3, kDescInterface = 4, kDescEndpoint = 5;
constexpr uint8_t kDescHid = 0x21, kDescReport = 0x22;
// Standard request codes found in bRequest.
constexpr uint8_t kGetStatus = 0, kClearFeature = 1, kSetFeature = 3, kSetAddress = 5, kGetDescriptor = 6,
                  kGetConfiguration = 8, kSetConfiguration = 9, kGetInterface = 10, kSetInterface = 11;
// HID class request codes, handled only in SimHidUsbDevice::classRequest.
constexpr uint8_t kHidGetReport = 1, kHidGetIdle = 2, kHidGetProtocol = 3, kHidSetReport = 9,
                  kHidSetIdle = 10, kHidSetProtocol = 11;
// Report types from the high byte of wValue in GET_REPORT and SET_REPORT.
constexpr uint8_t kReportOutput = 2, kReportFeature = 3;
// The request type occupies bits 5 and 6 of bmRequestType and the recipient its low five bits;
// control and classRequest mask with these before comparing.
constexpr uint8_t kTypeMask = 0x60, kTypeStandard = 0x00, kTypeClass = 0x20;
constexpr uint8_t kRecipientMask = 0x1F, kRecipientInterface = 1;
// Endpoint 0 packet size announced by the HID devices; the bootloader announces 32 instead.
constexpr uint8_t kEp0Size = 64;
constexpr uint8_t kStringManufacturer = 1, kStringProduct = 2;
// The usage page and usage pair that isMouse takes as a pointer collection.
constexpr uint16_t kMousePage = 1, kMouseUsage = 2;

// Appends low byte first, as USB descriptor fields are little-endian: 0x1234 gives 34 12.
void put16(std::vector<uint8_t>& v, uint16_t x)
{
    v.push_back(static_cast<uint8_t>(x & 0xFF));
    v.push_back(static_cast<uint8_t>(x >> 8));
}

// Builds the 18-byte device descriptor. With strings false, the manufacturer and product string
// indexes are 0, so the host asks for no strings. The last byte announces a single configuration,
// the only one control accepts.
std::vector<uint8_t> deviceDescriptorFor(uint16_t vendor, uint16_t product, uint16_t release, uint8_t ep0,
                                         bool strings)
{
    std::vector<uint8_t> d{18, kDescDevice};
    put16(d, 0x0200);
    d.insert(d.end(), {0, 0, 0, ep0});
    put16(d, vendor);
    put16(d, product);
    put16(d, release);
    d.insert(d.end(), {static_cast<uint8_t>(strings ? kStringManufacturer : 0),
                       static_cast<uint8_t>(strings ? kStringProduct : 0), 0, 1});
    return d;
}

// Widens each char to a 16-bit unit by zero extension: "Ab" becomes {6, 3, 'A', 0, 'b', 0}.
std::vector<uint8_t> stringOf(const std::string& ascii)
{
    std::vector<uint8_t> d{static_cast<uint8_t>(2 + 2 * ascii.size()), kDescString};
    for (char c : ascii)
        put16(d, static_cast<uint8_t>(c));
    return d;
}

// Only ever shortens, to the host's requested length; shorter data is never padded.
std::vector<uint8_t> cut(std::vector<uint8_t> data, size_t max)
{
    if (data.size() > max)
        data.resize(max);
    return data;
}

// actualLength is taken after the cut, so it matches the bytes actually sent; the status stays at
// its kOk default.
UsbReply answer(std::vector<uint8_t> data, size_t max)
{
    UsbReply r;
    r.data = cut(std::move(data), max);
    r.actualLength = static_cast<int>(r.data.size());
    return r;
}

// A success with no data whose actualLength reports n bytes consumed, used for OUT stages and
// no-data requests.
UsbReply taken(size_t n) { return {urb::kOk, {}, static_cast<int>(n), false}; }

bool isMouse(const HidInterfaceInfo& col) { return col.usagePage == kMousePage && col.usage == kMouseUsage; }

}  // namespace

// Multi-byte fields are little-endian: raw[2] = 0x00 and raw[3] = 0x22 give value 0x2200, i.e.
// descriptor type 0x22 with index 0.
UsbSetupPacket UsbSetupPacket::parse(std::span<const uint8_t, 8> raw)
{
    UsbSetupPacket s;
    s.requestType = raw[0];
    s.request = raw[1];
    s.value = static_cast<uint16_t>(raw[2] | raw[3] << 8);
    s.index = static_cast<uint16_t>(raw[4] | raw[5] << 8);
    s.length = static_cast<uint16_t>(raw[6] | raw[7] << 8);
    return s;
}

// Emits a collection header from the collection's usage page and usage, then a body chosen by
// kind, then the feature reports, then one closing byte. unnumbered records that the collection
// already holds a report without an id, which decides which feature reports may follow.
std::vector<uint8_t> hidReportDescriptor(const HidInterfaceInfo& col,
                                         const std::vector<SimDevice::FeatureReport>& features)
{
    std::vector<uint8_t> d;
    // Every byte-array report below is declared through this one item run, ending in its count of
    // bytes.
    const auto bytesOf = [&](uint8_t count) {
        d.insert(d.end(), {0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, count});
    };
    d.insert(d.end(),
             {0x06, static_cast<uint8_t>(col.usagePage & 0xFF), static_cast<uint8_t>(col.usagePage >> 8),
              0x09, static_cast<uint8_t>(col.usage), 0xA1, 0x01});
    bool unnumbered = false;
    if (isMouse(col)) {
        // Three buttons and relative X/Y: the device never moves the pointer here.
        d.insert(d.end(),
                 {0x09, 0x01, 0xA1, 0x00, 0x05, 0x09, 0x19, 0x01, 0x29, 0x03, 0x15, 0x00, 0x25, 0x01, 0x95,
                  0x03, 0x75, 0x01, 0x81, 0x02, 0x95, 0x01, 0x75, 0x05, 0x81, 0x03, 0x05, 0x01, 0x09, 0x30,
                  0x09, 0x31, 0x15, 0x81, 0x25, 0x7F, 0x75, 0x08, 0x95, 0x02, 0x81, 0x06, 0xC0});
        // The mouse input carries no report id, so numbered feature reports are left out of this
        // collection.
        unnumbered = true;
    } else if (SimDevice::isVendorCollection(col)) {
        // The vendor collection gets one input and one output report, each kCommandBytes long and
        // neither with an id.
        const auto n = static_cast<uint8_t>(SimDevice::kCommandBytes);
        d.insert(d.end(), {0x09, 0x01});
        bytesOf(n);
        d.insert(d.end(), {0x81, 0x02, 0x09, 0x01});
        bytesOf(n);
        d.insert(d.end(), {0x91, 0x02});
        unnumbered = true;
    } else if (features.empty()) {
        // HID wants at least one report; an input nobody reads.
        d.insert(d.end(), {0x09, 0x01});
        bytesOf(static_cast<uint8_t>(SimDevice::kCommandBytes));
        d.insert(d.end(), {0x81, 0x02});
        unnumbered = true;
    }
    // f.length counts the id byte, so the declared data is length - 1: id 5 with length 9 declares
    // 8 bytes. A length below 2 would leave nothing to declare, so that report is skipped.
    for (const SimDevice::FeatureReport& f : features) {
        if (f.length < 2)
            continue;
        // Reports with ids and without cannot share a collection; the kernel
        // passes feature requests through unchecked, so only the kind that
        // fits the collection is declared.
        if (f.id != 0 && unnumbered)
            continue;
        // An id-0 report marks the collection unnumbered, so numbered reports later in the list
        // are dropped by the check above.
        if (f.id != 0)
            d.insert(d.end(), {0x85, f.id});
        else
            unnumbered = true;
        // The usage equals the report id, or 1 for the unnumbered report.
        d.insert(d.end(), {0x06, 0x00, 0xFF, 0x09, static_cast<uint8_t>(f.id == 0 ? 1 : f.id)});
        bytesOf(static_cast<uint8_t>(f.length - 1));
        d.insert(d.end(), {0xB1, 0x02});
    }
    // Closes the collection opened by the header.
    d.push_back(0xC0);
    return d;
}

// --- standard requests ---

std::optional<std::vector<uint8_t>> SimUsbDevice::stringDescriptor(uint8_t index, uint16_t)
{
    // Index 0 is the language list; the base class knows no other strings, so those requests
    // stall.
    if (index == 0)
        return std::vector<uint8_t>{4, kDescString, 0x09, 0x04};  // US English
    return std::nullopt;
}

std::optional<std::vector<uint8_t>> SimUsbDevice::interfaceDescriptor(uint8_t, uint16_t) const
{
    return std::nullopt;
}

// The base device has only endpoint 0, in either direction.
bool SimUsbDevice::hasEndpoint(uint8_t address) const { return (address & 0x7F) == 0; }

UsbReply SimUsbDevice::interruptOut(uint8_t, std::span<const uint8_t>) { return UsbReply::stall(); }

std::optional<UsbReply> SimUsbDevice::interruptIn(uint8_t, size_t) { return UsbReply::stall(); }

// Non-standard requests go first to classRequest, and a nullopt from it becomes a stall. Standard
// GET_DESCRIPTOR answers are cut to wLength by answer.
UsbReply SimUsbDevice::control(const UsbSetupPacket& setup, std::span<const uint8_t> out)
{
    if ((setup.requestType & kTypeMask) != kTypeStandard) {
        if (auto r = classRequest(setup, out))
            return std::move(*r);
        return UsbReply::stall();
    }
    const uint8_t recipient = setup.requestType & kRecipientMask;
    switch (setup.request) {
    case kGetDescriptor: {
        // wValue carries the descriptor type in its high byte and the index in its low byte.
        const auto type = static_cast<uint8_t>(setup.value >> 8);
        const auto index = static_cast<uint8_t>(setup.value & 0xFF);
        // Interface-addressed descriptor requests (HID and report descriptors) pass wIndex as the
        // interface number.
        if (recipient == kRecipientInterface) {
            if (auto d = interfaceDescriptor(type, setup.index))
                return answer(std::move(*d), setup.length);
            return UsbReply::stall();
        }
        if (type == kDescDevice)
            return answer(deviceDescriptor(), setup.length);
        // Only configuration index 0 exists.
        if (type == kDescConfig && index == 0)
            return answer(configDescriptor(), setup.length);
        // A string that stringDescriptor declines falls through to the stall below.
        if (type == kDescString) {
            if (auto d = stringDescriptor(index, setup.length))
                return answer(std::move(*d), setup.length);
        }
        return UsbReply::stall();
    }
    case kSetConfiguration:
        // 0 unconfigures and 1 selects the only configuration; any other value stalls.
        if (setup.value > 1)
            return UsbReply::stall();
        configuration_ = static_cast<uint8_t>(setup.value);
        return taken(0);
    // Returns the last value set, which is 0 before any SET_CONFIGURATION.
    case kGetConfiguration: return answer({configuration_}, setup.length);
    case kGetStatus: return answer({0, 0}, setup.length);
    case kGetInterface: return answer({0}, setup.length);
    // Only alternate setting 0 exists on each interface.
    case kSetInterface: return setup.value == 0 ? taken(0) : UsbReply::stall();
    // Accepted with no effect; no state is kept for these.
    case kSetAddress:
    case kClearFeature:
    case kSetFeature: return taken(0);
    default: return UsbReply::stall();
    }
}

// --- HID devices ---

SimHidUsbDevice::SimHidUsbDevice(SimBus& bus, SimDevice& device)
    : bus_(bus), device_(device), collections_(device.collections()), nodes_(collections_.size())
{}

// IN endpoint n belongs to collection n - 1. The bounds check keeps nodes_ indexing valid, and no
// bus node is opened while the device is absent.
void SimHidUsbDevice::inEndpointOpened(uint8_t endpoint)
{
    if (endpoint >= 1 && endpoint <= collections_.size() && device_.present())
        nodes_[endpoint - 1u] = bus_.open(collections_[endpoint - 1u]);
}

// Resetting the node closes it on the bus, so the device sees the host stop polling.
void SimHidUsbDevice::inEndpointClosed(uint8_t endpoint)
{
    if (endpoint >= 1 && endpoint <= collections_.size())
        nodes_[endpoint - 1u].reset();
}

uint16_t SimHidUsbDevice::vendorId() const { return kVendorId; }

std::vector<uint8_t> SimHidUsbDevice::deviceDescriptor() const
{
    // The device's firmware value becomes the release field, and the string indexes are announced.
    return deviceDescriptorFor(kVendorId, device_.productId(), device_.config().firmware, kEp0Size, true);
}

std::vector<uint8_t> SimHidUsbDevice::reportDescriptor(size_t interface) const
{
    // at() throws on a bad interface; interfaceDescriptor checks the bound before calling here.
    const HidInterfaceInfo& col = collections_.at(interface);
    return hidReportDescriptor(col, device_.featureReports(col));
}

// Each interface contributes 9 bytes, a 9-byte HID descriptor and a 7-byte IN endpoint, plus
// another 7-byte OUT endpoint if it is the vendor one. A mouse plus a vendor collection give a
// body of 25 + 32 = 57 bytes and a total of 66.
std::vector<uint8_t> SimHidUsbDevice::configDescriptor() const
{
    std::vector<uint8_t> body;
    for (size_t i = 0; i < collections_.size(); ++i) {
        const bool vendor = SimDevice::isVendorCollection(collections_[i]);
        const auto number = static_cast<uint8_t>(i);
        const auto ep = static_cast<uint8_t>(i + 1);
        body.insert(body.end(),
                    {9, kDescInterface, number, 0, static_cast<uint8_t>(vendor ? 2 : 1), 3, 0, 0, 0});
        body.insert(body.end(), {9, kDescHid, 0x11, 0x01, 0, 1, kDescReport});
        // The HID descriptor must state the report descriptor's length, so the report descriptor
        // is rebuilt here. It must stay identical to what interfaceDescriptor later returns.
        put16(body, static_cast<uint16_t>(reportDescriptor(i).size()));
        // Sets the direction bit 0x80 for IN, with a 64-byte packet size and an interval of 1.
        body.insert(body.end(), {7, kDescEndpoint, static_cast<uint8_t>(0x80 | ep), 3});
        put16(body, 64);
        body.push_back(1);
        if (vendor) {
            body.insert(body.end(), {7, kDescEndpoint, ep, 3});
            put16(body, 64);
            body.push_back(1);
        }
    }
    std::vector<uint8_t> d{9, kDescConfig};
    // The total length includes the configuration descriptor's own 9 bytes.
    put16(d, static_cast<uint16_t>(9 + body.size()));
    // The configuration value here is 1, the value SET_CONFIGURATION accepts.
    d.insert(d.end(), {static_cast<uint8_t>(collections_.size()), 1, 0, 0x80, 50});
    d.insert(d.end(), body.begin(), body.end());
    return d;
}

std::optional<std::vector<uint8_t>> SimHidUsbDevice::interfaceDescriptor(uint8_t type,
                                                                         uint16_t interface) const
{
    // An interface out of range returns nullopt, which control turns into a stall.
    if (interface >= collections_.size())
        return std::nullopt;
    if (type == kDescReport)
        return reportDescriptor(interface);
    // These bytes match the HID descriptor embedded in configDescriptor.
    if (type == kDescHid) {
        std::vector<uint8_t> d{9, kDescHid, 0x11, 0x01, 0, 1, kDescReport};
        put16(d, static_cast<uint16_t>(reportDescriptor(interface).size()));
        return d;
    }
    return std::nullopt;
}

std::optional<std::vector<uint8_t>> SimHidUsbDevice::stringDescriptor(uint8_t index, uint16_t maxLength)
{
    if (index == 0)
        return SimUsbDevice::stringDescriptor(index, maxLength);
    // The kernel reads these while enumerating; they are not the device's
    // reports, so they are neither counted nor logged.
    if (index == kStringManufacturer)
        return stringOf("Corvane");
    if (index == kStringProduct)
        return stringOf("Corvane " + device_.config().modelName + " (simulated)");
    // Everything else is the device's own indexed string. Blocks of 256
    // bytes do not fit bLength; the whole payload goes all the same.
    std::vector<uint8_t> payload;
    // Leaves room for the 2-byte header: a wLength of 255 allows 253 payload bytes, and a wLength
    // of 2 or less allows 0.
    const size_t max = maxLength > 2 ? maxLength - 2u : 0u;
    if (!device_.handleIndexedString(index, payload, max))
        return std::nullopt;
    // bLength is capped at 255 while the payload is kept whole; answer then cuts the result to
    // wLength.
    std::vector<uint8_t> d{static_cast<uint8_t>(std::min<size_t>(255, 2 + payload.size())), kDescString};
    d.insert(d.end(), payload.begin(), payload.end());
    return d;
}

// Returns the first vendor collection's index, or nullopt when the device has none.
std::optional<size_t> SimHidUsbDevice::vendorInterface() const
{
    for (size_t i = 0; i < collections_.size(); ++i)
        if (SimDevice::isVendorCollection(collections_[i]))
            return i;
    return std::nullopt;
}

// For collections [mouse, vendor]: 0x00, 0x81 and 0x82 exist, and so does OUT 0x02; 0x01 and 0x03
// do not.
bool SimHidUsbDevice::hasEndpoint(uint8_t address) const
{
    const size_t number = address & 0x7F;
    if (number == 0)
        return true;
    if (number > collections_.size())
        return false;
    return (address & 0x80) != 0 || SimDevice::isVendorCollection(collections_[number - 1]);
}

std::optional<UsbReply> SimHidUsbDevice::classRequest(const UsbSetupPacket& setup,
                                                      std::span<const uint8_t> out)
{
    // Only class requests addressed to an existing interface are served here; anything else
    // returns nullopt, and control stalls it.
    if ((setup.requestType & kTypeMask) != kTypeClass ||
        (setup.requestType & kRecipientMask) != kRecipientInterface || setup.index >= collections_.size())
        return std::nullopt;
    const HidInterfaceInfo& col = collections_[setup.index];
    const auto type = static_cast<uint8_t>(setup.value >> 8);
    // wValue carries the report type in its high byte and the report id in its low byte.
    const auto id = static_cast<uint8_t>(setup.value & 0xFF);
    switch (setup.request) {
    case kHidSetIdle:
    // Idle and protocol are accepted but not stored, so GET_IDLE always reports 0 and GET_PROTOCOL
    // always reports 1.
    case kHidSetProtocol: return taken(0);
    case kHidGetIdle: return answer({0}, setup.length);
    case kHidGetProtocol: return answer({1}, setup.length);
    case kHidSetReport: {
        if (type == kReportFeature) {
            // The kernel leaves out the id byte of report 0; the device
            // expects its reports whole.
            std::vector<uint8_t> report;
            // Numbered reports already begin with their id. The host is told only its own byte
            // count as taken, not the padded size.
            if (id == 0)
                report.push_back(0);
            report.insert(report.end(), out.begin(), out.end());
            if (!device_.handleSetFeature(col, report.data(), report.size()))
                return UsbReply::stall();
            return taken(out.size());
        }
        // An output report sent by SET_REPORT to the vendor interface is handled exactly like a
        // write on its OUT endpoint.
        if (type == kReportOutput && SimDevice::isVendorCollection(col)) {
            const UsbReply r = interruptOut(static_cast<uint8_t>(setup.index + 1), out);
            return r;
        }
        return UsbReply::stall();
    }
    case kHidGetReport: {
        // Only feature reads are served, and a zero-length read stalls.
        if (type != kReportFeature || setup.length == 0)
            return UsbReply::stall();
        // For id 0 the buffer is one byte longer and starts with the id, which is erased
        // afterwards. With id 0 and wLength 8, the device fills 9 bytes and the host gets 8. With
        // id 3 the 8 bytes, id first, go out whole.
        const size_t skip = id == 0 ? 1 : 0;
        std::vector<uint8_t> report(setup.length + skip, 0);
        report[0] = id;
        if (!device_.handleGetFeature(col, report.data(), report.size()))
            return UsbReply::stall();
        report.erase(report.begin(), report.begin() + static_cast<std::ptrdiff_t>(skip));
        return answer(std::move(report), setup.length);
    }
    default: return std::nullopt;
    }
}

// Only the vendor interface's OUT endpoint takes writes, and a write shorter than kCommandBytes
// stalls. On success the host's full length is reported as taken.
UsbReply SimHidUsbDevice::interruptOut(uint8_t endpoint, std::span<const uint8_t> data)
{
    const auto vendor = vendorInterface();
    if (!vendor || endpoint != *vendor + 1 || data.size() < SimDevice::kCommandBytes)
        return UsbReply::stall();
    // A report the device does not take in time: the host's request times out.
    if (device_.handleWrite(data.data(), kHostReportBoundMs) < 0)
        return {urb::kTimedOut, {}, 0, false};
    return taken(data.size());
}

// An out-of-range endpoint stalls. A non-vendor collection never yields input here, so its
// requests stay pending. Device input is read into a kCommandBytes buffer.
std::optional<UsbReply> SimHidUsbDevice::interruptIn(uint8_t endpoint, size_t maxLength)
{
    if (endpoint == 0 || endpoint > collections_.size())
        return UsbReply::stall();
    if (!SimDevice::isVendorCollection(collections_[endpoint - 1]))
        return std::nullopt;
    std::vector<uint8_t> data(SimDevice::kCommandBytes);
    if (device_.hasInput()) {
        if (device_.handleRead(data.data(), kHostReportBoundMs) < 0)
            return std::nullopt;  // lost on the way: the request waits for the next one
        return answer(std::move(data), maxLength);
    }
    // An answer held back past the host's bound arrives behind the next one,
    // when the host has given up on it and asked again.
    const auto& held = device_.heldAnswer();
    // A held answer is delivered only once it is marked overtaken and takeHeldAnswer fills the
    // buffer; otherwise the request keeps waiting.
    if (!held || !held->overtaken || !device_.takeHeldAnswer(data.data()))
        return std::nullopt;
    return answer(std::move(data), maxLength);
}

// --- bootloader ---

SimDfuUsbDevice::SimDfuUsbDevice(SimBootloader& bootloader) : boot_(bootloader)
{
    // The open error is not inspected. A null handle_ makes classRequest answer with gone.
    UsbError e = UsbError::None;
    handle_ = boot_.open(kSimBootloaderVendorId, kSimBootloaderProductId, &e);
}

SimDfuUsbDevice::~SimDfuUsbDevice() = default;

// gone_ keeps present() false even while the bootloader still reports itself present. The handle
// is released before the bootloader is unplugged.
void SimDfuUsbDevice::unplug()
{
    gone_ = true;
    handle_.reset();
    boot_.unplug();
}

std::vector<uint8_t> SimDfuUsbDevice::deviceDescriptor() const
{
    // Endpoint 0 packets of 32 bytes, release 0, and no string indexes.
    return deviceDescriptorFor(kSimBootloaderVendorId, kSimBootloaderProductId, 0, 32, false);
}

// 18 = the 9-byte configuration header plus one 9-byte interface with no endpoints.
std::vector<uint8_t> SimDfuUsbDevice::configDescriptor() const
{
    std::vector<uint8_t> d{9, kDescConfig};
    put16(d, 18);
    d.insert(d.end(), {1, 1, 0, 0x80, 50});
    d.insert(d.end(), {9, kDescInterface, 0, 0, 0, 0, 0, 0, 0});
    return d;
}

std::optional<UsbReply> SimDfuUsbDevice::classRequest(const UsbSetupPacket& setup,
                                                      std::span<const uint8_t> out)
{
    // Without a handle, every class request reports the device gone, and the connection treats
    // that as leaving the bus.
    if (!handle_)
        return UsbReply{urb::kStall, {}, 0, true};
    const UsbSetup s{setup.requestType, setup.request, setup.value, setup.index};
    UsbError e = UsbError::None;
    UsbReply r;
    int n = -1;
    // The device fills a wLength buffer; only the n bytes it returns are answered.
    if (setup.in()) {
        std::vector<uint8_t> data(setup.length);
        n = handle_->controlIn(s, data, kHostControlBoundMs, &e);
        if (n >= 0)
            r = answer(std::vector<uint8_t>(data.begin(), data.begin() + n), setup.length);
    } else {
        // The OUT data passed on is limited to wLength.
        n = handle_->controlOut(s, out.first(std::min<size_t>(out.size(), setup.length)), kHostControlBoundMs,
                                &e);
        if (n >= 0)
            r = taken(static_cast<size_t>(n));
    }
    // A timeout maps to kTimedOut and every other failure to a stall; UsbError::Gone additionally
    // marks the reply gone.
    if (n < 0) {
        if (e == UsbError::Gone)
            r.gone = true;
        r.status = e == UsbError::Timeout ? urb::kTimedOut : urb::kStall;
    }
    // A started application resets the chip: it leaves the bus.
    if (!boot_.present())
        gone_ = true;
    return r;
}

}  // namespace cvk::sim
