// The 16 text colours of a VGA and how an attribute byte splits into them.
#pragma once

#include <array>
#include <cstdint>

namespace machine::display {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// Index is the text colour number: 0 black, 1 blue, ... 15 white.
inline constexpr std::array<Rgb, 16> kVgaPalette = {{
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
}};

// Bit 7 is blink (the VGA's power-on mode), so the background has 8 colours.
inline constexpr std::uint8_t foreground(std::uint8_t attribute) { return attribute & 0x0F; }
inline constexpr std::uint8_t background(std::uint8_t attribute) { return (attribute >> 4) & 0x07; }
inline constexpr bool blinks(std::uint8_t attribute) { return (attribute & 0x80) != 0; }

}  // namespace machine::display
