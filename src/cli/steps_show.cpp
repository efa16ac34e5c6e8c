// What the program holds and shows: the block, the state, the picture
// area, the texts and the keyboard layout.

#include <fmt/format.h>

#include "app/exit_codes.h"
#include "app/picture_area.h"
#include "cli/session.h"
#include "config/pointer_settings.h"
#include "device/model_views.h"
#include "device/models.h"
#include "keys/key_names.h"
#include "keys/key_table.h"
#include "keys/strokes.h"
#include "profiles/profile_store.h"
#include "texts/text_ids.h"
#include "texts/text_table.h"
#include "texts/texts.h"

namespace cvk {

namespace {

// Builds a hex dump in rows of 16 bytes. Each row starts with the offset of its first byte,
// right-aligned to width 3, followed by two-digit uppercase hex bytes. For example, length 20
// gives "  0:" with 16 bytes and " 16:" with 4 bytes. A length of zero or less gives an empty
// string.
std::string hexLines(const uint8_t* data, int length)
{
    std::string text;
    for (int row = 0; row < length; row += 16) {
        text += fmt::format("{:3}:", row);
        // The `i < length` bound makes the last row stop early instead of running past the data.
        for (int i = row; i < row + 16 && i < length; ++i)
            text += fmt::format(" {:02X}", data[i]);
        text += "\n";
    }
    return text;
}

// Line breaks of a one-line listing shown as \r and \n.
std::string escaped(const std::string& text)
{
    // Each CR and LF becomes a two-character escape, so a multi-line caption or status text still
    // prints on one output line; all other characters are copied unchanged.
    std::string result;
    for (char c : text)
        result += c == '\r' ? "\\r" : c == '\n' ? "\\n" : std::string(1, c);
    return result;
}

// Prints the picture area as text: the picture name, then each label's position, size, alignment,
// colour and caption, then the visible slider knobs, the settings-view state, and the status band
// lines and symbol. The hovered item number is passed to both pictureLabels and statusBand;
// showStep passes kItemNone when no number is given.
void showPicture(CliSession& cli, int hovered)
{
    const CMainController& c = *cli.controller;
    const DeviceState& s = c.device();
    // The label's align value is cast to int and used as the index into this array, so the entries
    // follow the order of its enumerators.
    static constexpr const char* kAligns[] = {"middle left", "left",        "centre",
                                              "right",       "bottom left", "bottom right"};
    cli.out << "picture: " << shownPicture(s).name << "\n";
    // The area's own coordinates: its top at 0, its bottom B at the window's height for it.
    constexpr int kBottom = 315;
    // The context is built once and reused for every label caption.
    const DescribeContext context = describeContext(s, c.config(), c.window().fadeLevel);
    for (const PictureLabel& label :
         pictureLabels(s, kBottom, hovered, c.window().fadeLevel, c.window().readFailed)) {
        const Description caption =
            describe(context, label.button, DescriptionForm::Caption, cli.keyTextFn());
        // Width and height come from the rectangle's edges. For example, left 10 and right 60
        // print a width of 50.
        cli.out << fmt::format("label {}: {},{} {}x{} {} rgb({},{},{}) \"{}\"\n", label.button,
                               label.rect.left, label.rect.top, label.rect.right - label.rect.left,
                               label.rect.bottom - label.rect.top, kAligns[static_cast<int>(label.align)],
                               label.colour.red, label.colour.green, label.colour.blue,
                               escaped(caption.text));
    }
    // Only rows accepted by rowVisible are listed; their visibility depends on whether the
    // settings view is open.
    for (int row = 0; row < kSliderRows; ++row)
        if (rowVisible(row, s, c.window().settingsViewOpen))
            cli.out << fmt::format("slider {}: knob at x {}\n", row, knobX(row, c.config()));
    // When there is no wireless picture, this prints "none" whatever settingsViewOpen holds;
    // otherwise it prints open or closed.
    cli.out << "settings view: "
            << (!c.window().wirelessPicture   ? "none"
                : c.window().settingsViewOpen ? "open"
                                              : "closed")
            << "\n";
    const StatusBand band =
        statusBand(s, c.config(), hovered, c.window().fadeLevel, cli.keyTextFn(), c.window().readFailed);
    for (const StatusLine& line : band.lines) {
        cli.out << "status" << (line.heading ? " heading" : "");
        // The colour is optional; a line without one prints no rgb part.
        if (line.colour)
            cli.out << fmt::format(" rgb({},{},{})", line.colour->red, line.colour->green, line.colour->blue);
        cli.out << ": " << escaped(line.text) << "\n";
    }
    // The symbol is printed as its integer value, and only when it is not None.
    if (band.symbol != StatusSymbol::None)
        cli.out << "symbol: " << static_cast<int>(band.symbol) << "\n";
}

// Lists the profiles numbered from 0 in list order, marking modified ones and the active one, then
// lists the selector lines with a star on the current line. The header gains "(F list)" when the
// model code uses the F profile list.
void showProfiles(CliSession& cli)
{
    const CMainController& c = *cli.controller;
    const CProfileSession& profiles = c.profiles();
    cli.out << "profiles" << (usesProfileListF(c.device().modelCode) ? " (F list)" : "") << ":\n";
    int n = 0;
    for (const CProfileClass& p : profiles.list()) {
        // The active profile is found by comparing addresses, so only the very object returned by
        // active() is marked.
        cli.out << fmt::format("  {} \"{}\"", n++, p.name) << (p.modified ? " modified" : "")
                << (&p == profiles.active() ? " active" : "") << "\n";
    }
    cli.out << "selector:\n";
    const std::vector<SelectorLine>& lines = profiles.selector();
    for (size_t i = 0; i < lines.size(); ++i)
        cli.out << "  \"" << lines[i].name << "\""
                << (static_cast<int>(i) == profiles.currentLine() ? " *" : "") << "\n";
}

void showState(CliSession& cli)
{
    const CMainController& c = *cli.controller;
    const DeviceState& s = c.device();
    const WindowState& w = c.window();
    const CWirelessStatus& wireless = c.wireless();
    // Removes only trailing CR and LF characters. For example, "1.2\r\n" becomes "1.2"; inner line
    // breaks are kept.
    auto trimmed = [](std::string t) {
        while (!t.empty() && (t.back() == '\n' || t.back() == '\r'))
            t.pop_back();
        return t;
    };
    cli.out << "devices: " << s.deviceCount << "\n"
            << "model: " << s.modelCode << "\n"
            << fmt::format("firmware: 0x{:04X}\n", s.firmwareVersion)
            << "exchanged length: " << c.config().exchangedLength << "\n"
            << "title: " << cli.view.title << "\n"
            << "device path: "
            << (cli.view.controlTexts.count(kCtlDevicePath) ? cli.view.controlTexts.at(kCtlDevicePath) : "")
            << "\n"
            << "hardware version: " << trimmed(s.hardwareVersionText) << "\n"
            << "firmware text: " << w.firmwareText << "\n"
            << "serial: " << w.serialText << "\n"
            << "tray tip: " << escaped(cli.view.trayTip) << "\n"
            << "tray icon: " << (cli.view.trayIcon == kIconNoDevice ? "no device" : "normal") << "\n";
    // Controls whose enabled value is empty appear in neither list; the others are sorted into
    // "on" or "off" by that value, as a space-separated list of ids.
    std::string on, off;
    for (const auto& [id, control] : cli.view.controls.byId())
        if (control->enabled)
            (*control->enabled ? on : off) += " " + std::to_string(id);
    cli.out << "enabled:" << on << "\n"
            << "disabled:" << off << "\n"
            << "busy: " << (s.busy ? 1 : 0) << "\n"
            << "transfer mark: " << w.transferMark << "\n"
            << "fade level: " << w.fadeLevel << "\n"
            << "signal level: " << wireless.signalLevel() << "\n"
            << "battery: " << wireless.batteryState() << " (" << wireless.batteryPercent() << " %)\n"
            << "link value: " << wireless.linkValue() << "\n"
            << "apply button: " << (w.applyEnabled() ? "enabled" : "disabled") << "\n"
            << "read failed: " << (w.readFailed ? 1 : 0) << "\n"
            << "modified: " << (w.modified ? 1 : 0) << "\n";
}

// Dispatches "show" by its first word. "layout" is accepted only as the whole argument string.
// "picture" takes an optional item number as its second word. Every other target must be a single
// word from the fixed list. Each branch that reads the controller calls ensureController first.
int showStep(CliSession& s, const std::string& args)
{
    std::istringstream words(args);
    std::string what, hoverWord;
    words >> what >> hoverWord;
    // The `what == args` test rejects trailing words. For example, "layout x" skips this branch
    // and then fails the single-word check below with a usage error.
    if (what == "layout" && what == args) {
        // Which layout names keys and types signatures, and why that one.
        IKeyboardLayout& l = s.layout();
        s.out << "layout: " << l.name() << "\n";
        // Where the layout came from, in order of precedence: the --layout option, then the
        // session's input language when the layout reports an empty source, then the layout's own
        // source text.
        s.out << "source: "
              << (s.options.layout.has_value() ? std::string("--layout")
                  : l.source().empty()         ? std::string("the session's input language")
                                               : l.source())
              << "\n";
        return 0;
    }
    if (what == "picture") {
        int hovered = kItemNone;
        // An empty second word leaves hovered at kItemNone; a word that does not parse as a number
        // is a usage error.
        if (!hoverWord.empty() && !CliSession::parseNumber(hoverWord, hovered))
            return s.usageError("show picture [N]: N is an item number");
        if (!s.ensureController())
            return s.setupFailure;
        showPicture(s, hovered);
        return 0;
    }
    // Reached for everything except picture and a bare layout, so any extra word here is a usage
    // error.
    if (what != args)
        return s.usageError("show block|reference|state|store|profiles|tray|labels|layout|picture [N]");
    // Layout and picture are left out of this message because both were handled above.
    if (what != "block" && what != "reference" && what != "state" && what != "store" && what != "profiles" &&
        what != "tray" && what != "labels")
        return s.usageError("show block|reference|state|store|profiles|tray|labels");
    if (!s.ensureController())
        return s.setupFailure;
    const CMainController& c = *s.controller;
    if (what == "block" || what == "reference") {
        // Both byte sets are dumped up to exchangedLength, not up to the container's own size.
        const auto& bytes = what == "block" ? c.config().block : c.config().reference;
        s.out << hexLines(bytes.data(), c.config().exchangedLength);
    } else if (what == "state") {
        showState(s);
    } else if (what == "labels") {
        const DescribeContext context = describeContext(c.device(), c.config(), c.window().fadeLevel);
        const int buttons = pictureLayout(c.device().modelCode, c.device().receiverPresent()).buttons;
        // The loop runs to buttons inclusive: n = 0 is the pad and 1 to buttons are the buttons.
        // For example, 9 buttons print 10 lines.
        for (int n = 0; n <= buttons; ++n)
            s.out << (n == 0 ? std::string("pad") : fmt::format("button {}", n)) << ": "
                  << describe(context, n, DescriptionForm::Caption, s.keyTextFn()).text << "\n";
    } else if (what == "profiles") {
        showProfiles(s);
    } else if (what == "tray") {
        for (const TrayMenuItem& item : c.trayMenu()) {
            // Tray items with command 0 print as a divider line.
            if (item.command == 0) {
                s.out << "  ----\n";
                continue;
            }
            s.out << "  " << item.command << " " << item.text << (item.checked ? " [x]" : "")
                  << (item.isDefault ? " (default)" : "") << "\n";
        }
    } else {
        // The only target left at this point is "store". Each entry prints its section, its name
        // and its kind; byte entries also print their size and a hex dump.
        for (const SettingEntry& e : s.store->all()) {
            s.out << "[" << e.section << "] " << e.entry;
            switch (e.kind) {
            case SettingKind::Integer: s.out << " int " << e.integer << "\n"; break;
            case SettingKind::Text: s.out << " text \"" << e.text << "\"\n"; break;
            case SettingKind::Bytes:
                s.out << " bytes " << e.bytes.size() << "\n"
                      << hexLines(e.bytes.data(), static_cast<int>(e.bytes.size()));
                break;
            }
        }
    }
    return 0;
}

}  // namespace

namespace steps {

// Joins the arguments with single spaces, so showStep sees a string such as "picture 3" and can
// check it against the bare target word.
int show(CliSession& s, const StepCall& call)
{
    std::string what;
    for (const std::string& a : call.arguments)
        what += (what.empty() ? "" : " ") + a;
    return showStep(s, what);
}

int text(CliSession& s, const StepCall& call)
{
    // The id must parse as a number before anything else is done; otherwise this is a usage error.
    int id = 0;
    if (!CliSession::parseNumber(call.argument(0), id))
        return s.usageError("text takes a text id");
    // The text table comes with the start-up, which needs the settings.
    if (!s.ensureController())
        return s.setupFailure;
    s.out << cvk::text(id) << "\n";
    return kExitOk;
}

// Prints the language template; unlike text, it does not call ensureController.
int texts(CliSession& s, const StepCall&)
{
    s.out << languageTemplate();
    return kExitOk;
}

int keytext(CliSession& s, const StepCall& call)
{
    int word = 0;
    // The range check comes before the narrowing cast, so a value such as 0x10000 is rejected
    // instead of wrapping to 0.
    if (!CliSession::parseNumber(call.argument(0), word) || word < 0 || word > 0xFFFF)
        return s.usageError("keytext takes a key word such as 0x0106");
    s.out << keyText(static_cast<uint16_t>(word), s.layout()) << "\n";
    return kExitOk;
}

int strokes(CliSession& s, const StepCall& call)
{
    // The UTF-8 argument is converted to UTF-16 and then to key strokes through the session
    // layout. Only the first count strokes are printed, each as its usage byte and modifier byte.
    const StrokeConversion c = textToStrokes(utf16FromUtf8(call.argument(0)), s.layout());
    s.out << "strokes: " << c.count << " (limit " << c.lengthLimit << ")\n";
    for (int i = 0; i < c.count; ++i)
        s.out << fmt::format("  {:3}: 0x{:02X} 0x{:02X}\n", i, c.strokes[i].usage, c.strokes[i].modifier);
    return kExitOk;
}

int labels(CliSession& s, const StepCall&)
{
    s.out << "layout: " << s.layout().name() << "\n";
    // Prints one row per kKeyTable entry: the code, the name padded to 12 characters (empty when
    // null), and the plain, shift and ctrl-alt labels from the current layout.
    for (int i = 0; i < static_cast<int>(kKeyTable.size()); ++i) {
        const KeyLabels l = keyLabels(i, s.layout());
        s.out << fmt::format("  0x{:04X} {:<12} \"{}\" \"{}\" \"{}\"\n", kKeyTable[i].code,
                             kKeyTable[i].name ? kKeyTable[i].name : "", l.plain, l.shift, l.ctrlAlt);
    }
    return kExitOk;
}

}  // namespace steps
}  // namespace cvk
