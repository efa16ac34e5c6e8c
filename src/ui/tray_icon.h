#pragma once
// The notification-area icon with its menu of profiles. Minimising the
// window puts it there, where the desktop has a notification area; where it
// has none the window stays on the screen, as nothing could bring it back.

#include <functional>
#include <string>
#include <vector>

class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace cvk {
struct TrayMenuItem;
}

class TrayIcon {
public:
    // `hostAvailable`: the desktop shows notification-area icons. A chosen
    // menu item goes to `onCommand`.
    TrayIcon(QWidget& window, bool hostAvailable, std::function<void(int command)> onCommand);
    ~TrayIcon();
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    void setTip(const std::string& text);
    // A pad attached or none (the greyed icon).
    void setDevicePresent(bool present);
    void setMenu(const std::vector<cvk::TrayMenuItem>& items);

    // The window was minimised or restored: minimised, it goes into the
    // notification area once the state change has finished.
    void windowStateChanged();
    // The window is hidden behind the icon.
    bool holdsWindow() const;
    // Back from the notification area, in front.
    void restoreWindow();
    // The program ends: no icon is left behind.
    void hideIcon();

private:
    bool hideWindow();

    QWidget& window_;
    std::function<void(int)> onCommand_;
    QSystemTrayIcon* icon_ = nullptr;
    QMenu* menu_ = nullptr;
};
