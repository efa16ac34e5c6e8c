/*
 * Connects to a running X server or Wayland compositor and keeps that session's xkb keymap and
 * active layout group up to date, with poll() reporting whether either changed. X11Keymap selects
 * XKB events on the core keyboard, reloads the keymap on new-keyboard or map notifies, and follows
 * the group through state notifies. WaylandKeymap binds the first seat, gets its keyboard,
 * compiles each keymap the compositor sends, and takes the group from modifiers events.
 * connectX11Keymap and connectWaylandKeymap build one, taking the display from the argument or
 * else the environment, and return null on any setup failure. Layout names come from the
 * _XKB_RULES_NAMES root property on X11 and from the keymap's xkb_symbols name on Wayland; the
 * xkb_context passed in is used but never released here.
 */
#include "platform/linux/live_keymap.h"

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

// xcb's XKB header names a member "explicit".
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

namespace cvk {

namespace {

// Lets keymaps and states be held in unique_ptr and released with xkb's unref when replaced or
// destroyed.
struct KeymapDeleter {
    void operator()(xkb_keymap* k) const { xkb_keymap_unref(k); }
};
struct StateDeleter {
    void operator()(xkb_state* s) const { xkb_state_unref(s); }
};
using KeymapPtr = std::unique_ptr<xkb_keymap, KeymapDeleter>;
using StatePtr = std::unique_ptr<xkb_state, StateDeleter>;

// A non-empty given name wins; otherwise the environment variable is used, and an unset one gives
// "", which both connect functions treat as no display.
std::string envOr(const std::string& given, const char* variable)
{
    if (!given.empty())
        return given;
    const char* v = std::getenv(variable);
    return v ? v : "";
}

// ------------------------------------------------------------ X11

class X11Keymap final : public ILiveKeymap {
public:
    // Takes ownership of the connection, which the destructor closes; eventBase is the XKB
    // extension's event code, shared by all its event kinds.
    X11Keymap(xcb_connection_t* c, std::string display, xkb_context* context, int32_t device,
              uint8_t eventBase)
        : c_(c), display_(std::move(display)), context_(context), device_(device), eventBase_(eventBase)
    {}
    ~X11Keymap() override { xcb_disconnect(c_); }

    // Builds keymap and state from the server's current description of the device; on any failure
    // it returns false and the previous keymap, state, group and layouts stay as they were.
    bool load()
    {
        KeymapPtr keymap(xkb_x11_keymap_new_from_device(context_, c_, device_, XKB_KEYMAP_COMPILE_NO_FLAGS));
        if (!keymap)
            return false;
        StatePtr state(xkb_x11_state_new_from_device(keymap.get(), c_, device_));
        if (!state)
            return false;
        group_ = xkb_state_serialize_layout(state.get(), XKB_STATE_LAYOUT_EFFECTIVE);
        layouts_ = layoutsOfRuleNames(ruleNames());
        keymap_ = std::move(keymap);
        state_ = std::move(state);
        return true;
    }

    // Asks for new-keyboard, map and group-state notifies on the device; the request is checked
    // with a round trip, so a server refusal makes this return false.
    bool selectEvents()
    {
        constexpr uint16_t kEvents = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY |
                                     XCB_XKB_EVENT_TYPE_STATE_NOTIFY;
        constexpr uint16_t kKeyboardDetails = XCB_XKB_NKN_DETAIL_KEYCODES;
        constexpr uint16_t kMapParts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS |
                                       XCB_XKB_MAP_PART_MODIFIER_MAP | XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS |
                                       XCB_XKB_MAP_PART_KEY_ACTIONS | XCB_XKB_MAP_PART_VIRTUAL_MODS |
                                       XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
        // Only the group matters: modifiers come and go with every key press.
        constexpr uint16_t kStateDetails =
            XCB_XKB_STATE_PART_GROUP_BASE | XCB_XKB_STATE_PART_GROUP_LATCH | XCB_XKB_STATE_PART_GROUP_LOCK;
        // Each affect mask equals its detail mask, so every listed detail is both watched and
        // reported.
        xcb_xkb_select_events_details_t details{};
        details.affectNewKeyboard = kKeyboardDetails;
        details.newKeyboardDetails = kKeyboardDetails;
        details.affectState = kStateDetails;
        details.stateDetails = kStateDetails;
        xcb_generic_error_t* error = xcb_request_check(
            c_, xcb_xkb_select_events_aux_checked(c_, static_cast<xcb_xkb_device_spec_t>(device_), kEvents, 0,
                                                  0, kMapParts, kMapParts, &details));
        std::free(error);
        return error == nullptr;
    }

    int fd() const override { return xcb_get_file_descriptor(c_); }
    std::vector<std::string> layouts() const override { return layouts_; }

