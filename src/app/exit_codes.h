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

struct ExitCodeMeaning {
    int code;
    const char* meaning;
};

// What --help and the manual page say about each code.
inline constexpr ExitCodeMeaning kExitCodeMeanings[] = {
    {kExitOk, "every step did what it says"},
    {kExitFailed, "a file or the settings could not be read or written"},
    {kExitUsage, "the command line is not understood"},
    {kExitNoDevice, "no device, or more than one, where a step needs exactly one"},
    {kExitRefused, "the step was refused: the device or its state does not allow it"},
    {kExitWriteFailed, "a write or read of the device failed or could not be verified"},
    {kExitBadInput, "a name, number or file the step was given does not exist or is not valid"},
};

}  // namespace cvk
