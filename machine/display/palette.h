// SPDX-License-Identifier: MIT
// The 16 text colours of a VGA and how an attribute byte splits into them.
#pragma once

#include <array>
#include <cstdint>

#include "hw/video.h"

namespace machine::display {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// Index is the text colour number: 0 black, 1 blue, ... 15 white.
inline constexpr std::array<Rgb, 16> kVgaPalette = {{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

// Bit 7 is blink (the VGA's power-on mode), so the background has 8 colours.
inline constexpr std::uint8_t foreground(std::uint8_t attribute) { return attribute & 0x0F; }
inline constexpr std::uint8_t background(std::uint8_t attribute) { return (attribute >> 4) & 0x07; }
inline constexpr bool blinks(std::uint8_t attribute) { return (attribute & 0x80) != 0; }

// How one cell's attribute shows: ink 0-15 and paper 0-7 as colour numbers.
struct CellLook {
    std::uint8_t ink = 7;
    std::uint8_t paper = 0;
    bool blink = false;
    bool underline = false;
};

// A colour adapter shows the attribute's colours. A monochrome one knows
// only its looks, drawn here as a VGA draws mode 7: invisible (background
// and foreground 0), reverse (background 7, foreground 0: black on light
// grey), underline (foreground 1), else normal; bit 3 makes the text bright.
inline constexpr CellLook look_of(std::uint8_t attribute, Adapter adapter) {
    if (adapter == Adapter::colour) return {foreground(attribute), background(attribute), blinks(attribute), false};
    const std::uint8_t ink = (attribute & 0x08) != 0 ? 15 : 7;
    switch (attribute & 0x77) {
    case 0x00:
        return {0, 0, blinks(attribute), false};
    case 0x70:
        return {0, 7, blinks(attribute), false};
    default:
        return {ink, 0, blinks(attribute), (attribute & 0x07) == 1};
    }
}

// Without colour (NO_COLOR): what the colours told apart kept by marks, so
// that Pass (green) and Fail (red) still differ at a glance: red text and
// light paper in reverse, green and bright text bold.
struct PlainMarks {
    bool bold = false;
    bool reverse = false;
};
inline constexpr PlainMarks plain_marks(const CellLook& look) {
    const std::uint8_t hue = look.ink & 0x07;
    return {look.ink >= 8 || hue == 2, look.paper == 7 || hue == 4};
}

// The look in greys, drawn as a monochrome display draws its looks: light
// grey on black, bold white on black, reverse black on light grey. A cell
// whose text is its paper's colour stays blank.
inline constexpr CellLook without_colour(const CellLook& look) {
    const PlainMarks marks = plain_marks(look);
    if (look.ink == look.paper) return {0, 0, look.blink, look.underline};
    if (marks.reverse) return {0, 7, look.blink, look.underline};
    return {static_cast<std::uint8_t>(marks.bold ? 15 : 7), 0, look.blink, look.underline};
}

// NO_COLOR set and not empty (no-color.org): draw without colour.
bool colour_refused();

}  // namespace machine::display
