#pragma once
// The main window's logic without the window: it owns the device link, the
// configuration model, the profiles and the window's state, runs the flows
// that touch the window, the device and the block together, and talks to the
// window only through the view port. Front ends send commands and read the
// state through the const accessors; they never write it.

#include <optional>
#include <string>
#include <vector>

#include "app/device_change.h"
#include "app/notices.h"
#include "app/view_port.h"
#include "app/window_state.h"
#include "config/catalogue.h"
#include "config/config_model.h"
#include "config/pointer_settings.h"
#include "device/config_transfer.h"
#include "device/device_link.h"
#include "device/wireless_status.h"
#include "platform/settings_store.h"
#include "platform/system_settings.h"
#include "platform/window_channel.h"
#include "profiles/profile_file.h"
#include "profiles/profile_session.h"

namespace cvk {

enum Command : int {
    kCmdOk = 1,
    kCmdCancel = 2,
    kCmdSettingsSwitch = 3,  // the hidden check box of the settings view
    kCmdApply = 1010,
    // kCmdRefresh = 1011 lives with the device link
    kCmdRead = 1016,
    kCmdPassThroughFirst = 1000,  // 1000..1003 go to the device's mouse collection
    kCmdPassThroughLast = 1003,
    kCmdRestoreDefaults = 57671,
    kCmdNewProfile = 1030,
    kCmdDeleteProfile = 1031,
    kCmdRenameProfile = 1032,
    // The notification-area menu's commands (kCmdTrayOpen, ...) live with
    // the profile session that builds the menu.
};

class IKeyboardLayout;

// Why the working block may not go to the device now.
enum class WriteRefusal {
    None,
    NoDevice,
    SeveralDevices,
    TooNew,        // only a device that needs a newer program
    ReceiverOnly,  // the block is the stored copy; the device itself is not on the cable
    NotRead,       // the block did not come from a completed read of the device attached now
};

struct MainPorts {
    IHidBus& bus;
    IClock& clock;
    IViewPort& view;
    ISettingsStore& store;
    ISystemSettings& system;
    // Turns signature text into key strokes and back; without it the
    // signature cannot be edited.
    IKeyboardLayout* layout = nullptr;
    // The desktop's notification service; none: nothing is told.
    INoticeSink* notices = nullptr;
};

class CMainController {
public:
    explicit CMainController(const MainPorts& ports);

    // ---------------------------------------------------------- state
    const DeviceState& device() const { return link_.state; }
    const ConfigModel& config() const { return config_; }
    const WindowState& window() const { return window_; }
    const CProfileSession& profiles() const { return profiles_; }
    const CWirelessStatus& wireless() const { return wireless_; }
    const CDeviceChangeTimer& deviceChangeTimer() const { return deviceChangeTimer_; }
    // The notification-area menu: the profile session's with the
    // notification option before Exit.
    std::vector<TrayMenuItem> trayMenu() const;
    bool noticesEnabled() const { return notices_.enabled(); }
    // False (and a message) when the store could not be written.
    bool setNoticesEnabled(bool on);
    // The window went behind the notification-area icon or came back.
    void setWindowHidden(bool hidden) { window_.hiddenInTray = hidden; }
    // True while there is something Apply would write.
    bool unsavedChanges() const;
    // The block may be edited: one device (or the receiver's stored copy)
    // whose read completed.
    bool editable() const;
    // Closing would lose edits that could be written: Cancel, the close box
    // and Exit ask first.
    bool closeMustAsk() const;
    // The window's own commands, never a choice of a button's menu.
    static bool isWindowCommand(int command);
    // The one rule for Apply, OK and every automatic write: the working
    // block must stem from a completed read of the device attached now (or
    // from edits, a profile or Restore Defaults applied to such a block).
    WriteRefusal writeRefusal() const;

    // ---------------------------------------------------------- commands
    // What the window does when it opens: configuration read, then scan.
    void start();
    // The window's command handler (buttons, menus, posted commands).
    void handleCommand(int command);
    void configurationRead();
    // Rescans the bus now (what `cvkeys-cli list` shows).
    void scanDevices();
    WriteResult runWriteSequence();
    // OK: the write, then the window closes if the block reached the device.
    WriteResult okCommand();
    // True when the block reached the device (verified, or sent to a legacy
    // device that cannot confirm).
    bool writeSequence() { return reachedDevice(runWriteSequence()); }

    // The function menu a click on `button` opens (Ctrl held or not), or
    // nullopt when it opens none; the button becomes the current one, whose
    // function the next function command sets.
    std::optional<std::vector<MenuItem>> openButtonMenu(int button, bool ctrlHeld);
    // The menu closed without a choice: no button is the current one.
    void closeButtonMenu() { config_.currentButton = -1; }
    // A function command from the open button's menu. False when the
    // command is not one.
    bool functionCommand(int command);
    // At least one Click/Select must remain: asks and refuses otherwise.
    bool clickSelectAllowed(uint8_t code, int n);

