// The pointer-settings panel: slider arithmetic both ways, the live cursor
// speed against simulated devices, the sensitivity spots, the Brill switch
// and which rows each model shows.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "config/config_model.h"
#include "config/pointer_settings.h"
#include "device/device_link.h"
#include "device/live_edits.h"
#include "device/model_views.h"
#include "test_support.h"

namespace cvk {
namespace {

using Lines = std::vector<std::string>;

// Shared set-up for panel tests that need simulated devices next to a fresh configuration model.
// Parameterised tests derive from it alongside a gtest base, and other tests create it directly.
struct PanelFixture {
    test::SimFixture f;
    ConfigModel model;

    // Attaches one simulated device per setup string and scans so that the link's state knows
    // them. It then clears the transcript, so reports() in a test shows only what the action under
    // test sent.
    void attach(const std::vector<std::string>& setups)
    {
        for (const std::string& setup : setups)
            f.sim.attach(setup);
        deviceScan(f.link);
        f.sim.transcript().clear();
    }
    // Reads one byte of the model's block by position, widened to int at the call sites so that
    // failures print numbers rather than characters.
    uint8_t at(int position) const { return model.block[position]; }
};

// ---------------------------------------------------------------- row 0

struct SpeedDropCase {
    int x;
    int speed;
};

class SliderSpeedDrop : public ::testing::TestWithParam<SpeedDropCase> {};

TEST_P(SliderSpeedDrop, RoundsHalfStepsAndLimits)
{
    ConfigModel model;
    EXPECT_EQ(dropValue(kRowCursorSpeed, model, GetParam().x), GetParam().speed);
}

// A negative x is named x0 because gtest parameter names may hold only letters, digits and
// underscores. Note that 640 gives 10 here, with no model-specific replacement.
INSTANTIATE_TEST_SUITE_P(SliderRow0, SliderSpeedDrop,
                         ::testing::Values(SpeedDropCase{531, 5}, SpeedDropCase{563, 6},  // 6.48 down
                                           SpeedDropCase{564, 7},                         // 6.52 up
                                           SpeedDropCase{661, 11}, SpeedDropCase{662, 11},
                                           SpeedDropCase{900, 11}, SpeedDropCase{530, 5},
                                           SpeedDropCase{-40, 5}, SpeedDropCase{640, 10}),
                         [](const auto& p) { return "x" + std::to_string(p.param.x < 0 ? 0 : p.param.x); });

// Walks every speed. Each knob must lie strictly right of the previous one, and dropping there
// must give the same speed back. The last speed must sit exactly at the right end of the speed
// track. Starting previous one pixel left of the track lets speed 5 sit on kTrackLeft itself.
TEST(SliderSpeedKnob, EveryStepDropsBackOnItself)
{
    ConfigModel model;
    int previous = kTrackLeft - 1;
    for (int s = kCursorSpeedMin; s <= kCursorSpeedMax; ++s) {
        model.block[kPosCursorSpeed] = static_cast<uint8_t>(s);
        const int x = knobX(kRowCursorSpeed, model);
        EXPECT_GT(x, previous) << s;
        EXPECT_EQ(dropValue(kRowCursorSpeed, model, x), s) << s;
        previous = x;
    }
    EXPECT_EQ(previous, kTrackLeft + kSpeedTrackWidth);
}

// Speeds outside 5..11 (a cleared block) sit at the track ends.
TEST(SliderSpeedKnob, OutOfRangeSpeedsSitAtTheEnds)
{
    ConfigModel model;
    model.block[kPosCursorSpeed] = 0;
    EXPECT_EQ(knobX(kRowCursorSpeed, model), kTrackLeft);
    model.block[kPosCursorSpeed] = 200;
    EXPECT_EQ(knobX(kRowCursorSpeed, model), kTrackLeft + kSpeedTrackWidth);
}

// One drop of the cursor-speed knob on one simulated model: the speed in the block before, the
// drop x, the expected reports, the byte left at the speed position and the simulated milliseconds
// the drop must take.
struct LiveSpeedCase {
    const char* name;
    const char* setup;
    int before;  // position 19 before the drop
    int x;
    Lines sent;  // output, input and feature reports in order
    int stored;
    int pauseMs;
};

// Input-report lines expected right after the output report in the cases below; each begins with
// the same two characters as the output report it follows.
const std::string kReply8 = "08 in 83 00 00 00 00 00 00 00";
const std::string kReply9 = "09 in 83 00 00 00 00 00 00 00";

class SliderLiveSpeed : public PanelFixture, public ::testing::TestWithParam<LiveSpeedCase> {};

// Runs one drop on a device attached through the fixture. It checks the exact sequence of the
// three report kinds, the stored byte and the elapsed simulated time.
TEST_P(SliderLiveSpeed, SendsOnlyWhenTheSpeedChanges)
{
    const LiveSpeedCase& c = GetParam();
    attach({c.setup});
    model.block[kPosCursorSpeed] = static_cast<uint8_t>(c.before);
    const int64_t start = f.clock.nowMs();
    dropKnob(f.link, model, kRowCursorSpeed, c.x);
    EXPECT_EQ(f.reports({"out", "in", "set-feature"}), c.sent);
    EXPECT_EQ(int{at(kPosCursorSpeed)}, c.stored);
    EXPECT_EQ(f.clock.nowMs() - start, c.pauseMs);
    // After a send, the simulated device itself must hold the speed that was stored, so the block
    // and the device agree.
    if (!c.sent.empty()) {
        EXPECT_EQ(f.sim.devices().front()->cursorSpeed(), c.stored);
    }
    // With nothing sent, no report of any kind may appear, not just none of the three filtered
    // kinds.
    if (c.sent.empty()) {
        EXPECT_TRUE(f.reports({}).empty()) << "no channel may open when nothing is sent";
    }
}

// x 640 drops as 10 and 564 as 7, as in the pure table, so the cases vary the model and the stored
// speed. Cindel at 400 is a drop left of the track, storing 5. Only the register family takes
// simulated time: 60 ms, written as three times 20, across its four feature reports. Unchanged
// speeds leave both time and transcript untouched.
INSTANTIATE_TEST_SUITE_P(
    SliderRow0, SliderLiveSpeed,
    ::testing::Values(
        // Dorrin cannot take 10: it is sent and stored as 11.
        LiveSpeedCase{
            "dorrin_ten_as_eleven", "dorrin", 6, 640, {"08 out 83 0E 1C 39 F4 00 00 00", kReply8}, 11, 0},
        // Compared before the replacement, so a stored 11 is sent again.
        LiveSpeedCase{
            "dorrin_ten_over_eleven", "dorrin", 11, 640, {"08 out 83 0E 1C 39 F4 00 00 00", kReply8}, 11, 0},
        LiveSpeedCase{"dorrin_unchanged", "dorrin", 7, 564, {}, 7, 0},
        LiveSpeedCase{"cindel_left_end", "cindel", 8, 400, {"09 out 83 0E 1C 39 FA 00 00 00", kReply9}, 5, 0},
        LiveSpeedCase{"brill_unchanged_at_end", "brill", 11, 700, {}, 11, 0},
        // The register family keeps 10 and sends the preamble first.
        LiveSpeedCase{"essom_ten",
                      "essom",
                      6,
                      640,
                      {"06 set-feature 01 00 00", "06 set-feature 01 20 22", "06 set-feature 01 21 E0",
                       "06 set-feature 01 FF 0A"},
                      10,
                      3 * 20},
        LiveSpeedCase{"essom_unchanged", "essom", 10, 640, {}, 10, 0}),
    [](const auto& p) { return std::string(p.param.name); });

// ---------------------------------------------------------------- rows 1..3

struct ByteDropCase {
    // Rows 1..3 store whole bytes at position 59 + row; the precision byte changes only how row 2
    // is scaled.
    int row;
    int precision;  // position 16
    int x;
    int stored;
};

class SliderByteDrop : public PanelFixture, public ::testing::TestWithParam<ByteDropCase> {};

// These rows change only the block: even with a device attached, a drop must leave the transcript
// empty.
TEST_P(SliderByteDrop, StoresWithoutSending)
{
    const ByteDropCase& c = GetParam();
    attach({"brill"});
    model.block[kPosEdgePrecision] = static_cast<uint8_t>(c.precision);
    dropKnob(f.link, model, c.row, c.x);
    // Row r's byte lives at 59 + r, the same mapping SliderKnob and SliderKeys use.
    EXPECT_EQ(int{at(59 + c.row)}, c.stored);
    EXPECT_TRUE(f.reports({}).empty());
}

// On rows 1 and 3 the track runs from 531 for 0 to 663 for 255, with 597 at 128, so 564, a quarter
// of the way along, gives 64. Row 2 at precision 32 stores the byte × 32 ÷ 255, so 255 at the
// right end becomes 32. Precisions 16 and 0 both keep the byte.
INSTANTIATE_TEST_SUITE_P(SliderRows, SliderByteDrop,
                         ::testing::Values(ByteDropCase{1, 32, 597, 128}, ByteDropCase{1, 32, 531, 0},
                                           ByteDropCase{1, 32, 663, 255}, ByteDropCase{1, 32, 2000, 255},
                                           ByteDropCase{1, 32, -2000, 0}, ByteDropCase{1, 32, 564, 64},
                                           ByteDropCase{3, 32, 597, 128}, ByteDropCase{3, 32, 663, 255},
                                           // Low precision stores eighths: centre 128 × 32 ÷ 255.
                                           ByteDropCase{2, 32, 597, 16}, ByteDropCase{2, 32, 663, 32},
                                           ByteDropCase{2, 32, 531, 0},
                                           // Far beyond the track the eighths stop at 119.
                                           ByteDropCase{2, 32, 1500, 119},
                                           // Enhanced keeps the whole byte.
                                           ByteDropCase{2, 16, 597, 128}, ByteDropCase{2, 16, 663, 255},
                                           ByteDropCase{2, 16, 551, 38},
                                           // Precision 0 (Brill factory block) is not scaled either.
                                           ByteDropCase{2, 0, 597, 128}),
                         [](const auto& p) {
                             // Negative x is named x0 so that the generated test name stays valid.
                             return "row" + std::to_string(p.param.row) + "_p" +
                                    std::to_string(p.param.precision) + "_x" +
                                    std::to_string(p.param.x < 0 ? 0 : p.param.x);
                         });

struct KnobCase {
    int row;
    int precision;
    int stored;
    int x;
};

class SliderKnob : public ::testing::TestWithParam<KnobCase> {};

// knobX is the reverse mapping. Rows 1 and 3 and row 2 at precision 16 or 0 place the byte itself.
// Row 2 at precision 32 places the stored eighths times eight, clamped at the right end: 32 and
// 119 (256 and 952) both land at 663, and 8 (64) lands at 564.
TEST_P(SliderKnob, SitsWhereTheValueSays)
{
    const KnobCase& c = GetParam();
    ConfigModel model;
    model.block[kPosEdgePrecision] = static_cast<uint8_t>(c.precision);
    model.block[59 + c.row] = static_cast<uint8_t>(c.stored);
    EXPECT_EQ(knobX(c.row, model), c.x);
}

INSTANTIATE_TEST_SUITE_P(SliderRows, SliderKnob,
                         ::testing::Values(KnobCase{1, 32, 128, 597}, KnobCase{1, 32, 255, 663},
                                           KnobCase{1, 32, 254, 661}, KnobCase{1, 32, 0, 531},
                                           KnobCase{3, 32, 255, 663},
                                           // Low: the byte × 8.
                                           KnobCase{2, 32, 16, 597}, KnobCase{2, 32, 32, 663},
                                           KnobCase{2, 32, 119, 663}, KnobCase{2, 32, 8, 564},
                                           // Enhanced: the byte itself; factory 38 left of centre.
                                           KnobCase{2, 16, 38, 551}, KnobCase{2, 16, 128, 597},
                                           KnobCase{2, 0, 16, 597}),
                         [](const auto& p) {
                             return "row" + std::to_string(p.param.row) + "_p" +
                                    std::to_string(p.param.precision) + "_v" + std::to_string(p.param.stored);
                         });

// ---------------------------------------------------------------- keys

struct SliderKeyCase {
    const char* name;
    int row;
    int precision;
    int stored;
    SliderKey key;
    // Set where the model stores 10 as 11; the speed keys then step over 10.
    bool noSpeedTen;
    int after;  // what the drop stores; -1: the knob stays
};

class SliderKeys : public ::testing::TestWithParam<SliderKeyCase> {};

// keyDropX gives the x the key would move the knob to, or nothing when the knob already sits at
// the end the key moves towards. The test then drops at that x through knobDrop and compares the
// value the drop would store.
TEST_P(SliderKeys, DropTheKnobWhereTheKeyMovesIt)
{
    const SliderKeyCase& c = GetParam();
    ConfigModel model;
    model.block[kPosEdgePrecision] = static_cast<uint8_t>(c.precision);
    // Row 0 keeps its value at the cursor-speed position, and the byte rows keep theirs at 59 +
    // row.
    model.block[c.row == kRowCursorSpeed ? kPosCursorSpeed : 59 + c.row] = static_cast<uint8_t>(c.stored);
    const std::optional<int> x = keyDropX(c.row, model, c.key, c.noSpeedTen);
    if (c.after < 0) {
        // *x is streamed only when the expectation fails, that is, only when x holds a value.
        EXPECT_FALSE(x) << *x;
        return;
    }
    ASSERT_TRUE(x);
    const std::optional<KnobDrop> drop = knobDrop(c.row, model, *x, c.noSpeedTen);
    ASSERT_TRUE(drop);
    EXPECT_EQ(drop->value, c.after);
}

using K = SliderKey;
// Speed examples: 7 paged up gives 10, and paged down gives 4, clamped to 5. Byte rows move the
// knob in pixels: 128 sits at 597, a step to 605 drops as 143, and a page down to 564 drops as 64.
// On row 2 at precision 32, a stored 16 also sits at 597, and 605 stores 143 × 32 ÷ 255 ≈ 18.
// Enhanced 38 sits at 551, and a step to 559 gives 54.
INSTANTIATE_TEST_SUITE_P(SliderRows, SliderKeys,
                         ::testing::Values(
                             // Cursor speed: a step is one speed, a page three, Home and End the ends.
                             SliderKeyCase{"speed_up", 0, 32, 7, K::StepUp, false, 8},
                             SliderKeyCase{"speed_down", 0, 32, 7, K::StepDown, false, 6},
                             SliderKeyCase{"speed_page_up", 0, 32, 7, K::PageUp, false, 10},
                             SliderKeyCase{"speed_page_down_stops_at_5", 0, 32, 7, K::PageDown, false, 5},
                             SliderKeyCase{"speed_home", 0, 32, 9, K::First, false, 5},
                             SliderKeyCase{"speed_end", 0, 32, 6, K::Last, false, 11},
                             SliderKeyCase{"speed_up_at_11", 0, 32, 11, K::StepUp, false, -1},
                             SliderKeyCase{"speed_down_at_5", 0, 32, 5, K::StepDown, false, -1},
                             SliderKeyCase{"speed_end_at_11", 0, 32, 11, K::Last, false, -1},
                             // Where 10 is stored as 11, the keys step over it both ways.
                             SliderKeyCase{"no_ten_down_from_11", 0, 32, 11, K::StepDown, true, 9},
                             SliderKeyCase{"no_ten_up_from_9", 0, 32, 9, K::StepUp, true, 11},
                             SliderKeyCase{"ten_down_from_11", 0, 32, 11, K::StepDown, false, 10},
                             // Out-of-range speeds step from the end they sit at.
                             SliderKeyCase{"speed_up_from_0", 0, 32, 0, K::StepUp, false, 6},
                             // The byte rows: a step is eight pixels of the knob, a page 33.
                             SliderKeyCase{"accel_up", 1, 32, 128, K::StepUp, false, 143},
                             SliderKeyCase{"accel_page_down", 1, 32, 128, K::PageDown, false, 64},
                             SliderKeyCase{"accel_end", 1, 32, 128, K::Last, false, 255},
                             SliderKeyCase{"accel_home", 1, 32, 128, K::First, false, 0},
                             SliderKeyCase{"accel_up_at_255", 1, 32, 255, K::StepUp, false, -1},
                             SliderKeyCase{"accel_down_at_0", 1, 32, 0, K::StepDown, false, -1},
                             SliderKeyCase{"polling_down", 3, 32, 128, K::StepDown, false, 112},
                             // Low scroll speed: the knob shows eighths times eight; the drop stores eighths.
                             SliderKeyCase{"low_speed_up", 2, 32, 16, K::StepUp, false, 18},
                             SliderKeyCase{"low_speed_down", 2, 32, 16, K::StepDown, false, 14},
                             SliderKeyCase{"low_speed_down_from_119", 2, 32, 119, K::StepDown, false, 29},
                             SliderKeyCase{"enhanced_speed_up", 2, 16, 38, K::StepUp, false, 54},
                             // With 0 the drop stores the byte itself, and so do the keys.
                             SliderKeyCase{"byte_speed_up", 2, 0, 100, K::StepUp, false, 116}),
                         [](const auto& p) { return std::string(p.param.name); });

// Stepping from one end reaches the other without the knob ever sticking,
// for every row and scale, with the keys alone.
TEST(SliderKeys, StepsRunFromEndToEnd)
{
    struct Run {
        int row;
        int precision;
        bool noSpeedTen;
    };
    // Every row and scale, including both speed variants, is run from each end with single steps
    // and with pages.
    for (const Run run : {Run{0, 32, false}, Run{0, 32, true}, Run{1, 32, false}, Run{2, 32, false},
                          Run{2, 16, false}, Run{2, 0, false}, Run{3, 32, false}})
        for (const auto& [from, towards, back] :
             {std::tuple{K::First, K::StepUp, K::Last}, std::tuple{K::Last, K::StepDown, K::First},
              std::tuple{K::First, K::PageUp, K::Last}, std::tuple{K::Last, K::PageDown, K::First}}) {
            test::SimFixture f;
            ConfigModel model;
            model.block[kPosEdgePrecision] = static_cast<uint8_t>(run.precision);
            // Mid values give every run a start inside its range before the first key jumps to an
            // end.
            model.block[kPosCursorSpeed] = 8;
            model.block[59 + run.row] = 100;
            // Applies one key as a user would: ask where the knob goes, drop there, and store the
            // drop's value at the position the drop names. It returns whether the key gave an x,
            // which ends the loop below once the far end is reached.
            auto press = [&](SliderKey key) {
                const std::optional<int> x = keyDropX(run.row, model, key, run.noSpeedTen);
                if (x)
                    if (const std::optional<KnobDrop> drop = knobDrop(run.row, model, *x, run.noSpeedTen))
                        model.block[drop->position] = drop->value;
                return x.has_value();
            };
            // Records the knob at the starting end, then at the far end as the target, and returns
            // to the start, checking that the start is reproduced.
            press(from);
            const int end = knobX(run.row, model);
            press(back);
            const int target = knobX(run.row, model);
            press(from);
            ASSERT_EQ(knobX(run.row, model), end);
            int presses = 0;
            // Counting presses catches a knob that stops moving without reaching the end; reaching
            // 300 presses fails the run.
            while (press(towards)) {
                ASSERT_LT(++presses, 300) << "row " << run.row << " sticks at " << knobX(run.row, model);
            }
            // The run must stop exactly at the far end, and at least one press must have moved the
            // knob.
            EXPECT_EQ(knobX(run.row, model), target) << "row " << run.row << " p" << run.precision;
            EXPECT_GT(presses, 0);
        }
}

// A drop anywhere on the track leaves the knob under the pointer.
TEST(SliderRoundTrip, EnhancedScrollSpeedAndAccelerationStayUnderThePointer)
{
    // For each byte row at enhanced precision 16, every pixel from the left end to the right end
    // is dropped in turn, and the knob must redraw within one pixel of it. No device is attached,
    // so only the block changes.
    for (int row : {kRowScrollAcceleration, kRowScrollSpeed, kRowPollingInterval}) {
        test::SimFixture f;
        ConfigModel model;
        model.block[kPosEdgePrecision] = 16;
        for (int x = kTrackLeft; x <= kTrackCentre + kTrackHalf; ++x) {
            dropKnob(f.link, model, row, x);
            EXPECT_NEAR(knobX(row, model), x, 1) << "row " << row << " x " << x;
        }
    }
}

// Low precision has 33 steps over 132 pixels.
TEST(SliderRoundTrip, LowScrollSpeedStaysWithinOneStep)
{
    // Thirty-three steps over 132 pixels is four pixels a step, so the knob may land up to five
    // pixels from the pointer.
    test::SimFixture f;
    ConfigModel model;
    model.block[kPosEdgePrecision] = 32;
    for (int x = kTrackLeft; x <= kTrackCentre + kTrackHalf; ++x) {
        dropKnob(f.link, model, kRowScrollSpeed, x);
        EXPECT_NEAR(knobX(kRowScrollSpeed, model), x, 5) << x;
    }
}

// At precision 16 the scroll-speed labels are signed ends; at precision 32 they are multipliers,
// with a middle label. Rows without a given label return null.
TEST(SliderLabels, ScrollSpeedFollowsThePrecision)
{
    ConfigModel model;
    model.block[kPosEdgePrecision] = 16;
    SliderLabels l = sliderLabels(kRowScrollSpeed, model);
    EXPECT_STREQ(l.left, "-120");
    EXPECT_STREQ(l.right, "+120");
    model.block[kPosEdgePrecision] = 32;
    l = sliderLabels(kRowScrollSpeed, model);
    EXPECT_STREQ(l.left, "100\u00D7");
    EXPECT_STREQ(l.middle, "1\u00D7");
    EXPECT_STREQ(l.right, "\u00BC\u00D7");
    EXPECT_EQ(sliderLabels(kRowPollingInterval, model).middle, nullptr);
    EXPECT_EQ(sliderLabels(kRowCursorSpeed, model).left, nullptr);
}

// ---------------------------------------------------------------- spots and switch

struct SpotCase {
    int before;
    bool increase;
    int after;
};

class PointerSpot : public PanelFixture, public ::testing::TestWithParam<SpotCase> {};

// Each spot moves the speed by one, clamped to 5..11. Unlike a slider drop, 10 is kept even on the
// Dorrin, and nothing is sent.
TEST_P(PointerSpot, StepsWithinFiveToElevenWithoutSending)
{
    attach({"dorrin"});
    model.block[kPosCursorSpeed] = static_cast<uint8_t>(GetParam().before);
    sensitivitySpot(f.link, model, GetParam().increase);
    EXPECT_EQ(int{at(kPosCursorSpeed)}, GetParam().after);
    EXPECT_TRUE(f.reports({}).empty());
}

INSTANTIATE_TEST_SUITE_P(PointerSpots, PointerSpot,
                         ::testing::Values(SpotCase{5, false, 5}, SpotCase{6, false, 5},
                                           SpotCase{11, false, 10}, SpotCase{11, true, 11},
                                           SpotCase{10, true, 11}, SpotCase{5, true, 6}),
                         [](const auto& p) {
                             return std::string(p.param.increase ? "up" : "down") + "_from" +
                                    std::to_string(p.param.before);
                         });

// 0xFF and 7 both toggle to 0, and a toggle writes only the block, never the device.
TEST(PointerBrillSwitch, TogglesBetweenZeroAndFull)
{
    PanelFixture p;
    p.attach({"brill"});
    toggleBrillSwitch(p.f.link, p.model);
    EXPECT_EQ(p.at(kPosBrillSwitch), 0xFF);
    toggleBrillSwitch(p.f.link, p.model);
    EXPECT_EQ(p.at(kPosBrillSwitch), 0x00);
    p.model.block[kPosBrillSwitch] = 7;
    toggleBrillSwitch(p.f.link, p.model);
    EXPECT_EQ(p.at(kPosBrillSwitch), 0x00);
    EXPECT_TRUE(p.f.reports({}).empty());
}

// ---------------------------------------------------------------- visibility

struct VisibilityCase {
    const char* name;
    std::vector<std::string> setups;
    bool settingsView;
    std::vector<bool> rows;  // 0..3
};

class PointerVisibility : public PanelFixture, public ::testing::TestWithParam<VisibilityCase> {};

// The rows shown depend on the scanned link state and on whether the settings view is open, not on
// the fixture's model.
TEST_P(PointerVisibility, RowsPerModel)
{
    attach(GetParam().setups);
    DeviceState& s = f.link.state;
    if (s.deviceCount == 0 && s.receiverPresent()) {
        // What the configuration read leaves for a receiver alone.
        s.modelCode = kModelReceiverOnly;
        s.firmwareVersion = 0x1001;
    }
    // Each expectation vector holds one entry per slider row, indexed by row.
    for (int row = 0; row < kSliderRows; ++row)
        EXPECT_EQ(rowVisible(row, s, GetParam().settingsView), GetParam().rows[row]) << "row " << row;
}

const std::vector<bool> kNone{false, false, false, false};
const std::vector<bool> kSpeedOnly{true, false, false, false};
const std::vector<bool> kAll{true, true, true, true};

// Arvel firmware 0x319 shows nothing, while 0x31A shows the speed row. Cindel and Brill show all
// four rows with the settings view open, and Cindel shows only the speed row when it is closed. No
// device, two devices, or Cindel firmware 0x1400 show no rows.
INSTANTIATE_TEST_SUITE_P(
    PointerModels, PointerVisibility,
    ::testing::Values(VisibilityCase{"arvel_0x319", {"arvel:fw=0x319"}, true, kNone},
                      VisibilityCase{"arvel_0x31A", {"arvel:fw=0x31A"}, true, kSpeedOnly},
                      VisibilityCase{"essom", {"essom"}, true, kSpeedOnly},
                      VisibilityCase{"dorrin", {"dorrin"}, true, kSpeedOnly},
                      VisibilityCase{"arvel2", {"arvel2"}, true, kSpeedOnly},
                      VisibilityCase{"cindel_view_open", {"cindel"}, true, kAll},
                      VisibilityCase{"cindel_view_closed", {"cindel"}, false, kSpeedOnly},
                      VisibilityCase{"brill_view_open", {"brill"}, true, kAll},
                      VisibilityCase{"receiver_alone", {"receiver"}, true, kAll},
                      VisibilityCase{"no_device", {}, true, kNone},
                      VisibilityCase{"two_devices", {"dorrin", "essom"}, true, kNone},
                      VisibilityCase{"firmware_too_new", {"cindel:fw=0x1400"}, true, kNone}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace cvk
