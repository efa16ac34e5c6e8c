#pragma once
// What the steps of one cvkeys-cli run share: the options, the devices, the
// settings and the controller the window would have. The devices and
// settings are set up by the first step that needs them, so steps such as
// udev-rule work without touching the HID stack.

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/corvane_app.h"
#include "app/main_controller.h"
#include "cli/cli_view.h"
#include "cli/steps.h"
#include "config/catalogue.h"
#include "config/descriptions.h"
#include "platform/clock.h"
#include "platform/hid_bus.h"
#include "platform/hotplug.h"
#include "platform/keyboard_layout.h"
#include "platform/settings_store.h"
#include "platform/system_settings.h"
#include "sim/sim.h"

namespace cvk {

class CliSession {
public:
    CliSession(std::ostream& out, std::ostream& err, CliOptions options);

    // Runs the steps one after the other; the first that fails ends the run
    // with its exit code.
    int run(const std::vector<StepCall>& steps);

    std::ostream& out;
    std::ostream& err;
    const CliOptions options;

    // False with the reason printed and setupFailure set when the run's
    // options do not give devices or settings to work with.
    bool openStore();
    bool ensureController();
    int setupFailure = 2;
    // A deploy run pairs a pad with the receiver only when --pair asks to.
    bool deploying = false;
    IKeyboardLayout& layout();
    KeyTextFn keyTextFn();

    // "cvkeys-cli: message" on standard error, and the code.
    int fail(int code, const std::string& message);
    int usageError(const std::string& message);

    // A window command as the window runs it; Apply and OK print what they
    // did. Returns the exit code the command earns.
    int runCommand(int command);
    // The exit code of a write that did not reach the device.
    int writeFailureCode(WriteResult result) const;
    // Posted commands run after the step that posted them.
    void drainPosted();
    // One period of the window's 100 ms timers.
    void tickOnce();

    // A whole number as a script writes it (12, 0x0106); false when the
    // text is anything else.
    static bool parseNumber(const std::string& text, int& value);
    // A button number (0..9) or "pad"; -1 when it is neither.
    static int buttonNumber(const std::string& text);

    CliView view;
    std::vector<MenuItem> lastMenu;
    std::unique_ptr<IKeyboardLayout> layout_;
    std::unique_ptr<IHotplugMonitor> hotplug;
    FixedSystemSettings system;
    CCorvaneApp app;
    std::unique_ptr<IClock> clock;
    std::unique_ptr<sim::SimBus> simBus;
    std::unique_ptr<IHidBus> systemBus;
    std::unique_ptr<IHidBus> cachingBus;
    IHidBus* bus = nullptr;
    std::unique_ptr<ISettingsStore> store;
    std::unique_ptr<CMainController> controller;
};

// The simulated bus's interfaces by path: a replugged device gets new paths,
// as the system gives its nodes a new device.
std::vector<std::string> simInterfaceListing(sim::SimBus& bus);

}  // namespace cvk
