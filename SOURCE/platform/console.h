// SPDX-License-Identifier: MIT
// Text console: 80x25 cells, 16 colours, cursor shape, single-key input.
// Columns and rows count from 1. Console output keeps "\n" as a line feed
// only (the column is kept); "\r" returns to column 1.
#ifndef CENTURIO_PLATFORM_CONSOLE_H
#define CENTURIO_PLATFORM_CONSOLE_H

namespace dos {

enum { SCREEN_COLUMNS = 80, SCREEN_ROWS = 25 };
// CURSOR_NORMAL is the shape console_open found: an adapter's normal
// cursor has its own lines (0607h on colour, 0B0Ch on monochrome).
enum { CURSOR_HIDDEN = 0, CURSOR_SOLID = 1, CURSOR_NORMAL = 2 };
enum { BLINK = 128 };

void clrscr();
void gotoxy(int column, int row);
void textcolor(int colour);
void textbackground(int colour);
void textattr(int attribute);
int cprintf(const char* format, ...);
void _setcursortype(int shape);
int getch();

// Finds the adapter's text memory and mode before anything is drawn: a
// monochrome adapter's memory at B000h, any mode but 80-column text put to
// it. console_close puts back the mode (with the text on the screen) and the
// cursor's shape as console_open found them.
void console_open();
void console_close();

}  // namespace dos

#endif
