/*
 * Drives the configuration window for the pad. It reads the device's block into config_, keeps the
 * controls, title and tray tip in step with the device state, writes edits back through transfer_,
 * and loads and saves the stored profiles. handleCommand is the one entry for menu and tray
 * commands: tray commands return early, a choice from a button's menu goes to functionCommand, and
 * the rest go to read, write, close and profile actions. blockSource_ records which device the
 * block was read from, and writeRefusal lets a write through only while that same device is the
 * single one connected. While quietErrors_ is set, error messages are collected there instead of
 * being shown.
 */
#include "app/main_controller.h"

#include <algorithm>
#include <fmt/format.h>
#include <utility>

#include "config/pointer_settings.h"
#include "config/thresholds.h"
#include "device/live_edits.h"
#include "device/model_views.h"
#include "device/models.h"
#include "device/protocol.h"
#include "device/reports.h"
#include "keys/strokes.h"
#include "profiles/device_copy.h"
#include "texts/text_ids.h"
#include "texts/texts.h"

namespace cvk {

namespace {

// Used as the tray tip after a failed read, and as the refusal text when the block was never read
// from the connected device.
std::string readFailedText() { return text(kTxtReadFailed) + " " + text(kTxtReadFailedRemedy); }

}  // namespace

CMainController::CMainController(const MainPorts& ports)
    : link_(ports.bus, ports.clock, ports.view),
      transfer_(link_, ports.view, window_.transferMark),
      wireless_(link_),
      notices_(ports.store, ports.notices),
      view_(ports.view),
      store_(ports.store),
      system_(ports.system),
      layout_(ports.layout)
{
    // Read once here, so the window shows the system's wheel setting before any write changes it.
    window_.wheelLines = system_.wheelScrollLines();
}

void CMainController::start()
{
    // The read runs before the scan.
    configurationRead();
    deviceScan(link_);
}

void CMainController::scanDevices() { deviceScan(link_); }

void CMainController::handleCommand(int command)
{
    // The tray's own commands return before the button-menu check, so they never clear or use a
    // pending button choice.
    if (command == kCmdTrayExit) {
        closeAsking();
        return;
    }
    if (command == kCmdTrayOpen) {
        view_.showWindow();
        return;
    }
    if (command == kCmdTrayNotices) {
        setNoticesEnabled(!noticesEnabled());
        return;
    }
    // The settings switch and the pass-through commands fall through to the checks below. Neither
    // matches a case of the final switch there.
    if (command == kCmdSettingsSwitch) {
        window_.settingsViewOpen = !window_.settingsViewOpen;
        view_.repaint();
    } else if (command >= kCmdPassThroughFirst && command <= kCmdPassThroughLast) {
        passThroughCommand(link_, command);
    } else if (command >= kCmdTrayProfileFirst && command < kCmdTrayProfileFirst + kTrayProfileLimit) {
        // A tray profile choice returns here; the Apply it posts comes back later as its own
        // command.
        selectProfileByMenu(command - kCmdTrayProfileFirst);
        return;
    }
    // A button's menu may have left its button current; the window's own
    // commands (Cancel, OK, the close box) are never taken for its choice.
    if (config_.currentButton >= 0 && !isWindowCommand(command)) {
        // A pending button choice with no device is dropped with a warning instead of being
        // written into the block.
        if (link_.state.noDevice()) {
            view_.messageBox("", text(kTxtConnectCable), MessageStyle::Warning);
            config_.currentButton = -1;
            return;
        }
        // functionCommand returns false only for commands it does not know. Those go on to the
        // switch below.
        if (functionCommand(command))
            return;
    }
    switch (command) {
    case kCmdRefresh:
    case kCmdRead: configurationRead(); break;
    case kCmdApply: {
        // std::exchange reads and clears the flag in one step. Only the Apply that
        // selectProfileByMenu posted gives the "profile applied" notice, and only when the write
        // succeeds.
        const bool fromTray = std::exchange(trayApply_, false);
        if (writeSequence() && fromTray && profiles_.active())
            notices_.profileApplied(profiles_.active()->name);
        break;
    }
    case kCmdOk: okCommand(); break;
    case kCmdCancel: closeAsking(); break;
    case kCmdRestoreDefaults: restoreDefaultsCommand(); break;
    case kCmdNewProfile: newProfile(); break;
    case kCmdRenameProfile: renameProfile(); break;
    case kCmdDeleteProfile: deleteProfile(); break;
    default: break;
    }
}

std::vector<TrayMenuItem> CMainController::trayMenu() const
{
    std::vector<TrayMenuItem> items = profiles_.trayMenu();
    // When no Exit entry exists, find_if returns end and the notices option is appended last.
    const auto exit = std::find_if(items.begin(), items.end(),
                                   [](const TrayMenuItem& item) { return item.command == kCmdTrayExit; });
    items.insert(exit, TrayMenuItem{kCmdTrayNotices, text(kTxtNoticesOption), noticesEnabled(), false});
    return items;
}

bool CMainController::setNoticesEnabled(bool on)
{
    // On a failed store the error is reported and the view is not told of a change.
    if (!notices_.setEnabled(on)) {
        reportUnsaved(store_.lastError());
        return false;
    }
    view_.profilesChanged();
    return true;
}

bool CMainController::isWindowCommand(int command)
{
    switch (command) {
    case kCmdOk:
    case kCmdCancel:
    case kCmdApply:
    case kCmdRefresh:
    case kCmdRead:
    case kCmdRestoreDefaults:
    case kCmdNewProfile:
    case kCmdRenameProfile:
    case kCmdDeleteProfile:
    case kCmdSettingsSwitch: return true;
    default: return false;
    }
}

// Editing needs exactly one device and a block that was read without failure.
bool CMainController::editable() const { return link_.state.singleDevice() && !window_.readFailed; }

bool CMainController::closeMustAsk() const
{
    // When a write would be refused, the edits cannot reach the pad anyway, so closing does not
    // ask.
    return writeRefusal() == WriteRefusal::None && unsavedChanges();
}

void CMainController::closeAsking()
{
    if (closeMustAsk()) {
        const ProfileHandle active = profiles_.active();
        const std::string question =
            active ? textWith(kTxtCloseQuestionProfile, active->name) : text(kTxtCloseQuestion);
        // A view that knows no such question answers as for a message: the
        // edits go, as they always went.
        switch (view_.messageBox("CV Keys", question, MessageStyle::ApplyDiscardCancel)) {
        case MessageAnswer::Apply:
        case MessageAnswer::Yes:
            // A failed write has said why and keeps the window and the edits.
            okCommand();
            return;
        case MessageAnswer::Cancel: return;
        default: break;
        }
    }
    cancel();
}

void CMainController::closeWindow()
{
    window_.closed = true;
    view_.closeWindow();
}

void CMainController::controlsChanged() { view_.controlsChanged(window_.controls); }

void CMainController::enableProfileEdits()
{
    // Delete and Rename act on the active profile, so they need both an active profile and an
    // editable block.
    const bool active = profiles_.active() != nullptr && editable();
    window_.controls.deleteProfile.enabled = active;
    window_.controls.renameProfile.enabled = active;
    controlsChanged();
}

void CMainController::setTitle(const std::string& text)
{
    window_.title = text;
    view_.setTitle(text);
}

void CMainController::setTrayTip(const std::string& text)
{
    window_.trayTip = text;
    view_.setTrayTip(text);
}

void CMainController::modelSetup()
{
    // The exchanged length and the profile row depend on the model found in the device state.
    const ModelSetup setup = modelSetupFor(link_.state);
    config_.exchangedLength = setup.exchangedLength;
    WindowControls& c = window_.controls;
    for (ControlState* row : {&c.profileBox, &c.profileLabel, &c.profileSelector, &c.newProfile,
                              &c.renameProfile, &c.deleteProfile})
        row->shown = setup.profileRow;
    controlsChanged();
    window_.helpDocument = std::string(setup.helpDocument);
    window_.pictureId = setup.pictureId;

    // Reloads the profiles for the model and firmware now in the state. A model change therefore
    // shows that model's list.
    loadProfiles();
    // A resolution mode the desktop width changed (register family only)
    // goes to the device at once.
    if (matchProfile() && writeRefusal() == WriteRefusal::None && !link_.state.commandFamily())
        view_.postCommand(kCmdApply);
    view_.repaint();
}

void CMainController::updateStatusTexts()
{
    DeviceState& s = link_.state;
    // The branches are tested in order, so a present receiver wins over any device count.
    // deviceCount above 100 gives the newer-program tip; from 2 to 100 gives the several-devices
    // tip.
    if (s.receiverPresent()) {
        // Each of the four receiver id bytes is shown as two lowercase hex digits.
        s.hardwareVersionText = fmt::format("Wireless {:02x}:{:02x}:{:02x}:{:02x}", s.receiverId[0],
                                            s.receiverId[1], s.receiverId[2], s.receiverId[3]);
        setTrayTip(text(kTxtNoDevice, "Corvane Wireless Dongle."));
        // The device beside the receiver names the window as it does alone.
        if (s.deviceCount == 1)
            setTitle(s.windowTitle);
    } else if (s.deviceCount <= 0) {
        setTitle("Corvane!");
        setTrayTip(text(kTxtNoDevice));
        s.hardwareVersionText.clear();
    } else if (s.deviceCount > 100) {
        setTitle("Corvane!");
        setTrayTip(text(kTxtNeedsNewerProgram));
        s.hardwareVersionText.clear();
    } else if (s.deviceCount > 1) {
        setTitle("Corvane!");
        setTrayTip(text(kTxtSeveralDevices));
        s.hardwareVersionText.clear();
    } else {
        setTitle(s.windowTitle);
    }
    // A failed read overrides whatever tip was chosen above.
    if (window_.readFailed)
        setTrayTip(readFailedText());
}

void CMainController::askSwappedButtons()
{
    const bool blockSwapped = (config_.block[kPosPadFlags] & kPadSwappedButtons) != 0;
    // Nothing is asked when the block's swapped bit already agrees with the system's button
    // setting.
    if (blockSwapped == system_.buttonsSwapped())
        return;
    if (view_.messageBox(text(kTxtSwapButtons), text(kTxtSwapQuestion), MessageStyle::YesNoQuestion) !=
        MessageAnswer::Yes)
        return;
    // Only the bit is flipped here. The posted Apply writes it through the normal write path, with
    // its refusal checks.
    config_.block[kPosPadFlags] ^= kPadSwappedButtons;
    window_.controls.apply.enabled = true;
    controlsChanged();
    view_.postCommand(kCmdApply);
}

void CMainController::enableControls()
{
    const DeviceState& s = link_.state;
    // A read that ended early leaves a block that is not the device's: it
    // must not be edited or written back.
    // Two pads leave no way to tell which one an edit is for.
    const bool usable = editable();
    const bool writable = writeRefusal() == WriteRefusal::None;
    WindowControls& c = window_.controls;
    for (ControlState& setting : c.pointerSettings)
        setting.enabled = usable;
    for (ControlState* edit : {&c.profileSelector, &c.newProfile, &c.help, &c.restoreDefaults})
        edit->enabled = usable;
    // Delete and Rename act on the active profile: none, nothing to act on.
    c.deleteProfile.enabled = usable && profiles_.active() != nullptr;
    c.renameProfile.enabled = usable && profiles_.active() != nullptr;
    c.apply.enabled = usable && writable;
    c.ok.enabled = writable;
    // The wireless picture depends only on the model's setup and needs some device state. It does
    // not depend on whether the block is editable.
    window_.wirelessPicture = !s.noDevice() && modelSetupFor(s).pictureId == kPictureWireless;
    c.settingsSwitch.enabled = usable;
    // The settings switch is always hidden here, though it follows the editable state.
    c.settingsSwitch.shown = false;
    controlsChanged();
}

// ------------------------------------------------------------ configuration read

void CMainController::takeReadOutcome(const ReadOutcome& outcome)
{
    // The serial text and the hardware key both come from the same four id bytes. The key is what
    // device copies are stored under.
    if (outcome.deviceId) {
        const std::array<uint8_t, 4>& id = *outcome.deviceId;
        window_.serialText = fmt::format("S/N: {:02x}:{:02x}:{:02x}:{:02x}", id[0], id[1], id[2], id[3]);
        window_.hardwareKey = hardwareKey(id);
    }
    if (outcome.signatureRead && layout_)
        rebuildSignatureText(config_, *layout_);
    // A device copy is stored only when none exists yet for this key. Later reads do not overwrite
    // it; a verified write does, in runWriteSequence.
    if (outcome.textAreasDone && !window_.hardwareKey.empty() && !hasDeviceCopy(store_, window_.hardwareKey))
        saveDeviceCopy(store_, window_.hardwareKey, config_);
    if (outcome.firmwareText)
        window_.firmwareText = *outcome.firmwareText;
}

void CMainController::configurationRead()
{
    DeviceState& s = link_.state;
    // Whatever the block held stops counting as the device's the moment a
    // read starts: it is cleared below, and a write that arrives in the
    // middle (from a wake-up loop's pump) must not send it.
    blockSource_.reset();
    // So does what the last read learnt of its device: the window and About
    // show, and the per-device copy is stored under, only what this read
    // gets from the device it reads now.
    forgetIdentity();
    // Called before the read and again after it. The state it depends on can change in between:
    // the receiver-only case below sets modelCode itself.
    modelSetup();
    window_.fadeLevel = 1;
    // The running mark is set only for the command family, and it is cleared to -1 after the read.
    if (s.commandFamily())
        window_.transferMark = kTransferMarkRunning;
    view_.repaint();
    wireless_.forgetBattery();
    view_.showWindow();
    window_.readFailed = false;

    if (!s.singleDevice()) {
        view_.setTrayIcon(kIconNoDevice);
    } else {
        view_.setTrayIcon(kIconNormal);
        view_.setControlText(kCtlDevicePath, s.devicePath);
        // The block is cleared, so whatever the read does not fill stays zero instead of keeping
        // the last device's bytes.
        config_.block.fill(0);

        // deviceCount 0 with singleDevice true is the receiver alone. The model is the
        // receiver-only one only while a stored copy exists for the receiver's id; otherwise it is
        // none.
        if (s.deviceCount == 0) {
            // Only the receiver: show the copy stored when the device was last
            // seen on the cable.
            window_.hardwareKey = hardwareKey(s.receiverId);
            s.modelCode = kModelReceiverOnly;
            s.firmwareVersion = 0x1001;
            if (!loadDeviceCopy(store_, window_.hardwareKey, config_).any())
                s.modelCode = kModelNone;
        }

        const ReadOutcome outcome = transfer_.read(config_);
        if (outcome.end == TransferEnd::Interrupted) {
            // Unless the interruption was itself a read that completed, the
            // block is cleared, not the device's.
            if (!blockSource_) {
                window_.readFailed = true;
                updateStatusTexts();
                enableControls();
            }
            return;
        }
        takeReadOutcome(outcome);
        window_.readFailed = outcome.end == TransferEnd::Failed;

        // The reference is what unsaved changes are judged against. Setting it right after the
        // read makes the fresh block count as unchanged.
        config_.reference = config_.block;
        // Only a complete read from one device with a known model makes the block writable. A
        // failed read leaves blockSource_ empty, so writeRefusal answers NotRead.
        if (!window_.readFailed && s.deviceCount == 1 && s.modelCode > 0)
            blockSource_ = BlockSource{s.modelCode, s.devicePath};
        window_.controls.deleteProfile.enabled = false;
        window_.controls.renameProfile.enabled = false;
        controlsChanged();
        setTrayTip("");
        // A matched profile or a changed resolution mode is written by a posted Apply, and only
        // when a write would be accepted.
        if (matchProfile() && writeRefusal() == WriteRefusal::None)
            view_.postCommand(kCmdApply);
    }

    updateStatusTexts();
    window_.transferMark = -1;
    modelSetup();
    // Without a single device the device state is the news, not a profile
    // the leftover block happens to match.
    if (!s.singleDevice())
        updateStatusTexts();
    view_.repaint();
    // The swapped-buttons question needs a readable block from one command-family device.
    if (s.commandFamily() && s.singleDevice() && !window_.readFailed)
        askSwappedButtons();
    enableControls();
}

// ------------------------------------------------------------ write

WriteRefusal CMainController::writeRefusal() const
{
    const DeviceState& s = link_.state;
    // Checked in this order: 150 devices gives TooNew, 3 gives SeveralDevices, and 0 gives
    // ReceiverOnly when a receiver is present or the receiver-only model is set.
    if (s.deviceCount >= 100)
        return WriteRefusal::TooNew;
    if (s.deviceCount > 1)
        return WriteRefusal::SeveralDevices;
    if (s.deviceCount <= 0)
        return s.modelCode == kModelReceiverOnly || s.receiverPresent() ? WriteRefusal::ReceiverOnly
                                                                        : WriteRefusal::NoDevice;
    // A block read from another model or another device path is refused, even when exactly one
    // device is connected now.
    if (!blockSource_ || blockSource_->modelCode != s.modelCode || blockSource_->devicePath != s.devicePath)
        return WriteRefusal::NotRead;
    return WriteRefusal::None;
}

WriteResult CMainController::runWriteSequence()
{
    // The refusal is reported here, so callers only see Refused.
    if (const WriteRefusal why = writeRefusal(); why != WriteRefusal::None) {
        refuseWrite(why);
        return WriteResult::Refused;
    }
    view_.setTaskbarProgress(TaskbarProgress::Indeterminate);
    const WriteOutcome outcome = transfer_.write(config_, hiddenNumber_);
    switch (outcome.result) {
    case WriteResult::Failed: errorEnding(); break;
    case WriteResult::Verified:
    case WriteResult::SentUnconfirmed:
        // A copy is saved only when the write returned a verified device id. A failed save is
        // reported but does not change the write's result.
        if (outcome.verifiedDeviceId &&
            !saveDeviceCopy(store_, hardwareKey(*outcome.verifiedDeviceId), config_))
            reportUnsaved(store_.lastError());
        commonEnd();
        break;
    case WriteResult::Refused:
    case WriteResult::Interrupted: break;
    }
    return outcome.result;
}

WriteResult CMainController::okCommand()
{
    // A failed write keeps the window and its edits: the error message has
    // told the user, and closing would throw the changes away.
    const WriteResult result = runWriteSequence();
    // Only a write that reached the device closes the window.
    if (reachedDevice(result))
        closeWindow();
    return result;
}

void CMainController::commonEnd()
{
    const int lines = wantedWheelLines();
    system_.setWheelScrollLines(lines);
    window_.wheelLines = lines;
    // After a successful write, the written block becomes the reference, so closing no longer asks
    // about unsaved changes.
    config_.reference = config_.block;
    saveProfiles();
    window_.fadeLevel = 50;
    view_.setTaskbarProgress(TaskbarProgress::None);
    view_.messageBeep();
    view_.flash();
}

void CMainController::errorEnding()
{
    showError(text(kTxtSaveErrorCaption), text(kTxtSaveFailed));
    notices_.writeFailed(text(kTxtSaveFailed), window_.hiddenInTray);
    // busy is cleared here, since a failed write does not run commonEnd.
    link_.state.busy = false;
    view_.setTaskbarProgress(TaskbarProgress::None);
}

void CMainController::refuseWrite(WriteRefusal why)
{
    std::string message;
    switch (why) {
    case WriteRefusal::NoDevice: message = text(kTxtNoDevice); break;
    case WriteRefusal::SeveralDevices: message = text(kTxtSeveralDevices); break;
    case WriteRefusal::TooNew: message = text(kTxtNeedsNewerProgram); break;
    case WriteRefusal::ReceiverOnly: message = text(kTxtReceiverOnlyWrite); break;
    // A write that passed every other check but was never read gets the read-failed text, because
    // a fresh read is what it needs.
    case WriteRefusal::NotRead:
    case WriteRefusal::None: message = readFailedText(); break;
    }
    showError(text(kTxtSaveErrorCaption), message);
    notices_.writeFailed(message, window_.hiddenInTray);
}

void CMainController::cancel()
{
    const DeviceState& s = link_.state;
    // Older register-family firmware gets the legacy cancel byte. Newer devices get only the
    // cursor speed set back to the reference, and only when it differs. selectionChanged sends the
    // cursor speed to the device as soon as a profile is chosen.
    if (!s.commandFamily() && s.firmwareVersion < kSingleReportFirmwareBelow) {
        legacySetByte(link_, kCommandPosition, kLegacyCancel);
    } else if (s.deviceCount == 1 && config_.block[kPosCursorSpeed] != config_.reference[kPosCursorSpeed] &&
               (s.commandFamily() || s.firmwareVersion >= kPointerSettingsFirmware)) {
        cursorSpeedCommand(link_, config_.reference[kPosCursorSpeed]);
    }
    closeWindow();
}

void CMainController::restoreDefaultsCommand()
{
    // restoreDefaults returns false when nothing was restored, and the window is then left
    // untouched.
    if (!restoreDefaults(link_, config_, system_))
        return;
    window_.fadeLevel = 10;
    view_.repaint();
}

// ------------------------------------------------------------ editing

std::optional<std::vector<MenuItem>> CMainController::openButtonMenu(int button, bool ctrlHeld)
{
    // A block that is not the device's has nothing to edit.
    if (window_.readFailed)
        return std::nullopt;
    const std::optional<MenuContext> context = menuFor(link_.state, config_, button, ctrlHeld);
    if (!context)
        return std::nullopt;
    // Marks the button so that the next command handleCommand receives is taken as this menu's
    // choice.
    config_.currentButton = button;
    return buildMenu(*context);
}

void CMainController::dropKnob(int row, int x) { cvk::dropKnob(link_, config_, row, x); }

bool CMainController::sliderKey(int row, SliderKey key)
{
    // keyDropX gives no position when the key does not move the knob, and then nothing changes.
    const std::optional<int> x = keyDropX(row, config_, key, link_.state.commandFamily());
    if (!x)
        return false;
    cvk::dropKnob(link_, config_, row, *x);
    return true;
}

bool CMainController::sensitivitySpot(bool increase)
{
    return cvk::sensitivitySpot(link_, config_, increase);
}

void CMainController::toggleBrillSwitch() { cvk::toggleBrillSwitch(link_, config_); }

// ------------------------------------------------------------ profiles

int CMainController::desktopWidthPx() { return desktopWidth(system_.monitors()); }

void CMainController::loadProfiles()
{
    const DeviceState& s = link_.state;
    // The desktop width goes in with the model and firmware, since profiles are loaded for the
    // current screen.
    profiles_.load(store_, s.modelCode, s.firmwareVersion, desktopWidthPx(), config_);
    rebuildMenu(false);
}

bool CMainController::saveProfiles()
{
    const DeviceState& s = link_.state;
    const CProfileSession::SaveResult result =
        profiles_.save(store_, s.modelCode, s.firmwareVersion, desktopWidthPx(), config_);
    // A save that had to reload the list refreshes the profile controls and the view before any
    // error is reported.
    if (result.reloaded) {
        enableProfileEdits();
        view_.profilesChanged();
    }
    if (result.error.empty())
        return true;
    reportUnsaved(result.error);
    return false;
}

void CMainController::reportUnsaved(const std::string& why)
{
    // An empty reason is replaced by the unknown-reason text, so the message always names a cause.
    showError(text(kTxtSaveErrorCaption),
              textWith(kTxtSettingsNotSaved, why.empty() ? text(kTxtUnknownReason) : why));
}

void CMainController::showError(const std::string& caption, const std::string& message)
{
    // When quietErrors_ holds a string, messages are joined with "; ": a refusal followed by a
    // save error gives "A; B".
    if (!quietErrors_) {
        view_.messageBox(caption, message, MessageStyle::Error);
        return;
    }
    if (!quietErrors_->empty())
        *quietErrors_ += "; ";
    *quietErrors_ += message;
}

void CMainController::settingsChangedElsewhere()
{
    // Nothing is reloaded unless the store reports a refresh or the session sees a change since
    // its last load.
    if (!store_.refresh() && !profiles_.storeChangedSince(store_))
        return;
    const DeviceState& s = link_.state;
    profiles_.reloadKeepingEdits(store_, s.modelCode, s.firmwareVersion, desktopWidthPx(), config_);
    enableProfileEdits();
    view_.profilesChanged();
}

void CMainController::rebuildMenu(bool keepSelector)
{
    profiles_.rebuildMenu(keepSelector);
    enableProfileEdits();
    view_.profilesChanged();
}

void CMainController::selectLine(int line)
{
    profiles_.setCurrentLine(line);
    selectionChanged();
}

void CMainController::selectionChanged()
{
    const DeviceState& s = link_.state;
    if (CProfileClass* profile = profiles_.activateCurrentLine()) {
        // The profile's configuration is copied over the start of the block. Block bytes past its
        // length keep their values.
        std::copy(profile->configuration.begin(), profile->configuration.end(), config_.block.begin());
        if (s.commandFamily()) {
            // The command family gets the new cursor speed sent at once. The saved signature is
            // split into 256 stroke usages followed by 256 modifiers.
            cursorSpeedCommand(link_, config_.block[kPosCursorSpeed]);
            if (hasTextAreas(s.modelCode))
                config_.textPending = config_.signatureText != profile->signatureText;
            config_.signatureText = profile->signatureText;
            std::copy_n(profile->signature.begin(), 256, config_.strokeUsages.begin());
            std::copy_n(profile->signature.begin() + 256, 256, config_.strokeModifiers.begin());
        } else if (s.firmwareVersion >= kPointerSettingsFirmware) {
            // Register-family firmware from the pointer-settings version on gets only the low four
            // bits of the cursor speed byte.
            cursorSpeedCommand(link_, config_.block[kPosCursorSpeed] & 0x0F);
        }
    } else {
        // This tip stands only when no profile is active afterwards; otherwise the active
        // profile's tip below replaces it.
        setTrayTip(text(kTxtNoActiveProfile));
    }
    profiles_.updateTrayChecks();
    if (const ProfileHandle active = profiles_.active())
        setTrayTip(activeProfileTip(active->name));
    enableProfileEdits();
    window_.fadeLevel = 10;
    view_.profilesChanged();
    view_.repaint();
}

void CMainController::newProfile()
{
    const std::optional<std::string> name = view_.askProfileName("");
    // A cancelled dialog or an empty name adds nothing.
    if (!name || name->empty())
        return;
    profiles_.add(*name, config_);
    rebuildMenu(true);
    selectionChanged();
}

void CMainController::renameProfile()
{
    if (!profiles_.active())
        return;
    const std::optional<std::string> name = view_.askProfileName(profiles_.active()->name);
    if (!name || name->empty())
        return;
    if (!profiles_.renameActive(*name))
        return;
    rebuildMenu(false);
    // The new name is selected by the line it starts, after the menu is rebuilt with it.
    selectLine(profiles_.lineStartingWith(*name));
}

void CMainController::deleteProfile()
{
    if (!profiles_.active() || profiles_.currentLine() < 0)
        return;
    if (view_.messageBox("CV Keys", textWith(kTxtDeleteNamedProfile, profiles_.active()->name),
                         MessageStyle::YesNoDefaultNo) != MessageAnswer::Yes)
        return;
    profiles_.eraseActive();
    // When the save fails, the list is reloaded from the store, so the deleted profile shows again
    // as it was stored.
    if (!saveProfiles()) {
        // The profile is still stored: it comes back as it was.
        const DeviceState& s = link_.state;
        profiles_.reloadKeepingEdits(store_, s.modelCode, s.firmwareVersion, desktopWidthPx(), config_,
                                     false);
    }
    rebuildMenu(false);
    selectionChanged();
}

std::string CMainController::exportProfileFile() const
{
    ProfileFile file;
    file.listF = usesProfileListF(link_.state.modelCode);
    file.profiles.assign(profiles_.list().begin(), profiles_.list().end());
    return writeProfileFile(file);
}

ProfileTransfer CMainController::importProfileFile(std::string_view text, bool replace)
{
    ProfileTransfer result;
    ProfileFileProblem problem;
    const std::optional<ProfileFile> file = readProfileFile(text, &problem);
    if (!file) {
        result.problem = TransferProblem::BadInput;
        result.message = problem.message();
        return result;
    }
    // windowList holds when the file's list kind (F or classic) is the one this model uses. Only
    // then is the window's list checked, saved and reloaded.
    const bool windowList = file->listF == usesProfileListF(link_.state.modelCode);
    if (windowList) {
        // Refused before anything is saved, against the names the window shows.
        for (const CProfileClass& p : file->profiles) {
            const auto& list = profiles_.list();
            // Without replace, one clashing name refuses the whole file before anything is
            // written.
            if (!replace && std::any_of(list.begin(), list.end(),
                                        [&](const CProfileClass& q) { return q.name == p.name; })) {
                result.problem = TransferProblem::NameClash;
                result.message = fmt::format("the {} list has a profile '{}' already",
                                             file->listF ? "F" : "classic", p.name);
                return result;
            }
        }
        // The window's profiles are saved first, so the import works on the store as the window
        // shows it.
        if (!saveProfiles()) {
            result.problem = TransferProblem::NotStored;
            result.message = "the settings could not be saved: " + store_.lastError();
            return result;
        }
    }
    result = importProfiles(store_, text, replace);
    if (result.ok && windowList)
        loadProfiles();
    return result;
}

void CMainController::selectProfileByMenu(int n)
{
    // A position with no profile in the list does nothing, not even the Apply.
    if (!profileAt(profiles_.list(), n))
        return;
    if (const int line = profiles_.lineOfListPosition(n); line >= 0)
        selectLine(line);
    // The flag tells the Apply this posts to give a notice when the profile is written.
    trayApply_ = true;
    view_.postCommand(kCmdApply);
}

namespace {

bool equalIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    // Only ASCII A to Z are folded to lower case; other bytes must match exactly.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

WindowReply CMainController::applyProfileRequest(const std::string& name, bool quiet)
{
    const std::vector<SelectorLine>& lines = profiles_.selector();
    int line = -1;
    // An exact match wins first. When none exists, a case-insensitive match must be unique: with
    // "Web" and "WEB" listed, "web" gives -2, but "Web" finds its line.
    for (size_t i = 0; i < lines.size() && line < 0; ++i)
        if (lines[i].name == name)
            line = static_cast<int>(i);
    if (line < 0) {
        // "office" for "Office", but never a guess between "Web" and "WEB".
        for (size_t i = 0; i < lines.size(); ++i) {
            if (!equalIgnoringAsciiCase(lines[i].name, name))
                continue;
            if (line >= 0) {
                line = -2;
                break;
            }
            line = static_cast<int>(i);
        }
    }
    const auto fail = [&](int code, const std::string& message) {
        if (!quiet)
            view_.messageBox(text(kTxtSaveErrorCaption), message, MessageStyle::Error);
        return WindowReply{code, message};
    };
    if (line == -2)
        return fail(kReplyBadInput,
                    fmt::format("more than one profile is called \"{}\" when case is ignored; "
                                "give the name exactly",
                                name));
    // A selector line with no profile behind it is refused like an unknown name.
    if (line < 0 || !lines[static_cast<size_t>(line)].profile)
        return fail(kReplyBadInput, fmt::format("there is no profile \"{}\"", name));
    // Refused before the selection, so a pad that cannot take it keeps the
    // window as it was.
    if (const WriteRefusal why = writeRefusal(); why != WriteRefusal::None) {
        // The refusal's message is collected instead of shown, so it can be returned as the reply
        // text.
        quietErrors_.emplace();
        refuseWrite(why);
        std::string message = std::move(*quietErrors_);
        quietErrors_.reset();
        // The no-device reply covers every refusal where no single pad is there to take the
        // profile. TooNew and NotRead give the refused reply.
        const bool noDevice = why == WriteRefusal::NoDevice || why == WriteRefusal::SeveralDevices ||
                              why == WriteRefusal::ReceiverOnly;
        return fail(noDevice ? kReplyNoDevice : kReplyRefused, message);
    }
    const std::string chosen = lines[static_cast<size_t>(line)].name;
    // In quiet mode, errors raised by the selection and the write are collected for the reply
    // instead of shown.
    if (quiet)
        quietErrors_.emplace();
    selectLine(line);
    const WriteResult result = runWriteSequence();
    const std::string errors = quietErrors_.value_or(std::string());
    quietErrors_.reset();
    switch (result) {
    case WriteResult::Verified:
        if (!errors.empty())
            return {kReplyDone,
                    fmt::format("profile \"{}\" written to the pad and verified, but {}", chosen, errors)};
        return {kReplyDone, fmt::format("profile \"{}\" written to the pad and verified", chosen)};
    // Errors collected during an unconfirmed send are not added to this reply.
    case WriteResult::SentUnconfirmed:
        return {kReplyDone,
                fmt::format("profile \"{}\" sent to the pad (this pad does not confirm writes)", chosen)};
    case WriteResult::Failed: return {kReplyWriteFailed, errors.empty() ? text(kTxtSaveFailed) : errors};
    case WriteResult::Interrupted:
        return {kReplyWriteFailed, "the write was interrupted by a change of the pad or another command"};
    case WriteResult::Refused: break;
    }
    // Refused is reached when the write itself refused after the check above passed.
    return {kReplyRefused, errors.empty() ? std::string("nothing was written") : errors};
}

bool CMainController::selectProfileByName(const std::string& name)
{
    const int line = profiles_.lineNamed(name);
    if (line < 0)
        return false;
    selectLine(line);
    return true;
}

// Returns true only when it rewrote the resolution mode. A matched profile alone is selected but
// returns false.
bool CMainController::matchProfile()
{
    const DeviceState& s = link_.state;
    if (const int line = profiles_.lineMatching(config_, hasTextAreas(s.modelCode)); line >= 0)
        selectLine(line);
    // Before the pointer settings the plain resolution modes follow the
    // desktop width. Old firmware takes the change at once, so not on the
    // cleared block a failed read left: it does not say which mode the
    // device has.
    if (s.deviceCount == 1 && !window_.readFailed && s.firmwareVersion < kPointerSettingsFirmware &&
        !s.commandFamily() && config_.block[kPosResolutionMode] < 3) {
        // The wanted mode comes from the total desktop width across the monitors.
        const uint8_t wanted = resolutionModeForWidth(desktopWidthPx());
        if (config_.block[kPosResolutionMode] != wanted) {
            setByte(link_, config_, kPosResolutionMode, wanted);
            return true;
        }
    }
    // A snippet stroke area equal to a preset's strokes brings back that preset's text. The first
    // matching preset wins.
    if (hasSnippetBytes(s.modelCode)) {
        for (const SnippetPreset& preset : kSnippetPresets) {
            if (std::equal(preset.strokes.begin(), preset.strokes.end(),
                           config_.block.begin() + kPosSnippetStrokes)) {
                config_.snippetText.fill(0);
                // Here the loop may fill every char16_t of the buffer; it stops only at the preset
                // text's end.
                for (size_t i = 0; preset.text[i] && i < config_.snippetText.size(); ++i)
                    config_.snippetText[i] =
                        static_cast<char16_t>(static_cast<unsigned char>(preset.text[i]));
                break;
            }
        }
    }
    return false;
}

}  // namespace cvk
