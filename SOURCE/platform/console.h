// Text console: 80x25 cells, 16 colours, cursor shape, single-key input.
// Columns and rows count from 1. Console output keeps "\n" as a line feed
// only (the column is kept); "\r" returns to column 1.
#ifndef CENTURIO_PLATFORM_CONSOLE_H
#define CENTURIO_PLATFORM_CONSOLE_H

namespace dos {

enum { SCREEN_COLUMNS = 80, SCREEN_ROWS = 25 };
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

}  // namespace dos

#endif
