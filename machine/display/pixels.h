// SPDX-License-Identifier: MIT
// Video memory drawn as a VGA text display draws it.
#pragma once

#include <cstdint>
#include <vector>

#include "display/font.h"
#include "hw/video.h"
#include "display/palette.h"

namespace machine::display {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // row after row, three bytes a pixel

    Rgb at(int x, int y) const;
};

// 80x25 cells of the font's size (640x400 with an 8x16 font), a 40-column
// mode's cells twice as wide, a monochrome adapter's in its grey, white and
// black; blinking cells in the phase where their characters show. A graphics
// mode draws black. Without `colour`, in the greys of without_colour().
Image render_pixels(const ScreenView& screen, const Font& font, bool colour = true);

}  // namespace machine::display
