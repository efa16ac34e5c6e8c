/*
 * Simulates a DFU bootloader reached through USB control transfers, with a flash image, a DFU
 * state and status, and faults chosen by a config (from parseSimBootloaderSetup or built
 * directly). open hands out one SimBootloaderHandle at a time, which forwards transfers to the
 * device; a shared flag lets a handle outlive the device and then answer Gone. Each transfer runs
 * begin, then the request, then after: begin counts it and spends the latency on the clock, after
 * applies the unplug count. DNLOAD payloads are commands decoded by command and program, their
 * answers are fetched with UPLOAD, and GETSTATUS reports the outcome. Every event goes to the
 * transcript stamped with the clock's time.
 */
#include "sim/bootloader.h"

#include <algorithm>
#include <stdexcept>

#include "sim/setup_parse.h"

namespace cvk::sim {

namespace {

// The 16 bytes after a program block's data, in the order they are sent:
// bcdDevice, idProduct, idVendor (FF FF each), bcdDFU 0x0110 (little-endian),
// the signature "DFU" stored backwards, bLength 0x10, then the CRC (4 bytes,
// not checked). This is the standard DFU file suffix, sent first field first.
constexpr std::array<uint8_t, 12> kSuffixHead = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                 0x10, 0x01, 'U',  'F',  'D',  0x10};
// A program block's length must be header, filler, data and this suffix exactly, or the block is
// malformed.
constexpr size_t kSuffixSize = 16;
constexpr size_t kHeaderSize = 32;

// Forwards to the device while it exists; the shared flag is cleared by the device's destructor,
// so a handle kept longer reports Gone instead of touching a destroyed object.
class SimBootloaderHandle final : public IUsbDevice {
public:
    SimBootloaderHandle(SimBootloader& device, std::shared_ptr<bool> alive)
        : device_(device), alive_(std::move(alive))
    {}
    // Only a live device is told of the close, which lets open succeed again.
    ~SimBootloaderHandle() override
    {
        if (*alive_)
            device_.closed();
    }
    int controlOut(const UsbSetup& setup, std::span<const uint8_t> data, int timeoutMs,
                   UsbError* error) override
    {
        if (!*alive_)
            return gone(error);
        return device_.controlOut(setup, data, timeoutMs, error);
    }
    int controlIn(const UsbSetup& setup, std::span<uint8_t> data, int timeoutMs, UsbError* error) override
    {
        if (!*alive_)
            return gone(error);
        return device_.controlIn(setup, data, timeoutMs, error);
    }

private:
    static int gone(UsbError* error)
    {
        if (error)
            *error = UsbError::Gone;
        return -1;
    }
    SimBootloader& device_;
    std::shared_ptr<bool> alive_;
};

}  // namespace

// The power-on flash pattern, with one formula below the bootloader start and another from it on;
// address 0 gives 0x0C and address 1 gives 0x13.
uint8_t simBootloaderByte(int address)
{
    if (address < kSimBootloaderStart)
        return static_cast<uint8_t>((address * 7 + 0x0C) & 0xFF);
    return static_cast<uint8_t>(((address >> 4) ^ (address * 3) ^ 0xB5) & 0xFF);
}

// Keys are read one by one; each number is bounded by the max passed to number, and any key not
// listed throws invalid_argument, as does a start-reply other than gone, stall or ok.
SimBootloaderConfig parseSimBootloaderSetup(const std::string& setup)
{
    using setup::badValue;
    using setup::parseFlag;
    SimBootloaderConfig c;
    setup::forEachItem(setup, [&c](const std::string& key, const std::string& value, bool hasValue) {
        const auto number = [&](uint32_t max) { return setup::numberOf(key, value, hasValue, max); };
        if (key == "absent")
            c.absent = parseFlag(key, value, hasValue);
        else if (key == "denied")
            c.permissionDenied = parseFlag(key, value, hasValue);
        else if (key == "secure")
            c.secure = parseFlag(key, value, hasValue);
        else if (key == "busy-polls")
            c.busyPolls = static_cast<int>(number(1000000));
        else if (key == "poll-ms")
            c.pollTimeoutMs = static_cast<int>(number(0xFFFFFF));  // bwPollTimeout has 3 bytes
        else if (key == "bad-byte")
            c.badByteAddress = static_cast<int>(number(kSimFlashSize - 1));
        else if (key == "unerased")
            c.unerasedAddress = static_cast<int>(number(kSimBootloaderStart - 1));
        else if (key == "unplug-after")
            c.unplugAfter = static_cast<int>(number(100000000));
        else if (key == "latency")
            c.latencyMs = static_cast<int>(number(600000));
        else if (key == "version")
            c.version = static_cast<uint8_t>(number(0xFF));
        else if (key == "real-time")
            c.realTime = parseFlag(key, value, hasValue);
        else if (key == "start-reply") {
            if (value == "gone")
                c.startReply = UsbError::Gone;
            else if (value == "stall")
                c.startReply = UsbError::Stall;
            else if (value == "ok")
                c.startReply = UsbError::None;
            else
                badValue(key, value);
        } else
            throw std::invalid_argument("unknown key '" + key + "'");
    });
    return c;
}

