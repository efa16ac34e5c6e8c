#pragma once
// When the window hides behind the notification-area icon and what a click
// on the icon does. The window must never be hidden with nothing on the
// screen to bring it back: no tray host, or a host that went away.

namespace cvk {

struct TrayFacts {
    // A notification area (XEmbed tray or StatusNotifierItem host) is there.
    bool hostPresent = false;
    // The icon was shown and the host has not dropped it.
    bool iconShown = false;
};

// The window was minimised: true when it goes behind the icon.
inline bool hideOnMinimise(const TrayFacts& tray) { return tray.hostPresent && tray.iconShown; }

// The host appeared or went away while the window may be hidden: true when
// the window must come back on the screen.
inline bool restoreOnHostChange(const TrayFacts& tray, bool windowHidden)
{
    return windowHidden && !hideOnMinimise(tray);
}

enum class IconClick { Single, Double, Middle, Context };
enum class IconAction { Nothing, Restore, Menu };

// A single press restores at once: a menu opened there would grab the
// pointer and swallow the second click of a double-click. The menu belongs
// to the right button (the host shows it, or the toolkit on Context).
inline IconAction iconAction(IconClick click)
{
    switch (click) {
    case IconClick::Single:
    case IconClick::Double: return IconAction::Restore;
    case IconClick::Context: return IconAction::Menu;
    case IconClick::Middle: return IconAction::Nothing;
    }
    return IconAction::Nothing;
}

}  // namespace cvk
