/*
 * Serves USB/IP for one simulated device per socket and attaches each socket to the kernel's
 * vhci-hcd. UsbipConnection drains its non-blocking socket into buffer_, cuts complete messages,
 * and hands submits and unlinks to the SimUsbDevice. Interrupt IN requests wait in pendingIn_ and
 * are retried on every pump. VhciHost handles text commands: it builds devices through
 * SimUsbFactory, finds a free port in the vhci status file, writes one end of a socketpair to the
 * attach file, and polls the connections. Connections that closed are dropped and their devices
 * unplugged. SimUsbFactory builds bootloaders or bus devices from setup strings and points their
 * transcripts at one trace file.
 */
#include "sim/usbip_device/usbip_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fmt/core.h>

#include "sim/setup_parse.h"

namespace cvk::sim {

namespace {

// USB/IP header words are big-endian.
uint32_t be32(const uint8_t* p)
{
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

void putBe32(std::vector<uint8_t>& v, uint32_t x)
{
    v.insert(v.end(), {static_cast<uint8_t>(x >> 24), static_cast<uint8_t>(x >> 16),
                       static_cast<uint8_t>(x >> 8), static_cast<uint8_t>(x)});
}

// Writes the command and seqnum, then three zero words.
std::vector<uint8_t> basicHeader(uint32_t command, uint32_t seqnum)
{
    std::vector<uint8_t> h;
    putBe32(h, command);
    putBe32(h, seqnum);
    putBe32(h, 0);  // devid, direction, ep: zero in replies
    putBe32(h, 0);
    putBe32(h, 0);
    return h;
}

// An all-whitespace string yields the empty string.
std::string trim(const std::string& s)
{
    const auto a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos)
        return {};
    return s.substr(a, s.find_last_not_of(" \t\r\n") + 1 - a);
}

constexpr const char* kBootloaderName = "bootloader";

}  // namespace

// --- one connection ---

UsbipConnection::UsbipConnection(int fd, std::unique_ptr<SimUsbDevice> device, std::ostream& log)
    : fd_(fd), device_(std::move(device)), log_(log)
{
    // Non-blocking mode lets pump read until EAGAIN without waiting; if F_GETFL fails, the
    // descriptor is left as it was.
    const int flags = fcntl(fd_, F_GETFL);
    if (flags >= 0)
        fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
}

UsbipConnection::~UsbipConnection() { close(); }

// Safe to call repeatedly. Pending IN requests are dropped without replies.
void UsbipConnection::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    pendingIn_.clear();
}

// Logs with the device's product id and name, then closes; it returns false so callers can return
// it directly.
bool UsbipConnection::fail(const std::string& why)
{
    log_ << fmt::format("{:04X} {}: {}", device_->productId(), device_->name(), why) << '\n' << std::flush;
    close();
    return false;
}

