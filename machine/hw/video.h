// SPDX-License-Identifier: MIT
// The text adapter: video memory holding 80x25 cells of CP437 character and
// attribute (at B800:0000 on a colour adapter, B000:0000 on a monochrome
// one), and the cursor registers of its CRT controller. In a 40-column mode
// the cells run 40 to a row. The BIOS keeps its own copy of the mode and the
// cursor in its data area.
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
inline constexpr std::uint32_t kMonoVideoBase = 0xB0000;
// The adapter's memory: the visible page and the pages after it.
inline constexpr std::size_t kVideoMemorySize = 0x4000;

enum class CursorShape : std::uint8_t { hidden = 0, solid = 1, normal = 2 };

// The adapter fitted: colour (CGA, EGA, VGA) or monochrome (MDA, Hercules),
// whose memory and attributes differ.
enum class Adapter : std::uint8_t { colour, mono };

// The display fitted, and so the mode the board's switches ask POST for: a
// colour adapter in 80x25 text, a monochrome one, or a colour one set to
// boot into 40x25 text.
enum class Display : std::uint8_t { colour, mono, cga40 };

// What a machine's profile chooses.
struct VideoConfig {
    Display display = Display::colour;
};

// Page aligned, so a CPU can map the cells as its own memory.
struct alignas(4096) Video {
    Screen cells{};
    std::array<std::uint8_t, kVideoMemorySize - sizeof(Screen)> further_pages{};
    int cursor_x = 0;  // from 0
    int cursor_y = 0;
    CursorShape cursor_shape = CursorShape::normal;
    VideoConfig config{};
    int columns = kColumns;  // of the mode set: 80, or 40
    bool graphics = false;   // a graphics mode: the memory holds no text cells
    // Bumped on every change, so a display knows when to redraw.
    std::atomic<std::uint32_t> generation{0};
};

inline Cell& cell_at(Screen& s, int x, int y) { return s[static_cast<std::size_t>(y * kColumns + x)]; }
inline const Cell& cell_at(const Screen& s, int x, int y) { return s[static_cast<std::size_t>(y * kColumns + x)]; }

inline Adapter adapter_of(const Video& v) {
    return v.config.display == Display::mono ? Adapter::mono : Adapter::colour;
}
inline std::uint32_t video_base(const Video& v) { return adapter_of(v) == Adapter::mono ? kMonoVideoBase : kVideoBase; }

// The cell shown at column x, row y (from 0) of the mode set.
inline const Cell& shown_cell(const Video& v, int x, int y) {
    return v.cells[static_cast<std::size_t>(y * v.columns + x)];
}

// The cells as a display shows them: 80 or 40 to a row, in colour or as a
// monochrome adapter shows its attributes. A Screen alone is 80-column colour.
struct ScreenView {
    const Screen& cells;
    int columns = kColumns;
    Adapter adapter = Adapter::colour;
    bool graphics = false;

    ScreenView(const Screen& s) : cells(s) {}  // NOLINT: a Screen is shown as 80-column colour text
    explicit ScreenView(const Video& v)
        : cells(v.cells), columns(v.columns), adapter(adapter_of(v)), graphics(v.graphics) {}
    const Cell& at(int x, int y) const { return cells[static_cast<std::size_t>(y * columns + x)]; }
};

inline void video_touched(Video& v) { v.generation.fetch_add(1, std::memory_order_relaxed); }

}  // namespace machine
