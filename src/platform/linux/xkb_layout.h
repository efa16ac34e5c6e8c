#pragma once
// Keyboard layouts on Linux, compiled with xkbcommon.
//
// The session layout is the one the user types with: the live keymap and
// group of the display server (X11 or Wayland), which follows every switch
// of the desktop's layout indicator. Where no display server answers, the
// desktop's own input-source settings (GNOME, KDE) and then the system's
// keyboard configuration name a layout, which is compiled from xkb-data.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/keyboard_layout.h"

namespace cvk {

struct XkbLayoutName {
    std::string layout;
    std::string variant;
    bool operator==(const XkbLayoutName&) const = default;
};

// GNOME's input sources: a GSettings key of org.gnome.desktop.input-sources
// as (type, id) pairs such as ("xkb", "de+nodeadkeys"); nullopt when the
// schema or the key is missing.
using InputSourcesReader =
    std::function<std::optional<std::vector<std::pair<std::string, std::string>>>(const std::string& key)>;
// The real reader (GIO). Never aborts on a missing schema.
std::optional<std::vector<std::pair<std::string, std::string>>> readGnomeInputSources(const std::string& key);

// Which display server is asked first.
enum class LiveOrder {
    Session,   // Wayland first in a Wayland session (XDG_SESSION_TYPE), else X11
    X11First,  // the window runs on X11 (or Xwayland), whose group is what it types with
    WaylandFirst,
};

// Where the session's layout comes from. The live keymap first: the X
// server at x11Display and the Wayland compositor at waylandDisplay
// (nullopt: $DISPLAY, $WAYLAND_DISPLAY; "": not asked). Then the desktop's
// settings (desktop as XDG_CURRENT_DESKTOP, nullopt: the environment's):
// on GNOME the first xkb entry of mru-sources (the one in use) or else of
// sources, on KDE the first of kxkbrc's [Layout] LayoutList in configDir
// (nullopt: $XDG_CONFIG_HOME or ~/.config). Then the files below, searched
// in this order:
// XKB_DEFAULT_LAYOUT / XKB_DEFAULT_VARIANT (the xkbcommon convention that
// Wayland compositors follow), the Debian keyboard file (XKBLAYOUT=,
// XKBVARIANT=), the X11 keyboard snippet localectl writes, and the
// systemd console file (XKBLAYOUT= or, failing that, KEYMAP= translated
// through systemd's console-to-X11 map). "us" when none names a layout.
// Tests point the paths elsewhere; an empty path is skipped.
struct SessionLayoutSources {
    std::optional<std::string> x11Display;
    std::optional<std::string> waylandDisplay;
    LiveOrder liveOrder = LiveOrder::Session;
    std::optional<std::string> desktop;
    std::optional<std::string> configDir;
    InputSourcesReader gnome = readGnomeInputSources;
    bool useEnvironment = true;
    std::string debianKeyboard = "/etc/default/keyboard";
    std::string xorgKeyboard = "/etc/X11/xorg.conf.d/00-keyboard.conf";
    std::string vconsole = "/etc/vconsole.conf";
    std::string consoleToX11Map = "/usr/share/systemd/kbd-model-map";
};

// Sources that ask nothing of this machine's session: no display server, no
// desktop settings, no environment, no files; tests fill in what they need.
SessionLayoutSources isolatedLayoutSources();

// A configured layout and where it was found, for people: "GNOME input
// sources (mru-sources)", "/etc/default/keyboard", ...
struct ConfiguredLayout {
    XkbLayoutName name;
    std::string source;
};
// The layout the desktop settings and files name; of a list such as "se,us"
// the first, which is the one a session starts with.
ConfiguredLayout configuredLayout(const SessionLayoutSources& sources = {});
XkbLayoutName sessionLayoutName(const SessionLayoutSources& sources = {});

// A named layout from xkb-data ("us", "se", "de" with variant "nodeadkeys");
// nullptr when xkb-data has no such layout.
std::unique_ptr<IKeyboardLayout> makeXkbLayout(const std::string& layout, const std::string& variant = "");
// The same from one word, "layout" or "layout(variant)" as xkb writes it.
std::unique_ptr<IKeyboardLayout> makeXkbLayoutFromName(const std::string& setup);

// The session's layout. refresh() takes in what the display server sent
// (changeFd() becomes readable then) or, without one, reads the settings
// again. A configured layout that does not compile falls back to "us".
// Never null; without xkb-data a configured layout types nothing.
std::unique_ptr<IKeyboardLayout> makeSessionKeyboardLayout(const SessionLayoutSources& sources = {});

// The evdev key number of a set-1 scan code (the xkb keycode is 8 more);
// 0 for scan codes outside the keyboard the program knows.
int evdevKeyForScanCode(int scanCode);
// The reverse: the set-1 scan code of an evdev key number; 0 for keys
// outside the keyboard the program knows.
int scanCodeForEvdevKey(int evdevKey);

}  // namespace cvk
