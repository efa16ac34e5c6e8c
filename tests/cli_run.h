/*
 * Runs cvkeys-cli inside the test process through runCli, keeping its exit status, standard output
 * and standard error as strings, and offers the substring check most tests apply to them.
 */
#pragma once
// cvkeys-cli run in-process, with what it printed.

#include <sstream>
#include <string>
#include <vector>

#include "app/exit_codes.h"
#include "cli/cli.h"

namespace cvk {

struct CliResult {
    int rc;
    std::string out;
    std::string err;
};

inline CliResult cli(const std::vector<std::string>& args)
{
    std::ostringstream out, err;
    const int rc = runCli(args, out, err);
    return {rc, out.str(), err.str()};
}

inline bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

}  // namespace cvk