// Reads everything available first, and parses what was buffered even after EOF or a hard error,
// so messages already received are still answered.
bool UsbipConnection::pump()
{
    if (fd_ < 0)
        return false;
    bool eof = false;
    for (;;) {
        uint8_t chunk[4096];
        const ssize_t n = ::read(fd_, chunk, sizeof chunk);
        if (n > 0) {
            buffer_.insert(buffer_.end(), chunk, chunk + n);
            continue;
        }
        if (n == 0)
            eof = true;
        else if (errno == EINTR)
            continue;
        else if (errno != EAGAIN && errno != EWOULDBLOCK)
            eof = true;
        break;
    }
    size_t at = 0;
    // A message is the header, plus transfer_buffer_length bytes (offset 24) only for OUT submits.
    // An oversized length is refused before its payload is waited for, so buffer_ never grows for
    // it.
    while (fd_ >= 0 && buffer_.size() - at >= usbip::kHeaderBytes) {
        const uint8_t* h = buffer_.data() + at;
        size_t payload = 0;
        const uint32_t command = be32(h);
        if (command == usbip::kCmdSubmit && be32(h + 12) == usbip::kDirOut) {
            const uint32_t length = be32(h + 24);
            if (length > usbip::kMaxTransfer)
                return fail(fmt::format("transfer of {} bytes refused, closing", length));
            payload = length;
        }
        // An incomplete message stays in buffer_ for the next pump.
        if (buffer_.size() - at < usbip::kHeaderBytes + payload)
            break;
        if (!handle(h, h + usbip::kHeaderBytes))
            return false;
        at += usbip::kHeaderBytes + payload;
    }
    // Consumed messages are erased in one step after the loop.
    buffer_.erase(buffer_.begin(),
                  buffer_.begin() + static_cast<std::ptrdiff_t>(std::min(at, buffer_.size())));
    if (fd_ < 0)
        return false;
    // New submits and device activity may have produced input, so every waiting IN request is
    // tried once.
    serveWaitingIn();
    // A device that left, or a submit that found it gone, closes the connection, which the kernel
    // sees as a disconnect.
    if (left_ || !device_->present()) {
        close();
        return false;
    }
    // EOF with leftover bytes is logged as a broken message; a clean EOF just closes.
    if (eof) {
        if (!buffer_.empty())
            return fail(
                fmt::format("connection closed inside a message ({} bytes left over)", buffer_.size()));
        close();
        return false;
    }
    return fd_ >= 0;
}

// Header offsets: 4 seqnum, 12 direction, 16 endpoint, 20 unlink target seqnum, 24 length, 40 the
// 8 setup bytes.
bool UsbipConnection::handle(const uint8_t* h, const uint8_t* payload)
{
    const uint32_t command = be32(h);
    const uint32_t seqnum = be32(h + 4);
    const uint32_t direction = be32(h + 12);
    const uint32_t endpoint = be32(h + 16);
    if (command == usbip::kCmdSubmit) {
        // USB endpoint numbers run from 0 to 15, and endpoint also indexes inOpen_.
        if (direction > usbip::kDirIn || endpoint > 15)
            return fail(
                fmt::format("malformed submit (direction {}, endpoint {}), closing", direction, endpoint));
        submit(seqnum, direction, endpoint, be32(h + 24), h + 40, payload);
    } else if (command == usbip::kCmdUnlink) {
        unlink(seqnum, be32(h + 20));
    } else {
        return fail(fmt::format("unknown command 0x{:08X}, closing", command));
    }
    return fd_ >= 0;
}

void UsbipConnection::submit(uint32_t seqnum, uint32_t direction, uint32_t endpoint, uint32_t length,
                             const uint8_t* setupBytes, const uint8_t* payload)
{
    const bool in = direction == usbip::kDirIn;
    const std::span<const uint8_t> out(payload, in ? 0 : length);
    UsbReply r;
    // No reply is sent; left_ makes pump close the connection.
    if (!device_->present()) {
        left_ = true;
        return;
    }
    if (endpoint == 0) {
        // A control IN answer is cut to the host's buffer length.
        const UsbSetupPacket setup = UsbSetupPacket::parse(std::span<const uint8_t, 8>(setupBytes, 8));
        r = device_->control(setup, out);
        if (in && r.data.size() > length)
            r.data.resize(length);
    } else if (!device_->hasEndpoint(static_cast<uint8_t>(endpoint | (in ? 0x80 : 0)))) {
        r = UsbReply::stall();
    } else if (in) {
        // The first IN submit on an endpoint tells the device that polling started. The request is
        // then queued and answered later by serveWaitingIn.
        if (!inOpen_[endpoint]) {
            inOpen_[endpoint] = true;
            device_->inEndpointOpened(static_cast<uint8_t>(endpoint));
        }
        pendingIn_.push_back({seqnum, static_cast<uint8_t>(endpoint), length});
        return;
    } else {
        r = device_->interruptOut(static_cast<uint8_t>(endpoint), out);
    }
    // A gone reply is never sent; the connection closes instead.
    if (r.gone) {
        left_ = true;
        return;
    }
    reply(seqnum, r, in);
}

