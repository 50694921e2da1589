// SPDX-License-Identifier: MIT
// Video memory as a character terminal should show it: a pure function, so
// the terminal view only has to paint what it is given.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "hw/video.h"

namespace machine::display {

struct TermCell {
    std::string_view glyph;  // UTF-8, one column wide
    std::uint8_t fg = 7;     // text colour number 0-15
    std::uint8_t bg = 0;     // 0-7
    bool blink = false;
    char ascii = ' ';
    bool underline = false;  // a stand-in where the terminal cannot show the glyph
    friend bool operator==(const TermCell&, const TermCell&) = default;
};

struct TermFrame {
    std::array<TermCell, kColumns * kRows> cells{};
    int cursor_x = 0;  // from 0
    int cursor_y = 0;
    CursorShape cursor = CursorShape::normal;

    const TermCell& at(int x, int y) const { return cells[static_cast<std::size_t>(y * kColumns + x)]; }
};

// A 40-column mode takes two terminal columns a cell, its glyph and then a
// blank on its paper, as the wide characters of a monitor would fill the
// screen. A graphics mode shows blank.
TermFrame make_frame(const Video& video);

// The glyph as drawn in one blink phase: a blinking cell shows a blank while
// its characters are off. `ascii` picks the stand-ins.
std::string_view visible_glyph(const TermCell& cell, bool blink_visible, bool ascii = false);

// The nearest printable ASCII character to a CP437 code.
char ascii_stand_in(std::uint8_t code);

}  // namespace machine::display
