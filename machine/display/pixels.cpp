// SPDX-License-Identifier: MIT
#include "display/pixels.h"

namespace machine::display {

// Draws a text screen as an RGB picture and reads single pixels back. Both functions rely on one
// layout, rows from the top without padding, so a pixel starts at (y * width + x) * 3. The
// coordinates are not checked and must lie inside the picture.
Rgb Image::at(int x, int y) const {
    const std::size_t i =
        (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
}

Image render_pixels(const ScreenView& screen, const Font& font, bool colour) {
    Image image;
    image.width = kColumns * font.width;
    image.height = kRows * font.height;
    // Filled with zeros, which is black, so a graphics mode can return at once.
    image.rgb.assign(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 3, 0);
    if (screen.graphics) return image;
    const int stretch = kColumns / screen.columns;
    const int underline_row = font.height - 2;
    for (int row = 0; row < kRows; ++row)
        for (int column = 0; column < screen.columns; ++column) {
            const Cell& cell = screen.at(column, row);
            const CellLook shown = look_of(cell.attribute, screen.adapter);
            const CellLook look = colour ? shown : without_colour(shown);
            const Rgb ink = kVgaPalette[look.ink];
            const Rgb paper = kVgaPalette[look.paper];
            for (int y = 0; y < font.height; ++y) {
                // Start of this pixel row within the cell. With an 8x16 font and 80 columns, row
                // 1, column 2, y 0 gives (16 * 640 + 16) * 3 = 30768.
                std::size_t i =
                    (static_cast<std::size_t>(row * font.height + y) * static_cast<std::size_t>(image.width) +
                     static_cast<std::size_t>(column * font.width * stretch)) *
                    3;
                for (int x = 0; x < font.width * stretch; ++x) {
                    // Dividing by stretch repeats each glyph pixel: in a 40-column mode x 0 and 1
                    // both read glyph column 0.
                    const bool on =
                        font.pixel(cell.character, x / stretch, y) || (look.underline && y == underline_row);
                    const Rgb& c = on ? ink : paper;
                    image.rgb[i++] = c.r;
                    image.rgb[i++] = c.g;
                    image.rgb[i++] = c.b;
                }
            }
        }
    return image;
}

}  // namespace machine::display
