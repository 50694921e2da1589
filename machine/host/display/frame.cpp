#include "host/display/frame.h"

#include "host/display/cp437.h"
#include "host/display/palette.h"

namespace machine::display {

TermFrame make_frame(const Video& video) {
    TermFrame frame;
    for (std::size_t i = 0; i < frame.cells.size(); ++i) {
        const Cell& c = video.cells[i];
        frame.cells[i] = {cp437_to_utf8(c.character), foreground(c.attribute), background(c.attribute),
                          blinks(c.attribute), ascii_stand_in(c.character)};
    }
    frame.cursor_x = video.cursor_x;
    frame.cursor_y = video.cursor_y;
    frame.cursor = video.cursor_shape;
    return frame;
}

std::string_view visible_glyph(const TermCell& cell, bool blink_visible, bool ascii) {
    if (cell.blink && !blink_visible) return " ";
    // In ASCII the view points into the cell itself, so the cell must outlive it.
    return ascii ? std::string_view(&cell.ascii, 1) : cell.glyph;
}

char ascii_stand_in(std::uint8_t code) {
    if (code >= 0x20 && code < 0x7F) return static_cast<char>(code);
    // CD, C4 and BA lie inside the range tested further down and would become '+' if they were not
    // picked out first.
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
