/*
 * Parses the command line and drives the same controller the window uses, either in one exclusive
 * mode (deploy, profile export or import, firmware update) or as a list of steps run in order.
 * CliSession gathers options in run, then builds the clock, the HID bus, the settings store and
 * the controller lazily, on the first step that needs them. runStep sends each step to a smaller
 * handler that prints what the window would show. Commands the controller posts are drained after
 * every step and every timer tick, so their effects land before the next step runs. Signal
 * handlers are installed only by deploy and by the firmware update.
 */
#include "cli/cli.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fmt/chrono.h>
#include <fmt/format.h>
#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "app/corvane_app.h"
#include "app/deploy.h"
#include "app/main_controller.h"
#include "app/picture_area.h"
#include "cli/cli_view.h"
#include "cli/os_backends.h"
#include "cli/udev_rule.h"
#include "config/catalogue.h"
#include "config/descriptions.h"
#include "config/pointer_settings.h"
#include "device/live_edits.h"
#include "device/model_views.h"
#include "device/models.h"
#include "keys/key_names.h"
#include "keys/key_table.h"
#include "keys/keyboard_model.h"
#include "keys/strokes.h"
#include "platform/memory_settings_store.h"
#include "platform/regular_file.h"
#include "profiles/profile_file.h"
#include "profiles/profile_store.h"
#include "service/firmware_service.h"
#include "sim/bootloader.h"
#include "sim/plug_plan.h"
#include "sim/sim.h"
#include "texts/html_text.h"
#include "texts/text_ids.h"
#include "texts/text_table.h"
#include "texts/texts.h"

namespace cvk {

// Returns the generated rule constant unchanged, so printing it needs no device, no settings and
// no controller.
std::string udevRuleText() { return generated::kUdevRule; }

std::string cliUsage()
{
    // The simulator's model names are joined with ", " for the usage text; the first name gets no
    // separator because models is still empty when it is added.
    std::string models;
    for (const std::string& n : sim::simModelNames())
        models += (models.empty() ? "" : ", ") + n;
    return "usage: cvkeys-cli [OPTION]... STEP...\n"
           "       cvkeys-cli [--simulate-bootloader[:k=v,...]] [--trace FILE] firmware-update FILE.hex\n"
           "       cvkeys-cli [--count N] [--log FILE.csv] [--pair] deploy PROFILE\n"
           "       cvkeys-cli [--list classic|F] export-profiles FILE [NAME...]\n"
           "       cvkeys-cli import-profiles FILE [--replace]\n"
           "\n"
           "Options:\n"
           "  --simulate MODEL[:k=v,...]  attach a simulated device instead of using real hardware;\n"
           "                              repeat for several devices; 'none' gives an empty bus.\n"
           "                              Models: " +
           models +
           "\n"
           "  --trace FILE                write every simulated report exchange to FILE\n" +
           os::settingsOptionHelp() +
           "  --desktop-width PIXELS      the desktop width the configuration rules see (default 1920)\n"
           "  --swapped-buttons           the system has primary and secondary buttons swapped\n"
           "  --no-hotplug-events         with --simulate: plugs and unplugs are not reported, as on a\n"
           "                              system without the udev daemon; the scan of the interfaces\n"
           "                              the program makes once a second notices them\n" +
           os::layoutOptionHelp() +
           "  --language CODE             use this interface language (Language.CODE) for this run\n"
           "  --language-dir DIR          read Language.CODE from this folder only (default: the\n"
           "                              current directory, then the shipped translations)\n"
           "  --simulate-bootloader[:k=v,...]\n"
           "                              update the firmware of a simulated device in bootloader mode\n"
           "                              (keys: absent, denied, busy-polls=N, poll-ms=N, bad-byte=ADDR,\n"
           "                              unplug-after=N, latency=MS, version=0xNN, real-time: the\n"
           "                              latency passes on the real clock)\n"
           "\n"
           "deploy PROFILE sets up one pad after the other: it waits for a pad, reads it, writes\n"
           "PROFILE with verification, prints a line (and appends it to --log), and goes on with the\n"
           "next pad plugged in until --count pads are done or Ctrl-C. Every pad is set up, refused\n"
           "(two at once, no such profile, a receiver) or failed; the last line counts each. A\n"
           "wireless receiver plugged in stops deploy unless --pair asks to pair every pad to it.\n"
           "Exit status: 0 every pad set up, 3 no pad came or the run stopped before --count,\n"
           "4 a pad or the run was refused, 5 a write failed or could not be verified; the highest\n"
           "wins. --simulate-plug MS:MODEL[:k=v,...] and --simulate-unplug MS:PID plug and pull\n"
           "simulated pads at virtual times.\n"
           "export-profiles FILE writes the profiles (all, or the NAMEs) of the attached model's list\n"
           "(or --list) to a profile file; import-profiles FILE checks one completely and adds its\n"
           "profiles (--replace: also over profiles of the same names).\n"
           "\n"
           "firmware-update FILE.hex checks the Intel HEX image completely, then erases, programs and\n"
           "verifies the device in bootloader mode (USB 03EB:2FFA) and starts the new firmware. It\n"
           "prints the steps as the update window lists them and exits with the update's code\n"
           "(0 success, 54 no programming backend, 56 the file was refused before anything was erased,\n"
           "59 stopped). SIGTERM or Ctrl-C stops it at a safe point: before the erase at once, after\n"
           "it between two programming blocks; once programming is done it finishes. Only a regular\n"
           "file of at most 256 KiB is read.\n"
           "\n"
           "Steps (each one argument; quote steps with spaces):\n"
           "  list                  scan for devices and print what was found\n"
           "  desktop-mouse         print the desktop's mouse settings and where they come from:\n"
           "                        swapped buttons (the window's question) and wheel scroll lines\n"
           "  udev-rule             print the udev rule that gives the logged-in user access\n"
           "  refresh               read the configuration from the device again\n"
           "  apply                 write the configuration into the device and verify it\n"
           "  ok                    apply, then close the window\n"
           "  cancel                undo a previewed cursor speed, then close the window\n"
           "  restore-defaults      put the model's factory configuration into the working block\n"
           "  answer yes|no         the answer to the next question\n"
           "  pump N hide|command C|unplug PID\n"
           "                        what the window receives at the N-th wait of the next transfers\n"
           "  show block|reference|state|store|profiles|tray|labels|layout|picture [N]\n"
           "  select-profile NAME   select the profile in the profile list\n"
           "  profile-name NAME|cancel\n"
           "                        the answer to the next profile name dialog\n"
           "  command C             the window's command C (1030 New, 1031 Delete, 1032 Rename\n"
           "                        Profile, ...)\n"
           "  tray N                choose the N-th profile (from 0) of the notification-area menu\n"
           "  text ID               print the interface text ID\n"
           "  texts                 print every built-in English text as a language file (line N =\n"
           "                        text N), the start of a translation\n"
           "  button N [ctrl]       open the menu of button N (0 = the pad), with Ctrl held, and print it\n"
           "  describe N            the hover text of button N (0 = the pad)\n"
           "  show labels           the caption of every button\n"
           "  show layout           the keyboard layout key names and signatures follow, and where it\n"
           "                        comes from: --layout, the X server or Wayland compositor (with\n"
           "                        the group in use), GNOME's or KDE's input sources, or a file\n"
           "  show picture [N]      what the window's picture area shows: the picture, each label's\n"
           "                        place, alignment and colour, the slider rows, and the status band\n"
           "                        with item N hovered (-1 nothing, 0..9 a button, 1000 the web site)\n"
           "  hint C                the hint shown for menu command C\n"
           "  tip N                 the tip over button N holding a snippet or the signature, as the\n"
           "                        window renders it (the program's tags kept, the rest escaped)\n"
           "  slider ROW X          drop the knob of slider ROW (0..3) at x = X\n"
           "  spot decrease|increase\n"
           "                        click the sensitivity spot\n"
           "  keyboard WORD|cancel  the answer to the next keyboard dialog (key word, e.g. 0x0106)\n"
           "  signature TEXT|cancel the answer to the next signature dialog\n"
           "  keytext WORD          the text of a key word under the layout\n"
           "  strokes TEXT          the key strokes of a signature text under the layout\n"
           "  labels                the three labels of every key of the layout\n"
           "  tick [N]              let N (default 1) periods of 100 ms pass: status poll, fade,\n"
           "                        Apply button, and the scan after a device change\n"
           "  plug MODEL[:k=v,...]  plug in a simulated device\n"
           "  unplug PID            unplug the simulated device with this product id (hex)\n";
}

namespace {

// Prints length bytes as rows of 16, each led by the row's starting offset in decimal padded to
// three places. For length 20 that gives "  0:" with 16 bytes, then " 16:" with the last 4. A
// length of zero or less prints nothing.
std::string hexLines(const uint8_t* data, int length)
{
    std::string text;
    for (int row = 0; row < length; row += 16) {
        text += fmt::format("{:3}:", row);
        for (int i = row; i < row + 16 && i < length; ++i)
            text += fmt::format(" {:02X}", data[i]);
        text += "\n";
    }
    return text;
}

// "\n" in a step's text stands for a line break (CR LF, as the edit field gives it).
std::string unescape(const std::string& text)
{
    // Only a backslash directly followed by n is replaced: "a\nb" becomes a, CR, LF, b. A lone
    // backslash at the end, or one before any other character, is copied as it is.
    std::string result;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            result += "\r\n";
            ++i;
        } else {
            result += text[i];
        }
    }
    return result;
}

