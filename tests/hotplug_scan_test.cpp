// Hotplug where the system's events do not come: the monitor's own scan of
// the HID interfaces, once a period, notices arrivals and removals, and the
// program (cvkeys-cli, deploy) follows them end to end against the
// simulator with its events switched off, as on a system without the udev
// daemon.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cli_run.h"
#include "platform/hotplug.h"
#include "sim/sim.h"

namespace cvk {
namespace {

constexpr HotplugEvent kIn = HotplugEvent::Arrival;
constexpr HotplugEvent kOut = HotplugEvent::RemovalComplete;

// An event source that reports what the test puts in it.
class ScriptedEvents final : public IHotplugMonitor {
public:
    int fd() const override { return 7; }
    std::vector<HotplugEvent> drain() override { return std::exchange(pending, {}); }
    std::vector<HotplugEvent> pending;
};

struct ScanCase {
    const char* what;
    std::vector<std::string> before;
    std::vector<std::string> after;
    int64_t waitMs;                     // from the last scan to the drain
    std::vector<HotplugEvent> sourced;  // what the event source reports at the drain
    std::vector<HotplugEvent> events;
    std::vector<HotplugEvent> later = {};  // a period later
};

TEST(ScanningHotplug, ReportsWhatTheListingTellsOncePerPeriod)
{
    const std::vector<std::string> pad = {"hidraw0 ../0003:0001:0008.0001/hidraw/hidraw0",
                                          "hidraw1 ../0003:0001:0008.0001/hidraw/hidraw1"};
    const std::vector<std::string> other = {"hidraw0 ../0003:0001:0009.0002/hidraw/hidraw0",
                                            "hidraw1 ../0003:0001:0009.0002/hidraw/hidraw1"};
    const std::vector<ScanCase> cases = {
        {"nothing changed", pad, pad, 1000, {}, {}},
        {"a pad came", {}, pad, 1000, {}, {kIn}},
        {"a pad went", pad, {}, 1000, {}, {kOut}},
        {"one of its nodes went", pad, {pad[0]}, 1000, {}, {kOut}},
        // The same nodes, another pad: both, the arrival last.
        {"a pad swapped for another", pad, other, 1000, {}, {kOut, kIn}},
        {"before the period is over", {}, pad, 999, {}, {}, {kIn}},
        {"long after", {}, pad, 60000, {}, {kIn}},
        // The source's own events go on at once; the listing follows them
        // without telling the same change again.
        {"the source told first", {}, pad, 1000, {kIn}, {kIn}},
        {"the source told within the period", {}, pad, 10, {kIn, kIn}, {kIn, kIn}},
    };
    for (const ScanCase& c : cases) {
        SCOPED_TRACE(c.what);
        sim::VirtualClock clock;
        std::vector<std::string> listing = c.before;
        int listed = 0;
        auto source = std::make_unique<ScriptedEvents>();
        ScriptedEvents& events = *source;
        ScanningHotplugMonitor monitor(
            std::move(source),
            [&] {
                ++listed;
                return listing;
            },
            clock, 1000);
        EXPECT_EQ(monitor.scanPeriodMs(), 1000);
        EXPECT_EQ(monitor.fd(), 7);
        listing = c.after;
        clock.sleepMs(static_cast<int>(c.waitMs));
        events.pending = c.sourced;
        EXPECT_EQ(monitor.drain(), c.events);
        EXPECT_EQ(monitor.drain(), std::vector<HotplugEvent>{});
        clock.sleepMs(1000);
        EXPECT_EQ(monitor.drain(), c.later);
        // Nothing new: nothing more.
        clock.sleepMs(1000);
        EXPECT_EQ(monitor.drain(), std::vector<HotplugEvent>{});
        EXPECT_LE(listed, 4);
    }
}

TEST(ScanningHotplug, WithoutAnEventSourceTheScanAloneTells)
{
    sim::VirtualClock clock;
    std::vector<std::string> listing;
    ScanningHotplugMonitor monitor(
        nullptr, [&listing] { return listing; }, clock);
    EXPECT_EQ(monitor.fd(), -1);
    EXPECT_EQ(monitor.scanPeriodMs(), kHotplugScanPeriodMs);
    listing = {"a"};
    clock.sleepMs(kHotplugScanPeriodMs);
    EXPECT_EQ(monitor.drain(), std::vector<HotplugEvent>{kIn});
}

// --------------------------------------------- end to end, without events

// The value of the n-th "name: value" line (from 0).
std::string nth(const std::string& out, const std::string& name, int n)
{
    const std::string text = "\n" + out;
    std::size_t at = 0;
    for (int i = 0, from = 0; i <= n; ++i, from = static_cast<int>(at) + 1) {
        at = text.find("\n" + name + ": ", static_cast<std::size_t>(from));
        if (at == std::string::npos)
            return "<missing>";
    }
    const std::size_t start = at + name.size() + 3;
    return text.substr(start, text.find('\n', start) - start);
}

// Plugs and unplugs that nobody reports are noticed by the scan, at the
// latest a period later, and then scanned as a reported one would be; the
// enumeration the program keeps between events is renewed each time.
TEST(ScanningHotplug, ThePadsAreFollowedWithoutEvents)
{
#ifdef _WIN32
    GTEST_SKIP() << "the tool on Windows has no hotplug events to leave out: it scans on its own";
#endif
    const CliResult r = cli({"--settings", ":memory:", "--simulate", "arvel2", "--no-hotplug-events",
                             "unplug 0B", "tick 9", "show state",     // the scan at 1 s has not come yet
                             "tick 3", "show state",                  // 1 s + 100 ms: gone
                             "plug cindel", "tick 27", "show state",  // seen at 2 s, scanned at 4 s
                             "tick 2", "show state"});
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(nth(r.out, "devices", 0), "1");
    EXPECT_EQ(nth(r.out, "devices", 1), "0");
    EXPECT_EQ(nth(r.out, "devices", 2), "0");
    EXPECT_EQ(nth(r.out, "devices", 3), "1");
    EXPECT_EQ(nth(r.out, "model", 3), "9");
    EXPECT_EQ(nth(r.out, "serial", 3), "S/N: 09:5c:3e:a1");

    // With events, the same steps are followed at once (the window's own
    // 100 ms and 2 s).
    const CliResult evented = cli({"--settings", ":memory:", "--simulate", "arvel2", "unplug 0B", "tick 2",
                                   "show state", "plug cindel", "tick 21", "show state"});
    ASSERT_EQ(evented.rc, 0) << evented.err;
    EXPECT_EQ(nth(evented.out, "devices", 0), "0");
    EXPECT_EQ(nth(evented.out, "model", 1), "9");
}

TEST(ScanningHotplug, DeploySeesPadsArriveWithoutEvents)
{
    const CliResult r = cli({"--settings", ":memory:", "--language", "EN", "--simulate", "none",
                             "--no-hotplug-events", "--simulate-plug", "500:dorrin:id=01020304",
                             "--simulate-unplug", "6000:08", "--simulate-plug", "7300:arvel2:id=0A0B0C0D",
                             "--simulate-unplug", "13000:0B", "--count", "2", "deploy", "Desktop"});
    EXPECT_EQ(r.rc, 0) << r.out << r.err;
    // Plugged at 0.5 s, seen by the scan at 1 s, read 2 s later; the second,
    // plugged at 7.3 s, is seen at the first scan after it and read 2 s
    // later.
    EXPECT_EQ(r.out,
              "t+3010ms  Corvane Dorrin  0x1205  01:02:03:04  written and verified\n"
              "t+10020ms  Corvane Arvel 2.0  0x1205  0a:0b:0c:0d  written and verified\n"
              "deploy: 2 set up, 0 refused, 0 failed\n");
}

TEST(ScanningHotplug, NoHotplugEventsIsForSimulatedDevices)
{
    const CliResult r = cli({"--settings", ":memory:", "--no-hotplug-events", "list"});
    EXPECT_EQ(r.rc, 2);
    EXPECT_NE(r.err.find("--no-hotplug-events is for simulated devices"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace cvk