SimBootloader::SimBootloader(IClock& clock, SimBootloaderConfig config)
    : clock_(clock), config_(std::move(config)), secure_(config_.secure)
{
    // An image shorter than the flash fills its start; the rest stays erased (0xFF).
    if (config_.initialFlash.size() > flash_.size())
        throw std::invalid_argument("initial flash larger than 16 KiB");
    if (config_.initialFlash.empty()) {
        for (int a = 0; a < kSimFlashSize; ++a)
            flash_[a] = simBootloaderByte(a);
    } else {
        flash_.fill(0xFF);
        std::copy(config_.initialFlash.begin(), config_.initialFlash.end(), flash_.begin());
    }
}

// Outstanding handles see this and answer Gone from then on.
SimBootloader::~SimBootloader() { *alive_ = false; }

std::unique_ptr<IUsbDevice> SimBootloader::open(uint16_t vendorId, uint16_t productId, UsbError* error)
{
    // Checks run in order, so an absent device reports NotFound even when permission would also be
    // denied; a second open while a handle lives gives Other. The error is written as None on
    // success too.
    UsbError result = UsbError::None;
    if (vendorId != kSimBootloaderVendorId || productId != kSimBootloaderProductId || config_.absent ||
        !present_)
        result = UsbError::NotFound;
    else if (config_.permissionDenied)
        result = UsbError::PermissionDenied;
    else if (opened_)
        result = UsbError::Other;  // interface 0 is claimed by the handle already open
    if (error)
        *error = result;
    if (result != UsbError::None)
        return nullptr;
    opened_ = true;
    log("open");
    return std::make_unique<SimBootloaderHandle>(*this, alive_);
}

void SimBootloader::closed()
{
    opened_ = false;
    log("close");
}

void SimBootloader::log(const char* kind, std::vector<uint8_t> bytes)
{
    transcript_.add(clock_.nowMs(), kSimBootloaderProductId, kind, std::move(bytes), 4);
}

// Logs the request byte with the failure, sets the error and returns -1, the value every failing
// transfer returns.
int SimBootloader::fail(const UsbSetup& setup, UsbError reason, UsbError* error)
{
    log("failed", {setup.request});
    if (error)
        *error = reason;
    return -1;
}

// Returns false with the error already set when the transfer is not to be served; otherwise the
// latency has been slept and the error set to None.
bool SimBootloader::begin(const UsbSetup& setup, int timeoutMs, UsbError* error)
{
    ++transfers_;
    // With unplug-after 0 the first transfer already finds the device gone; for larger values
    // after() unplugs it once the count is reached, so unplug-after 3 serves three transfers and
    // fails the fourth with Gone.
    if (present_ && config_.unplugAfter >= 0 && transfers_ > config_.unplugAfter)
        present_ = false;
    if (!present_) {
        fail(setup, UsbError::Gone, error);
        return false;
    }
    // A bound of 0 or less counts as 1 ms: the port's calls are always bounded.
    const int bound = std::max(timeoutMs, 1);
    // A latency at or beyond the bound times out after sleeping the bound: latency 1 with a
    // timeout of 0 or 1 always times out, latency 0 never does.
    if (config_.latencyMs >= bound) {
        clock_.sleepMs(bound);
        fail(setup, UsbError::Timeout, error);
        return false;
    }
    clock_.sleepMs(config_.latencyMs);
    if (error)
        *error = UsbError::None;
    return true;
}

// Runs after the request is served, so the transfer that reaches the count still gets its answer.
void SimBootloader::after()
{
    if (config_.unplugAfter >= 0 && transfers_ >= config_.unplugAfter)
        present_ = false;
}

