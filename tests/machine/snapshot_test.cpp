// SPDX-License-Identifier: MIT
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "display/font.h"
#include "display/palette.h"
#include "display/snapshot.h"
#include "host_file.h"
#include "screens/screens.h"
#include "support.h"

namespace {

using machine::display::kVgaPalette;
using machine::display::Rgb;
using ::testing::HasSubstr;
using testing_support::slurp;
using testing_support::TestMachine;

// Checks the files a screen snapshot leaves behind: the characters as text, the colour attributes
// as hex digits and, where there is a font, the picture as a PNG. The fixture points the test
// machine's snapshots at a directory of its own, where each key wait in a program screen writes
// the next number; other tests call write_snapshot themselves with a number they choose. `lines`
// splits the text files and expects a closing line feed, and read_png decodes the picture so that
// single pixels can be compared with the VGA palette.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        out.push_back(text.substr(start, nl - start));
    EXPECT_EQ(start, text.size()) << "the last line ends in a line feed";
    return out;
}

// Pixels lie row by row, three bytes each, with no padding between rows. In a 640 wide image the
// pixel (51, 8) starts at byte (8 * 640 + 51) * 3 = 15513. The coordinates are not checked, so
// callers assert the size first.
struct Png {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
    Rgb at(int x, int y) const {
        const std::size_t i =
            (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

// Any failure gives an image of width 0, which the callers' size assertions catch before a pixel
// is looked at.
Png read_png(const std::filesystem::path& p) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Png out;
    if (!png_image_begin_read_from_file(&image, p.c_str())) return out;
    // The format must be set before PNG_IMAGE_SIZE, which works out the buffer size from it. The
    // row stride of 0 in the read below asks for tightly packed rows, as Png::at expects.
    image.format = PNG_FORMAT_RGB;
    out.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) return {};
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    return out;
}

// The snapshot the machine takes when a message screen waits for its key.
class Snapshots : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = tm_.floppy_dir() / "shots";
        std::filesystem::create_directories(dir_);
        tm_.pc().snapshots.directory = dir_.string();
    }
    TestMachine tm_;
    std::filesystem::path dir_;
};

TEST_F(Snapshots, OnePerKeyWaitInTextAndAttributes) {
    // The key is queued before the screen is drawn, since the screen reads it before returning.
    // Each of the two waits writes one numbered set of files.
    tm_.type("enter");
    Screen6();
    tm_.type("esc");
    Screen1();
    ASSERT_TRUE(std::filesystem::exists(dir_ / "001.txt"));
    ASSERT_TRUE(std::filesystem::exists(dir_ / "002.attr"));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "003.txt"));

    const auto text = lines(slurp(dir_ / "002.txt"));
    ASSERT_EQ(text.size(), 25u);
    EXPECT_EQ(text[0], "      " + std::string("    Centurio  -  Year 2000 Compliance Test for PC/AT Computers    ") +
                           "        ");
    std::string dbl;
    // This character takes three bytes in UTF-8, so the row is 80 characters but 212 bytes long.
    // That is why the text rows are compared whole and not by size.
    for (int i = 0; i < 66; ++i) dbl += "\u2550";
    EXPECT_EQ(text[1], "      " + dbl + "        ");
    EXPECT_EQ(text[15], "          Press [Esc] to quit Centurio" + std::string(42, ' '));
    EXPECT_EQ(text[24], std::string(80, ' '));

    const auto attr = lines(slurp(dir_ / "002.attr"));
    ASSERT_EQ(attr.size(), 25u);
    // Two hex digits for each of the 80 cells.
    for (const std::string& line : attr) EXPECT_EQ(line.size(), 160u);
    std::string banner_row;
    // The high digit is the paper and the low digit the ink: 4F is white on red for the 66 banner
    // cells in columns 7 to 72, 1F white on blue for the rest of the row.
    for (int column = 1; column <= 80; ++column) banner_row += column >= 7 && column <= 72 ? "4F" : "1F";
    EXPECT_EQ(attr[0], banner_row);
    // Offset 10 is the sixth cell, so these four digits cover columns 6 and 7.
    EXPECT_EQ(attr[3].substr(10, 4), "1717");

    EXPECT_NE(slurp(dir_ / "001.txt"), slurp(dir_ / "002.txt"));
}

TEST_F(Snapshots, PngShowsTheScreenInItsColours) {
    std::string error;
    // The picture can only be drawn with a font, so a host without the default one skips the test
    // and says why.
    if (!machine::display::load_psf(machine::display::kDefaultFontPath, &error)) GTEST_SKIP() << error;
    Screen2();
    ShowCell(ROW_BIOS_LEAP, LOOK_TESTING);
    ASSERT_TRUE(machine::write_snapshot(tm_.pc().video.cells, dir_.c_str(), 7));
    const Png png = read_png(dir_ / "007.png");
    // 80 columns of 8 pixels by 25 rows of 16.
    ASSERT_EQ(png.width, 640);
    ASSERT_EQ(png.height, 400);

    // A banner cell: a blank, so all red paper.
    EXPECT_EQ(png.at(8 * 6 + 3, 8), kVgaPalette[4]);
    EXPECT_EQ(png.at(8 * 2, 8), kVgaPalette[1]) << "column 3 of row 1 is outside the banner";
    // A double-line cell: white lines on blue, the whole width of the cell.
    int white = 0, blue = 0;
    // Pixel rows 16 to 31 are the second text row. Column 21 is sampled at its middle and at its
    // left edge, and both must agree; two white rows of the sixteen make the double line.
    for (int y = 16; y < 32; ++y) {
        const Rgb c = png.at(8 * 20 + 4, y);
        white += c == kVgaPalette[15];
        blue += c == kVgaPalette[1];
        EXPECT_EQ(png.at(8 * 20, y), c) << "the line spans the cell";
    }
    EXPECT_EQ(white, 2);
    EXPECT_EQ(white + blue, 16);
    // "Testing..." blinks, but the PNG shows it in its visible phase.
    int cyan = 0;
    // The cell at column 45 of row 14, where the word's first letter stands. The exact shape
    // depends on the font, so only a minimum number of bright cyan pixels is asked for.
    for (int y = 16 * 13; y < 16 * 14; ++y)
        for (int x = 8 * 44; x < 8 * 45; ++x) cyan += png.at(x, y) == kVgaPalette[11];
    EXPECT_GT(cyan, 8);
}

