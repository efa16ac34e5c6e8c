#pragma once
// The exit status of the programs' command lines: scripts tell the outcome
// by the number alone, so the numbers never change meaning.

namespace cvk {

enum ExitCode : int {
    kExitOk = 0,
    kExitFailed = 1,
    kExitUsage = 2,
    kExitNoDevice = 3,
    kExitRefused = 4,
    kExitWriteFailed = 5,
    kExitBadInput = 6,
};

}  // namespace cvk