// Line breaks of a one-line listing shown as \r and \n.
std::string escaped(const std::string& text)
{
    // The reverse direction for printing: each CR and LF becomes the two characters \r or \n, so a
    // multi-line caption or tip stays on one output line.
    std::string result;
    for (char c : text)
        result += c == '\r' ? "\\r" : c == '\n' ? "\\n" : std::string(1, c);
    return result;
}

// Base 0 lets std::stoi read "0x0106" as hex, "010" as octal and "42" as decimal. The text must be
// used up completely, so "12abc" fails. An empty or non-numeric text throws and yields false, and
// so does one that overflows int. On failure value may already hold a partial result, so callers
// keep their own default only when parsing succeeds.
bool parseInt(const std::string& text, int& value)
{
    try {
        size_t used = 0;
        value = std::stoi(text, &used, 0);
        return used == text.size();
    } catch (const std::exception&) {
        return false;
    }
}

// A regular file of at most limit bytes, opened without waiting: a FIFO or
// a device named on the command line must not hold the tool.
bool readWholeFile(const std::string& path, std::size_t limit, std::string& text, std::string& error)
{
    // Any status other than Ok becomes a message that names the path and the reason, and the
    // caller prints it after its own prefix. text is only changed on success.
    FileRead read = readRegularFile(path, limit);
    if (read.status != FileReadStatus::Ok) {
        error = path + " " + fileReadProblem(read, limit);
        return false;
    }
    text = std::move(read.bytes);
    return true;
}

bool writeWholeFile(const std::string& path, const std::string& text, std::string& error)
{
    // The backend reports failure as a non-empty message, so an empty string is the only success
    // signal here.
    error = os::replaceFileContents(path, text);
    return error.empty();
}