// The target is looked up among pending requests, then among recent answers. If no request for its
// endpoint remains pending, polling counts as stopped and the device is told.
void UsbipConnection::unlink(uint32_t seqnum, uint32_t target)
{
    const auto it = std::find_if(pendingIn_.begin(), pendingIn_.end(),
                                 [target](const PendingIn& p) { return p.seqnum == target; });
    const bool found = it != pendingIn_.end();
    std::optional<uint8_t> endpoint;
    if (found) {
        endpoint = it->endpoint;
        pendingIn_.erase(it);
    } else {
        // Answered before the unlink arrived: the host stops polling all the same.
        const auto late = std::find_if(answeredIn_.begin(), answeredIn_.end(),
                                       [target](const auto& a) { return a.first == target; });
        if (late != answeredIn_.end())
            endpoint = late->second;
    }
    if (endpoint && std::none_of(pendingIn_.begin(), pendingIn_.end(),
                                 [&](const PendingIn& p) { return p.endpoint == *endpoint; })) {
        inOpen_[*endpoint] = false;
        device_->inEndpointClosed(*endpoint);
    }
    std::vector<uint8_t> m = basicHeader(usbip::kRetUnlink, seqnum);
    // Unlinked before it completed, or already answered.
    putBe32(m, static_cast<uint32_t>(found ? urb::kUnlinked : 0));
    // Pads the reply to the fixed header size.
    m.resize(usbip::kHeaderBytes, 0);
    send(m);
}

void UsbipConnection::serveWaitingIn()
{
    // Requests are tried in arrival order; those without an answer keep their place.
    for (auto it = pendingIn_.begin(); fd_ >= 0 && it != pendingIn_.end();) {
        std::optional<UsbReply> r = device_->interruptIn(it->endpoint, it->length);
        if (!r) {
            ++it;
            continue;
        }
        const uint32_t seqnum = it->seqnum;
        // Only the 16 newest answered seqnums are remembered, for unlinks that arrive after their
        // answer.
        answeredIn_.emplace_back(seqnum, it->endpoint);
        if (answeredIn_.size() > 16)
            answeredIn_.pop_front();
        it = pendingIn_.erase(it);
        reply(seqnum, *r, true);
    }
}

void UsbipConnection::reply(uint32_t seqnum, const UsbReply& r, bool in)
{
    std::vector<uint8_t> m = basicHeader(usbip::kRetSubmit, seqnum);
    // For IN the length is the data size; for OUT it is actualLength. On any error status, zero is
    // reported and no data follows.
    const auto actual = static_cast<uint32_t>(in ? r.data.size() : static_cast<size_t>(r.actualLength));
    putBe32(m, static_cast<uint32_t>(r.status));
    putBe32(m, r.status == urb::kOk ? actual : 0);
    m.resize(usbip::kHeaderBytes, 0);  // start_frame, number_of_packets, error_count, padding
    if (in && r.status == urb::kOk)
        m.insert(m.end(), r.data.begin(), r.data.end());
    send(m);
}

bool UsbipConnection::send(const std::vector<uint8_t>& bytes)
{
    size_t done = 0;
    while (fd_ >= 0 && done < bytes.size()) {
        // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE. On EAGAIN it waits up
        // to one second for room and retries.
        const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd_, POLLOUT, 0};
            ::poll(&p, 1, 1000);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return fail("the host went away while answering");
        }
    }
    return fd_ >= 0;
}

// --- vhci ---

std::optional<int> freeVhciPort(const std::string& statusText, const std::vector<int>& taken)
{
    // "hub port sta spd dev sockfd local_busid": ports of the USB 2 hub ("hs")
    // take low and full speed devices; status 4 (VDEV_ST_NULL) is free.
    std::istringstream in(statusText);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string hub, port, status;
        // Skips lines with fewer than three fields or on another hub, which also skips the header
        // line.
        if (!(fields >> hub >> port >> status) || hub != "hs")
            continue;
        // The status must read exactly "004". The port must be at most six digits, so stoi cannot
        // overflow.
        if (status != "004" || port.empty() || port.size() > 6 ||
            !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        const int number = std::stoi(port);
        // Ports this program already attached are skipped, because the status file may not show
        // them as taken yet.
        if (std::find(taken.begin(), taken.end(), number) == taken.end())
            return number;
    }
    return std::nullopt;
}

