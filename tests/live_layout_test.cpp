// The session layout as the user types with it: the X server's keymap and
// group under a virtual X server switched with setxkbmap, a Wayland
// compositor's keymap, GNOME's and KDE's input sources, and the names and
// sources the tool shows.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <optional>
#include <thread>

#include "display_servers.h"
#include "keys/strokes.h"
#include "platform/linux/live_keymap.h"
#include "platform/linux/xkb_layout.h"
#include "temp_dir.h"

namespace cvk {
namespace {

// Starts from the isolated source set, points only its X display at the given server and asks for
// X11 to be tried first, so the layout is read from the test's Xvfb keymap.
SessionLayoutSources x11Only(const std::string& display)
{
    SessionLayoutSources s = isolatedLayoutSources();
    s.x11Display = display;
    s.liveOrder = LiveOrder::X11First;
    return s;
}

// Gives the stroke only when the text converts to exactly one; for any other count it returns a
// value-initialised Stroke instead of reading an entry that is not there.
Stroke strokeOf(const std::u16string& text, IKeyboardLayout& layout)
{
    const StrokeConversion c = textToStrokes(text, layout);
    return c.count == 1 ? c.strokes[0] : Stroke{};
}

// Waits for the layout to hear of a change, as the window's watcher does.
bool refreshedWithin(IKeyboardLayout& layout, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    // Each round waits up to 50 ms on the change descriptor and then calls refresh() whatever poll
    // reported. A 10 s limit therefore allows about 200 tries. A descriptor of -1 is ignored by
    // poll, so the wait becomes a plain 50 ms sleep.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{layout.changeFd(), POLLIN, 0};
        ::poll(&p, 1, 50);
        if (layout.refresh())
            return true;
    }
    return false;
}

struct LayoutCase {
    const char* layouts;
    const char* name;
    Stroke at;  // what "@" becomes
};

TEST(LiveX11Layout, FollowsSetxkbmapWithoutARestart)
{
    test::XvfbServer x;
    CVK_NEED_XVFB(x);
    // The layout starts at "us" so that the first case, "se", is a real change; "us" comes last
    // because it differs from "fr" before it, and each step must be heard.
    ASSERT_TRUE(x.setLayout("us"));
    auto layout = makeSessionKeyboardLayout(x11Only(x.display()));
    // A negative descriptor here would mean the layout never connected to the server, and every
    // wait below would time out.
    ASSERT_GE(layout->changeFd(), 0) << "no connection to " << x.display();
    EXPECT_EQ(layout->name(), "us");
    EXPECT_EQ(layout->source(), "X server " + x.display());

    // On a Swedish keyboard "@" is Alt Gr + 2; "us", "de" and "fr" have it
    // on Shift + 2, Alt Gr + Q and Alt Gr + 0.
    const LayoutCase cases[] = {
        {"se", "se", {0x1F, kStrokeAltGr}},
        {"de", "de", {0x14, kStrokeAltGr}},
        {"fr", "fr", {0x27, kStrokeAltGr}},
        {"us", "us", {0x1F, kStrokeShift}},
    };
    // The cases run in order on one live layout, so each one depends on the change from the case
    // before it.
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.layouts);
        ASSERT_TRUE(x.setLayout(c.layouts));
        // If no change is heard, the name and stroke checks would test the old keymap, so the case
        // stops here.
        ASSERT_TRUE(refreshedWithin(*layout)) << "no change heard";
        EXPECT_EQ(layout->name(), c.name);
        EXPECT_EQ(strokeOf(u"@", *layout), c.at);
    }
}

TEST(LiveX11Layout, FollowsTheGroupOfATwoLayoutSetUp)
{
    test::XvfbServer x;
    CVK_NEED_XVFB(x);
    ASSERT_TRUE(x.setLayout("se,us"));
    auto layout = makeSessionKeyboardLayout(x11Only(x.display()));
    EXPECT_EQ(layout->name(), "se");
    // The source counts groups from 1, while lockGroup takes them from 0: lockGroup(1) below gives
    // "group 2 of se,us".
    EXPECT_EQ(layout->source(), "X server " + x.display() + ", group 1 of se,us");
    EXPECT_EQ(strokeOf(u"@", *layout), (Stroke{0x1F, kStrokeAltGr}));

    ASSERT_TRUE(x.lockGroup(1));
    ASSERT_TRUE(refreshedWithin(*layout));
    EXPECT_EQ(layout->name(), "us");
    EXPECT_EQ(layout->source(), "X server " + x.display() + ", group 2 of se,us");
    EXPECT_EQ(strokeOf(u"@", *layout), (Stroke{0x1F, kStrokeShift}));

    ASSERT_TRUE(x.lockGroup(0));
    ASSERT_TRUE(refreshedWithin(*layout));
    EXPECT_EQ(layout->name(), "se");
    // Scan code 0x1A with no modifier gives å only on the Swedish group, which shows that the
    // keymap itself followed the group back, not just the name.
    EXPECT_EQ(layout->charForStroke(0x1A, kShiftStateNone), U'\u00e5');
}

