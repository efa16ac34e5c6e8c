#pragma once
// The configuration reports, named once for the program and the simulated
// devices (sim/README.md tells what a device answers to each).
//
// Command family: 8-byte output reports on the vendor collection, byte 0 the
// opcode; the answer is one 8-byte input report. Register family: 3-byte
// feature reports (report id, position, value) on the mouse collection.
// Standard C++ only, so that the simulator can share it.

#include <array>
#include <cstdint>

namespace cvk {

using Report8 = std::array<uint8_t, 8>;

// ------------------------------------------------------------ command family

// Byte 0 of a request from kFirstOpcode on; below it byte 0 is a read-4
// (read4Request).
enum Opcode : uint8_t {
    kOpWriteByte = 0x82,          // signature, device address, value
    kOpWakeOrSpeed = 0x83,        // signature, a WakeParam or 255 - cursor speed
    kOpIdentity = 0x84,           // an IdentityCommand
    kOpStatus = 0x85,             // Dorrin receiver: link value, signal, battery
    kOpWriteUsageArea = 0x94,     // signature, index, usage; not answered
    kOpWriteModifierArea = 0x95,  // signature, index, modifier; not answered
    kOpReadArea = 0xA0,           // signature, an AreaSelector, offset
};
inline constexpr uint8_t kFirstOpcode = 0x80;

// Bytes 1..3 of the requests that reach the device's memory (not to be
// confused with the signature text the areas hold).
inline constexpr std::array<uint8_t, 3> kCommandSignature{0x0E, 0x1C, 0x39};

enum WakeParam : uint8_t {
    kWakeFetch = 0x01,  // before a configuration read
    kWakeStore = 0x20,  // after a configuration write
};
// Byte 1 of every wake-up request after a loop's first: the device ignores a
// repetition that still carries the signature.
inline constexpr uint8_t kWakeRepeated = 0x00;

enum IdentityCommand : uint8_t {
    kIdentityRead = 0x00,  // answered with the four id bytes
    kIdentityPair = 0x70,  // four id bytes follow; the device takes them
};

enum AreaSelector : uint8_t {
    kAreaOpen = 0x00,  // opens the read, at kAreaOpenOffset
    kAreaUsages = 0x02,
    kAreaModifiers = 0x03,
};
inline constexpr uint8_t kAreaOpenOffset = 0x3F;

// The opcode, the signature, then bytes 4 and 5.
constexpr Report8 signedRequest(Opcode opcode, uint8_t byte4, uint8_t byte5 = 0)
{
    return {opcode, kCommandSignature[0], kCommandSignature[1], kCommandSignature[2], byte4, byte5};
}

// Byte 0 of the request for the four bytes from device address `address`
// (a multiple of 4) on.
constexpr uint8_t read4Code(int address) { return static_cast<uint8_t>(address / 4); }
constexpr Report8 read4Request(int address) { return {read4Code(address)}; }

constexpr Report8 writeByteRequest(int address, uint8_t value)
{
    return signedRequest(kOpWriteByte, static_cast<uint8_t>(address), value);
}

constexpr Report8 wakeRequest(WakeParam param) { return signedRequest(kOpWakeOrSpeed, param); }

constexpr Report8 cursorSpeedRequest(int speed)
{
    return signedRequest(kOpWakeOrSpeed, static_cast<uint8_t>(255 - speed));
}

constexpr Report8 identityRequest() { return {kOpIdentity, kIdentityRead}; }

constexpr Report8 pairRequest(const std::array<uint8_t, 4>& id)
{
    return {kOpIdentity, kIdentityPair, id[0], id[1], id[2], id[3]};
}

constexpr Report8 statusRequest() { return {kOpStatus}; }

// `opcode` is kOpWriteUsageArea or kOpWriteModifierArea.
constexpr Report8 areaWriteRequest(Opcode opcode, uint8_t index, uint8_t value)
{
    return signedRequest(opcode, index, value);
}

constexpr Report8 areaReadRequest(AreaSelector area, uint8_t offset)
{
    return signedRequest(kOpReadArea, area, offset);
}

// ------------------------------------------------------------ register family

// Byte 0, the report id.
enum RegisterReport : uint8_t {
    kLegacyReport = 0x00,    // below firmware 0x300 a block byte is stored at once
    kRegisterReport = 0x01,  // block bytes only between kRegisterBeginBlock and kRegisterEndBlock
};

// A value sent to this position is a command, not a block byte. The register
// report's commands are these, the pass-through commands 0..3 and the cursor
// speeds 5..11.
inline constexpr uint8_t kCommandPosition = 0xFF;

enum RegisterCommand : uint8_t {
    kRegisterBeginBlock = 0xF8,
    kRegisterEndBlock = 0xFF,
};

enum LegacyCommand : uint8_t {
    kLegacyCancel = 0xFE,
    kLegacyApply = 0xFF,
};

// ------------------------------------------------------------ receiver

// Feature reports of the wireless receiver, eight bytes with the id.
inline constexpr uint8_t kReceiverStatusReport = 4;  // battery, signal, status bits, receiver id
inline constexpr uint8_t kReceiverAuxReport = 5;

}  // namespace cvk