// An earlier error keeps its own status; any pending busy polls are dropped, so a later GETSTATUS
// no longer reports busy.
int SimBootloader::refuse(const UsbSetup& setup, UsbError* error)
{
    if (state_ != dfu::kError)
        setError(dfu::kErrStalledPkt);
    busyLeft_ = 0;
    return fail(setup, UsbError::Stall, error);
}

void SimBootloader::setError(uint8_t status)
{
    status_ = status;
    state_ = dfu::kError;
}

int SimBootloader::controlOut(const UsbSetup& setup, std::span<const uint8_t> data, int timeoutMs,
                              UsbError* error)
{
    // Rejected before begin, so such a call is neither counted for unplugging nor delayed by the
    // latency.
    if ((setup.requestType & 0x80) != 0)  // an IN request cannot carry host data: never sent
        return fail(setup, UsbError::Other, error);
    if (!begin(setup, timeoutMs, error))
        return -1;
    const auto serve = [&]() -> int {
        // The request type must match exactly and the index be 0, else the request stalls like any
        // unknown one.
        if (setup.requestType != dfu::kOut || setup.index != 0)
            return refuse(setup, error);
        switch (setup.request) {
        case dfu::kDnload: {
            if (state_ == dfu::kError || state_ == dfu::kDnBusy)
                return refuse(setup, error);
            // A zero-length DNLOAD starts the application, and only after the start command armed
            // it; the device is marked absent even when the configured reply is an error.
            if (data.empty()) {
                if (!startArmed_)
                    return refuse(setup, error);
                // The device resets into the application and leaves the bus.
                log("dnload");
                started_ = true;
                present_ = false;
                if (config_.startReply == UsbError::None)
                    return 0;
                if (error)
                    *error = config_.startReply;
                return -1;
            }
            // A well-formed command that fails still returns the payload length: the failure shows
            // in state and status, read by GETSTATUS, not as a transfer error.
            bool malformed = false;
            command(data, &malformed);
            if (malformed)
                return refuse(setup, error);
            log("dnload", std::vector<uint8_t>(data.begin(), data.end()));
            return static_cast<int>(data.size());
        }
        // Leaves every state but the error state as it is.
        case dfu::kClrStatus:
            if (!data.empty() || state_ == dfu::kDnBusy)
                return refuse(setup, error);
            if (state_ == dfu::kError) {
                state_ = dfu::kIdle;
                status_ = dfu::kOk;
            }
            log("clrstatus");
            return 0;
        case dfu::kAbort:
            if (!data.empty() || state_ == dfu::kDnBusy)
                return refuse(setup, error);
            // An error stays until CLRSTATUS; anything else returns to idle.
            if (state_ != dfu::kError) {
                state_ = dfu::kIdle;
                status_ = dfu::kOk;
            }
            // ABORT also disarms the start and drops an unread command answer.
            startArmed_ = false;
            uploadReady_ = false;
            pendingUpload_.clear();
            log("abort");
            return 0;
        default: return refuse(setup, error);
        }
    };
    const int result = serve();
    after();
    return result;
}

