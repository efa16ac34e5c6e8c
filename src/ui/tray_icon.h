#pragma once
// The notification-area icon with its menu of profiles. Minimising the
// window puts it there when a notification area is there to show the icon:
// a StatusNotifierItem host on the session bus (KDE, GNOME with the
// AppIndicator extension) or an XEmbed tray. Otherwise the window stays on
// the screen, as nothing could bring it back. When the host goes away the
// window comes back; a host that starts later is used from then on.

#include <QDBusConnection>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QMenu;
class QSystemTrayIcon;
class QTimer;
class QWidget;
class StatusNotifierItem;

namespace cvk {
struct TrayMenuItem;
}

class TrayIcon {
public:
    struct Handlers {
        // A chosen menu item.
        std::function<void(int command)> command;
        // The window went behind the icon (true) or came back (false).
        std::function<void(bool hidden)> hiddenChanged;
    };
    // `bus`: the session bus, where StatusNotifierItem hosts live (a test's
    // private bus). `xembed`: also try Qt's own icon, the XEmbed tray.
    TrayIcon(QWidget& window, Handlers handlers, const QDBusConnection& bus = QDBusConnection::sessionBus(),
             bool xembed = true);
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
    bool holdsWindow() const { return hidden_; }
    // Back from the notification area, in front.
    void restoreWindow();
    // The program ends: no icon is left behind.
    void hideIcon();
    // A message beside the icon, where the desktop has no notification
    // service; false when no icon is there to show it.
    bool showMessage(const std::string& title, const std::string& text);

    // For tests: the StatusNotifierItem.
    const StatusNotifierItem* statusNotifierItem() const { return sni_.get(); }

private:
    bool hideWindow();
    bool qtTrayAvailable() const;
    void hostChanged();
    void clicked(int reason);
    void setHidden(bool hidden);

    QWidget& window_;
    Handlers handlers_;
    std::unique_ptr<StatusNotifierItem> sni_;
    // Qt's icon, only where no StatusNotifierItem host was there at start:
    // Qt picks its D-Bus icon once, and two icons must not show.
    QSystemTrayIcon* icon_ = nullptr;
    QMenu* menu_ = nullptr;
    // While the window hides behind Qt's icon: an XEmbed tray that quits
    // sends no signal Qt passes on, so its presence is looked at now and then.
    QTimer* hostWatch_ = nullptr;
    bool hidden_ = false;
};
