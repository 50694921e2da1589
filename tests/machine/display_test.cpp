// SPDX-License-Identifier: MIT
#include <curses.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "display/cp437.h"
#include "display/font.h"
#include "display/frame.h"
#include "display/keys.h"
#include "display/palette.h"
#include "display/pixels.h"
#include "display/terminal.h"
#include "display/snapshot.h"

namespace {

using namespace machine::display;
using ::testing::HasSubstr;

// Checks the display code from character codes to what is shown: CP437 conversion, PSF font
// parsing, terminal frames, rendered pixels, text snapshots and the translation of curses keys.
// Most screen tests fill a Video or Screen by hand, pass it through make_frame or render_pixels
// and compare single cells or pixels. Fonts come either from a tiny PSF2 file built in memory,
// whose pixels can be worked out by hand, or from the host's default font, where a missing font
// skips the test instead of failing it.
std::vector<std::uint8_t> gunzip(const char* path) {
    std::vector<std::uint8_t> bytes;
    gzFile in = gzopen(path, "rb");
    // A file that cannot be opened gives an empty vector, which the caller's size check turns into
    // a skip.
    if (in == nullptr) return bytes;
    std::uint8_t buffer[4096];
    int got = 0;
    while ((got = gzread(in, buffer, sizeof buffer)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
    gzclose(in);
    return bytes;
}

// The host font's own Unicode table, read independently of the loader:
// glyph number -> the code points it draws.
std::map<int, std::set<char32_t>> psf1_table(const std::vector<std::uint8_t>& f) {
    std::map<int, std::set<char32_t>> table;
    // Bit 0 of the mode byte doubles the glyph count. The caller must have checked that the four
    // header bytes exist.
    const int count = (f[2] & 1) ? 512 : 256;
    // The table follows the header and the bitmaps: 256 glyphs of 16 bytes put it at 4 + 4096 =
    // 4100.
    std::size_t at = 4 + static_cast<std::size_t>(count) * f[3];
    int glyph = 0;
    bool sequence = false;
    // Entries are two bytes, low byte first; testing at + 1 keeps a stray last byte from being
    // read past the end.
    for (; at + 1 < f.size(); at += 2) {
        const char32_t u = static_cast<char32_t>(f[at] | f[at + 1] << 8);
        // 0xFFFF closes the list of the current glyph, so the glyph number advances even when the
        // list was empty.
        if (u == 0xFFFF) {
            ++glyph;
            sequence = false;
        } else if (u == 0xFFFE) {
            // From 0xFFFE to the end of the glyph's list the code points form combined sequences.
            // They are skipped, since none of them alone names the glyph.
            sequence = true;
        } else if (!sequence) {
            table[glyph].insert(u);
        }
    }
    return table;
}

// The host font is in CP437 order and names its glyphs: every code's Unicode
// character must be among those its glyph draws, which checks our table.
TEST(Cp437, AgreesWithTheHostFontTable) {
    const std::vector<std::uint8_t> file = gunzip(machine::display::kDefaultFontPath);
    // The size test comes first so that the header bytes are read only if present. Bit 1 of the
    // mode byte says that a Unicode table follows.
    if (file.size() < 4 || file[0] != 0x36 || file[1] != 0x04 || !(file[2] & 2))
        GTEST_SKIP() << "no PSF1 font with a table";
    const auto table = psf1_table(file);
    // Code 0 is left out here; the next test covers it as a space. A code whose glyph has no entry
    // makes at() throw, which fails the test.
    for (int code = 1; code < 256; ++code)
        EXPECT_TRUE(table.at(code).count(cp437_to_unicode(static_cast<std::uint8_t>(code))))
            << "code " << std::hex << code << " as U+"
            << static_cast<std::uint32_t>(cp437_to_unicode(static_cast<std::uint8_t>(code)));
}

TEST(Cp437, Utf8OfKnownCodes) {
    EXPECT_EQ(cp437_to_utf8(0xCD), "\u2550");
    EXPECT_EQ(cp437_to_utf8('A'), "A");
    // Code 0 becomes a space rather than a NUL byte, while other codes below 0x20, such as 0x01,
    // have glyphs of their own.
    EXPECT_EQ(cp437_to_utf8(0x00), " ");
    EXPECT_EQ(cp437_to_utf8(0x82), "\u00e9");
    EXPECT_EQ(cp437_to_utf8(0xFF), "\u00a0");
    EXPECT_EQ(cp437_to_utf8(0x01), "\u263a");
    EXPECT_EQ(cp437_to_utf8(0x7F), "\u2302");
}

TEST(TerminalFrame, CellsCarryGlyphColoursAndBlink) {
    machine::Video video;
    machine::cell_at(video.cells, 0, 0) = {0xCD, 0x1F};
    // The low four bits are the foreground, the next three the background, and bit 7 blinks: 0x9B
    // gives 11 on 1, blinking.
    machine::cell_at(video.cells, 44, 13) = {'T', 0x9B};
    machine::cell_at(video.cells, 79, 24) = {'x', 0xCE};
    video.cursor_x = 38;
    video.cursor_y = 15;
    video.cursor_shape = machine::CursorShape::hidden;

    const TermFrame f = make_frame(video);
    EXPECT_EQ(f.at(0, 0), (TermCell{"\u2550", 15, 1, false, '='}));
    EXPECT_EQ(f.at(44, 13), (TermCell{"T", 11, 1, true, 'T'}));
    EXPECT_EQ(f.at(79, 24), (TermCell{"x", 14, 4, true, 'x'}));
    EXPECT_EQ(f.at(1, 0), (TermCell{" ", 7, 0, false}));
    EXPECT_EQ(f.cursor_x, 38);
    EXPECT_EQ(f.cursor_y, 15);
    EXPECT_EQ(f.cursor, machine::CursorShape::hidden);

    EXPECT_EQ(visible_glyph(f.at(44, 13), true), "T");
    // The second argument is the blink phase: a blinking cell turns blank when it is off, and a
    // steady one ignores it.
    EXPECT_EQ(visible_glyph(f.at(44, 13), false), " ");
    EXPECT_EQ(visible_glyph(f.at(0, 0), false), "\u2550");
}

// A 2x3 PSF2 font with a Unicode table that puts 'A' in glyph 1 and the
// double line in glyph 2, to check the loader orders glyphs by the table.
std::vector<std::uint8_t> tiny_psf2() {
    std::vector<std::uint8_t> f = {0x72, 0xB5, 0x4A, 0x86};
    // PSF2 header fields are 32-bit little-endian, so the low byte is appended first.
    auto u32 = [&f](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) f.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    u32(0);   // version
    u32(32);  // header size
    u32(1);   // has a Unicode table
    u32(3);   // glyphs
    // Each row is padded to a whole byte, so two pixels still take one byte and three rows take
    // three.
    u32(3);   // bytes a glyph
    u32(3);   // height
    u32(2);   // width
    // The top bit is the leftmost pixel. Glyph 1 is 0x80, 0x40, 0x80: left, right, left. Glyph 2
    // is 0xC0, 0x00, 0xC0: two full rows with a gap between them.
    const std::uint8_t glyphs[] = {0x00, 0x00, 0x00, 0x80, 0x40, 0x80, 0xC0, 0x00, 0xC0};
    f.insert(f.end(), std::begin(glyphs), std::end(glyphs));
    // The table is UTF-8: 0xFF ends a glyph's list and 0xFE starts a sequence. Glyph 1 therefore
    // stands for 'A' and for the sequence "AB", and the bytes E2 95 90 are U+2550.
    const std::uint8_t table[] = {' ', 0xFF, 'A', 0xFE, 'A', 'B', 0xFF, 0xE2, 0x95, 0x90, 0xFF};
    f.insert(f.end(), std::begin(table), std::end(table));
    return f;
}

TEST(Font, Psf2GlyphsFollowTheUnicodeTable) {
    std::string error;
    const auto font = parse_psf(tiny_psf2(), &error);
    ASSERT_TRUE(font) << error;
    EXPECT_EQ(font->width, 2);
    EXPECT_EQ(font->height, 3);
    // Pixels are looked up by CP437 code, then x, then y, not by glyph number: 'A' is 0x41 but was
    // stored as glyph 1.
    EXPECT_TRUE(font->pixel('A', 0, 0));
    EXPECT_FALSE(font->pixel('A', 1, 0));
    EXPECT_TRUE(font->pixel('A', 1, 1));
    EXPECT_TRUE(font->pixel(0xCD, 1, 2));
    EXPECT_FALSE(font->pixel(0xCD, 0, 1));
    EXPECT_FALSE(font->pixel('B', 0, 0)) << "B appears only in a sequence";
    EXPECT_FALSE(font->pixel(0xDB, 0, 0)) << "glyphs the font lacks are blank";
}

TEST(Font, RejectsWhatIsNoFont) {
    std::vector<std::uint8_t> cut = tiny_psf2();
    // Forty bytes leave 8 after the 32-byte header, one short of the 9 that three glyphs need.
    cut.resize(40);  // header promises more glyphs than follow
    // In turn: an empty file, a bare PSF1 magic, plain text, the truncated PSF2 and a PSF1 header
    // with a glyph height of 0.
    const std::vector<std::vector<std::uint8_t>> bad = {
        {}, {0x36, 0x04}, {'h', 'e', 'l', 'l', 'o'}, cut, {0x36, 0x04, 0x00, 0x00}};
    for (const auto& file : bad) {
        // Declared inside the loop, so each refusal has to write its own message.
        std::string error;
        EXPECT_FALSE(parse_psf(file, &error));
        EXPECT_FALSE(error.empty());
    }
    std::string error;
    EXPECT_FALSE(load_psf("/nonexistent/font.psf.gz", &error));
    EXPECT_THAT(error, HasSubstr("/nonexistent/font.psf.gz"));
}

TEST(Font, HostFontIsEightBySixteen) {
    std::string error;
    const auto font = load_psf(machine::display::kDefaultFontPath, &error);
    if (!font) GTEST_SKIP() << error;
    EXPECT_EQ(font->width, 8);
    EXPECT_EQ(font->height, 16);
    // The full block is solid, the blank is empty.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x) {
            EXPECT_TRUE(font->pixel(0xDB, x, y));
            EXPECT_FALSE(font->pixel(' ', x, y));
        }
}

TEST(Pixels, CellsTakeTheirColoursFromTheFont) {
    std::string error;
    const auto font = parse_psf(tiny_psf2(), &error);
    ASSERT_TRUE(font) << error;
    machine::Screen screen{};
    machine::cell_at(screen, 0, 0) = {'A', 0x4F};
    machine::cell_at(screen, 79, 24) = {'A', 0x9B};  // blinking: drawn visible
    const Image image = render_pixels(screen, *font);
    // 80 columns of 2 pixels by 25 rows of 3. The size is asserted before any pixel is read.
    ASSERT_EQ(image.width, 160);
    ASSERT_EQ(image.height, 75);
    // The top row of 'A' is lit, then unlit, so 0x4F shows its foreground 15 and then its
    // background 4.
    EXPECT_EQ(image.at(0, 0), kVgaPalette[15]);
    EXPECT_EQ(image.at(1, 0), kVgaPalette[4]);
    EXPECT_EQ(image.at(2, 0), kVgaPalette[0]) << "next cell: a blank in 0x07";
    // The last cell starts at x = 79 * 2 = 158 and y = 24 * 3 = 72.
    EXPECT_EQ(image.at(158, 72), kVgaPalette[11]);
    EXPECT_EQ(image.at(159, 72), kVgaPalette[1]);
}

// A monochrome adapter's looks, drawn as a VGA draws mode 7; a 40-column
// mode's cells two terminal columns wide; a graphics mode blank.
TEST(TerminalFrame, EachAdapterAndModeShowsAsTheDisplayDoes) {
    machine::Video mono;
    mono.config.display = machine::Display::mono;
    // Mono attributes reduce to a few looks: 0x70 is reversed, 0x00 is black on black, 0x01 and
    // 0x09 are underlined, bit 3 brightens and bit 7 blinks. The colours of 0x1F and 0x4F are
    // lost, leaving both bright on black.
    const struct {
        std::uint8_t attribute;
        TermCell shown;
    } looks[] = {
        {0x07, {"a", 7, 0, false, 'a'}},       {0x0F, {"a", 15, 0, false, 'a'}},       {0x70, {"a", 0, 7, false, 'a'}},
        {0x01, {"a", 7, 0, false, 'a', true}}, {0x09, {"a", 15, 0, false, 'a', true}}, {0x00, {"a", 0, 0, false, 'a'}},
        {0x87, {"a", 7, 0, true, 'a'}},        {0x1F, {"a", 15, 0, false, 'a'}},       {0x4F, {"a", 15, 0, false, 'a'}},
    };
    for (std::size_t i = 0; i < std::size(looks); ++i)
        machine::cell_at(mono.cells, static_cast<int>(i), 0) = {'a', looks[i].attribute};
    const TermFrame m = make_frame(mono);
    for (std::size_t i = 0; i < std::size(looks); ++i)
        EXPECT_EQ(m.at(static_cast<int>(i), 0), looks[i].shown) << std::hex << int{looks[i].attribute};

    machine::Video forty;
    forty.columns = 40;
    // Rows lie 40 cells apart in this mode, so this is row 1, column 39, shown in terminal columns
    // 78 and 79.
    forty.cells[40 + 39] = {'Z', 0x4F};
    forty.cursor_x = 10;
    forty.cursor_y = 1;
    const TermFrame f = make_frame(forty);
    EXPECT_EQ(f.at(78, 1), (TermCell{"Z", 15, 4, false, 'Z'}));
    // The second half of a wide cell is a space in the same colours, which keeps the background
    // unbroken.
    EXPECT_EQ(f.at(79, 1), (TermCell{" ", 15, 4, false, ' '}));
    EXPECT_EQ(f.cursor_x, 20);

    machine::Video graphics;
    graphics.graphics = true;
    graphics.cells[0] = {'G', 0x1F};
    const TermFrame g = make_frame(graphics);
    // The stored 'G' must not show: in a graphics mode the cells are not text.
    EXPECT_EQ(g.at(0, 0), (TermCell{}));
    EXPECT_EQ(g.cursor, machine::CursorShape::hidden);
}

TEST(Pixels, MonochromeLooksAndFortyColumnCellsTwiceAsWide) {
    std::string error;
    const auto font = parse_psf(tiny_psf2(), &error);
    ASSERT_TRUE(font) << error;
    machine::Screen screen{};
    machine::cell_at(screen, 0, 0) = {'A', 0x70};
    // A space lights no glyph pixels, so whatever shows in this cell is the underline.
    machine::cell_at(screen, 1, 0) = {' ', 0x01};
    machine::ScreenView mono(screen);
    mono.adapter = machine::Adapter::mono;
    const Image m = render_pixels(mono, *font);
    // 0x70 is reversed, so the lit pixel of 'A' is black and the unlit one beside it is 7.
    EXPECT_EQ(m.at(0, 0), kVgaPalette[0]);
    EXPECT_EQ(m.at(1, 0), kVgaPalette[7]);
    // Underline on the cell's second row from the bottom, nowhere else.
    EXPECT_EQ(m.at(2, font->height - 2), kVgaPalette[7]);
    EXPECT_EQ(m.at(2, 0), kVgaPalette[0]);

    machine::Screen cells{};
    cells[0] = {'A', 0x4F};
    cells[40] = {'A', 0x1F};  // row 2 of a 40-column mode
    machine::ScreenView forty(cells);
    forty.columns = 40;
    const Image f = render_pixels(forty, *font);
    // Each font pixel is drawn twice across, so 40 * 2 * 2 is again 160. The top row of 'A'
    // becomes 15, 15, 4, 4, while the height stays as it was.
    ASSERT_EQ(f.width, 160);
    EXPECT_EQ(f.at(0, 0), kVgaPalette[15]);
    EXPECT_EQ(f.at(1, 0), kVgaPalette[15]);
    EXPECT_EQ(f.at(2, 0), kVgaPalette[4]);
    EXPECT_EQ(f.at(3, 0), kVgaPalette[4]);
    EXPECT_EQ(f.at(0, font->height), kVgaPalette[15]);
    EXPECT_EQ(f.at(3, font->height), kVgaPalette[1]);

    const std::string text = machine::snapshot_text(forty);
    // A line is 40 characters and a newline, so the second row starts at index 41.
    EXPECT_EQ(text.find('\n'), 40u);
    EXPECT_EQ(text.substr(41, 2), "A ");
    // Attributes are written as two hex digits a cell: 4F, then 07 for the untouched neighbour.
    // That puts the newline at 80.
    EXPECT_EQ(machine::snapshot_attributes(forty).substr(0, 4), "4F07");
    EXPECT_EQ(machine::snapshot_attributes(forty).find('\n'), 80u);
}

TEST(TerminalFrame, AsciiStandInsForTerminalsWithoutUnicode) {
    EXPECT_EQ(ascii_stand_in(0xCD), '=');
    EXPECT_EQ(ascii_stand_in('P'), 'P');
    EXPECT_EQ(ascii_stand_in(0xC9), '+');
    EXPECT_EQ(ascii_stand_in(0x00), ' ');
    const TermCell cell{"\u2550", 15, 1, false, '='};
    EXPECT_EQ(visible_glyph(cell, true, true), "=");
}

TEST(TerminalKeys, CursesKeysBecomePcKeys) {
    // A PC key is a character and a scan code. Ordinary keys expect scan code 0; extended ones
    // have character 0 and are told apart by scan code. F1 to F10 run from 0x3B to 0x44, but F11
    // and F12 are 0x85 and 0x86. An empty optional means that no PC key results, as for a resize,
    // the mouse, F13 or a byte beyond ASCII.
    struct KeyCase {
        int curses;
        std::optional<machine::Key> pc;
    } cases[] = {
        {'\n', machine::Key{13, 0}},        {'\r', machine::Key{13, 0}},
        {KEY_ENTER, machine::Key{13, 0}},   {27, machine::Key{27, 0}},
        {'a', machine::Key{'a', 0}},        {' ', machine::Key{' ', 0}},
        {'\t', machine::Key{9, 0}},         {KEY_BACKSPACE, machine::Key{8, 0}},
        {KEY_F(1), machine::Key{0, 0x3B}},  {KEY_F(10), machine::Key{0, 0x44}},
        {KEY_F(11), machine::Key{0, 0x85}}, {KEY_F(12), machine::Key{0, 0x86}},
        {KEY_UP, machine::Key{0, 0x48}},    {KEY_DOWN, machine::Key{0, 0x50}},
        {KEY_LEFT, machine::Key{0, 0x4B}},  {KEY_RIGHT, machine::Key{0, 0x4D}},
        {KEY_DC, machine::Key{0, 0x53}},    {KEY_RESIZE, std::nullopt},
        {KEY_F(13), std::nullopt},          {0xE9, std::nullopt},
        {KEY_MOUSE, std::nullopt},
    };
    for (const KeyCase& c : cases) EXPECT_EQ(pc_key_from_curses(c.curses), c.pc) << "curses key " << c.curses;
}

TEST(TerminalView, RefusesWhenNotOnATerminal) {
    // Skips only when both streams are terminals; with either one redirected, open must refuse and
    // say why.
    if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) GTEST_SKIP() << "would take over this terminal";
    std::string error;
    EXPECT_FALSE(TerminalView::open(&error));
    EXPECT_THAT(error, HasSubstr("terminal"));
    TerminalView::restore();  // harmless when nothing was opened
}

}  // namespace