// --- devices from setup texts ---

bool SimUsbFactory::traceTo(const std::string& path)
{
    {
        // Creates or truncates the trace file once, so every transcript afterwards writes into the
        // same fresh file.
        std::ofstream empty(path, std::ios::out | std::ios::trunc | std::ios::binary);
        if (!empty)
            return false;
    }
    trace_ = path;
    if (!bus_.transcript().setFile(path, true))
        return false;
    // Bootloaders made before this call are pointed at the file here; later ones get it in make.
    for (const auto& b : boots_)
        if (!b->transcript().setFile(path, true))
            return false;
    return true;
}

std::unique_ptr<SimUsbDevice> SimUsbFactory::make(const std::string& setup)
{
    // The text before the first colon selects a bootloader, and the rest is its setup; a bare
    // "bootloader" gives an empty setup. Any other string goes whole to bus_.attach. Parse errors
    // propagate as exceptions.
    const size_t colon = setup.find(':');
    if (setup.substr(0, colon) == kBootloaderName) {
        const std::string rest = colon == std::string::npos ? std::string{} : setup.substr(colon + 1);
        auto boot = std::make_unique<SimBootloader>(clock_, parseSimBootloaderSetup(rest));
        if (!trace_.empty() && !boot->transcript().setFile(trace_, true))
            throw std::invalid_argument("cannot write the trace file '" + trace_ + "'");
        // boots_ keeps each bootloader alive, because SimDfuUsbDevice holds only a reference to
        // it.
        boots_.push_back(std::move(boot));
        return std::make_unique<SimDfuUsbDevice>(*boots_.back());
    }
    return std::make_unique<SimHidUsbDevice>(bus_, bus_.attach(setup));
}

// --- plugging ---

std::string VhciHost::command(const std::string& raw, bool* quit)
{
    // The verb is the first word and the argument is the trimmed rest; plug and unplug need a
    // non-empty argument.
    const std::string line = trim(raw);
    const size_t space = line.find_first_of(" \t");
    const std::string verb = line.substr(0, space);
    const std::string arg = space == std::string::npos ? std::string{} : trim(line.substr(space));
    if (verb == "plug" && !arg.empty())
        return plug(arg);
    if (verb == "unplug" && !arg.empty())
        return unplug(arg);
    if (verb == "list") {
        dropClosed();
        std::string out = "ok";
        // Each device adds " name:PID@port", with the product id in hex.
        for (const Plugged& p : devices_)
            out += fmt::format(" {}:{:X}@{}", p.connection->device().name(),
                               p.connection->device().productId(), p.port);
        return out;
    }
    if (verb == "quit") {
        if (quit)
            *quit = true;
        // Closing the sockets ends every attachment; the list is then emptied.
        for (Plugged& p : devices_)
            p.connection->close();
        devices_.clear();
        return "ok quit";
    }
    return "error unknown command '" + line + "' (plug SETUP, unplug PID|MODEL, list, quit)";
}

