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

constexpr std::array<LabelPlace, 6> kArvelLabels{{
    {{195, 30, 305, 90}, MiddleLeft, true},
    {{0, -10, 182, 11}, BottomRight},
    {{0, 195, 190, 210}, Right},
    {{101, 180, 401, 195}, Centre},
    {{313, 195, 600, 210}, Left},
    {{319, -20, 600, 11}, BottomLeft},
}};
constexpr std::array<LabelPlace, 6> kEssomLabels{{
    {{201, 12, 306, 90}, MiddleLeft, true},
    {{0, -20, 182, 5}, BottomRight},
    {{0, 175, 215, 195}, Right},
    {.align = Centre, .drawn = false},
    {{287, 175, 600, 195}, Left},
    {{319, -20, 600, 5}, BottomLeft},
}};
constexpr std::array<LabelPlace, 10> kDorrinLabels{{
    {{209, 13, 352, 106}, MiddleLeft, true},
    {{0, 0, 182, 30}, BottomRight},
    {{0, 50, 172, 77}, BottomRight},
    {{0, 86, 182, 111}, BottomRight},
    {{0, 195, 238, 210}, Right},
    {{130, 180, 430, 195}, Centre},
    {{313, 195, 600, 210}, Left},
    {{378, 86, 600, 111}, BottomLeft},
    {{388, 50, 600, 77}, BottomLeft},
    {{378, 0, 600, 30}, BottomLeft},
}};
constexpr std::array<LabelPlace, 10> kWirelessLabels{{
    {{200, 24, 318, 98}, MiddleLeft, true},
    {{0, -10, 173, 10}, BottomRight},
    {{173, -25, 310, -5}, BottomLeft},
    {.align = BottomRight},  // the pad switch shows its state itself
    {{0, 185, 200, 200}, Right},
    {{156, 170, 357, 185}, Centre},
    {{156, 200, 357, 215}, Centre},
    {{309, 185, 609, 200}, Left},
    {{180, -10, 340, 10}, BottomRight},
    {{340, -25, 540, -5}, BottomLeft},
}};
// Without buttons 2 and 8 the caption of button 9 comes down a row.
constexpr std::array<LabelPlace, 10> kArvel2Labels{{
    {{200, 24, 318, 98}, MiddleLeft, true},
    {{0, -10, 173, 10}, BottomRight},
    {.align = BottomLeft, .drawn = false},
    {.align = BottomRight},
    {{0, 185, 200, 200}, Right},
    {{156, 170, 357, 185}, Centre},
    {{156, 200, 357, 215}, Centre},
    {{309, 185, 609, 200}, Left},
    {.align = BottomRight, .drawn = false},
    {{340, -10, 540, 10}, BottomLeft},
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
