/*
 * Watches for hidraw devices coming and going, in two ways: through a libudev netlink monitor
 * switched to non-blocking reads, and through a sysfs listing of hidraw nodes with their link
 * targets. The constructor takes the udev context first and the monitor second. Any failed step
 * leaves monitor_ null, so available() is false and drain() returns nothing.
 * makeSystemHotplugMonitor hands the monitor (or null) and a closure over the listing to
 * ScanningHotplugMonitor, which runs the periodic scan either way.
 */
#include "platform/linux/udev_hotplug.h"

#include <dirent.h>
#include <fcntl.h>
#include <libudev.h>
#include <unistd.h>

#include <array>
#include <cstring>

namespace cvk {

UdevHotplugMonitor::UdevHotplugMonitor(const char* netlinkSource)
{
    // When udev_new fails, monitor_ stays null and fd_ stays -1; the destructor's null checks make
    // the early return harmless.
    udev_ = udev_new();
    if (!udev_)
        return;
    udev_monitor* monitor = udev_monitor_new_from_netlink(udev_, netlinkSource);
    if (!monitor)
        return;
    // The descriptor is stored only after every setup step below has succeeded, so a half-made
    // monitor never shows a usable fd().
    const int fd = udev_monitor_get_fd(monitor);
    // Sandboxes without netlink access fail here; nothing is reported then.
    if (udev_monitor_filter_add_match_subsystem_devtype(monitor, "hidraw", nullptr) < 0 ||
        udev_monitor_enable_receiving(monitor) < 0 || fd < 0) {
        // monitor_ has not been assigned yet, so the destructor would not release this monitor; it
        // has to be unreferenced here.
        udev_monitor_unref(monitor);
        return;
    }
    // drain() must never block the window's event loop.
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
        udev_monitor_unref(monitor);
        return;
    }
    monitor_ = monitor;
    fd_ = fd;
}

// udev_ can be set while monitor_ is null (a later setup step failed), so each is released on its
// own.
UdevHotplugMonitor::~UdevHotplugMonitor()
{
    if (monitor_)
        udev_monitor_unref(monitor_);
    if (udev_)
        udev_unref(udev_);
}

std::vector<HotplugEvent> UdevHotplugMonitor::drain()
{
    std::vector<HotplugEvent> events;
    if (!monitor_)
        return events;
    // Null means nothing is waiting (filtered messages are skipped inside).
    while (udev_device* device = udev_monitor_receive_device(monitor_)) {
        // The action can be null; only "add" and "remove" become events, but every received device
        // is still unreferenced.
        const char* action = udev_device_get_action(device);
        if (action && std::strcmp(action, "add") == 0)
            events.push_back(HotplugEvent::Arrival);
        else if (action && std::strcmp(action, "remove") == 0)
            events.push_back(HotplugEvent::RemovalComplete);
        udev_device_unref(device);
    }
    return events;
}

std::vector<std::string> hidrawNodes(const std::string& classFolder)
{
    std::vector<std::string> nodes;
    DIR* dir = ::opendir(classFolder.c_str());
    if (!dir)
        return nodes;
    const int dirFd = ::dirfd(dir);
    std::array<char, 512> target{};
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        std::string node = entry->d_name;
        // readlinkat resolves the entry relative to the open folder and writes no terminating NUL,
        // hence the append with the explicit length n; a target longer than 512 bytes is cut at
        // 512, and a failed read leaves the bare node name.
        const ssize_t n = ::readlinkat(dirFd, entry->d_name, target.data(), target.size());
        if (n > 0)
            node.append(" ").append(target.data(), static_cast<std::size_t>(n));
        nodes.push_back(std::move(node));
    }
    ::closedir(dir);
    return nodes;
}

std::unique_ptr<IHotplugMonitor> makeSystemHotplugMonitor(IClock& clock, const std::string& classFolder)
{
    // Without udev the pointer is reset to null and the monitor relies on the scan alone;
    // classFolder is captured by value so the closure outlives the caller's string.
    auto udev = std::make_unique<UdevHotplugMonitor>();
    if (!udev->available())
        udev.reset();
    return std::make_unique<ScanningHotplugMonitor>(
        std::move(udev), [classFolder] { return hidrawNodes(classFolder); }, clock);
}

}  // namespace cvk
