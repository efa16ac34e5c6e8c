#pragma once
// One record per drawing in res/pictures: where the caption of each button
// goes and how it looks, the colours of the hit map and the controls drawn
// over the picture. The model table points at them; the picture area, the
// window and cvkeys-cli read everything they know of a picture from here.

#include <optional>
#include <span>
#include <string_view>

#include "config/rgb.h"

namespace cvk {

// Left, top, right, bottom; a point is inside from left/top up to but not
// including right/bottom.
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    bool empty() const { return right <= left || bottom <= top; }
    bool operator==(const Rect&) const = default;
};

// How the short function name sits in its rectangle, always on one line.
// Left, Centre and Right keep to the top edge.
enum class LabelAlign { MiddleLeft, Left, Centre, Right, BottomLeft, BottomRight };

// A button of the drawing (the SVG's element "buttonN") and where its
// caption is written, in the picture's coordinates (its top left at 0, 0;
// captions may lie above and below it). The SVG marks the same rectangle
// with the id "buttonN-label".
struct LabelPlace {
    Rect rect{};  // empty: the button has no caption
    LabelAlign align = LabelAlign::MiddleLeft;
    // Written on its own button (the pad) rather than beside the device.
    bool onButton = false;
    bool drawn = true;  // false: the drawing lacks the button
};

// How the captions fade in: light blue ones darkening to blue on the older
// dark pictures, warm grey ones darkening on the newer light ones.
enum class LabelInk { Blue, Grey };

// A hit-map pixel of the colour found at (x, y) also counts as `button`.
struct SamplePoint {
    int button;
    int x;
    int y;
};

struct PictureInfo {
    std::string_view name{};  // res/pictures/NAME.svg
    // By button, the pad first; a picture has no button beyond its last.
    std::span<const LabelPlace> labels{};
    LabelInk ink = LabelInk::Grey;
    // By button: the colour the hit map fills it with.
    std::span<const Rgb> hitColours{};
    // The maker's emblem ("web-link") is hit in this colour and leads to the
    // web site.
    std::optional<Rgb> webLink{};
    std::span<const SamplePoint> samples{};
    // The "pad-switch" overlay shows the Brill switch (block position 59) off.
    bool padSwitch = false;
    // False for the invitation shown without a device: larger, higher, and
    // nothing on it to hit.
    bool device = true;

    int buttons() const { return static_cast<int>(labels.size()) - 1; }
};

extern const PictureInfo kNoDevicePicture;
extern const PictureInfo kArvelPicture;
extern const PictureInfo kEssomPicture;
extern const PictureInfo kDorrinPicture;
extern const PictureInfo kWirelessPicture;
extern const PictureInfo kBrillPicture;
extern const PictureInfo kArvel2Picture;

// Every picture the program ships, for the checks that go through them all.
std::span<const PictureInfo* const> shippedPictures();

}  // namespace cvk
