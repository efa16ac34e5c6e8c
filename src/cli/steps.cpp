/*
 * Holds the tables that define the command line. kSteps lists each step's verb, argument text,
 * help, group, minimum and maximum argument counts (-1 for any number), whether it runs alone, its
 * completion kind and words, and its handler. kOptions gives each option its value text, help, the
 * steps it is for, completion, a hidden flag and a setter that returns "" or a problem.
 * parseCommandLine walks the arguments: it feeds options to their setters and turns the rest into
 * StepCalls, then enforces the run-alone and for-steps rules. The help text, the manual page lists
 * and the bash completion are all built from the same rows, so one new row shows up in every one
 * of them.
 */
#include "cli/steps.h"

#include <fmt/format.h>

#include <algorithm>
#include <sstream>
#include <stdexcept>

#include "app/exit_codes.h"
#include "sim/sim.h"
#include "texts/text_table.h"

namespace cvk {

namespace {

using G = StepGroup;
using C = Completion;

// clang-format off
const StepRow kSteps[] = {
    // The device and the window's buttons.
    {"list", "", "scan for devices and print what was found", G::Device, 0, 0, false, C::None, nullptr, steps::list},
    {"refresh", "", "read the configuration from the device again", G::Device, 0, 0, false, C::None, nullptr, steps::refresh},
    {"apply", "", "write the configuration into the device and verify it", G::Device, 0, 0, false, C::None, nullptr, steps::apply},
    {"ok", "", "apply, then close the window", G::Device, 0, 0, false, C::None, nullptr, steps::ok},
    {"cancel", "", "undo a previewed cursor speed, then close the window", G::Device, 0, 0, false, C::None, nullptr, steps::cancel},
    {"restore-defaults", "", "put the model's factory configuration into the working block", G::Device, 0, 0, false, C::None, nullptr, steps::restoreDefaults},
    {"answer", "yes|no|apply|discard|cancel", "the answer to the next question (apply, discard or cancel: closing with edits)", G::Device, 1, 1, false, C::Words, "yes no apply discard cancel", steps::answer},
    {"command", "C", "the window's command C, by number or name: new-profile, delete-profile, rename-profile, settings-view, or a function of the menu the last 'button' step opened", G::Device, 1, 1, false, C::Words, "new-profile delete-profile rename-profile settings-view", steps::command},
    {"slider", "ROW X", "drop the knob of slider ROW (0..3) at x = X", G::Device, 2, 2, false, C::Words, "0 1 2 3", steps::slider},
    {"spot", "decrease|increase", "click the sensitivity spot", G::Device, 1, 1, false, C::Words, "decrease increase", steps::spot},
    {"desktop-mouse", "", "print the desktop's mouse settings and where they come from: swapped buttons (the window's question) and wheel scroll lines", G::Device, 0, 0, false, C::None, nullptr, steps::desktopMouse},
    {"udev-rule", "", "print the udev rule that gives the logged-in user access", G::Device, 0, 0, false, C::None, nullptr, steps::udevRule},
    {"tick", "[N]", "let N (default 1) periods of 100 ms pass: status poll, fade, Apply button, and the scan after a device change", G::Device, 0, 1, false, C::None, nullptr, steps::tick},
    {"plug", "MODEL[:k=v,...]", "plug in a simulated device", G::Device, 1, 1, false, C::Models, nullptr, steps::plug},
    {"unplug", "MODEL|PID", "unplug the simulated device of this model, or with this product id (hex)", G::Device, 1, 1, false, C::Models, nullptr, steps::unplug},
    {"pump", "N hide|command C|unplug PID", "what the window receives at the N-th wait of the next transfers", G::Device, 2, 3, false, C::None, nullptr, steps::pump},
    // Button functions.
    {"list-functions", "[BUTTON]", "the functions each button (or BUTTON: pad or 1..9) can take on the attached model: name, number and menu text, the current one marked [x]", G::Functions, 0, 1, false, C::Words, "pad 1 2 3 4 5 6 7 8 9", steps::listFunctions},
    {"assign", "BUTTON FUNCTION", "give BUTTON (pad or 1..9) a function, by its name ('right-click'), its menu text ('Right Click') or its number; apply writes it", G::Functions, 2, 2, false, C::Words, "pad 1 2 3 4 5 6 7 8 9", steps::assign},
    {"button", "BUTTON [ctrl]", "open the menu of BUTTON (pad or 0..9), with Ctrl held, and print it", G::Functions, 1, 2, false, C::Words, "pad 1 2 3 4 5 6 7 8 9", steps::button},
    {"describe", "BUTTON", "the hover text of BUTTON", G::Functions, 1, 1, false, C::Words, "pad 1 2 3 4 5 6 7 8 9", steps::describe},
    {"hint", "C", "the hint shown for menu command C", G::Functions, 1, 1, false, C::None, nullptr, steps::hint},
    {"tip", "BUTTON", "the tip over BUTTON holding a snippet or the signature, as the window renders it (the program's tags kept, the rest escaped)", G::Functions, 1, 1, false, C::Words, "1 2 3 4 5 6 7 8 9", steps::tip},
    {"keyboard", "WORD|cancel", "the answer to the next keyboard dialog (key word, e.g. 0x0106)", G::Functions, 1, 1, false, C::Words, "cancel", steps::keyboard},
    {"signature", "TEXT|cancel", "the answer to the next signature dialog (\\n: a line break)", G::Functions, 1, 1, false, C::Words, "cancel", steps::signature},
    // Profiles.
    {"select-profile", "NAME", "select the profile in the profile list", G::Profiles, 1, 1, false, C::None, nullptr, steps::selectProfile},
    {"switch-profile", "NAME", "select the profile and write it into the device, as the notification-area menu does; when the window runs, the window does it", G::Profiles, 1, 1, false, C::None, nullptr, steps::switchProfile},
    {"profile-name", "NAME|cancel", "the answer to the next profile name dialog", G::Profiles, 1, 1, false, C::Words, "cancel", steps::profileName},
    {"notifications", "[on|off]", "print or change whether the window tells of events by desktop notifications (a profile applied from the notification-area menu, a failed write while the window is hidden, a low battery)", G::Profiles, 0, 1, false, C::Words, "on off", steps::notifications},
    {"tray", "N|NAME", "choose a profile of the notification-area menu, by name or place (from 0); it is written", G::Profiles, 1, 1, false, C::None, nullptr, steps::tray},
    {"export-profiles", "FILE [NAME...]", "write the profiles (all, or the NAMEs) of the attached model's list (or --list) to a profile file", G::Profiles, 1, -1, true, C::File, nullptr, steps::exportProfiles},
    {"import-profiles", "FILE", "check a profile file completely and add its profiles (--replace: also over profiles of the same names)", G::Profiles, 1, 1, true, C::File, nullptr, steps::importProfiles},
    // What the program holds and shows.
    {"show", "block|reference|state|store|profiles|tray|labels|layout|picture [N]", "print a part of what the program holds or shows; 'show picture N' with item N hovered (-1 nothing, 0..9 a button, 1000 the web site); 'show layout' says which keyboard layout names keys and where it comes from", G::Show, 1, 2, false, C::Words, "block reference state store profiles tray labels layout picture", steps::show},
    {"text", "ID", "print the interface text ID", G::Show, 1, 1, false, C::None, nullptr, steps::text},
    {"texts", "", "print every built-in English text as a language file (line N = text N), the start of a translation", G::Show, 0, 0, false, C::None, nullptr, steps::texts},
    {"keytext", "WORD", "the text of a key word under the layout", G::Show, 1, 1, false, C::None, nullptr, steps::keytext},
    {"strokes", "TEXT", "the key strokes of a signature text under the layout", G::Show, 1, 1, false, C::None, nullptr, steps::strokes},
    {"labels", "", "the three labels of every key of the layout", G::Show, 0, 0, false, C::None, nullptr, steps::labels},
    // Alone.
    {"firmware-update", "FILE.hex", "check the Intel HEX image completely, then erase, program and verify the device in bootloader mode (USB 03EB:2FFA) and start the new firmware", G::Firmware, 1, 1, true, C::HexFile, nullptr, steps::firmwareUpdate},
    {"deploy", "PROFILE", "set up one pad after the other with PROFILE: wait for a pad, read it, write PROFILE with verification, print a line (and append it to --log), wait until it is unplugged; until --count pads are done or Ctrl-C", G::Deploy, 1, 1, true, C::None, nullptr, steps::deploy},
};
// clang-format on

bool parsePositive(const std::string& text, int& value)
{
    // Base 10 only, so "0x10" fails because the parse stops at the 'x'. Leading spaces and a '+'
    // are accepted, and "0" or "-3" fail the sign check. On failure the target may already hold
    // the parsed number, but the caller ends parsing with the error anyway.
    try {
        size_t used = 0;
        value = std::stoi(text, &used, 10);
        return used == text.size() && value > 0;
    } catch (const std::exception&) {
        return false;
    }
}

// clang-format off
const OptionRow kOptions[] = {
    {"--simulate", "MODEL[:k=v,...]", "attach a simulated device instead of using real hardware; repeat for several devices; 'none' gives an empty bus", nullptr, C::Models, nullptr, false,
     [](CliOptions& o, const std::string& v) { o.simulate.push_back(v); return std::string(); }},
    {"--trace", "FILE", "write every simulated report exchange to FILE", nullptr, C::File, nullptr, false,
     [](CliOptions& o, const std::string& v) { o.trace = v; return std::string(); }},
    {"--settings", "PLACE", "keep settings and profiles here instead of the user's settings: an INI file, on Windows a registry key under HKEY_CURRENT_USER (HKCU\\...); ':memory:' keeps them in memory only", nullptr, C::File, nullptr, false,
     [](CliOptions& o, const std::string& v) { o.settings = v; return std::string(); }},
    {"--desktop-width", "PIXELS", "the desktop width the configuration rules see (default 1920)", nullptr, C::None, nullptr, false,
     [](CliOptions& o, const std::string& v) {
         // An empty string means accepted; any other string is the problem, which the caller
         // prints after the option name.
         return parsePositive(v, o.desktopWidth) ? std::string() : std::string("needs a positive number of pixels");
     }},
    {"--swapped-buttons", nullptr, "the system has primary and secondary buttons swapped", nullptr, C::None, nullptr, false,
     [](CliOptions& o, const std::string&) { o.swappedButtons = true; return std::string(); }},
    {"--no-hotplug-events", nullptr, "with --simulate: plugs and unplugs are not reported, as on a system without the udev daemon; the scan of the interfaces the program makes once a second notices them", nullptr, C::None, nullptr, false,
     [](CliOptions& o, const std::string&) { o.noHotplugEvents = true; return std::string(); }},
    {"--layout", "LAYOUT", "the keyboard layout for key names and signature strokes, such as us, se, de(nodeadkeys) (on Windows also a layout id such as 00000409); default: the one the session types with ('show layout' says which and why)", nullptr, C::Layouts, nullptr, false,
     [](CliOptions& o, const std::string& v) { o.layout = v; return std::string(); }},
    {"--language", "CODE", "use this interface language (Language.CODE) for this run", nullptr, C::None, nullptr, false,
     [](CliOptions& o, const std::string& v) {
         // The code is stored only after validLanguageCode accepts it.
         if (!validLanguageCode(v))
             return std::string("takes a code of one to eight letters, such as EN");
         o.language = v;
         return std::string();
     }},
    {"--language-dir", "DIR", "read Language.CODE from this folder only (default: the current directory, then the shipped translations)", nullptr, C::Folder, nullptr, false,
     [](CliOptions& o, const std::string& v) { o.languageDir = v; return std::string(); }},
    {"--simulate-bootloader", "[:k=v,...]", "update the firmware of a simulated device in bootloader mode (keys: absent, denied, busy-polls=N, poll-ms=N, bad-byte=ADDR, unplug-after=N, latency=MS, version=0xNN, real-time: the latency passes on the real clock)", "firmware-update", C::None, nullptr, false,
     [](CliOptions& o, const std::string& v) { o.simulateBootloader = true; o.bootloaderSetup = v; return std::string(); }},
    {"--list", "classic|F", "the profile list to export (default: the attached model's)", "export-profiles", C::Words, "classic F", false,
     [](CliOptions& o, const std::string& v) {
         // The match is exact and case-sensitive. listF is true only for "F", so "classic" leaves
         // it false.
         if (v != "classic" && v != "F")
             return std::string("takes classic or F");
         o.listF = v == "F";
         return std::string();
     }},
    {"--replace", nullptr, "import over profiles of the same names", "import-profiles", C::None, nullptr, false,
     [](CliOptions& o, const std::string&) { o.replace = true; return std::string(); }},
    {"--count", "N", "end after N pads", "deploy", C::None, nullptr, false,
     [](CliOptions& o, const std::string& v) {
         return parsePositive(v, o.count) ? std::string() : std::string("needs a positive number of devices");
     }},
    {"--log", "FILE.csv", "append a line for every pad to this CSV file", "deploy", C::File, nullptr, false,
     [](CliOptions& o, const std::string& v) { o.log = v; return std::string(); }},
    {"--pair", nullptr, "pair every pad to the wireless receiver attached (without it, a receiver makes deploy refuse)", "deploy", C::None, nullptr, false,
     [](CliOptions& o, const std::string&) { o.pair = true; return std::string(); }},
    {"--simulate-plug", "MS:MODEL[:k=v,...]", "plug a simulated pad at virtual time MS", "deploy", C::None, nullptr, false,
     [](CliOptions& o, const std::string& v) {
         try {
             // The second argument tells a plug (true) from an unplug (false). A bad step is
             // reported with the value the user gave in front of the parser's message.
             o.plugSteps.push_back(sim::parsePlugStep(v, true));
         } catch (const std::invalid_argument& e) {
             return fmt::format("{}: {}", v, e.what());
         }
         return std::string();
     }},
    {"--simulate-unplug", "MS:PID", "pull the simulated pad with this product id at virtual time MS", "deploy", C::None, nullptr, false,
     [](CliOptions& o, const std::string& v) {
         try {
             // Plug and unplug steps share one list, in the order the options were given.
             o.plugSteps.push_back(sim::parsePlugStep(v, false));
         } catch (const std::invalid_argument& e) {
             return fmt::format("{}: {}", v, e.what());
         }
         return std::string();
     }},
    {"--keep-going", nullptr, "run every step even after one failed; the exit status is the first failure's", nullptr, C::None, nullptr, false,
     [](CliOptions& o, const std::string&) { o.keepGoing = true; return std::string(); }},
    {"--help", nullptr, "print this help and exit", nullptr, C::None, nullptr, false,
     [](CliOptions& o, const std::string&) { o.help = true; return std::string(); }},
    {"--version", nullptr, "print the version, the source revision and the libraries' versions, and exit", nullptr, C::None, nullptr, false,
     [](CliOptions& o, const std::string&) { o.version = true; return std::string(); }},
    {"--print-completion", nullptr, "print the bash completion", nullptr, C::None, nullptr, true,
     [](CliOptions& o, const std::string&) { o.print = "completion"; return std::string(); }},
    {"--print-manual-steps", nullptr, "print the manual page's lists of steps, options and exit codes", nullptr, C::None, nullptr, true,
     [](CliOptions& o, const std::string&) { o.print = "manual"; return std::string(); }},
};
// clang-format on

const OptionRow* findOption(const std::string& name)
{
    // Exact-name linear search. A name with a value still attached, such as "--count=3", must be
    // cut before it gets here or it is not found.
    for (const OptionRow& o : kOptions)
        if (name == o.name)
            return &o;
    return nullptr;
}

std::vector<std::string> words(const std::string& text)
{
    // Splits on any run of whitespace, so leading, trailing and doubled spaces produce no empty
    // words.
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

bool listed(const char* list, const std::string& word)
{
    // A row with no list, such as an option meant for every step, matches nothing.
    if (!list)
        return false;
    const std::vector<std::string> all = words(list);
    // The list may name several steps separated by spaces; only whole words match, so "deploy"
    // does not match "deploy-x".
    return std::find(all.begin(), all.end(), word) != all.end();
}

std::string arityProblem(const StepRow& s)
{
    // For example, slider with "ROW X" gives "usage: slider ROW X", and a step with no arguments
    // gives "usage: list" with no trailing space.
    return fmt::format("usage: {}{}{}", s.verb, *s.arguments ? " " : "", s.arguments);
}

}  // namespace

// Spans over the static tables, valid for the whole program.
std::span<const StepRow> stepTable() { return kSteps; }
std::span<const OptionRow> optionTable() { return kOptions; }

const StepRow* findStep(const std::string& verb)
{
    // Exact-verb linear search; an unknown verb gives nullptr.
    for (const StepRow& s : kSteps)
        if (verb == s.verb)
            return &s;
    return nullptr;
}

std::optional<StepCall> parseStep(const std::string& text, std::string& error)
{
    // The verb is the first whitespace-separated word. Empty text yields an empty verb and the
    // message "unknown step ''".
    std::istringstream in(text);
    std::string verb;
    in >> verb;
    const StepRow* row = findStep(verb);
    if (!row) {
        // The message quotes the whole step text, not just its verb.
        error = fmt::format("unknown step '{}'", text);
        return std::nullopt;
    }
    // The original text is kept on the call for later messages.
    StepCall call{row, {}, text};
    // The last argument takes the rest of the text, spaces and all.
    const int max = row->maxArguments < 0 ? 1 << 20 : row->maxArguments;
    for (int n = 0; n < max; ++n) {
        in >> std::ws;
        // Nothing but whitespace is left, so there are no more arguments.
        if (in.eof())
            break;
        std::string argument;
        // getline keeps the interior spaces and any trailing ones: "hint C  " gives the argument
        // "C  ".
        if (n + 1 == max)
            std::getline(in, argument);
        else
            in >> argument;
        call.arguments.push_back(argument);
    }
    in >> std::ws;
    // Because the last allowed argument swallows the rest of the text, leftover text can remain
    // only for steps that take no arguments. "list x" fails here, while "tick 1 2" gives tick the
    // single argument "1 2".
    if (static_cast<int>(call.arguments.size()) < row->minArguments || !in.eof()) {
        error = arityProblem(*row);
        return std::nullopt;
    }
    return call;
}

ParsedCommandLine parseCommandLine(const std::vector<std::string>& args)
{
    ParsedCommandLine parsed;
    CliOptions& o = parsed.options;
    // The returned copy keeps the options set so far but has no steps, and the message is in
    // error.
    auto fail = [&parsed](std::string message) {
        parsed.error = std::move(message);
        parsed.steps.clear();
        return parsed;
    };
    std::vector<const OptionRow*> given;
    const StepCall* alone = nullptr;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // "-h" returns at once, and the arguments after it are not looked at.
        if (a == "-h")
            return o.help = true, parsed;
        // Every argument that starts with "--" is an option; anything else is read as a step.
        if (a.starts_with("--")) {
            std::string name = a;
            std::optional<std::string> value;
            // "--simulate-bootloader:k=v" carries its value after a colon;
            // any option may be written "--name=value".
            if (a.starts_with("--simulate-bootloader")) {
                // "--simulate-bootloader" alone gives an empty value, and
                // "--simulate-bootloader:absent" gives "absent". "--simulate-bootloader=x" is an
                // unknown option, because its next character is not ':'.
                name = "--simulate-bootloader";
                if (a.size() > name.size() && a[name.size()] != ':')
                    return fail(fmt::format("unknown option '{}'", a));
                // This option's value text starts with '[', so it is never filled from the next
                // argument: the value is always set here.
                value = a.size() > name.size() ? a.substr(name.size() + 1) : std::string();
            } else if (const size_t eq = a.find('='); eq != std::string::npos) {
                // The split is at the first '=': "--count=3" gives "--count" and "3", and
                // "--settings=a=b" gives the value "a=b".
                name = a.substr(0, eq);
                value = a.substr(eq + 1);
            }
            const OptionRow* row = findOption(name);
            if (!row)
                return fail(fmt::format("unknown option '{}'", a));
            if (row->value && !value) {
                // A missing value at the end of the arguments names the value text the option
                // expects.
                if (i + 1 >= args.size())
                    return fail(fmt::format("{} needs a value ({})", name, row->value));
                // The next argument is taken as it is, even when it starts with "--": "--trace
                // --keep-going" writes the trace to a file named "--keep-going".
                value = args[++i];
            } else if (!row->value && value) {
                // A flag written with a value, such as "--pair=yes", is rejected.
                return fail(fmt::format("{} takes no value", name));
            }
            // Flags pass "" to their setters. A repeated option calls its setter again: --simulate
            // appends to its list, while most setters overwrite.
            const std::string problem = row->set(o, value.value_or(std::string()));
            if (!problem.empty())
                return fail(fmt::format("{} {}", name, problem));
            // Every option row given is recorded, in order and with repeats, for the for-steps
            // check after the loop.
            given.push_back(row);
            continue;
        }
        std::string error;
        // A step argument is split into words only to find its verb.
        const std::vector<std::string> w = words(a);
        const StepRow* row = w.empty() ? nullptr : findStep(w.front());
        std::optional<StepCall> call;
        // The split form applies only when the argument is exactly the verb and the step takes
        // arguments. "assign" followed by "2" and "Right Click" gives the same call as "assign 2
        // Right Click".
        if (row && w.size() == 1 && a == row->verb && row->maxArguments != 0) {
            // The verb alone: its arguments follow as arguments of their own
            // (`assign 2 "Right Click"`). The required ones are taken as they
            // come; an optional one only when it is no option or step.
            call = StepCall{row, {}, a};
            // A step with any number of arguments is bounded here by the number of remaining
            // command-line arguments.
            const size_t max = row->maxArguments < 0 ? args.size() : static_cast<size_t>(row->maxArguments);
            while (call->arguments.size() < max && i + 1 < args.size()) {
                const std::string& next = args[i + 1];
                // Required arguments are taken whatever they look like. An optional one stops at
                // an option, and, for a step that does not run alone, at an argument whose first
                // word is a verb: "tick list" leaves tick with no N and runs list next. For an
                // alone step, "export-profiles out.txt list" takes "list" as a profile name.
                const bool required = static_cast<int>(call->arguments.size()) < row->minArguments;
                if (!required &&
                    (next.starts_with("--") ||
                     (!row->alone && findStep(words(next).empty() ? std::string() : words(next).front()))))
                    break;
                call->arguments.push_back(next);
                // The text is rebuilt with single spaces, for use in messages.
                call->text += " " + next;
                ++i;
            }
            // Too few arguments, for example "assign 2" at the end of the line, gives "assign
            // needs BUTTON FUNCTION".
            if (static_cast<int>(call->arguments.size()) < row->minArguments)
                return fail(fmt::format("{} needs {}", row->verb, row->arguments));
        } else {
            // Everything else goes through parseStep: a whole step quoted as one argument, a verb
            // with no arguments, or an unknown word.
            call = parseStep(a, error);
            if (!call)
                return fail(error);
        }
        // Nothing may follow an alone step, so such a step is always the only one in the run.
        if (alone)
            return fail(fmt::format("{} runs alone; '{}' cannot follow it", alone->row->verb, call->text));
        // An alone step after other steps is rejected; the message names the first step given.
        if (call->row->alone && !parsed.steps.empty())
            return fail(fmt::format("{} runs alone; '{}' cannot come before it", call->row->verb,
                                    parsed.steps.front().text));
        parsed.steps.push_back(std::move(*call));
        // No step is ever pushed after this one, because the check above fails first. The pointer
        // into steps therefore stays valid.
        if (parsed.steps.back().row->alone)
            alone = &parsed.steps.back();
    }
    // An option meant for one step is an error without it: a script that
    // says --count surely meant a deploy.
    for (const OptionRow* row : given) {
        // Options tied to steps must match the alone step. "--count 3 list" fails with "--count is
        // for deploy", while "--replace import-profiles f" passes. Options with no steps named
        // always pass.
        if (!row->forSteps || (alone && listed(row->forSteps, alone->row->verb)))
            continue;
        return fail(fmt::format("{} is for {}", row->name, row->forSteps));
    }
    if (alone && alone->row->verb == std::string("import-profiles") && o.listF)
        return fail("import-profiles takes the list the file names; --list is for export-profiles");
    // A run with no steps is allowed only for help, version or one of the print options.
    if (parsed.steps.empty() && !o.help && !o.version && o.print.empty())
        return fail("no step given");
    return parsed;
}

namespace {

// Wraps `text` to `width` columns, every line after the first indented by
// `indent` spaces.
std::string wrapped(const std::string& text, size_t indent, size_t width, size_t firstColumn)
{
    // column is the current line's length in characters, counted from firstColumn where the text
    // begins.
    std::string out;
    size_t column = firstColumn;
    for (const std::string& w : words(text)) {
        // A word moves to a new line when it would pass width and the line already holds text
        // beyond the indent. With indent 30 and width 100, a 5-letter word at column 97 would
        // reach 103, so it starts a new line at column 30. A single word longer than the line is
        // never split.
        if (column > indent && column + 1 + w.size() > width) {
            out += "\n" + std::string(indent, ' ');
            column = indent;
        } else if (column > firstColumn || (column > indent && !out.empty())) {
            out += ' ';
            ++column;
        }
        out += w;
        column += w.size();
    }
    // The result always ends in a newline, even for empty text.
    return out + "\n";
}

std::string item(const std::string& head, const std::string& help, size_t indent)
{
    // The head is indented by two spaces. When it leaves fewer than two spaces before the indent
    // column, the help starts on the next line. With indent 30, "  --simulate MODEL[:k=v,...]" is
    // 28 characters and is padded to column 30, while "  --simulate-bootloader[:k=v,...]" is 33
    // and pushes its help to the next line.
    std::string line = "  " + head;
    if (line.size() + 2 > indent)
        line += "\n" + std::string(indent, ' ');
    else
        line += std::string(indent - line.size(), ' ');
    return line + wrapped(help, indent, 100, indent);
}

std::string optionHead(const OptionRow& o)
{
    // A flag shows its name only. A value text starting with '[' is joined without a space, as in
    // "--simulate-bootloader[:k=v,...]".
    if (!o.value)
        return o.name;
    return std::string(o.name) + (o.value[0] == '[' ? "" : " ") + o.value;
}

std::string stepHead(const StepRow& s)
{
    // For example "tick [N]", or just "list" for a step with no arguments.
    return std::string(s.verb) + (*s.arguments ? " " : "") + s.arguments;
}

const char* groupTitle(StepGroup g)
{
    switch (g) {
    case StepGroup::Device: return "The device and the window's buttons";
    case StepGroup::Functions: return "Button functions";
    case StepGroup::Profiles: return "Profiles";
    case StepGroup::Show: return "What the program holds and shows";
    case StepGroup::Firmware: return "Firmware";
    case StepGroup::Deploy: return "Setting up many pads";
    }
    // Reached only for a value outside the listed groups.
    return "";
}

// Sets the order of the group sections in both the help and the manual; a step whose group is
// missing here would be printed in neither.
constexpr StepGroup kGroups[] = {StepGroup::Device, StepGroup::Functions, StepGroup::Profiles,
                                 StepGroup::Show,   StepGroup::Firmware,  StepGroup::Deploy};

// Troff text: a leading dot or quote would be a request, a backslash an escape.
std::string roff(const std::string& text)
{
    std::string out;
    for (char c : text) {
        // A backslash becomes \e, which troff prints as a backslash.
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    // \& is a zero-width character, so the line no longer begins with the dot or quote.
    if (!out.empty() && (out[0] == '.' || out[0] == '\''))
        out = "\\&" + out;
    return out;
}

}  // namespace

std::string cliUsage()
{
    // The simulated model names joined by ", ", for the help's Models line.
    std::string models;
    for (const std::string& n : sim::simModelNames())
        models += (models.empty() ? "" : ", ") + n;
    std::string out =
        "usage: cvkeys-cli [OPTION]... STEP...\n"
        "       cvkeys-cli [OPTION]... firmware-update|deploy|export-profiles|import-profiles ARGUMENT...\n"
        "\n"
        "Each step is one argument (quote steps with spaces: 'button 2'), or its words as arguments of "
        "their\n"
        "own (assign 2 \"Right Click\"). firmware-update, deploy, export-profiles and import-profiles run\n"
        "alone. Results go to standard output, notes and errors to standard error.\n"
        "\nOptions:\n";
    // Hidden options are left out. An option meant for certain steps gets them appended in
    // parentheses, such as " (deploy)".
    for (const OptionRow& o : kOptions)
        if (!o.hidden)
            out += item(optionHead(o),
                        std::string(o.help) + (o.forSteps ? fmt::format(" ({})", o.forSteps) : ""), 30);
    out += "  Models: " + models + "\n";
    // Steps appear by group in kGroups order, and within a group in table order.
    for (StepGroup g : kGroups) {
        out += fmt::format("\n{}:\n", groupTitle(g));
        for (const StepRow& s : kSteps)
            if (s.group == g)
                out += item(stepHead(s), s.help, 30);
    }
    out +=
        "\nfirmware-update exits with the update's code: 0 success, 54 no programming backend, 56 the file\n"
        "was refused before anything was erased, 59 stopped (SIGTERM or Ctrl-C: before the erase at once,\n"
        "after it between two programming blocks), 60 another update runs, else the bootloader's error.\n"
        "\nExit status of the other steps (the first step that fails ends the run):\n";
    // Exit codes are listed with their help at column 8.
    for (const ExitCodeMeaning& e : kExitCodeMeanings)
        out += item(std::to_string(e.code), e.meaning, 8);
    return out;
}

std::string manualStepList()
{
    std::string out;
    for (StepGroup g : kGroups) {
        out += fmt::format(".SS {}\n", groupTitle(g));
        for (const StepRow& s : kSteps) {
            if (s.group != g)
                continue;
            // .TP opens a tagged paragraph, and .BI sets the verb in bold and its arguments in
            // italic. The space inside the first quoted word keeps the two apart.
            if (*s.arguments)
                out += fmt::format(".TP\n.BI \"{} \" \"{}\"", roff(s.verb), roff(s.arguments));
            else
                out += fmt::format(".TP\n.B {}", roff(s.verb));
            // The help gets a capital first letter and a full stop, so "scan for devices and print
            // what was found" becomes "Scan for devices and print what was found.".
            out += "\n" + roff(std::string(1, static_cast<char>(std::toupper(s.help[0]))) + (s.help + 1)) +
                   ".\n";
        }
    }
    out +=
        ".SH EXIT STATUS\nThe first step that fails ends the run (unless\n.BR \\-\\-keep\\-going )\nwith its "
        "code:\n";
    for (const ExitCodeMeaning& e : kExitCodeMeanings)
        out += fmt::format(".TP\n.B {}\n{}{}.\n", e.code, static_cast<char>(std::toupper(e.meaning[0])),
                           roff(e.meaning + 1));
    out +=
        ".PP\n.B deploy\nexits with the highest that applies of 0, 3, 4 and 5; a line of the log that could "
        "not "
        "be written makes it at least 1.\n"
        ".PP\n.B firmware\\-update\nexits with the update's code: 54 no programming backend, 56 the file "
        "was refused before anything was erased, 59 stopped by SIGTERM or Ctrl\\-C, 60 another update "
        "runs, 20 no device in bootloader mode, 21 permission denied, 28 the flash not blank, 29 verify "
        "failed.\n";
    return out;
}

std::string manualOptionList()
{
    std::string out;
    // The plain names of the options shown in the help, one per line.
    for (const OptionRow& o : kOptions)
        if (!o.hidden)
            out += o.name + std::string("\n");
    return out;
}

std::string bashCompletion()
{
    // "none" comes first because --simulate accepts it as well as the model names.
    std::string models = "none";
    for (const std::string& n : sim::simModelNames())
        models += " " + n;
    std::string out =
        "# bash completion for cvkeys-cli; made by cvkeys-cli --print-completion\n"
        "_cvkeys_cli()\n{\n"
        "    local cur prev\n"
        "    cur=${COMP_WORDS[COMP_CWORD]}\n"
        "    prev=${COMP_WORDS[COMP_CWORD-1]}\n"
        "    case $prev in\n";
    // Writes one case branch for the word before the cursor. Every branch ends with return, so a
    // Completion::None branch offers nothing rather than falling back to the verb list.
    auto arm = [&out, &models](const std::string& names, Completion c, const char* list) {
        out += "        " + names + ")\n";
        switch (c) {
        case Completion::File: out += "            COMPREPLY=($(compgen -f -- \"$cur\"))\n"; break;
        case Completion::HexFile:
            out +=
                "            COMPREPLY=($(compgen -f -X '!*.[hH][eE][xX]' -- \"$cur\") $(compgen -d -- "
                "\"$cur\"))\n";
            break;
        case Completion::Folder: out += "            COMPREPLY=($(compgen -d -- \"$cur\"))\n"; break;
        case Completion::Models:
            out += "            COMPREPLY=($(compgen -W \"" + models + "\" -- \"$cur\"))\n";
            break;
        case Completion::Layouts:
            // Offers the file names in the xkb symbols folder as layouts, or nothing when that
            // folder does not exist.
            out +=
                "            local layouts=/usr/share/X11/xkb/symbols\n"
                "            [[ -d $layouts ]] && COMPREPLY=($(compgen -W \"$(ls \"$layouts\" 2>/dev/null)\" "
                "-- "
                "\"$cur\"))\n";
            break;
        case Completion::Words:
            out += std::string("            COMPREPLY=($(compgen -W \"") + list + "\" -- \"$cur\"))\n";
            break;
        case Completion::None: break;
        }
        out += "            return ;;\n";
    };
    // Only options whose value is a separate word get a branch. Flags and --simulate-bootloader,
    // whose value is joined after a colon, get none.
    for (const OptionRow& o : kOptions)
        if (o.value && o.value[0] != '[')
            arm(o.name, o.completion, o.words);
    // Steps with arguments get a branch keyed by their verb, so only the word directly after the
    // verb is completed.
    for (const StepRow& s : kSteps)
        if (s.maxArguments != 0)
            arm(s.verb, s.completion, s.words);
    // A word starting with '-' completes to the option names that the help shows.
    out += "    esac\n    if [[ $cur == -* ]]; then\n        COMPREPLY=($(compgen -W \"";
    std::string names;
    for (const OptionRow& o : kOptions)
        if (!o.hidden)
            names += (names.empty() ? "" : " ") + std::string(o.name);
    out += names + "\" -- \"$cur\"))\n        return\n    fi\n";
    std::string verbs;
    // Any other word completes to every step verb.
    for (const StepRow& s : kSteps)
        verbs += (verbs.empty() ? "" : " ") + std::string(s.verb);
    out += "    COMPREPLY=($(compgen -W \"" + verbs +
           "\" -- \"$cur\"))\n}\ncomplete -F _cvkeys_cli cvkeys-cli\n";
    return out;
}

}  // namespace cvk