std::string VhciHost::plug(const std::string& setup)
{
    // Every failure after the device is made unplugs it again, so the simulator does not keep a
    // device that was never attached.
    dropClosed();
    std::unique_ptr<SimUsbDevice> device;
    try {
        device = factory_.make(setup);
    } catch (const std::exception& e) {
        return fmt::format("error bad device '{}': {}", setup, e.what());
    }
    const std::string vhci = root_ + "/devices/platform/vhci_hcd.0";
    std::ifstream statusFile(vhci + "/status");
    std::stringstream status;
    status << statusFile.rdbuf();
    if (!statusFile) {
        device->unplug();
        return "error cannot read " + vhci + "/status (is vhci-hcd loaded?)";
    }
    // Ports this program attached that the kernel has not shown as taken yet.
    std::vector<int> ours;
    for (const Plugged& p : devices_)
        ours.push_back(p.port);
    const std::optional<int> port = freeVhciPort(status.str(), ours);
    if (!port) {
        device->unplug();
        return "error no free full-speed port on vhci_hcd.0";
    }
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        device->unplug();
        return std::string("error socketpair: ") + std::strerror(errno);
    }
    // The kernel takes its own reference to its end of the pair.
    const uint32_t devid = (1u << 16) | static_cast<uint32_t>(*port + 2);
    // The attach line is "port fd devid speed"; for port 3 the devid is 0x10005.
    const std::string attach = fmt::format("{} {} {} {}", *port, fds[1], devid, usbip::kSpeedFull);
    bool written = false;
    {
        std::ofstream out(vhci + "/attach");
        out << attach << std::flush;
        written = static_cast<bool>(out);
    }
    ::close(fds[1]);
    // On failure this side's end is closed too, so no descriptor is left open.
    if (!written) {
        ::close(fds[0]);
        device->unplug();
        return "error cannot write '" + attach + "' to " + vhci + "/attach";
    }
    const uint16_t pid = device->productId();
    const std::string name = device->name();
    // The connection owns fds[0] and the device from here on.
    devices_.push_back({std::make_unique<UsbipConnection>(fds[0], std::move(device), log_), *port});
    return fmt::format("ok plug {} {:X} port {}", name, pid, *port);
}

std::string VhciHost::unplug(const std::string& which)
{
    dropClosed();
    std::optional<uint32_t> pid;
    // A model name is tried first, then "bootloader", then a number up to 0xFFFF; every plugged
    // device with that product id is unplugged and closed.
    if (const auto byName = simModelProductId(which))
        pid = *byName;
    else if (which == kBootloaderName)
        pid = kSimBootloaderProductId;
    else {
        try {
            pid = setup::parseNumber("unplug", which, 0xFFFF);
        } catch (const std::exception&) {
            return "error unknown device '" + which + "' (a product id or model name)";
        }
    }
    size_t n = 0;
    for (Plugged& p : devices_)
        if (p.connection->device().productId() == *pid) {
            p.connection->device().unplug();
            p.connection->close();
            ++n;
        }
    dropClosed();
    if (n == 0)
        return fmt::format("error nothing with product id {:X} is plugged", *pid);
    return fmt::format("ok unplug {:X}", *pid);
}

void VhciHost::dropClosed()
{
    // A connection the host ended is an unplug for the device too.
    for (Plugged& p : devices_)
        if (!p.connection->open() && p.connection->device().present())
            p.connection->device().unplug();
    // Removing closed connections keeps devices_ limited to open ones, in their original order.
    devices_.erase(std::remove_if(devices_.begin(), devices_.end(),
                                  [](const Plugged& p) { return !p.connection->open(); }),
                   devices_.end());
}

bool VhciHost::poll(int timeoutMs, int extraFd)
{
    dropClosed();
    std::vector<pollfd> fds;
    // fds[i] matches devices_[i] because the list is built in order right after dropClosed;
    // extraFd, if any, comes last.
    for (const Plugged& p : devices_)
        fds.push_back({p.connection->fd(), POLLIN, 0});
    if (extraFd >= 0)
        fds.push_back({extraFd, POLLIN, 0});
    // On timeout or error nothing is pumped and false is returned.
    if (::poll(fds.data(), fds.size(), timeoutMs) <= 0)
        return false;
    for (size_t i = 0; i < devices_.size(); ++i)
        if (fds[i].revents != 0 && !devices_[i].connection->pump())
            log_ << fmt::format("{:X} {} left port {}", devices_[i].connection->device().productId(),
                                devices_[i].connection->device().name(), devices_[i].port)
                 << '\n'
                 << std::flush;
    // Reports only whether extraFd became readable; leaving devices are logged and dropped.
    const bool extra = extraFd >= 0 && fds.back().revents != 0;
    dropClosed();
    return extra;
}

}  // namespace cvk::sim
