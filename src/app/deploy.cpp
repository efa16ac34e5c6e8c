#include "app/deploy.h"

#include <algorithm>
#include <fmt/format.h>

#include "device/models.h"
#include "profiles/profile_store.h"
#include "texts/text_ids.h"
#include "texts/texts.h"

namespace cvk {

namespace {

std::string joined(const std::vector<std::string>& messages)
{
    std::string out;
    for (const std::string& m : messages)
        out += (out.empty() ? "" : "; ") + m;
    return out;
}

bool contains(const std::vector<std::string>& paths, const std::string& path)
{
    return std::find(paths.begin(), paths.end(), path) != paths.end();
}

DeployRecord refusal(DeployPorts& ports, const std::string& why)
{
    DeployRecord r;
    r.time = ports.now();
    r.model = "-";
    r.result = "refused: " + why;
    r.outcome = DeployResult::Refused;
    return r;
}

// The one pad attached, read by the scan's Refresh: pairs it when asked,
// selects the profile and writes it.
DeployRecord setUpPad(DeployPorts& ports, const DeployOptions& options)
{
    CMainController& c = ports.controller;
    const DeviceState& s = c.device();
    DeployRecord r;
    r.time = ports.now();
    r.model = displayName(s.modelCode);
    r.firmware = fmt::format("0x{:04X}", s.firmwareVersion);
    const std::string& serial = c.window().serialText;
    r.deviceId = serial.rfind("S/N: ", 0) == 0 ? serial.substr(5) : serial;
    const std::string readSaid = joined(ports.takeMessages());
    // The exact name only: a prefix could apply another profile.
    int line = -1;
    const auto& lines = c.profiles().selector();
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].name == options.profile)
            line = static_cast<int>(i);
    const bool pairs = modelInfo(s.modelCode).pairsWithReceiver;
    r.outcome = DeployResult::Refused;
    // A receiver changes what the window makes of the pad (the wireless
    // layout and length), so without pairing asked for, a pad beside one is
    // left alone rather than set up as something the operator did not mean.
    if (!options.pair && s.receiverPresent()) {
        r.result = std::string("refused: ") + kReceiverRemedy;
        return r;
    }
    if (c.window().readFailed) {
        r.outcome = DeployResult::Failed;
        r.result = "not written: the configuration could not be read" +
                   (readSaid.empty() ? std::string() : ": " + readSaid);
        return r;
    }
    if (line < 0) {
        r.result = fmt::format("not written: the {} list has no profile '{}'",
                               usesProfileListF(s.modelCode) ? "F" : "classic", options.profile);
        return r;
    }
    if (options.pair && pairs) {
        if (!s.receiverPresent()) {
            r.result = "refused: --pair asks to pair every pad, and no wireless receiver is plugged in";
            return r;
        }
        if (!c.pairWithReceiver()) {
            r.outcome = DeployResult::Failed;
            r.result = "not written: the pad did not take the receiver's id";
            return r;
        }
        r.receiverId = deviceIdText(s.receiverId);
    }
    c.selectLine(line);
    const WriteResult w = c.runWriteSequence();
    const bool ok = w == WriteResult::Verified || w == WriteResult::SentUnconfirmed;
    r.outcome = ok ? DeployResult::SetUp : DeployResult::Failed;
    r.result = w == WriteResult::Verified          ? "written and verified"
               : w == WriteResult::SentUnconfirmed ? "sent (the device does not confirm)"
                                                   : "not written";
    const std::string said = joined(ports.takeMessages());
    if (!ok && !said.empty())
        r.result += ": " + said;
    return r;
}

void count(DeployOutcome& outcome, DeployResult result)
{
    switch (result) {
    case DeployResult::SetUp: ++outcome.setUp; break;
    case DeployResult::Refused: ++outcome.refused; break;
    case DeployResult::Failed: ++outcome.failed; break;
    }
}

}  // namespace

std::string deviceIdText(const std::array<uint8_t, 4>& id)
{
    return fmt::format("{:02x}:{:02x}:{:02x}:{:02x}", id[0], id[1], id[2], id[3]);
}

DeployOutcome runDeploy(DeployPorts& ports, const DeployOptions& options)
{
    CMainController& c = ports.controller;
    c.setPairOnPlug(false);
    DeployOutcome outcome;
    if (!options.pair && c.device().receiverPresent()) {
        outcome.receiverAtStart = true;
        return outcome;
    }
    auto done = [&](const DeployRecord& r) {
        count(outcome, r.outcome);
        ports.record(r);
    };
    // The pads attached now that have had their line, by the interface they
    // were counted by. The count alone misses a pad pulled and another
    // plugged in between two scans; their interfaces differ.
    std::vector<std::string> accounted;
    bool tooNewAccounted = false;
    // A device already attached when the run starts is the first one.
    while (options.count == 0 || outcome.pads() < options.count) {
        const DeviceState& s = c.device();
        std::erase_if(accounted, [&](const std::string& p) { return !contains(s.devicePaths, p); });
        const bool tooNew = s.deviceCount >= 100;
        if (!tooNew)
            tooNewAccounted = false;
        std::vector<std::string> fresh;
        for (const std::string& p : s.devicePaths)
            if (!contains(accounted, p))
                fresh.push_back(p);
        if (tooNew && !tooNewAccounted) {
            tooNewAccounted = true;
            done(refusal(ports, text(kTxtNeedsNewerProgram)));
            continue;
        }
        if (!fresh.empty()) {
            // The tick that scans a new device also runs the Refresh the
            // scan posts, so a pad seen alone here has been read (or failed
            // to be).
            if (s.devicePaths.size() == 1 && !tooNew) {
                done(setUpPad(ports, options));
            } else {
                // Which of several would be written is anyone's guess: each
                // new one gets its refusal.
                for (std::size_t i = 0; i < fresh.size(); ++i)
                    done(refusal(ports, text(kTxtSeveralDevices)));
            }
            accounted.insert(accounted.end(), fresh.begin(), fresh.end());
            continue;
        }
        if (ports.stopRequested()) {
            outcome.stopped = true;
            return outcome;
        }
        ports.tick();
    }
    return outcome;
}

ExitCode deployExitCode(const DeployOutcome& outcome, int count)
{
    if (outcome.failed > 0)
        return kExitWriteFailed;
    if (outcome.refused > 0 || outcome.receiverAtStart)
        return kExitRefused;
    if (outcome.pads() == 0 || (count > 0 && outcome.pads() < count))
        return kExitNoDevice;
    return kExitOk;
}

}  // namespace cvk
