// SPDX-License-Identifier: MIT
// A line of CENTURIO.LOG drawn with the program's own screens.
#pragma once

// argv: the program's path, the results character in hex, the seven row
// letters (P, F, N, T; anything else leaves its cell empty) and the exit
// status. The grid with its cells; a status from 0 to 31 (a test that
// completed) adds the summary prompt and the advice it leads to, each
// waiting for Enter as on the PC.
int DrawLogScreens(int argc, char* argv[]);