    // What setxkbmap and the desktops leave on the root window.
    std::string ruleNames()
    {
        // The atom is interned with only_if_exists set, so a server without it answers
        // XCB_ATOM_NONE instead of creating it; the value is read from the first screen's root
        // window, at most 1024 four-byte units.
        static constexpr char kName[] = "_XKB_RULES_NAMES";
        xcb_intern_atom_reply_t* atom =
            xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 1, sizeof kName - 1, kName), nullptr);
        if (!atom)
            return {};
        const xcb_atom_t name = atom->atom;
        std::free(atom);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        if (!screen || name == XCB_ATOM_NONE)
            return {};
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, screen->root, name, XCB_ATOM_STRING, 0, 1024), nullptr);
        if (!reply)
            return {};
        std::string value(static_cast<const char*>(xcb_get_property_value(reply)),
                          static_cast<size_t>(xcb_get_property_value_length(reply)));
        std::free(reply);
        return value;
    }

    // Drains every queued event without blocking. The 0x7F mask drops the sent-event bit, and
    // xkbType sits at the same place in every XKB event, so the state-notify cast reads it for all
    // of them. The device filter only applies to state notifies. A reload is done once after
    // draining, however many map notifies came, and a successful reload counts as a change even
    // when the group stays equal.
    bool poll() override
    {
        bool reload = false;
        bool changed = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
            if ((event->response_type & 0x7F) == eventBase_) {
                const auto* any = reinterpret_cast<const xcb_xkb_state_notify_event_t*>(event);
                if (any->deviceID == device_ || any->xkbType != XCB_XKB_STATE_NOTIFY) {
                    if (any->xkbType == XCB_XKB_NEW_KEYBOARD_NOTIFY || any->xkbType == XCB_XKB_MAP_NOTIFY) {
                        reload = true;
                    } else if (any->xkbType == XCB_XKB_STATE_NOTIFY && state_) {
                        // Feeds the server's modifier and group fields into the local state, so
                        // the effective layout follows base, latched and locked groups: base 0 and
                        // locked 1 on a two-layout keymap gives group 1.
                        xkb_state_update_mask(state_.get(), any->baseMods, any->latchedMods, any->lockedMods,
                                              static_cast<xkb_layout_index_t>(any->baseGroup),
                                              static_cast<xkb_layout_index_t>(any->latchedGroup),
                                              static_cast<xkb_layout_index_t>(any->lockedGroup));
                        const unsigned group =
                            xkb_state_serialize_layout(state_.get(), XKB_STATE_LAYOUT_EFFECTIVE);
                        changed = changed || group != group_;
                        group_ = group;
                    }
                }
            }
            std::free(event);
        }
        if (reload)
            changed = load() || changed;
        return changed;
    }

    xkb_keymap* keymap() const override { return keymap_.get(); }
    unsigned group() const override { return group_; }
    // False once the connection has failed, or when no keymap was ever loaded.
    bool alive() const override { return xcb_connection_has_error(c_) == 0 && keymap_ != nullptr; }
    std::string describe() const override { return "X server " + display_; }

private:
    xcb_connection_t* c_;
    std::string display_;
    xkb_context* context_;
    int32_t device_;
    uint8_t eventBase_;
    KeymapPtr keymap_;
    StatePtr state_;
    unsigned group_ = 0;
    std::vector<std::string> layouts_;
};

// ------------------------------------------------------------ Wayland

class WaylandKeymap final : public ILiveKeymap {
public:
    // Takes ownership of the display connection, which the destructor closes after the keyboard,
    // seat and registry.
    WaylandKeymap(wl_display* d, std::string name, xkb_context* context)
        : d_(d), name_(std::move(name)), context_(context)
    {}
    ~WaylandKeymap() override
    {
        if (keyboard_)
            wl_keyboard_destroy(keyboard_);
        if (seat_)
            wl_seat_destroy(seat_);
        if (registry_)
            wl_registry_destroy(registry_);
        wl_display_disconnect(d_);
    }

    // Three round trips: the first delivers the globals, binding the seat; the second its
    // capabilities, creating the keyboard; the third the keymap. changed_ is cleared so the first
    // poll() does not report that initial keymap.
    bool start()
    {
        registry_ = wl_display_get_registry(d_);
        wl_registry_add_listener(registry_, &kRegistryListener, this);
        // The globals, then the seat's capabilities, then the keymap.
        for (int i = 0; i < 3; ++i)
            if (wl_display_roundtrip(d_) < 0)
                return false;
        changed_ = false;
        return keyboard_ != nullptr;
    }

    int fd() const override { return wl_display_get_fd(d_); }
    // Recomputed from the current keymap's text on each call; empty while no keymap has arrived.
    std::vector<std::string> layouts() const override
    {
        return layoutsOfSymbolsName(keymapSymbolsName(keymap_.get()));
    }

