/*
 * A plain red, green and blue colour, one byte each, compared member by member.
 */
#pragma once

#include <cstdint>

namespace cvk {

struct Rgb {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    bool operator==(const Rgb&) const = default;
};

}  // namespace cvk
