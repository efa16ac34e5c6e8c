#pragma once
// The tool's steps and options, each written down once: the parser, --help,
// the manual page's lists and the bash completion are all made from these
// tables.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sim/plug_plan.h"

namespace cvk {

class CliSession;
struct StepCall;

enum class StepGroup { Device, Functions, Profiles, Show, Firmware, Deploy };

// What the shell completes an argument with.
enum class Completion { None, File, HexFile, Folder, Words, Models, Layouts };

struct StepRow {
    const char* verb;
    const char* arguments;  // as --help writes them: "N [ctrl]"
    const char* help;       // one or more lines, without the verb
    StepGroup group;
    int minArguments;
    // The last argument takes the rest of the step's text ("signature Dear
    // Sir"); -1: any number of command-line arguments (export-profiles).
    int maxArguments;
    // Runs on its own, with its arguments as separate command-line arguments.
    bool alone;
    Completion completion;  // of the first argument
    const char* words;      // for Completion::Words, separated by spaces
    int (*run)(CliSession&, const StepCall&);
};

struct StepCall {
    const StepRow* row = nullptr;
    std::vector<std::string> arguments;
    std::string text;  // as given, for messages
    const std::string& argument(std::size_t i) const
    {
        static const std::string none;
        return i < arguments.size() ? arguments[i] : none;
    }
};

// Everything the options say, set by the pure parser below.
struct CliOptions {
    std::vector<std::string> simulate;
    std::string trace;
    std::string settings;
    int desktopWidth = 1920;
    bool swappedButtons = false;
    bool noHotplugEvents = false;
    std::optional<std::string> layout;
    std::string language;
    std::string languageDir;
    bool simulateBootloader = false;
    std::string bootloaderSetup;
    std::optional<bool> listF;
    bool replace = false;
    int count = 0;
    std::string log;
    bool pair = false;
    std::vector<sim::PlugStep> plugSteps;
    bool keepGoing = false;
    bool help = false;
    bool version = false;
    // --print-completion and --print-manual-steps: the generated texts.
    std::string print;
};

struct OptionRow {
    const char* name;   // "--simulate"
    const char* value;  // "MODEL[:k=v,...]", or nullptr for a switch
    const char* help;
    // The steps it is for (separated by spaces); nullptr: any.
    const char* forSteps;
    Completion completion;
    const char* words;
    bool hidden;  // left out of --help and the manual
    // Sets the option; "" when the value is taken, else why not.
    std::string (*set)(CliOptions&, const std::string& value);
};

std::span<const StepRow> stepTable();
std::span<const OptionRow> optionTable();
const StepRow* findStep(const std::string& verb);

struct ParsedCommandLine {
    CliOptions options;
    std::vector<StepCall> steps;
    std::string error;  // non-empty: a usage error, exit kExitUsage
};

// The command line (without the program name) into options and steps; reads
// nothing and touches nothing.
ParsedCommandLine parseCommandLine(const std::vector<std::string>& arguments);
// One step's text ("button 2 ctrl") into its call; error set when it is none.
std::optional<StepCall> parseStep(const std::string& text, std::string& error);

// Made from the tables.
std::string cliUsage();
std::string manualStepList();
std::string manualOptionList();
std::string bashCompletion();

// The step handlers, by group (steps_*.cpp).
namespace steps {
// device
int list(CliSession&, const StepCall&);
int desktopMouse(CliSession&, const StepCall&);
int udevRule(CliSession&, const StepCall&);
int notifications(CliSession&, const StepCall&);
int refresh(CliSession&, const StepCall&);
int apply(CliSession&, const StepCall&);
int ok(CliSession&, const StepCall&);
int cancel(CliSession&, const StepCall&);
int restoreDefaults(CliSession&, const StepCall&);
int answer(CliSession&, const StepCall&);
int pump(CliSession&, const StepCall&);
int command(CliSession&, const StepCall&);
int tick(CliSession&, const StepCall&);
int plug(CliSession&, const StepCall&);
int unplug(CliSession&, const StepCall&);
int slider(CliSession&, const StepCall&);
int spot(CliSession&, const StepCall&);
// functions
int button(CliSession&, const StepCall&);
int listFunctions(CliSession&, const StepCall&);
int assign(CliSession&, const StepCall&);
int describe(CliSession&, const StepCall&);
int hint(CliSession&, const StepCall&);
int tip(CliSession&, const StepCall&);
int keyboard(CliSession&, const StepCall&);
int signature(CliSession&, const StepCall&);
// profiles
int selectProfile(CliSession&, const StepCall&);
int switchProfile(CliSession&, const StepCall&);
int profileName(CliSession&, const StepCall&);
int tray(CliSession&, const StepCall&);
int exportProfiles(CliSession&, const StepCall&);
int importProfiles(CliSession&, const StepCall&);
// show
int show(CliSession&, const StepCall&);
int text(CliSession&, const StepCall&);
int texts(CliSession&, const StepCall&);
int keytext(CliSession&, const StepCall&);
int strokes(CliSession&, const StepCall&);
int labels(CliSession&, const StepCall&);
// firmware
int firmwareUpdate(CliSession&, const StepCall&);
// deploy
int deploy(CliSession&, const StepCall&);
}  // namespace steps

}  // namespace cvk
