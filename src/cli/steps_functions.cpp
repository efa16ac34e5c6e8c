// Button functions: the menus, the names a script gives functions by, and
// the dialogs a function opens.

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

#include "app/exit_codes.h"
#include "app/picture_area.h"
#include "cli/session.h"
#include "config/pointer_settings.h"
#include "device/model_views.h"
#include "keys/key_names.h"
#include "keys/keyboard_model.h"
#include "keys/strokes.h"
#include "texts/html_text.h"
#include "texts/text_ids.h"
#include "texts/text_table.h"
#include "texts/texts.h"

namespace cvk {

namespace {

// "\n" in a step's text stands for a line break (CR LF, as the edit field gives it).
std::string unescape(const std::string& text)
{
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

// A menu text as a script may type it: no accelerator marks, no trailing
// dots, any case.
std::string folded(const std::string& text)
{
    std::string out;
    for (char c : text)
        if (c != '&')
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    while (!out.empty() && (out.back() == '.' || out.back() == ' '))
        out.pop_back();
    while (!out.empty() && out.front() == ' ')
        out.erase(out.begin());
    return out;
}

// The stable name: the English menu text in lower case, words joined by
// '-'. English, so that a script works in every interface language.
std::string shortName(const MenuItem& item)
{
    std::string english = item.textId ? defaultText(item.textId) : item.text;
    // "Undo\tCtrl+Z": the shortcut after the tab is no part of the name.
    english = english.substr(0, english.find('\t'));
    std::string out;
    for (char c : english) {
        if (c == '&')
            continue;
        if (std::isalnum(static_cast<unsigned char>(c)))
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        else if (!out.empty() && out.back() != '-')
            out += '-';
    }
    while (!out.empty() && out.back() == '-')
        out.pop_back();
    return out;
}

struct Function {
    std::string name;  // empty for items whose text makes no name ("@")
    int command;
    std::string text;
    bool ticked;
    bool grayed;
    bool isDefault;
};

// The leaves of a button's menu: what it can be given.
void collect(const std::vector<MenuItem>& menu, std::vector<Function>& out)
{
    for (const MenuItem& item : menu) {
        if (item.isSubmenu()) {
            collect(item.submenu, out);
            continue;
        }
        if (item.separator || item.command == 0)
            continue;
        std::string text = item.text;
        if (const size_t tab = text.find('\t'); tab != std::string::npos)
            text = text.substr(0, tab) + " (" + text.substr(tab + 1) + ")";
        Function f{shortName(item), item.command, text, item.ticked, item.grayed, item.isDefault};
        // Two items of one menu never share a name.
        int same = 1;
        for (const Function& other : out)
            if (!f.name.empty() && (other.name == f.name || other.name.starts_with(f.name + "-")))
                ++same;
        if (same > 1)
            f.name += fmt::format("-{}", same);
        out.push_back(std::move(f));
    }
}

std::string buttonName(int n) { return n == 0 ? "pad" : fmt::format("button {}", n); }

// The menu a button opens now, or an exit code with its message.
std::optional<std::vector<Function>> functionsOf(CliSession& s, int button, int& rc)
{
    std::optional<std::vector<MenuItem>> menu = s.controller->openButtonMenu(button, false);
    if (!menu) {
        const DeviceState& d = s.controller->device();
        rc = d.deviceCount != 1
                 ? s.fail(kExitNoDevice, d.deviceCount > 1 ? text(kTxtSeveralDevices) : text(kTxtNoDevice))
                 : s.fail(kExitRefused, buttonName(button) +
                                            ": the attached model has no such "
                                            "button");
        return std::nullopt;
    }
    s.lastMenu = std::move(*menu);
    std::vector<Function> functions;
    collect(s.lastMenu, functions);
    return functions;
}

int buttonArgument(CliSession& s, const std::string& given, int& button)
{
    button = CliSession::buttonNumber(given);
    if (button < 0)
        return s.usageError(fmt::format("'{}' is no button: give pad or 1..9", given));
    return kExitOk;
}

}  // namespace

namespace steps {

int button(CliSession& s, const StepCall& call)
{
    int n = 0;
    if (const int rc = buttonArgument(s, call.argument(0), n); rc != kExitOk)
        return rc;
    if (call.arguments.size() > 1 && call.argument(1) != "ctrl")
        return s.usageError("button takes a button (pad or 0..9) and optionally ctrl");
    if (!s.ensureController())
        return s.setupFailure;
    // The window's rule: no menu without a single device or on a button the
    // picture does not show.
    std::optional<std::vector<MenuItem>> menu = s.controller->openButtonMenu(n, call.arguments.size() > 1);
    if (!menu) {
        // What the window shows; 'assign' is the step that fails on it.
        s.out << "no menu\n";
        return kExitOk;
    }
    s.lastMenu = std::move(*menu);
    s.out << menuTree(s.lastMenu);
    return kExitOk;
}

int listFunctions(CliSession& s, const StepCall& call)
{
    int only = -1;
    if (!call.arguments.empty())
        if (const int rc = buttonArgument(s, call.argument(0), only); rc != kExitOk)
            return rc;
    if (!s.ensureController())
        return s.setupFailure;
    const DeviceState& d = s.controller->device();
    const int last = pictureLayout(d.modelCode, d.receiverPresent()).buttons;
    if (only > last)
        return s.fail(kExitRefused, buttonName(only) + ": the attached model has no such button");
    for (int n = only < 0 ? 0 : only; n <= (only < 0 ? last : only); ++n) {
        int rc = kExitOk;
        const std::optional<std::vector<Function>> functions = functionsOf(s, n, rc);
        if (!functions)
            return rc;
        s.out << buttonName(n) << ":\n";
        size_t width = 1;
        for (const Function& f : *functions)
            width = std::max(width, f.name.size());
        for (const Function& f : *functions)
            s.out << fmt::format("  {:<{}}  {:>5}  {}{}{}{}\n", f.name.empty() ? "-" : f.name, width,
                                 f.command, f.text, f.ticked ? " [x]" : "", f.isDefault ? " (default)" : "",
                                 f.grayed ? " (not available)" : "");
    }
    s.controller->closeButtonMenu();
    return kExitOk;
}

int assign(CliSession& s, const StepCall& call)
{
    int n = 0;
    if (const int rc = buttonArgument(s, call.argument(0), n); rc != kExitOk)
        return rc;
    const std::string& given = call.argument(1);
    if (!s.ensureController())
        return s.setupFailure;
    int rc = kExitOk;
    const std::optional<std::vector<Function>> functions = functionsOf(s, n, rc);
    if (!functions)
        return rc;
    int number = 0;
    const bool byNumber = CliSession::parseNumber(given, number);
    // The number, the name or the menu text; else the start of one name
    // ("click" for click-select) when no other name starts so.
    const Function* chosen = nullptr;
    std::vector<const Function*> starting;
    const std::string wanted = folded(given);
    for (const Function& f : *functions) {
        const bool exact = byNumber ? f.command == number
                                    : f.name == wanted || folded(f.text) == wanted ||
                                          folded(f.text.substr(0, f.text.find(" ("))) == wanted;
        if (exact && !chosen)
            chosen = &f;
        if (!byNumber && !wanted.empty() && f.name.starts_with(wanted + "-"))
            starting.push_back(&f);
    }
    if (!chosen && starting.size() == 1)
        chosen = starting.front();
    if (!chosen && starting.size() > 1) {
        std::string names;
        for (const Function* f : starting)
            names += (names.empty() ? "" : ", ") + f->name;
        s.controller->closeButtonMenu();
        return s.fail(kExitBadInput,
                      fmt::format("{}: '{}' could be {}; give the whole name", buttonName(n), given, names));
    }
    if (!chosen) {
        s.controller->closeButtonMenu();
        return s.fail(kExitBadInput, fmt::format("{} has no function '{}' on this model; "
                                                 "'list-functions {}' lists what it can take",
                                                 buttonName(n), given, call.argument(0)));
    }
    if (chosen->grayed) {
        s.controller->closeButtonMenu();
        return s.fail(kExitRefused,
                      fmt::format("{}: '{}' is not available now", buttonName(n), chosen->text));
    }
    const auto shownCaption = [&s, n] {
        const CMainController& c = *s.controller;
        std::string caption = describe(describeContext(c.device(), c.config(), c.window().fadeLevel), n,
                                       DescriptionForm::Caption, s.keyTextFn())
                                  .text;
        // The picture's lines, on one line.
        std::string line;
        for (char ch : caption) {
            if (ch != '\r' && ch != '\n')
                line += ch;
            else if (!line.empty() && !line.ends_with("; "))
                line += "; ";
        }
        if (line.ends_with("; "))
            line.resize(line.size() - 2);
        return line;
    };
    // What it has already: choosing a ticked item again would switch a
    // setting of the pad off.
    if (chosen->ticked) {
        s.controller->closeButtonMenu();
        s.out << buttonName(n) << ": " << shownCaption() << " (already)\n";
        return kExitOk;
    }
    const ConfigModel before = s.controller->config();
    s.runCommand(chosen->command);
    s.drainPosted();
    const ConfigModel& after = s.controller->config();
    const bool changed = before.block != after.block || before.snippetText != after.snippetText ||
                         before.signatureText != after.signatureText;
    if (!changed) {
        // Refused by a rule (one button must click), or its dialog cancelled.
        s.out << "assign: " << buttonName(n) << " not changed\n";
        return kExitRefused;
    }
    s.out << buttonName(n) << ": " << shownCaption() << "\n";
    return kExitOk;
}

int describe(CliSession& s, const StepCall& call)
{
    int n = 0;
    if (const int rc = buttonArgument(s, call.argument(0), n); rc != kExitOk)
        return rc;
    if (!s.ensureController())
        return s.setupFailure;
    const CMainController& c = *s.controller;
    s.out << describe(describeContext(c.device(), c.config(), c.window().fadeLevel), n,
                      DescriptionForm::Hover, s.keyTextFn())
                 .text
          << "\n";
    return kExitOk;
}

int hint(CliSession& s, const StepCall& call)
{
    int command = 0;
    if (!CliSession::parseNumber(call.argument(0), command))
        return s.usageError("hint takes a menu command number");
    if (!s.ensureController())
        return s.setupFailure;
    std::string itemText;
    if (const MenuItem* item = findMenuItem(s.lastMenu, command))
        itemText = item->text;
    const std::optional<std::string> h = menuHint(command, itemText);
    s.out << (h ? *h : std::string("(no hint)")) << "\n";
    return kExitOk;
}

int tip(CliSession& s, const StepCall& call)
{
    int n = 0;
    if (const int rc = buttonArgument(s, call.argument(0), n); rc != kExitOk)
        return rc;
    if (!s.ensureController())
        return s.setupFailure;
    const CMainController& c = *s.controller;
    // As the window renders it: through the one filter.
    const std::optional<std::string> t =
        textTooltip(c.config().block[static_cast<size_t>(n)], c.device().modelCode,
                    untilNul(c.config().snippetText.data(), c.config().snippetText.size()),
                    untilNul(c.config().signatureText.data(), c.config().signatureText.size()));
    s.out << (t && n > 0 ? shownHtml(*t) : std::string("(no tip)")) << "\n";
    return kExitOk;
}

int keyboard(CliSession& s, const StepCall& call)
{
    const std::string& given = call.argument(0);
    int word = 0;
    if (given == "cancel") {
        s.view.nextKeyWord = std::optional<uint16_t>();
    } else if (CliSession::parseNumber(given, word) && word >= 0 && word <= 0xFFFF) {
        // The dialog's own rules shape the word; with nothing selected its
        // OK button cannot be pressed.
        KeyboardModel model(static_cast<uint16_t>(word));
        s.view.nextKeyWord = model.okEnabled() ? std::optional<uint16_t>(model.keyWord()) : std::nullopt;
    } else {
        return s.usageError("keyboard takes a key word such as 0x0106, or cancel");
    }
    return kExitOk;
}

int signature(CliSession& s, const StepCall& call)
{
    const std::string& given = call.argument(0);
    if (given == "cancel")
        s.view.nextSignature = std::optional<std::u16string>();
    else
        s.view.nextSignature = std::optional<std::u16string>(utf16FromUtf8(unescape(given)));
    return kExitOk;
}

}  // namespace steps
}  // namespace cvk
