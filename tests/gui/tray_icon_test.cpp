// The notification-area icon where the desktop has no notification area:
// nothing there could bring a hidden window back.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QMenu>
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

// Qt's own icon (the XEmbed tray) draws the menu itself: the option shows
// its check mark whether on or off, and choosing it reaches the window.
TEST(TrayIcon, TheOwnMenuCarriesTheNotificationOption)
{
    QWidget window;
    std::vector<int> chosen;
    TrayIcon tray(window, {[&chosen](int command) { chosen.push_back(command); }, {}},
                  QDBusConnection(QStringLiteral("no-bus")), true);
    const auto menuFor = [&](bool noticesOn) {
        tray.setMenu({{cvk::kCmdTrayProfileFirst, "Desktop", true, false},
                      {cvk::kCmdTrayProfileFirst + 1, "R&D", false, false},
                      {0, "", false, false},
                      {cvk::kCmdTrayOpen, "Open CV Keys", false, true},
                      {cvk::kCmdAbout, "About CV Keys", false, false},
                      {cvk::kCmdTrayNotices, "Show Notifications", noticesOn, false},
                      {cvk::kCmdTrayExit, "Exit", false, false}});
        auto* menu = window.findChild<QMenu*>();
        EXPECT_NE(menu, nullptr);
        return menu;
    };
    for (const bool on : {true, false}) {
        QMenu* menu = menuFor(on);
        ASSERT_NE(menu, nullptr);
        const QList<QAction*> actions = menu->actions();
        ASSERT_EQ(actions.size(), 7);
        EXPECT_EQ(actions[1]->text(), QStringLiteral("R&&D"));  // shown as typed
        EXPECT_TRUE(actions[2]->isSeparator());
        EXPECT_EQ(menu->defaultAction(), actions[3]);
        QAction* option = actions[5];
        EXPECT_EQ(option->text(), QStringLiteral("Show Notifications"));
        EXPECT_TRUE(option->isCheckable());
        EXPECT_EQ(option->isChecked(), on);
        if (on) {
            menu->adjustSize();
            const QString dir = QStringLiteral(CVK_PICTURE_PREVIEW_DIR);
            QDir().mkpath(dir);
            menu->grab().save(dir + QStringLiteral("/tray-menu.png"));
        }
        option->trigger();
    }
    EXPECT_EQ(chosen, (std::vector<int>{cvk::kCmdTrayNotices, cvk::kCmdTrayNotices}));
}

}  // namespace
