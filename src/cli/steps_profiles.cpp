// Profiles: choosing one, naming one, and profile files.

#include <fmt/format.h>

#include "app/exit_codes.h"
#include "cli/os_backends.h"
#include "cli/session.h"
#include "platform/regular_file.h"
#include "profiles/profile_file.h"
#include "profiles/profile_store.h"

namespace cvk {

namespace {

// The place in the notification-area menu of the profile of exactly this
// name, or -1: a prefix could write another profile.
int listPosition(const CProfileSession& profiles, const std::string& name)
{
    // Counts positions in list order; the first profile whose name matches exactly is the one
    // returned.
    int n = 0;
    for (const CProfileClass& p : profiles.list()) {
        if (p.name == name)
            return n;
        ++n;
    }
    return -1;
}

// The notification-area menu's choice: the profile is selected and the
// Apply it posts writes it.
int chooseFromMenu(CliSession& s, int position)
{
    // The tray commands are numbered from kCmdTrayProfileFirst by list position, so position 2
    // sends kCmdTrayProfileFirst + 2.
    s.controller->handleCommand(kCmdTrayProfileFirst + position);
    // Apply is taken off the queue and run now only when the handler posted it as the next
    // command, so the profile is written before this step returns. In every other case nothing is
    // written here.
    if (!s.view.posted.empty() && s.view.posted.front() == kCmdApply) {
        s.view.posted.pop_front();
        return s.runCommand(kCmdApply);
    }
    return kExitOk;
}

// Maps a failed transfer to an exit code: bad input and a name clash each have their own code, and
// every other problem counts as a failure.
int transferCode(const ProfileTransfer& t)
{
    switch (t.problem) {
    case TransferProblem::BadInput: return kExitBadInput;
    case TransferProblem::NameClash: return kExitRefused;
    default: return kExitFailed;
    }
}

}  // namespace

namespace steps {

int selectProfile(CliSession& s, const StepCall& call)
{
    if (!s.ensureController())
        return s.setupFailure;
    // Fails with bad input when the controller finds no profile of that name.
    if (!s.controller->selectProfileByName(call.argument(0)))
        return s.fail(kExitBadInput, fmt::format("no profile named '{}'", call.argument(0)));
    return kExitOk;
}

int switchProfile(CliSession& s, const StepCall& call)
{
    const std::string& name = call.argument(0);
    // The running window owns the pad: it writes the profile, so two
    // programs never write at once. A run on other settings or simulated
    // pads is not the window's business.
    if (s.options.simulate.empty() && s.options.settings.empty() && !s.controller) {
        // If there is no channel, or the window gives no reply, the step falls through to
        // switching with this session's own controller.
        if (const std::unique_ptr<IWindowChannel> channel = os::windowChannel())
            if (const std::optional<WindowReply> reply = channel->request({"--profile", name})) {
                if (reply->code == kExitOk)
                    s.out << "switch-profile: " << reply->text << " (by the window)\n";
                else
                    s.err << "cvkeys-cli: switch-profile: " << reply->text << " (said the window)\n";
                // The window's code is returned unchanged, whether it reports success or not.
                return reply->code;
            }
    }
    if (!s.ensureController())
        return s.setupFailure;
    const WindowReply reply = s.controller->applyProfileRequest(name, true);
    if (reply.code != kExitOk)
        return s.fail(reply.code, "switch-profile: " + reply.text);
    s.out << "switch-profile: " << reply.text << "\n";
    return kExitOk;
}

int profileName(CliSession& s, const StepCall& call)
{
    const std::string& name = call.argument(0);
    // Answers the next profile-name dialog. The word cancel stores no name, and any other text
    // becomes the name.
    s.view.nextProfileName =
        name == "cancel" ? std::optional<std::string>() : std::optional<std::string>(name);
    return kExitOk;
}

int tray(CliSession& s, const StepCall& call)
{
    if (!s.ensureController())
        return s.setupFailure;
    const std::string& given = call.argument(0);
    // An exact name is tried before a number, so a profile named 2 is chosen by its name even when
    // another profile sits at position 2.
    int position = listPosition(s.controller->profiles(), given);
    // parseNumber overwrites the -1, and profileAt checks that the number is a position the list
    // has.
    if (position < 0 &&
        (!CliSession::parseNumber(given, position) || !profileAt(s.controller->profiles().list(), position)))
        return s.fail(kExitBadInput, fmt::format("the menu has no profile '{}'", given));
    return chooseFromMenu(s, position);
}

int exportProfiles(CliSession& s, const StepCall& call)
{
    const std::string& file = call.argument(0);
    // The profiles only: no start-up (a first run would add its default
    // profiles), and the attached model only when it picks the list.
    bool listF = false;
    // When the list is given, only the store is opened and no device is needed.
    if (s.options.listF) {
        if (!s.openStore())
            return s.setupFailure;
        listF = *s.options.listF;
    } else {
        if (!s.ensureController())
            return s.setupFailure;
        const DeviceState& d = s.controller->device();
        // A receiver is enough to pick the list, even when deviceCount is not 1.
        if (d.deviceCount != 1 && !d.receiverPresent())
            return s.fail(kExitNoDevice,
                          "export-profiles: no single pad is attached to say which list to "
                          "export; give --list classic or --list F");
        listF = usesProfileListF(d.modelCode);
    }
    // Every argument after the file names a profile to export.
    const std::vector<std::string> names(call.arguments.begin() + 1, call.arguments.end());
    ProfileTransfer t = cvk::exportProfiles(*s.store, listF, names);
    if (!t.ok)
        return s.fail(transferCode(t), "export-profiles: " + t.message);
    // An empty string means the file was written.
    if (const std::string error = os::replaceFileContents(file, t.text); !error.empty())
        return s.fail(kExitFailed, "export-profiles: " + error);
    s.out << "export-profiles: " << t.message << " written to " << file << "\n";
    for (const std::string& n : t.names)
        s.out << "  " << n << "\n";
    return kExitOk;
}

int importProfiles(CliSession& s, const StepCall& call)
{
    const std::string& file = call.argument(0);
    if (!s.openStore())
        return s.setupFailure;
    // The read is capped at kMaxProfileFileBytes, so an over-long or unreadable file fails before
    // anything is imported.
    FileRead read = readRegularFile(file, kMaxProfileFileBytes);
    if (read.status != FileReadStatus::Ok)
        return s.fail(kExitFailed, fmt::format("import-profiles: {} {}", file,
                                               fileReadProblem(read, kMaxProfileFileBytes)));
    ProfileTransfer t = cvk::importProfiles(*s.store, read.bytes, s.options.replace);
    if (!t.ok)
        return s.fail(transferCode(t),
                      fmt::format("import-profiles {}: {}; nothing was changed", file, t.message));
    s.out << "import-profiles: " << t.message << "\n";
    for (const std::string& n : t.names)
        s.out << "  " << n << "\n";
    return kExitOk;
}

}  // namespace steps
}  // namespace cvk
