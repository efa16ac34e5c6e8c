#pragma once
// The hotplug port: tells the window that HID devices came or went, so it
// can re-run the device scan a little later. Real backend: a libudev monitor
// on hidraw nodes together with a periodic scan of the nodes; tests feed
// events by hand.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"

namespace cvk {

enum class HotplugEvent { Arrival, RemovalComplete };

class IHotplugMonitor {
public:
    virtual ~IHotplugMonitor() = default;
    // A descriptor that becomes readable when events are waiting (for a
    // QSocketNotifier or poll); -1 when the monitor cannot report anything.
    virtual int fd() const = 0;
    // Every event waiting now, oldest first; never blocks.
    virtual std::vector<HotplugEvent> drain() = 0;
    // How often drain() must also be called when fd() stays quiet, in ms:
    // the monitor then looks for changes itself. 0: fd() tells everything.
    virtual int scanPeriodMs() const { return 0; }
};

// Reports nothing: for the simulator and where no monitor is available.
class NullHotplugMonitor final : public IHotplugMonitor {
public:
    int fd() const override { return -1; }
    std::vector<HotplugEvent> drain() override { return {}; }
};

inline constexpr int kHotplugScanPeriodMs = 1000;

// Notices arrivals and removals by comparing listings of the HID interfaces,
// taken at most once a period, besides what an event source reports. Where
// the source opens fine but delivers nothing (a udev monitor without the
// udev daemon, in containers and minimal systems) or loses events (an
// overflowing netlink buffer), the listing still tells; a cached
// enumeration therefore hears of every change, at the latest one period
// late. Events from the source are passed on at once, and the listing then
// follows along without reporting the same change again.
class ScanningHotplugMonitor final : public IHotplugMonitor {
public:
    // One entry per interface that tells one plug from the next (the node
    // and the device it belongs to), in any order. It must be cheap: it runs
    // once a period for as long as the program does.
    using Listing = std::function<std::vector<std::string>()>;

    // events may be null (no event source here).
    ScanningHotplugMonitor(std::unique_ptr<IHotplugMonitor> events, Listing listing, IClock& clock,
                           int periodMs = kHotplugScanPeriodMs);

    int fd() const override { return events_ ? events_->fd() : -1; }
    // A removal when an entry went, then an arrival when one came: a pad
    // swapped for another within one period gives both.
    std::vector<HotplugEvent> drain() override;
    int scanPeriodMs() const override { return periodMs_; }

private:
    std::vector<std::string> sortedListing() const;

    std::unique_ptr<IHotplugMonitor> events_;
    Listing listing_;
    IClock& clock_;
    int periodMs_;
    int64_t lastScanMs_;
    std::vector<std::string> last_;
};

}  // namespace cvk
