// The request builders of device/protocol.h against the bytes the device
// has always been sent, as the transcripts write them.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>

#include "device/protocol.h"

namespace cvk {
namespace {

// Renders a report as upper-case two-digit hex bytes separated by single spaces, the form the
// expected strings use.
std::string hex(const Report8& r)
{
    std::string out;
    // A space goes before every byte except the first, which is detected by the output still being
    // empty.
    for (uint8_t b : r)
        out += fmt::format("{}{:02X}", out.empty() ? "" : " ", b);
    return out;
}

TEST(Protocol, BuildersGiveTheBytesOnTheWire)
{
    struct Case {
        const char* name;
        Report8 built;
        const char* bytes;
    };
    // Each expected string holds all 8 bytes of the report, trailing zeros included. A builder
    // that leaves stray bytes in the unused tail therefore fails.
    const Case cases[] = {
        {"write byte", writeByteRequest(0x79, 0xAB), "82 0E 1C 39 79 AB 00 00"},
        {"write byte, hidden number high", writeByteRequest(16, 0x12), "82 0E 1C 39 10 12 00 00"},
        {"read-4 of the first block address", read4Request(32), "08 00 00 00 00 00 00 00"},
        {"read-4 of the last block address", read4Request(120), "1E 00 00 00 00 00 00 00"},
        {"fetch wake-up", wakeRequest(kWakeFetch), "83 0E 1C 39 01 00 00 00"},
        {"store wake-up", wakeRequest(kWakeStore), "83 0E 1C 39 20 00 00 00"},
        {"cursor speed 11", cursorSpeedRequest(11), "83 0E 1C 39 F4 00 00 00"},
        {"cursor speed 5", cursorSpeedRequest(5), "83 0E 1C 39 FA 00 00 00"},
        {"identity", identityRequest(), "84 00 00 00 00 00 00 00"},
        {"pair", pairRequest({0x0A, 0x0B, 0x0C, 0x0D}), "84 70 0A 0B 0C 0D 00 00"},
        {"status", statusRequest(), "85 00 00 00 00 00 00 00"},
        {"usage area", areaWriteRequest(kOpWriteUsageArea, 0x00, 0x04), "94 0E 1C 39 00 04 00 00"},
        {"modifier area", areaWriteRequest(kOpWriteModifierArea, 0xFF, 0x02), "95 0E 1C 39 FF 02 00 00"},
        {"area read open", areaReadRequest(kAreaOpen, kAreaOpenOffset), "A0 0E 1C 39 00 3F 00 00"},
        {"usage area read", areaReadRequest(kAreaUsages, 0xFC), "A0 0E 1C 39 02 FC 00 00"},
        {"modifier area read", areaReadRequest(kAreaModifiers, 0x06), "A0 0E 1C 39 03 06 00 00"},
    };
    // Each mismatch carries its case name, so every failing builder is reported.
    for (const Case& c : cases)
        EXPECT_EQ(hex(c.built), c.bytes) << c.name;
}

}  // namespace
}  // namespace cvk
