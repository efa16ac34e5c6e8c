/*
 * Turns the device state and the block into what the picture area shows and where a pointer
 * position lands. It covers the labels placed on the model's picture, the status band's lines and
 * symbol, and the pointer-setting slider rectangles. Hit testing runs in two steps: hitFacts
 * gathers the device facts once, then hitTest checks the slider rectangles from pointerRects
 * before it maps the colour under the pointer to a button. Labels and hit testing share one
 * vertical shift, pictureBottom - kPictureOffset; labels are moved down by it and hitTest takes it
 * off again.
 */
#include "app/picture_area.h"

#include "config/config_model.h"
#include "config/pointer_settings.h"
#include "config/thresholds.h"
#include "device/device_state.h"
#include "device/model_views.h"
#include "device/models.h"
#include "texts/text_ids.h"
#include "texts/texts.h"

namespace cvk {

namespace {

constexpr Rgb kBackground{255, 255, 255};

// For each button in index order, a match is either its own hit colour or the picture's colour at
// one of its sample points. Only after every button fails is the web link's colour tried.
int itemOfColour(const PictureInfo& picture, Rgb c, const ColourAtFn& colourAt)
{
    for (int button = 0; button < static_cast<int>(picture.hitColours.size()); ++button) {
        if (picture.hitColours[static_cast<size_t>(button)] == c)
            return button;
        // A sample point that falls on the background would make the whole
        // background that button.
        for (const SamplePoint& p : picture.samples)
            if (p.button == button && c != kBackground && colourAt(p.x, p.y) == c)
                return button;
    }
    if (picture.webLink && *picture.webLink == c)
        return kItemWebSite;
    return kItemNone;
}

// No symbol when nothing or the web link is hovered, the read failed, or several devices are
// attached. The pad switch symbol needs the model's on/off button and a command-family device.
// Multimedia, signature and keyboard functions get the special symbol.
StatusSymbol symbolFor(const DeviceState& device, const ConfigModel& model, int hovered, bool readFailed)
{
    if (hovered < 0 || hovered == kItemWebSite || readFailed || device.deviceCount > 1)
        return StatusSymbol::None;
    if (!isButtonItem(hovered))
        return StatusSymbol::Plain;
    const int onOff = buttonLayout(device.modelCode).onOffButton;
    if (onOff != 0 && hovered == onOff && device.commandFamily())
        return StatusSymbol::PadSwitch;
    const uint8_t code = model.block[static_cast<size_t>(hovered)];
    if (code == kFnMultimedia || code == kFnSignature || code == kFnKeyboard)
        return StatusSymbol::Special;
    return StatusSymbol::Plain;
}

// Gives "a, b, c" with no trailing separator; an empty list gives an empty string.
std::string joined(const std::vector<std::string>& parts)
{
    std::string all;
    for (const std::string& part : parts)
        all += (all.empty() ? "" : ", ") + part;
    return all;
}

// The checks run in priority order and the first one that matches decides all the lines. So a
// device state such as several devices overrides whatever button is hovered.
std::vector<StatusLine> statusLines(const DeviceState& device, const ConfigModel& model, int hovered,
                                    int fadeLevel, const KeyTextFn& keyText, bool readFailed)
{
    if (hovered == kItemWebSite)
        return {{text(kTxtVisitWebSite), std::nullopt}};
    // Offsets 0, 1 and 2 from the first pointer-setting item map to the title, decrease and
    // increase texts.
    if (hovered >= kItemPointerSettingFirst && hovered <= kItemPointerSettingFirst + 2) {
        static constexpr std::array<int, 3> kIds{kTxtSensitivityTitle, kTxtDecreaseSensitivity,
                                                 kTxtIncreaseSensitivity};
        return {{text(kIds[static_cast<size_t>(hovered - kItemPointerSettingFirst)]), std::nullopt}};
    }
    // A count above 100 is the state that needs a newer program; hitTest treats it the same way
    // and leaves only the web link live.
    if (device.deviceCount > 100)
        return {{text(kTxtCompatibilityIssue), std::nullopt, true},
                {text(kTxtNeedsNewerProgram), kStatusBlue},
                {kMakerWebAddress, kStatusRed, false, true, kAddressGap}};
    // The permission hint appears only when neither a device nor a receiver was found and at least
    // one path was denied.
    if (device.deviceCount <= 0 && !device.receiverPresent() && !device.deniedPaths.empty())
        return {{text(kTxtPermissionDenied), kStatusRed, true}, {permissionFixText(), std::nullopt}};
    if (device.deviceCount > 1) {
        std::vector<StatusLine> lines{{text(kTxtSeveralDevices), kStatusRed, true},
                                      {text(kTxtUnplugExtra), std::nullopt}};
        // Names are listed when known, else the paths.
        const std::vector<std::string>& attached =
            device.deviceNames.empty() ? device.devicePaths : device.deviceNames;
        if (!attached.empty())
            lines.push_back({textWith(kTxtAttachedDevices, joined(attached)), std::nullopt});
        return lines;
    }
    if (!device.singleDevice())
        return {{text(kTxtNoDevice), kStatusRed}};
    // What the buttons would say comes from a cleared block: the failure
    // and its remedy instead, whatever is hovered.
    if (readFailed)
        return {{text(kTxtReadFailed), kStatusRed, true}, {text(kTxtReadFailedRemedy), std::nullopt}};
    // With nothing hovered the prompt turns red only when no model is known. A count other than 1
    // shows the connect-cable text.
    if (hovered < 0) {
        const std::optional<Rgb> colour =
            device.modelCode == kModelNone ? std::optional<Rgb>(kStatusRed) : std::nullopt;
        return {{text(device.deviceCount == 1 ? kTxtClickToChange : kTxtConnectCable), colour}};
    }
    if (hovered == kItemTransferRunning)
        return {{text(kTxtUpdateInProgress), std::nullopt}};
    if (!isButtonItem(hovered))
        return {};
    std::vector<StatusLine> lines;
    // Button 0 and disabled functions get no "current function" heading line.
    if (hovered >= 1 && model.block[static_cast<size_t>(hovered)] != kFnDisabled)
        lines.push_back({text(kTxtCurrentFunction), std::nullopt, true});
    Description d =
        describe(describeContext(device, model, fadeLevel), hovered, DescriptionForm::Hover, keyText);
    lines.push_back({std::move(d.text), d.colour});
    return lines;
}

}  // namespace

namespace {

// Returns null for an index outside the label table, so the callers fall back to an empty rect and
// middle-left alignment.
const LabelPlace* labelPlace(const PictureInfo& picture, int button)
{
    if (button < 0 || button >= static_cast<int>(picture.labels.size()))
        return nullptr;
    return &picture.labels[static_cast<size_t>(button)];
}

}  // namespace

std::string permissionFixText() { return std::string(kPermissionFix) + "\n" + text(kTxtPermissionReplug); }

Rect labelRect(const PictureInfo& picture, int button)
{
    const LabelPlace* place = labelPlace(picture, button);
    return place ? place->rect : Rect{};
}

LabelAlign labelAlign(const PictureInfo& picture, int button)
{
    const LabelPlace* place = labelPlace(picture, button);
    return place ? place->align : LabelAlign::MiddleLeft;
}

// e scales fadeLevel by 190/100; fadeLevel 50 gives e 95. Button 0 is then (95, 95, 0) and other
// buttons (160, 160, 255). Grey ink subtracts fadeLevel itself, giving (110, 100, 90).
Rgb labelColour(const PictureInfo& picture, int button, int fadeLevel)
{
    const auto e = static_cast<uint8_t>(fadeLevel * 190 / 100);
    if (button == 0)
        return {e, e, 0};
    if (picture.ink == LabelInk::Grey)
        return {static_cast<uint8_t>(160 - fadeLevel), static_cast<uint8_t>(150 - fadeLevel),
                static_cast<uint8_t>(140 - fadeLevel)};
    return {static_cast<uint8_t>(255 - e), static_cast<uint8_t>(255 - e), 255};
}

Rgb labelHoverColour(const PictureInfo& picture, int button)
{
    const LabelPlace* place = labelPlace(picture, button);
    return place && place->onButton ? kHoverCaptionOnButton : kHoverCaption;
}

std::vector<PictureLabel> pictureLabels(const DeviceState& device, int pictureBottom, int hovered,
                                        int fadeLevel, bool readFailed)
{
    std::vector<PictureLabel> labels;
    // A block cleared by a failed read would call every button disabled.
    if (!labelsShown(fadeLevel) || readFailed)
        return labels;
    const PictureInfo& picture = modelPicture(device);
    const int down = pictureBottom - kPictureOffset;
    for (int j = 0; j < static_cast<int>(picture.labels.size()); ++j) {
        const LabelPlace& place = picture.labels[static_cast<size_t>(j)];
        // The hovered button's label is left out. So are buttons with no place on the picture and
        // places with an empty rect.
        if (j == hovered || place.rect.empty() || !buttonOnPicture(device, j))
            continue;
        const Rect r{place.rect.left, place.rect.top + down, place.rect.right, place.rect.bottom + down};
        labels.push_back({j, r, place.align, labelColour(picture, j, fadeLevel)});
    }
    return labels;
}

HitFacts hitFacts(const DeviceState& device, bool settingsViewOpen, const PointerRects& pointerRects,
                  int pictureBottom)
{
    HitFacts f;
    // Only a single device allows editing; otherwise hitTest answers before looking at any
    // rectangle.
    f.editingAllowed = device.singleDevice();
    f.deviceCount = device.deviceCount;
    f.picture = &modelPicture(device);
    f.firmwareVersion = device.firmwareVersion;
    // The sensitivity spots are drawn for the receiver alone as well.
    f.deviceConnected = device.deviceCount > 0 || device.receiverPresent();
    f.settingsViewOpen = settingsViewOpen;
    f.pointerRects = pointerRects;
    f.pictureBottom = pictureBottom;
    return f;
}

int hitTest(const HitFacts& facts, int x, int y, const ColourAtFn& colourAt)
{
    // In the incompatibility state only the web-site link stays live.
    if (!facts.editingAllowed)
        return facts.deviceCount > 100 ? kItemWebSite : kItemNone;
    // The slider rectangles respond only with firmware at or above kPointerSettingsFirmware and a
    // device or receiver present.
    const bool controlsLive = facts.firmwareVersion >= kPointerSettingsFirmware && facts.deviceConnected;
    // Item ids step by 10 per row while rects step by 3. Row 2's decrease spot (k 1) is rect 7 and
    // item kItemPointerSettingFirst + 21.
    const int rows = facts.settingsViewOpen ? 4 : 1;
    for (int row = 0; row < rows; ++row)
        for (int k = 0; k < 3; ++k)
            if (controlsLive && facts.pointerRects[static_cast<size_t>(3 * row + k)].contains(x, y))
                return kItemPointerSettingFirst + 10 * row + k;
    // Above the picture's top edge lies no button.
    const int pictureY = y - (facts.pictureBottom - kPictureOffset);
    if (pictureY <= 0)
        return kItemNone;
    return itemOfColour(*facts.picture, colourAt(x, pictureY), colourAt);
}

HoverChange hoverAfterHit(int hovered, int hit)
{
    // While a transfer runs the hover stays frozen. Otherwise the change flag is set only when the
    // hit differs from the current hover.
    if (hovered == kItemTransferRunning || hit == hovered)
        return {hovered, false};
    return {hit, true};
}

StatusBand statusBand(const DeviceState& device, const ConfigModel& model, int hovered, int fadeLevel,
                      const KeyTextFn& keyText, bool readFailed)
{
    return {statusLines(device, model, hovered, fadeLevel, keyText, readFailed),
            symbolFor(device, model, hovered, readFailed)};
}

std::optional<Rgb> hitColour(const PictureInfo& picture, int button)
{
    if (button < 0 || button >= static_cast<int>(picture.hitColours.size()))
        return std::nullopt;
    return picture.hitColours[static_cast<size_t>(button)];
}

namespace {

// Row 0 alone: the band's top right corner, clear of the labels above the
// picture. The open view: four rows of 64 pixels beside its picture.
constexpr int kClosedRowTop = 6;
constexpr int kOpenRowTop = 14;
constexpr int kOpenRowPitch = 64;
constexpr int kSpotWidth = 26;
constexpr int kKnobReach = 6;  // the knob's half width beyond the track's ends

}  // namespace

// The open view stacks rows 64 pixels apart; row 1 has its top at 78 and its track top at 86. The
// closed view draws row 0 alone, with its track top at 26.
SliderGeometry sliderGeometry(int row, bool settingsViewOpen)
{
    SliderGeometry g;
    const bool speed = row == kRowCursorSpeed;
    const int trackRight = kTrackLeft + (speed ? kSpeedTrackWidth : 2 * kTrackHalf);
    int trackTop = 0;
    if (settingsViewOpen) {
        const int top = kOpenRowTop + kOpenRowPitch * row;
        g.title = {330, top, kTrackLeft - kSpotWidth - 12, top + 40};
        trackTop = top + 8;
    } else {
        g.title = {kBandRightColumn + 8, kClosedRowTop, 716, kClosedRowTop + 18};
        trackTop = kClosedRowTop + 20;
    }
    // The track widens by the knob's reach on both sides, so a knob at either end still lies
    // inside it. knobY is the middle of the 26-pixel track.
    g.track = {kTrackLeft - kKnobReach, trackTop, trackRight + kKnobReach + 1, trackTop + 26};
    // Only the cursor-speed row gets decrease and increase spots, each 26 pixels wide and touching
    // the track's ends. Other rows keep default rects.
    if (speed) {
        g.decrease = {g.track.left - kSpotWidth, trackTop, g.track.left, trackTop + 26};
        g.increase = {g.track.right, trackTop, g.track.right + kSpotWidth, trackTop + 26};
    }
    g.labels = {kTrackLeft - 30, trackTop + 26, trackRight + 30, trackTop + 42};
    g.knobY = trackTop + 13;
    return g;
}

PointerRects pointerRects(const DeviceState& device, bool settingsViewOpen)
{
    PointerRects rects{};
    for (int row = 0; row < kSliderRows; ++row) {
        // Hidden rows keep their value-initialised rects in all three slots.
        if (!rowVisible(row, device, settingsViewOpen))
            continue;
        const SliderGeometry g = sliderGeometry(row, settingsViewOpen);
        rects[static_cast<size_t>(3 * row)] = g.track;
        rects[static_cast<size_t>(3 * row + 1)] = g.decrease;
        rects[static_cast<size_t>(3 * row + 2)] = g.increase;
    }
    return rects;
}

// The toggle is anchored at the picture area's right edge and its bottom at pictureBottom; hot
// only chooses the larger size.
Rect settingsToggleRect(bool hot, int pictureBottom)
{
    const int size = hot ? kToggleHotSize : kToggleSize;
    return {kPictureAreaWidth - size, pictureBottom - size, kPictureAreaWidth, pictureBottom};
}

Rect wakeFrameRect(int pictureBottom)
{
    // The wake frame's top sits 160 pixels above the picture's bottom, at x 644.
    const int top = pictureBottom - 160;
    return {644, top, 644 + kWakeFrameWidth, top + kWakeFrameHeight};
}

// Only the bottom edge follows the picture; it reaches 40 pixels below pictureBottom.
Rect wakePromptTextRect(int pictureBottom) { return {50, 40, 500, pictureBottom + 40}; }

}  // namespace cvk
