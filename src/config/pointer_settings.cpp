/*
 * Maps the block's pointer settings (cursor speed, scroll acceleration, scroll speed and polling
 * interval) to slider rows. For each row it gives the labels, visibility and knob position, plus
 * the byte that a drop or key press stores. The cursor-speed row spreads
 * kCursorSpeedMin..kCursorSpeedMax over kSpeedTrackWidth from kTrackLeft. The other rows put byte
 * 128 at kTrackCentre and reach kTrackHalf to either side. Under Low edge precision, scroll speed
 * stores eighths: knobX and sliderScale multiply the byte by eight, and dropValue scales a drop by
 * 32/255. keyDropX works through sliderScale and scaleX and returns a track x, the same kind of x
 * that knobDrop takes.
 */
#include "config/pointer_settings.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "config/config_model.h"
#include "texts/text_ids.h"
#include "texts/text_table.h"

namespace cvk {

namespace {

// sliderRow indexes this by row number, so entry i must describe the row whose kRow constant is i.
// Each entry holds the block position, the English title and the title's text id.
constexpr std::array<SliderRowInfo, kSliderRows> kRows{{
    {kPosCursorSpeed, "Resolution (Cursor speed)", kTxtCursorSpeedTitle},
    {kPosScrollAcceleration, "Scroll Acceleration", kUntranslatedText},
    {kPosScrollSpeed, "Scroll Speed (Mouse wheel speed)", kUntranslatedText},
    {kPosPollingInterval, "Polling Intervals", kUntranslatedText},
}};

constexpr uint8_t kPrecisionEnhanced = 16;
constexpr double kLowScale = 32.0 / 255.0;
// Drops far enough right to reach 120 or more after scaling store 119.
constexpr int kLowScaleCap = 119;
constexpr int kLowKnobFactor = 8;

bool validRow(int row) { return row >= 0 && row < kSliderRows; }

// Any drop this far off the track already stores an end value; limiting x
// first keeps the track arithmetic inside int.
constexpr int kDropReach = 1 << 16;
int clampDropX(int x) { return std::clamp(x, kTrackLeft - kDropReach, kTrackLeft + kDropReach); }

int clampByte(double d)
{
    // Clamp before converting so far-off drops cannot overflow the cast.
    return static_cast<int>(std::clamp(d, 0.0, 255.0));
}

}  // namespace

// Rows out of range get the cursor-speed row's entry.
const SliderRowInfo& sliderRow(int row) { return kRows[validRow(row) ? row : 0]; }

// Returns the low, middle and high labels. Scroll speed's labels depend on whether edge precision
// is Enhanced. Polling interval has no middle label, and any other row, cursor speed included,
// gets none.
SliderLabels sliderLabels(int row, const ConfigModel& model)
{
    switch (row) {
    case kRowScrollAcceleration: return {"\u00BC\u00D7", "1\u00D7", "4\u00D7"};
    case kRowScrollSpeed:
        if (model.block[kPosEdgePrecision] == kPrecisionEnhanced)
            return {"-120", "0", "+120"};
        return {"100\u00D7", "1\u00D7", "\u00BC\u00D7"};
    case kRowPollingInterval: return {"1", nullptr, "16"};
    default: return {};
    }
}

// Every row needs pointer-settings firmware and a single device. Cursor speed then always shows;
// the scroll rows also need the settings view open and device.scrollRows.
bool rowVisible(int row, const PanelDevice& device, bool settingsViewOpen)
{
    if (!validRow(row) || device.firmwareVersion < kPointerSettingsFirmware || !device.singleDevice)
        return false;
    if (row == kRowCursorSpeed)
        return true;
    return settingsViewOpen && device.scrollRows;
}

int knobX(int row, const ConfigModel& model)
{
    if (row == kRowCursorSpeed)
        return scaleX(row, sliderScale(row, model).value);
    if (!validRow(row))
        return kTrackCentre;
    // For scroll speed, any precision other than Enhanced, 0 included, shows eight times the byte,
    // capped at 255.
    int v = model.block[sliderRow(row).position];
    if (row == kRowScrollSpeed && model.block[kPosEdgePrecision] != kPrecisionEnhanced)
        v = std::min(v * kLowKnobFactor, 255);
    return scaleX(row, v);
}

int dropValue(int row, const ConfigModel& model, int x)
{
    x = clampDropX(x);
    if (row == kRowCursorSpeed) {
        // Six speed steps span kSpeedTrackWidth. A fraction of exactly 0.5 rounds down, so s = 3.5
        // gives 3, while 3.6 gives 4.
        const double s = (x - kTrackLeft) * 6.0 / kSpeedTrackWidth + kCursorSpeedMin;
        double whole = std::floor(s);
        if (s - whole > 0.5)
            whole += 1.0;
        return static_cast<int>(std::clamp(whole, double{kCursorSpeedMin}, double{kCursorSpeedMax}));
    }
    // Worked numbers: a drop at the centre gives 128, stored as is under Enhanced or 0, or as 128
    // * 32 / 255 ≈ 16 under Low. A drop at the right end gives 256, then about 32, which shows as
    // 255 again.
    double d = (x - kTrackCentre) * 128.0 / kTrackHalf + 128.0;
    const uint8_t precision = model.block[kPosEdgePrecision];
    // Enhanced keeps the whole byte (see the header); Low stores eighths.
    if (row == kRowScrollSpeed && precision != 0 && precision != kPrecisionEnhanced) {
        d = d * kLowScale;
        if (d >= kLowScaleCap + 1)
            d = kLowScaleCap;
    }
    return clampByte(d);
}

std::optional<KnobDrop> knobDrop(int row, const ConfigModel& model, int x, bool noSpeedTen)
{
    if (!validRow(row))
        return std::nullopt;
    int value = dropValue(row, model, x);
    if (row != kRowCursorSpeed)
        return KnobDrop{sliderRow(row).position, static_cast<uint8_t>(value), false};
    // A drop that gives back the stored speed produces nothing. This check runs before 10 is
    // swapped for 11.
    if (value == model.block[kPosCursorSpeed])
        return std::nullopt;
    // The block keeps what was sent.
    if (noSpeedTen && value == 10)
        value = 11;
    return KnobDrop{kPosCursorSpeed, static_cast<uint8_t>(value), true};
}

SliderScale sliderScale(int row, const ConfigModel& model)
{
    // Invalid rows are treated as the cursor-speed row, with step 1 and page 3 over the speed
    // range.
    if (!validRow(row) || row == kRowCursorSpeed) {
        const int speed = std::clamp<int>(model.block[kPosCursorSpeed], kCursorSpeedMin, kCursorSpeedMax);
        return {kCursorSpeedMin, kCursorSpeedMax, speed, 1, 3};
    }
    int v = model.block[sliderRow(row).position];
    // Low stores eighths and its knob shows them times eight; with 0 the
    // drop stores the byte itself, so the keys step the byte (see the header).
    const uint8_t precision = model.block[kPosEdgePrecision];
    if (row == kRowScrollSpeed && precision != kPrecisionEnhanced && precision != 0)
        v = std::min(v * kLowKnobFactor, 255);
    // A step moves the knob eight pixels, a page a quarter of the track.
    return {0, 255, v, 16, 64};
}

int scaleX(int row, int value)
{
    if (!validRow(row) || row == kRowCursorSpeed) {
        const int steps = std::clamp(value, kCursorSpeedMin, kCursorSpeedMax) - kCursorSpeedMin;
        // Rounded to the nearest pixel, the inverse of the drop's rounding.
        return kTrackLeft + (steps * kSpeedTrackWidth * 2 + 6) / 12;
    }
    const int v = std::clamp(value, 0, 255);
    // (254 - 128) * kTrackHalf / 128 falls short of the end, so only 255 reaches the right end
    // exactly. 128 sits at the centre and 0 at the left end.
    const int offset = v < 255 ? (v - 128) * kTrackHalf / 128 : kTrackHalf;
    return kTrackCentre + std::clamp(offset, -kTrackHalf, kTrackHalf);
}

std::optional<int> keyDropX(int row, const ConfigModel& model, SliderKey key, bool noSpeedTen)
{
    if (!validRow(row))
        return std::nullopt;
    const SliderScale s = sliderScale(row, model);
    int target = s.value;
    switch (key) {
    case SliderKey::StepDown: target -= s.step; break;
    case SliderKey::StepUp: target += s.step; break;
    case SliderKey::PageDown: target -= s.page; break;
    case SliderKey::PageUp: target += s.page; break;
    case SliderKey::First: target = s.minimum; break;
    case SliderKey::Last: target = s.maximum; break;
    }
    target = std::clamp(target, s.minimum, s.maximum);
    // With noSpeedTen, stepping onto 10 jumps past it in the direction of travel: from 9 to 11, or
    // from 11 to 9.
    if (row == kRowCursorSpeed && noSpeedTen && target == 10 && s.value != 10)
        target = s.value > 10 ? 9 : 11;
    const int x = scaleX(row, target);
    // No x when the key would not move the value, for example at an end, or not move the knob by a
    // whole pixel.
    if (target == s.value || x == scaleX(row, s.value))
        return std::nullopt;
    return x;
}

bool hasSensitivitySpots(const PanelDevice& device)
{
    // The spots belong to the cursor-speed row and share its hit area.
    return rowVisible(kRowCursorSpeed, device, false);
}

std::optional<uint8_t> spotSpeed(const ConfigModel& model, bool increase)
{
    // One step up or down within the speed range; none at either end.
    const uint8_t speed = model.block[kPosCursorSpeed];
    if (increase && speed < kCursorSpeedMax)
        return static_cast<uint8_t>(speed + 1);
    if (!increase && speed > kCursorSpeedMin)
        return static_cast<uint8_t>(speed - 1);
    return std::nullopt;
}

uint8_t toggledBrillSwitch(const ConfigModel& model)
{
    // 0 becomes 0xFF and any other value becomes 0.
    return model.block[kPosBrillSwitch] == 0 ? 0xFF : 0x00;
}

}  // namespace cvk
