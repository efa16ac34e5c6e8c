#pragma once
// A seven-button model the program does not ship, made of records alone:
// the model's, its picture's (tests/gui/pictures/septa.svg) and the
// simulator's. While a MadeUpModel lives the program knows it as it knows
// its own; nothing outside the records tells it apart.

#include <array>
#include <vector>

#include "device/models.h"
#include "sim/sim.h"

namespace cvk::test {

inline constexpr int kModelSepta = 0x20;

// Seven buttons whose key words sit where the nine-button models keep theirs.
inline constexpr ButtonLayout kSevenButtons{7, 31, 47, 0, {128, 0, 0}};

// The pad between two columns of two keys, three keys along the front.
inline constexpr std::array<LabelPlace, 8> kSeptaLabels{{
    {{236, 24, 384, 106}, LabelAlign::MiddleLeft, true},
    {{0, 28, 152, 48}, LabelAlign::BottomRight},
    {{0, 76, 152, 96}, LabelAlign::BottomRight},
    {{0, 180, 250, 195}, LabelAlign::Right},
    {{200, 195, 420, 210}, LabelAlign::Centre},
    {{370, 180, 720, 195}, LabelAlign::Left},
    {{478, 76, 720, 96}, LabelAlign::BottomLeft},
    {{478, 28, 720, 48}, LabelAlign::BottomLeft},
}};
// Its hit colours are the first eight of the nine-button pictures'.
inline const PictureInfo kSeptaPicture{
    .name = "septa", .labels = kSeptaLabels, .hitColours = kDorrinPicture.hitColours.first(8)};

inline constexpr ModelInfo kSeptaModel{.code = kModelSepta,
                                       .name = "Corvane Septa",
                                       .family = ReportFamily::Command,
                                       .layout = kSevenButtons,
                                       .catalogue = Catalogue::Dorrin,
                                       .factory = FactoryKind::Dorrin,
                                       .probe = Probe::MouseCollection,
                                       .picture = &kSeptaPicture,
                                       .setup = {"dorrin.pdf", 64, kPictureDorrin, true},
                                       .setupApplies = Applies::SingleDevice};

inline constexpr sim::SimModel kSeptaSim{"septa", kModelSepta, 0x1205, FactoryKind::Dorrin};

class MadeUpModel {
public:
    MadeUpModel() : models_(with(knownModels(), kSeptaModel)), sims_(with(sim::simModels(), kSeptaSim)) {}

private:
    template <typename T>
    static std::vector<T> with(std::span<const T> table, const T& extra)
    {
        std::vector<T> rows(table.begin(), table.end());
        rows.push_back(extra);
        return rows;
    }

    std::vector<ModelInfo> models_;
    std::vector<sim::SimModel> sims_;
    ModelTableOverride modelTable_{models_};
    sim::SimModelTableOverride simTable_{sims_};
};

}  // namespace cvk::test