TEST(LiveX11Layout, VariantsAndNativeKeysOfTheServer)
{
    test::XvfbServer x;
    CVK_NEED_XVFB(x);
    // The variant is shown in parentheses after the layout, giving "de(nodeadkeys)".
    ASSERT_TRUE(x.setLayout("de", "nodeadkeys"));
    auto layout = makeSessionKeyboardLayout(x11Only(x.display()));
    EXPECT_EQ(layout->name(), "de(nodeadkeys)");
    // The xkb keycodes of the window system's key events: evdev + 8.
    EXPECT_EQ(layout->scanCodeForNativeKey(37), 0x1D);       // left Ctrl
    EXPECT_EQ(layout->scanCodeForNativeKey(108), 0xE038);    // right Alt
    EXPECT_EQ(layout->scanCodeForNativeKey(28), 0x14);       // T
    EXPECT_EQ(layout->scanCodeForNativeKey(127), 0xE11D45);  // Pause
    // Key code 0 has no evdev key, so it gives scan code 0.
    EXPECT_EQ(layout->scanCodeForNativeKey(0), 0);
}

TEST(LiveX11Layout, AGoneServerLeavesTheSettings)
{
    // Wrapping the server in std::optional lets reset() shut it down in the middle of the test
    // while the layout still holds its connection.
    std::optional<test::XvfbServer> x(std::in_place);
    CVK_NEED_XVFB(*x);
    ASSERT_TRUE(x->setLayout("se"));
    TempDir dir("layout");
    SessionLayoutSources sources = x11Only(x->display());
    sources.debianKeyboard = (dir / "keyboard").string();
    // The file names "fr". It is passed over while the server answers, and it is read only once
    // the server is gone.
    std::ofstream(sources.debianKeyboard) << "XKBLAYOUT=fr\n";
    auto layout = makeSessionKeyboardLayout(sources);
    EXPECT_EQ(layout->name(), "se");

    x.reset();
    // refresh() must report the fallback as a change, take its name and source from the file, and
    // drop the descriptor to -1.
    EXPECT_TRUE(layout->refresh());
    EXPECT_EQ(layout->name(), "fr");
    EXPECT_EQ(layout->source(), sources.debianKeyboard);
    EXPECT_EQ(layout->changeFd(), -1);
}

TEST(LiveWaylandLayout, TakesTheCompositorsKeymap)
{
    test::XvfbServer x;
    CVK_NEED_XVFB(x);
    ASSERT_TRUE(x.setLayout("se,us"));
    test::WestonCompositor weston(x);
    // The test is skipped, not failed, when the compositor cannot run on this machine.
    if (!weston.running())
        GTEST_SKIP() << weston.problem();
    SessionLayoutSources sources = isolatedLayoutSources();
    sources.waylandDisplay = weston.socket();
    auto layout = makeSessionKeyboardLayout(sources);
    EXPECT_EQ(layout->name(), "se");
    EXPECT_EQ(layout->source(), "Wayland compositor " + weston.socket() + ", group 1 of se,us");
    EXPECT_GE(layout->changeFd(), 0);
    EXPECT_EQ(strokeOf(u"@", *layout), (Stroke{0x1F, kStrokeAltGr}));
    // Right after construction nothing has changed, so refresh() must report false.
    EXPECT_FALSE(layout->refresh()) << "nothing changed";
}

TEST(LiveLayout, NoServerNoLiveSource)
{
    // Both displays are unreachable, so the only result left is the built-in "us" with no
    // descriptor.
    SessionLayoutSources sources = isolatedLayoutSources();
    sources.x11Display = ":no-such-display";
    sources.waylandDisplay = "/nonexistent/wayland-0";
    auto layout = makeSessionKeyboardLayout(sources);
    EXPECT_EQ(layout->name(), "us");
    EXPECT_EQ(layout->changeFd(), -1);
    EXPECT_EQ(layout->source(), "nothing names a layout: the default");
}

TEST(LiveKeymapNames, LayoutsOfRuleNamesAndSymbols)
{
    using V = std::vector<std::string>;
    // The explicit length keeps the embedded NULs, which a std::string built from a plain char
    // pointer would stop at. The variant list ",nodeadkeys" pairs an empty variant with "se" and
    // "nodeadkeys" with "de".
    const std::string rules("evdev\0pc105\0se,de\0,nodeadkeys\0grp:alt_shift_toggle\0", 48);
    EXPECT_EQ(layoutsOfRuleNames(rules), (V{"se", "de(nodeadkeys)"}));
    EXPECT_EQ(layoutsOfRuleNames(std::string("evdev\0pc105\0us\0\0\0", 17)), (V{"us"}));
    EXPECT_EQ(layoutsOfRuleNames(""), V{});
    // Only the rules and model fields are present, with no layout field, so there are no names.
    EXPECT_EQ(layoutsOfRuleNames(std::string("evdev\0pc105\0", 12)), V{});

    // The "pc" and "inet(evdev)" parts are dropped and the ":2" group suffix is removed, leaving
    // the two layouts in group order.
    EXPECT_EQ(layoutsOfSymbolsName("pc+se+us:2+inet(evdev)"), (V{"se", "us"}));
    EXPECT_EQ(layoutsOfSymbolsName("pc+de(nodeadkeys)+fr:2+ru:3+inet(evdev)+group(alt_shift_toggle)"),
              (V{"de(nodeadkeys)", "fr", "ru"}));
    EXPECT_EQ(layoutsOfSymbolsName("pc+us+inet(evdev)"), (V{"us"}));
    // A name with no '+' parts yields no layouts.
    EXPECT_EQ(layoutsOfSymbolsName("custom"), V{});
}

