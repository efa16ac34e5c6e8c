// The notification-area icon in an XEmbed tray: a virtual X server, a tray
// host of the test's own (it owns _NET_SYSTEM_TRAY_S0 and records dock
// requests), and the window minimised in a child process that runs Qt on
// that server (this process runs offscreen).

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QDBusConnection>
#include <QSystemTrayIcon>
#include <QTest>
#include <QWidget>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "display_servers.h"
#include "temp_dir.h"
#include "ui/tray_icon.h"

namespace {

constexpr auto kBound = std::chrono::seconds(20);

// The least an XEmbed tray does to be found: own the selection, announce
// itself with MANAGER, take SYSTEM_TRAY_REQUEST_DOCK messages.
class XembedTrayHost {
public:
    explicit XembedTrayHost(const std::string& display)
    {
        int screenNumber = 0;
        c_ = xcb_connect(display.c_str(), &screenNumber);
        if (xcb_connection_has_error(c_))
            return;
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c_));
        for (int i = 0; i < screenNumber; ++i)
            xcb_screen_next(&it);
        const xcb_window_t root = it.data->root;
        window_ = xcb_generate_id(c_);
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, it.data->root_visual, 0, nullptr);
        const xcb_atom_t selection = atom("_NET_SYSTEM_TRAY_S" + std::to_string(screenNumber));
        opcode_ = atom("_NET_SYSTEM_TRAY_OPCODE");
        xcb_set_selection_owner(c_, window_, selection, XCB_CURRENT_TIME);
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = root;
        event.type = atom("MANAGER");
        event.data.data32[0] = XCB_CURRENT_TIME;
        event.data.data32[1] = selection;
        event.data.data32[2] = window_;
        xcb_send_event(c_, 0, root, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&event));
        xcb_flush(c_);
        ok_ = true;
    }
    ~XembedTrayHost() { xcb_disconnect(c_); }
    XembedTrayHost(const XembedTrayHost&) = delete;
    XembedTrayHost& operator=(const XembedTrayHost&) = delete;

    bool ok() const { return ok_; }
    // Reads what has come; true once an icon asked to dock.
    bool docked()
    {
        while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
            if ((e->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
                if (m->type == opcode_ && m->data.data32[1] == 0)  // SYSTEM_TRAY_REQUEST_DOCK
                    docked_ = true;
            }
            std::free(e);
        }
        return docked_;
    }

private:
    xcb_atom_t atom(const std::string& name)
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            c_, xcb_intern_atom(c_, 0, static_cast<uint16_t>(name.size()), name.c_str()), nullptr);
        const xcb_atom_t a = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return a;
    }

    xcb_connection_t* c_ = nullptr;
    xcb_window_t window_ = 0;
    xcb_atom_t opcode_ = XCB_ATOM_NONE;
    bool ok_ = false;
    bool docked_ = false;
};

// This test program again, running only the child test under the X server;
// its report goes to `report` (gtest's XML), shown when it fails.
// `signal`: a file the child writes once its window is hidden again after
// the clicks, when it waits for the tray to go.
pid_t startChild(const std::string& display, const char* expect, const std::filesystem::path& report,
                 const std::filesystem::path& signal = {})
{
    return cvk::test::spawnQuiet(
        {"/proc/self/exe", "--gtest_filter=TrayXembedChild.MinimiseOnTheXServer",
         "--gtest_output=xml:" + report.string()},
        {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + display, std::string("CVK_TRAY_EXPECT=") + expect,
         "CVK_TRAY_SIGNAL=" + signal.string()});
}

std::string fileText(const std::filesystem::path& path)
{
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(TrayXembed, TheWindowDocksOnlyWhereATrayRuns)
{
    cvk::test::XvfbServer x;
    CVK_NEED_XVFB(x);
    // No tray on the server: the minimised window stays on the screen.
    cvk::TempDir reports("tray-xembed");
    const pid_t alone = startChild(x.display(), "visible", reports / "alone.xml");
    ASSERT_NE(alone, 0);
    EXPECT_EQ(cvk::test::waitExit(alone), 0) << fileText(reports / "alone.xml");

    // A tray: the window hides behind its icon; when the tray quits, the
    // window comes back by itself.
    auto host = std::make_unique<XembedTrayHost>(x.display());
    ASSERT_TRUE(host->ok());
    const std::filesystem::path waiting = reports / "waiting-for-the-tray-to-go";
    const pid_t child = startChild(x.display(), "hidden", reports / "docked.xml", waiting);
    ASSERT_NE(child, 0);
    int status = 0;
    bool exited = false;
    bool docked = false;
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    while (std::chrono::steady_clock::now() < deadline && !exited) {
        if (host) {
            docked = host->docked();
            if (docked && std::filesystem::exists(waiting))
                host.reset();  // the tray quits
        }
        if (::waitpid(child, &status, WNOHANG) == child)
            exited = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // polling step, bounded above
    }
    if (!exited)
        cvk::test::stopProcess(child);
    EXPECT_TRUE(docked);
    ASSERT_TRUE(exited);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << fileText(reports / "docked.xml");
}

// Run by the test above in a child process; skipped on its own.
TEST(TrayXembedChild, MinimiseOnTheXServer)
{
    const char* expect = std::getenv("CVK_TRAY_EXPECT");
    if (!expect || QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "the XEmbed test runs this in a child process on its X server";
    const bool hidden = std::strcmp(expect, "hidden") == 0;
    QWidget window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    TrayIcon tray(window, {[](int) {}, {}}, QDBusConnection(QStringLiteral("no-bus")), true);
    tray.setTip("CV Keys");
    window.setWindowState(Qt::WindowMinimized);
    tray.windowStateChanged();
    EXPECT_TRUE(QTest::qWaitFor([&] { return tray.holdsWindow() == hidden; }, 10000));
    QApplication::processEvents();
    EXPECT_EQ(window.isVisible(), !hidden);
    EXPECT_EQ(tray.holdsWindow(), hidden);
    if (!hidden)
        return;
    // What a click on the icon does: the right button leaves the menu to
    // the toolkit; a single left click already brings the window back, so
    // no menu grabs the pointer before a double-click arrives.
    auto* icon = window.findChild<QSystemTrayIcon*>();
    ASSERT_NE(icon, nullptr);
    struct Click {
        QSystemTrayIcon::ActivationReason reason;
        bool restores;
    };
    for (const Click click :
         {Click{QSystemTrayIcon::Context, false}, Click{QSystemTrayIcon::MiddleClick, false},
          Click{QSystemTrayIcon::Trigger, true}, Click{QSystemTrayIcon::DoubleClick, true}}) {
        if (!tray.holdsWindow()) {
            window.setWindowState(Qt::WindowMinimized);
            tray.windowStateChanged();
            ASSERT_TRUE(QTest::qWaitFor([&] { return tray.holdsWindow(); }, 10000));
        }
        emit icon->activated(click.reason);
        EXPECT_EQ(window.isVisible(), click.restores) << click.reason;
        EXPECT_EQ(tray.holdsWindow(), !click.restores) << click.reason;
    }
    // Hidden once more, the tray quits: the window must not stay out of reach.
    window.setWindowState(Qt::WindowMinimized);
    tray.windowStateChanged();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tray.holdsWindow(); }, 10000));
    const char* signal = std::getenv("CVK_TRAY_SIGNAL");
    ASSERT_TRUE(signal && *signal);
    std::ofstream(signal) << "hidden\n";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !tray.holdsWindow(); }, 15000));
    EXPECT_TRUE(window.isVisible());
}

}  // namespace
