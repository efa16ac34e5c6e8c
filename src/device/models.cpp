/*
 * Answers every per-model question from one table of records, found by code through a linear
 * search of the installed table: the built-in records, or a test's table while a
 * ModelTableOverride lives. Codes with no record fall back by range to the no-device record or to
 * one of two default records. The predicates combine a record with the DeviceState, each rule
 * holding only in the state its Applies value names, and an open receiver overrides the model's
 * set-up, picture and layout. An override restores the table it replaced, so nested overrides must
 * end in reverse order.
 */
#include "device/models.h"

#include <algorithm>

#include "device/device_state.h"

namespace cvk {

namespace {

using enum ReportFamily;
using enum Applies;

// One bit per button number for buttonsOffPicture; buttons 2 and 8 give 0x4 | 0x100 = 0x104.
constexpr uint16_t buttonBit(int n) { return static_cast<uint16_t>(1u << n); }

// Shared by the receiver alone, the Cindel and the Brill: 90 leading block bytes are exchanged
// rather than the default 32.
constexpr ModelSetup kWirelessSetup{"cindel.pdf", 90, kPictureWireless, true};
constexpr ModelSetup kDorrinSetup{"dorrin.pdf", 64, kPictureDorrin, true};

// Each record states only what differs from the ModelInfo defaults; knownModels reports them in
// this order, and modelInfo returns the first record whose code matches.
constexpr std::array<ModelInfo, 10> kModels = {{
    {.code = kModelNone, .picture = &kNoDevicePicture},
    // Only the receiver: the block is the copy a Cindel or Brill stored over
    // the cable, with their nine buttons.
    {.code = kModelReceiverOnly,
     .layout = kNineButtons,
     .wireless = true,
     .picture = &kWirelessPicture,
     .setup = kWirelessSetup,
     .setupApplies = Attached},
    {.code = kModelArvelOld,
     .factory = FactoryKind::Other,
     .versionText = VersionText::TwoDigits,
     .probe = Probe::LegacyFeature,
     .releaseFrom = 0x205,
     .releaseTo = 0x2FE},
    {.code = kModelArvel,
     .factory = FactoryKind::Arvel,
     .probe = Probe::MouseCollection,
     .releaseFrom = 0x300,
     .setup = {"Arveld.pdf", 32, kPictureArvel, true}},
    {.code = kModelEssom,
     .name = "Corvane Essom",
     .buttonsOffPicture = buttonBit(3),
     .padEdgeFunctions = false,
     .catalogue = Catalogue::Essom,
     .factory = FactoryKind::Other,
     .probe = Probe::MouseCollection,
     .releaseFrom = 1,
     .picture = &kEssomPicture,
     .setup = {"Essom.pdf", 32, kPictureEssom, false},
     .setupApplies = SingleDevice,
     .documentBeforeReceiver = true},
    {.code = kModelDorrinReceiver,
     .name = "Corvane Dorrin",
     .family = Command,
     .layout = kNineButtons,
     .receiverFor = kModelDorrin,
     .wakeUp = true,
     .catalogue = Catalogue::Dorrin,
     .factory = FactoryKind::Dorrin,
     .probe = Probe::MouseCollection,
     .picture = &kDorrinPicture,
     .setup = kDorrinSetup,
     .setupApplies = SingleDevice},
    {.code = kModelDorrin,
     .name = "Corvane Dorrin",
     .family = Command,
     .layout = kNineButtons,
     .pairsWithReceiver = true,
     .catalogue = Catalogue::Dorrin,
     .factory = FactoryKind::Dorrin,
     .probe = Probe::MouseCollection,
     .picture = &kDorrinPicture,
     .setup = kDorrinSetup,
     .setupApplies = SingleDevice},
    {.code = kModelCindel,
     .name = "Corvane Cindel",
     .family = Command,
     .layout = kNineButtons,
     .textAreas = true,
     .wireless = true,
     .pairsWithReceiver = true,
     .snippetBytes = true,
     .catalogue = Catalogue::Cindel,
     .factory = FactoryKind::Cindel,
     .probe = Probe::MouseCollection,
     .picture = &kWirelessPicture,
     .setup = kWirelessSetup,
     .setupApplies = Attached},
    {.code = kModelBrill,
     .name = "Corvane Brill",
     .family = Command,
     .layout = kNineButtons,
     .textAreas = true,
     .pairsWithReceiver = true,
     .snippetBytes = true,
     .catalogue = Catalogue::Cindel,
     .factory = FactoryKind::Dorrin,
     .probe = Probe::MouseCollection,
     .picture = &kBrillPicture,
     .setup = kWirelessSetup},
    {.code = kModelArvel2,
     .name = "Corvane Arvel 2.0",
     .family = Command,
     .layout = kNineButtons,
     .buttonsOffPicture = buttonBit(2) | buttonBit(8),
     .offPictureApplies = Attached,
     .snippetBytes = true,
     .factory = FactoryKind::Arvel2,
     .probe = Probe::MouseCollection,
     .picture = &kArvel2Picture,
     .ownPictureBesideReceiver = true,
     .setup = {"Arveld.pdf", 90, kPictureArvel2, true},
     .setupApplies = Attached},
}};
static_assert(kModels.front().code == kModelNone, "unknown codes below 2 take the first record");

// Unknown codes (the records keep code kModelNone): below 2 like no device,
// up to 6 the register family with the other models' factory bytes, from 7
// on the command family as well.
constexpr ModelInfo kUnknownRegister{.factory = FactoryKind::Other};
// The fallback for codes from 7 on borrows the Dorrin's picture and set-up, the set-up only while
// exactly one device is counted.
constexpr ModelInfo kUnknownCommand{.family = Command,
                                    .layout = kNineButtons,
                                    .snippetBytes = true,
                                    .factory = FactoryKind::Other,
                                    .picture = &kDorrinPicture,
                                    .setup = kDorrinSetup,
                                    .setupApplies = SingleDevice};

// SingleDevice tests the count alone, unlike DeviceState::singleDevice, so a receiver with no
// counted device does not satisfy it. A value outside the three cases gives false.
bool holds(Applies when, const DeviceState& s)
{
    switch (when) {
    case Always: return true;
    case Attached: return s.attached();
    case SingleDevice: return s.deviceCount == 1;
    }
    return false;
}

// The built-in records, or a test's table while a ModelTableOverride lives.
std::span<const ModelInfo> installedModels = kModels;

}  // namespace

std::span<const ModelInfo> knownModels() { return installedModels; }

// Keeps the span that was installed when the override began, so the destructor puts back that
// table, not necessarily the built-in one.
ModelTableOverride::ModelTableOverride(std::span<const ModelInfo> table) : previous_(installedModels)
{
    installedModels = table;
}

ModelTableOverride::~ModelTableOverride() { installedModels = previous_; }

// Example: code 3 has no record and lies from 2 to 6, so it gets kUnknownRegister; code 12 gets
// kUnknownCommand; code -5 gets the built-in no-device record even while a test's table is
// installed.
const ModelInfo& modelInfo(int modelCode)
{
    const auto it = std::find_if(installedModels.begin(), installedModels.end(),
                                 [&](const ModelInfo& m) { return m.code == modelCode; });
    if (it != installedModels.end())
        return *it;
    if (modelCode < 2)
        return kModels.front();
    return modelCode <= kModelEssom ? kUnknownRegister : kUnknownCommand;
}

std::string displayName(int modelCode) { return std::string(modelInfo(modelCode).name); }

bool hasTextAreas(int modelCode) { return modelInfo(modelCode).textAreas; }

bool needsWakeUp(int modelCode) { return modelInfo(modelCode).wakeUp; }

bool hasSnippetBytes(int modelCode) { return modelInfo(modelCode).snippetBytes; }

ButtonLayout buttonLayout(int modelCode) { return modelInfo(modelCode).layout; }

int buttonCount(int modelCode) { return buttonLayout(modelCode).buttons; }

int keyLowPosition(int modelCode, int button) { return buttonLayout(modelCode).keyLow(button); }

int keyHighPosition(int modelCode, int button) { return buttonLayout(modelCode).keyHigh(button); }

Catalogue catalogueFor(int modelCode, bool receiverOpen)
{
    return receiverOpen ? Catalogue::Cindel : modelInfo(modelCode).catalogue;
}

ButtonLayout pictureLayout(int modelCode, bool receiverOpen)
{
    return buttonLayout(receiverOpen ? kModelReceiverOnly : modelCode);
}

// Button 0 is the pad and the last button is included, so the range is 0..buttons of the picture
// layout. For the Arvel 2.0, button 2 is off its picture while attached() holds; with a count of 0
// and no receiver the mask does not apply and the button counts as shown.
bool buttonOnPicture(const DeviceState& device, int button)
{
    const int last = pictureLayout(device.modelCode, device.receiverPresent()).buttons;
    if (button < 0 || button > last)
        return false;
    const ModelInfo& m = modelInfo(device.modelCode);
    return (m.buttonsOffPicture & (1u << button)) == 0 || !holds(m.offPictureApplies, device);
}

// Example: a single Essom with the receiver open keeps Essom.pdf and 32 bytes but gets
// kPictureWireless; a single Dorrin with the receiver open gets cindel.pdf, 90 and
// kPictureWireless. When the model's rule does not hold, the no-device set-up is the starting
// point instead.
ModelSetup modelSetupFor(const DeviceState& device)
{
    const ModelInfo& m = modelInfo(device.modelCode);
    const bool own = holds(m.setupApplies, device);
    ModelSetup setup = own ? m.setup : modelInfo(kModelNone).setup;
    if (device.receiverPresent()) {
        const ModelSetup& receiver = modelInfo(kModelReceiverOnly).setup;
        setup.pictureId = receiver.pictureId;
        if (!(own && m.documentBeforeReceiver)) {
            setup.helpDocument = receiver.helpDocument;
            setup.exchangedLength = receiver.exchangedLength;
        }
    }
    return setup;
}

// The Arvel 2.0 is the only record that keeps its own picture here; every other model takes the
// receiver's drawing once wirelessFamily() holds.
const PictureInfo& modelPicture(const DeviceState& device)
{
    const ModelInfo& m = modelInfo(device.modelCode);
    if (device.wirelessFamily() && !m.ownPictureBesideReceiver)
        return *modelInfo(kModelReceiverOnly).picture;
    return *m.picture;
}

// singleDevice() fails before the first scan without a receiver (count -1), for several devices,
// and for any count of 100 or more, since those carry the +1000 of a device whose firmware is too
// new.
const PictureInfo& shownPicture(const DeviceState& device)
{
    if (!device.singleDevice() || device.modelCode == kModelNone)
        return *modelInfo(kModelNone).picture;
    return modelPicture(device);
}

// Codes without a record reach the FactoryKind overload through their fallback: Other from 2 on,
// None below 2.
std::array<uint8_t, 256> factoryBlock(int modelCode, uint32_t firmwareVersion)
{
    return factoryBlock(modelInfo(modelCode).factory, firmwareVersion);
}

}  // namespace cvk
