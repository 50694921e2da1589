// SPDX-License-Identifier: MIT
#include "pc/screens_seen.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "text/spaces.h"

namespace machine {
namespace {

constexpr int kGridColumn = 45;  // where each row's cell starts, from 1

template <std::size_t N>
void put(std::array<char, N>& to, std::string_view text) {
    // Text that is too long is cut to N - 1 characters to leave room for the NUL: a grid cell of
    // 36 bytes keeps at most 35 characters, an advice line of 76 at most 75.
    std::size_t n = std::min(text.size(), N - 1);
    std::copy_n(text.data(), n, to.begin());
    to[n] = '\0';
}

// A screen row as its character bytes, from column `from` (1-based) on.
std::string row_text(const ScreenView& screen, int row, int from = 1) {
    std::string text;
    // `from` and `row` count from 1 and the view's cells from 0, so kGridColumn 45 starts reading
    // at x = 44.
    for (int x = from - 1; x < screen.columns; ++x) text += static_cast<char>(screen.at(x, row - 1).character);
    return text;
}

// The topmost matching row, counted from 1, which leaves 0 free to mean "not found" and lets
// callers use the result as a condition.
int row_with(const ScreenView& screen, std::string_view text) {
    for (int y = 1; y <= kRows; ++y)
        if (row_text(screen, y).find(text) != std::string::npos) return y;
    return 0;
}

}  // namespace

void observe_screen(SeenScreens& s, const Video& video, MachineTime at, const FloppyFaults::Fired& fired) {
    const ScreenView screen(video);
    if (screen.graphics) {
        s.last = SeenScreens::Screen::other;
        return;
    }
    // The first match wins, and a screen that is not recognised changes only `last`: what earlier
    // screens left in the grid and advice fields stays.
    if (row_with(screen, "Press [Enter] to begin Centurio")) {
        s.last = SeenScreens::Screen::welcome;
    } else if (row_with(screen, "already running in the 21st century")) {
        s.last = SeenScreens::Screen::refused_past_1999;
    } else if (row_with(screen, "unable to set the CMOS date correctly")) {
        s.last = SeenScreens::Screen::refused_chip;
    } else if (row_with(screen, "Test Results") && row_with(screen, kGridLabels[0])) {
        s.last = SeenScreens::Screen::grid;
        s.grid_shown = true;
        for (std::size_t i = 0; i < kGridLabels.size(); ++i) {
            // The rows stand two apart: label 0 is read from row 6, label 1 from row 8, label 6
            // from row 18.
            int row = 6 + 2 * static_cast<int>(i);
            put(s.grid_text[i], trimmed(row_text(screen, row, kGridColumn)));
            s.grid_attribute[i] = screen.at(kGridColumn - 1, row - 1).attribute;
        }
        s.grid_finished = row_with(screen, "Press [Enter] to Continue") || row_with(screen, "Press [Enter] to Finish");
        s.grid_resumed = row_with(screen, "Test resumed after an interruption") != 0;
        // The text and flags above follow each look at the grid, but this part is taken once:
        // faults that fire after the results first stood whole must not count as having touched
        // them.
        if (s.grid_finished && !s.results_seen) {
            s.results_seen = true;
            s.results_at = at;
            s.fired_at_results = fired;
        }
    } else if (int top = row_with(screen, "needs installing")) {
        s.last = SeenScreens::Screen::advice;
        s.advice_lines = 0;
        int end = row_with(screen, "Press [Enter]");
        // Reading starts two rows below the heading and stops before the "Press [Enter]" row, or
        // after the last row when there is no such prompt. Blank rows take no slot, and text
        // beyond the four slots is dropped.
        for (int y = top + 2; y < (end ? end : kRows + 1) && s.advice_lines < static_cast<int>(s.advice.size()); ++y) {
            std::string text = trimmed(row_text(screen, y));
            if (!text.empty()) put(s.advice[static_cast<std::size_t>(s.advice_lines++)], text);
        }
    } else if (int row = row_with(screen, "cannot fix your BIOS date problems")) {
        s.last = SeenScreens::Screen::advice;
        s.advice_lines = 1;
        put(s.advice[0], trimmed(row_text(screen, row)));
    } else if (row_with(screen, "Remove the floppy disk from the drive")) {
        s.last = SeenScreens::Screen::closing;
        s.closing_restored = row_with(screen, "have been re-instated") != 0;
    } else {
        s.last = SeenScreens::Screen::other;
    }
}

}  // namespace machine