    // The user chose line `line` of the profile selector.
    void selectLine(int line);
    // Selects the selector line showing `name` (exact, else first prefix
    // ignoring case) and runs the selection change; false when none.
    bool selectProfileByName(const std::string& name);
    // The n-th profile of the notification-area menu, then Apply.
    void selectProfileByMenu(int n);
    // A profile chosen from outside the window (a later start's --profile,
    // bound to a desktop shortcut): selected as the notification-area menu
    // selects it and written at once; the reply says how that went (codes
    // of WindowReplyCode). The name must match exactly, else ignoring case
    // when only one profile matches so. When the profile cannot be written
    // nothing changes. With `quiet` the failure is only in the reply; else
    // the window also shows it as it shows its other errors.
    WindowReply applyProfileRequest(const std::string& name, bool quiet);
    void newProfile();
    void renameProfile();
    void deleteProfile();
    // The profile file of the list the window shows, as it holds it now.
    std::string exportProfileFile() const;
    // A profile file into its list: the window's list is saved first (as
    // Delete Profile saves it) and read again afterwards; a file of the
    // other list goes straight into the settings. Any problem changes nothing.
    ProfileTransfer importProfileFile(std::string_view text, bool replace);

    // The settings file changed on disk (another program saved): the
    // profile list is read again, keeping the window's unsaved edits.
    void settingsChangedElsewhere();

    // Pointer settings: a slider knob dropped at x, a sensitivity spot, the
    // Brill pad switch. False from sensitivitySpot when the device has none.
    void dropKnob(int row, int x);
    // A key on a slider row: the knob dropped where the key moves it (see
    // keyDropX). False when it stays.
    bool sliderKey(int row, SliderKey key);
    bool sensitivitySpot(bool increase);
    void toggleBrillSwitch();
    // Written to device addresses 16/17 of the models with text areas when
    // 1..5999.
    void setHiddenNumber(int number) { hiddenNumber_ = number; }

    // Timer 2 (100 ms): the picture's fade and the Apply, OK and Restore
    // Defaults buttons.
    void updateFadeAndButtons();
    // Timer 5 (100 ms): the wireless status on the picture.
    void pollWirelessStatus();
    // A device arrived or left: arms the scan timer (timer 1).
    void deviceChanged(bool arrival);
    // Forgets the identity texts of the last read (serial, hardware key,
    // firmware text), so that the next device's read does not inherit them;
    // every configuration read starts with it.
    void forgetIdentity()
    {
        window_.serialText.clear();
        window_.hardwareKey.clear();
        window_.firmwareText.clear();
    }
    // Timer 1: runs the scan when the device-change timer is due.
    void pollDeviceChange();
    // Whether the scan pairs a pad it finds beside a receiver (the window
    // does); set before start() to keep the first scan from pairing too.
    void setPairOnPlug(bool on) { link_.pairOnPlug = on; }
    // Gives the attached pad the receiver's id now; true when it was sent.
    bool pairWithReceiver() { return pairing(link_); }

private:
    // Tests reach the state the flows would otherwise need many steps for.
    friend struct ControllerProbe;

    // The device whose completed read the working block stems from.
    struct BlockSource {
        int modelCode = 0;
        std::string devicePath;
    };

    // window_.controls changed: the view takes them whole.
    void controlsChanged();
    // Delete and Rename act on the active profile.
    void enableProfileEdits();
    void setTitle(const std::string& text);
    void setTrayTip(const std::string& text);
    void commonTail(uint8_t code, int n);
    bool confirmUnique(uint8_t code, int n, const std::string& caption, const std::string& question);
    void modelSetup();
    void enableControls();
    void updateStatusTexts();
    void askSwappedButtons();
    void commonEnd();
    void errorEnding();
    void refuseWrite(WriteRefusal why);
    void restoreDefaultsCommand();
    // Cancel, the close box and Exit: asks about unapplied edits (Apply,
    // Discard or stay), then cancels.
    void closeAsking();
    void cancel();
    void closeWindow();
    void takeReadOutcome(const ReadOutcome& outcome);

    // The profile list is loaded at every model set-up, matched against the
    // block after a read and saved after a write.
    void loadProfiles();
    // Writes the profile list; on failure tells the user and returns false.
    bool saveProfiles();
    // Tells the user that the settings could not be saved, and why.
    void reportUnsaved(const std::string& why);
    // An error message box, or, while a quiet request runs, its text kept
    // for the reply.
    void showError(const std::string& caption, const std::string& message);
    void rebuildMenu(bool keepSelector);
    void selectionChanged();
    // Selects the first profile equal to the working block; true when a
    // byte had to change on the device (the caller then applies).
    bool matchProfile();
    int desktopWidthPx();
    // The wheel scroll lines a write sets for the block and the device.
    int wantedWheelLines() const;

    DeviceLink link_;
    ConfigModel config_;
    WindowState window_;
    CConfigTransfer transfer_;
    CWirelessStatus wireless_;
    CProfileSession profiles_;
    CDeviceChangeTimer deviceChangeTimer_;
    CNoticeRules notices_;
    // The pending Apply comes from the notification-area menu.
    bool trayApply_ = false;
    std::optional<BlockSource> blockSource_;
    int hiddenNumber_ = 0;
    // Engaged while a quiet request runs: the errors it met.
    std::optional<std::string> quietErrors_;
    IViewPort& view_;
    ISettingsStore& store_;
    ISystemSettings& system_;
    IKeyboardLayout* layout_;
};

}  // namespace cvk
