// SPDX-License-Identifier: MIT
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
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

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        out.push_back(text.substr(start, nl - start));
    EXPECT_EQ(start, text.size()) << "the last line ends in a line feed";
    return out;
}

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

Png read_png(const std::filesystem::path& p) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Png out;
    if (!png_image_begin_read_from_file(&image, p.c_str())) return out;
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
    for (int i = 0; i < 66; ++i) dbl += "\u2550";
    EXPECT_EQ(text[1], "      " + dbl + "        ");
    EXPECT_EQ(text[15], "          Press [Esc] to quit Centurio" + std::string(42, ' '));
    EXPECT_EQ(text[24], std::string(80, ' '));

    const auto attr = lines(slurp(dir_ / "002.attr"));
    ASSERT_EQ(attr.size(), 25u);
    for (const std::string& line : attr) EXPECT_EQ(line.size(), 160u);
    std::string banner_row;
    for (int column = 1; column <= 80; ++column) banner_row += column >= 7 && column <= 72 ? "4F" : "1F";
    EXPECT_EQ(attr[0], banner_row);
    EXPECT_EQ(attr[3].substr(10, 4), "1717");

    EXPECT_NE(slurp(dir_ / "001.txt"), slurp(dir_ / "002.txt"));
}

TEST_F(Snapshots, PngShowsTheScreenInItsColours) {
    std::string error;
    if (!machine::display::load_psf(machine::display::kDefaultFontPath, &error)) GTEST_SKIP() << error;
    Screen2();
    ShowCell(ROW_BIOS_LEAP, LOOK_TESTING);
    ASSERT_TRUE(machine::write_snapshot(tm_.pc().video.cells, dir_.c_str(), 7));
    const Png png = read_png(dir_ / "007.png");
    ASSERT_EQ(png.width, 640);
    ASSERT_EQ(png.height, 400);

    // A banner cell: a blank, so all red paper.
    EXPECT_EQ(png.at(8 * 6 + 3, 8), kVgaPalette[4]);
    EXPECT_EQ(png.at(8 * 2, 8), kVgaPalette[1]) << "column 3 of row 1 is outside the banner";
    // A double-line cell: white lines on blue, the whole width of the cell.
    int white = 0, blue = 0;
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
    for (int y = 16 * 13; y < 16 * 14; ++y)
        for (int x = 8 * 44; x < 8 * 45; ++x) cyan += png.at(x, y) == kVgaPalette[11];
    EXPECT_GT(cyan, 8);
}

TEST_F(Snapshots, WithoutAFontTextAndAttributesAreStillWritten) {
    ShowHead();
    std::string error;
    EXPECT_TRUE(machine::write_snapshot(tm_.pc().video.cells, dir_.c_str(), 12, nullptr, &error)) << error;
    EXPECT_TRUE(std::filesystem::exists(dir_ / "012.txt"));
    EXPECT_TRUE(std::filesystem::exists(dir_ / "012.attr"));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "012.png"));
}

TEST_F(Snapshots, UnwritableDirectoryIsAFailureNamed) {
    std::string error;
    const auto missing = dir_ / "no" / "such";
    EXPECT_FALSE(machine::write_snapshot(tm_.pc().video.cells, missing.c_str(), 1, nullptr, &error));
    EXPECT_THAT(error, HasSubstr("001.txt"));
}

}  // namespace