std::string csvField(const std::string& text)
{
    // Fields without a comma, double quote, CR or LF pass through untouched. Any other field is
    // wrapped in quotes with inner quotes doubled: model "x,y" becomes "\"x,y\"", and a"b becomes
    // "\"a\"\"b\"". That way one record always stays one CSV row.
    if (text.find_first_of(",\"\n\r") == std::string::npos)
        return text;
    std::string out = "\"";
    for (char c : text)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

std::string localTimeText()
{
    // If the local time cannot be formatted, the raw seconds since the epoch are printed, so a
    // deploy line still gets a time stamp.
    const std::time_t now = std::time(nullptr);
    try {
        return fmt::format("{:%Y-%m-%d %H:%M:%S}", fmt::localtime(now));
    } catch (const fmt::format_error&) {
        return std::to_string(now);
    }
}

volatile std::sig_atomic_t& stopRequestedFlag()
{
    // A function-local static of type volatile sig_atomic_t, so the Ctrl-C handler can set it and
    // the deploy loop can poll it without any other synchronisation.
    static volatile std::sig_atomic_t flag = 0;
    return flag;
}

// Ctrl-C ends a deploy run between devices' steps instead of killing it
// half-way through a write.
void installInterruptHandler()
{
    // The captureless lambda converts to the plain function pointer std::signal takes. The handler
    // does nothing but set the flag; the deploy loop reads it in its stop check.
    std::signal(SIGINT, [](int) { stopRequestedFlag() = 1; });
}

// The simulated bus's interfaces by path: a replugged device gets new paths,
// as the system gives its nodes a new device.
std::vector<std::string> simInterfaceListing(sim::SimBus& bus)
{
    // Only the paths are compared by the scanning monitor, so a device that was unplugged and
    // plugged back in shows up as a change because its paths are new.
    std::vector<std::string> paths;
    for (const HidInterfaceInfo& e : bus.enumerate())
        paths.push_back(e.path);
    return paths;
}

// Carries out what a monitor does when drained, but reports none of it.
class Unreported final : public IHotplugMonitor {
public:
    // Takes ownership of the wrapped monitor, so the plug plan it wraps lives exactly as long as
    // this object.
    explicit Unreported(std::unique_ptr<IHotplugMonitor> inner) : inner_(std::move(inner)) {}
    // Returns -1: there is no descriptor to wait on, and the owner has to poll it.
    int fd() const override { return -1; }
    std::vector<HotplugEvent> drain() override
    {
        // The inner monitor still does its work here, such as a plug plan carrying out due plugs,
        // but its events are dropped, so only a scan of the interfaces can notice the change.
        inner_->drain();
        return {};
    }

private:
    std::unique_ptr<IHotplugMonitor> inner_;
};

std::atomic<service::CUpdateStop*>& signalledUpdate()
{
    // Holds the one update a signal may stop. It is a lock-free atomic pointer because a signal
    // handler may only touch lock-free atomics and volatile sig_atomic_t objects.
    static std::atomic<service::CUpdateStop*> update{nullptr};
    return update;
}

// While a firmware update runs, SIGTERM (a logout, kill) and Ctrl-C end it
// at its next safe point instead of killing it half-way through writing the
// flash: before the erase at once, after it between two blocks.
class StopUpdateOnSignals {
public:
    // A guard that lives for exactly one update run; copying is deleted, so two guards never
    // compete for the pointer.
    explicit StopUpdateOnSignals(service::CUpdateStop& stop)
    {
        // The build fails on a platform where the pointer atomic would need a lock, because the
        // handler could not use it then.
        static_assert(std::atomic<service::CUpdateStop*>::is_always_lock_free);
        signalledUpdate() = &stop;
        // The handler only asks the stop object for a stop; the update itself decides where it can
        // stop, and the handler never blocks or writes output.
        const auto onSignal = [](int) {
            if (service::CUpdateStop* s = signalledUpdate().load())
                s->request();
        };
        // The previous handlers are kept so the destructor can put them back; the guard does not
        // assume they were the defaults.
        previousTerm_ = std::signal(SIGTERM, onSignal);
        previousInt_ = std::signal(SIGINT, onSignal);
    }
    ~StopUpdateOnSignals()
    {
        // The handlers are restored before the pointer is cleared. A signal arriving between the
        // two still finds a live stop object, because the session declares the stop object before
        // this guard, so it is destroyed after it. SIG_ERR means the install had failed, so the
        // default action is restored instead.
        std::signal(SIGTERM, previousTerm_ == SIG_ERR ? SIG_DFL : previousTerm_);
        std::signal(SIGINT, previousInt_ == SIG_ERR ? SIG_DFL : previousInt_);
        signalledUpdate() = nullptr;
    }
    StopUpdateOnSignals(const StopUpdateOnSignals&) = delete;
    StopUpdateOnSignals& operator=(const StopUpdateOnSignals&) = delete;

private:
    void (*previousTerm_)(int) = SIG_DFL;
    void (*previousInt_)(int) = SIG_DFL;
};

class CliSession {
public:
    // view_ prints to the same stream as the session, so the view's lines and the steps' lines
    // come out in the order they happen.
    CliSession(std::ostream& out, std::ostream& err) : out_(out), err_(err), view_(out) {}

    // Parses every argument first and only then runs anything, so a usage mistake anywhere returns
    // 2 before a device is touched. The modes are checked in a fixed order: deploy, then options
    // that belong only to deploy, profile export or import, --replace, firmware-update,
    // --simulate-bootloader, and last the ordinary steps. For example, "--count 3 list" is refused
    // because --count is only for deploy. Help returns 0 at once and ignores the arguments after
    // it.
    int run(const std::vector<std::string>& args)
    {
        std::vector<std::string> steps;
        for (size_t i = 0; i < args.size(); ++i) {
            const std::string& a = args[i];
            // Consumes the argument after the option by advancing i, so the loop then resumes
            // after the value. It prints a message and returns null when the option is the last
            // argument.
            auto value = [&](const char* name) -> const std::string* {
                if (i + 1 >= args.size()) {
                    err_ << "cvkeys-cli: " << name << " needs a value\n";
                    return nullptr;
                }
                return &args[++i];
            };
            if (a == "--help" || a == "-h") {
                out_ << cliUsage();
                return 0;
            } else if (a == "--simulate" || a == "--trace" || a == "--settings" || a == "--desktop-width" ||
                       a == "--language" || a == "--language-dir" || a == "--layout") {
                const std::string* v = value(a.c_str());
                if (!v)
                    return 2;
                if (a == "--simulate")
                    simulate_.push_back(*v);
                else if (a == "--trace")
                    trace_ = *v;
                else if (a == "--settings")
                    settingsPath_ = *v;
                else if (a == "--language") {
                    // A language code is checked before it is stored, so a bad code fails the run
                    // here rather than when the text table loads.
                    if (!validLanguageCode(*v)) {
                        err_ << "cvkeys-cli: --language takes a code of one to eight letters, such as EN\n";
                        return 2;
                    }
                    startOptions_.language = *v;
                } else if (a == "--language-dir")
                    startOptions_.languageDir = *v;
                else if (a == "--layout") {
                    // --layout loads the named layout at once, so a name that does not exist is a
                    // usage error before any step runs; layoutFromOption_ lets "show layout" name
                    // the option as the source.
                    layout_ = os::namedLayout(*v);
                    layoutFromOption_ = true;
                    if (!layout_) {
                        err_ << "cvkeys-cli: --layout " << *v << ": no such keyboard layout in "
                             << os::namedLayoutSource() << "\n";
                        return 2;
                    }
                } else if (!parseInt(*v, desktopWidth_) || desktopWidth_ <= 0) {
                    err_ << "cvkeys-cli: --desktop-width needs a positive number of pixels\n";
                    return 2;
                }
            } else if (a == "--swapped-buttons") {
                swapped_ = true;
            } else if (a == "--no-hotplug-events") {
                noHotplugEvents_ = true;
            } else if (a == "--simulate-bootloader" || a.starts_with("--simulate-bootloader:")) {
                // "--simulate-bootloader" is 21 characters long. A longer argument has a colon at
                // index 21 and settings after it, so substr(22) keeps only what follows the colon:
                // "--simulate-bootloader:denied" gives "denied". The bare option leaves the
                // settings empty.
                bootloaderSetup_ = a.size() > 21 ? a.substr(22) : std::string();
                simulateBootloader_ = true;
            } else if (a == "--list") {
                const std::string* v = value("--list");
                if (!v)
                    return 2;
                if (*v != "classic" && *v != "F") {
                    err_ << "cvkeys-cli: --list takes classic or F\n";
                    return 2;
                }
                // An unset listF_ means no list was chosen, and the export then takes the list
                // from the attached model; true picks list F and false picks the classic list.
                listF_ = *v == "F";
            } else if (a == "--replace") {
                replace_ = true;
            } else if (a == "--count" || a == "--log" || a == "--simulate-plug" || a == "--simulate-unplug") {
                const std::string* v = value(a.c_str());
                if (!v)
                    return 2;
                if (a == "--count") {
                    if (!parseInt(*v, deployCount_) || deployCount_ < 1) {
                        err_ << "cvkeys-cli: --count needs a positive number of devices\n";
                        return 2;
                    }
                } else if (a == "--log") {
                    deployLog_ = *v;
                } else {
                    try {
                        plugSteps_.push_back(sim::parsePlugStep(*v, a == "--simulate-plug"));
                    } catch (const std::invalid_argument& e) {
                        err_ << "cvkeys-cli: " << a << " " << *v << ": " << e.what() << "\n";
                        return 2;
                    }
                }
            } else if (a == "--pair") {
                deployPair_ = true;
            } else if (a == "deploy" && steps.empty() && !deployProfile_) {
                if (i + 1 >= args.size()) {
                    err_ << "cvkeys-cli: deploy needs the name of the profile to apply\n";
                    return 2;
                }
                deployProfile_ = args[++i];
            } else if ((a == "export-profiles" || a == "import-profiles") && steps.empty() && !profileVerb_) {
                profileVerb_ = a;
                // Every following argument that does not start with "--" belongs to the verb, so
                // "import-profiles FILE --replace" keeps --replace as an option while FILE and any
                // NAMEs become profileArgs_.
                while (i + 1 < args.size() && !args[i + 1].starts_with("--"))
                    profileArgs_.push_back(args[++i]);
            } else if (a == "firmware-update" && steps.empty() && !firmwareFile_) {
                if (i + 1 >= args.size()) {
                    err_ << "cvkeys-cli: firmware-update needs the firmware file (Intel HEX)\n";
                    return 2;
                }
                firmwareFile_ = args[++i];
            } else if (a.starts_with("--")) {
                err_ << "cvkeys-cli: unknown option '" << a << "'\n" << cliUsage();
                return 2;
            } else {
                steps.push_back(a);
            }
        }
        // deploy is checked before the misuse checks below, because its own options (--count,
        // --log, --pair and the plug schedule) would otherwise be rejected there.
        if (deployProfile_) {
            if (!steps.empty()) {
                err_ << "cvkeys-cli: deploy runs alone; '" << steps.front() << "' cannot follow it\n";
                return 2;
            }
            return deploy(*deployProfile_);
        }
        // Reached only without deploy: a non-zero count, a log path, a plug schedule or --pair
        // given alone is a usage error rather than silently ignored.
        if (deployCount_ || !deployLog_.empty() || !plugSteps_.empty() || deployPair_) {
            err_ << "cvkeys-cli: --count, --log, --pair, --simulate-plug and --simulate-unplug are for "
                    "deploy PROFILE\n";
            return 2;
        }
        if (profileVerb_) {
            if (!steps.empty()) {
                err_ << "cvkeys-cli: " << *profileVerb_ << " runs alone; '" << steps.front()
                     << "' cannot follow it\n";
                return 2;
            }
            return profileFileCommand();
        }
        if (replace_) {
            err_ << "cvkeys-cli: --replace is for import-profiles FILE\n";
            return 2;
        }
        if (firmwareFile_) {
            if (!steps.empty()) {
                err_ << "cvkeys-cli: firmware-update runs alone; '" << steps.front()
                     << "' cannot follow it\n";
                return 2;
            }
            return firmwareUpdate(*firmwareFile_);
        }
        if (simulateBootloader_) {
            err_ << "cvkeys-cli: --simulate-bootloader is for firmware-update FILE.hex\n";
            return 2;
        }
        // Without a mode and without steps there is nothing to do; the usage text goes to the
        // error stream and the exit status is 2.
        if (steps.empty()) {
            err_ << cliUsage();
            return 2;
        }
        // Steps run strictly in order, and the first non-zero result ends the run with that code.
        // Commands posted during a step run before the next step starts, as window messages would.
        for (const std::string& step : steps) {
            const int rc = runStep(step);
            if (rc != 0)
                return rc;
            drainPosted();
        }
        return 0;
    }

private:
    // The update's lines as the update window lists them: a detail goes
    // with its step, before the step's closing empty line.
    // Each line goes out as it comes, so that whoever watches the update
    // sees where it is.
    class FirmwareListing final : public service::IUpdateLog {
    public:
        // stop_ is handed to the update through stop(), so the same object the signal guard holds
        // is the one the service checks.
        FirmwareListing(std::ostream& out, service::CUpdateStop& stop) : out_(out), stop_(stop) {}
        // A blank line still pending when the listing ends is written here, so the last step keeps
        // its closing empty line.
        ~FirmwareListing() override { flush(); }
        void line(const std::string& text) override
        {
            // Any held blank line is written first. An empty line is then only held, so a detail
            // that arrives after it still lands above it: line("Erase"), line(""), detail("done")
            // prints "Erase", "    done", then the blank line.
            flush();
            if (text.empty())
                blankPending_ = true;
            else
                out_ << text << std::endl;
        }
        // Details are indented four spaces and never flush the pending blank line, which is what
        // keeps them inside their step.
        void detail(const std::string& text) override { out_ << "    " << text << std::endl; }
        service::CUpdateStop* stop() override { return &stop_; }
        void flush()
        {
            if (blankPending_)
                out_ << "\n";
            blankPending_ = false;
        }

    private:
        std::ostream& out_;
        service::CUpdateStop& stop_;
        bool blankPending_ = false;
    };

    int firmwareUpdate(const std::string& file)
    {
        // Reports the missing-function message in the same form as the view's other message boxes,
        // with OK as the answer, because a command-line run has no dialog to show it in.
        auto missing = [this](const std::string&) {
            out_ << "message \"" << service::kMissingFunctionCaption << "\" \""
                 << service::kMissingFunctionText << "\" -> OK\n";
        };
        const std::unique_ptr<ITempFiles> tempFiles = os::tempFiles();
        const std::unique_ptr<IFileReader> files = os::fileReader();
        std::unique_ptr<IClock> clock;
        std::unique_ptr<IUsbControl> usb;
        std::unique_ptr<sim::SimBootloader> bootloader;
        std::unique_ptr<ILibraryLoader> loader;
        // With a simulated bootloader, clock, bootloader and transcript come from the simulator,
        // and the real library loader and USB access are never opened.
        if (simulateBootloader_) {
            sim::SimBootloaderConfig config;
            try {
                config = sim::parseSimBootloaderSetup(bootloaderSetup_);
            } catch (const std::invalid_argument& e) {
                err_ << "cvkeys-cli: --simulate-bootloader: " << e.what() << "\n";
                return 2;
            }
            // A virtual clock lets the simulated latency pass without real waiting; the real-time
            // setting uses the system clock instead.
            if (config.realTime)
                clock = os::systemClock();
            else
                clock = std::make_unique<sim::VirtualClock>();
            bootloader = std::make_unique<sim::SimBootloader>(*clock, config);
            // A trace file that cannot be opened stops the run before anything is programmed.
            if (!trace_.empty() && !bootloader->transcript().setFile(trace_)) {
                err_ << "cvkeys-cli: cannot write the trace file '" << trace_ << "'\n";
                return 2;
            }
        } else {
            // --trace without the simulated bootloader is a usage error, since the real backends
            // write no transcript.
            if (!trace_.empty()) {
                err_ << "cvkeys-cli: --trace records simulated devices only; add --simulate-bootloader\n";
                return 2;
            }
            clock = os::systemClock();
            loader = os::programmingLibraryLoader();
            usb = os::usbControl();
        }
        // A simulated device is programmed by our own backend only.
        service::CFirmwareService service(bootloader ? nullptr : loader.get(),
                                          bootloader ? bootloader.get() : usb.get(), *files, *tempFiles,
                                          *clock, missing);
        // The inner block decides the order of teardown: the listing flushes its last blank line
        // and the signal handlers go back to their previous ones before the failure text is
        // printed.
        int rc = 0;
        {
            service::CUpdateStop stop;
            const StopUpdateOnSignals signals(stop);
            FirmwareListing listing(out_, stop);
            rc = service.update(file, listing);
        }
        // The exit status is the service's own code, so 0 means success and anything else comes
        // with the matching failure text on the output.
        if (rc != service::kUpdateOk)
            out_ << service::updateFailedText(rc) << "\n";
        // The no-backend case also gets a line on the error stream naming the library file that
        // was looked for and saying that USB access is not available either.
        if (rc == service::kNoIspBackend)
            err_ << "cvkeys-cli: no programming backend: neither " << os::programmingLibraryFile()
                 << " nor USB access is available\n";
        return rc;
    }

    int profileFileCommand()
    {
        const bool exporting = *profileVerb_ == "export-profiles";
        // Export needs at least FILE and may take NAMEs after it; import takes exactly FILE.
        // "import-profiles" alone, or with two files, is a usage error.
        if (profileArgs_.empty() || (!exporting && profileArgs_.size() != 1)) {
            err_ << "cvkeys-cli: usage: "
                 << (exporting ? "export-profiles FILE [NAME...]" : "import-profiles FILE [--replace]")
                 << "\n";
            return 2;
        }
        if (exporting && replace_) {
            err_ << "cvkeys-cli: --replace is for import-profiles FILE\n";
            return 2;
        }
        const std::string& file = profileArgs_.front();
        if (!exporting && listF_) {
            err_ << "cvkeys-cli: import-profiles takes the list the file names; --list is for "
                    "export-profiles\n";
            return 2;
        }
        // The profiles only: no start-up (a first run would add its default
        // profiles), and the attached model only when it picks the list.
        if (exporting && !listF_ ? !ensureController() : !openStore())
            return 1;
        if (exporting) {
            // The list comes from --list when it was given, else from the model of the attached
            // device; with no device it follows whatever usesProfileListF reports for the model
            // code the controller holds.
            const bool listF = listF_ ? *listF_ : usesProfileListF(controller_->device().modelCode);
            const std::vector<std::string> names(profileArgs_.begin() + 1, profileArgs_.end());
            // An empty names vector exports every profile of the list. A failure message from the
            // exporter is printed and nothing is written to FILE.
            ProfileTransfer t = exportProfiles(*store_, listF, names);
            if (!t.ok) {
                err_ << "cvkeys-cli: export-profiles: " << t.message << "\n";
                return 1;
            }
            std::string error;
            // The text goes out in one call that replaces the file's contents, so a failed write
            // reports an error and returns 1, and nothing is printed as exported.
            if (!writeWholeFile(file, t.text, error)) {
                err_ << "cvkeys-cli: export-profiles: " << error << "\n";
                return 1;
            }
            out_ << "export-profiles: " << t.message << " written to " << file << "\n";
            for (const std::string& n : t.names)
                out_ << "  " << n << "\n";
            return 0;
        }
        std::string text;
        std::string error;
        // The file is limited to kMaxProfileFileBytes and must be a regular file, so a FIFO or an
        // oversized file is refused before any parsing.
        if (!readWholeFile(file, kMaxProfileFileBytes, text, error)) {
            err_ << "cvkeys-cli: import-profiles: " << error << "\n";
            return 1;
        }
        // The import checks the whole text before it adds any profile; on failure the store is
        // left as it was, which the message states.
        ProfileTransfer t = importProfiles(*store_, text, replace_);
        if (!t.ok) {
            err_ << "cvkeys-cli: import-profiles " << file << ": " << t.message << "; nothing was changed\n";
            return 1;
        }
        out_ << "import-profiles: " << t.message << "\n";
        for (const std::string& n : t.names)
            out_ << "  " << n << "\n";
        return 0;
    }

    bool openStore()
    {
        // The store is opened once; a later call keeps the one the first call made.
        if (store_)
            return true;
        // ":memory:" gives a store that is never written to disk, so tests start empty and leave
        // nothing behind; any other path must open, or the step fails with the backend's reason.
        if (settingsPath_ == ":memory:")
            store_ = std::make_unique<MemorySettingsStore>();
        else if (!settingsPath_.empty()) {
            std::string problem;
            store_ = os::settingsAt(settingsPath_, &problem);
            if (!store_) {
                err_ << "cvkeys-cli: --settings " << settingsPath_ << ": " << problem << "\n";
                return false;
            }
        } else
            store_ = os::userSettings("cvkeys");
        return true;
    }

    // Devices and settings are set up by the first step that needs them, so
    // steps such as udev-rule work without touching the HID stack.
    bool ensureController()
    {
        // The first step that needs a device builds everything here, and later calls reuse it. A
        // false return always follows a message on the error stream, and callers turn it into an
        // exit status of 2, or 1 for profile export.
        if (controller_)
            return true;
        if (simulate_.empty()) {
            if (!trace_.empty()) {
                err_ << "cvkeys-cli: --trace records simulated devices only; add --simulate\n";
                return false;
            }
            clock_ = os::systemClock();
            systemBus_ = os::systemHidBus();
            bus_ = systemBus_.get();
            // The system bus has already been created when this check refuses the option; the
            // refusal still returns before the controller or the store is touched.
            if (noHotplugEvents_) {
                err_ << "cvkeys-cli: --no-hotplug-events is for simulated devices (--simulate)\n";
                return false;
            }
            hotplug_ = os::hotplugMonitor(*clock_);
            // The enumeration is kept between hotplug events only where every
            // change is noticed: the monitor's own scan of the interfaces
            // sees what udev does not deliver.
            if (hotplug_) {
                // Without a hotplug monitor the plain system bus is used, so every scan enumerates
                // afresh instead of trusting a cached list.
                cachingBus_ = std::make_unique<CachingHidBus>(*systemBus_);
                bus_ = cachingBus_.get();
            }
        } else {
            clock_ = std::make_unique<sim::VirtualClock>();
            simBus_ = std::make_unique<sim::SimBus>(*clock_);
            if (!trace_.empty() && !simBus_->transcript().setFile(trace_)) {
                err_ << "cvkeys-cli: cannot write the trace file '" << trace_ << "'\n";
                return false;
            }
            // The --simulate setups are attached in the order given; "none" attaches nothing, so
            // "--simulate none" is an empty bus. A malformed setup ends set-up with the
            // simulator's message.
            for (const std::string& setup : simulate_) {
                if (setup == "none")
                    continue;
                try {
                    simBus_->attach(setup);
                } catch (const std::invalid_argument& e) {
                    err_ << "cvkeys-cli: --simulate " << setup << ": " << e.what() << "\n";
                    return false;
                }
            }
            bus_ = simBus_.get();
            if (noHotplugEvents_) {
                // As on a system without the udev daemon: plugs and unplugs
                // are not reported, the periodic scan of the interfaces
                // notices them, and the enumeration is kept between its
                // events as the real system keeps it.
                hotplug_ = std::make_unique<ScanningHotplugMonitor>(
                    nullptr, [bus = simBus_.get()] { return simInterfaceListing(*bus); }, *clock_);
                cachingBus_ = std::make_unique<CachingHidBus>(*simBus_);
                bus_ = cachingBus_.get();
            }
        }
        // The store opens after the bus, so a broken --settings path fails only once the device
        // options have been accepted.
        if (!openStore())
            return false;
        // Start-up loads the texts and may ask for a language; the question goes to the view,
        // which answers from its scripted replies.
        app_.startUp(*store_, startOptions_,
                     [this](const std::string& preset) { return view_.askLanguage(preset); });
        system_.swapped = swapped_;
        // The system's only screen is --desktop-width pixels wide (default 1920) and 1080 high,
        // placed at the origin.
        system_.screens = {{0, 0, desktopWidth_, 1080}};
        controller_ =
            std::make_unique<CMainController>(MainPorts{*bus_, *clock_, view_, *store_, system_, &layout()});
        // A deploy run pairs only when it asks to, the first scan included.
        controller_->setPairOnPlug(!deployProfile_);
        // start runs the first scan and read; the posted commands it leaves behind are drained
        // before the first step sees the state.
        controller_->start();
        drainPosted();
        return true;
    }

    int runStep(const std::string& step)
    {
        // The first word is the verb, and rest is the remainder with its leading blanks skipped
        // but its inner spaces kept, so "select-profile My Pad" keeps "My Pad" whole.
        std::istringstream words(step);
        std::string verb;
        words >> verb;
        std::string rest;
        std::getline(words >> std::ws, rest);

        // udev-rule is handled first, before anything that builds the controller, so it works with
        // no HID access at all.
        if (verb == "udev-rule" && rest.empty()) {
            out_ << udevRuleText();
            return 0;
        }
        // "ok" counts as yes. The answer is stored for the next question the view is asked and
        // leaves the device alone.
        if (verb == "answer") {
            if (rest == "yes" || rest == "ok")
                view_.nextAnswer = MessageAnswer::Yes;
            else if (rest == "no")
                view_.nextAnswer = MessageAnswer::No;
            else
                return usageError("answer takes yes or no");
            return 0;
        }
        struct Simple {
            const char* verb;
            int command;
        };
        // These five verbs take no argument; "apply now" does not match here and ends as an
        // unknown step.
        static constexpr Simple kCommands[] = {{"refresh", kCmdRefresh},
                                               {"apply", kCmdApply},
                                               {"ok", kCmdOk},
                                               {"cancel", kCmdCancel},
                                               {"restore-defaults", kCmdRestoreDefaults}};
        for (const Simple& s : kCommands) {
            if (verb == s.verb && rest.empty()) {
                if (!ensureController())
                    return 2;
                runCommand(s.command);
                return 0;
            }
        }
        if (verb == "texts" && rest.empty()) {
            out_ << languageTemplate();
            return 0;
        }
        // The id must parse as a number. The controller is built only for the start-up's text
        // table, not to read a device.
        if (verb == "text") {
            int id = 0;
            if (!parseInt(rest, id))
                return usageError("text takes a text id");
            // The text table comes with the start-up, which needs the settings.
            if (!ensureController())
                return 2;
            out_ << text(id) << "\n";
            return 0;
        }
        // The verbs are sent to helpers by group; each helper checks its own arguments and builds
        // the controller only when it needs it.
        if (verb == "tick" || verb == "plug" || verb == "unplug")
            return presenceStep(verb, rest);
        if (verb == "keytext" || verb == "strokes" || (verb == "labels" && rest.empty()))
            return keyStep(verb, rest);
        if (verb == "button" || verb == "describe" || verb == "hint" || verb == "slider" || verb == "spot" ||
            verb == "tip")
            return buttonStep(verb, rest);
        // The word must lie in 0..0xFFFF. KeyboardModel rebuilds the word as the dialog would;
        // when its OK could not be pressed, the reply is stored as a cancel.
        if (verb == "keyboard") {
            int word = 0;
            if (rest == "cancel") {
                view_.nextKeyWord = std::optional<uint16_t>();
            } else if (parseInt(rest, word) && word >= 0 && word <= 0xFFFF) {
                // The dialog's own rules shape the word; with nothing selected
                // its OK button cannot be pressed.
                KeyboardModel model(static_cast<uint16_t>(word));
                view_.nextKeyWord =
                    model.okEnabled() ? std::optional<uint16_t>(model.keyWord()) : std::nullopt;
            } else {
                return usageError("keyboard takes a key word such as 0x0106, or cancel");
            }
            return 0;
        }
        // The text goes through unescape first, so \n becomes CR LF as the edit field gives it,
        // and is then converted to UTF-16 for the dialog reply.
        if (verb == "signature") {
            if (rest == "cancel")
                view_.nextSignature = std::optional<std::u16string>();
            else
                view_.nextSignature = std::optional<std::u16string>(utf16FromUtf8(unescape(rest)));
            return 0;
        }
        // An empty name is refused; "cancel" stores an empty reply, which the dialog treats as
        // cancelled.
        if (verb == "profile-name") {
            if (rest.empty())
                return usageError("profile-name takes a name or cancel");
            view_.nextProfileName =
                rest == "cancel" ? std::optional<std::string>() : std::optional<std::string>(rest);
            return 0;
        }
        // command and tray need a number, while select-profile needs a non-empty name.
        // "select-profile" with nothing after it fails the second check, and "command" with
        // nothing fails the first.
        if (verb == "select-profile" || verb == "command" || verb == "tray") {
            int number = 0;
            if (verb != "select-profile" && !parseInt(rest, number))
                return usageError(verb + " takes a number");
            if (rest.empty())
                return usageError("select-profile takes a profile name");
            if (!ensureController())
                return 2;
            if (verb == "select-profile") {
                if (!controller_->selectProfileByName(rest)) {
                    err_ << "cvkeys-cli: no profile named '" << rest << "'\n";
                    return 1;
                }
            } else if (verb == "tray") {
                // The index is checked against the current list before the command is sent, so a
                // number past the end is reported with code 1 instead of being passed to the
                // controller.
                if (!profileAt(controller_->profiles().list(), number)) {
                    err_ << "cvkeys-cli: the menu has no profile " << number << "\n";
                    return 1;
                }
                // The tray's profile commands are numbered up from kCmdTrayProfileFirst, so "tray
                // 2" sends kCmdTrayProfileFirst + 2.
                runCommand(kCmdTrayProfileFirst + number);
            } else {
                runCommand(number);
            }
            return 0;
        }
        // Reads the desktop directly and needs no controller; the answer does not change the
        // --swapped-buttons value of the run.
        if (verb == "desktop-mouse" && rest.empty())
            return desktopMouse();
        if (verb == "list" && rest.empty())
            return ensureController() ? list() : 2;
        if (verb == "show")
            return show(rest);
        if (verb == "pump")
            return pump(rest);
        err_ << "cvkeys-cli: unknown step '" << step << "'\n";
        return 2;
    }

    // What the desktop says about the mouse, and where it says it: the
    // window asks the swapped-buttons question when this disagrees with the
    // device. The run itself keeps --swapped-buttons.
    int desktopMouse()
    {
        // Both sources are printed, so the output also shows which setting the value came from.
        const os::DesktopMouse mouse = os::desktopMouse();
        out_ << "desktop: " << mouse.desktop << "\n";
        out_ << "buttons swapped: " << (mouse.swapped ? "yes" : "no") << " (" << mouse.swapSource << ")\n";
        // Scroll lines may be unknown; then "none" is printed with the source that was checked.
        if (mouse.wheelLines)
            out_ << "wheel scroll lines: " << *mouse.wheelLines << " (" << mouse.wheelSource << ")\n";
        else
            out_ << "wheel scroll lines: none (" << mouse.wheelSource << ")\n";
        return 0;
    }

    IKeyboardLayout& layout()
    {
        // The session's layout is asked for only on first use, and only when --layout did not
        // already set it.
        if (!layout_)
            layout_ = os::sessionLayout();
        return *layout_;
    }

    int keyStep(const std::string& verb, const std::string& rest)
    {
        // Words outside 0..0xFFFF are refused before the cast to uint16_t could wrap them.
        if (verb == "keytext") {
            int word = 0;
            if (!parseInt(rest, word) || word < 0 || word > 0xFFFF)
                return usageError("keytext takes a key word such as 0x0106");
            out_ << keyText(static_cast<uint16_t>(word), layout()) << "\n";
        } else if (verb == "strokes") {
            // Prints how many strokes the text needs and the limit, then each stroke's usage and
            // modifier in hex, numbered from 0.
            const StrokeConversion c = textToStrokes(utf16FromUtf8(rest), layout());
            out_ << "strokes: " << c.count << " (limit " << c.lengthLimit << ")\n";
            for (int i = 0; i < c.count; ++i)
                out_ << fmt::format("  {:3}: 0x{:02X} 0x{:02X}\n", i, c.strokes[i].usage,
                                    c.strokes[i].modifier);
        } else {
            out_ << "layout: " << layout().name() << "\n";
            // Every entry of kKeyTable is printed with its code, its name or an empty field, and
            // the three labels the layout gives it.
            for (int i = 0; i < static_cast<int>(kKeyTable.size()); ++i) {
                const KeyLabels l = keyLabels(i, layout());
                out_ << fmt::format("  0x{:04X} {:<12} \"{}\" \"{}\" \"{}\"\n", kKeyTable[i].code,
                                    kKeyTable[i].name ? kKeyTable[i].name : "", l.plain, l.shift, l.ctrlAlt);
            }
        }
        return 0;
    }

    int buttonStep(const std::string& verb, const std::string& rest)
    {
        // first and second are the first two words of rest. Verbs that use rest whole (spot, hint)
        // ignore them.
        std::istringstream words(rest);
        std::string first, second;
        words >> first >> second;
        int value = 0;
        if (verb == "spot") {
            if (rest != "decrease" && rest != "increase")
                return usageError("spot takes decrease or increase");
            if (!ensureController())
                return 2;
            // A false return means the model has no sensitivity spots; that is printed and the
            // step still succeeds.
            if (!controller_->sensitivitySpot(rest == "increase")) {
                out_ << "spot: no sensitivity spots on this device\n";
                return 0;
            }
            out_ << fmt::format("cursor speed: {}\n", controller_->config().block[kPosCursorSpeed]);
            return 0;
        }
        // Row must be 0..3. After the drop, the byte the row stores in is printed: row 0 uses
        // kPosCursorSpeed, rows 1 to 3 use positions 60 to 62 (59 + row).
        if (verb == "slider") {
            int x = 0;
            if (!parseInt(first, value) || value < 0 || value > 3 || !parseInt(second, x))
                return usageError("slider takes a row 0..3 and an x position");
            if (!ensureController())
                return 2;
            controller_->dropKnob(value, x);
            const int position = value == 0 ? kPosCursorSpeed : 59 + value;
            out_ << fmt::format("slider {}: position {} = {} (knob at x {})\n", value, position,
                                controller_->config().block[position], knobX(value, controller_->config()));
            return 0;
        }
        if (verb == "hint") {
            if (!parseInt(rest, value))
                return usageError("hint takes a menu command number");
            if (!ensureController())
                return 2;
            std::string itemText;
            // The hint looks up the command in the menu the last "button" step opened. Without
            // one, or with a command that menu lacks, the item text stays empty.
            if (const MenuItem* item = findMenuItem(lastMenu_, value))
                itemText = item->text;
            const std::optional<std::string> hint = menuHint(value, itemText);
            out_ << (hint ? *hint : std::string("(no hint)")) << "\n";
            return 0;
        }
        // The remaining verbs take a button 0..9; only button accepts a second word, and that word
        // must be "ctrl".
        if (!parseInt(first, value) || value < 0 || value > 9 ||
            (verb == "button" && !second.empty() && second != "ctrl"))
            return usageError(verb + " takes a button number 0..9" +
                              (verb == "button" ? " and optionally ctrl" : ""));
        if (!ensureController())
            return 2;
        CMainController& c = *controller_;
        // The tip is built from the button's byte, the model and both stored texts, each cut at
        // its first NUL.
        if (verb == "tip") {
            // As the window renders it: through the one filter.
            const std::optional<std::string> tip =
                textTooltip(c.config().block[static_cast<size_t>(value)], c.device().modelCode,
                            untilNul(c.config().snippetText.data(), c.config().snippetText.size()),
                            untilNul(c.config().signatureText.data(), c.config().signatureText.size()));
            // Button 0 (the pad) never prints a tip, even when the filter returns one.
            out_ << (tip && value > 0 ? shownHtml(*tip) : std::string("(no tip)")) << "\n";
            return 0;
        }
        // The hover form of the description, with the window's current fade level, the same as the
        // status band would use.
        if (verb == "describe") {
            const Description d = describe(describeContext(c.device(), c.config(), c.window().fadeLevel),
                                           value, DescriptionForm::Hover, keyTextFn());
            out_ << d.text << "\n";
            return 0;
        }
        // The window's rule: no menu without a single device or on a button
        // the picture does not show.
        std::optional<std::vector<MenuItem>> menu = c.openButtonMenu(value, second == "ctrl");
        // A missing menu is normal output rather than an error, so a script can check for it.
        if (!menu) {
            out_ << "no menu\n";
            return 0;
        }
        // The menu is kept for later hint steps.
        lastMenu_ = std::move(*menu);
        out_ << menuTree(lastMenu_);
        return 0;
    }

    // One period of the window's 100 ms timers.
    void tickOnce()
    {
        // The virtual or real clock advances 100 ms first, so timers that compare times see the
        // period as passed. Hotplug events are then handed to the controller before its change
        // timer is polled, so an arrival in this period can start its delayed scan.
        CMainController& c = *controller_;
        clock_->sleepMs(100);
        if (hotplug_)
            for (HotplugEvent e : hotplug_->drain())
                c.deviceChanged(e == HotplugEvent::Arrival);
        c.pollDeviceChange();
        // Commands posted by a scan are drained before the fade and button update, so that update
        // sees the state they leave.
        drainPosted();
        c.updateFadeAndButtons();
        c.pollWirelessStatus();
        drainPosted();
    }

    int deploy(const std::string& profile)
    {
        // The plug schedule needs a simulated bus; "--simulate none" is the way to start deploy
        // with no pad attached.
        if (!plugSteps_.empty() && simulate_.empty()) {
            err_ << "cvkeys-cli: --simulate-plug and --simulate-unplug need simulated devices (--simulate "
                    "none)\n";
            return kExitUsage;
        }
        // The count is 0 when --count was not given, which lets the run go on until Ctrl-C or the
        // end of a simulation.
        const DeployOptions options{profile, deployCount_, deployPair_};
        if (!ensureController())
            return kExitUsage;
        // Before the log is touched: a refused run leaves no trace there.
        if (!options.pair && controller_->device().receiverPresent()) {
            err_ << "cvkeys-cli: deploy: " << kReceiverRemedy << "; nothing was written\n";
            return kExitRefused;
        }
        // The header written to a new log is these five names plus ",receiver id".
        static constexpr std::string_view kColumns = "time,model,firmware,device id,result";
        std::ofstream log;
        // A log begun before the receiver column existed keeps its five
        // columns; a pairing run needs the sixth, so it takes a new file.
        bool fiveColumns = false;
        // fiveColumns stays false without a log, so the record callback then writes nothing extra.
        if (!deployLog_.empty()) {
            // Appended, never truncated: a log of many sessions.
            const bool fresh = !std::ifstream(deployLog_).good() || std::ifstream(deployLog_).peek() == EOF;
            if (!fresh) {
                // Only the first line's worth: a device such as /dev/full
                // never ends its first line.
                std::ifstream existing(deployLog_, std::ios::binary);
                // The buffer holds the five-column header plus two bytes, enough to tell what
                // follows it. "time,model,firmware,device id,result\n" leaves "\n" and counts as
                // five columns. The same text followed by ",receiver id" leaves a comma and counts
                // as six. A file that starts any other way leaves nothing and is treated as six.
                std::string header(kColumns.size() + 2, '\0');
                existing.read(header.data(), static_cast<std::streamsize>(header.size()));
                // gcount is how much was actually read, so a short file shrinks the buffer instead
                // of leaving NUL bytes in it.
                header.resize(static_cast<std::size_t>(std::max<std::streamsize>(existing.gcount(), 0)));
                const std::string_view rest = std::string_view(header).substr(
                    header.starts_with(kColumns) ? kColumns.size() : header.size());
                fiveColumns = rest.starts_with('\n') || rest.starts_with("\r\n");
            }
            // A six-column row in a five-column file would shift every later column, so a pairing
            // run is refused before any device is touched.
            if (fiveColumns && options.pair) {
                err_ << "cvkeys-cli: --log " << deployLog_
                     << ": the file has no receiver id column; log a --pair run into a new file\n";
                return kExitUsage;
            }
            // Opened in append mode; earlier sessions' lines are never truncated.
            log.open(deployLog_, std::ios::app | std::ios::binary);
            if (!log) {
                err_ << "cvkeys-cli: --log " << deployLog_ << ": cannot write the file\n";
                return kExitFailed;
            }
            if (fresh)
                log << kColumns << ",receiver id\n" << std::flush;
            // A full disk (or /dev/full) fails the first flush: better no run
            // than a run whose record is lost.
            if (!log) {
                err_ << "cvkeys-cli: --log " << deployLog_ << ": cannot write the file\n";
                return kExitFailed;
            }
        }
        // Set on the first failed log line, so the warning appears once and the exit status
        // becomes at least kExitFailed.
        bool logFailed = false;
        sim::SimPlugPlan* plan = nullptr;
        // With simulated devices, the plug plan becomes the hotplug monitor and replaces any
        // monitor ensureController made, so its plugs happen as the clock advances.
        if (simBus_) {
            auto owned = std::make_unique<sim::SimPlugPlan>(*simBus_, *clock_, plugSteps_);
            plan = owned.get();
            if (noHotplugEvents_)
                // The plan still plugs and unplugs; only the scan tells.
                hotplug_ = std::make_unique<ScanningHotplugMonitor>(
                    std::make_unique<Unreported>(std::move(owned)),
                    [bus = simBus_.get()] { return simInterfaceListing(*bus); }, *clock_);
            else
                hotplug_ = std::move(owned);
        }
        // The view adds each message box text to messages while deploy runs; the last port hands
        // them over and empties the vector.
        std::vector<std::string> messages;
        view_.collectMessages = &messages;
        // The flag is cleared before the handler is installed, so a Ctrl-C from an earlier run
        // cannot end this one at once.
        stopRequestedFlag() = 0;
        installInterruptHandler();
        // The time from which the simulation has been quiet, or -1 while it is not.
        int64_t quietSince = -1;
        int ticks = 0;
        // The ports are, in order: the controller, the clock, one timer period, the stop check,
        // the time stamp, the record callback and the message collector.
        DeployPorts ports{
            *controller_,
            *clock_,
            [this, &ticks] {
                tickOnce();
                // Without a hotplug monitor (a system that reports nothing)
                // arrivals come only from a device scan of our own, once a
                // second.
                if (!simBus_ && !hotplug_ && ++ticks % 10 == 0) {
                    controller_->scanDevices();
                    drainPosted();
                }
            },
            [this, plan, &quietSince] {
                // Ctrl-C stops both real and simulated runs. A real run otherwise never stops by
                // itself; it ends by count or by the flag.
                if (stopRequestedFlag())
                    return true;
                if (!simBus_)
                    return false;
                // A simulation ends when nothing is planned any more and the
                // last device has had its time to be scanned.
                if (!plan->finished() || controller_->device().deviceCount != 0) {
                    quietSince = -1;
                    return false;
                }
                if (quietSince < 0)
                    quietSince = clock_->nowMs();
                // The run ends after more than 5000 ms of clock time with nothing planned and no
                // device, which gives the last unplug time to be scanned.
                return clock_->nowMs() - quietSince > 5000;
            },
            [this] { return simBus_ ? fmt::format("t+{}ms", clock_->nowMs()) : localTimeText(); },
            [this, &log, &logFailed, fiveColumns](const DeployRecord& r) {
                // Each record is printed at once, with "-" for an empty firmware or device id, and
                // with the receiver only when the pad was paired.
                out_ << r.time << "  " << r.model << "  " << (r.firmware.empty() ? "-" : r.firmware) << "  "
                     << (r.deviceId.empty() ? "-" : r.deviceId) << "  " << r.result
                     << (r.receiverId.empty() ? "" : "  paired to " + r.receiverId) << "\n"
                     << std::flush;
                // A bell on the error stream marks every pad that was not set up.
                if (r.outcome != DeployResult::SetUp)
                    err_ << '\a' << std::flush;
                if (log.is_open()) {
                    log << csvField(r.time) << ',' << csvField(r.model) << ',' << csvField(r.firmware) << ','
                        << csvField(r.deviceId) << ',' << csvField(r.result);
                    // A five-column log leaves out the receiver id, so old files keep their shape.
                    if (!fiveColumns)
                        log << ',' << csvField(r.receiverId);
                    log << '\n' << std::flush;
                }
                // The stream's failure state is checked after each line; the warning is printed
                // once and later lines are still attempted.
                if (log.is_open() && !log && !logFailed) {
                    logFailed = true;
                    err_ << "cvkeys-cli: --log " << deployLog_
                         << ": a line could not be written; this device and the later ones are not logged\n";
                }
            },
            [&messages] { return std::exchange(messages, {}); },
        };
        // Only a real run announces that it is waiting; simulated output stays the same from run
        // to run.
        if (!simBus_)
            out_ << "deploy: waiting for a device (Ctrl-C ends)\n" << std::flush;
        const DeployOutcome o = runDeploy(ports, options);
        view_.collectMessages = nullptr;
        // "(stopped early)" is added only when the run was stopped, a count was given and fewer
        // pads than the count were handled.
        out_ << fmt::format("deploy: {} set up, {} refused, {} failed{}\n", o.setUp, o.refused, o.failed,
                            o.stopped && deployCount_ && o.pads() < deployCount_ ? " (stopped early)" : "");
        // The outcome's code and the log's state are combined by taking the larger code, so a
        // failed log line turns a clean run into kExitFailed.
        return std::max(deployExitCode(o, deployCount_), logFailed ? kExitFailed : kExitOk);
    }

    int presenceStep(const std::string& verb, const std::string& rest)
    {
        if (!ensureController())
            return 2;
        CMainController& c = *controller_;
        // tick accepts 0..1000000 periods; "tick 0" builds the controller and runs no period.
        if (verb == "tick") {
            int ticks = 1;
            if (!rest.empty() && (!parseInt(rest, ticks) || ticks < 0 || ticks > 1000000))
                return usageError("tick takes a number of 100 ms periods");
            for (int i = 0; i < ticks; ++i)
                tickOnce();
            return 0;
        }
        // plug and unplug need the simulated bus; with a real bus they are usage errors.
        if (!simBus_)
            return usageError(verb + " needs simulated devices (--simulate)");
        if (verb == "plug") {
            try {
                simBus_->attach(rest);
            } catch (const std::invalid_argument& e) {
                err_ << "cvkeys-cli: plug " << rest << ": " << e.what() << "\n";
                return 2;
            }
            // With --no-hotplug-events the change is not reported, so only the periodic interface
            // scan during later ticks notices it.
            if (!noHotplugEvents_)
                c.deviceChanged(true);
            return 0;
        }
        int pid = 0;
        try {
            size_t used = 0;
            // The product id is read as hex, so "08" is 8; any leftover character is turned into
            // an exception and reported as a usage error.
            pid = std::stoi(rest, &used, 16);
            if (used != rest.size())
                throw std::invalid_argument(rest);
        } catch (const std::exception&) {
            return usageError("unplug takes a product id in hex, such as 08");
        }
        // Unplugging an id that no simulated device has returns 1 and leaves the bus as it was.
        if (!simBus_->unplug(static_cast<uint16_t>(pid))) {
            err_ << "cvkeys-cli: no simulated device with product id " << rest << "\n";
            return 1;
        }
        if (!noHotplugEvents_)
            c.deviceChanged(false);
        return 0;
    }

    KeyTextFn keyTextFn()
    {
        // The lambda captures the session, not a layout, so the text always follows the layout
        // chosen by the time it is called.
        return [this](uint16_t word) { return keyText(word, layout()); };
    }

    int usageError(const std::string& message)
    {
        err_ << "cvkeys-cli: " << message << "\n";
        return 2;
    }

    void runCommand(int command)
    {
        // Apply and OK report how the write ended; every other command goes to the controller's
        // handler with no output of its own.
        if (command == kCmdApply || command == kCmdOk) {
            const WriteResult result =
                command == kCmdOk ? controller_->okCommand() : controller_->runWriteSequence();
            // Failed, refused and interrupted writes all print the same line; their reasons come
            // from the view's messages.
            switch (result) {
            case WriteResult::Verified: out_ << "apply: written and verified\n"; break;
            case WriteResult::SentUnconfirmed: out_ << "apply: sent (the device does not confirm)\n"; break;
            case WriteResult::Failed:
            case WriteResult::Refused:
            case WriteResult::Interrupted: out_ << "apply: not written\n"; break;
            }
            return;
        }
        controller_->handleCommand(command);
    }

    // Posted commands run after the step that posted them, as posted window
    // messages run after the current handler. A handler that keeps posting
    // cannot hold the tool forever.
    void drainPosted()
    {
        // At most 100 commands per call. Commands posted while draining are taken in the same loop
        // until that cap; if no controller exists yet they are removed without being run.
        for (int handled = 0; !view_.posted.empty() && handled < 100; ++handled) {
            const int command = view_.posted.front();
            view_.posted.pop_front();
            if (controller_)
                runCommand(command);
        }
    }

    int pump(const std::string& args)
    {
        std::istringstream words(args);
        std::string count, what;
        words >> count >> what;
        int n = 0;
        // The count is the number of the wait at which the action fires and must be at least 1.
        if (!parseInt(count, n) || n < 1)
            return usageError("pump needs a positive count: pump N hide|command C|unplug PID");
        if (what == "hide") {
            // hide schedules a result with no command run, unlike the command and unplug actions
            // below, which both return the same result.
            view_.schedulePump(n, [] { return PumpResult{false, true}; });
            return 0;
        }
        std::string argument;
        words >> argument;
        int value = 0;
        if (what == "command" && parseInt(argument, value)) {
            // The command runs inside the wait, as a window message would during a transfer.
            view_.schedulePump(n, [this, value] {
                runCommand(value);
                return PumpResult{true, false};
            });
            return 0;
        }
        if (what == "unplug" && parseInt(argument, value)) {
            // Without a simulated bus the scheduled unplug does nothing.
            view_.schedulePump(n, [this, value] {
                if (simBus_)
                    simBus_->unplug(static_cast<uint16_t>(value));
                return PumpResult{true, false};
            });
            return 0;
        }
        return usageError("pump N hide|command C|unplug PID");
    }

    int show(const std::string& args)
    {
        std::istringstream words(args);
        std::string what, hoverWord;
        words >> what >> hoverWord;
        // "layout" must be the whole argument; "layout x" falls through to the usage error below.
        if (what == "layout" && what == args) {
            // Which layout names keys and types signatures, and why that one.
            IKeyboardLayout& l = layout();
            out_ << "layout: " << l.name() << "\n";
            // The option wins; otherwise the layout's own source is named, and an empty source
            // means the session's input language.
            out_ << "source: "
                 << (layoutFromOption_    ? std::string("--layout")
                     : l.source().empty() ? std::string("the session's input language")
                                          : l.source())
                 << "\n";
            return 0;
        }
        // The hovered item is optional and defaults to nothing hovered; any item number is
        // accepted and passed on.
        if (what == "picture") {
            int hovered = kItemNone;
            if (!hoverWord.empty() && !parseInt(hoverWord, hovered))
                return usageError("show picture [N]: N is an item number");
            if (!ensureController())
                return 2;
            showPicture(hovered);
            return 0;
        }
        // Apart from picture, every show target takes no second word.
        if (what != args)
            return usageError("show block|reference|state|store|profiles|tray|labels|layout|picture [N]");
        if (what != "block" && what != "reference" && what != "state" && what != "store" &&
            what != "profiles" && what != "tray" && what != "labels")
            return usageError("show block|reference|state|store|profiles|tray|labels");
        if (!ensureController())
            return 2;
        const CMainController& c = *controller_;
        if (what == "block" || what == "reference") {
            // Both blocks print only the exchanged length, not the whole buffer.
            const auto& bytes = what == "block" ? c.config().block : c.config().reference;
            out_ << hexLines(bytes.data(), c.config().exchangedLength);
        } else if (what == "state") {
            showState();
        } else if (what == "labels") {
            const DescribeContext context = describeContext(c.device(), c.config(), c.window().fadeLevel);
            // Nine buttons when the model and receiver say so, else five; the pad is printed first
            // as item 0.
            const int buttons =
                describesNineButtons(c.device().modelCode, c.device().receiverPresent()) ? 9 : 5;
            for (int n = 0; n <= buttons; ++n)
                out_ << (n == 0 ? std::string("pad") : fmt::format("button {}", n)) << ": "
                     << describe(context, n, DescriptionForm::Caption, keyTextFn()).text << "\n";
        } else if (what == "profiles") {
            showProfiles();
        } else if (what == "tray") {
            // A command of 0 marks a separator line in the menu.
            for (const TrayMenuItem& item : c.profiles().trayMenu()) {
                if (item.command == 0) {
                    out_ << "  ----\n";
                    continue;
                }
                out_ << "  " << item.command << " " << item.text << (item.checked ? " [x]" : "")
                     << (item.isDefault ? " (default)" : "") << "\n";
            }
        } else {
            // The store's entries are listed by kind, with byte entries dumped in the same hex
            // rows as the blocks.
            for (const SettingEntry& e : store_->all()) {
                out_ << "[" << e.section << "] " << e.entry;
                switch (e.kind) {
                case SettingKind::Integer: out_ << " int " << e.integer << "\n"; break;
                case SettingKind::Text: out_ << " text \"" << e.text << "\"\n"; break;
                case SettingKind::Bytes:
                    out_ << " bytes " << e.bytes.size() << "\n"
                         << hexLines(e.bytes.data(), static_cast<int>(e.bytes.size()));
                    break;
                }
            }
        }
        return 0;
    }

    void showPicture(int hovered)
    {
        const CMainController& c = *controller_;
        const DeviceState& s = c.device();
        static constexpr const char* kPictures[] = {"no-device", "arvel",    "arvel2", "essom",
                                                    "dorrin",    "wireless", "brill"};
        static constexpr const char* kAligns[] = {"middle left", "left",        "centre",
                                                  "right",       "bottom left", "bottom right"};
        // kPictures is indexed by the value of pictureKind, so its names follow that enum's order.
        out_ << "picture: " << kPictures[static_cast<int>(pictureKind(s))] << "\n";
        // The area's own coordinates: its top at 0, its bottom B at the window's height for it.
        constexpr int kBottom = 315;
        // The area's bottom is fixed at 315 here, so label rectangles print the same whatever
        // window size the real program uses.
        const DescribeContext context = describeContext(s, c.config(), c.window().fadeLevel);
        // Labels are taken with readFailed left at its default, so a broken read does not hide
        // them here.
        for (const PictureLabel& label : pictureLabels(s, kBottom, hovered, c.window().fadeLevel)) {
            const Description caption =
                describe(context, label.button, DescriptionForm::Caption, keyTextFn());
            out_ << fmt::format("label {}: {},{} {}x{} {} rgb({},{},{}) \"{}\"\n", label.button,
                                label.rect.left, label.rect.top, label.rect.right - label.rect.left,
                                label.rect.bottom - label.rect.top, kAligns[static_cast<int>(label.align)],
                                label.colour.red, label.colour.green, label.colour.blue,
                                escaped(caption.text));
        }
        // Only the rows rowVisible reports for the current settings view are listed.
        for (int row = 0; row < kSliderRows; ++row)
            if (rowVisible(row, s, c.window().settingsViewOpen))
                out_ << fmt::format("slider {}: knob at x {}\n", row, knobX(row, c.config()));
        // Without the wireless picture there is no settings view at all, so "none" is printed
        // rather than closed.
        out_ << "settings view: "
             << (!c.window().wirelessPicture   ? "none"
                 : c.window().settingsViewOpen ? "open"
                                               : "closed")
             << "\n";
        // The band is built with the same hovered item as the labels; each line prints its heading
        // mark and colour only when set.
        const StatusBand band = statusBand(s, c.config(), hovered, c.window().fadeLevel, keyTextFn());
        for (const StatusLine& line : band.lines) {
            out_ << "status" << (line.heading ? " heading" : "");
            if (line.colour)
                out_ << fmt::format(" rgb({},{},{})", line.colour->red, line.colour->green,
                                    line.colour->blue);
            out_ << ": " << escaped(line.text) << "\n";
        }
        if (band.symbol != StatusSymbol::None)
            out_ << "symbol: " << static_cast<int>(band.symbol) << "\n";
    }

    void showProfiles()
    {
        const CMainController& c = *controller_;
        const CProfileSession& profiles = c.profiles();
        // The F list is marked so the output shows which profile list the model uses.
        out_ << "profiles" << (usesProfileListF(c.device().modelCode) ? " (F list)" : "") << ":\n";
        int n = 0;
        for (const CProfileClass& p : profiles.list()) {
            // The active profile is found by address, so two profiles with the same name cannot
            // both be marked.
            out_ << fmt::format("  {} \"{}\"", n++, p.name) << (p.modified ? " modified" : "")
                 << (&p == profiles.active() ? " active" : "") << "\n";
        }
        out_ << "selector:\n";
        const std::vector<SelectorLine>& lines = profiles.selector();
        // The selector line the profile session reports as current gets a star.
        for (size_t i = 0; i < lines.size(); ++i)
            out_ << "  \"" << lines[i].name << "\""
                 << (static_cast<int>(i) == profiles.currentLine() ? " *" : "") << "\n";
    }

    void showState()
    {
        const CMainController& c = *controller_;
        const DeviceState& s = c.device();
        const WindowState& w = c.window();
        const CWirelessStatus& wireless = c.wireless();
        // The hardware text may end in CR or LF; those are cut so the value stays on its own line.
        auto trimmed = [](std::string t) {
            while (!t.empty() && (t.back() == '\n' || t.back() == '\r'))
                t.pop_back();
            return t;
        };
        out_ << "devices: " << s.deviceCount << "\n"
             << "model: " << s.modelCode << "\n"
             << fmt::format("firmware: 0x{:04X}\n", s.firmwareVersion)
             << "exchanged length: " << c.config().exchangedLength << "\n"
             << "title: " << view_.title << "\n"
             << "device path: "
             << (view_.controlTexts.count(kCtlDevicePath) ? view_.controlTexts.at(kCtlDevicePath) : "")
             << "\n"
             << "hardware version: " << trimmed(s.hardwareVersionText) << "\n"
             << "firmware text: " << w.firmwareText << "\n"
             << "serial: " << w.serialText << "\n"
             << "tray tip: " << escaped(view_.trayTip) << "\n"
             << "tray icon: " << (view_.trayIcon == kIconNoDevice ? "no device" : "normal") << "\n";
        std::string on, off;
        // Only controls whose enabled state the view has been told are listed, split into enabled
        // and disabled ids.
        for (const auto& [id, enabled] : view_.enabled())
            (enabled ? on : off) += " " + std::to_string(id);
        out_ << "enabled:" << on << "\n"
             << "disabled:" << off << "\n"
             << "busy: " << (s.busy ? 1 : 0) << "\n"
             << "transfer mark: " << w.transferMark << "\n"
             << "fade level: " << w.fadeLevel << "\n"
             << "signal level: " << wireless.signalLevel() << "\n"
             << "battery: " << wireless.batteryState() << " (" << wireless.batteryPercent() << " %)\n"
             << "link value: " << wireless.linkValue() << "\n"
             << "apply button: " << (w.applyEnabled ? "enabled" : "disabled") << "\n"
             << "read failed: " << (w.readFailed ? 1 : 0) << "\n";
    }

    int list()
    {
        // list always scans again, so it shows the bus now rather than what start-up found.
        controller_->scanDevices();
        const DeviceState& s = controller_->device();
        out_ << "devices: " << s.deviceCount << "\n";
        // Counts of 100 and above get a text of their own, before the several-devices case; no
        // device is reported only when there is no receiver either.
        if (s.deviceCount >= 100)
            out_ << "status: " << text(kTxtNeedsNewerProgram) << "\n";
        else if (s.deviceCount > 1)
            out_ << "status: " << text(kTxtSeveralDevices) << "\n";
        else if (s.deviceCount <= 0 && !s.receiverPresent())
            out_ << "status: " << text(kTxtNoDevice) << "\n";
        if (s.deviceCount == 1) {
            // Details are printed only for exactly one device, with trailing CR and LF cut from
            // the version text.
            std::string version = s.hardwareVersionText;
            while (!version.empty() && (version.back() == '\n' || version.back() == '\r'))
                version.pop_back();
            out_ << "model: " << s.modelCode << "\n"
                 << "name: " << displayName(s.modelCode) << "\n"
                 << "firmware: " << version << "\n"
                 << "path: " << s.devicePath << "\n";
        }
        // The receiver id is printed as four bytes in two-digit lower-case hex, joined by colons.
        if (s.receiverPresent())
            out_ << fmt::format("receiver: attached, id {:02x}:{:02x}:{:02x}:{:02x}\n", s.receiverId[0],
                                s.receiverId[1], s.receiverId[2], s.receiverId[3]);
        else
            out_ << "receiver: none\n";
        for (const std::string& path : s.deniedPaths)
            out_ << "permission denied: " << path << "\n";
        // When any interface was refused, the explanation and the commands that grant access
        // follow the list of paths.
        if (!s.deniedPaths.empty())
            out_ << cvk::kPermissionDenied << "\n" << cvk::kPermissionFix << "\n";
        return 0;
    }

    std::ostream& out_;
    std::ostream& err_;
    // One entry for each --simulate option, in the order given.
    std::vector<std::string> simulate_;
    std::optional<std::string> deployProfile_;
    // 0 means --count was not given.
    int deployCount_ = 0;
    std::string deployLog_;
    bool deployPair_ = false;
    std::vector<sim::PlugStep> plugSteps_;
    std::optional<std::string> profileVerb_;
    std::vector<std::string> profileArgs_;
    // Unset when --list was not given.
    std::optional<bool> listF_;
    bool replace_ = false;
    bool simulateBootloader_ = false;
    bool noHotplugEvents_ = false;
    std::string bootloaderSetup_;
    std::optional<std::string> firmwareFile_;
    std::string trace_;
    std::string settingsPath_;
    int desktopWidth_ = 1920;
    bool swapped_ = false;

    // Set by --layout, or on first use from the session.
    std::unique_ptr<IKeyboardLayout> layout_;
    bool layoutFromOption_ = false;
    // Comes from ensureController, or from deploy's plug plan with simulated devices.
    std::unique_ptr<IHotplugMonitor> hotplug_;
    std::vector<MenuItem> lastMenu_;
    StartOptions startOptions_;
    CliView view_;
    FixedSystemSettings system_;
    CCorvaneApp app_;
    std::unique_ptr<IClock> clock_;
    std::unique_ptr<sim::SimBus> simBus_;
    std::unique_ptr<IHidBus> systemBus_;
    std::unique_ptr<IHidBus> cachingBus_;
    // The bus the controller uses: the caching bus when one exists, else the system or simulated
    // bus.
    IHidBus* bus_ = nullptr;
    std::unique_ptr<ISettingsStore> store_;
    std::unique_ptr<CMainController> controller_;
};

}  // namespace

// Each call gets a fresh session, so options and devices never carry over from one run to the
// next.
int runCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    CliSession session(out, err);
    return session.run(args);
}

}  // namespace cvk
