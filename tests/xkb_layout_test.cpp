// The xkbcommon layout backend: named layouts from xkb-data and the
// session layout from the keyboard configuration files.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "keys/strokes.h"
#include "platform/linux/xkb_layout.h"

namespace cvk {
namespace {

namespace fs = std::filesystem;

}  // namespace

// In failure messages, gtest prints a KeyStroke as hex scan code and shift state, e.g. 1e/0.
void PrintTo(const KeyStroke& k, std::ostream* os) { *os << std::hex << k.scanCode << '/' << k.shiftState; }

namespace {

TEST(XkbLayout, UnknownLayoutIsRefused)
{
    // An unknown layout or variant gives null; only the session layout falls back to "us".
    EXPECT_EQ(makeXkbLayout("no-such-layout"), nullptr);
    EXPECT_EQ(makeXkbLayoutFromName("de(no-such-variant)"), nullptr);
}

TEST(XkbLayout, NamesWithAndWithoutVariant)
{
    auto de = makeXkbLayoutFromName("de(nodeadkeys)");
    ASSERT_NE(de, nullptr);
    EXPECT_EQ(de->name(), "de(nodeadkeys)");
    EXPECT_EQ(makeXkbLayout("se")->name(), "se");
    // A layout made from a fixed name has nothing to reload, so refresh() reports no change.
    EXPECT_FALSE(de->refresh());  // a named layout never changes
}

TEST(XkbLayout, CharactersOfKeysInShiftStates)
{
    struct Case {
        const char* layout;
        int scanCode, shiftState;
        char32_t c;  // 0: types nothing
    };
    // A key that types nothing must come back as nullopt, never as an engaged zero; value_or(0)
    // lets 0 stand for "nothing" in the table, and the check below enforces the nullopt form.
    const Case cases[] = {
        {"us", 0x03, kShiftStateNone, U'2'},
        {"us", 0x03, kShiftStateShift, U'@'},
        {"us", 0x03, kShiftStateAltGr, 0},  // right Alt is plain Alt on "us"
        {"us", 0x1E, kShiftStateCtrl, 0x01},
        {"us", 0x1E, kShiftStateAlt, U'a'},
        {"se", 0x03, kShiftStateAltGr, U'@'},
        {"se", 0x03, kShiftStateAltGr | kShiftStateShift, U'\u00b2'},
        {"se", 0x0D, kShiftStateNone, U'\u00b4'},  // dead acute
        {"se", 0x0D, kShiftStateShift, U'`'},      // dead grave
        {"se", 0x56, kShiftStateNone, U'<'},
        {"us", 0x1C, kShiftStateNone, U'\r'},
        {"us", 0x1C, kShiftStateCtrl, U'\n'},  // as typed: Ctrl+Enter is the line feed's key
        {"se", 0x1C, kShiftStateCtrl, U'\n'},
        {"us", 0xE01C, kShiftStateCtrl, U'\n'},
        {"se", 0x1C, kShiftStateAltGr, 0},    // Enter has no Alt Gr level
        {"se", 0xE035, kShiftStateAltGr, 0},  // nor the keypad
        {"se", 0xE035, kShiftStateNone, U'/'},
        {"se", 0x3B, kShiftStateNone, 0},  // F1
        {"se", 0x54, kShiftStateNone, 0},  // not a key of the keyboard
        {"se", 0x1E, 8, 0},
    };
    for (const Case& c : cases) {
        // A fresh layout for each case, so no case depends on state left by the one before.
        auto l = makeXkbLayout(c.layout);
        const auto got = l->charForStroke(c.scanCode, c.shiftState);
        EXPECT_EQ(got.value_or(0), c.c)
            << c.layout << " " << std::hex << c.scanCode << " state " << c.shiftState;
        EXPECT_NE(got, std::optional<char32_t>(0));
    }
}

TEST(XkbLayout, KeyForCharacterPrefersPlainStatesAndTheMainBlock)
{
    struct Case {
        const char* layout;
        char32_t c;
        KeyStroke stroke;
    };
    // Where several keys type a character, the plain state and the main block win: '/' on "us"
    // comes from 0x35, not the keypad's 0xE035, and '\n' from Ctrl+Enter. On "fr", '1' needs
    // Shift, since the plain level types '&'.
    const Case cases[] = {
        {"us", U'a', {0x1E, kShiftStateNone}},      {"us", U'A', {0x1E, kShiftStateShift}},
        {"us", U'*', {0x09, kShiftStateShift}},     {"us", U'/', {0x35, kShiftStateNone}},
        {"us", U'\r', {0x1C, kShiftStateNone}},     {"us", U'\n', {0x1C, kShiftStateCtrl}},
        {"us", U'\x01', {0x1E, kShiftStateCtrl}},   {"se", U'@', {0x03, kShiftStateAltGr}},
        {"se", U'\u00b4', {0x0D, kShiftStateNone}}, {"se", U'|', {0x56, kShiftStateAltGr}},
        {"fr", U'1', {0x02, kShiftStateShift}},     {"fr", U'&', {0x02, kShiftStateNone}},
    };
    for (const Case& c : cases) {
        auto l = makeXkbLayout(c.layout);
        const auto got = l->strokeForChar(c.c);
        ASSERT_TRUE(got.has_value()) << c.layout << " U+" << std::hex << static_cast<uint32_t>(c.c);
        EXPECT_EQ(*got, c.stroke) << c.layout << " U+" << std::hex << static_cast<uint32_t>(c.c);
    }
    // A character that no key of the layout types gives nullopt.
    EXPECT_EQ(makeXkbLayout("us")->strokeForChar(U'\u00e5'), std::nullopt);
}

// What a signature's strokes read back as is what they were made from, for
// every character the layout has a key for.
TEST(XkbLayout, TextThroughStrokesReadsBackTheSame)
{
    struct Case {
        const char* layout;
        std::u16string text;
    };
    const Case cases[] = {
        {"us", u"Anna\r\nSvensson"},
        {"us", u"line\nfeed"},  // Ctrl+Enter
        {"us", u"\r\n\n\r\n"},
        {"se", u"\u00c5sa \u00d6berg\n@\u20ac\u00b4"},
        {"de", u"Gr\u00fc\u00dfe\n\u00a7"},
    };
    for (const Case& c : cases) {
        auto l = makeXkbLayout(c.layout);
        // Both tables start zeroed, so only the entries that fillStrokeTables writes hold strokes.
        StrokeTable usages{}, modifiers{};
        // Text to strokes, strokes to the two tables, then back to text through the same layout.
        // Any character lost or changed along the way breaks the equality.
        fillStrokeTables(textToStrokes(c.text, *l), usages, modifiers);
        EXPECT_EQ(strokesToText(usages, modifiers, *l), c.text) << c.layout;
    }
}

TEST(XkbLayout, EvdevKeyNumbers)
{
    // Plain scan codes map to the same number here (0x01 to 1, 0x56 to 86, 0x58 to 88). Codes with
    // the 0xE0 prefix map elsewhere, and a code that is no key, or has the 0xE100 prefix, gives 0.
    EXPECT_EQ(evdevKeyForScanCode(0x01), 1);
    EXPECT_EQ(evdevKeyForScanCode(0x56), 86);
    EXPECT_EQ(evdevKeyForScanCode(0x58), 88);
    EXPECT_EQ(evdevKeyForScanCode(0xE038), 100);
    EXPECT_EQ(evdevKeyForScanCode(0xE05D), 127);
    EXPECT_EQ(evdevKeyForScanCode(0x54), 0);
    EXPECT_EQ(evdevKeyForScanCode(0x38 + 0xE100), 0);
}

// Configuration files in a scratch directory.
class XkbSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        // One directory per process and test. The four sources below point at files in it that do
        // not exist until a test writes them.
        dir_ = fs::temp_directory_path() / ("cvk-xkb-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        // Only the files below: no display server, no desktop settings.
        sources_ = isolatedLayoutSources();
        sources_.debianKeyboard = (dir_ / "keyboard").string();
        sources_.xorgKeyboard = (dir_ / "00-keyboard.conf").string();
        sources_.vconsole = (dir_ / "vconsole.conf").string();
        sources_.consoleToX11Map = (dir_ / "kbd-model-map").string();
    }
    void TearDown() override { fs::remove_all(dir_); }
    // The temporary stream is flushed and closed at the end of the statement, so a read that
    // follows sees the whole text.
    void write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