// ------------------------------------------------------------ desktops

using Pairs = std::vector<std::pair<std::string, std::string>>;

InputSourcesReader fakeGnome(std::map<std::string, Pairs> keys)
{
    // The lambda captures its own copy of the map, so the reader outlives the case that built it.
    // A missing key gives nullopt, which acts as a setting that is not there.
    return [keys](const std::string& key) -> std::optional<Pairs> {
        const auto it = keys.find(key);
        if (it == keys.end())
            return std::nullopt;
        return it->second;
    };
}

struct DesktopCase {
    const char* name;
    const char* desktop;
    std::map<std::string, Pairs> gnome;
    const char* kxkbrc;  // nullptr: no file
    XkbLayoutName expected;
    // The value "keyboard" stands for the path of the Debian keyboard file written below.
    const char* source;  // "kxkbrc" stands for the file's path
};

void PrintTo(const DesktopCase& c, std::ostream* out) { *out << c.name; }

class DesktopLayout : public ::testing::TestWithParam<DesktopCase> {};

TEST_P(DesktopLayout, NamesTheLayoutInUse)
{
    const DesktopCase& c = GetParam();
    TempDir dir("desktop-layout");
    SessionLayoutSources s = isolatedLayoutSources();
    s.desktop = c.desktop;
    s.configDir = dir.path().string();
    s.gnome = fakeGnome(c.gnome);
    s.debianKeyboard = (dir / "keyboard").string();
    // Every case gets a Debian file naming "fi", so an expected "fi" shows that the desktop
    // sources were passed over.
    std::ofstream(s.debianKeyboard) << "XKBLAYOUT=fi\n";
    if (c.kxkbrc)
        std::ofstream(dir / "kxkbrc") << c.kxkbrc;
    const ConfiguredLayout got = configuredLayout(s);
    EXPECT_EQ(got.name, c.expected);
    // The two placeholder words become real paths; any other source is compared as written.
    const std::string source = c.source == std::string("kxkbrc")
                                   ? (dir / "kxkbrc").string() + " [Layout] LayoutList"
                               : c.source == std::string("keyboard") ? s.debianKeyboard
                                                                     : std::string(c.source);
    EXPECT_EQ(got.source, source);
}

// The GNOME form "de+nodeadkeys" is expected to come back as layout "de" with variant
// "nodeadkeys".
const Pairs kSeDe{{"xkb", "se"}, {"xkb", "de+nodeadkeys"}};

INSTANTIATE_TEST_SUITE_P(
    Sources, DesktopLayout,
    ::testing::Values(
        DesktopCase{"GnomeMostRecentlyUsed",
                    "ubuntu:GNOME",
                    {{"sources", kSeDe},
                     {"mru-sources", {{"ibus", "mozc"}, {"xkb", "de+nodeadkeys"}, {"xkb", "se"}}}},
                    nullptr,
                    {"de", "nodeadkeys"},
                    "GNOME input sources (mru-sources)"},
        DesktopCase{"GnomeStaleMruFallsToSources",
                    "GNOME",
                    {{"sources", kSeDe}, {"mru-sources", {{"xkb", "ru"}}}},
                    nullptr,
                    {"se", ""},
                    "GNOME input sources (sources)"},
        DesktopCase{"GnomeWithoutSourcesFallsToFiles", "GNOME", {}, nullptr, {"fi", ""}, "keyboard"},
        DesktopCase{"GnomeSettingsIgnoredOnKde",
                    "KDE",
                    {{"sources", kSeDe}},
                    "[Layout]\nDisplayNames=,\nLayoutList=fr,us\nUse=true\nVariantList=bepo,\n",
                    {"fr", "bepo"},
                    "kxkbrc"},
        DesktopCase{"KdeNotInUse", "KDE", {}, "[Layout]\nLayoutList=fr\nUse=false\n", {"fi", ""}, "keyboard"},
        DesktopCase{"KdeFileIgnoredElsewhere",
                    "XFCE",
                    {{"sources", kSeDe}},
                    "[Layout]\nLayoutList=fr\nUse=true\n",
                    {"fi", ""},
                    "keyboard"}),
    [](const ::testing::TestParamInfo<DesktopCase>& p) { return p.param.name; });

}  // namespace
}  // namespace cvk
