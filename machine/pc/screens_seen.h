// SPDX-License-Identifier: MIT
// The screens of the program as a person saw them: read at each key the
// program reads, so the record holds what was shown, not what the program
// meant to show.
#pragma once

#include <array>
#include <cstdint>

#include "dos/floppy.h"
#include "hw/clock.h"
#include "hw/video.h"

namespace machine {

// The labels of the results grid, top row first.
inline constexpr std::array<const char*, 7> kGridLabels = {
    "BIOS Acceptance of Year 2000",           "Real Time Clock Date Rollover", "BIOS Date Rollover",
    "BIOS Fix of Invalid CMOS Date on Boot",  "BIOS Leap Year in Year 2000",   "Force BIOS to 29 Feb 2000",
    "Real Time Clock Leap Year in Year 2000",
};

// The screens of the program's last run as they were last seen; part of the
// machine record.
struct SeenScreens {
    enum class Screen : std::uint8_t { none, welcome, refused_past_1999, refused_chip, grid, advice, closing, other };
    Screen last = Screen::none;
    bool grid_shown = false;
    bool grid_finished = false;  // the grid's own "Press [Enter]" was reached
    bool grid_resumed = false;   // the grid said the test was resumed after an interruption
    std::array<std::array<char, 36>, 7> grid_text{};
    std::array<std::uint8_t, 7> grid_attribute{};
    std::array<std::array<char, 76>, 4> advice{};
    int advice_lines = 0;
    bool closing_restored = false;  // the closing screen says the time was put back
    int key_waits = 0;
    // The first moment the results stood whole on the screen, kept over the
    // runs: what the faults had done by then is what touched the verdict.
    bool results_seen = false;
    MachineTime results_at{0};
    FloppyFaults::Fired fired_at_results{};
};

// Reads the screen as it is `at` now; what the floppy's faults had done by
// then is kept with the results the first time they stand whole.
void observe_screen(SeenScreens& s, const Video& video, MachineTime at, const FloppyFaults::Fired& fired);

}  // namespace machine
