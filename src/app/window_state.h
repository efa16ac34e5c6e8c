#pragma once
// The plain state the main window draws. The controller's flows set it; the
// window and cvkeys-cli only read it.

#include <string>

#include "app/window_controls.h"
#include "texts/text_ids.h"
#include "texts/texts.h"

namespace cvk {

struct WindowState {
    // kTransferMarkRunning while a whole-block transfer runs, else -1.
    int transferMark = -1;
    // The picture fades in from 0 to 100; a transfer fades it out.
    int fadeLevel = 0;
    WindowControls controls;
    bool applyEnabled() const { return controls.apply.enabled.value_or(false); }
    bool okEnabled() const { return controls.ok.enabled.value_or(true); }
    std::string title;
    std::string trayTip;
    // The last read ended early: the block is not the device's.
    bool readFailed = false;
    // The block holds edits Apply would write: the profile shows a mark and
    // closing asks first.
    bool modified = false;
    // The hidden check box 3 switching the settings panel.
    bool settingsViewOpen = false;
    // Device present and of the wireless family or a Brill.
    bool wirelessPicture = false;
    int pictureId = 0;
    std::string helpDocument;
    // The wheel scroll lines last set, read from the system at start.
    int wheelLines = 3;
    // The identity texts of the last read.
    std::string hardwareKey;
    std::string serialText;
    std::string firmwareText;
    bool closed = false;
    // Hidden behind the notification-area icon.
    bool hiddenInTray = false;
};

// The selector's line of the profile in use, marked while it has edits
// that are not on the device.
inline std::string profileLineText(const std::string& name, bool modified)
{
    return modified ? textWith(kTxtModifiedMark, name) : name;
}

}  // namespace cvk
