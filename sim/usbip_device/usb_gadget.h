#pragma once
// The simulated devices as whole USB devices: descriptors, endpoint 0 and
// the interrupt endpoints, built on the HID-level simulator (SimDevice) and
// the simulated bootloader. No I/O here: usbip_server.h carries the bytes.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sim/bootloader.h"
#include "sim/sim.h"

namespace cvk::sim {

// The bound the program gives each report; the simulator's latency model
// decides with it whether a report is lost. A USB device cannot see the
// host's bound, so it is fixed here.
inline constexpr int kHostReportBoundMs = 100;
// The kernel's own bound for control transfers (USB_CTRL_SET_TIMEOUT).
inline constexpr int kHostControlBoundMs = 5000;

// Linux URB status values, as USB/IP carries them.
namespace urb {
inline constexpr int kOk = 0;
inline constexpr int kStall = -32;      // -EPIPE
inline constexpr int kTimedOut = -110;  // -ETIMEDOUT
inline constexpr int kUnlinked = -104;  // -ECONNRESET
}  // namespace urb

struct UsbSetupPacket {
    uint8_t requestType = 0;
    uint8_t request = 0;
    uint16_t value = 0;
    uint16_t index = 0;
    uint16_t length = 0;
    bool in() const { return (requestType & 0x80) != 0; }
    static UsbSetupPacket parse(std::span<const uint8_t, 8> raw);
};

// What the device answers to one transfer. `gone`: it left the bus instead
// of answering (the host sees the connection end).
struct UsbReply {
    int status = urb::kOk;
    std::vector<uint8_t> data;  // IN data; for OUT only its size counts (actualLength)
    int actualLength = 0;
    bool gone = false;
    static UsbReply stall() { return {urb::kStall, {}, 0, false}; }
};

class SimUsbDevice {
public:
    virtual ~SimUsbDevice() = default;
    virtual uint16_t vendorId() const = 0;
    virtual uint16_t productId() const = 0;
    virtual std::string name() const = 0;
    // False once the device has left the bus (unplug-after, a started application).
    virtual bool present() const = 0;
    virtual void unplug() = 0;

    virtual std::vector<uint8_t> deviceDescriptor() const = 0;
    virtual std::vector<uint8_t> configDescriptor() const = 0;

    virtual UsbReply control(const UsbSetupPacket& setup, std::span<const uint8_t> out);
    virtual UsbReply interruptOut(uint8_t endpoint, std::span<const uint8_t> data);
    // nullopt: nothing to send yet (the host's request stays pending).
    virtual std::optional<UsbReply> interruptIn(uint8_t endpoint, size_t maxLength);
    // Whether the endpoint (number with 0x80 for IN) exists.
    virtual bool hasEndpoint(uint8_t address) const;
    // The host started or stopped polling an IN endpoint: usbhid does that
    // when the interface's node is opened and closed.
    virtual void inEndpointOpened(uint8_t) {}
    virtual void inEndpointClosed(uint8_t) {}

protected:
    // Requests to an interface or the device that the subclass serves;
    // nullopt hands them to the standard handling (or a stall).
    virtual std::optional<UsbReply> classRequest(const UsbSetupPacket& setup,
                                                 std::span<const uint8_t> out) = 0;
    virtual std::optional<std::vector<uint8_t>> stringDescriptor(uint8_t index, uint16_t maxLength);
    virtual std::optional<std::vector<uint8_t>> interfaceDescriptor(uint8_t type, uint16_t interface) const;
    uint8_t configuration_ = 0;
};

// A simulated model (or the receiver) on a SimBus: one HID interface per
// collection the device exposes, in the simulator's order; interface i has
// the interrupt IN endpoint i + 1, the vendor collection also OUT i + 1.
class SimHidUsbDevice final : public SimUsbDevice {
public:
    SimHidUsbDevice(SimBus& bus, SimDevice& device);
    uint16_t vendorId() const override;
    uint16_t productId() const override { return device_.productId(); }
    std::string name() const override { return device_.config().modelName; }
    bool present() const override { return device_.present(); }
    void unplug() override { device_.unplug(); }
    SimDevice& device() { return device_; }

    std::vector<uint8_t> deviceDescriptor() const override;
    std::vector<uint8_t> configDescriptor() const override;
    std::vector<uint8_t> reportDescriptor(size_t interface) const;
    const std::vector<HidInterfaceInfo>& collections() const { return collections_; }

    UsbReply interruptOut(uint8_t endpoint, std::span<const uint8_t> data) override;
    std::optional<UsbReply> interruptIn(uint8_t endpoint, size_t maxLength) override;
    bool hasEndpoint(uint8_t address) const override;
    void inEndpointOpened(uint8_t endpoint) override;
    void inEndpointClosed(uint8_t endpoint) override;

private:
    std::optional<UsbReply> classRequest(const UsbSetupPacket& setup, std::span<const uint8_t> out) override;
    std::optional<std::vector<uint8_t>> stringDescriptor(uint8_t index, uint16_t maxLength) override;
    std::optional<std::vector<uint8_t>> interfaceDescriptor(uint8_t type, uint16_t interface) const override;
    std::optional<size_t> vendorInterface() const;

    SimBus& bus_;
    SimDevice& device_;
    std::vector<HidInterfaceInfo> collections_;
    // A node on the bus per interface the host has open, so the device sees
    // opens and closes as it does in process (a fresh input queue, the
    // transcript's open and close lines).
    std::vector<HidDevicePtr> nodes_;
};

// The bootloader at 03EB:2FFA: one interface whose descriptor reads all
// zeros, as the chip's does; its DFU class requests go to SimBootloader
// through a handle held from plug to unplug (as the host's claim).
class SimDfuUsbDevice final : public SimUsbDevice {
public:
    explicit SimDfuUsbDevice(SimBootloader& bootloader);
    ~SimDfuUsbDevice() override;
    uint16_t vendorId() const override { return kSimBootloaderVendorId; }
    uint16_t productId() const override { return kSimBootloaderProductId; }
    std::string name() const override { return "bootloader"; }
    bool present() const override { return boot_.present() && !gone_; }
    void unplug() override;

    std::vector<uint8_t> deviceDescriptor() const override;
    std::vector<uint8_t> configDescriptor() const override;

private:
    std::optional<UsbReply> classRequest(const UsbSetupPacket& setup, std::span<const uint8_t> out) override;

    SimBootloader& boot_;
    std::unique_ptr<IUsbDevice> handle_;
    bool gone_ = false;
};

// HID report descriptor items, shared with the tests that read them back.
std::vector<uint8_t> hidReportDescriptor(const HidInterfaceInfo& col,
                                         const std::vector<SimDevice::FeatureReport>& features);

}  // namespace cvk::sim
