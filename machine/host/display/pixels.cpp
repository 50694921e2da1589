/*
 * Paints a text screen into an RGB image, three bytes a pixel and row by row from the top, with
 * glyphs from the font and colours from the VGA palette.
 */
#include "host/display/pixels.h"

namespace machine::display {

Rgb Image::at(int x, int y) const {
    // Both coordinates must lie inside the image. At a width of 640, pixel (2, 1) starts at byte
    // (640 + 2) * 3 = 1926.
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
}

Image render_pixels(const Screen& screen, const Font& font) {
    Image image;
    image.width = kColumns * font.width;
    image.height = kRows * font.height;
    image.rgb.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 3);
    for (int row = 0; row < kRows; ++row)
        for (int column = 0; column < kColumns; ++column) {
            const Cell& cell = cell_at(screen, column, row);
            const Rgb ink = kVgaPalette[foreground(cell.attribute)];
            const Rgb paper = kVgaPalette[background(cell.attribute)];
            for (int y = 0; y < font.height; ++y) {
                // The next row of the same glyph lies a whole image width further on, so the
                // offset is worked out afresh.
                std::size_t i = (static_cast<std::size_t>(row * font.height + y) * static_cast<std::size_t>(image.width) +
                                 static_cast<std::size_t>(column * font.width)) * 3;
                for (int x = 0; x < font.width; ++x) {
                    const Rgb& c = font.pixel(cell.character, x, y) ? ink : paper;
                    image.rgb[i++] = c.r;
                    image.rgb[i++] = c.g;
                    image.rgb[i++] = c.b;
                }
            }
        }
    return image;
}

}  // namespace machine::display
