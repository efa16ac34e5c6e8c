#include "device/pictures.h"

#include <array>

namespace cvk {

namespace {

using enum LabelAlign;

// The register family's pictures number their colours their own way.
constexpr std::array<Rgb, 10> kRegisterColours{{
    {0, 255, 255},
    {255, 0, 0},
    {0, 255, 0},
    {255, 0, 255},
    {255, 255, 0},
    {0, 0, 255},
    {128, 0, 0},
    {0, 128, 0},
    {128, 128, 0},
    {128, 0, 128},
}};
constexpr std::array<Rgb, 10> kCommandColours{{
    {0, 255, 255},
    {255, 0, 0},
    {128, 0, 0},
    {0, 128, 0},
    {0, 255, 0},
    {255, 0, 255},
    {255, 255, 0},
    {128, 0, 128},
    {128, 128, 0},
    {0, 0, 255},
}};
// The older pictures mark the maker's emblem in black.
constexpr Rgb kEmblemColour{0, 0, 0};

// On the Dorrin's picture some buttons are shaded; the Arvel 2.0 kept its
// points, which fall on its background there and so never count.
constexpr std::array<SamplePoint, 4> kDorrinSamples{{{2, 188, 55}, {3, 195, 94}, {7, 363, 94}, {8, 370, 59}}};

// The captions stay off the body, its shadow and the cable: beside the
// device, or in rows above and below it within the area (picture rows -105
// to 210). Only the pad's is written on its button.
constexpr std::array<LabelPlace, 6> kArvelLabels{{
    {{195, 30, 305, 90}, MiddleLeft, true},
    {{0, -11, 182, 8}, BottomRight},
    {{0, 195, 190, 210}, Right},
    {{101, 180, 401, 195}, Centre},
    {{313, 195, 600, 210}, Left},
    {{319, -11, 600, 8}, BottomLeft},
}};
constexpr std::array<LabelPlace, 6> kEssomLabels{{
    {{205, 20, 316, 106}, MiddleLeft, true},
    {{0, -20, 182, 5}, BottomRight},
    {{0, 180, 215, 195}, Right},
    {.align = Centre, .drawn = false},
    {{287, 180, 600, 195}, Left},
    {{319, -20, 600, 5}, BottomLeft},
}};
// The side columns' captions end where the body's shadow begins.
constexpr std::array<LabelPlace, 10> kDorrinLabels{{
    {{226, 22, 334, 108}, MiddleLeft, true},
    {{0, 16, 174, 40}, BottomRight},
    {{0, 50, 174, 73}, BottomRight},
    {{0, 84, 174, 106}, BottomRight},
    {{0, 195, 238, 210}, Right},
    {{130, 180, 430, 195}, Centre},
    {{313, 195, 600, 210}, Left},
    {{394, 84, 600, 106}, BottomLeft},
    {{394, 50, 600, 73}, BottomLeft},
    {{394, 16, 600, 40}, BottomLeft},
}};
// Two rows above the body and two below it; the captions of neighbouring
// keys take different rows or keep a gap.
constexpr std::array<LabelPlace, 10> kWirelessLabels{{
    {{204, 40, 316, 104}, MiddleLeft, true},
    {{0, -8, 186, 8}, BottomRight},
    {{198, -24, 318, -9}, BottomLeft},
    {.align = BottomRight},  // the pad switch shows its state itself
    {{0, 179, 180, 194}, Right},
    {{200, 179, 318, 194}, Centre},
    {{200, 195, 318, 210}, Centre},
    {{340, 179, 609, 194}, Left},
    {{206, -8, 320, 8}, BottomRight},
    {{334, -24, 600, -9}, BottomLeft},
}};
// Without buttons 2 and 8 the pad reaches up and button 9's caption comes
// down to the row of button 1's.
constexpr std::array<LabelPlace, 10> kArvel2Labels{{
    {{204, 24, 316, 102}, MiddleLeft, true},
    {{0, -8, 186, 8}, BottomRight},
    {.align = BottomLeft, .drawn = false},
    {.align = BottomRight},
    {{0, 179, 180, 194}, Right},
    {{200, 179, 318, 194}, Centre},
    {{200, 195, 318, 210}, Centre},
    {{340, 179, 609, 194}, Left},
    {.align = BottomRight, .drawn = false},
    {{334, -8, 600, 8}, BottomLeft},
}};

}  // namespace

constexpr PictureInfo kNoDevicePicture{.name = "no-device",
                                       .ink = LabelInk::Blue,
                                       .hitColours = kRegisterColours,
                                       .webLink = kEmblemColour,
                                       .device = false};
constexpr PictureInfo kArvelPicture{.name = "arvel",
                                    .labels = kArvelLabels,
                                    .ink = LabelInk::Blue,
                                    .hitColours = kRegisterColours,
                                    .webLink = kEmblemColour};
constexpr PictureInfo kEssomPicture{.name = "essom",
                                    .labels = kEssomLabels,
                                    .ink = LabelInk::Blue,
                                    .hitColours = kRegisterColours,
                                    .webLink = kEmblemColour};
constexpr PictureInfo kDorrinPicture{
    .name = "dorrin", .labels = kDorrinLabels, .hitColours = kCommandColours, .samples = kDorrinSamples};
constexpr PictureInfo kWirelessPicture{
    .name = "wireless", .labels = kWirelessLabels, .hitColours = kCommandColours};
constexpr PictureInfo kBrillPicture{
    .name = "brill", .labels = kWirelessLabels, .hitColours = kCommandColours, .padSwitch = true};
constexpr PictureInfo kArvel2Picture{
    .name = "arvel2", .labels = kArvel2Labels, .hitColours = kCommandColours, .samples = kDorrinSamples};

std::span<const PictureInfo* const> shippedPictures()
{
    static constexpr std::array<const PictureInfo*, 7> kAll{
        &kNoDevicePicture, &kArvelPicture, &kEssomPicture, &kDorrinPicture,
        &kWirelessPicture, &kBrillPicture, &kArvel2Picture};
    return kAll;
}

}  // namespace cvk
