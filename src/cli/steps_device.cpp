// The device and the window's buttons.

#include <fmt/format.h>

#include <sstream>

#include "app/exit_codes.h"
#include "app/picture_area.h"
#include "cli/os_backends.h"
#include "cli/session.h"
#include "cli/udev_rule.h"
#include "config/pointer_settings.h"
#include "device/model_views.h"
#include "device/models.h"
#include "texts/text_ids.h"
#include "texts/texts.h"

namespace cvk {

// Returns a copy of the generated rule text, so the udev-rule step prints exactly that rule and
// nothing else.
std::string udevRuleText() { return generated::kUdevRule; }

namespace {

// The window's own commands a script may give by name.
struct NamedCommand {
    // The name the command step accepts; command is the window's command number it stands for.
    const char* name;
    int command;
};
// Serves two lookups: the command step turns a name into its number, and knownCommand accepts any
// number listed here whatever the window's state.
constexpr NamedCommand kNamedCommands[] = {
    {"new-profile", kCmdNewProfile},
    {"delete-profile", kCmdDeleteProfile},
    {"rename-profile", kCmdRenameProfile},
    {"settings-view", kCmdSettingsSwitch},
    {"apply", kCmdApply},
    {"ok", kCmdOk},
    {"cancel", kCmdCancel},
    {"refresh", kCmdRefresh},
    {"restore-defaults", kCmdRestoreDefaults},
};

// Depth-first over the menu and every submenu; a separator never matches even if its command field
// equals the one sought, and an empty menu yields false.
bool menuHolds(const std::vector<MenuItem>& menu, int command)
{
    for (const MenuItem& item : menu)
        if ((item.command == command && !item.separator) || menuHolds(item.submenu, command))
            return true;
    return false;
}

// A command the window can receive: one of its own, the notification-area
// menu's, or an item of the function menu that is open.
bool knownCommand(const CliSession& s, int command)
{
    for (const NamedCommand& n : kNamedCommands)
        if (n.command == command)
            return true;
    // The pass-through range is inclusive at both ends.
    if (command == kCmdRead || (command >= kCmdPassThroughFirst && command <= kCmdPassThroughLast))
        return true;
    // The tray profile range is half-open: the first id up to, but not including, first +
    // kTrayProfileLimit.
    if (command >= kCmdTrayProfileFirst && command < kCmdTrayProfileFirst + kTrayProfileLimit)
        return true;
    if (command == kCmdTrayOpen || command == kCmdTrayExit || command == kCmdTrayNotices)
        return true;
    // Function-menu items count only while a button is current, and only those held by the menu
    // last shown in s.lastMenu.
    return s.controller->config().currentButton >= 0 && menuHolds(s.lastMenu, command);
}

// The code a step that needs exactly one device earns without it.
int deviceCountCode(CliSession& s)
{
    // A receiver with no counted device passes: deviceCount 0 with receiverPresent() returns
    // kExitOk, while deviceCount 2 fails whether or not a receiver is attached.
    const DeviceState& d = s.controller->device();
    if (d.deviceCount > 1)
        return s.fail(kExitNoDevice, text(kTxtSeveralDevices));
    if (d.deviceCount <= 0 && !d.receiverPresent())
        return s.fail(kExitNoDevice, text(kTxtNoDevice));
    return kExitOk;
}

}  // namespace

namespace steps {

int list(CliSession& s, const StepCall&)
{
    if (!s.ensureController())
        return s.setupFailure;
    // Scans before reading the state, so the listing shows what is plugged in now rather than what
    // the last scan found.
    s.controller->scanDevices();
    const DeviceState& d = s.controller->device();
    std::ostream& out = s.out;
    out << "devices: " << d.deviceCount << "\n";
    // Checked before the several-devices case, so a count of 100 or more prints only this status
    // line.
    if (d.deviceCount >= 100)
        out << "status: " << text(kTxtNeedsNewerProgram) << "\n";
    else if (d.deviceCount > 1)
        out << "status: " << text(kTxtSeveralDevices) << "\n";
    else if (d.deviceCount <= 0 && !d.receiverPresent())
        out << "status: " << text(kTxtNoDevice) << "\n";
    if (d.deviceCount == 1) {
        std::string version = d.hardwareVersionText;
        // Trailing newlines and carriage returns are stripped so the firmware value stays on its
        // own single line.
        while (!version.empty() && (version.back() == '\n' || version.back() == '\r'))
            version.pop_back();
        out << "model: " << d.modelCode << "\n"
            << "name: " << displayName(d.modelCode) << "\n"
            << "firmware: " << version << "\n"
            << "path: " << d.devicePath << "\n";
    }
    // The receiver id is printed as four bytes, each as two lower-case hex digits separated by
    // colons.
    if (d.receiverPresent())
        out << fmt::format("receiver: attached, id {:02x}:{:02x}:{:02x}:{:02x}\n", d.receiverId[0],
                           d.receiverId[1], d.receiverId[2], d.receiverId[3]);
    else
        out << "receiver: none\n";
    for (const std::string& path : d.deniedPaths)
        out << "permission denied: " << path << "\n";
    // The permission remedy is printed once, after all denied paths, not once per path.
    if (!d.deniedPaths.empty())
        out << cvk::text(cvk::kTxtPermissionDenied) << "\n" << cvk::permissionFixText() << "\n";
    // A listing is a result even when it finds nothing.
    return kExitOk;
}

int desktopMouse(CliSession& s, const StepCall&)
{
    // What the desktop says about the mouse, and where it says it: the
    // window asks the swapped-buttons question when this disagrees with the
    // device. The run itself keeps --swapped-buttons.
    const os::DesktopMouse mouse = os::desktopMouse();
    // Needs no controller and no device; it only reports what os::desktopMouse() found.
    s.out << "desktop: " << mouse.desktop << "\n";
    s.out << "buttons swapped: " << (mouse.swapped ? "yes" : "no") << " (" << mouse.swapSource << ")\n";
    // Without a line count it still prints where it looked, so the source is shown either way.
    if (mouse.wheelLines)
        s.out << "wheel scroll lines: " << *mouse.wheelLines << " (" << mouse.wheelSource << ")\n";
    else
        s.out << "wheel scroll lines: none (" << mouse.wheelSource << ")\n";
    return kExitOk;
}

int notifications(CliSession& s, const StepCall& call)
{
    if (!s.ensureController())
        return s.setupFailure;
    const std::string& want = call.argument(0);
    // An empty argument only reports; on or off first saves the setting, and a failed save returns
    // kExitFailed without printing the state.
    if (want == "on" || want == "off") {
        if (!s.controller->setNoticesEnabled(want == "on"))
            return s.fail(kExitFailed, "the settings could not be saved");
    } else if (!want.empty()) {
        return s.fail(kExitUsage, fmt::format("notifications takes on or off, not '{}'", want));
    }
    s.out << "notifications: " << (s.controller->noticesEnabled() ? "on" : "off") << "\n";
    return kExitOk;
}

int udevRule(CliSession& s, const StepCall&)
{
    s.out << udevRuleText();
    return kExitOk;
}

int refresh(CliSession& s, const StepCall&)
{
    if (!s.ensureController())
        return s.setupFailure;
    // The device-count check runs before the read check, so with no device the step exits with
    // kExitNoDevice, not a read failure.
    s.runCommand(kCmdRefresh);
    s.drainPosted();
    if (const int rc = deviceCountCode(s); rc != kExitOk)
        return rc;
    if (s.controller->window().readFailed)
        return s.fail(kExitWriteFailed,
                      cvk::text(cvk::kTxtReadFailed) + " " + cvk::text(cvk::kTxtReadFailedRemedy));
    return kExitOk;
}

int apply(CliSession& s, const StepCall&)
{
    // The exit code is whatever runCommand returns for the command.
    return s.ensureController() ? s.runCommand(kCmdApply) : s.setupFailure;
}

int ok(CliSession& s, const StepCall&)
{
    return s.ensureController() ? s.runCommand(kCmdOk) : s.setupFailure;
}

int cancel(CliSession& s, const StepCall&)
{
    return s.ensureController() ? s.runCommand(kCmdCancel) : s.setupFailure;
}

int restoreDefaults(CliSession& s, const StepCall&)
{
    if (!s.ensureController())
        return s.setupFailure;
    // Refuses before the command is run, so nothing is restored without exactly one device or an
    // attached receiver.
    if (const int rc = deviceCountCode(s); rc != kExitOk)
        return rc;
    return s.runCommand(kCmdRestoreDefaults);
}

int answer(CliSession& s, const StepCall& call)
{
    // Only stores the answer in the view for later use; it needs no controller, and "ok" is taken
    // as Yes.
    const std::string& a = call.argument(0);
    if (a == "yes" || a == "ok")
        s.view.nextAnswer = MessageAnswer::Yes;
    else if (a == "no")
        s.view.nextAnswer = MessageAnswer::No;
    else if (a == "apply" || a == "discard" || a == "cancel")
        s.view.nextAnswer = a == "apply"     ? MessageAnswer::Apply
                            : a == "discard" ? MessageAnswer::Discard
                                             : MessageAnswer::Cancel;
    else
        return s.usageError("answer takes yes, no, apply, discard or cancel");
    return kExitOk;
}

int command(CliSession& s, const StepCall& call)
{
    const std::string& given = call.argument(0);
    int number = 0;
    // A number is tried first; a matching name from the table then overrides it, so a name that
    // also parses as a number resolves to the table's command.
    bool found = CliSession::parseNumber(given, number);
    for (const NamedCommand& n : kNamedCommands)
        if (given == n.name) {
            number = n.command;
            found = true;
        }
    if (!found)
        return s.fail(kExitBadInput, fmt::format("command {}: no such command; give a number or one of "
                                                 "new-profile, delete-profile, rename-profile, settings-view",
                                                 given));
    // The controller is set up only after the argument is recognised, so an unknown name fails
    // with kExitBadInput without any setup.
    if (!s.ensureController())
        return s.setupFailure;
    if (!knownCommand(s, number))
        return s.fail(kExitBadInput,
                      fmt::format("command {}: the window has no such command{}", given,
                                  s.controller->config().currentButton >= 0
                                      ? " and the open menu no such item"
                                      : " (a function needs the button's menu open: 'button N' first)"));
    return s.runCommand(number);
}

int pump(CliSession& s, const StepCall& call)
{
    int n = 0;
    const std::string& what = call.argument(1);
    const std::string usage = "pump N hide|command C|unplug PID";
    // Three forms: "pump N hide" with exactly two arguments, or "pump N command C" and "pump N
    // unplug PID" with a numeric third argument; anything else is a usage error.
    if (!CliSession::parseNumber(call.argument(0), n) || n < 1)
        return s.usageError("pump needs a positive count: " + usage);
    if (what == "hide" && call.arguments.size() == 2) {
        s.view.schedulePump(n, [] { return PumpResult{false, true}; });
        return kExitOk;
    }
    int value = 0;
    if (what == "command" && CliSession::parseNumber(call.argument(2), value)) {
        // The lambda holds the session by reference and the value by copy, so the session must
        // outlive the scheduled pump.
        s.view.schedulePump(n, [&s, value] {
            s.runCommand(value);
            return PumpResult{true, false};
        });
        return kExitOk;
    }
    if (what == "unplug" && CliSession::parseNumber(call.argument(2), value)) {
        s.view.schedulePump(n, [&s, value] {
            // Without simulated devices this pump unplugs nothing yet returns the same result.
            if (s.simBus)
                s.simBus->unplug(static_cast<uint16_t>(value));
            return PumpResult{true, false};
        });
        return kExitOk;
    }
    return s.usageError(usage);
}

int tick(CliSession& s, const StepCall& call)
{
    // No argument means one tick; 0 is accepted and sets up the controller without ticking; more
    // than 1000000 is refused.
    int ticks = 1;
    if (!call.arguments.empty() &&
        (!CliSession::parseNumber(call.argument(0), ticks) || ticks < 0 || ticks > 1000000))
        return s.usageError("tick takes a number of 100 ms periods");
    if (!s.ensureController())
        return s.setupFailure;
    for (int i = 0; i < ticks; ++i)
        s.tickOnce();
    return kExitOk;
}

int plug(CliSession& s, const StepCall& call)
{
    if (!s.ensureController())
        return s.setupFailure;
    if (!s.simBus)
        return s.usageError("plug needs simulated devices (--simulate)");
    try {
        // attach signals an unknown or malformed model with std::invalid_argument, which is
        // reported as a usage error.
        s.simBus->attach(call.argument(0));
    } catch (const std::invalid_argument& e) {
        return s.usageError(fmt::format("plug {}: {}", call.argument(0), e.what()));
    }
    // With --no-hotplug-events the controller is not told here about the new device.
    if (!s.options.noHotplugEvents)
        s.controller->deviceChanged(true);
    return kExitOk;
}

int unplug(CliSession& s, const StepCall& call)
{
    if (!s.ensureController())
        return s.setupFailure;
    if (!s.simBus)
        return s.usageError("unplug needs simulated devices (--simulate)");
    const std::string& given = call.argument(0);
    // A model's name, or its product id in hex.
    std::optional<uint16_t> pid = sim::simModelProductId(given);
    if (!pid) {
        try {
            size_t used = 0;
            const int value = std::stoi(given, &used, 16);
            if (used == given.size() && value >= 0 && value <= 0xFFFF)
                pid = static_cast<uint16_t>(value);
        } catch (const std::exception&) {}
    }
    if (!pid)
        return s.usageError("unplug takes a model name or a product id in hex, such as 08");
    // unplug returns false when no simulated device with that product id is plugged in.
    if (!s.simBus->unplug(*pid))
        return s.fail(kExitNoDevice, fmt::format("no simulated device {} is plugged in", given));
    if (!s.options.noHotplugEvents)
        s.controller->deviceChanged(false);
    return kExitOk;
}

int slider(CliSession& s, const StepCall& call)
{
    int row = 0, x = 0;
    // Only the row is range-checked here; x is passed to dropKnob as given.
    if (!CliSession::parseNumber(call.argument(0), row) || row < 0 || row > 3 ||
        !CliSession::parseNumber(call.argument(1), x))
        return s.usageError("slider takes a row 0..3 and an x position");
    if (!s.ensureController())
        return s.setupFailure;
    s.controller->dropKnob(row, x);
    // Row 0 reads the cursor-speed position; rows 1 to 3 read positions 60 to 62, so row 2 prints
    // position 61.
    const int position = row == 0 ? kPosCursorSpeed : 59 + row;
    s.out << fmt::format("slider {}: position {} = {} (knob at x {})\n", row, position,
                         s.controller->config().block[position], knobX(row, s.controller->config()));
    return kExitOk;
}

int spot(CliSession& s, const StepCall& call)
{
    const std::string& which = call.argument(0);
    if (which != "decrease" && which != "increase")
        return s.usageError("spot takes decrease or increase");
    if (!s.ensureController())
        return s.setupFailure;
    // A device without sensitivity spots gives kExitRefused, with the message on standard output
    // rather than the error stream.
    if (!s.controller->sensitivitySpot(which == "increase")) {
        s.out << "spot: no sensitivity spots on this device\n";
        return kExitRefused;
    }
    s.out << fmt::format("cursor speed: {}\n", s.controller->config().block[kPosCursorSpeed]);
    return kExitOk;
}

}  // namespace steps
}  // namespace cvk
