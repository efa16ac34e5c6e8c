/*
 * Converts characters to key strokes and back for xkb layouts. compileTables runs every key of
 * kScanKeys through an xkb_state in eight shift states. That gives a table of what each key types
 * and an index from each character to its strokes, preferred first, and XkbLayout answers all
 * lookups from these two. A session XkbLayout connects to a live X11 or Wayland keymap, trying
 * them in the configured order, and rebuilds its tables in refresh() when the keymap or group
 * changes. Without a live keymap it uses configuredLayout, which tries GNOME settings, kxkbrc, the
 * environment, then the Debian, X.org and vconsole files, and ends at "us". The remaining
 * functions map scan codes to evdev codes and back, and read GNOME input sources through
 * GSettings.
 */
#include "platform/linux/xkb_layout.h"

#include <gio/gio.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <unordered_map>
#include <vector>

#include "platform/ini_text.h"
#include "platform/linux/desktop_mouse.h"
#include "platform/linux/live_keymap.h"

namespace cvk {

namespace {

// Pairs a set-1 scan code, where prefixed keys are written as 0xE0xx, with its evdev key code.
struct ScanKey {
    int scanCode;
    int evdev;
};

// The keys of a 105-key PC keyboard. Searching for a character walks them
// in this order, so the main block wins over the keypad (which types "*",
// "+", "-" and "/" too) and the keypad over the navigation keys. Without
// the 0xE0 prefix set 1 and evdev number the keys alike.
constexpr auto kScanKeys = std::to_array<ScanKey>({
    // Main block.
    {0x01, 1},
    {0x02, 2},
    {0x03, 3},
    {0x04, 4},
    {0x05, 5},
    {0x06, 6},
    {0x07, 7},
    {0x08, 8},
    {0x09, 9},
    {0x0A, 10},
    {0x0B, 11},
    {0x0C, 12},
    {0x0D, 13},
    {0x0E, 14},
    {0x0F, 15},
    {0x10, 16},
    {0x11, 17},
    {0x12, 18},
    {0x13, 19},
    {0x14, 20},
    {0x15, 21},
    {0x16, 22},
    {0x17, 23},
    {0x18, 24},
    {0x19, 25},
    {0x1A, 26},
    {0x1B, 27},
    {0x1C, 28},
    {0x1D, 29},
    {0x1E, 30},
    {0x1F, 31},
    {0x20, 32},
    {0x21, 33},
    {0x22, 34},
    {0x23, 35},
    {0x24, 36},
    {0x25, 37},
    {0x26, 38},
    {0x27, 39},
    {0x28, 40},
    {0x29, 41},
    {0x2A, 42},
    {0x2B, 43},
    {0x2C, 44},
    {0x2D, 45},
    {0x2E, 46},
    {0x2F, 47},
    {0x30, 48},
    {0x31, 49},
    {0x32, 50},
    {0x33, 51},
    {0x34, 52},
    {0x35, 53},
    {0x36, 54},
    {0x38, 56},
    {0x39, 57},
    {0x3A, 58},
    {0x56, 86},
    // Function row and locks.
    {0x3B, 59},
    {0x3C, 60},
    {0x3D, 61},
    {0x3E, 62},
    {0x3F, 63},
    {0x40, 64},
    {0x41, 65},
    {0x42, 66},
    {0x43, 67},
    {0x44, 68},
    {0x57, 87},
    {0x58, 88},
    {0x45, 69},
    {0x46, 70},
    // Keypad.
    {0x37, 55},
    {0x47, 71},
    {0x48, 72},
    {0x49, 73},
    {0x4A, 74},
    {0x4B, 75},
    {0x4C, 76},
    {0x4D, 77},
    {0x4E, 78},
    {0x4F, 79},
    {0x50, 80},
    {0x51, 81},
    {0x52, 82},
    {0x53, 83},
    {0xE01C, 96},
    {0xE035, 98},
    // Keys with the 0xE0 prefix.
    {0xE01D, 97},
    {0xE037, 99},
    {0xE038, 100},
    {0xE047, 102},
    {0xE048, 103},
    {0xE049, 104},
    {0xE04B, 105},
    {0xE04D, 106},
    {0xE04F, 107},
    {0xE050, 108},
    {0xE051, 109},
    {0xE052, 110},
    {0xE053, 111},
    {0xE05B, 125},
    {0xE05C, 126},
    {0xE05D, 127},
});
// The count is checked because kMainBlockKeys splits this table and kPlainKeyRows stores row
// numbers in int8_t.
static_assert(kScanKeys.size() == 104);
// The number of entries under "Main block" above; collect() treats them as one group that is
// searched before everything else.
constexpr size_t kMainBlockKeys = 58;
// One column per shift state, 0 to 7; charForStroke rejects any state outside that range.
constexpr int kStates = 8;
constexpr int kEvdevRightAlt = 100;
// xkb key codes are evdev codes plus 8, e.g. right Alt's evdev 100 becomes xkb 108.
constexpr int kEvdevToXkb = 8;
constexpr int kScanEnter = 0x1C;
constexpr int kScanKeypadEnter = 0xE01C;

// Search order of the shift states: plain, Shift, Alt Gr, Shift+Alt Gr,
// then the Ctrl states that type control characters.
constexpr std::array<int, 6> kSearchStates = {0, 1, 6, 7, 2, 3};

// Dead keys type nothing by themselves in xkb; they stand for their accent.
char32_t deadKeyAccent(xkb_keysym_t sym)
{
    // Other keysyms give 0, so a key that types nothing still counts as typing nothing.
    switch (sym) {
    case XKB_KEY_dead_grave: return U'`';
    case XKB_KEY_dead_acute: return U'\u00B4';
    case XKB_KEY_dead_circumflex: return U'^';
    case XKB_KEY_dead_tilde: return U'~';
    case XKB_KEY_dead_macron: return U'\u00AF';
    case XKB_KEY_dead_breve: return U'\u02D8';
    case XKB_KEY_dead_abovedot: return U'\u02D9';
    case XKB_KEY_dead_diaeresis: return U'\u00A8';
    case XKB_KEY_dead_abovering: return U'\u02DA';
    case XKB_KEY_dead_doubleacute: return U'\u02DD';
    case XKB_KEY_dead_caron: return U'\u02C7';
    case XKB_KEY_dead_cedilla: return U'\u00B8';
    case XKB_KEY_dead_ogonek: return U'\u02DB';
    case XKB_KEY_dead_iota: return U'\u037A';
    case XKB_KEY_dead_voiced_sound: return U'\u309B';
    case XKB_KEY_dead_semivoiced_sound: return U'\u309C';
    default: return 0;
    }
}

// Discards xkb's log messages.
void quietLog(xkb_context*, xkb_log_level, const char*, va_list) {}

struct ContextDeleter {
    void operator()(xkb_context* c) const { xkb_context_unref(c); }
};
struct KeymapDeleter {
    void operator()(xkb_keymap* k) const { xkb_keymap_unref(k); }
};
struct StateDeleter {
    void operator()(xkb_state* s) const { xkb_state_unref(s); }
};
using ContextPtr = std::unique_ptr<xkb_context, ContextDeleter>;
using KeymapPtr = std::unique_ptr<xkb_keymap, KeymapDeleter>;
using StatePtr = std::unique_ptr<xkb_state, StateDeleter>;

// What every key types in every shift state, worked out once per layout so
// that converting text costs only table look-ups.
struct LayoutTables {
    // Indexed by row of kScanKeys, then shift state; 0 means the key types nothing there.
    std::array<std::array<char32_t, kStates>, kScanKeys.size()> chars{};
    // Every key typing a character, the preferred one first.
    std::unordered_map<char32_t, std::vector<KeyStroke>> strokes;
};

ContextPtr newContext()
{
    // XKB_CONTEXT_NO_ENVIRONMENT_NAMES stops the XKB_DEFAULT_* variables from changing what a name
    // compiles to; configuredLayout reads those variables itself, and only when useEnvironment is
    // set.
    ContextPtr context(xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
    if (context)
        xkb_context_set_log_fn(context.get(), quietLog);
    return context;
}

// What the keys type in one group of a keymap.
std::optional<LayoutTables> compileTables(xkb_keymap* keymap, xkb_layout_index_t group)
{
    StatePtr state(xkb_state_new(keymap));
    if (!state)
        return std::nullopt;
    // A group the keymap does not have falls back to the first one.
    if (group >= xkb_keymap_num_layouts(keymap))
        group = 0;

    auto modBit = [&](const char* mod) -> xkb_mod_mask_t {
        const xkb_mod_index_t i = xkb_keymap_mod_get_index(keymap, mod);
        // A modifier the keymap does not define gives an empty mask, so it simply has no effect.
        return i == XKB_MOD_INVALID ? 0 : xkb_mod_mask_t{1} << i;
    };
    const xkb_mod_mask_t shift = modBit(XKB_MOD_NAME_SHIFT);
    const xkb_mod_mask_t ctrl = modBit(XKB_MOD_NAME_CTRL);
    const xkb_mod_mask_t alt = modBit(XKB_MOD_NAME_ALT);

    // Ctrl+Alt types what the right Alt key selects on layouts where that key
    // is Alt Gr; where it is a plain Alt (as on "us") Ctrl+Alt types nothing.
    const xkb_keycode_t rightAlt = kEvdevRightAlt + kEvdevToXkb;
    // Right Alt is pressed on a cleared state to see which modifiers it sets. hasAltGr is true
    // only when it sets some modifier that is none of Alt, Ctrl and Shift.
    xkb_state_update_mask(state.get(), 0, 0, 0, 0, 0, group);
    xkb_state_update_key(state.get(), rightAlt, XKB_KEY_DOWN);
    const xkb_mod_mask_t altGr = xkb_state_serialize_mods(state.get(), XKB_STATE_MODS_EFFECTIVE);
    // The key is released again; charAt sets the whole mask anyway before each lookup.
    xkb_state_update_key(state.get(), rightAlt, XKB_KEY_UP);
    const bool hasAltGr = altGr != 0 && (altGr & (alt | ctrl | shift)) == 0;

    auto charAt = [&](xkb_keycode_t key, xkb_mod_mask_t mods) -> std::pair<char32_t, xkb_level_index_t> {
        // update_mask replaces the modifiers and the locked group on every call, so no lookup
        // depends on the one before it.
        xkb_state_update_mask(state.get(), mods, 0, 0, 0, 0, group);
        // The key's own layout is asked for because xkb may redirect a key that has fewer groups
        // than the keymap.
        const xkb_layout_index_t keyGroup = xkb_state_key_get_layout(state.get(), key);
        const xkb_level_index_t level = xkb_state_key_get_level(state.get(), key, keyGroup);
        // 0 when the key yields no character, e.g. a dead key, which the next line maps to its
        // accent.
        char32_t c = xkb_state_key_get_utf32(state.get(), key);
        if (c == 0)
            c = deadKeyAccent(xkb_state_key_get_one_sym(state.get(), key));
        return {c, level};
    };

    LayoutTables t;
    for (size_t k = 0; k < kScanKeys.size(); ++k) {
        const auto key = static_cast<xkb_keycode_t>(kScanKeys[k].evdev + kEvdevToXkb);
        for (int s = 0; s < kStates; ++s) {
            const xkb_mod_mask_t shiftMods = (s & kShiftStateShift) ? shift : 0;
            char32_t c = 0;
            if ((s & kShiftStateAltGr) == kShiftStateAltGr) {
                // Alt Gr only counts where it selects another level that
                // types something else (the keypad keys keep their symbol).
                if (hasAltGr) {
                    // The same key is also read with the same Shift but without Alt Gr; the Alt Gr
                    // character counts only when it is on another level and differs from that one.
                    const auto [withAltGr, level] = charAt(key, altGr | shiftMods);
                    const auto [without, baseLevel] = charAt(key, shiftMods);
                    if (level != baseLevel && withAltGr != without)
                        c = withAltGr;
                }
            } else {
                // Here the shift state's Ctrl and Alt bits become the keymap's own Ctrl and Alt
                // modifiers.
                const xkb_mod_mask_t mods =
                    shiftMods | ((s & kShiftStateCtrl) ? ctrl : 0) | ((s & kShiftStateAlt) ? alt : 0);
                c = charAt(key, mods).first;
            }
            t.chars[k][s] = c;
        }
    }

    // Ctrl+Enter types a line feed, as Windows layouts have it (xkb gives a
    // carriage return there); it is the stroke for a line feed before Ctrl+J.
    // Reading the key back must give the same, or a line feed typed as
    // Ctrl+Enter would come back as a line break.
    for (size_t k = 0; k < kScanKeys.size(); ++k)
        if (kScanKeys[k].scanCode == kScanEnter || kScanKeys[k].scanCode == kScanKeypadEnter)
            t.chars[k][kShiftStateCtrl] = U'\n';
    // Pushed before collect() runs, so Ctrl+Enter is the first stroke for '\n'. collect() skips
    // this stroke as a duplicate and adds the other ways to type '\n' after it.
    t.strokes[U'\n'].push_back(KeyStroke{kScanEnter, kShiftStateCtrl});
    // States form the outer loop, so within a block the plainest state wins over key order: a
    // character one key types unshifted beats another key's Shifted version, even when that other
    // key comes first in the table.
    auto collect = [&](size_t from, size_t to) {
        for (int s : kSearchStates)
            for (size_t k = from; k < to; ++k)
                if (const char32_t c = t.chars[k][s]; c != 0) {
                    const KeyStroke stroke{kScanKeys[k].scanCode, s};
                    std::vector<KeyStroke>& strokes = t.strokes[c];
                    if (std::find(strokes.begin(), strokes.end(), stroke) == strokes.end())
                        strokes.push_back(stroke);
                }
    };
    // The whole main block is collected first, so any main-block stroke comes before keypad and
    // navigation strokes for the same character.
    collect(0, kMainBlockKeys);
    collect(kMainBlockKeys, kScanKeys.size());
    return t;
}

std::optional<LayoutTables> compileTables(const XkbLayoutName& name)
{
    ContextPtr context = newContext();
    if (!context)
        return std::nullopt;
    // evdev rules and the pc105 model with no options; an empty variant means the layout's
    // default.
    const xkb_rule_names names{"evdev", "pc105", name.layout.c_str(), name.variant.c_str(), ""};
    KeymapPtr keymap(xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (!keymap)
        return std::nullopt;
    // A keymap compiled from names holds this one layout as its only group.
    return compileTables(keymap.get(), 0);
}

// Row in kScanKeys of the scan codes without prefix, -1 for none; reading
// a signature back asks for 254 keys in a row.
constexpr int kPlainScanCodes = 0x59;
// Built at compile time so codes below 0x59 find their row by direct lookup; prefixed codes take
// the linear search in keyIndex.
constexpr auto kPlainKeyRows = [] {
    std::array<int8_t, kPlainScanCodes> rows{};
    rows.fill(-1);
    for (size_t k = 0; k < kScanKeys.size(); ++k)
        if (kScanKeys[k].scanCode < kPlainScanCodes)
            rows[kScanKeys[k].scanCode] = static_cast<int8_t>(k);
    return rows;
}();

std::optional<size_t> keyIndex(int scanCode)
{
    // Negative codes and codes from 0x59 up go to the linear search, which finds only the prefixed
    // codes listed in kScanKeys.
    if (scanCode >= 0 && scanCode < kPlainScanCodes) {
        const int row = kPlainKeyRows[scanCode];
        return row < 0 ? std::nullopt : std::optional<size_t>(row);
    }
    for (size_t k = 0; k < kScanKeys.size(); ++k)
        if (kScanKeys[k].scanCode == scanCode)
            return k;
    return std::nullopt;
}

std::string displayName(const XkbLayoutName& n)
{
    // "de" with variant "nodeadkeys" gives "de(nodeadkeys)".
    return n.variant.empty() ? n.layout : n.layout + "(" + n.variant + ")";
}

std::string trim(const std::string& s)
{
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

std::string unquote(std::string v)
{
    v = trim(v);
    // Quotes are removed only as a matching pair: 'se' gives se, while "se is kept as it is.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return v;
}

// KEY=value lines of a shell-style file, as /etc/default/keyboard and
// /etc/vconsole.conf are written.
std::unordered_map<std::string, std::string> readAssignments(const std::string& path)
{
    std::unordered_map<std::string, std::string> out;
    if (path.empty())
        return out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        line = trim(line);
        if (line.empty() || line[0] == '#')
            continue;
        // rfind(..., 0) == 0 tests for the prefix; "export XKBLAYOUT=se" is read like
        // "XKBLAYOUT=se".
        if (line.rfind("export ", 0) == 0)
            line = trim(line.substr(7));
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        // A key assigned twice keeps its last value.
        out[trim(line.substr(0, eq))] = unquote(line.substr(eq + 1));
    }
    return out;
}

// Option "XkbLayout" "se" lines of an X server configuration snippet.
std::unordered_map<std::string, std::string> readXorgOptions(const std::string& path)
{
    std::unordered_map<std::string, std::string> out;
    if (path.empty())
        return out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string option;
        if (!(words >> option) || option != "Option")
            continue;
        std::vector<std::string> quoted;
        std::string rest;
        std::getline(words, rest);
        // Takes the first two quoted strings: Option "XkbLayout" "se,us" stores "se,us" under
        // "XkbLayout". Lines with fewer than two quoted strings are skipped.
        for (size_t pos = rest.find('"'); pos != std::string::npos && quoted.size() < 2;) {
            const auto end = rest.find('"', pos + 1);
            if (end == std::string::npos)
                break;
            quoted.push_back(rest.substr(pos + 1, end - pos - 1));
            pos = rest.find('"', end + 1);
        }
        if (quoted.size() == 2)
            out[quoted[0]] = quoted[1];
    }
    return out;
}

// "se,us" gives "se"; a list without a comma is taken whole, trimmed.
std::string firstOfList(const std::string& list) { return trim(list.substr(0, list.find(','))); }

std::optional<XkbLayoutName> named(const std::string& layouts, const std::string& variants)
{
    // Only the first entry of each list is used; an empty layout gives nothing, whatever the
    // variants say.
    const std::string layout = firstOfList(layouts);
    if (layout.empty())
        return std::nullopt;
    return XkbLayoutName{layout, firstOfList(variants)};
}

// systemd's table of console keymaps and the X11 layouts that match them:
// "console layout model variant options" per line, "-" for none.
std::optional<XkbLayoutName> consoleKeymapLayout(const std::string& mapPath, const std::string& keymap)
{
    if (mapPath.empty() || keymap.empty())
        return std::nullopt;
    std::ifstream in(mapPath);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        std::string console, layout, model, variant;
        // Lines with fewer than four columns, or for another console keymap, are skipped.
        if (!(words >> console >> layout >> model >> variant) || console != keymap)
            continue;
        return named(layout, variant == "-" ? "" : variant);
    }
    return std::nullopt;
}

std::string envVar(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

// A layout list and its variants as the sources write them ("se,us" and
// "nodeadkeys,"): entry i of each.
XkbLayoutName listEntry(const std::string& layouts, const std::string& variants, size_t i)
{
    // Returns entry n of a comma list, trimmed, or "" when the list is shorter: listEntry("se,us",
    // "nodeadkeys,", 1) gives {"us", ""}.
    auto entry = [](const std::string& list, size_t n) {
        std::istringstream in(list);
        std::string item;
        for (size_t k = 0; std::getline(in, item, ','); ++k)
            if (k == n)
                return trim(item);
        return std::string();
    };
    return {entry(layouts, i), entry(variants, i)};
}

// GNOME's id of an xkb source: "de+nodeadkeys".
XkbLayoutName gnomeId(const std::string& id)
{
    // "de+nodeadkeys" gives {"de", "nodeadkeys"}; an id without '+' is a layout with no variant.
    const auto plus = id.find('+');
    if (plus == std::string::npos)
        return {id, ""};
    return {id.substr(0, plus), id.substr(plus + 1)};
}

std::optional<ConfiguredLayout> gnomeLayout(const InputSourcesReader& read)
{
    // An empty reader, as isolatedLayoutSources sets, means no GNOME settings are read.
    if (!read)
        return std::nullopt;
    const auto sources = read("sources");
    auto firstXkb =
        [](const std::vector<std::pair<std::string, std::string>>& list) -> std::optional<std::string> {
        for (const auto& [type, id] : list)
            if (type == "xkb" && !trim(id).empty())
                return trim(id);
        return std::nullopt;
    };
    // mru-sources starts with the source in use; an entry that is no longer
    // among the sources is stale.
    if (const auto mru = read("mru-sources"))
        if (const auto id = firstXkb(*mru)) {
            // When sources is missing or empty, the mru entry is taken unchecked.
            const bool listed = !sources || sources->empty() ||
                                std::find(sources->begin(), sources->end(),
                                          std::make_pair(std::string("xkb"), *id)) != sources->end();
            if (listed)
                return ConfiguredLayout{gnomeId(*id), "GNOME input sources (mru-sources)"};
        }
    // Otherwise the first entry of type "xkb" in sources; entries of other types and blank ids are
    // skipped.
    if (sources)
        if (const auto id = firstXkb(*sources))
            return ConfiguredLayout{gnomeId(*id), "GNOME input sources (sources)"};
    return std::nullopt;
}

// kxkbrc's [Layout] section: LayoutList and VariantList, in use only with
// Use=true.
std::optional<ConfiguredLayout> kdeLayout(const std::string& configDir)
{
    if (configDir.empty())
        return std::nullopt;
    const std::string path = configDir + "/kxkbrc";
    std::ifstream in(path);
    std::string line, section;
    std::unordered_map<std::string, std::string> layout;
    while (std::getline(in, line)) {
        line = trim(line);
        if (line.empty() || line[0] == '#')
            continue;
        // Any line starting with '[' opens a section; keys are kept only inside [Layout].
        if (line.front() == '[') {
            section = line;
            continue;
        }
        const auto eq = line.find('=');
        if (section == "[Layout]" && eq != std::string::npos)
            layout[trim(line.substr(0, eq))] = trim(line.substr(eq + 1));
    }
    // operator[] yields "" for a missing key, so no Use line means the layout is not in use.
    if (layout["Use"] != "true")
        return std::nullopt;
    const XkbLayoutName name = listEntry(layout["LayoutList"], layout["VariantList"], 0);
    if (name.layout.empty())
        return std::nullopt;
    return ConfiguredLayout{name, path + " [Layout] LayoutList"};
}

// xkb-data's short name of a layout by its description, as a keymap names
// its groups ("Swedish" is "se", "German (no dead keys)" "de(nodeadkeys)");
// "" when the list has no such description.
std::string layoutForDescription(const std::string& description)
{
    // When the file cannot be read the loop never runs and the result is "".
    std::ifstream in("/usr/share/X11/xkb/rules/evdev.lst");
    std::string line, section;
    while (std::getline(in, line)) {
        // Lines beginning "! " name the section, e.g. "! layout" or "! variant".
        if (line.rfind("! ", 0) == 0) {
            section = trim(line.substr(2));
            continue;
        }
        std::istringstream words(line);
        std::string name;
        if (!(words >> name))
            continue;
        std::string rest;
        std::getline(words, rest);
        rest = trim(rest);
        if (section == "layout" && rest == description)
            return name;
        // A variant line such as "nodeadkeys  de: German (no dead keys)" gives "de(nodeadkeys)".
        if (section == "variant") {
            const auto colon = rest.find(": ");
            if (colon != std::string::npos && rest.substr(colon + 2) == description)
                return rest.substr(0, colon) + "(" + name + ")";
        }
    }
    return {};
}

// Two modes: a fixed layout with no sources, whose refresh() never changes anything, and a session
// layout that follows the live keymap or the configuration.
class XkbLayout final : public IKeyboardLayout {
public:
    // A layout by name.
    XkbLayout(XkbLayoutName name, std::optional<LayoutTables> tables)
        : name_(displayName(name)), tables_(std::move(tables))
    {}

    // The session's: the live keymap when a display server answers, else
    // the configured layout.
    explicit XkbLayout(SessionLayoutSources sources) : sources_(std::move(sources)), context_(newContext())
    {
        // Connecting first lets the first refresh() prefer the live keymap over configuration
        // files.
        connectLive();
        refresh();
    }

    std::optional<KeyStroke> strokeForChar(char32_t c) override
    {
        if (!tables_)
            return std::nullopt;
        const auto it = tables_->strokes.find(c);
        if (it == tables_->strokes.end())
            return std::nullopt;
        // front() is the preferred stroke, in the order compileTables collected them.
        return it->second.front();
    }

    std::vector<KeyStroke> strokesForChar(char32_t c) override
    {
        if (!tables_)
            return {};
        const auto it = tables_->strokes.find(c);
        return it == tables_->strokes.end() ? std::vector<KeyStroke>{} : it->second;
    }

    std::optional<char32_t> charForStroke(int scanCode, int shiftState) override
    {
        if (!tables_ || shiftState < 0 || shiftState >= kStates)
            return std::nullopt;
        const auto k = keyIndex(scanCode);
        if (!k)
            return std::nullopt;
        const char32_t c = tables_->chars[*k][shiftState];
        return c == 0 ? std::nullopt : std::optional<char32_t>(c);
    }

    std::string name() const override { return name_; }
    std::string source() const override { return source_; }
    // -1 when there is no live connection to watch.
    int changeFd() const override { return live_ ? live_->fd() : -1; }

    int scanCodeForNativeKey(unsigned nativeKey) const override
    {
        // Native keys are xkb key codes; e.g. 108 becomes evdev 100 and then 0xE038. Codes of 8 or
        // less give 0.
        return nativeKey > kEvdevToXkb ? scanCodeForEvdevKey(static_cast<int>(nativeKey) - kEvdevToXkb) : 0;
    }

    bool refresh() override
    {
        // A fixed layout never changes.
        if (!sources_)
            return false;
        bool lost = false;
        if (live_) {
            const bool changed = live_->poll();
            if (live_->alive()) {
                // When nothing changed and the live keymap has already been taken, the tables stay
                // as they are.
                if (!changed && liveTaken_)
                    return false;
                return takeLive();
            }
            // The server went away: the settings are all there is now.
            live_.reset();
            // Cleared so takeConfigured cannot match an earlier, identical configuration and skip;
            // it always recompiles after the live keymap is lost.
            configured_.reset();
            lost = true;
        }
        // lost makes the call report a change even when the configured layout has the same name as
        // the live one had.
        return takeConfigured() || lost;
    }

private:
    void connectLive()
    {
        if (!context_)
            return;
        // An explicit display, even an empty one that disables that server, wins over the
        // environment.
        const std::string x11 = sources_->x11Display ? *sources_->x11Display : envVar("DISPLAY");
        const std::string wayland =
            sources_->waylandDisplay ? *sources_->waylandDisplay : envVar("WAYLAND_DISPLAY");
        bool waylandFirst = sources_->liveOrder == LiveOrder::WaylandFirst;
        // With the Session order, Wayland goes first in a Wayland session or when there is no X
        // display.
        if (sources_->liveOrder == LiveOrder::Session)
            waylandFirst = envVar("XDG_SESSION_TYPE") == "wayland" || x11.empty();
        auto tryX11 = [&] { return x11.empty() ? nullptr : connectX11Keymap(x11, context_.get()); };
        auto tryWayland = [&] {
            return wayland.empty() ? nullptr : connectWaylandKeymap(wayland, context_.get());
        };
        // The other server is tried only when the first gives no keymap.
        live_ = waylandFirst ? tryWayland() : tryX11();
        if (!live_)
            live_ = waylandFirst ? tryX11() : tryWayland();
    }

    bool takeLive()
    {
        liveTaken_ = true;
        xkb_keymap* keymap = live_->keymap();
        const std::vector<std::string> layouts = live_->layouts();
        const unsigned groups = xkb_keymap_num_layouts(keymap);
        // A group the keymap lacks counts as group 0.
        const unsigned group = live_->group() < groups ? live_->group() : 0;
        std::string name;
        // The server's short names are used first; otherwise the group's description is looked up
        // in evdev.lst, and the description itself is the last resort.
        if (group < layouts.size()) {
            name = layouts[group];
        } else if (const char* described = xkb_keymap_layout_get_name(keymap, group)) {
            name = layoutForDescription(described);
            if (name.empty())
                name = described;
        }
        std::string source = live_->describe();
        // With several groups the source reads e.g. "X server :1, group 2 of se,us". When any
        // group's short name is unknown it reads "group 2 of 2" instead.
        if (groups > 1) {
            std::string all;
            for (unsigned g = 0; g < groups; ++g) {
                std::string l = g < layouts.size() ? layouts[g] : "";
                if (l.empty())
                    if (const char* described = xkb_keymap_layout_get_name(keymap, g))
                        l = layoutForDescription(described);
                if (l.empty()) {
                    all.clear();
                    break;
                }
                all += (all.empty() ? "" : ",") + l;
            }
            source += ", group " + std::to_string(group + 1) + " of " +
                      (all.empty() ? std::to_string(groups) : all);
        }
        name_ = name;
        source_ = std::move(source);
        tables_ = compileTables(keymap, group);
        return true;
    }

    bool takeConfigured()
    {
        ConfiguredLayout wanted = configuredLayout(*sources_);
        // When the configuration is the same as the one read last, nothing is recompiled and
        // refresh reports no change.
        if (configured_ && wanted.name == configured_->name && wanted.source == configured_->source)
            return false;
        configured_ = wanted;
        auto tables = compileTables(wanted.name);
        // A name xkb cannot compile is replaced by "us" and the source says why; configured_ keeps
        // the name as configured, so the same failing name is not compiled again.
        if (!tables) {
            wanted.source += " names " + displayName(wanted.name) + ", which xkb-data does not have";
            wanted.name = {"us", ""};
            tables = compileTables(wanted.name);
        }
        const std::string name = displayName(wanted.name);
        // A change means a new display name, or the tables appearing or vanishing.
        const bool changed = name != name_ || tables.has_value() != tables_.has_value();
        name_ = name;
        source_ = wanted.source;
        tables_ = std::move(tables);
        return changed;
    }

    std::string name_;
    std::string source_;
    std::optional<LayoutTables> tables_;
    std::optional<SessionLayoutSources> sources_;
    // The configuration read last; the layout in use differs from it when
    // that did not compile.
    std::optional<ConfiguredLayout> configured_;
    ContextPtr context_;
    std::unique_ptr<ILiveKeymap> live_;
    bool liveTaken_ = false;
};

}  // namespace

// Empty displays and paths, a null GNOME reader and no environment make every source come up
// empty, so configuredLayout always reaches the "us" default.
SessionLayoutSources isolatedLayoutSources()
{
    SessionLayoutSources s;
    s.x11Display = "";
    s.waylandDisplay = "";
    s.desktop = "";
    s.configDir = "";
    s.gnome = nullptr;
    s.useEnvironment = false;
    s.debianKeyboard.clear();
    s.xorgKeyboard.clear();
    s.vconsole.clear();
    s.consoleToX11Map.clear();
    return s;
}

ConfiguredLayout configuredLayout(const SessionLayoutSources& sources)
{
    // An explicit desktop is used even when empty; only without one does the empty
    // XDG_CURRENT_DESKTOP fall back to XDG_SESSION_DESKTOP.
    std::string desktop = sources.desktop ? *sources.desktop : envVar("XDG_CURRENT_DESKTOP");
    if (!sources.desktop && desktop.empty())
        desktop = envVar("XDG_SESSION_DESKTOP");
    const MouseDesktop kind = mouseDesktopFor(desktop);
    if (kind == MouseDesktop::Gnome)
        if (auto g = gnomeLayout(sources.gnome))
            return *g;
    if (kind == MouseDesktop::Kde) {
        std::string dir;
        // The KDE folder is the explicit one, else an absolute XDG_CONFIG_HOME, else
        // $HOME/.config; with none of these kdeLayout gets "" and returns nothing.
        if (sources.configDir)
            dir = *sources.configDir;
        else if (const std::string home = envVar("XDG_CONFIG_HOME"); !home.empty() && home.front() == '/')
            dir = home;
        else if (const std::string userHome = envVar("HOME"); !userHome.empty())
            dir = userHome + "/.config";
        if (auto k = kdeLayout(dir))
            return *k;
    }
    // The environment is consulted only when sources ask for it, and only after the desktop's own
    // settings.
    if (sources.useEnvironment) {
        if (auto n = named(envVar("XKB_DEFAULT_LAYOUT"), envVar("XKB_DEFAULT_VARIANT")))
            return {*n, "XKB_DEFAULT_LAYOUT"};
    }
    {
        // A missing key reads as "" through operator[], which named() rejects.
        auto a = readAssignments(sources.debianKeyboard);
        if (auto n = named(a["XKBLAYOUT"], a["XKBVARIANT"]))
            return {*n, sources.debianKeyboard};
    }
    {
        auto o = readXorgOptions(sources.xorgKeyboard);
        if (auto n = named(o["XkbLayout"], o["XkbVariant"]))
            return {*n, sources.xorgKeyboard};
    }
    {
        auto a = readAssignments(sources.vconsole);
        if (auto n = named(a["XKBLAYOUT"], a["XKBVARIANT"]))
            return {*n, sources.vconsole};
        // A console KEYMAP is used only when vconsole.conf names no X layout; it is translated
        // through systemd's table.
        if (auto n = consoleKeymapLayout(sources.consoleToX11Map, a["KEYMAP"]))
            return {*n, sources.vconsole + " KEYMAP through " + sources.consoleToX11Map};
    }
    return {{"us", ""}, "nothing names a layout: the default"};
}

XkbLayoutName sessionLayoutName(const SessionLayoutSources& sources)
{
    return configuredLayout(sources).name;
}

// ------------------------------------------------------------ GSettings

std::optional<std::vector<std::pair<std::string, std::string>>> readGnomeInputSources(const std::string& key)
{
    static constexpr char kSchema[] = "org.gnome.desktop.input-sources";
    // g_settings_new() aborts the process on a schema that is not
    // installed, so the schema and the key are looked up first.
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source)
        return std::nullopt;
    // TRUE makes the lookup search the parent schema sources as well; a schema found nowhere gives
    // nullopt.
    GSettingsSchema* found = g_settings_schema_source_lookup(source, kSchema, TRUE);
    if (!found)
        return std::nullopt;
    std::optional<std::vector<std::pair<std::string, std::string>>> result;
    if (g_settings_schema_has_key(found, key.c_str())) {
        GSettingsSchemaKey* k = g_settings_schema_get_key(found, key.c_str());
        // Only an a(ss) key is read; a key of another type, or a missing key, leaves result empty.
        const bool pairs =
            g_variant_type_equal(g_settings_schema_key_get_value_type(k), G_VARIANT_TYPE("a(ss)"));
        g_settings_schema_key_unref(k);
        if (pairs) {
            GSettings* settings = g_settings_new_full(found, nullptr, nullptr);
            GVariant* value = g_settings_get_value(settings, key.c_str());
            // Emplaced before iterating, so an empty array gives an empty vector, which callers
            // can tell from nullopt.
            result.emplace();
            GVariantIter iter;
            g_variant_iter_init(&iter, value);
            const gchar* type = nullptr;
            const gchar* id = nullptr;
            // "&s" borrows strings from value; emplace_back copies them into std::string before
            // value is released.
            while (g_variant_iter_next(&iter, "(&s&s)", &type, &id))
                result->emplace_back(type, id);
            g_variant_unref(value);
            g_object_unref(settings);
        }
    }
    g_settings_schema_unref(found);
    return result;
}

std::unique_ptr<IKeyboardLayout> makeXkbLayout(const std::string& layout, const std::string& variant)
{
    XkbLayoutName name{layout, variant};
    auto tables = compileTables(name);
    if (!tables)
        return nullptr;
    return std::make_unique<XkbLayout>(std::move(name), std::move(tables));
}

std::unique_ptr<IKeyboardLayout> makeXkbLayoutFromName(const std::string& setup)
{
    const auto open = setup.find('(');
    // "de(nodeadkeys)" gives layout "de" and variant "nodeadkeys": the length size - open - 2
    // leaves out both parentheses. Without the parentheses, the whole name is the layout.
    if (open != std::string::npos && !setup.empty() && setup.back() == ')')
        return makeXkbLayout(setup.substr(0, open), setup.substr(open + 1, setup.size() - open - 2));
    return makeXkbLayout(setup);
}

std::unique_ptr<IKeyboardLayout> makeSessionKeyboardLayout(const SessionLayoutSources& sources)
{
    return std::make_unique<XkbLayout>(sources);
}

int evdevKeyForScanCode(int scanCode)
{
    const auto k = keyIndex(scanCode);
    // 0 for a scan code that is not in kScanKeys.
    return k ? kScanKeys[*k].evdev : 0;
}

int scanCodeForEvdevKey(int evdevKey)
{
    // Pause sends E1 1D 45, the one three-byte make code.
    constexpr int kEvdevPause = 119;
    if (evdevKey == kEvdevPause)
        return 0xE11D45;
    // Linear search; the first entry with this evdev code wins, and 0 means none has it.
    for (const ScanKey& k : kScanKeys)
        if (k.evdev == evdevKey)
            return k.scanCode;
    return 0;
}

}  // namespace cvk
