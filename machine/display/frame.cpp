// SPDX-License-Identifier: MIT
#include "display/frame.h"

#include "display/cp437.h"
#include "display/palette.h"

namespace machine::display {

TermFrame make_frame(const Video& video) {
    TermFrame frame;
    if (video.graphics) {
        frame.cursor = CursorShape::hidden;
        return frame;
    }
    const int width = kColumns / video.columns;
    for (int y = 0; y < kRows; ++y)
        for (int x = 0; x < video.columns; ++x) {
            const Cell& c = shown_cell(video, x, y);
            const CellLook look = look_of(c.attribute, adapter_of(video));
            TermCell cell{cp437_to_utf8(c.character),  look.ink,      look.paper, look.blink,
                          ascii_stand_in(c.character), look.underline};
            auto* at = &frame.cells[static_cast<std::size_t>(y * kColumns + x * width)];
            at[0] = cell;
            for (int i = 1; i < width; ++i) at[i] = {" ", look.ink, look.paper, false, ' ', false};
        }
    // The cursor counts PC columns and must be scaled like the cells: column 10 of a 40-column
    // mode lands on terminal column 20.
    frame.cursor_x = video.cursor_x * width;
    frame.cursor_y = video.cursor_y;
    frame.cursor = video.cursor_shape;
    return frame;
}

std::string_view visible_glyph(const TermCell& cell, bool blink_visible, bool ascii) {
    if (cell.blink && !blink_visible) return " ";
    // The ASCII view points into the cell itself, so it is valid only while that cell lives.
    return ascii ? std::string_view(&cell.ascii, 1) : cell.glyph;
}

char ascii_stand_in(std::uint8_t code) {
    if (code >= 0x20 && code < 0x7F) return static_cast<char>(code);
    switch (code) {
    case 0x00:
    case 0xFF:
        return ' ';
    case 0xCD:
        return '=';
    case 0xC4:
        return '-';
    case 0xB3:
    case 0xBA:
        return '|';
    case 0xB0:
    case 0xB1:
    case 0xB2:
    case 0xDB:
        return '#';
    }
    // The other box-drawing codes are corners and joints.
    if (code >= 0xB4 && code <= 0xDA) return '+';
    return '?';
}

}  // namespace machine::display
