// SPDX-License-Identifier: MIT
#include "display/font.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "display/cp437.h"

namespace machine::display {
namespace {

// Counted after decompression, so a small compressed file that expands enormously is refused too.
constexpr std::size_t kMaxFileBytes = 1 << 20;  // console fonts are a few KiB

// Both PSF versions are reduced to this, so the later steps differ by version only in how they
// decode the Unicode table. glyph_bytes is the distance between glyphs in the file and may exceed
// what the rows need.
struct Layout {
    int width = 0;
    int height = 0;
    std::size_t glyph_bytes = 0;
    std::size_t glyph_count = 0;
    std::size_t glyphs_at = 0;
    bool has_table = false;
    bool psf2 = false;
};

// The caller must have checked that at + 3 is inside the file. The top byte is widened before its
// shift, since 0x80 or more shifted by 24 does not fit an int.
std::uint32_t le32(const std::vector<std::uint8_t>& f, std::size_t at) {
    return static_cast<std::uint32_t>(f[at] | f[at + 1] << 8 | f[at + 2] << 16) | static_cast<std::uint32_t>(f[at + 3])
                                                                                      << 24;
}

std::optional<Layout> read_header(const std::vector<std::uint8_t>& f, std::string* error) {
    Layout l;
    // PSF1 glyphs are 8 pixels wide, one byte a row, so a single header byte gives both the height
    // and the glyph size.
    if (f.size() >= 4 && f[0] == 0x36 && f[1] == 0x04) {
        l.width = 8;
        l.height = f[3];
        l.glyph_bytes = f[3];
        l.glyph_count = (f[2] & 0x01) ? 512 : 256;
        l.has_table = (f[2] & 0x02) != 0;
        l.glyphs_at = 4;
    } else if (f.size() >= 32 && f[0] == 0x72 && f[1] == 0xB5 && f[2] == 0x4A && f[3] == 0x86) {
        l.psf2 = true;
        l.glyphs_at = le32(f, 8);
        l.has_table = (le32(f, 12) & 1) != 0;
        l.glyph_count = le32(f, 16);
        l.glyph_bytes = le32(f, 20);
        // Clamping keeps the cast to int from going negative, and 1000 is still refused by the
        // limit of 64 below.
        l.height = static_cast<int>(std::min<std::uint32_t>(le32(f, 24), 1000));
        l.width = static_cast<int>(std::min<std::uint32_t>(le32(f, 28), 1000));
    } else {
        *error = "not a PSF font";
        return std::nullopt;
    }
    // The order matters: the glyph size is proved nonzero before it divides, and glyphs_at is
    // checked before it is subtracted. Dividing avoids a product that could overflow. For 256
    // glyphs of 8x16, 4096 bytes must follow glyphs_at.
    if (l.width < 1 || l.width > 64 || l.height < 1 || l.height > 64 || l.glyph_count == 0 || l.glyph_count > 65536 ||
        l.glyph_bytes < static_cast<std::size_t>(l.height * ((l.width + 7) / 8)) || l.glyphs_at > f.size() ||
        (f.size() - l.glyphs_at) / l.glyph_bytes < l.glyph_count) {
        *error = "PSF font header does not fit its file";
        return std::nullopt;
    }
    return l;
}

// The first glyph that lists each Unicode code point on its own (sequences,
// which combine several code points, are skipped).
std::map<char32_t, std::size_t> read_table(const std::vector<std::uint8_t>& f, const Layout& l) {
    std::map<char32_t, std::size_t> glyph_of;
    std::size_t at = l.glyphs_at + l.glyph_count * l.glyph_bytes;
    std::size_t glyph = 0;
    bool in_sequence = false;
    while (at < f.size() && glyph < l.glyph_count) {
        char32_t u = 0;
        bool end = false;
        bool sequence = false;
        if (!l.psf2) {
            if (at + 1 >= f.size()) break;
            u = static_cast<char32_t>(f[at] | f[at + 1] << 8);
            at += 2;
            end = u == 0xFFFF;
            sequence = u == 0xFFFE;
        } else {
            const std::uint8_t b = f[at++];
            end = b == 0xFF;
            sequence = b == 0xFE;
            if (!end && !sequence) {
                int more = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
                // The mask keeps the lead byte's payload bits. For E2 96 88, more is 2 and the
                // mask 0x0F, so u goes 0x2, 0x96, 0x2588.
                u = more == 0 ? b : b & (0x3F >> more);
                for (; more > 0 && at < f.size(); --more) u = (u << 6) | (f[at++] & 0x3F);
            }
        }
        if (end) {
            ++glyph;
            in_sequence = false;
        } else if (sequence) {
            // Stays set until the glyph's end marker, as only further sequences can follow.
            in_sequence = true;
        } else if (!in_sequence) {
            // emplace leaves an existing entry alone, which is what makes the first glyph win.
            glyph_of.emplace(u, glyph);
        }
    }
    return glyph_of;
}

}  // namespace

// The leftmost pixel is the top bit. With height 16 and one byte a row, code 65, y 3, x 2 tests
// 0x20 in byte 1043. Nothing is range-checked here.
bool Font::pixel(std::uint8_t code, int x, int y) const {
    const std::size_t row =
        (static_cast<std::size_t>(code) * static_cast<std::size_t>(height) + static_cast<std::size_t>(y)) *
        static_cast<std::size_t>(row_bytes());
    return (bitmaps[row + static_cast<std::size_t>(x / 8)] & (0x80 >> (x % 8))) != 0;
}

// Reorders the file's glyphs by PC character code. error must not be null, and is written only on
// failure.
std::optional<Font> parse_psf(const std::vector<std::uint8_t>& file, std::string* error) {
    const std::optional<Layout> l = read_header(file, error);
    if (!l) return std::nullopt;
    std::map<char32_t, std::size_t> glyph_of;
    if (l->has_table) glyph_of = read_table(file, *l);

    Font font;
    font.width = l->width;
    font.height = l->height;
    const std::size_t glyph_size = static_cast<std::size_t>(font.height * font.row_bytes());
    font.bitmaps.assign(256 * glyph_size, 0);
    for (std::size_t code = 0; code < 256; ++code) {
        // Kept when the font has no table or the table lacks the character.
        std::size_t glyph = code;
        if (auto found = glyph_of.find(cp437_to_unicode(static_cast<std::uint8_t>(code))); found != glyph_of.end())
            glyph = found->second;
        // Only the fallback index can be too large: a font of 128 glyphs without a table leaves
        // codes 128 to 255 blank.
        if (glyph >= l->glyph_count) continue;  // left blank
        std::memcpy(&font.bitmaps[code * glyph_size], &file[l->glyphs_at + glyph * l->glyph_bytes], glyph_size);
    }
    return font;
}

std::optional<Font> load_psf(const std::string& path, std::string* error) {
    // gzread passes an uncompressed file through unchanged.
    gzFile in = gzopen(path.c_str(), "rb");
    if (in == nullptr) {
        *error = "cannot open " + path;
        return std::nullopt;
    }
    std::vector<std::uint8_t> file;
    std::uint8_t buffer[4096];
    int got = 0;
    while ((got = gzread(in, buffer, sizeof buffer)) > 0 && file.size() <= kMaxFileBytes)
        file.insert(file.end(), buffer, buffer + got);
    // Zero is the end of the file, a negative count a read or decompression error.
    const bool failed = got < 0;
    gzclose(in);
    if (failed || file.size() > kMaxFileBytes) {
        *error = "cannot read " + path;
        return std::nullopt;
    }
    std::optional<Font> font = parse_psf(file, error);
    if (!font) *error = path + ": " + *error;
    return font;
}

}  // namespace machine::display
