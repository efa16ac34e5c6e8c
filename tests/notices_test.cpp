// Which events become desktop notifications, and when the window hides
// behind the notification-area icon.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/notices.h"
#include "app/tray_rules.h"
#include "platform/memory_settings_store.h"
#include "test_support.h"

namespace cvk {
namespace {

struct RecordingSink : INoticeSink {
    void send(const Notice& notice) override { sent.push_back(notice); }
    std::vector<Notice> sent;
};

// A store that refuses every write, as a read-only settings file does.
struct RefusingStore : ISettingsStore {
    int32_t readInt(const std::string&, const std::string&, int32_t fallback) override { return fallback; }
    std::string readText(const std::string&, const std::string&, const std::string& fallback) override
    {
        return fallback;
    }
    std::optional<std::vector<uint8_t>> readBytes(const std::string&, const std::string&) override
    {
        return {};
    }
    bool writeInt(const std::string&, const std::string&, int32_t) override { return false; }
    bool writeText(const std::string&, const std::string&, const std::string&) override { return false; }
    bool writeBytes(const std::string&, const std::string&, const std::vector<uint8_t>&) override
    {
        return false;
    }
    std::vector<SettingEntry> all() override { return {}; }
};

TEST(NoticeRules, BatteryIsToldOncePerDropToLow)
{
    struct Case {
        const char* name;
        std::vector<int> states;  // -1 unknown, 1 low, 2 half, 3 full
        int told;
    };
    const Case cases[] = {
        {"drop from full", {3, 2, 1}, 1},
        {"stays low over many polls", {2, 1, 1, 1, 1}, 1},
        {"low at the first reading", {1}, 1},
        {"link lost and back while low", {1, -1, 1, -1, 1}, 1},
        {"recharged, then low again", {1, 3, 1}, 2},
        {"half is not low", {3, 2, 2, 3}, 0},
        {"only unknown readings", {-1, -1}, 0},
    };
    for (const Case& c : cases) {
        MemorySettingsStore store;
        RecordingSink sink;
        CNoticeRules rules(store, &sink);
        for (int state : c.states)
            rules.batteryState(state);
        EXPECT_EQ(static_cast<int>(sink.sent.size()), c.told) << c.name;
        for (const Notice& n : sink.sent) {
            EXPECT_EQ(n.kind, NoticeKind::BatteryLow) << c.name;
            EXPECT_EQ(n.summary, "Battery Low") << c.name;
        }
    }
}

TEST(NoticeRules, WriteFailureIsToldOnlyWhileTheWindowIsHidden)
{
    MemorySettingsStore store;
    RecordingSink sink;
    CNoticeRules rules(store, &sink);
    rules.writeFailed("The configuration could not be saved.", false);
    EXPECT_TRUE(sink.sent.empty());
    rules.writeFailed("The configuration could not be saved.", true);
    ASSERT_EQ(sink.sent.size(), 1u);
    EXPECT_EQ(sink.sent[0].kind, NoticeKind::WriteFailed);
    EXPECT_EQ(sink.sent[0].summary, "Configuration Not Written");
    EXPECT_EQ(sink.sent[0].body, "The configuration could not be saved.");
}

TEST(NoticeRules, TheOptionIsStoredAndSilencesEveryKind)
{
    MemorySettingsStore store;
    RecordingSink sink;
    CNoticeRules rules(store, &sink);
    EXPECT_TRUE(rules.enabled());  // a fresh store: on
    ASSERT_TRUE(rules.setEnabled(false));
    EXPECT_EQ(store.readInt(kNoticeSection, kNoticeEntry, -1), 0);
    // Another rules object (a second start) reads the same option.
    CNoticeRules later(store, &sink);
    EXPECT_FALSE(later.enabled());
    later.profileApplied("CAD");
    later.writeFailed("no", true);
    later.batteryState(1);
    EXPECT_TRUE(sink.sent.empty());
    // The battery stayed low while silenced: turning the option on does not
    // bring that drop up late.
    ASSERT_TRUE(later.setEnabled(true));
    later.batteryState(1);
    EXPECT_TRUE(sink.sent.empty());
    later.profileApplied("CAD & 100% <b>");
    ASSERT_EQ(sink.sent.size(), 1u);
    EXPECT_EQ(sink.sent[0].body, "The pad now works with the profile CAD & 100% <b>.");

    // A value another program wrote that is neither 0 nor 1 counts as on;
    // a text where the number belongs falls back to on.
    store.writeInt(kNoticeSection, kNoticeEntry, 7);
    EXPECT_TRUE(later.enabled());
    store.writeText(kNoticeSection, kNoticeEntry, "off");
    EXPECT_TRUE(later.enabled());

    RefusingStore refusing;
    CNoticeRules stuck(refusing, &sink);
    EXPECT_FALSE(stuck.setEnabled(false));
    EXPECT_TRUE(stuck.enabled());
}

TEST(NoticeRules, WithoutASinkNothingBreaks)
{
    MemorySettingsStore store;
    CNoticeRules rules(store, nullptr);
    rules.profileApplied("CAD");
    rules.writeFailed("no", true);
    rules.batteryState(1);
    EXPECT_TRUE(rules.enabled());
}

TEST(TrayRules, TheWindowHidesOnlyBehindAnIconAHostShows)
{
    struct Case {
        bool host, shown, hidden;
        bool hideOnMinimise, restoreOnChange;
    };
    const Case cases[] = {
        {true, true, true, true, false},      // hidden behind a shown icon: stays
        {false, true, true, false, true},     // the host went away: back on the screen
        {true, false, true, false, true},     // the host dropped the icon
        {false, false, false, false, false},  // no host, window visible: nothing to do
        {true, true, false, true, false},     // a host came while the window is visible
    };
    for (const Case& c : cases) {
        const TrayFacts facts{c.host, c.shown};
        EXPECT_EQ(hideOnMinimise(facts), c.hideOnMinimise) << c.host << c.shown << c.hidden;
        EXPECT_EQ(restoreOnHostChange(facts, c.hidden), c.restoreOnChange) << c.host << c.shown << c.hidden;
    }
    // No single click opens a menu (it would grab the pointer before the
    // double-click); both clicks bring the window back.
    EXPECT_EQ(iconAction(IconClick::Single), IconAction::Restore);
    EXPECT_EQ(iconAction(IconClick::Double), IconAction::Restore);
    EXPECT_EQ(iconAction(IconClick::Context), IconAction::Menu);
    EXPECT_EQ(iconAction(IconClick::Middle), IconAction::Nothing);
}

// The controller tells of the events the rules pick, with the window's
// real flows on simulated devices.
struct NoticeRig : test::ControllerRig<test::RecordingView> {
    RecordingSink sink;
    NoticeRig(const char* device, const std::vector<std::string>& profiles)
        : test::ControllerRig<test::RecordingView>(nullptr, &sink)
    {
        sim.attach(device);
        for (size_t i = 0; i < profiles.size(); ++i) {
            const std::string key = "Profile0" + std::to_string(i);
            for (const char* list : {"", ".F"}) {
                store.writeText(key, std::string("Name") + list, profiles[i]);
                store.writeBytes(key, std::string("Data") + list, std::vector<uint8_t>(64, 0));
            }
        }
        for (const char* count : {"NumberOfProfiles", "NumberOfProfiles.F"})
            store.writeInt("Profile", count, static_cast<int>(profiles.size()));
        start();
    }
};

TEST(ControllerNotices, TrayProfileSwitchAndHiddenWriteFailure)
{
    NoticeRig rig("dorrin", {"Desktop", "CAD"});
    ASSERT_EQ(rig.c.profiles().list().size(), 2u);
    rig.c.setWindowHidden(true);
    rig.c.handleCommand(kCmdTrayProfileFirst + 1);
    rig.runPosted();
    ASSERT_EQ(rig.sink.sent.size(), 1u);
    EXPECT_EQ(rig.sink.sent[0].kind, NoticeKind::ProfileApplied);
    EXPECT_EQ(rig.sink.sent[0].body, "The pad now works with the profile CAD.");

    // Apply from the window itself tells nothing: the user sees it.
    rig.c.handleCommand(kCmdApply);
    EXPECT_EQ(rig.sink.sent.size(), 1u);

    // The pad stops answering: the tray switch fails, and only the failure
    // is told, never a success that did not happen.
    rig.sim.devices().front()->config().faults.noAnswer = true;
    rig.c.handleCommand(kCmdTrayProfileFirst);
    rig.runPosted();
    ASSERT_EQ(rig.sink.sent.size(), 2u);
    EXPECT_EQ(rig.sink.sent[1].kind, NoticeKind::WriteFailed);

    // With the window on the screen its own message is enough.
    rig.c.setWindowHidden(false);
    rig.c.handleCommand(kCmdTrayProfileFirst + 1);
    rig.runPosted();
    EXPECT_EQ(rig.sink.sent.size(), 2u);
}

TEST(ControllerNotices, LowBatteryOncePerDropAsTheStatusIsPolled)
{
    // 160 reads as 3.32 V (low), 200 as 4.22 V (full).
    NoticeRig rig("receiver:battery-raw=160,signal=3", {});
    sim::SimDeviceConfig& receiver = rig.sim.devices().front()->config();
    const auto poll = [&rig](int periods) {
        for (int i = 0; i < periods; ++i) {
            rig.clock.sleepMs(100);
            rig.c.pollWirelessStatus();
        }
    };
    poll(50);
    EXPECT_EQ(rig.sink.sent.size(), 1u);
    receiver.batteryRaw = 200;
    poll(5);
    receiver.batteryRaw = 160;
    poll(50);
    ASSERT_EQ(rig.sink.sent.size(), 2u);
    EXPECT_EQ(rig.sink.sent[1].kind, NoticeKind::BatteryLow);
}

TEST(ControllerNotices, TheMenuCarriesTheOptionBeforeExit)
{
    NoticeRig rig("dorrin", {"Desktop"});
    const auto find = [&rig] {
        const std::vector<TrayMenuItem> menu = rig.c.trayMenu();
        EXPECT_GE(menu.size(), 2u);
        EXPECT_EQ(menu.back().command, kCmdTrayExit);
        return menu[menu.size() - 2];
    };
    TrayMenuItem option = find();
    EXPECT_EQ(option.command, kCmdTrayNotices);
    EXPECT_EQ(option.text, "Show Notifications");
    EXPECT_TRUE(option.checked);
    rig.c.handleCommand(kCmdTrayNotices);
    EXPECT_FALSE(find().checked);
    EXPECT_EQ(rig.store.readInt(kNoticeSection, kNoticeEntry, -1), 0);
    rig.c.handleCommand(kCmdTrayNotices);
    EXPECT_TRUE(find().checked);
}

}  // namespace
}  // namespace cvk
