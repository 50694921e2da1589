// SPDX-License-Identifier: MIT
#include "program/log_screens.h"

#include <cstdlib>
#include <cstring>

#include "results.h"
#include "screens/screens.h"

namespace {

constexpr int kRows[] = {ROW_BIOS_ACCEPT, ROW_RTC_ROLLOVER, ROW_BIOS_ROLLOVER, ROW_BIOS_FIX,
                         ROW_BIOS_LEAP,   ROW_FORCE_LEAP,   ROW_RTC_LEAP};

int look_of(char letter) {
    switch (letter) {
    case 'P':
        return LOOK_PASS;
    case 'F':
        return LOOK_FAIL;
    case 'N':
        return LOOK_NA;
    case 'T':
        return LOOK_TESTING;
    case 'R':
        return LOOK_NOT_RETESTED;
    default:
        return -1;
    }
}

}  // namespace

int DrawLogScreens(int argc, char* argv[]) {
    if (argc < 4 || std::strlen(argv[2]) != sizeof kRows / sizeof kRows[0]) return 1;
    const unsigned long character = std::strtoul(argv[1], nullptr, 16);
    const long status = std::strtol(argv[3], nullptr, 10);
    const char* rows = argv[2];
    Screen2();
    for (int i = 0; i < 4; ++i)
        if (int look = look_of(rows[i]); look >= 0) ShowCell(kRows[i], look);
    // The leap-year rows as the second part writes them, each cell's steps
    // in its order, so that what a Blank leaves is what the PC's screen held.
    for (int i = 4; i < 7; ++i)
        if (rows[i] != '-') ShowCell(kRows[i], LOOK_TESTING);
    for (int i = 4; i < 7; ++i) {
        const int look = look_of(rows[i]);
        if (rows[i] == '-' || look == LOOK_TESTING) continue;
        if (look != LOOK_NA) ShowCell(kRows[i], LOOK_BLANK);
        if (look >= 0) ShowCell(kRows[i], look);
    }
    if (status < 0 || status > 31) return 0;
    // The first part's flags travel in the character; the second part's are
    // the status's, as the program's exit status carries them.
    ShowSummary(ResultsFromByte(static_cast<std::uint8_t>((character & 0xE0) | static_cast<unsigned long>(status))));
    return 0;
}