    fs::path dir_;
    SessionLayoutSources sources_;
};

TEST_F(XkbSession, SourcesInOrder)
{
    // With none of the files present, the session layout is "us" with no variant.
    EXPECT_EQ(sessionLayoutName(sources_), (XkbLayoutName{"us", ""}));

    write(sources_.consoleToX11Map,
          "# console\tx11\tmodel\tvariant\toptions\n"
          "de\t\t\tde\tpc105\t\t-\t\tterminate:ctrl_alt_bksp\n"
          "de-latin1-nodeadkeys\tde\tpc105\t\tnodeadkeys\tterminate:ctrl_alt_bksp\n");
    write(sources_.vconsole, "FONT=eurlatgr\nKEYMAP=de-latin1-nodeadkeys\n");
    // vconsole's KEYMAP is looked up in the console-to-X11 map, and the "de-latin1-nodeadkeys" row
    // gives layout "de" with variant "nodeadkeys".
    EXPECT_EQ(sessionLayoutName(sources_), (XkbLayoutName{"de", "nodeadkeys"}));

    // XKBLAYOUT in vconsole takes precedence over its KEYMAP line.
    write(sources_.vconsole, "KEYMAP=de\nXKBLAYOUT=fr\nXKBVARIANT=\n");
    EXPECT_EQ(sessionLayoutName(sources_), (XkbLayoutName{"fr", ""}));

    write(sources_.xorgKeyboard,
          "Section \"InputClass\"\n"
          "        Identifier \"system-keyboard\"\n"
          "        MatchIsKeyboard \"on\"\n"
          "        Option \"XkbLayout\" \"gb\"\n"
          "EndSection\n");
    // The X11 configuration file takes precedence over vconsole.
    EXPECT_EQ(sessionLayoutName(sources_), (XkbLayoutName{"gb", ""}));

    write(sources_.debianKeyboard,
          "# KEYBOARD CONFIGURATION "
          "FILE\n\nXKBMODEL=\"pc105\"\nXKBLAYOUT=\"se,us\"\nXKBVARIANT=\"nodeadkeys,\"\n"
          "XKBOPTIONS=\"\"\n");
    // The Debian keyboard file takes precedence over both. Of the comma lists "se,us" and
    // "nodeadkeys,", the first member of each is used.
    EXPECT_EQ(sessionLayoutName(sources_), (XkbLayoutName{"se", "nodeadkeys"}));

    ::setenv("XKB_DEFAULT_LAYOUT", "fi", 1);
    ::unsetenv("XKB_DEFAULT_VARIANT");
    // With useEnvironment set, XKB_DEFAULT_LAYOUT takes precedence over every file; the variable
    // is unset again afterwards so later tests do not see it.
    sources_.useEnvironment = true;
    EXPECT_EQ(sessionLayoutName(sources_), (XkbLayoutName{"fi", ""}));
    ::unsetenv("XKB_DEFAULT_LAYOUT");
}

TEST_F(XkbSession, RefreshFollowsAChangedConfiguration)
{
    write(sources_.debianKeyboard, "XKBLAYOUT=us\n");
    auto session = makeSessionKeyboardLayout(sources_);
    EXPECT_EQ(session->name(), "us");
    EXPECT_EQ(session->charForStroke(0x03, kShiftStateAltGr), std::nullopt);
    // refresh() reports true only when the name it reads differs from the current one.
    EXPECT_FALSE(session->refresh());

    write(sources_.debianKeyboard, "XKBLAYOUT=se\n");
    EXPECT_TRUE(session->refresh());
    EXPECT_EQ(session->name(), "se");
    EXPECT_EQ(session->charForStroke(0x03, kShiftStateAltGr), U'@');
    EXPECT_FALSE(session->refresh());

    // A layout xkb-data does not know falls back to "us".
    write(sources_.debianKeyboard, "XKBLAYOUT=no-such-layout\n");
    // "no-such-layout" is unknown, so the session falls back to "us". That still differs from
    // "se", so refresh() reports a change, and '@' is back on Shift with 0x03.
    EXPECT_TRUE(session->refresh());
    EXPECT_EQ(session->name(), "us");
    EXPECT_EQ(session->strokeForChar(U'@'), (KeyStroke{0x03, kShiftStateShift}));
}

}  // namespace
}  // namespace cvk
