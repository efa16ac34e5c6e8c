// The notification-area icon where the desktop has no notification area:
// nothing there could bring a hidden window back.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusConnection>
#include <QWidget>
#include <vector>

#include "app/main_controller.h"
#include "ui/tray_icon.h"

namespace {

TEST(TrayIcon, WithoutANotificationAreaTheWindowStaysOnTheScreen)
{
    QWidget window;
    window.show();
    std::vector<int> chosen;
    // No session bus and no XEmbed tray.
    TrayIcon tray(window, {[&chosen](int command) { chosen.push_back(command); }, {}},
                  QDBusConnection(QStringLiteral("no-bus")), false);
    tray.setTip("CV Keys\nDesktop");
    tray.setDevicePresent(false);
    tray.setMenu({{cvk::kCmdTrayProfileFirst, "Desktop", true, true}, {0, "", false, false}});

    window.setWindowState(Qt::WindowMinimized);
    tray.windowStateChanged();
    QApplication::processEvents();
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(tray.holdsWindow());

    // A later start asks for the window: it comes back from wherever it is.
    window.hide();
    tray.restoreWindow();
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(chosen.empty());
}

}  // namespace