// NO_COLOR draws the PNG in greys, with Fail in reverse (dark on light grey)
// and Pass bright (white on black); an empty NO_COLOR keeps the colours.
TEST_F(Snapshots, PngWithoutColourKeepsPassAndFailApart) {
    std::string error;
    if (!machine::display::load_psf(machine::display::kDefaultFontPath, &error)) GTEST_SKIP() << error;
    Screen2();
    ShowCell(ROW_BIOS_ACCEPT, LOOK_PASS);
    ShowCell(ROW_RTC_ROLLOVER, LOOK_FAIL);
    int number = 0;
    for (const char* no_colour : {"1", ""}) {
        SCOPED_TRACE(std::string("NO_COLOR='") + no_colour + "'");
        ::setenv("NO_COLOR", no_colour, 1);
        // NO_COLOR is set just around this call and removed before the assertion, which leaves the
        // test on failure and would otherwise let the variable reach later tests.
        const bool written = machine::write_snapshot(tm_.pc().video.cells, dir_.c_str(), ++number);
        ::unsetenv("NO_COLOR");
        ASSERT_TRUE(written);
        char name[16];
        std::snprintf(name, sizeof name, "%03d.png", number);
        const Png png = read_png(dir_ / name);
        ASSERT_EQ(png.width, 640);
        // The pixels of one cell (column and row from 1) by colour.
        auto cell = [&](int column, int row) {
            // Counts pixels under a key packed as 0xRRGGBB, the same packing `has` uses to look up
            // a palette colour.
            std::map<std::uint32_t, int> seen;
            for (int y = (row - 1) * 16; y < row * 16; ++y)
                for (int x = (column - 1) * 8; x < column * 8; ++x) {
                    const Rgb c = png.at(x, y);
                    seen[std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b]++;
                }
            return seen;
        };
        const auto pass = cell(45, ROW_BIOS_ACCEPT);   // the P
        const auto fail = cell(45, ROW_RTC_ROLLOVER);  // the F
        auto has = [](const std::map<std::uint32_t, int>& seen, Rgb c) {
            return seen.count(std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b) > 0;
        };
        if (*no_colour) {
            // A sample of 58 rows by 214 columns stands in for all 256,000 pixels, and the
            // assertion stops at the first one that is not grey.
            for (int y = 0; y < png.height; y += 7)
                for (int x = 0; x < png.width; x += 3) {
                    const Rgb c = png.at(x, y);
                    ASSERT_TRUE(c.r == c.g && c.g == c.b) << x << "," << y;
                }
            EXPECT_TRUE(has(fail, kVgaPalette[7]) && has(fail, kVgaPalette[0])) << "Fail: dark on light grey";
            EXPECT_TRUE(has(pass, kVgaPalette[15]) && has(pass, kVgaPalette[0])) << "Pass: white on black";
            // Light grey is the paper of Fail, so finding none in Pass shows that the two differ
            // by more than their letters.
            EXPECT_FALSE(has(pass, kVgaPalette[7]));
        } else {
            EXPECT_TRUE(has(fail, kVgaPalette[4]) && has(fail, kVgaPalette[1]));
            EXPECT_TRUE(has(pass, kVgaPalette[2]) && has(pass, kVgaPalette[1]));
        }
    }
}

TEST_F(Snapshots, WithoutAFontTextAndAttributesAreStillWritten) {
    ShowHead();
    std::string error;
    // A null fourth argument leaves the PNG out, and the call still counts as a success.
    EXPECT_TRUE(machine::write_snapshot(tm_.pc().video.cells, dir_.c_str(), 12, nullptr, &error)) << error;
    EXPECT_TRUE(std::filesystem::exists(dir_ / "012.txt"));
    EXPECT_TRUE(std::filesystem::exists(dir_ / "012.attr"));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "012.png"));
}

TEST_F(Snapshots, UnwritableDirectoryIsAFailureNamed) {
    std::string error;
    // Two levels that do not exist: write_snapshot does not create directories, and the error
    // names the first file it could not write.
    const auto missing = dir_ / "no" / "such";
    EXPECT_FALSE(machine::write_snapshot(tm_.pc().video.cells, missing.c_str(), 1, nullptr, &error));
    EXPECT_THAT(error, HasSubstr("001.txt"));
}

}  // namespace
