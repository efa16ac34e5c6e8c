// What the picture writes beside and under each button: captions, hover
// texts and their disabled colours, snippet and signature tips, and the
// hints over the function menus.

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "config/catalogue.h"
#include "config/descriptions.h"
#include "device/device_state.h"
#include "device/model_views.h"
#include "device/models.h"
#include "texts/text_table.h"

namespace cvk {
namespace {

// Short names for the two forms that each description test picks between.
constexpr DescriptionForm kCaption = DescriptionForm::Caption;
constexpr DescriptionForm kHover = DescriptionForm::Hover;

// Stands in for the key names under the active layout and records the words
// it was asked for.
struct FakeKeyText {
    // Each word passed to the key-text function, in call order, so tests can see whether and with
    // what it was consulted.
    std::vector<uint16_t> asked;
    KeyTextFn fn()
    {
        // The function captures this, so the FakeKeyText must outlive every call. A word such as
        // 0x0107 becomes "KEY(0107)", four upper-case hex digits, which fits the 16-byte buffer
        // with room to spare.
        return [this](uint16_t w) {
            asked.push_back(w);
            char buf[16];
            std::snprintf(buf, sizeof buf, "KEY(%04X)", w);
            return std::string(buf);
        };
    }
};

// Puts a function code on button n and its 16-bit key word split into low and high bytes. The
// nine-button layout keeps low bytes from 31 and high bytes from 47, the five-button one from 5
// and 10. For example, nine buttons, n = 2, word 0x0108 sets block[33] = 0x08 and block[49] =
// 0x01.
DescribeContext buttonContext(int model, int n, uint8_t code, uint16_t keyWord = 0, bool receiver = false)
{
    DescribeContext c = describeContext(model, receiver);
    // The layout comes from model and receiver together, so a five-button model seen through a
    // receiver is placed at the nine-button offsets.
    const bool nine = pictureLayout(model, receiver) == kNineButtons;
    c.block[n] = code;
    c.block[(nine ? 31 : 5) + n] = static_cast<uint8_t>(keyWord & 0xFF);
    c.block[(nine ? 47 : 10) + n] = static_cast<uint8_t>(keyWord >> 8);
    return c;
}

// ---------------------------------------------------------------- buttons

struct ButtonCase {
    const char* name;
    int model;
    int button;
    uint8_t code;
    uint16_t keyWord;
    DescriptionForm form;
    const char* text;
    // nullopt means describe gives no colour, as for any enabled function.
    std::optional<Rgb> colour;
};

// Lets gtest print a failing parameter by its case name instead of its raw bytes.
void PrintTo(const ButtonCase& c, std::ostream* os) { *os << c.name; }

class DescriptionButton : public ::testing::TestWithParam<ButtonCase> {};

TEST_P(DescriptionButton, TextAndColour)
{
    const ButtonCase& c = GetParam();
    FakeKeyText keys;
    // buttonContext is called without a receiver, so every case uses the model's own layout.
    const Description d =
        describe(buttonContext(c.model, c.button, c.code, c.keyWord), c.button, c.form, keys.fn());
    EXPECT_EQ(d.text, c.text);
    EXPECT_EQ(d.colour, c.colour);
}

// clang-format off
const ButtonCase kButtonCases[] = {
    {"Dorrin on/off switch",         kModelDorrin, 3, 0, 0, kCaption, "On / Off", kDisabledButtonNine},
    {"Dorrin on/off hover",          kModelDorrin, 3, 0, 0, kHover, "On / Off", kDisabledButtonNine},
    {"Dorrin button 2 disabled",     kModelDorrin, 2, 0, 0, kCaption, "The Button is Disabled.", kDisabledButtonNine},
    {"Cindel on/off switch",         kModelCindel, 3, 0, 0, kCaption, "On / Off", kDisabledButtonNine},
    {"Arvel button 3 disabled",      kModelArvel, 3, 0, 0, kCaption, "The Button is Disabled.", kDisabledButtonFive},
    {"Essom button 3 disabled",      kModelEssom, 3, 0, 0, kHover, "The Button is Disabled.", kDisabledButtonFive},
    {"click",                        kModelDorrin, 1, 1, 0, kCaption, "Click / Select", std::nullopt},
    {"right click",                  kModelArvel, 5, 2, 0, kCaption, "Right Click", std::nullopt},
    {"auto scroll",                  kModelDorrin, 1, 4, 0, kHover, "Auto Scroll /\u201DMiddle Button\u201D", std::nullopt},
    {"browse back",                  kModelDorrin, 4, 8, 0, kCaption, "Browse Back", std::nullopt},
    {"browse forward",               kModelDorrin, 6, 16, 0, kCaption, "Browse Forward", std::nullopt},
    {"double click",                 kModelDorrin, 7, 32, 0, kCaption, "Double Click", std::nullopt},
    {"cruise up",                    kModelCindel, 5, 64, 0, kCaption, "Cruise up", std::nullopt},
    {"cruise down",                  kModelCindel, 6, 128, 0, kCaption, "Cruise down", std::nullopt},
    {"scroll while held",            kModelArvel, 3, 192, 0, kCaption, "Scroll (Press key, move Pad)", std::nullopt},
    {"zoom out",                     kModelCindel, 9, 245, 0, kCaption, "Zooma out", std::nullopt},
    {"zoom in",                      kModelCindel, 1, 246, 0, kHover, "Zooma in", std::nullopt},
    {"signature",                    kModelCindel, 2, 248, 0, kCaption, "Signature", std::nullopt},
    {"click lock",                   kModelDorrin, 5, 249, 0, kCaption, "Click Lock", std::nullopt},
    {"switch screen",                kModelDorrin, 5, 250, 0, kCaption, "Switch Screen", std::nullopt},
    {"enhance more caption",         kModelDorrin, 1, 251, 0, kCaption, "Enhance Cursor Precision (More)", std::nullopt},
    {"enhance more hover",           kModelDorrin, 1, 251, 0, kHover, "Enhance Cursor Precision (Enhance More)", std::nullopt},
    {"enhance less caption",         kModelDorrin, 1, 252, 0, kCaption, "Enhance Cursor Precision (Less)", std::nullopt},
    {"enhance less hover",           kModelDorrin, 1, 252, 0, kHover, "Enhance Cursor Precision (Enhance Less)", std::nullopt},
    {"not a function code",          kModelDorrin, 1, 3, 0, kCaption, "", std::nullopt},
    {"code 253",                     kModelDorrin, 1, 253, 0, kHover, "", std::nullopt},
    {"multimedia mute",              kModelDorrin, 1, 254, 0x00E2, kCaption, "Mute", std::nullopt},
    {"multimedia calculator",        kModelArvel, 2, 254, 0x0192, kCaption, "Calculator", std::nullopt},
    {"multimedia usage 0",           kModelDorrin, 1, 254, 0x0000, kCaption, "", std::nullopt},
    {"multimedia 0x0106",            kModelDorrin, 1, 254, 0x0106, kCaption, "", std::nullopt},
    {"preset Ctrl+C",                kModelDorrin, 2, 255, 0x0106, kCaption, "Copy\tCtrl+C", std::nullopt},
    {"preset Ctrl+C on Arvel",       kModelArvel, 2, 255, 0x0106, kHover, "Copy\tCtrl+C", std::nullopt},
    {"preset Start+L",               kModelCindel, 4, 255, 0x800F, kCaption, "Lock Computer\tStart+L", std::nullopt},
    {"preset keypad 0",              kModelCindel, 4, 255, 0x0027, kCaption, "0", std::nullopt},
    {"Ctrl+D by key text",           kModelDorrin, 2, 255, 0x0107, kCaption, "KEY(0107)", std::nullopt},
    {"Ctrl+D by key text, Arvel",    kModelArvel, 1, 255, 0x0107, kHover, "KEY(0107)", std::nullopt},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Descriptions, DescriptionButton, ::testing::ValuesIn(kButtonCases));

// Word 0x0106 matches the Ctrl+C preset, so the key text is never asked for. Word 0x0107 has no
// preset and asks exactly once, with that word.
TEST(DescriptionKeyWord, KeyTextOnlyWhenNoPresetMatches)
{
    FakeKeyText keys;
    describe(buttonContext(kModelDorrin, 2, kFnKeyboard, 0x0106), 2, kCaption, keys.fn());
    EXPECT_TRUE(keys.asked.empty());
    describe(buttonContext(kModelDorrin, 2, kFnKeyboard, 0x0107), 2, kCaption, keys.fn());
    EXPECT_EQ(keys.asked, std::vector<uint16_t>{0x0107});
    // Other codes never ask, even with key bytes present.
    describe(buttonContext(kModelDorrin, 2, kFnMultimedia, 0x0107), 2, kCaption, keys.fn());
    describe(buttonContext(kModelDorrin, 2, kFnRightClick, 0x0107), 2, kCaption, keys.fn());
    // Only the one keyboard lookup above was recorded. When nullptr replaces the function, the
    // keyboard word with no preset describes as the empty string.
    EXPECT_EQ(keys.asked.size(), 1u);
    // No key-text operation at hand: the word has no text.
    EXPECT_EQ(describe(buttonContext(kModelDorrin, 2, kFnKeyboard, 0x0107), 2, kCaption, nullptr).text, "");
}

struct LayoutCase {
    const char* name;
    int model;
    bool receiver;
    bool nine;
};

// Button 2 gets a different keyboard word at each layout's offsets, 0x0107 at the five-button ones
// and 0x0108 at the nine-button ones. The word asked for therefore shows which layout describe
// read.
TEST(DescriptionKeyWord, ReadAtTheLayoutOfTheCatalogue)
{
    const LayoutCase cases[] = {
        {"Arvel", kModelArvel, false, false},
        {"old Arvel", kModelArvelOld, false, false},
        {"Essom", kModelEssom, false, false},
        {"Dorrin", kModelDorrin, false, true},
        {"Cindel", kModelCindel, false, true},
        {"Brill", kModelBrill, false, true},
        {"Arvel 2.0", kModelArvel2, false, true},
        {"receiver only", kModelReceiverOnly, true, true},
        {"Arvel behind the receiver", kModelArvel, true, true},
        {"no device", kModelNone, false, false},
    };
    for (const LayoutCase& c : cases) {
        DescribeContext ctx = describeContext(c.model, c.receiver);
        // The keyboard code is what makes describe look at the key word at all.
        ctx.block[2] = kFnKeyboard;
        // Different words at the two layouts of button 2.
        ctx.block[7] = 0x07;
        ctx.block[12] = 0x01;
        ctx.block[33] = 0x08;
        ctx.block[49] = 0x01;
        FakeKeyText keys;
        describe(ctx, 2, kCaption, keys.fn());
        // Exactly one lookup is expected, and its word proves the layout. pictureLayout is also
        // checked, so the table and the function cannot drift apart unnoticed.
        EXPECT_EQ(keys.asked, std::vector<uint16_t>{static_cast<uint16_t>(c.nine ? 0x0108 : 0x0107)})
            << c.name;
        EXPECT_EQ(pictureLayout(c.model, c.receiver) == kNineButtons, c.nine) << c.name;
    }
}

TEST(DescriptionSnippet, ShowsTheSnippetTextUpToItsEnd)
{
    DescribeContext c = buttonContext(kModelCindel, 4, kFnTextSnippet);
    // A character beyond U+FFFF needs a surrogate pair in UTF-16. It must come out as one
    // four-byte UTF-8 sequence.
    c.snippetText = u"Hej d\u00E5 \U0001F600";
    // The text after the embedded zero must not appear, because the snippet ends at the first
    // zero.
    c.snippetText.push_back(u'\0');
    c.snippetText += u"rest";
    // "\xC3\xA5" is å and "\xF0\x9F\x98\x80" is U+1F600 in UTF-8, and caption and hover give the
    // same text.
    EXPECT_EQ(describe(c, 4, kCaption, nullptr).text, "Hej d\xC3\xA5 \xF0\x9F\x98\x80");
    EXPECT_EQ(describe(c, 4, kHover, nullptr).text, "Hej d\xC3\xA5 \xF0\x9F\x98\x80");
}

TEST(DescriptionSnippet, ContextTakesTheModelState)
{
    DeviceState d;
    d.deviceCount = 1;
    d.modelCode = kModelBrill;
    ConfigModel m;
    m.block[1] = kFnTextSnippet;
    const std::u16string text = u".com";
    std::copy(text.begin(), text.end(), m.snippetText.begin());
    // Builds the context from device state, config model and a fade level of 40. The model's code,
    // the fade level and the snippet all carry over.
    const DescribeContext c = describeContext(d, m, 40);
    EXPECT_EQ(c.modelCode, kModelBrill);
    EXPECT_EQ(c.fadeLevel, 40);
    // The context's snippet equals ".com", so the copy from the model's fixed array stops where
    // the text ends.
    EXPECT_EQ(c.snippetText, u".com");
    EXPECT_EQ(describe(c, 1, kCaption, nullptr).text, ".com");
}

// ---------------------------------------------------------------- pad

struct PadCase {
    const char* name;
    int model;
    uint8_t pad;
    DescriptionForm form;
    int fade;
    const char* text;
    std::optional<Rgb> colour;
};

void PrintTo(const PadCase& c, std::ostream* os) { *os << c.name; }

class DescriptionPad : public ::testing::TestWithParam<PadCase> {};

// Button 0 is the pad. Its text and colour come from the flag byte at kPosPadFlags, and the fade
// level scales the disabled colour.
TEST_P(DescriptionPad, LinesFromThePadByte)
{
    const PadCase& c = GetParam();
    DescribeContext ctx = describeContext(c.model, false);
    // Bit 0 gives click, bit 1 browse and bit 2 edge scroll, so 0xF5 shows only the first and
    // third lines. For the Essom the caption goes by bit 0 alone, while the hover still lists
    // every enabled line.
    ctx.block[kPosPadFlags] = c.pad;
    ctx.fadeLevel = c.fade;
    // The fade scales the disabled red from 254 at level 100, so 50 gives 254×50/100 = 127 and 0
    // gives black. The disabled hover has a fixed colour whatever the fade.
    const Description d = describe(ctx, 0, c.form, nullptr);
    EXPECT_EQ(d.text, c.text);
    EXPECT_EQ(d.colour, c.colour);
}

// clang-format off
const PadCase kPadCases[] = {
    {"all three caption",       kModelDorrin, 0x07, kCaption, 100, "Click / Select\rBrowse Back/Forward\rEnable Edge Scroll\r", std::nullopt},
    {"all three hover",         kModelDorrin, 0x07, kHover, 100, "Click / Select is enabled\rBrowse Back/Forward is enabled.\rScroll is enabled\r", std::nullopt},
    {"swap bit alone",          kModelDorrin, 0x08, kCaption, 100, "The Pad is disabled.", Rgb{254, 0, 0}},
    {"high bits carried",       kModelCindel, 0xF5, kCaption, 100, "Click / Select\rEnable Edge Scroll\r", std::nullopt},
    {"Essom 0x06 caption",      kModelEssom, 0x06, kCaption, 100, "The Pad is disabled.", Rgb{254, 0, 0}},
    {"Essom 0x06 hover",        kModelEssom, 0x06, kHover, 100, "Browse Back/Forward is enabled.\rScroll is enabled\r", std::nullopt},
    {"Essom 0x07 caption",      kModelEssom, 0x07, kCaption, 100, "Click / Select\r", std::nullopt},
    {"disabled fading in",      kModelDorrin, 0x00, kCaption, 50, "The Pad is disabled.", Rgb{127, 0, 0}},
    {"disabled faded out",      kModelArvel, 0x00, kCaption, 0, "The Pad is disabled.", Rgb{0, 0, 0}},
    {"disabled hover",          kModelArvel, 0x00, kHover, 10, "The Pad is disabled.", kPadDisabledHover},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Descriptions, DescriptionPad, ::testing::ValuesIn(kPadCases));

// A default context filled with code 1 would give text for any valid button, so the empty text
// here comes only from the indices 10 and −1 being out of range.
TEST(DescriptionRange, OutOfRangeButtonHasNoText)
{
    DescribeContext ctx;
    ctx.block.fill(1);
    EXPECT_EQ(describe(ctx, 10, kCaption, nullptr).text, "");
    EXPECT_EQ(describe(ctx, -1, kHover, nullptr).text, "");
}

// ---------------------------------------------------------------- tips

struct TipCase {
    const char* name;
    uint8_t code;
    int model;
    const char16_t* snippet;
    const char16_t* signature;
    // nullopt means no tip at all. Code 247 is the text snippet and 248 the signature; any other
    // code has no tip.
    std::optional<std::string> tip;
};

void PrintTo(const TipCase& c, std::ostream* os) { *os << c.name; }

class DescriptionTooltip : public ::testing::TestWithParam<TipCase> {};

TEST_P(DescriptionTooltip, Html)
{
    const TipCase& c = GetParam();
    // A connected Cindel or Brill shows the stored text under a heading. Without a device, or on a
    // Dorrin, the tip shows a greyed copy under the italic hint. In these cases an empty signature
    // gives no tip, even for the snippet code on a Cindel.
    EXPECT_EQ(textTooltip(c.code, c.model, c.snippet, c.signature), c.tip);
}

// clang-format off
const TipCase kTipCases[] = {
    {"Cindel snippet", 247, kModelCindel, u".com", u"Anna",
     "<font color=#4C4C4C><b>Text Snippets</b></font><br><hr color=#C3C3C3>.com<br><br>"},
    {"Brill signature", 248, kModelBrill, u".com", u"Anna \u00C5",
     "<font color=#4C4C4C><b>Signature</b></font><br><hr color=#C3C3C3>Anna \xC3\x85<br><br>"},
    {"no device snippet", 247, kModelNone, u"@", u"",
     "<i>Connect the USB cable to see the current signature</i><br><hr color=#C3C3C3><font color=#8F8F8F>@<br></font<br><br>"},
    {"no device signature", 248, kModelNone, u"@", u"Anna",
     "<i>Connect the USB cable to see the current signature</i><br><hr color=#C3C3C3><font color=#8F8F8F>Anna</font<br><br>"},
    {"Dorrin signature", 248, kModelDorrin, u"", u"Anna",
     "<i>Connect the USB cable to see the current signature</i><br><hr color=#C3C3C3><font color=#8F8F8F>Anna</font<br><br>"},
    {"empty signature hides", 247, kModelCindel, u".com", u"", std::nullopt},
    {"empty signature, signature", 248, kModelCindel, u"", u"", std::nullopt},
    {"other code", 255, kModelCindel, u".com", u"Anna", std::nullopt},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Descriptions, DescriptionTooltip, ::testing::ValuesIn(kTipCases));

// ---------------------------------------------------------------- translation

TEST(DescriptionTexts, FollowTheLanguageTable)
{
    // Builds a 238-line language file in which line N holds text id N. Only ids 212, 223 and 227
    // have text and the rest are empty.
    CTextTable table;
    std::string file;
    for (int id = 1; id <= 238; ++id) {
        if (id == 212)
            file += "Klicklås";
        else if (id == 223)
            file += "Av / På";
        else if (id == 227)
            file += "Anslut";
        file += "\n";
    }
    table.loadLanguageText(file);
    setActiveTexts(&table);
    const std::string lock =
        describe(buttonContext(kModelDorrin, 5, kFnClickLock), 5, kCaption, nullptr).text;
    const std::string onOff =
        describe(buttonContext(kModelDorrin, 3, kFnDisabled), 3, kCaption, nullptr).text;
    const std::optional<std::string> tip = textTooltip(kFnSignature, kModelNone, u"", u"x");
    // The active table is reset before the checks because `table` is local and must not stay
    // installed after the test returns.
    setActiveTexts(nullptr);
    EXPECT_EQ(lock, "Klicklås");
    EXPECT_EQ(onOff, "Av / På");
    // Id 227 replaces the whole italic sentence of the no-device tip, while the signature text and
    // markup around it stay as they are.
    EXPECT_EQ(tip, "<i>Anslut</i><br><hr color=#C3C3C3><font color=#8F8F8F>x</font<br><br>");
}

// ---------------------------------------------------------------- hints

TEST(HintTable, EveryRowNamesAMenuCommand)
{
    // Each hinted command is an item or submenu title of some menu.
    std::vector<std::vector<MenuItem>> menus;
    // Six menus: buttons 0 and 1 for each of three models, all built with firmware 0x400 and Ctrl
    // held. A row counts as covered if its command is in any of them.
    for (int model : {kModelDorrin, kModelCindel, kModelArvel}) {
        MenuContext c = menuContext(model, false);
        c.firmwareVersion = 0x400;
        c.ctrlHeld = true;
        for (int n : {0, 1}) {
            c.button = n;
            menus.push_back(buildMenu(c));
        }
    }
    for (const HintRow& row : kMenuHints) {
        bool found = false;
        for (const auto& m : menus)
            found = found || findMenuItem(m, row.command) != nullptr;
        EXPECT_TRUE(found) << row.command;
    }
}

struct HintCase {
    int command;
    const char* item;
    std::optional<std::string> tip;
};

// A tip is the item text as a bold grey heading, a rule, the explanation and two breaks. Commands
// sharing an explanation, such as the three precision ones, differ only in the heading.
TEST(HintTable, TipFromTheItemTextAndExplanation)
{
    const std::string head = "<font color=#4C4C4C><b>";
    const std::string rule = "</b></font><br><hr color=#C3C3C3>";
    const std::string precision =
        "Enhance cursor Precision reduces the cursor speed. This can be useful for CAD users "
        "as moving the cursor pixel-for-pixel becomes very easy.";
    const std::string endSwitch =
        "The End Switch makes the cursor move towards the side of the screen when the mouse "
        "pad reaches its end position at the same side. The cursor speed can be adjusted or "
        "turned off.";
    const HintCase cases[] = {
        {30016, "Cruise up",
         head + "Cruise up" + rule +
             "Cruise up provide you with an automatic function for scrolling up in a document "
             "when you press the button.<br><br>"},
        {30020, "Scroll (Press key, move Pad)",
         head + "Scroll (Press key, move Pad)" + rule +
             "Press the button and move the mouse pad up or down.<br><br>"},
        {30024, "Enhance Less", head + "Enhance Less" + rule + precision + "<br><br>"},
        {30025, "Enhance More", head + "Enhance More" + rule + precision + "<br><br>"},
        {30026, "Enhance Cursor Precision",
         head + "Enhance Cursor Precision" + rule + precision + "<br><br>"},
        {30031, "Off", head + "Off" + rule + endSwitch + "<br><br>"},
        {30034, "End Switch", head + "End Switch" + rule + endSwitch + "<br><br>"},
        {20200, "Other keys...",
         head + "Other keys..." + rule +
             "You can program a combination of buttons, e.g. Ctrl-S (save), Ctrl-Alt-Delete (opens Task "
             "Manager in "
             "Windows XP), Start-D (opens the desktop), etc.<br><br>"},
        {30010, "Click / Select", std::nullopt},
        {30063, "Alternate method", std::nullopt},
        {20104, "Copy\tCtrl+C", std::nullopt},
        {0, "", std::nullopt},
    };
    // Commands with no row, including 0, give nullopt whatever the item text.
    for (const HintCase& c : cases)
        EXPECT_EQ(menuHint(c.command, c.item), c.tip) << c.command;
    // The explanations that the menus of the pad show.
    EXPECT_NE(menuHint(30019, "Enable Edge Scroll")->find("far right of the pad and pull up/down. When"),
              std::string::npos);
    EXPECT_NE(menuHint(30018, "Browse")->find("gives webpage back"), std::string::npos);
    EXPECT_NE(menuHint(30029, "Edge Scroll Precision")->find("Edge Scroll Precision can be set"),
              std::string::npos);
    EXPECT_NE(menuHint(30021, "Keyboard")->find("select More\u2026 to display"), std::string::npos);
    EXPECT_NE(menuHint(30035, "Switch Screen")->find("When two screens are used"), std::string::npos);
    EXPECT_NE(menuHint(30017, "Cruise down")->find("scrolling down"), std::string::npos);
}

TEST(HintTable, SearchedFromTheLastRow)
{
    // Command 30016 is listed twice so the search order can be seen.
    const HintRow rows[] = {{30016, 66}, {30024, 70}, {30016, 67}, {30017, 68}};
    ASSERT_NE(findHintRow(rows, 30016), nullptr);
    // The search runs from the last row, so the later duplicate, rows[2], wins over rows[0].
    EXPECT_EQ(findHintRow(rows, 30016), &rows[2]);
    EXPECT_EQ(findHintRow(rows, 30017), &rows[3]);
    EXPECT_EQ(findHintRow(rows, 30024), &rows[1]);
    EXPECT_EQ(findHintRow(rows, 30025), nullptr);
    // An empty table yields nullptr rather than a row.
    EXPECT_EQ(findHintRow({}, 30016), nullptr);
    // The shipped table has 18 rows. The first test checks each of them against the menus.
    EXPECT_EQ(kMenuHints.size(), 18u);
}

}  // namespace
}  // namespace cvk
