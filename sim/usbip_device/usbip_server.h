#pragma once
// Serves simulated USB devices over the USB/IP protocol (the device side of
// USBIP_CMD_SUBMIT / USBIP_RET_SUBMIT / USBIP_CMD_UNLINK / USBIP_RET_UNLINK)
// and attaches them to the kernel's vhci_hcd through its sysfs files.
// Linux only: sockets and sysfs.

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "sim/bootloader.h"
#include "sim/sim.h"
#include "sim/usbip_device/usb_gadget.h"

namespace cvk::sim {

namespace usbip {
inline constexpr uint32_t kCmdSubmit = 1, kCmdUnlink = 2, kRetSubmit = 3, kRetUnlink = 4;
inline constexpr size_t kHeaderBytes = 48;
inline constexpr uint32_t kDirOut = 0, kDirIn = 1;
inline constexpr uint32_t kSpeedFull = 2;  // enum usb_device_speed
// Larger OUT transfers than any device here takes are a broken stream.
inline constexpr uint32_t kMaxTransfer = 1 << 20;
}  // namespace usbip

// One device on one connected stream socket. Not thread-safe; the caller
// polls fd() and calls pump() when it is readable.
class UsbipConnection {
public:
    // Takes the fd (made non-blocking) and closes it when done; `log` gets
    // one line per protocol error.
    UsbipConnection(int fd, std::unique_ptr<SimUsbDevice> device, std::ostream& log);
    ~UsbipConnection();
    UsbipConnection(const UsbipConnection&) = delete;
    UsbipConnection& operator=(const UsbipConnection&) = delete;

    int fd() const { return fd_; }
    bool open() const { return fd_ >= 0; }
    SimUsbDevice& device() { return *device_; }
    // Handles every whole message that has arrived; false once the
    // connection is over (the host closed it, a broken message, or the
    // device left the bus), and then the fd is closed.
    bool pump();
    // Closes the connection: the host sees the device unplugged.
    void close();
    size_t pendingIn() const { return pendingIn_.size(); }

private:
    struct PendingIn {
        uint32_t seqnum;
        uint8_t endpoint;
        uint32_t length;
    };
    bool handle(const uint8_t* header, const uint8_t* payload);
    void submit(uint32_t seqnum, uint32_t direction, uint32_t endpoint, uint32_t length, const uint8_t* setup,
                const uint8_t* payload);
    void unlink(uint32_t seqnum, uint32_t target);
    void serveWaitingIn();
    void reply(uint32_t seqnum, const UsbReply& r, bool in);
    bool send(const std::vector<uint8_t>& bytes);
    bool fail(const std::string& why);

    int fd_;
    std::unique_ptr<SimUsbDevice> device_;
    std::ostream& log_;
    std::vector<uint8_t> buffer_;
    std::deque<PendingIn> pendingIn_;
    std::array<bool, 16> inOpen_{};                        // per endpoint: the host polls it
    std::deque<std::pair<uint32_t, uint8_t>> answeredIn_;  // recent answered IN requests and their endpoints
    bool left_ = false;  // the device left the bus mid-transfer: no answer, close
};

// The first free USB 2 port (full speed attaches there) in the text of
// vhci_hcd's status file, other than `taken`; nullopt when none is free or
// the text is not understood.
std::optional<int> freeVhciPort(const std::string& statusText, const std::vector<int>& taken = {});

// Builds devices from setup texts: "MODEL[:key=value,...]" as parseSimSetup
// takes it, or "bootloader[:key=value,...]" (parseSimBootloaderSetup).
// Every device shares the clock; HID devices share one bus and transcript.
class SimUsbFactory {
public:
    explicit SimUsbFactory(IClock& clock) : clock_(clock), bus_(clock) {}
    // Throws std::invalid_argument naming the bad part.
    std::unique_ptr<SimUsbDevice> make(const std::string& setup);
    SimBus& bus() { return bus_; }
    // The bootloaders made so far (their transcripts are their own).
    const std::vector<std::unique_ptr<SimBootloader>>& bootloaders() const { return boots_; }
    // Every transcript, present and future, appends to this file (which is
    // emptied first).
    bool traceTo(const std::string& path);

private:
    IClock& clock_;
    SimBus bus_;
    std::vector<std::unique_ptr<SimBootloader>> boots_;
    std::string trace_;
};

// Devices plugged into vhci_hcd on command.
class VhciHost {
public:
    VhciHost(SimUsbFactory& factory, std::string sysfsRoot, std::ostream& log)
        : factory_(factory), root_(std::move(sysfsRoot)), log_(log)
    {}
    // One command line: "plug SETUP", "unplug PID|MODEL", "list" or "quit".
    // Returns the answer line ("ok ...", "error ..."); *quit set by quit.
    std::string command(const std::string& line, bool* quit = nullptr);
    // Waits up to timeoutMs (or for ever with -1) for traffic and serves it;
    // also watches extraFd (-1: none). True when extraFd became readable.
    bool poll(int timeoutMs, int extraFd = -1);
    size_t plugged() const { return devices_.size(); }

private:
    struct Plugged {
        std::unique_ptr<UsbipConnection> connection;
        int port;
    };
    std::string plug(const std::string& setup);
    std::string unplug(const std::string& which);
    void dropClosed();

    SimUsbFactory& factory_;
    std::string root_;
    std::ostream& log_;
    std::vector<Plugged> devices_;
};

}  // namespace cvk::sim
