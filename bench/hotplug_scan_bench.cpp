// Idle cost of noticing pads without udev events: the hotplug monitor lists
// the hidraw nodes (one directory read and one readlink per node) and
// compares the listing with the last one, once a second for as long as the
// window or deploy runs. Measured on a folder laid out as /sys/class/hidraw
// with a desktop's worth of nodes and more, and on this machine's own
// /sys/class/hidraw; the figure that matters is the CPU time per scan
// against the one-second period.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>

#include "platform/hotplug.h"
#include "platform/linux/udev_hotplug.h"
#include "sim/sim.h"

namespace {

namespace fs = std::filesystem;

double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A folder like /sys/class/hidraw with `nodes` links, removed afterwards.
class FakeHidrawClass {
public:
    explicit FakeHidrawClass(int nodes)
        : path_(fs::temp_directory_path() /
                ("cvk-bench-hidraw-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++)))
    {
        fs::create_directories(path_);
        for (int i = 0; i < nodes; ++i) {
            const std::string node = "hidraw" + std::to_string(i);
            fs::create_directory_symlink("../../devices/pci0000:00/0000:00:14.0/usb1/1-" + std::to_string(i) +
                                             "/1-" + std::to_string(i) + ":1.0/0003:046D:C52B." +
                                             std::to_string(1000 + i) + "/hidraw/" + node,
                                         path_ / node);
        }
    }
    ~FakeHidrawClass()
    {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    std::string path() const { return path_.string(); }

private:
    static inline std::atomic<int> counter_{0};
    fs::path path_;
};

void runScans(benchmark::State& state, const std::string& folder)
{
    // A clock one period on at every call, so that each drain scans.
    cvk::sim::VirtualClock clock;
    cvk::ScanningHotplugMonitor monitor(
        nullptr, [folder] { return cvk::hidrawNodes(folder); }, clock);
    constexpr int kScans = 2000;
    for (auto _ : state) {
        const double cpuStart = cpuSeconds();
        for (int i = 0; i < kScans; ++i) {
            clock.sleepMs(cvk::kHotplugScanPeriodMs);
            benchmark::DoNotOptimize(monitor.drain());
        }
        const double cpu = cpuSeconds() - cpuStart;
        state.counters["cpu_us_per_scan"] = cpu / kScans * 1e6;
        // One scan a second: the share of one core.
        state.counters["core_percent_at_1Hz"] = cpu / kScans * 100;
    }
    state.counters["nodes"] = static_cast<double>(cvk::hidrawNodes(folder).size());
}

void BM_HotplugScan(benchmark::State& state)
{
    const FakeHidrawClass sys(static_cast<int>(state.range(0)));
    runScans(state, sys.path());
}

void BM_HotplugScanThisMachine(benchmark::State& state) { runScans(state, "/sys/class/hidraw"); }

}  // namespace

BENCHMARK(BM_HotplugScan)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_HotplugScanThisMachine)->Unit(benchmark::kMillisecond)->Iterations(1);