    // Follows libwayland's read protocol: queued events are dispatched until prepare_read
    // succeeds, requests are flushed, and the socket is read only if it is readable right now,
    // else the read is cancelled. The handlers set changed_, which is returned and cleared.
    bool poll() override
    {
        while (wl_display_prepare_read(d_) != 0)
            wl_display_dispatch_pending(d_);
        wl_display_flush(d_);
        pollfd p{wl_display_get_fd(d_), POLLIN, 0};
        if (::poll(&p, 1, 0) > 0)
            wl_display_read_events(d_);
        else
            wl_display_cancel_read(d_);
        wl_display_dispatch_pending(d_);
        const bool changed = changed_;
        changed_ = false;
        return changed;
    }

    xkb_keymap* keymap() const override { return keymap_.get(); }
    unsigned group() const override { return group_; }
    bool alive() const override { return wl_display_get_error(d_) == 0 && keymap_ != nullptr; }
    std::string describe() const override { return "Wayland compositor " + name_; }

private:
    // Only the first wl_seat is bound, at most at version 5; later seats are ignored.
    static void global(void* data, wl_registry* registry, uint32_t id, const char* interface,
                       uint32_t version)
    {
        auto* self = static_cast<WaylandKeymap*>(data);
        if (self->seat_ || std::strcmp(interface, wl_seat_interface.name) != 0)
            return;
        self->seat_ = static_cast<wl_seat*>(
            wl_registry_bind(registry, id, &wl_seat_interface, std::min<uint32_t>(version, 5)));
        wl_seat_add_listener(self->seat_, &kSeatListener, self);
    }
    static void globalRemove(void*, wl_registry*, uint32_t) {}

    // The keyboard follows the capability: created when it appears, destroyed when it goes; the
    // last keymap is kept either way.
    static void capabilities(void* data, wl_seat* seat, uint32_t caps)
    {
        auto* self = static_cast<WaylandKeymap*>(data);
        const bool has = (caps & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
        if (has && !self->keyboard_) {
            self->keyboard_ = wl_seat_get_keyboard(seat);
            wl_keyboard_add_listener(self->keyboard_, &kKeyboardListener, self);
        } else if (!has && self->keyboard_) {
            wl_keyboard_destroy(self->keyboard_);
            self->keyboard_ = nullptr;
        }
    }
    static void seatName(void*, wl_seat*, const char*) {}

    // The compositor hands over the fd, so it is closed on every path. strnlen bounds the text by
    // the mapped size and stops at a terminating NUL. A keymap that fails to compile leaves the
    // previous one in place.
    static void keymapEvent(void* data, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size)
    {
        auto* self = static_cast<WaylandKeymap*>(data);
        if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 0) {
            void* text = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
            if (text != MAP_FAILED) {
                const char* chars = static_cast<const char*>(text);
                KeymapPtr keymap(xkb_keymap_new_from_buffer(self->context_, chars, ::strnlen(chars, size),
                                                            XKB_KEYMAP_FORMAT_TEXT_V1,
                                                            XKB_KEYMAP_COMPILE_NO_FLAGS));
                ::munmap(text, size);
                if (keymap) {
                    self->keymap_ = std::move(keymap);
                    self->changed_ = true;
                }
            }
        }
        ::close(fd);
    }
    static void enter(void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {}
    static void leave(void*, wl_keyboard*, uint32_t, wl_surface*) {}
    static void key(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t) {}
    // Only the group argument is used; a change is reported just when it differs from the stored
    // one.
    static void modifiers(void* data, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t group)
    {
        auto* self = static_cast<WaylandKeymap*>(data);
        if (group != self->group_) {
            self->group_ = group;
            self->changed_ = true;
        }
    }
    static void repeatInfo(void*, wl_keyboard*, int32_t, int32_t) {}

    // The functions in each listener must stand in the order of that interface's events.
    static constexpr wl_registry_listener kRegistryListener{global, globalRemove};
    static constexpr wl_seat_listener kSeatListener{capabilities, seatName};
    static constexpr wl_keyboard_listener kKeyboardListener{keymapEvent, enter,     leave,
                                                            key,         modifiers, repeatInfo};

    wl_display* d_;
    std::string name_;
    xkb_context* context_;
    wl_registry* registry_ = nullptr;
    wl_seat* seat_ = nullptr;
    wl_keyboard* keyboard_ = nullptr;
    KeymapPtr keymap_;
    unsigned group_ = 0;
    bool changed_ = false;
};

}  // namespace

