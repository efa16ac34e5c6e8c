/*
 * Converts UTF-16 text to bytes and back, low byte first in each unit, so the bytes of one unit
 * are always adjacent.
 */
#include "config/text_bytes.h"

#include <algorithm>

namespace cvk {

std::vector<uint8_t> utf16Bytes(const char16_t* text, size_t units)
{
    std::vector<uint8_t> bytes(2 * units);
    for (size_t i = 0; i < units; ++i) {
        bytes[2 * i] = static_cast<uint8_t>(text[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<uint8_t>(text[i] >> 8);
    }
    return bytes;
}

// At most 2 × units bytes are taken, and the count taken is returned; for example 5 bytes into 4
// units fill two whole units and the low half of the third, returning 5.
size_t copyUtf16Bytes(const std::vector<uint8_t>& bytes, char16_t* text, size_t units)
{
    const size_t count = std::min(bytes.size(), 2 * units);
    const size_t pairs = count / 2;
    for (size_t k = 0; k < pairs; ++k)
        text[k] = static_cast<char16_t>(bytes[2 * k] | (bytes[2 * k + 1] << 8));
    // An odd last byte replaces only the low half of its unit.
    if (count % 2)
        text[pairs] = static_cast<char16_t>((text[pairs] & 0xFF00) | bytes[count - 1]);
    return count;
}

}  // namespace cvk
