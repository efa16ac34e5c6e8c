// The notification-area icon as a StatusNotifierItem and the desktop
// notifications, each against hosts of the test's own on a private session
// bus: a StatusNotifierWatcher that records the items registering, and a
// notification service that records Notify.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QTest>
#include <QWidget>
#include <memory>
#include <vector>

#include "app/notices.h"
#include "private_bus.h"
#include "profiles/profile_session.h"
#include "ui/desktop_notices.h"
#include "ui/status_notifier_item.h"
#include "ui/tray_icon.h"

namespace {

constexpr int kWaitMs = 10000;  // a bound, not a pause: the waits poll

// A bus object of the test that answers every call and keeps it.
class Recorder : public QDBusVirtualObject {
public:
    explicit Recorder(QVariant reply = {}) : reply_(std::move(reply)) {}
    // Introspection returns nothing; the calls in these tests are made by interface and member
    // name.
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        // Every message delivered to the object is kept in arrival order, whatever its member, so
        // callers filter the record themselves.
        calls.push_back(message);
        // Each call is answered so that a caller waiting on the reply does not run into its
        // timeout; with a valid reply value, as 7u for the notification service, that value is the
        // reply's one argument.
        connection.send(reply_.isValid() ? message.createReply(reply_) : message.createReply());
        return true;
    }
    std::vector<QDBusMessage> calls;

private:
    QVariant reply_;
};

// A service on its own connection: a host as another program would run it.
class FakeService {
public:
    // The connection name gets a number from the shared counter, so a second service of the same
    // name, as the second watcher started after the first one stopped, opens a fresh connection
    // instead of being handed the old one under an equal name:
    // "host-org.kde.StatusNotifierWatcher-1", then "-2".
    FakeService(const std::string& address, const QString& name, const QString& path, QVariant reply = {})
        : connectionName_(QStringLiteral("host-%1-%2").arg(name).arg(++counter())),
          bus_(QDBusConnection::connectToBus(QString::fromStdString(address), connectionName_)),
          recorder_(std::move(reply)),
          name_(name)
    {
        // The object is registered before the name is taken, so any peer that sees the name appear
        // finds the object already answering.
        bus_.registerVirtualObject(path, &recorder_);
        started_ = bus_.registerService(name);
    }
    // Goes through stop, which does nothing for a service already stopped, so nothing is released
    // twice.
    ~FakeService() { stop(); }
    void stop()
    {
        // started_ is false when the name could not be taken or after an earlier stop.
        if (!started_)
            return;
        bus_.unregisterService(name_);
        // Closing the connection makes the name's owner vanish from the bus, which is how the
        // tests play a host going away.
        QDBusConnection::disconnectFromBus(connectionName_);
        started_ = false;
    }
    bool started() const { return started_; }
    QDBusConnection& bus() { return bus_; }
    const std::vector<QDBusMessage>& calls() const { return recorder_.calls; }

private:
    static int& counter()
    {
        // One count for all services in the process, across tests.
        static int n = 0;
        return n;
    }
    QString connectionName_;
    // Declared after connectionName_ on purpose: members are built in declaration order, and this
    // one is opened with that name.
    QDBusConnection bus_;
    Recorder recorder_;
    QString name_;
    bool started_ = false;
};

class TrayBusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without a bus nothing here can run, so the whole test is skipped rather than failed.
        if (!bus_.running())
            GTEST_SKIP() << "no private D-Bus bus: " << bus_.problem();
        // The application gets a named connection of its own, so its item and the fake hosts meet
        // over the bus as separate peers.
        appBus_ = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QString::fromStdString(bus_.address()), QStringLiteral("app")));
        ASSERT_TRUE(appBus_->isConnected()) << appBus_->lastError().message().toStdString();
    }
    void TearDown() override
    {
        // The held copy is dropped before the named connection is closed, so the next test's "app"
        // connection is opened anew.
        appBus_.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("app"));
    }
    std::unique_ptr<FakeService> startWatcher()
    {
        auto watcher =
            std::make_unique<FakeService>(bus_.address(), QStringLiteral("org.kde.StatusNotifierWatcher"),
                                          QStringLiteral("/StatusNotifierWatcher"));
        // EXPECT rather than ASSERT: gtest's ASSERT macros return from the function, which only a
        // void function allows.
        EXPECT_TRUE(watcher->started());
        return watcher;
    }
    std::unique_ptr<TrayIcon> makeTray(QWidget& window)
    {
        // The handlers record every menu command and every hidden-state change into the fixture,
        // where the tests compare them.
        auto tray = std::make_unique<TrayIcon>(
            window,
            TrayIcon::Handlers{[this](int command) { commands_.push_back(command); },
                               [this](bool hidden) { hiddenChanges_.push_back(hidden); }},
            *appBus_, false);
        // A line break, an ampersand and angle brackets, so the tests can see the tip escaped as
        // markup.
        tray->setTip("Active Profile:\r\n CAD & <b>");
        // An entry with command 0 and no label is the separator; the third field is the check
        // mark, set here for the profile "CAD_2 & more" and for "Show Notifications".
        tray->setMenu({{cvk::kCmdTrayProfileFirst, "Desktop", false, false},
                       {cvk::kCmdTrayProfileFirst + 1, "CAD_2 & more", true, false},
                       {0, "", false, false},
                       {cvk::kCmdTrayOpen, "Open CV Keys", false, true},
                       {cvk::kCmdAbout, "About CV Keys", false, false},
                       {cvk::kCmdTrayNotices, "Show Notifications", true, false},
                       {cvk::kCmdTrayExit, "E&xit", false, false}});
        return tray;
    }
    static void minimise(QWidget& window, TrayIcon& tray)
    {
        // Only the state is set here; the tray hears of it through windowStateChanged, and the
        // events that follow carry out the hide.
        window.setWindowState(Qt::WindowMinimized);
        tray.windowStateChanged();
        QApplication::processEvents();
    }
    // The registered item's name, from the watcher's record.
    static QString registeredName(const FakeService& watcher)
    {
        for (const QDBusMessage& m : watcher.calls())
            if (m.member() == QLatin1String("RegisterStatusNotifierItem") && !m.arguments().isEmpty())
                return m.arguments().at(0).toString();
        return {};
    }
    // A call as a host makes it; the item answers on this thread, so the
    // wait keeps the events going.
    static QDBusMessage callItem(FakeService& host, const QString& service, const QString& path,
                                 const QString& interface, const QString& method, const QVariantList& args)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
        call.setArguments(args);
        return host.bus().call(call, QDBus::BlockWithGui, kWaitMs);
    }

    cvk::test::PrivateBus bus_;
    std::unique_ptr<QDBusConnection> appBus_;
    std::vector<int> commands_;
    std::vector<bool> hiddenChanges_;
};