int SimBootloader::controlIn(const UsbSetup& setup, std::span<uint8_t> data, int timeoutMs, UsbError* error)
{
    if ((setup.requestType & 0x80) == 0)  // never sent
        return fail(setup, UsbError::Other, error);
    if (!begin(setup, timeoutMs, error))
        return -1;
    const auto serve = [&]() -> int {
        if (setup.requestType != dfu::kIn || setup.index != 0)
            return refuse(setup, error);
        switch (setup.request) {
        case dfu::kGetStatus: {
            // Too small a buffer fails the transfer without changing state or using up a busy
            // poll.
            if (data.size() < 6)  // the device sends 6 bytes: the host's buffer overflows
                return fail(setup, UsbError::Other, error);
            std::array<uint8_t, 6> answer = {status_, 0, 0, 0, state_, 0};
            // After a chip erase the first busyPolls GETSTATUS answers report not done with the
            // configured poll time; the next one ends the erase. With busy-polls 2 the third
            // GETSTATUS returns to DNLOAD-idle.
            if (state_ == dfu::kDnBusy) {
                if (busyLeft_ > 0) {
                    --busyLeft_;
                    // bwPollTimeout is sent low byte first in the three bytes after the status.
                    const auto t = static_cast<uint32_t>(config_.pollTimeoutMs);
                    answer = {dfu::kErrNotDone,
                              static_cast<uint8_t>(t & 0xFF),
                              static_cast<uint8_t>((t >> 8) & 0xFF),
                              static_cast<uint8_t>((t >> 16) & 0xFF),
                              dfu::kDnBusy,
                              0};
                } else {
                    state_ = dfu::kDnloadIdle;  // the erase has finished
                    answer = {dfu::kOk, 0, 0, 0, state_, 0};
                }
            }
            std::copy(answer.begin(), answer.end(), data.begin());
            log("getstatus", std::vector<uint8_t>(answer.begin(), answer.end()));
            return 6;
        }
        case dfu::kGetState:
            if (data.empty())
                return fail(setup, UsbError::Other, error);
            data[0] = state_;
            log("getstate", {state_});
            return 1;
        case dfu::kUpload: {
            // An answer can be read once per command, and also in the error state, which is how a
            // failed blank check's address is fetched.
            if (state_ == dfu::kDnBusy || !uploadReady_)
                return refuse(setup, error);
            // Bytes beyond the host's buffer are discarded: a 64-byte block read into a 32-byte
            // buffer returns 32 and loses the rest.
            const size_t n = std::min(data.size(), pendingUpload_.size());
            std::copy_n(pendingUpload_.begin(), n, data.begin());
            std::vector<uint8_t> answered(pendingUpload_.begin(), pendingUpload_.begin() + n);
            pendingUpload_.clear();
            uploadReady_ = false;
            if (state_ != dfu::kError)
                state_ = dfu::kUploadIdle;
            log("upload", std::move(answered));
            return static_cast<int>(n);
        }
        default: return refuse(setup, error);
        }
    };
    const int result = serve();
    after();
    return result;
}

// The range is inclusive at both ends: 0x100 to 0x1FF is 256 bytes. Start is never negative, since
// both ends come from two unsigned bytes.
bool SimBootloader::validRange(int start, int end, int maxCount) const
{
    return start <= end && end < kSimFlashSize && end - start + 1 <= maxCount;
}

void SimBootloader::command(std::span<const uint8_t> d, bool* malformed)
{
    // Every DNLOAD command, failed or not, disarms the start and drops an unread answer.
    startArmed_ = false;
    uploadReady_ = false;
    pendingUpload_.clear();
    const auto ok = [this] {
        status_ = dfu::kOk;
        state_ = dfu::kDnloadIdle;
    };
    // Addresses are sent high byte first: bytes 01 20 give 0x120.
    const auto word = [&d](size_t i) { return (d[i] << 8) | d[i + 1]; };
    const auto answer = [&](std::vector<uint8_t> bytes) {
        pendingUpload_ = std::move(bytes);
        uploadReady_ = true;
    };
    switch (d[0]) {
    case 0x01: program(d, malformed); return;
    case 0x03: {  // 03 00: read a block; 03 01: blank check
        if (d.size() != 6 || d[1] > 1) {
            *malformed = true;
            return;
        }
        const int start = word(2), end = word(4);
        // Security mode refuses the read before the range is checked.
        if (secure_)
            return setError(dfu::kErrWrite);
        // A block read is limited to kSimMaxBlock bytes; a blank check may cover the whole flash.
        if (!validRange(start, end, d[1] == 0 ? kSimMaxBlock : kSimFlashSize))
            return setError(dfu::kErrAddress);
        if (d[1] == 0) {
            ok();
            return answer(std::vector<uint8_t>(flash_.begin() + start, flash_.begin() + end + 1));
        }
        const auto first = std::find_if(flash_.begin() + start, flash_.begin() + end + 1,
                                        [](uint8_t b) { return b != 0xFF; });
        if (first == flash_.begin() + end + 1)
            return ok();
        const auto at = static_cast<int>(first - flash_.begin());
        // A failed blank check leaves the device in error with the first non-erased address
        // queued, high byte first, for UPLOAD.
        setError(dfu::kErrCheckErased);
        return answer({static_cast<uint8_t>(at >> 8), static_cast<uint8_t>(at & 0xFF)});
    }
    case 0x04:
        // The erase covers only the application area below the bootloader start, and it works in
        // security mode too: it is what clears secure_.
        if (d.size() == 3 && d[1] == 0x00 && d[2] == 0xFF) {  // chip erase: the application area
            {
                const int kept = config_.unerasedAddress;
                // The unerased-address fault keeps that one byte's old value through the erase.
                const uint8_t old = kept >= 0 ? flash_[static_cast<size_t>(kept)] : 0xFF;
                std::fill(flash_.begin(), flash_.begin() + kSimBootloaderStart, uint8_t{0xFF});
                if (kept >= 0)
                    flash_[static_cast<size_t>(kept)] = old;
            }
            secure_ = false;
            status_ = dfu::kOk;
            // The erase finishes only through GETSTATUS polls; DNLOAD, CLRSTATUS and ABORT stall
            // while busy.
            state_ = dfu::kDnBusy;
            busyLeft_ = std::max(config_.busyPolls, 0);
            return;
        }
        if (d.size() == 3 && d[1] == 0x03 && d[2] == 0x00) {  // start the application (after a reset)
            if (secure_)
                return setError(dfu::kErrWrite);
            startArmed_ = true;
            return ok();
        }
        *malformed = true;
        return;
    // The first byte selects the group: 00 reads the version or one of the two boot ids, 01 one of
    // four fixed ids. Each answer is one byte for UPLOAD.
    case 0x05: {  // configuration reads, allowed in security mode too
        uint8_t value = 0;
        if (d.size() == 3 && d[1] == 0x00 && d[2] <= 0x02)
            value = d[2] == 0 ? config_.version : d[2] == 1 ? kSimBootId1 : kSimBootId2;
        else if (d.size() == 3 && d[1] == 0x01 && d[2] == 0x30)
            value = kSimManufacturer;
        else if (d.size() == 3 && d[1] == 0x01 && d[2] == 0x31)
            value = kSimFamily;
        else if (d.size() == 3 && d[1] == 0x01 && d[2] == 0x60)
            value = kSimProduct;
        else if (d.size() == 3 && d[1] == 0x01 && d[2] == 0x61)
            value = kSimRevision;
        else {
            *malformed = true;
            return;
        }
        ok();
        return answer({value});
    }
    case 0x06:  // select the 64 KiB page
        if (d.size() != 4 || d[1] != 0x03 || d[2] != 0x00) {
            *malformed = true;
            return;
        }
        if (secure_)
            return setError(dfu::kErrWrite);
        // Only page 0 exists; any other page is an address error.
        if (d[3] != 0)
            return setError(dfu::kErrAddress);
        return ok();
    default: *malformed = true; return;
    }
}

