#pragma once
// Which of the window's controls are enabled and which shown. The core works
// it out; the window applies it whole and cvkeys-cli prints it.

#include <array>
#include <optional>
#include <utility>

namespace cvk {

// Control ids: cvkeys-cli's `show state` lines name the controls by them.
enum ControlId : int {
    kCtlOk = 1,
    kCtlSettingsSwitch = 3,
    kCtlDevicePath = 1009,
    kCtlApply = 1010,
    kCtlAboutLink = 1023,
    kCtlLanguageLink = 1024,
    kCtlProfileBox = 1033,
    kCtlProfileLabel = 1034,
    kCtlProfileSelector = 1029,
    kCtlNewProfile = 1030,
    kCtlDeleteProfile = 1031,
    kCtlRenameProfile = 1032,
    kCtlHelp = 57670,
    kCtlRestoreDefaults = 57671,
    // 2000..2006: the pointer-setting controls, each only where it exists.
    kCtlPointerSettingFirst = 2000,
};

inline constexpr int kPointerSettingControls = 7;

// Unset until the core decides: till then the control keeps the look the
// window first gave it, and cvkeys-cli does not list it.
struct ControlState {
    std::optional<bool> enabled;
    std::optional<bool> shown;
    bool operator==(const ControlState&) const = default;
};

struct WindowControls {
    ControlState ok;
    ControlState settingsSwitch;
    ControlState apply;
    ControlState profileBox;
    ControlState profileLabel;
    ControlState profileSelector;
    ControlState newProfile;
    ControlState deleteProfile;
    ControlState renameProfile;
    std::array<ControlState, kPointerSettingControls> pointerSettings;
    ControlState help;
    ControlState restoreDefaults;

    bool operator==(const WindowControls&) const = default;

    // Every control with its id, in the order of the ids.
    std::array<std::pair<int, const ControlState*>, 18> byId() const
    {
        return {{{kCtlOk, &ok},
                 {kCtlSettingsSwitch, &settingsSwitch},
                 {kCtlApply, &apply},
                 {kCtlProfileSelector, &profileSelector},
                 {kCtlNewProfile, &newProfile},
                 {kCtlDeleteProfile, &deleteProfile},
                 {kCtlRenameProfile, &renameProfile},
                 {kCtlProfileBox, &profileBox},
                 {kCtlProfileLabel, &profileLabel},
                 {kCtlPointerSettingFirst, &pointerSettings[0]},
                 {kCtlPointerSettingFirst + 1, &pointerSettings[1]},
                 {kCtlPointerSettingFirst + 2, &pointerSettings[2]},
                 {kCtlPointerSettingFirst + 3, &pointerSettings[3]},
                 {kCtlPointerSettingFirst + 4, &pointerSettings[4]},
                 {kCtlPointerSettingFirst + 5, &pointerSettings[5]},
                 {kCtlPointerSettingFirst + 6, &pointerSettings[6]},
                 {kCtlHelp, &help},
                 {kCtlRestoreDefaults, &restoreDefaults}}};
    }
};

}  // namespace cvk
