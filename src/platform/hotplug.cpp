/*
 * Wraps an optional event source together with a periodic comparison of device listings, so that
 * changes still reach drain() when the source stays silent. Events from the source are returned at
 * once and reset both the stored listing and the scan timer. Otherwise, once a full period has
 * passed, the new sorted listing is diffed against the last one.
 */
#include "platform/hotplug.h"

#include <algorithm>
#include <iterator>

namespace cvk {

ScanningHotplugMonitor::ScanningHotplugMonitor(std::unique_ptr<IHotplugMonitor> events, Listing listing,
                                               IClock& clock, int periodMs)
    : events_(std::move(events)),
      listing_(std::move(listing)),
      clock_(clock),
      periodMs_(std::max(periodMs, 1)),
      lastScanMs_(clock.nowMs()),
      last_(sortedListing())
{}

std::vector<std::string> ScanningHotplugMonitor::sortedListing() const
{
    // Sorted and deduplicated because set_difference needs sorted ranges. A null listing counts as
    // no devices.
    std::vector<std::string> entries = listing_ ? listing_() : std::vector<std::string>{};
    std::sort(entries.begin(), entries.end());
    entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
    return entries;
}

std::vector<HotplugEvent> ScanningHotplugMonitor::drain()
{
    std::vector<HotplugEvent> events = events_ ? events_->drain() : std::vector<HotplugEvent>{};
    const int64_t now = clock_.nowMs();
    if (!events.empty()) {
        last_ = sortedListing();
        lastScanMs_ = now;
        return events;
    }
    if (now - lastScanMs_ < periodMs_)
        return events;
    lastScanMs_ = now;
    std::vector<std::string> current = sortedListing();
    std::vector<std::string> gone;
    std::vector<std::string> came;
    // Example: last {a,b} and current {a,c} give gone {b} and came {c}, which produce a removal
    // and then an arrival.
    std::set_difference(last_.begin(), last_.end(), current.begin(), current.end(), std::back_inserter(gone));
    std::set_difference(current.begin(), current.end(), last_.begin(), last_.end(), std::back_inserter(came));
    last_ = std::move(current);
    if (!gone.empty())
        events.push_back(HotplugEvent::RemovalComplete);
    if (!came.empty())
        events.push_back(HotplugEvent::Arrival);
    return events;
}

}  // namespace cvk
