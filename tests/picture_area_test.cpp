// The picture area's rules: which item a pointer position hits in the
// colour-keyed hit map, where and in which colour the button labels go, and
// what the status band says about the hovered item.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/picture_area.h"
#include "config/config_model.h"
#include "device/device_state.h"

namespace cvk {
namespace {

// Every hitFacts and pictureLabels call here gets this bottom, and kTop follows from it. A hit at
// (300, kTop + 110) reads the map at (300, 110), so map coordinates are window y minus kTop.
constexpr int kBottom = 400;                    // B
constexpr int kTop = kBottom - kPictureOffset;  // picture row 0
// In the sample-point cases the hit pixel and the sample point both carry this colour, which no
// exact-colour case uses, so the item comes from which sample point matches.
constexpr Rgb kShade{90, 90, 90};               // a shaded Dorrin button
constexpr Rgb kBlack{0, 0, 0};

// Builds a device state with only model, count and firmware set. The count stands in for the cases
// the tests need: 0 for unplugged, 2 for two pads, 1000 or above for too new. Firmware 0x400 is
// above 0x31A, so pointer-setting controls are live by default.
DeviceState single(int model, int count = 1)
{
    DeviceState d;
    d.modelCode = model;
    d.deviceCount = count;
    d.firmwareVersion = 0x400;
    return d;
}

// A hit map of one colour, with the given colours at single points.
ColourAtFn hitMap(Rgb everywhere, std::map<std::pair<int, int>, Rgb> points = {})
{
    // Captures the points map by value, so the returned function keeps its own copy after hitMap
    // returns. An exact point wins; any other position gets the one colour.
    return [=](int x, int y) {
        const auto it = points.find({x, y});
        return it != points.end() ? it->second : everywhere;
    };
}

// ---------------------------------------------------------------- hit test

struct ColourCase {
    // Cases are checked under SCOPED_TRACE(name), so a failure names the row.
    const char* name;
    int model;
    Rgb pixel;
    // Colours placed at single map points; they take priority over the hit pixel.
    std::map<std::pair<int, int>, Rgb> samples;
    // Expected item: a button index, 0 for the pad, or kItemNone / kItemWebSite.
    int item;
};

// Each case paints only the hit pixel with its colour and leaves the rest of the map white. Only
// the model and any sample points change how that colour is read.
TEST(PictureAreaHit, TranslatesHitMapColoursPerTable)
{
    // Point (188, 55) in kShade reads as button 2 on the Dorrin and the Arvel 2.0, and as nothing
    // on models without sample points.
    const std::map<std::pair<int, int>, Rgb> shaded{{{188, 55}, kShade}};
    const std::vector<ColourCase> cases{
        {"Arvel black is the web site", kModelArvel, kBlack, {}, kItemWebSite},
        {"no device black is the web site", kModelNone, kBlack, {}, kItemWebSite},
        {"Dorrin black is nothing", kModelDorrin, kBlack, {}, kItemNone},
        {"Cindel black is nothing", kModelCindel, kBlack, {}, kItemNone},
        {"Arvel dark red is button 6", kModelArvel, {128, 0, 0}, {}, 6},
        {"Arvel green is button 2", kModelArvel, {0, 255, 0}, {}, 2},
        {"Essom blue is button 5", kModelEssom, {0, 0, 255}, {}, 5},
        {"Arvel purple is button 9", kModelArvel, {128, 0, 128}, {}, 9},
        {"Dorrin dark red is button 2", kModelDorrin, {128, 0, 0}, {}, 2},
        {"Dorrin blue is button 9", kModelDorrin, {0, 0, 255}, {}, 9},
        {"Dorrin cyan is the pad", kModelDorrin, {0, 255, 255}, {}, 0},
        {"Brill dark green is button 3", kModelBrill, {0, 128, 0}, {}, 3},
        {"Arvel 2.0 yellow is button 6", kModelArvel2, {255, 255, 0}, {}, 6},
        {"white is nothing", kModelArvel, {255, 255, 255}, {}, kItemNone},
        {"Dorrin colour at (188, 55) is button 2", kModelDorrin, kShade, shaded, 2},
        {"Dorrin colour at (195, 94) is button 3", kModelDorrin, kShade, {{{195, 94}, kShade}}, 3},
        {"Dorrin colour at (363, 94) is button 7", kModelDorrin, kShade, {{{363, 94}, kShade}}, 7},
        {"Dorrin colour at (370, 59) is button 8", kModelDorrin, kShade, {{{370, 59}, kShade}}, 8},
        {"Arvel 2.0 samples like the Dorrin", kModelArvel2, kShade, shaded, 2},
        {"Cindel has no sample points", kModelCindel, kShade, shaded, kItemNone},
        {"Arvel has no sample points", kModelArvel, kShade, shaded, kItemNone},
        // A map with background at a sample point: the background stays nothing.
        {"Arvel 2.0 white at its sample points is nothing", kModelArvel2, {255, 255, 255}, {}, kItemNone},
        {"Dorrin white is nothing", kModelDorrin, {255, 255, 255}, {}, kItemNone},
        // Button 1's exact colour is tested before button 2's sample.
        {"exact colour of an earlier button first", kModelDorrin, {255, 0, 0}, {{{188, 55}, {255, 0, 0}}}, 1},
    };
    // Each case builds its own map, so sample points from one row never reach the next.
    for (const ColourCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Hit at (300, kTop + 110); the map is read at (300, 110).
        const Rgb pixel = c.pixel;
        const std::map<std::pair<int, int>, Rgb>& points = c.samples;
        // Captures by reference, which holds because hitTest runs before pixel and points go out
        // of scope. Lookup order is sample points, then the hit pixel at (300, 110), then white
        // everywhere else.
        const ColourAtFn map = [&](int x, int y) {
            const auto it = points.find({x, y});
            if (it != points.end())
                return it->second;
            return (x == 300 && y == 110) ? pixel : Rgb{255, 255, 255};
        };
        // The view is closed and no pointer rectangles are given, so only the colour rules can
        // decide the item.
        const HitFacts facts = hitFacts(single(c.model), false, {}, kBottom);
        EXPECT_EQ(hitTest(facts, 300, kTop + 110, map), c.item);
    }
}

// The map is red everywhere, which reads as button 1 on an Arvel, so any other result shows that a
// guard decided first.
TEST(PictureAreaHit, GuardsBeforeTheColours)
{
    const ColourAtFn red = hitMap({255, 0, 0});
    struct Case {
        const char* name;
        DeviceState device;
        int y;
        int item;
    };
    // Per the cases, kTop itself hits nothing and kTop + 1 is the first picture row. A count of
    // 1000 or more gives the web site even above the picture, as in the kTop - 50 row with count
    // 1001.
    const std::vector<Case> cases{
        {"first picture row", single(kModelArvel), kTop + 1, 1},
        {"the picture's top edge is no button", single(kModelArvel), kTop, kItemNone},
        {"above the picture", single(kModelDorrin), kTop - 50, kItemNone},
        {"two devices hit nothing", single(kModelArvel, 2), kTop + 1, kItemNone},
        {"no device hits nothing", single(kModelArvel, 0), kTop + 1, kItemNone},
        {"a too-new device leaves the web site", single(kModelArvel, 1000), kTop + 1, kItemWebSite},
        {"too-new device beside another", single(kModelArvel, 1001), kTop - 50, kItemWebSite},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hitTest(hitFacts(c.device, false, {}, kBottom), 300, c.y, red), c.item);
    }
}

// Controls come from the rectangles only when firmware is at least 0x31A and a device is
// connected, and rows 2 and 3 only while the view is open. Otherwise the hit falls through to the
// map.
TEST(PictureAreaHit, PointerSettingControls)
{
    // Row r, control k: 30 × 20 at (500 + 30k, kTop + 20 + 20r), over a
    // red (button 1) hit map.
    PointerRects rects{};
    // Index 3r + k holds row r, control k. For example, r = 2, k = 0 is index 6, covering {500,
    // kTop + 60, 530, kTop + 80}, and it hits item 2020.
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 3; ++k)
            rects[static_cast<size_t>(3 * r + k)] = {500 + 30 * k, kTop + 20 + 20 * r, 530 + 30 * k,
                                                     kTop + 40 + 20 * r};
    struct Case {
        const char* name;
        bool open;
        uint32_t firmware;
        int count;
        int row;
        int control;
        int item;
    };
    // The expected items follow 2000 + 10 × row + control: row 3, control 2 gives 2032.
    const std::vector<Case> cases{
        {"row 0 with the view closed", false, 0x31A, 1, 0, 1, 2001},
        {"row 0 first control", false, 0x31A, 1, 0, 0, 2000},
        {"row 2 only while the view is open", false, 0x31A, 1, 2, 0, 1},
        {"row 2 with the view open", true, 0x31A, 1, 2, 0, 2020},
        {"row 3 last control", true, 0x400, 1, 3, 2, 2032},
        {"older firmware falls through to the map", false, 0x319, 1, 0, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceState d = single(kModelCindel, c.count);
        d.firmwareVersion = c.firmware;
        // Each case hits the rectangle's top-left corner, which counts as inside.
        const Rect& r = rects[static_cast<size_t>(3 * c.row + c.control)];
        EXPECT_EQ(hitTest(hitFacts(d, c.open, rects, kBottom), r.left, r.top, hitMap({255, 0, 0})), c.item);
    }
    // Right and bottom edges are outside.
    const HitFacts facts = hitFacts(single(kModelCindel), false, rects, kBottom);
    // Rectangle 0 spans x 500 to 530 and y kTop + 20 to kTop + 40, so (529, kTop + 39) is its last
    // inside pixel.
    EXPECT_EQ(hitTest(facts, 529, kTop + 39, hitMap(kBlack)), 2000);
    // x = 590 is the right edge of row 0's control 2 (560 to 590), so it is outside. The black map
    // then gives nothing on a Cindel.
    EXPECT_EQ(hitTest(facts, 590, kTop + 39, hitMap(kBlack)), kItemNone);
    // A control is live only with a device connected.
    HitFacts unplugged = facts;
    unplugged.deviceConnected = false;
    // With the device marked as not connected, the rectangle is skipped and the red map's button 1
    // is the result.
    EXPECT_EQ(hitTest(unplugged, 500, kTop + 20, hitMap({255, 0, 0})), 1);
}

// hoverAfterHit returns the new hovered item and whether it changed. While a transfer runs, the
// hovered value stays kItemTransferRunning and is reported as unchanged.
TEST(PictureAreaHit, HoverFollowsTheHitUnlessATransferRuns)
{
    struct Case {
        int hovered;
        int hit;
        HoverChange change;
    };
    const std::vector<Case> cases{
        {kItemNone, 4, {4, true}},
        {4, 4, {4, false}},
        {4, kItemNone, {kItemNone, true}},
        {kItemTransferRunning, 4, {kItemTransferRunning, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hoverAfterHit(c.hovered, c.hit), c.change) << c.hovered << " -> " << c.hit;
}

// ---------------------------------------------------------------- labels

TEST(PictureAreaLabels, RectanglesAndAlignments)
{
    using enum LabelAlign;
    // The reference binds to one of the picture tables named below, so case rows must not outlive
    // them.
    struct Case {
        const PictureInfo& picture;
        int button;
        Rect rect;
        LabelAlign align;
    };
    // Coordinates are relative to the picture top. An empty rectangle marks a button with no label
    // spot, as for Essom 3 and the wireless picture's 3. Those buttons also go unlabelled in
    // WhichButtonsGetALabel.
    const std::vector<Case> cases{
        {kArvelPicture, 0, {195, 30, 305, 90}, MiddleLeft},
        {kArvelPicture, 2, {0, 195, 190, 210}, Right},
        {kArvelPicture, 3, {101, 180, 401, 195}, Centre},
        {kArvelPicture, 5, {319, -11, 600, 8}, BottomLeft},
        {kEssomPicture, 1, {0, -20, 182, 5}, BottomRight},
        {kEssomPicture, 3, {}, Centre},
        {kEssomPicture, 4, {287, 180, 600, 195}, Left},
        {kDorrinPicture, 3, {0, 84, 174, 106}, BottomRight},
        {kDorrinPicture, 6, {313, 195, 600, 210}, Left},
        {kDorrinPicture, 9, {394, 16, 600, 40}, BottomLeft},
        {kWirelessPicture, 2, {198, -24, 318, -9}, BottomLeft},
        {kWirelessPicture, 3, {}, BottomRight},
        {kWirelessPicture, 6, {200, 195, 318, 210}, Centre},
        {kWirelessPicture, 7, {340, 179, 609, 194}, Left},
        {kWirelessPicture, 8, {206, -8, 320, 8}, BottomRight},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.picture.name << " button " << c.button);
        // pictureLabels later shifts these rectangles down by kTop: wireless button 7 at y 179
        // becomes kTop + 179 on the Arvel 2.0.
        EXPECT_EQ(labelRect(c.picture, c.button), c.rect);
        EXPECT_EQ(labelAlign(c.picture, c.button), c.align);
    }
}

// Keeps the order pictureLabels produced, so the comparison below also checks that labels come in
// ascending button order.
std::vector<int> labelledButtons(const std::vector<PictureLabel>& labels)
{
    std::vector<int> buttons;
    for (const PictureLabel& l : labels)
        buttons.push_back(l.button);
    return buttons;
}

// A label is left out for the hovered button, for fade 1 or below, and for any read that broke
// off.
TEST(PictureAreaLabels, WhichButtonsGetALabel)
{
    struct Case {
        const char* name;
        DeviceState device;
        int hovered;
        int fade;
        std::vector<int> buttons;
        // Defaults to false, so only the last row turns on the read-failure path.
        bool readFailed = false;
    };
    const std::vector<Case> cases{
        {"Arvel", single(kModelArvel), kItemNone, 100, {0, 1, 2, 3, 4, 5}},
        {"Essom without button 3", single(kModelEssom), kItemNone, 100, {0, 1, 2, 4, 5}},
        {"Dorrin", single(kModelDorrin), kItemNone, 100, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"hovered label left out", single(kModelDorrin), 4, 100, {0, 1, 2, 3, 5, 6, 7, 8, 9}},
        // Button 3 is the pad switch, which shows its state itself.
        {"Arvel 2.0 without 2 and 8", single(kModelArvel2), kItemNone, 100, {0, 1, 4, 5, 6, 7, 9}},
        {"Arvel 2.0 unplugged", single(kModelArvel2, 0), kItemNone, 100, {0, 1, 4, 5, 6, 7, 9}},
        {"fade 1 shows none", single(kModelArvel), kItemNone, 1, {}},
        {"fade 2 shows them", single(kModelArvel), kItemNone, 2, {0, 1, 2, 3, 4, 5}},
        // The block a broken-off read leaves is not the device's.
        {"read broke off shows none", single(kModelDorrin), kItemNone, 100, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(labelledButtons(pictureLabels(c.device, kBottom, c.hovered, c.fade, c.readFailed)),
                  c.buttons);
    }
}

TEST(PictureAreaLabels, PlacedBelowThePictureTop)
{
    // Returns a label with button -1 when none is found, so a missing label fails the rectangle
    // check below instead of reading past the list.
    const auto labelOf = [](int model, int button) {
        for (const PictureLabel& l : pictureLabels(single(model), kBottom, kItemNone, 100))
            if (l.button == button)
                return l;
        PictureLabel none;
        none.button = -1;
        return none;
    };
    // Cindel label 9 sits 24 to 9 pixels above the picture top. The Arvel 2.0's comes 16 pixels
    // lower, to kTop - 8.
    EXPECT_EQ(labelOf(kModelCindel, 9).rect, (Rect{334, kTop - 24, 600, kTop - 9}));
    // Without buttons 2 and 8 the Arvel 2.0's label 9 comes down a row.
    EXPECT_EQ(labelOf(kModelArvel2, 9).rect, (Rect{334, kTop - 8, 600, kTop + 8}));
    EXPECT_EQ(labelOf(kModelArvel2, 7).rect, (Rect{340, kTop + 179, 609, kTop + 194}));
    EXPECT_EQ(labelOf(kModelArvel, 4).rect, (Rect{313, kTop + 195, 600, kTop + 210}));
    EXPECT_EQ(labelOf(kModelEssom, 0).align, LabelAlign::MiddleLeft);
}

// The rows step the fade through 0, 50 and 100 across pictures. Per 50 of fade, the expected label
// colours move by 95 for button 0, by 50 per channel for Dorrin 4 / wireless 9, and by 95 in red
// and green for Arvel 2 / Essom 5.
TEST(PictureAreaLabels, ColoursFollowTheFadeLevel)
{
    struct Case {
        const PictureInfo& picture;
        int button;
        int fade;
        Rgb colour;
    };
    const std::vector<Case> cases{
        {kArvelPicture, 0, 0, {0, 0, 0}},          {kDorrinPicture, 0, 50, {95, 95, 0}},
        {kWirelessPicture, 0, 100, {190, 190, 0}}, {kDorrinPicture, 4, 0, {160, 150, 140}},
        {kDorrinPicture, 4, 50, {110, 100, 90}},   {kWirelessPicture, 9, 100, {60, 50, 40}},
        {kArvelPicture, 2, 0, {255, 255, 255}},    {kArvelPicture, 2, 50, {160, 160, 255}},
        {kEssomPicture, 5, 100, {65, 65, 255}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(labelColour(c.picture, c.button, c.fade), c.colour)
            << c.picture.name << " button " << c.button << " fade " << c.fade;
}

// ---------------------------------------------------------------- status band

// An interface that is never spoken to: it only makes the receiver present.
class InertNode : public IHidDevice {
public:
    // Every operation fails (false, -1 or nullopt), so any code that did talk to the receiver
    // would see it as unresponsive.
    const HidInterfaceInfo& info() const override { return info_; }
    bool setFeature(std::span<const uint8_t>) override { return false; }
    bool getFeature(std::span<uint8_t>) override { return false; }
    std::optional<std::vector<uint8_t>> indexedString(int, std::size_t) override { return std::nullopt; }
    int write(std::span<const uint8_t>, int) override { return -1; }
    int read(std::span<uint8_t>, int) override { return -1; }

private:
    // Value-initialised, so the interface description is all zero.
    HidInterfaceInfo info_{};
};

TEST(PictureAreaStatus, BandByHoveredItem)
{
    // No pad is counted, but the receiver handle is set, which selects the cable hint instead of
    // "no device".
    DeviceState receiverOnly = single(kModelCindel, 0);
    receiverOnly.receiverStatus = std::make_shared<InertNode>();
    // With no model and no count, a non-empty denied list switches the band to the permission fix.
    DeviceState denied = single(kModelNone, 0);
    denied.deniedPaths = {"/dev/hidraw3"};
    // Shared heading line of the two rows whose hovered button has a function shown under it.
    const StatusLine heading41{"The current function is:", std::nullopt, true};
    const StatusLine autoScroll{"Auto Scroll /\u201DMiddle Button\u201D", std::nullopt};
    struct Case {
        const char* name;
        DeviceState device;
        int hovered;
        uint8_t code;  // of the hovered button
        std::vector<StatusLine> lines;
        StatusSymbol symbol;
        bool readFailed = false;
    };
    using enum StatusSymbol;
    // Two paths and two names with a count of 2. The band lists the names when known.
    DeviceState twoPads = single(kModelArvel, 2);
    twoPads.devicePaths = {"/dev/hidraw2", "/dev/hidraw5"};
    twoPads.deviceNames = {"Corvane Dorrin", "Corvane Cindel"};
    DeviceState twoPadsUnnamed = twoPads;
    // Without names the same band lists the device paths instead.
    twoPadsUnnamed.deviceNames.clear();
    // Used for both read-failure rows: even a hovered button with a code gets these lines, so the
    // failure takes priority over the button.
    const std::vector<StatusLine> readFailedLines{
        {"The configuration could not be read from the device.", kStatusRed, true},
        {"Unplug it, wait for 5 seconds, plug it in again and choose Refresh (F5).", std::nullopt}};
    const std::vector<Case> cases{
        {"web site",
         single(kModelArvel),
         kItemWebSite,
         0,
         {{"Click here to visit the Corvane web site.", std::nullopt}},
         None},
        {"sensitivity spot", single(kModelCindel), 2001, 0, {{"Decrease Sensitivity", std::nullopt}}, Plain},
        // Attached but not to be opened: the fix instead of "no device".
        {"permission denied",
         denied,
         kItemNone,
         0,
         {{"A Corvane device is attached but this user may not open it. Install the udev rule:", kStatusRed,
           true},
          {permissionFixText(), std::nullopt}},
         None},
        {"incompatible device",
         single(kModelArvel, 1000),
         kItemNone,
         0,
         {{"COMATIBILITY ISSUE", std::nullopt, true},
          {"Please dowload and install the latest version of CV Keys.", kStatusBlue},
          {kMakerWebAddress, kStatusRed, false, true, kAddressGap}},
         None},
        {"nothing hovered",
         single(kModelDorrin),
         kItemNone,
         0,
         {{"Click on a button to change its function.", std::nullopt}},
         None},
        {"nothing hovered, no model",
         single(kModelNone),
         kItemNone,
         0,
         {{"Click on a button to change its function.", kStatusRed}},
         None},
        {"receiver only",
         receiverOnly,
         kItemNone,
         0,
         {{"Connect the USB cable to change the function of a button.", std::nullopt}},
         None},
        {"transfer running",
         single(kModelDorrin),
         kItemTransferRunning,
         0,
         {{"Update In Progress ...", std::nullopt}},
         Plain},
        {"button with a function", single(kModelDorrin), 1, kFnAutoScroll, {heading41, autoScroll}, Plain},
        {"disabled button has no heading",
         single(kModelEssom),
         3,
         kFnDisabled,
         {{"The Button is Disabled.", kDisabledButtonFive}},
         Plain},
        {"keyboard shortcut symbol",
         single(kModelArvel),
         2,
         kFnKeyboard,
         {heading41, {"Copy\tCtrl+C", std::nullopt}},
         Special},
        {"on/off switch symbol",
         single(kModelDorrin),
         3,
         kFnDisabled,
         {{"On / Off", kDisabledButtonNine}},
         PadSwitch},
        // Which ones are attached and what to do, not just that there are two.
        {"two devices",
         twoPads,
         kItemNone,
         0,
         {{"Multiple reprogrammable Corvane detected.", kStatusRed, true},
          {"Unplug every Corvane but the one to set up, then choose Refresh (F5).", std::nullopt},
          {"Attached: Corvane Dorrin, Corvane Cindel", std::nullopt}},
         None},
        {"two devices, names not known",
         twoPadsUnnamed,
         kItemNone,
         0,
         {{"Multiple reprogrammable Corvane detected.", kStatusRed, true},
          {"Unplug every Corvane but the one to set up, then choose Refresh (F5).", std::nullopt},
          {"Attached: /dev/hidraw2, /dev/hidraw5", std::nullopt}},
         None},
        // The cleared block would call every button disabled.
        {"read broke off", single(kModelDorrin), kItemNone, 0, readFailedLines, None, true},
        {"read broke off, button hovered", single(kModelDorrin), 1, kFnDisabled, readFailedLines, None, true},
        {"no device",
         single(kModelArvel, 0),
         kItemNone,
         0,
         {{"No reprogrammable Corvane detected.", kStatusRed}},
         None},
    };
    // A fresh ConfigModel per case, so codes written for one row never show in another.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigModel model;
        // Only a hovered button index from 0 to 9 gets a code. The web-site, nothing and transfer
        // items leave the block untouched.
        if (c.hovered >= 0 && c.hovered <= 9) {
            model.block[static_cast<size_t>(c.hovered)] = c.code;
            // Ctrl+C for the keyboard-shortcut case, at the five-button key words.
            model.block[5 + 2] = 0x06;
            model.block[10 + 2] = 0x01;
        }
        // Fade is fixed at 100 and the fourth argument is null. Only the device, block, hovered
        // item and read flag vary between rows.
        const StatusBand band = statusBand(c.device, model, c.hovered, 100, nullptr, c.readFailed);
        EXPECT_EQ(band.lines, c.lines);
        EXPECT_EQ(band.symbol, c.symbol);
    }
}

}  // namespace
}  // namespace cvk
