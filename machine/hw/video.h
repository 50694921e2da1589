// The colour text adapter: video memory at B800:0000 holding 80x25 cells of
// CP437 character and attribute, and the cursor registers of its CRT
// controller. The BIOS keeps its own copy of the cursor in its data area.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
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
static_assert(sizeof(Screen) == kColumns * kRows * 2, "cells are laid out as video memory holds them");

inline constexpr std::uint32_t kVideoBase = 0xB8000;
// The adapter's memory: the visible page and the pages after it.
inline constexpr std::size_t kVideoMemorySize = 0x4000;

enum class CursorShape : std::uint8_t { hidden = 0, solid = 1, normal = 2 };

// Page aligned, so a CPU can map the cells as its own memory.
struct alignas(4096) Video {
    Screen cells{};
    std::array<std::uint8_t, kVideoMemorySize - sizeof(Screen)> further_pages{};
    int cursor_x = 0;  // from 0
    int cursor_y = 0;
    CursorShape cursor_shape = CursorShape::normal;
    // Bumped on every change, so a display knows when to redraw.
    std::atomic<std::uint32_t> generation{0};
};

inline Cell& cell_at(Screen& s, int x, int y) { return s[static_cast<std::size_t>(y * kColumns + x)]; }
inline const Cell& cell_at(const Screen& s, int x, int y) { return s[static_cast<std::size_t>(y * kColumns + x)]; }

inline void video_touched(Video& v) { v.generation.fetch_add(1, std::memory_order_relaxed); }

}  // namespace machine
