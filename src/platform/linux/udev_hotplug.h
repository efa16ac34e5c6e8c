#pragma once
// Hotplug on Linux: a libudev netlink monitor filtered to the hidraw
// subsystem. An added node is an arrival, a removed node a completed removal;
// other actions (change, bind, ...) are dropped.

#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/hotplug.h"

struct udev;
struct udev_monitor;

namespace cvk {

class UdevHotplugMonitor final : public IHotplugMonitor {
public:
    // netlinkSource: "udev" (events after the udev daemon has set up the
    // node) or "kernel". When udev cannot be reached the monitor fails soft:
    // fd() is -1, drain() is always empty and available() is false.
    explicit UdevHotplugMonitor(const char* netlinkSource = "udev");
    ~UdevHotplugMonitor() override;
    UdevHotplugMonitor(const UdevHotplugMonitor&) = delete;
    UdevHotplugMonitor& operator=(const UdevHotplugMonitor&) = delete;

    bool available() const { return monitor_ != nullptr; }
    int fd() const override { return fd_; }
    std::vector<HotplugEvent> drain() override;

private:
    udev* udev_ = nullptr;
    udev_monitor* monitor_ = nullptr;
    int fd_ = -1;
};

// The hidraw nodes as the kernel lists them in sysfs, without udev: each
// entry "hidraw3 <link target>", the target naming the HID device with its
// running number (.../0003:VID:PID.000B/hidraw/hidraw3), so that a pad
// replugged onto the same node still reads differently. One directory read
// and one readlink per node. Empty when the folder cannot be read.
std::vector<std::string> hidrawNodes(const std::string& classFolder = "/sys/class/hidraw");

// This system's hotplug monitor: the udev monitor where it opens, and in any
// case the scan of hidrawNodes(classFolder) once a period on `clock`.
std::unique_ptr<IHotplugMonitor> makeSystemHotplugMonitor(
    IClock& clock, const std::string& classFolder = "/sys/class/hidraw");

}  // namespace cvk
