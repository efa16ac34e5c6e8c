// Setting up many pads one after the other.

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <fstream>
#include <string_view>

#include "app/deploy.h"
#include "app/exit_codes.h"
#include "cli/session.h"
#include "sim/plug_plan.h"

namespace cvk {

namespace {

std::string csvField(const std::string& text)
{
    if (text.find_first_of(",\"\n\r") == std::string::npos)
        return text;
    std::string out = "\"";
    for (char c : text)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

std::string localTimeText()
{
    const std::time_t now = std::time(nullptr);
    try {
        return fmt::format("{:%Y-%m-%d %H:%M:%S}", fmt::localtime(now));
    } catch (const fmt::format_error&) {
        return std::to_string(now);
    }
}

volatile std::sig_atomic_t& stopRequestedFlag()
{
    static volatile std::sig_atomic_t flag = 0;
    return flag;
}

// Ctrl-C ends a deploy run between devices' steps instead of killing it
// half-way through a write.
void installInterruptHandler()
{
    std::signal(SIGINT, [](int) { stopRequestedFlag() = 1; });
}

// Carries out what a monitor does when drained, but reports none of it.
class Unreported final : public IHotplugMonitor {
public:
    explicit Unreported(std::unique_ptr<IHotplugMonitor> inner) : inner_(std::move(inner)) {}
    int fd() const override { return -1; }
    std::vector<HotplugEvent> drain() override
    {
        inner_->drain();
        return {};
    }

private:
    std::unique_ptr<IHotplugMonitor> inner_;
};

}  // namespace

namespace steps {

int deploy(CliSession& s, const StepCall& call)
{
    const std::string& profile = call.argument(0);
    if (!s.options.plugSteps.empty() && s.options.simulate.empty()) {
        s.err << "cvkeys-cli: --simulate-plug and --simulate-unplug need simulated devices (--simulate "
                 "none)\n";
        return kExitUsage;
    }
    const DeployOptions options{profile, s.options.count, s.options.pair};
    // A deploy run pairs only when it asks to, the first scan included.
    s.deploying = true;
    if (!s.ensureController())
        return s.setupFailure;
    // Before the log is touched: a refused run leaves no trace there.
    if (!options.pair && s.controller->device().receiverPresent()) {
        s.err << "cvkeys-cli: deploy: " << kReceiverRemedy << "; nothing was written\n";
        return kExitRefused;
    }
    static constexpr std::string_view kColumns = "time,model,firmware,device id,result";
    std::ofstream log;
    // A log begun before the receiver column existed keeps its five
    // columns; a pairing run needs the sixth, so it takes a new file.
    bool fiveColumns = false;
    if (!s.options.log.empty()) {
        // Appended, never truncated: a log of many sessions.
        const bool fresh = !std::ifstream(s.options.log).good() || std::ifstream(s.options.log).peek() == EOF;
        if (!fresh) {
            // Only the first line's worth: a device such as /dev/full
            // never ends its first line.
            std::ifstream existing(s.options.log, std::ios::binary);
            std::string header(kColumns.size() + 2, '\0');
            existing.read(header.data(), static_cast<std::streamsize>(header.size()));
            header.resize(static_cast<std::size_t>(std::max<std::streamsize>(existing.gcount(), 0)));
            const std::string_view rest = std::string_view(header).substr(
                header.starts_with(kColumns) ? kColumns.size() : header.size());
            fiveColumns = rest.starts_with('\n') || rest.starts_with("\r\n");
        }
        if (fiveColumns && options.pair) {
            s.err << "cvkeys-cli: --log " << s.options.log
                  << ": the file has no receiver id column; log a --pair run into a new file\n";
            return kExitUsage;
        }
        log.open(s.options.log, std::ios::app | std::ios::binary);
        if (!log) {
            s.err << "cvkeys-cli: --log " << s.options.log << ": cannot write the file\n";
            return kExitFailed;
        }
        if (fresh)
            log << kColumns << ",receiver id\n" << std::flush;
        // A full disk (or /dev/full) fails the first flush: better no run
        // than a run whose record is lost.
        if (!log) {
            s.err << "cvkeys-cli: --log " << s.options.log << ": cannot write the file\n";
            return kExitFailed;
        }
    }
    bool logFailed = false;
    sim::SimPlugPlan* plan = nullptr;
    if (s.simBus) {
        auto owned = std::make_unique<sim::SimPlugPlan>(*s.simBus, *s.clock, s.options.plugSteps);
        plan = owned.get();
        if (s.options.noHotplugEvents)
            // The plan still plugs and unplugs; only the scan tells.
            s.hotplug = std::make_unique<ScanningHotplugMonitor>(
                std::make_unique<Unreported>(std::move(owned)),
                [bus = s.simBus.get()] { return simInterfaceListing(*bus); }, *s.clock);
        else
            s.hotplug = std::move(owned);
    }
    std::vector<std::string> messages;
    s.view.collectMessages = &messages;
    stopRequestedFlag() = 0;
    installInterruptHandler();
    int64_t quietSince = -1;
    int ticks = 0;
    DeployPorts ports{
        *s.controller,
        *s.clock,
        [&s, &ticks] {
            s.tickOnce();
            // Without a hotplug monitor (a system that reports nothing)
            // arrivals come only from a device scan of our own, once a
            // second.
            if (!s.simBus && !s.hotplug && ++ticks % 10 == 0) {
                s.controller->scanDevices();
                s.drainPosted();
            }
        },
        [&s, plan, &quietSince] {
            if (stopRequestedFlag())
                return true;
            if (!s.simBus)
                return false;
            // A simulation ends when nothing is planned any more and the
            // last device has had its time to be scanned.
            if (!plan->finished() || s.controller->device().deviceCount != 0) {
                quietSince = -1;
                return false;
            }
            if (quietSince < 0)
                quietSince = s.clock->nowMs();
            return s.clock->nowMs() - quietSince > 5000;
        },
        [&s] { return s.simBus ? fmt::format("t+{}ms", s.clock->nowMs()) : localTimeText(); },
        [&s, &log, &logFailed, fiveColumns](const DeployRecord& r) {
            s.out << r.time << "  " << r.model << "  " << (r.firmware.empty() ? "-" : r.firmware) << "  "
                  << (r.deviceId.empty() ? "-" : r.deviceId) << "  " << r.result
                  << (r.receiverId.empty() ? "" : "  paired to " + r.receiverId) << "\n"
                  << std::flush;
            if (r.outcome != DeployResult::SetUp)
                s.err << '\a' << std::flush;
            if (log.is_open()) {
                log << csvField(r.time) << ',' << csvField(r.model) << ',' << csvField(r.firmware) << ','
                    << csvField(r.deviceId) << ',' << csvField(r.result);
                if (!fiveColumns)
                    log << ',' << csvField(r.receiverId);
                log << '\n' << std::flush;
            }
            if (log.is_open() && !log && !logFailed) {
                logFailed = true;
                s.err << "cvkeys-cli: --log " << s.options.log
                      << ": a line could not be written; this device and the later ones are not logged\n";
            }
        },
        [&messages] { return std::exchange(messages, {}); },
    };
    if (!s.simBus)
        s.err << "deploy: waiting for a device (Ctrl-C ends)\n" << std::flush;
    const DeployOutcome o = runDeploy(ports, options);
    s.view.collectMessages = nullptr;
    s.out << fmt::format(
        "deploy: {} set up, {} refused, {} failed{}\n", o.setUp, o.refused, o.failed,
        o.stopped && s.options.count && o.pads() < s.options.count ? " (stopped early)" : "");
    return std::max(deployExitCode(o, s.options.count), logFailed ? kExitFailed : kExitOk);
}

}  // namespace steps
}  // namespace cvk
