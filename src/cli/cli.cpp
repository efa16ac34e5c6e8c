#include "cli/cli.h"

#include <ostream>

#include "app/exit_codes.h"
#include "cli/os_backends.h"
#include "cli/session.h"
#include "cli/steps.h"
#include "platform/build_info.h"

namespace cvk {

std::string cliVersion()
{
    const std::string qt = builtQtVersion();
    return std::string("cvkeys-cli ") + programVersion() + " (revision " + sourceRevision() + ")\n" +
           os::hidLibraryVersion() + "\n" +
           (qt.empty() ? std::string("built without the window\n")
                       : "the window: Qt " + qt + " (the tool itself does not use Qt)\n");
}

int runCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    ParsedCommandLine parsed = parseCommandLine(args);
    if (!parsed.error.empty()) {
        if (args.empty())
            err << cliUsage();
        else
            err << "cvkeys-cli: " << parsed.error << "\n"
                << "Try 'cvkeys-cli --help' for the steps and options.\n";
        return kExitUsage;
    }
    const CliOptions& o = parsed.options;
    if (o.help) {
        out << cliUsage();
        return kExitOk;
    }
    if (o.version) {
        out << cliVersion();
        return kExitOk;
    }
    if (o.print == "completion") {
        out << bashCompletion();
        return kExitOk;
    }
    if (o.print == "manual") {
        out << manualStepList();
        return kExitOk;
    }
    CliSession session(out, err, std::move(parsed.options));
    return session.run(parsed.steps);
}

}  // namespace cvk