TEST_F(TrayBusTest, IconRegistersWithItsMenuAndActivateRestores)
{
    auto watcher = startWatcher();
    QWidget window;
    window.show();
    auto tray = makeTray(window);
    // The icon exists only while the window is hidden.
    EXPECT_TRUE(watcher->calls().empty());

    minimise(window, *tray);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !registeredName(*watcher).isEmpty(); }, kWaitMs));
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(tray->holdsWindow());
    // Exactly one change, to hidden; a second entry would mean the tray announced the state twice.
    EXPECT_EQ(hiddenChanges_, std::vector<bool>{true});
    const QString item = registeredName(*watcher);
    EXPECT_TRUE(item.startsWith(QLatin1String("org.kde.StatusNotifierItem-"))) << item.toStdString();

    const auto property = [&](const QString& name) {
        const QDBusMessage reply =
            callItem(*watcher, item, QStringLiteral("/StatusNotifierItem"),
                     QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                     {QStringLiteral("org.kde.StatusNotifierItem"), name});
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        // Get wraps the value in a QDBusVariant, so it is unwrapped; a reply without arguments
        // gives an empty QVariant and fails the checks that follow instead of indexing past the
        // end.
        return reply.arguments().isEmpty() ? QVariant()
                                           : qvariant_cast<QDBusVariant>(reply.arguments().at(0)).variant();
    };
    EXPECT_EQ(property(QStringLiteral("Title")).toString(), QStringLiteral("CV Keys"));
    EXPECT_EQ(property(QStringLiteral("Status")).toString(), QStringLiteral("Active"));
    EXPECT_FALSE(property(QStringLiteral("ItemIsMenu")).toBool());
    const QString menuPath = qdbus_cast<QDBusObjectPath>(property(QStringLiteral("Menu"))).path();
    EXPECT_EQ(menuPath, QStringLiteral("/MenuBar"));
    const auto pixmaps = qdbus_cast<QList<sni::Pixmap>>(property(QStringLiteral("IconPixmap")));
    ASSERT_FALSE(pixmaps.isEmpty());
    // IconPixmap images are ARGB32, four bytes a pixel: a 16 by 16 image must carry 1024 bytes.
    for (const sni::Pixmap& p : pixmaps)
        EXPECT_EQ(p.data.size(), p.width * p.height * 4) << p.width;
    const auto tip = qdbus_cast<sni::ToolTip>(property(QStringLiteral("ToolTip")));
    EXPECT_EQ(tip.title, QStringLiteral("CV Keys"));
    // Hosts read the tip as markup: a profile's name shows as typed.
    EXPECT_TRUE(tip.text.contains(QLatin1String("CAD &amp; &lt;b&gt;"))) << tip.text.toStdString();

    // The menu as a host reads it: items in order, the separator, the
    // checked profile and option, and '_' kept literal in a profile's name.
    const QDBusMessage layoutReply =
        callItem(*watcher, item, menuPath, QStringLiteral("com.canonical.dbusmenu"),
                 QStringLiteral("GetLayout"), {0, -1, QStringList()});
    ASSERT_EQ(layoutReply.type(), QDBusMessage::ReplyMessage) << layoutReply.errorMessage().toStdString();
    // GetLayout was asked from the root (0), to any depth (-1), with every property (the empty
    // list); its reply is the revision followed by the layout, hence two arguments and the second
    // one read.
    ASSERT_EQ(layoutReply.arguments().size(), 2);
    const auto layout = qdbus_cast<sni::MenuLayout>(layoutReply.arguments().at(1));
    struct Expected {
        const char* label;  // "" for the separator
        int toggle;         // -1: no check mark
    };
    // The menu uses '_' for a shortcut letter, so "E&xit" shows as "E_xit" and the literal '_' in
    // "CAD_2" is doubled. Toggle 1 is checked and 0 unchecked, which the profile "Desktop" shows;
    // -1 marks an entry with no toggle state at all.
    const Expected expected[] = {{"Desktop", 0},       {"CAD__2 & more", 1},  {"", -1},
                                 {"Open CV Keys", -1}, {"About CV Keys", -1}, {"Show Notifications", 1},
                                 {"E_xit", -1}};
    ASSERT_EQ(layout.children.size(), static_cast<qsizetype>(std::size(expected)));
    int exitId = 0;
    for (size_t i = 0; i < std::size(expected); ++i) {
        const QVariantMap& p = layout.children[static_cast<qsizetype>(i)].properties;
        if (*expected[i].label == '\0') {
            EXPECT_EQ(p.value(QStringLiteral("type")).toString(), QStringLiteral("separator")) << i;
            continue;
        }
        EXPECT_EQ(p.value(QStringLiteral("label")).toString().toStdString(), expected[i].label) << i;
        EXPECT_EQ(
            p.contains(QStringLiteral("toggle-state")) ? p.value(QStringLiteral("toggle-state")).toInt() : -1,
            expected[i].toggle)
            << i;
        // The last entry is Exit; its menu id, not its command, is what a host sends back when it
        // is clicked.
        if (i + 1 == std::size(expected))
            exitId = layout.children[static_cast<qsizetype>(i)].id;
    }
    // Clicking a menu item reaches the window as its command.
    callItem(*watcher, item, menuPath, QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("Event"),
             {exitId, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u});
    // The click reaches the handler through the event loop, so the test waits for it rather than
    // reading commands_ at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !commands_.empty(); }, kWaitMs));
    EXPECT_EQ(commands_, std::vector<int>{cvk::kCmdTrayExit});

    // A left click (Activate) brings the window back and the icon leaves.
    callItem(*watcher, item, QStringLiteral("/StatusNotifierItem"),
             QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Activate"), {0, 0});
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isVisible(); }, kWaitMs));
    EXPECT_FALSE(window.windowState() & Qt::WindowMinimized);
    EXPECT_FALSE(tray->holdsWindow());
    // Restoring is reported once, as false, after the earlier true.
    EXPECT_EQ(hiddenChanges_, (std::vector<bool>{true, false}));
    // The item gives up its bus name once the window is back; the test polls the bus until the
    // name is gone.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !appBus_->interface()->isServiceRegistered(item).value(); }, kWaitMs));
}

