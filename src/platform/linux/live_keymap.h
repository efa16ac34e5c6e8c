#pragma once
// The keymap the user's session types with right now, read from the display
// server rather than from configuration files: the X server's XKB keymap and
// current group (xkbcommon-x11), or a Wayland compositor's keymap and group
// (a wl_keyboard of our own on the first seat). Both keep a connection open
// and report changes through a descriptor the caller can poll.

#include <memory>
#include <string>
#include <vector>

struct xkb_context;
struct xkb_keymap;

namespace cvk {

class ILiveKeymap {
public:
    virtual ~ILiveKeymap() = default;
    // Readable when the server has something to say; poll() then reads it.
    virtual int fd() const = 0;
    // Takes in what arrived without blocking; true when the keymap or the
    // group changed.
    virtual bool poll() = 0;
    // Null until the server has sent one.
    virtual xkb_keymap* keymap() const = 0;
    virtual unsigned group() const = 0;
    // The short names of the keymap's layouts, one per group ("se",
    // "de(nodeadkeys)"); empty when the server does not say.
    virtual std::vector<std::string> layouts() const = 0;
    // False once the connection broke; the caller then looks elsewhere.
    virtual bool alive() const = 0;
    // For people: "X server :1", "Wayland compositor wayland-0".
    virtual std::string describe() const = 0;
};

// Null when there is no such server, or it has no XKB or no keyboard.
// An empty display name means $DISPLAY, $WAYLAND_DISPLAY respectively.
std::unique_ptr<ILiveKeymap> connectX11Keymap(const std::string& display, xkb_context* context);
std::unique_ptr<ILiveKeymap> connectWaylandKeymap(const std::string& display, xkb_context* context);

// The layouts of a keymap's symbols name, one per group, as xkb's rules
// write it: "pc+se+us:2+inet(evdev)" gives {"se", "us"}. Empty when the
// name does not follow the rules' pattern.
std::vector<std::string> layoutsOfSymbolsName(const std::string& symbols);
// The layouts of the X server's rule names (_XKB_RULES_NAMES: rules, model,
// layouts, variants, options, each ending in a NUL): "se,de" and
// ",nodeadkeys" give {"se", "de(nodeadkeys)"}.
std::vector<std::string> layoutsOfRuleNames(const std::string& property);
// The name of the keymap's xkb_symbols section; "" when it has none.
std::string keymapSymbolsName(xkb_keymap* keymap);

}  // namespace cvk
