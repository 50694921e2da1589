// SPDX-License-Identifier: MIT
// An expected 80x25 screen, built by a test from the rows it should show,
// and the comparison of it with the simulated PC's video memory.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "pc/machine.h"

namespace screens_test {

// The banner we chose for row 1, columns 7 to 72.
inline constexpr std::string_view kBanner = "    Centurio  -  Year 2000 Compliance Test for PC/AT Computers    ";

struct Picture {
    std::array<std::string, machine::kRows> text;
    std::array<std::array<std::uint8_t, machine::kColumns>, machine::kRows> attr{};

    Picture() {
        for (auto& row : text) row.assign(machine::kColumns, ' ');
        for (auto& row : attr) row.fill(0x1F);
    }

    // Writes text at a column and row counted from 1.
    void put(int column, int row, std::string_view s, std::uint8_t attribute) {
        for (std::size_t i = 0; i < s.size(); ++i) {
            text[row - 1][column - 1 + i] = s[i];
            attr[row - 1][column - 1 + i] = attribute;
        }
    }
};

// The blue screen with the banner and its double line.
inline Picture framed() {
    Picture p;
    p.put(7, 1, kBanner, 0x4F);
    p.put(7, 2, std::string(66, '\xCD'), 0x1F);
    return p;
}

inline std::string attr_row(const std::array<std::uint8_t, machine::kColumns>& row) {
    std::string s;
    char hex[3];
    for (std::uint8_t a : row) {
        std::snprintf(hex, sizeof hex, "%02X", a);
        s += hex;
    }
    return s;
}

inline void expect_screen(const machine::Machine& pc, const Picture& want) {
    for (int y = 0; y < machine::kRows; ++y) {
        std::string text;
        std::array<std::uint8_t, machine::kColumns> attr{};
        for (int x = 0; x < machine::kColumns; ++x) {
            const machine::Cell& c = machine::cell_at(pc.video.cells, x, y);
            text += static_cast<char>(c.character);
            attr[static_cast<std::size_t>(x)] = c.attribute;
        }
        EXPECT_EQ(text, want.text[static_cast<std::size_t>(y)]) << "text of row " << y + 1;
        EXPECT_EQ(attr_row(attr), attr_row(want.attr[static_cast<std::size_t>(y)])) << "attributes of row " << y + 1;
    }
}

// Cursor position counted from 1.
inline void expect_cursor(const machine::Machine& pc, int column, int row, machine::CursorShape shape) {
    EXPECT_EQ(pc.video.cursor_x + 1, column);
    EXPECT_EQ(pc.video.cursor_y + 1, row);
    EXPECT_EQ(pc.video.cursor_shape, shape);
}

}  // namespace screens_test
