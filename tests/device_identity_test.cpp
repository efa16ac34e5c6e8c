// What the window knows of a device belongs to that device: after one pad
// is unplugged and another plugged in, the firmware text, the serial number
// and the hardware key (under which the per-device copy is stored) are the
// new pad's or nothing, never the old one's. End to end through cvkeys-cli
// against the simulator.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli_run.h"
#include "temp_dir.h"

namespace cvk {
namespace {

// The value of the first "name: value" line of `show state` after `from`.
std::string stateValue(const std::string& out, const std::string& name, std::size_t from = 0)
{
    const std::size_t at = out.find("\n" + name + ": ", from);
    if (at == std::string::npos)
        return "<missing>";
    const std::size_t start = at + name.size() + 3;
    return out.substr(start, out.find('\n', start) - start);
}

// The per-device copies `show store` lists: "HW:0b:5c:3e:a1" once each.
std::vector<std::string> deviceCopies(const std::string& out)
{
    std::vector<std::string> keys;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("[HW:", 0) != 0)
            continue;
        const std::string key = line.substr(1, line.find(']') - 1);
        if (keys.empty() || keys.back() != key)
            keys.push_back(key);
    }
    return keys;
}

TEST(DeviceIdentity, AnotherPadShowsOnlyWhatWasReadFromIt)
{
    struct Case {
        const char* what;
        std::vector<std::string> steps;  // after the Arvel 2.0 (id 0b5c3ea1) was read
        const char* model;
        const char* firmwareText;
        const char* serial;
        std::vector<std::string> copies;
    };
    const std::vector<Case> cases = {
        // The Essom's firmware tells no firmware text and it has no serial.
        {"an Essom after the Arvel 2.0", {"unplug 0B", "tick 2", "plug essom", "tick 21"}, "6", "", "", {}},
        {"a Cindel after it",
         {"unplug 0B", "tick 2", "plug cindel", "tick 21"},
         "9",
         "SW: CVK-1.2.05",
         "S/N: 09:5c:3e:a1",
         {"HW:09:5c:3e:a1"}},
        // A Cindel whose id cannot be read: its copy is stored under no
        // key at all rather than under the Arvel's.
        {"a Cindel without an id after it",
         {"unplug 0B", "tick 2", "plug cindel:no-id", "tick 21"},
         "9",
         "SW: CVK-1.2.05",
         "",
         {}},
        {"a Cindel with other firmware",
         {"unplug 0B", "tick 2", "plug cindel:fw-text=CVK-9.9.99", "tick 21"},
         "9",
         "SW: CVK-9.9.99",
         "S/N: 09:5c:3e:a1",
         {"HW:09:5c:3e:a1"}},
        // Swapped between two scans: the count stays 1, the device changed.
        {"a Cindel swapped in at once",
         {"unplug 0B", "plug cindel", "tick 21"},
         "9",
         "SW: CVK-1.2.05",
         "S/N: 09:5c:3e:a1",
         {"HW:09:5c:3e:a1"}},
        // Nothing plugged in again: nothing is shown of the Arvel.
        {"no pad after it", {"unplug 0B", "tick 2"}, "11", "", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {"--settings", ":memory:", "--simulate", "arvel2", "show state"};
        args.insert(args.end(), c.steps.begin(), c.steps.end());
        args.insert(args.end(), {"show state", "show store"});
        const CliResult r = cli(args);
        ASSERT_EQ(r.rc, 0) << r.err;
        // Before: the Arvel 2.0 as read.
        EXPECT_EQ(stateValue(r.out, "firmware text"), "SW: CVK-1.2.05");
        EXPECT_EQ(stateValue(r.out, "serial"), "S/N: 0b:5c:3e:a1");
        // After the change.
        const std::size_t after = r.out.find("devices: ", r.out.find("devices: ") + 1);
        ASSERT_NE(after, std::string::npos) << r.out;
        EXPECT_EQ(stateValue(r.out, "model", after - 1), c.model);
        EXPECT_EQ(stateValue(r.out, "firmware text", after - 1), c.firmwareText);
        EXPECT_EQ(stateValue(r.out, "serial", after - 1), c.serial);
        EXPECT_EQ(deviceCopies(r.out), c.copies);
    }
}

}  // namespace
}  // namespace cvk
