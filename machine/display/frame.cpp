#include "frame.h"

#include "cp437.h"
#include "palette.h"

namespace machine::display {

TermFrame make_frame(const Video& video) {
    TermFrame frame;
    for (std::size_t i = 0; i < frame.cells.size(); ++i) {
        const Cell& c = video.cells[i];
        frame.cells[i] = {cp437_to_utf8(c.character), foreground(c.attribute), background(c.attribute), blinks(c.attribute)};
    }
    frame.cursor_x = video.cursor_x;
    frame.cursor_y = video.cursor_y;
    frame.cursor = video.cursor_shape;
    return frame;
}

std::string_view visible_glyph(const TermCell& cell, bool blink_visible) {
    return cell.blink && !blink_visible ? std::string_view(" ") : cell.glyph;
}

}  // namespace machine::display