void SimBootloader::program(std::span<const uint8_t> d, bool* malformed)
{
    // Header layout: byte 0 the command, byte 1 zero, bytes 2 to 5 the start and end addresses,
    // bytes 6 to 31 zero.
    if (d.size() < kHeaderSize + kSuffixSize || d[1] != 0x00 ||
        !std::all_of(d.begin() + 6, d.begin() + kHeaderSize, [](uint8_t b) { return b == 0; })) {
        *malformed = true;
        return;
    }
    const int start = (d[2] << 8) | d[3];
    const int end = (d[4] << 8) | d[5];
    // An out-of-range block is an address error even before its length is checked.
    if (!validRange(start, end, kSimMaxBlock))
        return setError(dfu::kErrAddress);
    const size_t count = static_cast<size_t>(end - start + 1);
    // The data starts at its offset within a 32-byte row: start 0x50 needs 16 filler bytes, so a
    // 16-byte block there is 32+16+16+16 = 80 bytes long.
    const size_t filler = static_cast<size_t>(start % 32);
    if (d.size() != kHeaderSize + filler + count + kSuffixSize ||
        !std::equal(kSuffixHead.begin(), kSuffixHead.end(), d.end() - kSuffixSize)) {
        *malformed = true;
        return;
    }
    // Format errors stall the request; security, alignment and the bootloader area instead set an
    // error status for GETSTATUS.
    if (secure_)
        return setError(dfu::kErrWrite);
    // The block must start on a flash page and end below the bootloader, which is never written.
    if (start % kSimFlashPage != 0 || end >= kSimBootloaderStart)
        return setError(dfu::kErrAddress);
    const auto data = d.subspan(kHeaderSize + filler, count);
    for (size_t i = 0; i < count; ++i) {
        const int a = start + static_cast<int>(i);
        // Programming only clears bits; the bad byte stores the value inverted.
        const uint8_t value = a == config_.badByteAddress ? static_cast<uint8_t>(~data[i]) : data[i];
        // ANDing means a byte written twice without an erase holds the AND of both values; old
        // 0xFF and data 0x5A store 0x5A, or 0xA5 at the bad byte.
        flash_[a] &= value;
    }
    status_ = dfu::kOk;
    state_ = dfu::kDnloadIdle;
}

}  // namespace cvk::sim
