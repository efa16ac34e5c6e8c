/*
 * Drives device settings through three-byte feature reports (report id, register position, value)
 * and through the channel's request and reply exchange. setFeature3 writes every feature report
 * and turns a missing handle into failure. Devices whose state reports a command family take the
 * channel path, others the feature-report path. The signature functions move two 256-byte areas,
 * usages and modifiers, over an already open channel: one byte per write request, six bytes per
 * read reply.
 */
#include "device/reports.h"

#include <array>

#include "config/thresholds.h"
#include "device/protocol.h"

namespace cvk {

namespace {

void beepOnce(DeviceLink& link) { link.view.beep(0, 10); }

bool setFeature3(const HidDevicePtr& handle, RegisterReport id, uint8_t position, uint8_t value)
{
    if (!handle)
        return false;
    const std::array<uint8_t, 3> report{id, position, value};
    return handle->setFeature(report);
}

}  // namespace

void sendPreamble(DeviceLink& link)
{
    const DeviceState& s = link.state;
    // Firmware below 0x30B and command-family devices get no preamble; the three writes go out in
    // table order, with a pause after each one, including the last.
    if (s.firmwareVersion < 0x30B || s.commandFamily())
        return;
    // Position, value.
    static constexpr std::array<std::array<uint8_t, 2>, 3> kPreamble{{
        {0x00, 0x00},
        {0x20, 0x22},
        {0x21, 0xE0},
    }};
    for (const auto& r : kPreamble) {
        setFeature3(s.featureHandle, kRegisterReport, r[0], r[1]);
        link.clock.sleepMs(kPreamblePauseMs);
    }
}

bool legacySetByte(DeviceLink& link, uint8_t position, uint8_t value)
{
    if (link.state.firmwareVersion >= kSingleReportFirmwareBelow)
        return false;
    if (setFeature3(link.state.featureHandle, kLegacyReport, position, value))
        return true;
    beepOnce(link);
    return false;
}

void passThroughCommand(DeviceLink& link, int command)
{
    // Only 1000..1003 pass; they go out on the mouse handle as register values 0..3, so 1002
    // writes 2, and a failed write beeps.
    if (command < 1000 || command > 1003 || link.state.commandFamily())
        return;
    if (!setFeature3(link.state.mouseHandle, kRegisterReport, kCommandPosition,
                     static_cast<uint8_t>(command - 1000)))
        beepOnce(link);
}

void cursorSpeedCommand(DeviceLink& link, int speed, bool replaceTen)
{
    DeviceState& s = link.state;
    if (!s.commandFamily()) {
        sendPreamble(link);
        setFeature3(s.featureHandle, kRegisterReport, kCommandPosition, static_cast<uint8_t>(speed));
        return;
    }
    if (replaceTen && speed == 10)
        speed = 11;
    // With replaceTen set, speed 10 goes out as 11. The reply is read and dropped, a transfer
    // error ends the exchange without a report, and closeAll runs whether or not the channel
    // opened.
    CHidChannel channel = link.channel(static_cast<uint16_t>(s.modelCode));
    if (channel.isOpen()) {
        try {
            channel.sendWithRetry(cursorSpeedRequest(speed));
            Report8 reply{};
            channel.readReport(reply);
        } catch (const TransferError&) {}
    }
    channel.closeAll();
}

}  // namespace cvk

namespace cvk {

void signatureWrite(CHidChannel& channel, const std::array<uint8_t, 256>& usages,
                    const std::array<uint8_t, 256>& modifiers)
{
    for (const auto& [opcode, area] :
         {std::pair{kOpWriteUsageArea, &usages}, std::pair{kOpWriteModifierArea, &modifiers}}) {
        // Usages go first, then modifiers: 512 requests, each carrying the area's opcode, the
        // index and the byte at that index. Transfer errors are not caught here.
        for (int i = 0; i < 256; ++i)
            channel.sendWithRetry(areaWriteRequest(opcode, static_cast<uint8_t>(i), (*area)[i]));
    }
}

bool signatureRead(CHidChannel& channel, std::array<uint8_t, 256>& usages,
                   std::array<uint8_t, 256>& modifiers)
{
    // Both areas are cleared first, so a chunk whose reply fails stays zero while the function
    // still returns true; only an unanswered open request returns false.
    usages.fill(0);
    modifiers.fill(0);
    Report8 reply{};
    channel.sendWithRetry(areaReadRequest(kAreaOpen, kAreaOpenOffset));
    if (!channel.readReport(reply))
        return false;
    // Offsets 0, 6, ..., 252 make 43 pairs of requests, and each reply holds its six data bytes
    // from index 2.
    for (int offset = 0; offset < 256; offset += 6) {
        for (const auto& [part, area] :
             {std::pair{kAreaUsages, &usages}, std::pair{kAreaModifiers, &modifiers}}) {
            channel.sendWithRetry(areaReadRequest(part, static_cast<uint8_t>(offset)));
            if (!channel.readReport(reply))
                continue;
            // The last request covers 252..257; what lies beyond the area is dropped.
            for (int i = 0; i < 6 && offset + i < 256; ++i)
                (*area)[offset + i] = reply[2 + i];
        }
    }
    return true;
}

}  // namespace cvk