// Each failure before construction disconnects by hand; after it the X11Keymap owns the
// connection, so returning null destroys it through the unique_ptr.
std::unique_ptr<ILiveKeymap> connectX11Keymap(const std::string& display, xkb_context* context)
{
    const std::string name = envOr(display, "DISPLAY");
    if (name.empty())
        return nullptr;
    xcb_connection_t* c = xcb_connect(name.c_str(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return nullptr;
    }
    uint8_t eventBase = 0;
    if (!xkb_x11_setup_xkb_extension(c, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &eventBase,
                                     nullptr)) {
        xcb_disconnect(c);
        return nullptr;
    }
    // A negative id means the server reports no core keyboard.
    const int32_t device = xkb_x11_get_core_keyboard_device_id(c);
    if (device < 0) {
        xcb_disconnect(c);
        return nullptr;
    }
    auto keymap = std::make_unique<X11Keymap>(c, name, context, device, eventBase);
    if (!keymap->selectEvents() || !keymap->load())
        return nullptr;
    return keymap;
}

// Returns null also when setup succeeds but no keymap arrived within start()'s round trips.
std::unique_ptr<ILiveKeymap> connectWaylandKeymap(const std::string& display, xkb_context* context)
{
    const std::string name = envOr(display, "WAYLAND_DISPLAY");
    if (name.empty())
        return nullptr;
    wl_display* d = wl_display_connect(name.c_str());
    if (!d)
        return nullptr;
    auto keymap = std::make_unique<WaylandKeymap>(d, name, context);
    if (!keymap->start() || !keymap->keymap())
        return nullptr;
    return keymap;
}

// Traced on the example below: the parts are pc, se, us:2, inet(evdev), group(alt_shift_toggle);
// group 1 is "se", "us:2" gives group 2 "us", and the colon-less parts are skipped, so the result
// is se, us. Collection stops at the first missing group, so groups 1 and 3 alone give only the
// first. Fewer than two parts gives an empty list.
std::vector<std::string> layoutsOfSymbolsName(const std::string& symbols)
{
    // "pc+se+us:2+inet(evdev)+group(alt_shift_toggle)": the first layout
    // follows the model's part, the others carry their group number.
    std::vector<std::string> parts;
    std::istringstream in(symbols);
    for (std::string part; std::getline(in, part, '+');)
        parts.push_back(part);
    if (parts.size() < 2)
        return {};
    std::map<int, std::string> byGroup;
    byGroup[1] = parts[1].substr(0, parts[1].find(':'));
    for (size_t i = 2; i < parts.size(); ++i) {
        const auto colon = parts[i].rfind(':');
        if (colon == std::string::npos)
            continue;
        const int group = std::atoi(parts[i].c_str() + colon + 1);
        if (group >= 2 && group <= 4)
            byGroup[group] = parts[i].substr(0, colon);
    }
    std::vector<std::string> layouts;
    for (int g = 1; g <= 4 && byGroup.count(g); ++g)
        layouts.push_back(byGroup[g]);
    return layouts;
}

// The property holds NUL-terminated fields (rules, model, layout, variant, options); only
// terminated fields are taken, and layout and variant must be present with a non-empty layout.
// Example: layout "us,de" and variant ",nodeadkeys" give us and de(nodeadkeys).
std::vector<std::string> layoutsOfRuleNames(const std::string& property)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t end; fields.size() < 5 && (end = property.find('\0', start)) != std::string::npos;
         start = end + 1)
        fields.push_back(property.substr(start, end - start));
    if (fields.size() < 4 || fields[2].empty())
        return {};
    auto split = [](const std::string& list) {
        std::vector<std::string> items;
        std::istringstream in(list);
        for (std::string item; std::getline(in, item, ',');)
            items.push_back(item);
        // getline yields no item after a trailing comma, so "us," would give one item; the empty
        // one is added back to keep positions aligned with the other list.
        if (!list.empty() && list.back() == ',')
            items.emplace_back();
        return items;
    };
    const std::vector<std::string> layouts = split(fields[2]);
    const std::vector<std::string> variants = split(fields[3]);
    std::vector<std::string> names;
    for (size_t i = 0; i < layouts.size(); ++i) {
        // Layouts past the end of the variant list have no variant.
        const std::string variant = i < variants.size() ? variants[i] : "";
        names.push_back(variant.empty() ? layouts[i] : layouts[i] + "(" + variant + ")");
    }
    return names;
}

// Serializes the keymap and takes the quoted name after the first xkb_symbols "; a missing keymap,
// section or closing quote gives an empty name.
std::string keymapSymbolsName(xkb_keymap* keymap)
{
    if (!keymap)
        return {};
    char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    if (!text)
        return {};
    std::string name;
    static constexpr char kSection[] = "xkb_symbols \"";
    if (const char* at = std::strstr(text, kSection)) {
        at += sizeof kSection - 1;
        if (const char* end = std::strchr(at, '"'))
            name.assign(at, end);
    }
    std::free(text);
    return name;
}

}  // namespace cvk
