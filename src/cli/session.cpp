/*
 * Carries one cvkeys-cli run. run() executes the parsed steps in order against this shared
 * session, and the steps build what they need lazily through ensureController and openStore.
 * ensureController picks the system's HID bus and clock, or a simulated bus on a virtual clock. It
 * puts a CachingHidBus in front of the bus when a hotplug monitor exists, opens the settings
 * store, starts the app and builds and starts the CMainController. Commands the view posts wait in
 * view.posted and are run by drainPosted after each step and within each tickOnce. Write commands
 * turn their WriteResult into the run's exit code.
 */
#include "cli/session.h"

#include <fmt/format.h>

#include "app/exit_codes.h"
#include "cli/os_backends.h"
#include "keys/key_names.h"
#include "platform/memory_settings_store.h"

namespace cvk {

std::vector<std::string> simInterfaceListing(sim::SimBus& bus)
{
    // Lists the interfaces in the order the simulated bus enumerates them. An unplugged device
    // simply drops out of the list.
    std::vector<std::string> paths;
    for (const HidInterfaceInfo& e : bus.enumerate())
        paths.push_back(e.path);
    return paths;
}

CliSession::CliSession(std::ostream& o, std::ostream& e, CliOptions opts)
    : out(o), err(e), options(std::move(opts)), view(o, e)
{}

int CliSession::run(const std::vector<StepCall>& steps)
{
    // The layout is resolved before any step runs, so an unknown --layout ends the run with a
    // usage error and nothing is touched. Without --layout, layout() fills layout_ on first use.
    if (options.layout) {
        layout_ = os::namedLayout(*options.layout);
        if (!layout_)
            return usageError(fmt::format("--layout {}: no such keyboard layout in {}", *options.layout,
                                          os::namedLayoutSource()));
    }
    // Keeps the code of the first failing step when --keep-going is set. For example, steps
    // returning ok, X and then Y give X.
    int first = kExitOk;
    for (const StepCall& step : steps) {
        const int rc = step.row->run(*this, step);
        // Commands posted during a step run before its result is judged, even when the step
        // failed.
        drainPosted();
        if (rc == kExitOk)
            continue;
        // Without --keep-going, any failure ends the run. A usage error ends it even with
        // --keep-going.
        if (!options.keepGoing || rc == kExitUsage)
            return rc;
        if (first == kExitOk)
            first = rc;
    }
    return first;
}

int CliSession::fail(int code, const std::string& message)
{
    err << "cvkeys-cli: " << message << "\n";
    return code;
}

int CliSession::usageError(const std::string& message) { return fail(kExitUsage, message); }

bool CliSession::parseNumber(const std::string& text, int& value)
{
    try {
        size_t used = 0;
        // Base 0 lets a script write "12" in decimal or "0x0106" in hex; a leading 0 makes the
        // number octal ("010" is 8). Checking that every character was used rejects text such as
        // "12abc". std::stoi throws for text with no number or one out of int range; both cases
        // are caught below.
        value = std::stoi(text, &used, 0);
        return used == text.size();
    } catch (const std::exception&) {
        return false;
    }
}

int CliSession::buttonNumber(const std::string& text)
{
    // Button 0 is the pad, and only a single digit counts as a number. "10" and "" both give -1.
    if (text == "pad")
        return 0;
    if (text.size() == 1 && text[0] >= '0' && text[0] <= '9')
        return text[0] - '0';
    return -1;
}

bool CliSession::openStore()
{
    // The store is opened once per session; later calls reuse it.
    if (store)
        return true;
    // ":memory:" is checked first, so it never reaches settingsAt as a path.
    if (options.settings == ":memory:") {
        store = std::make_unique<MemorySettingsStore>();
    } else if (!options.settings.empty()) {
        std::string problem;
        store = os::settingsAt(options.settings, &problem);
        if (!store) {
            err << "cvkeys-cli: --settings " << options.settings << ": " << problem << "\n";
            // This is the only place setupFailure changes from its default of 2.
            setupFailure = kExitFailed;
            return false;
        }
    } else {
        // With no --settings, the user's own store for the program name "cvkeys" is used.
        store = os::userSettings("cvkeys");
    }
    return true;
}

bool CliSession::ensureController()
{
    if (controller)
        return true;
    if (options.simulate.empty()) {
        // --trace and --no-hotplug-events only make sense for simulated devices, so on real
        // hardware they stop the setup.
        if (!options.trace.empty()) {
            err << "cvkeys-cli: --trace records simulated devices only; add --simulate\n";
            return false;
        }
        if (options.noHotplugEvents) {
            err << "cvkeys-cli: --no-hotplug-events is for simulated devices (--simulate)\n";
            return false;
        }
        // The clock must exist before the monitor, because hotplugMonitor is given a reference to
        // it.
        clock = os::systemClock();
        systemBus = os::systemHidBus();
        bus = systemBus.get();
        hotplug = os::hotplugMonitor(*clock);
        // The enumeration is kept between hotplug events only where every
        // change is noticed: the monitor's own scan of the interfaces sees
        // what udev does not deliver.
        if (hotplug) {
            // The cache reads through systemBus, which keeps ownership; bus now points at the
            // cache. cachingBus is declared after systemBus, so it is destroyed first.
            cachingBus = std::make_unique<CachingHidBus>(*systemBus);
            bus = cachingBus.get();
        }
    } else {
        // Simulated runs use a virtual clock, and the simulated bus is built on it.
        clock = std::make_unique<sim::VirtualClock>();
        simBus = std::make_unique<sim::SimBus>(*clock);
        // The trace file is set before the first device is attached.
        if (!options.trace.empty() && !simBus->transcript().setFile(options.trace)) {
            err << "cvkeys-cli: cannot write the trace file '" << options.trace << "'\n";
            return false;
        }
        for (const std::string& setup : options.simulate) {
            // "none" attaches nothing, so --simulate none gives an empty bus. Other entries are
            // attached in the order given.
            if (setup == "none")
                continue;
            try {
                simBus->attach(setup);
            } catch (const std::invalid_argument& e) {
                err << "cvkeys-cli: --simulate " << setup << ": " << e.what() << "\n";
                return false;
            }
        }
        bus = simBus.get();
        if (options.noHotplugEvents) {
            // As on a system without the udev daemon: plugs and unplugs are
            // not reported, the periodic scan of the interfaces notices
            // them, and the enumeration is kept between its events.
            hotplug = std::make_unique<ScanningHotplugMonitor>(
                nullptr, [b = simBus.get()] { return simInterfaceListing(*b); }, *clock);
            cachingBus = std::make_unique<CachingHidBus>(*simBus);
            bus = cachingBus.get();
        }
    }
    if (!openStore())
        return false;
    StartOptions start;
    start.language = options.language;
    start.languageDir = options.languageDir;
    // The app is given a callback through which it can ask the view for a language, with a preset
    // passed in.
    app.startUp(*store, start, [this](const std::string& preset) { return view.askLanguage(preset); });
    system.swapped = options.swappedButtons;
    // One screen at the origin, 1080 pixels high, as wide as --desktop-width.
    system.screens = {{0, 0, options.desktopWidth, 1080}};
    controller = std::make_unique<CMainController>(MainPorts{*bus, *clock, view, *store, system, &layout()});
    // Pairing on plug is off for deploy runs and on for every other run.
    controller->setPairOnPlug(!deploying);
    controller->start();
    // Commands posted while the controller started run before the step continues.
    drainPosted();
    return true;
}

IKeyboardLayout& CliSession::layout()
{
    // The session's layout is fetched once and kept for the rest of the run.
    if (!layout_)
        layout_ = os::sessionLayout();
    return *layout_;
}

KeyTextFn CliSession::keyTextFn()
{
    // The function captures this and looks up the layout on each call, so it must not outlive the
    // session.
    return [this](uint16_t word) { return keyText(word, layout()); };
}

int CliSession::writeFailureCode(WriteResult result) const
{
    // Only Refused is looked at further; every other result that did not reach the device gives
    // kExitWriteFailed.
    if (result != WriteResult::Refused)
        return kExitWriteFailed;
    // A missing device, several devices or a receiver alone count as no device. Any other refusal
    // is kExitRefused.
    switch (controller->writeRefusal()) {
    case WriteRefusal::NoDevice:
    case WriteRefusal::SeveralDevices:
    case WriteRefusal::ReceiverOnly: return kExitNoDevice;
    default: return kExitRefused;
    }
}

int CliSession::runCommand(int command)
{
    if (command == kCmdApply || command == kCmdOk) {
        const WriteResult result =
            command == kCmdOk ? controller->okCommand() : controller->runWriteSequence();
        switch (result) {
        case WriteResult::Verified: out << "apply: written and verified\n"; break;
        case WriteResult::SentUnconfirmed: out << "apply: sent (the device does not confirm)\n"; break;
        case WriteResult::Failed:
        case WriteResult::Refused:
        case WriteResult::Interrupted: out << "apply: not written\n"; break;
        }
        // The exit code is ok when reachedDevice accepts the result; otherwise writeFailureCode
        // picks it.
        return reachedDevice(result) ? kExitOk : writeFailureCode(result);
    }
    // Every other command earns ok, whatever the controller did with it.
    controller->handleCommand(command);
    return kExitOk;
}

void CliSession::drainPosted()
{
    // A handler that keeps posting cannot hold the tool forever.
    for (int handled = 0; !view.posted.empty() && handled < 100; ++handled) {
        const int command = view.posted.front();
        view.posted.pop_front();
        // A command is popped even when no controller exists yet, so commands posted before the
        // controller is built are dropped. Commands left after 100 stay queued for the next drain.
        if (controller)
            runCommand(command);
    }
}

void CliSession::tickOnce()
{
    CMainController& c = *controller;
    // The 100 ms wait comes first and runs on the run's clock, real or virtual.
    clock->sleepMs(100);
    if (hotplug)
        for (HotplugEvent e : hotplug->drain())
            c.deviceChanged(e == HotplugEvent::Arrival);
    c.pollDeviceChange();
    drainPosted();
    c.updateFadeAndButtons();
    c.pollWirelessStatus();
    // Draining a second time runs whatever the fade, button and wireless updates posted within
    // this same period.
    drainPosted();
}

}  // namespace cvk
