// The 80x25 text screen as video memory holds it: CP437 character and
// attribute per cell, and the hardware cursor.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace machine {

inline constexpr int kColumns = 80;
inline constexpr int kRows = 25;

struct Cell {
    std::uint8_t character = ' ';
    std::uint8_t attribute = 0x07;
    friend bool operator==(const Cell&, const Cell&) = default;
};

using Screen = std::array<Cell, kColumns * kRows>;

enum class CursorShape : std::uint8_t { hidden = 0, solid = 1, normal = 2 };

struct Video {
    Screen cells{};
    int cursor_x = 0;  // from 0
    int cursor_y = 0;
    CursorShape cursor_shape = CursorShape::normal;
    // Bumped on every change, so a display knows when to redraw.
    std::atomic<std::uint32_t> generation{0};
};

inline Cell& cell_at(Screen& s, int x, int y) { return s[static_cast<std::size_t>(y * kColumns + x)]; }
inline const Cell& cell_at(const Screen& s, int x, int y) { return s[static_cast<std::size_t>(y * kColumns + x)]; }

}  // namespace machine
