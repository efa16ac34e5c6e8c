#pragma once
// Setting up many devices: wait for a device to be plugged in, read it,
// select the named profile, apply it with verification, record the result,
// and go on with the next one plugged in.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/exit_codes.h"
#include "app/main_controller.h"
#include "platform/clock.h"

namespace cvk {

// What became of one pad. Refused: nothing was written because of what is
// attached or asked for; failed: the device did not take the write.
enum class DeployResult { SetUp, Refused, Failed };

struct DeployRecord {
    std::string time;
    std::string model;
    std::string firmware;    // "0x1205"
    std::string deviceId;    // "01:02:03:04" where the model has one, as read before pairing
    std::string result;      // "written and verified", or why not
    std::string receiverId;  // the receiver the pad was paired to, if it was
    DeployResult outcome = DeployResult::Failed;
};

struct DeployPorts {
    CMainController& controller;
    IClock& clock;
    // One period of 100 ms: the window's timers (the scan after a device
    // change, the posted Refresh). The caller lets the time pass.
    std::function<void()> tick;
    // Ctrl-C, or nothing more can come (a simulation that has run out).
    std::function<bool()> stopRequested;
    std::function<std::string()> now;
    std::function<void(const DeployRecord&)> record;
    // The messages the flows showed since the last call, as "caption: text".
    std::function<std::vector<std::string>()> takeMessages;
};

struct DeployOptions {
    std::string profile;
    int count = 0;      // 0: until stopRequested
    bool pair = false;  // give every pad the id of the receiver attached
};

struct DeployOutcome {
    int setUp = 0;
    int refused = 0;
    int failed = 0;
    bool stopped = false;
    // A receiver was attached at the start without pairing asked for:
    // nothing was done.
    bool receiverAtStart = false;
    int pads() const { return setUp + refused + failed; }
};

// What the operator does about a receiver when pairing was not asked for.
inline constexpr const char* kReceiverRemedy =
    "a wireless receiver is plugged in: unplug it, or pass --pair to pair every pad to it";

// The controller must have been started with pairing on plug off, so that
// the first scan pairs nothing either.
DeployOutcome runDeploy(DeployPorts& ports, const DeployOptions& options);

// The highest-numbered kind of trouble the run met, or kExitOk when every pad
// was set up and --count (when given) was reached.
ExitCode deployExitCode(const DeployOutcome& outcome, int count);

// "01:5c:3e:a1", as the device id is shown.
std::string deviceIdText(const std::array<uint8_t, 4>& id);

}  // namespace cvk
