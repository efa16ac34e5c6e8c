// cvkeys-cli's tables of steps and options: the parser, --help, the manual
// page and the bash completion all come from them, and every step's failure
// has its exit status.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/steps.h"
#include "cli_run.h"
#include "temp_dir.h"

namespace cvk {
namespace {

// Reads a file below CVK_SOURCE_DIR whole, in binary mode so line endings stay as stored; a file
// that cannot be opened gives an empty string, so the comparisons below then fail and show the
// difference.
std::string sourceFile(const std::string& relative)
{
    std::ifstream in(std::string(CVK_SOURCE_DIR) + "/" + relative, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A sample call of each step, as one argument and as separate arguments.
std::vector<std::string> sampleArguments(const StepRow& s)
{
    // Each step gets minArguments copies of "1": a row with minArguments 2 gives {"1", "1"}, one
    // with 0 gives an empty list. The result only depends on the row, so the list built for the
    // parser equals the one the parsed step is compared with.
    std::vector<std::string> args;
    for (int i = 0; i < s.minArguments; ++i)
        args.push_back("1");
    return args;
}

TEST(CliTables, ParserHelpManualAndCompletionAgree)
{
    // The usage text, the completion script and the manual page are read once and then searched
    // for every row of both tables.
    const std::string usage = cliUsage();
    const std::string completion = bashCompletion();
    const std::string manual = sourceFile("docs/man/cvkeys-cli.1");
    // The files in the tree are what the tables make (scripts/update-cli-docs.sh).
    EXPECT_EQ(sourceFile("res/completion/cvkeys-cli"), completion)
        << "run scripts/update-cli-docs.sh after changing the tables";
    const std::string begin = ".\\\" BEGIN cvkeys-cli --print-manual-steps";
    const std::string end = ".\\\" END cvkeys-cli --print-manual-steps";
    // from is the first character after the line holding the BEGIN marker; the slice from there up
    // to the END marker is the generated step list and must equal manualStepList() character for
    // character.
    const size_t from = manual.find('\n', manual.find(begin)) + 1;
    ASSERT_NE(manual.find(begin), std::string::npos);
    EXPECT_EQ(manual.substr(from, manual.find(end) - from), manualStepList())
        << "run scripts/update-cli-docs.sh after changing the tables";

    // Verb searches start at the last `compgen -W "` in the script, so a verb counts only if it
    // appears after that point, not merely somewhere earlier in the completion.
    const size_t verbs = completion.rfind("compgen -W \"");
    for (const StepRow& s : stepTable()) {
        SCOPED_TRACE(s.verb);
        // Usage must list each verb at the start of a line indented by two spaces, followed by a
        // space when the row's argument text is non-empty; for assign that is "\n  assign ".
        EXPECT_NE(usage.find("\n  " + std::string(s.verb) + (*s.arguments ? " " : "")), std::string::npos);
        EXPECT_NE(completion.find(" " + std::string(s.verb), verbs), std::string::npos);
        // Both spellings of a step reach it.
        std::vector<std::string> apart{s.verb};
        for (const std::string& a : sampleArguments(s))
            apart.push_back(a);
        const ParsedCommandLine parsed = parseCommandLine(apart);
        ASSERT_EQ(parsed.error, "");
        ASSERT_EQ(parsed.steps.size(), 1u);
        // The row is compared by address, so the parser must point into stepTable() itself rather
        // than at a copy of the row.
        EXPECT_EQ(parsed.steps.front().row, &s);
        EXPECT_EQ(parsed.steps.front().arguments, sampleArguments(s));
        // Steps marked alone skip the one-string spelling; for the rest, joined puts the verb and
        // its arguments into one entry, for example "assign 1 1", which must reach the same row.
        if (!s.alone) {
            std::string joined = s.verb;
            for (const std::string& a : sampleArguments(s))
                joined += " " + a;
            const ParsedCommandLine one = parseCommandLine({joined});
            ASSERT_EQ(one.error, "");
            EXPECT_EQ(one.steps.front().row, &s);
        }
    }
    // Hidden options are skipped, so they need not appear in usage, completion or manual; every
    // other option must appear in all three.
    for (const OptionRow& o : optionTable()) {
        if (o.hidden)
            continue;
        SCOPED_TRACE(o.name);
        EXPECT_NE(usage.find("  " + std::string(o.name)), std::string::npos);
        EXPECT_NE(completion.find(" " + std::string(o.name)), std::string::npos);
        // The manual writes each '-' of an option as \- so roff does not print it as a hyphen;
        // --pair becomes \-\-pair before it is searched for.
        std::string roff;
        for (char c : std::string(o.name))
            roff += c == '-' ? std::string("\\-") : std::string(1, c);
        EXPECT_NE(manual.find(roff), std::string::npos) << "the manual's OPTIONS lack it";
    }
}

TEST(CliTables, CommandLinesIntoOptionsAndSteps)
{
    // Each case gives the command line, a part of the expected error text (empty for success) and
    // the arguments the last parsed step must carry; an empty list there means they are not
    // checked.
    struct Case {
        std::vector<std::string> args;
        std::string error;                       // "" when it parses
        std::vector<std::string> stepArguments;  // of the last step
    };
    // The cases cover one step spelled apart and joined, a following verb ending the previous
    // step, options placed after step arguments, --settings with a colon value, and refusals: too
    // few arguments, a quoted step, an alone step with company on either side, options meant for
    // another step, a zero count, a value given to a flag, a near-miss option name and a missing
    // option value.
    const Case cases[] = {
        {{"assign", "2", "Right Click"}, "", {"2", "Right Click"}},
        {{"assign 2 Right Click"}, "", {"2", "Right Click"}},
        {{"assign", "pad", "click", "apply"}, "", {}},
        {{"list-functions", "apply"}, "", {}},
        {{"list-functions", "3"}, "", {"3"}},
        {{"signature", "Dear Sir"}, "", {"Dear Sir"}},
        {{"export-profiles", "f.cvkp", "A", "B", "--list", "F"}, "", {"f.cvkp", "A", "B"}},
        {{"--simulate-bootloader:busy-polls=2", "firmware-update", "x.hex"}, "", {"x.hex"}},
        {{"--settings=:memory:", "list"}, "", {}},
        {{"assign", "2"}, "assign needs BUTTON FUNCTION", {}},
        {{"'button 2'"}, "unknown step", {}},
        {{"list", "deploy", "Office"}, "deploy runs alone; 'list' cannot come before it", {}},
        {{"deploy", "Office", "list"}, "deploy runs alone; 'list' cannot follow it", {}},
        {{"--pair", "list"}, "--pair is for deploy", {}},
        {{"--count", "0", "deploy", "X"}, "--count needs a positive number", {}},
        {{"--swapped-buttons=yes", "list"}, "--swapped-buttons takes no value", {}},
        {{"--simulate-bootloaderx", "list"}, "unknown option", {}},
        {{"answer"}, "answer needs yes|no", {}},
        {{"list extra"}, "usage: list", {}},
        {{"--list", "F", "import-profiles", "f"}, "--list is for export-profiles", {}},
        {{"--layout"}, "--layout needs a value", {}},
    };
    for (const Case& c : cases) {
        const ParsedCommandLine p = parseCommandLine(c.args);
        SCOPED_TRACE(c.args.front());
        // On any error the parser must return no steps, so a bad command line runs nothing; the
        // expected text need only occur somewhere in the message.
        if (!c.error.empty()) {
            EXPECT_NE(p.error.find(c.error), std::string::npos) << p.error;
            EXPECT_TRUE(p.steps.empty());
            continue;
        }
        ASSERT_EQ(p.error, "");
        ASSERT_FALSE(p.steps.empty());
        // An empty stepArguments skips the check, so cases like "list-functions apply" only prove
        // the line parses.
        if (!c.stepArguments.empty()) {
            EXPECT_EQ(p.steps.back().arguments, c.stepArguments);
        }
    }
    // --count takes the next entry as its number, --pair is a bare flag and --log takes a file
    // name; all three land in p.options while deploy stays the step.
    const ParsedCommandLine p =
        parseCommandLine({"--count", "3", "--pair", "--log", "a.csv", "deploy", "Office"});
    EXPECT_EQ(p.options.count, 3);
    EXPECT_TRUE(p.options.pair);
    EXPECT_EQ(p.options.log, "a.csv");
}

// Every step says by its exit status whether it did what it says.
TEST(CliExitCodes, EveryStepAndItsFailures)
{
    TempDir dir("exit-codes");
    const std::string bad = (dir / "bad.cvkp").string();
    // A profiles file that starts like one but holds content import-profiles refuses; the case
    // below expects kExitBadInput and a message that nothing was changed.
    putFile(bad, "cvkeys-profiles 1\nlist F\nprofile X\nconfig 00\n");
    // missing is never created, so importing it must end with kExitFailed and name its path on
    // standard error.
    const std::string missing = (dir / "missing.cvkp").string();
    // devices become --simulate options, steps follow the options; code is the exact exit status
    // expected and err a part of standard error.
    struct Case {
        std::vector<std::string> devices;
        std::vector<std::string> steps;
        int code;
        const char* err;  // a part of standard error
    };
    // "none" stands for no device, one model name for one device and two names for several; text
    // after ':' sets up the simulated device, so one step is tried with and without a device and
    // with a faulty one.
    const Case cases[] = {
        {{"dorrin"}, {"list"}, kExitOk, ""},
        {{"none"}, {"list"}, kExitOk, ""},
        {{"dorrin"}, {"refresh"}, kExitOk, ""},
        {{"none"}, {"refresh"}, kExitNoDevice, "No reprogrammable Corvane detected."},
        {{"dorrin:wrong-echo"}, {"refresh"}, kExitWriteFailed, "could not be read"},
        // The window's text, with what to do about it.
        {{"dorrin:wrong-echo"}, {"refresh"}, kExitWriteFailed, "plug it in again and choose Refresh (F5)."},
        {{"dorrin"}, {"apply"}, kExitOk, ""},
        {{"none"}, {"apply"}, kExitNoDevice, ""},
        {{"essom", "cindel"}, {"apply"}, kExitNoDevice, ""},
        {{"dorrin:wrong-echo"}, {"apply"}, kExitRefused, ""},
        {{"essom:corrupt-write=1000"}, {"apply"}, kExitWriteFailed, ""},
        {{"essom:corrupt-write=1000"}, {"ok"}, kExitWriteFailed, ""},
        {{"none"}, {"restore-defaults"}, kExitNoDevice, ""},
        {{"dorrin"}, {"answer maybe"}, kExitUsage, "answer takes yes, no"},
        {{"dorrin"}, {"command 99999"}, kExitBadInput, "no such command"},
        {{"dorrin"}, {"command toaster"}, kExitBadInput, "no such command"},
        {{"dorrin"}, {"profile-name Spare", "command new-profile"}, kExitOk, ""},
        {{"dorrin"}, {"button 2", "command 30011"}, kExitOk, ""},
        {{"dorrin"}, {"slider 7 3"}, kExitUsage, "slider takes a row"},
        {{"arvel-old"}, {"spot increase"}, kExitRefused, ""},
        {{"dorrin"}, {"tick x"}, kExitUsage, "tick takes"},
        {{"dorrin"}, {"plug toaster"}, kExitUsage, "plug toaster"},
        {{"none"}, {"unplug dorrin"}, kExitNoDevice, "no simulated device dorrin"},
        {{"dorrin"}, {"unplug dorrin"}, kExitOk, ""},
        {{"dorrin"}, {"unplug zz"}, kExitUsage, "unplug takes a model name"},
        {{"dorrin"}, {"pump 0 hide"}, kExitUsage, "pump needs a positive count"},
        {{"dorrin"}, {"list-functions 2"}, kExitOk, ""},
        {{"essom"}, {"list-functions 9"}, kExitRefused, "no such button"},
        {{"none"}, {"list-functions"}, kExitNoDevice, ""},
        {{"dorrin"}, {"list-functions x"}, kExitUsage, "no button"},
        {{"dorrin"}, {"assign 2 right-click"}, kExitOk, ""},
        {{"dorrin"}, {"assign 2 30011"}, kExitOk, ""},
        {{"dorrin"}, {"assign 2 toaster"}, kExitBadInput, "list-functions 2"},
        {{"dorrin"}, {"assign 3 browse"}, kExitBadInput, "could be browse-back, browse-forward"},
        {{"dorrin"}, {"assign 3 paste"}, kExitRefused, "not available"},
        {{"none"}, {"assign 2 right-click"}, kExitNoDevice, ""},
        {{"dorrin"}, {"button 9"}, kExitOk, ""},
        {{"dorrin"}, {"describe x"}, kExitUsage, "no button"},
        {{"dorrin"}, {"keyboard zz"}, kExitUsage, "keyboard takes"},
        {{"dorrin"}, {"select-profile Nope"}, kExitBadInput, "no profile named 'Nope'"},
        {{"dorrin"}, {"switch-profile Desktop"}, kExitOk, ""},
        {{"dorrin"}, {"switch-profile Nope"}, kExitBadInput, "there is no profile"},
        {{"none"}, {"switch-profile Desktop"}, kExitNoDevice, ""},
        {{"dorrin"}, {"tray Desktop"}, kExitOk, ""},
        {{"dorrin"}, {"tray 99"}, kExitBadInput, "the menu has no profile '99'"},
        {{"none"}, {"tray 0"}, kExitNoDevice, ""},
        {{"none"}, {"notifications off"}, kExitOk, ""},
        {{"none"}, {"notifications maybe"}, kExitUsage, "notifications takes on or off, not 'maybe'"},
        {{"dorrin"}, {"show bogus"}, kExitUsage, "show block"},
        {{"dorrin"}, {"text x"}, kExitUsage, "text takes a text id"},
        {{"dorrin"}, {"keytext zz"}, kExitUsage, "keytext takes"},
        {{"dorrin"}, {"frobnicate"}, kExitUsage, "unknown step 'frobnicate'"},
        {{"none"},
         {"export-profiles", (dir / "out.cvkp").string()},
         kExitNoDevice,
         "--list classic or --list F"},
        {{"none"}, {"import-profiles", missing}, kExitFailed, missing.c_str()},
        {{"none"}, {"import-profiles", bad}, kExitBadInput, "nothing was changed"},
    };
    for (const Case& c : cases) {
        // Every case starts from the same options, --settings :memory: and --language EN, so the
        // expected English messages can match.
        std::vector<std::string> args{"--settings", ":memory:", "--language", "EN"};
        for (const std::string& d : c.devices) {
            args.push_back("--simulate");
            args.push_back(d);
        }
        args.insert(args.end(), c.steps.begin(), c.steps.end());
        const CliResult r = cli(args);
        // The trace names the first device and the last step, for example "dorrin answer maybe",
        // to tell cases apart; every case has at least one device and one step.
        SCOPED_TRACE(c.devices.front() + " " + c.steps.back());
        EXPECT_EQ(r.rc, c.code) << r.out << r.err;
        // An empty err always passes, since find of an empty string returns 0; those cases check
        // only the exit status.
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
}

TEST(CliExitCodes, KeepGoingRunsEveryStepAndKeepsTheFirstFailure)
{
    // Without a device, apply fails first and select-profile Nope after it, yet list still runs;
    // the exit status stays the first failure's, kExitNoDevice.
    const CliResult r = cli({"--settings", ":memory:", "--simulate", "none", "--keep-going", "apply",
                             "select-profile Nope", "list"});
    EXPECT_EQ(r.rc, kExitNoDevice);
    // "devices: 0" in the output proves the last step, list, still ran after the two failures.
    EXPECT_NE(r.out.find("devices: 0"), std::string::npos) << r.out;
}

TEST(CliNames, FunctionsAreListedAndAssignedByName)
{
    // Three spellings of assign occur: separate entries with the display name "Right Click", one
    // string naming pad and click, and one string with a lowercase name.
    const CliResult r =
        cli({"--settings", ":memory:", "--language", "EN", "--simulate", "dorrin", "list-functions", "2",
             "assign", "2", "Right Click", "assign pad click", "assign 4 paste", "apply", "show labels"});
    ASSERT_EQ(r.rc, 0) << r.err;
    // The listing's columns are as wide as its longest name.
    std::string squeezed;
    // Runs of spaces collapse into one so the expected lines hold whatever column width the
    // listing chose; tabs are kept, which is why "Paste\tCtrl+V" keeps its tab.
    for (char c : r.out)
        if (c != ' ' || !squeezed.ends_with(' '))
            squeezed += c;
    for (const char* line :
         {"button 2:\n click-select 30010 Click / Select\n", " right-click 30011 Right Click\n",
          " copy 20104 Copy (Ctrl+C) [x] (default)\n", "button 2: Right Click\n",
          "pad: Click / Select; Browse Back/Forward; Enable Edge Scroll (already)\n",
          "button 4: Paste\tCtrl+V\n", "apply: written and verified\n"})
        EXPECT_NE(squeezed.find(line), std::string::npos) << line << "\n" << r.out;
    // The name is English in every interface language.
    const CliResult se =
        cli({"--settings", ":memory:", "--language", "SE", "--simulate", "dorrin", "assign 2 right-click"});
    EXPECT_EQ(se.rc, 0) << se.err;
}

#ifndef _WIN32
// Help and the version need nothing of the desktop, and only they are on
// standard output.
TEST(CliTables, HelpAndVersionWithoutADisplay)
{
    TempDir dir("no-display");
    struct Case {
        const char* option;
        std::vector<std::string> lines;
    };
    // Only prefixes are checked for --version, so its version numbers and revision can change
    // without breaking the test; --help must include its exit status section and a step line.
    const Case cases[] = {
        {"--help", {"usage: cvkeys-cli", "\nExit status", "  list-functions [BUTTON]"}},
        {"--version", {"cvkeys-cli 0.", "(revision ", "\nhidapi 0.", "\nthe window: Qt 6."}},
    };
    for (const Case& c : cases) {
        const std::string out = (dir / "out").string(), err = (dir / "err").string();
        // env -u removes the variables through which the program could reach a display; the two
        // outputs go to separate files so standard error can be required empty.
        const std::string command = std::string("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ") +
                                    CVK_CLI_PATH + " " + c.option + " >" + out + " 2>" + err;
        // std::system gives 0 here only when the shell ran the command and the program exited with
        // status 0.
        EXPECT_EQ(std::system(command.c_str()), 0) << c.option;
        const std::string text = fileBytes(out);
        for (const std::string& line : c.lines)
            EXPECT_NE(text.find(line), std::string::npos) << c.option << ": " << line << "\n" << text;
        EXPECT_EQ(fileBytes(err), "") << c.option;
    }
}
#endif

}  // namespace
}  // namespace cvk