TEST_F(TrayBusTest, AHostStartedLaterIsUsedAndOneGoingAwayGivesTheWindowBack)
{
    QWidget window;
    window.show();
    auto tray = makeTray(window);
    // No host yet: the window stays on the screen.
    minimise(window, *tray);
    QApplication::processEvents();
    // With no watcher on the bus there is nothing to show an icon, so the minimise leaves the
    // window where it is.
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(tray->holdsWindow());

    auto watcher = startWatcher();
    // The window is still in the minimised state; it is put back to normal so that the next
    // minimise is a real change of state.
    window.showNormal();
    minimise(window, *tray);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !registeredName(*watcher).isEmpty(); }, kWaitMs));
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(tray->holdsWindow());

    // The host ends (the panel crashed): nothing shows the icon any more,
    // so the window comes back.
    watcher->stop();
    // The watcher's name vanished when its connection closed; noticing that, the tray gives the
    // window back without anything else happening.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isVisible(); }, kWaitMs));
    EXPECT_FALSE(tray->holdsWindow());

    // A new host: the next minimise registers with it.
    auto second = startWatcher();
    minimise(window, *tray);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !registeredName(*second).isEmpty(); }, kWaitMs));
    EXPECT_FALSE(window.isVisible());
}

TEST_F(TrayBusTest, NotificationsReachTheDesktopService)
{
    FakeService server(bus_.address(), QStringLiteral("org.freedesktop.Notifications"),
                       QStringLiteral("/org/freedesktop/Notifications"), QVariant::fromValue(7u));
    ASSERT_TRUE(server.started());
    std::vector<std::string> fallback;
    DesktopNotices notices(*appBus_, [&fallback](const std::string& title, const std::string&) {
        // The fallback records only titles and reports success; it must not be used while the
        // service is there.
        fallback.push_back(title);
        return true;
    });
    const auto notifyCalls = [&server] {
        std::vector<QDBusMessage> found;
        // The record also holds the GetServerInformation call made below, so only Notify calls are
        // kept.
        for (const QDBusMessage& m : server.calls())
            if (m.member() == QLatin1String("Notify"))
                found.push_back(m);
        return found;
    };
    notices.send(
        {cvk::NoticeKind::ProfileApplied, "Profile Applied", "The pad now works with the profile CAD."});
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifyCalls().size() == 1; }, kWaitMs));
    // A round trip after it: the server's answer to Notify, which came
    // before this one's, has reached the sender.
    appBus_->call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
                                                 QStringLiteral("/org/freedesktop/Notifications"),
                                                 QStringLiteral("org.freedesktop.Notifications"),
                                                 QStringLiteral("GetServerInformation")),
                  QDBus::BlockWithGui, kWaitMs);
    QApplication::processEvents();
    const QList<QVariant> args = notifyCalls()[0].arguments();
    // Notify takes eight arguments: application name, id to replace, icon, summary, body, actions,
    // hints and expiry time.
    ASSERT_EQ(args.size(), 8);
    EXPECT_EQ(args[0].toString(), QStringLiteral("CV Keys"));
    // Nothing of this kind is shown yet, so no id is given to replace.
    EXPECT_EQ(args[1].toUInt(), 0u);
    EXPECT_EQ(args[2].toString(), QStringLiteral("cvkeys"));
    EXPECT_EQ(args[3].toString(), QStringLiteral("Profile Applied"));
    EXPECT_EQ(args[4].toString(), QStringLiteral("The pad now works with the profile CAD."));
    // -1 leaves the expiry time to the server.
    EXPECT_EQ(args[7].toInt(), -1);

    // The next notice of the same kind replaces the shown one (the id the
    // server gave); another kind stands beside it.
    notices.send({cvk::NoticeKind::ProfileApplied, "Profile Applied", "Desktop"});
    notices.send({cvk::NoticeKind::BatteryLow, "Battery Low", "low"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifyCalls().size() == 3; }, kWaitMs));
    // 7 is the id the server returned for the first notice of this kind.
    EXPECT_EQ(notifyCalls()[1].arguments().at(1).toUInt(), 7u);
    // A battery notice is of another kind, so it replaces nothing.
    EXPECT_EQ(notifyCalls()[2].arguments().at(1).toUInt(), 0u);
    EXPECT_TRUE(fallback.empty());

    // No service: the message beside the icon instead.
    server.stop();
    // The test waits until the bus itself reports the name gone, so the next send cannot still
    // find the server.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !appBus_->interface()
                        ->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications"))
                        .value();
        },
        kWaitMs));
    notices.send({cvk::NoticeKind::WriteFailed, "Configuration Not Written", "why"});
    // Checked right after send without waiting, so the fallback must have run within send itself.
    EXPECT_EQ(fallback, std::vector<std::string>{"Configuration Not Written"});
}

}  // namespace
