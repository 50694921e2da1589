// SPDX-License-Identifier: MIT
// A console font in PSF form (version 1 or 2), as Linux consoles use them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace machine::display {

// 256 glyphs in CP437 order, one bit per pixel, most significant bit left,
// each row padded to whole bytes.
struct Font {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bitmaps;

    int row_bytes() const { return (width + 7) / 8; }
    bool pixel(std::uint8_t code, int x, int y) const;
};

inline constexpr const char* kDefaultFontPath = "/usr/share/consolefonts/default8x16.psf.gz";

// Reads a PSF file, gzip-compressed or not. Glyphs are put in CP437 order
// through the font's Unicode table when it has one, else taken in file order.
// nullopt with `error` set when the file cannot be read or is no usable font.
std::optional<Font> load_psf(const std::string& path, std::string* error);
// The same from bytes already in memory (the uncompressed file).
std::optional<Font> parse_psf(const std::vector<std::uint8_t>& file, std::string* error);

}  // namespace machine::display
