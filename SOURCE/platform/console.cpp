// SPDX-License-Identifier: MIT
// Console rules shared by every back end; the back end only stores cells
// and the hardware cursor.
#include "console.h"

#include <cstdarg>
#include <cstdint>

#include "format.h"
#include "output.h"
#include "raw.h"

namespace dos {

namespace raw {
uint16_t video_segment = 0xB800;
}

namespace {

enum { MONO_SEGMENT = 0xB000 };
enum { MODE_GREY_80 = 2, MODE_COLOUR_80 = 3, MODE_MONO = 7, MODE_MONO_GRAPHICS = 0x0F };
enum { LINES_HIDDEN = 0x2000 };

// The attribute given to every character written and every cell cleared.
uint8_t current_attribute = 0x07;

// What console_open found: the mode to put back (when it had to change
// it) and the cursor's lines.
uint16_t found_lines = 0x0607;
uint8_t found_mode = MODE_COLOUR_80;
bool mode_changed = false;

// The screen's text, carried into the mode put back at the end.
char carried[SCREEN_ROWS * (SCREEN_COLUMNS + 2)];

// A monochrome adapter knows no colours: a coloured bar shows in reverse,
// the looks that stand out in colour (green, red, the bright colours)
// bright, everything else normal. Blink stays.
uint8_t shown(uint8_t attribute) {
    if (raw::video_segment != MONO_SEGMENT) return attribute;
    // Bit n set: foreground n looks bright (2 green, 4 red, 8 to 15).
    enum { BRIGHT_LOOKS = 0xFF14 };
    uint8_t look = 0x07;
    if (attribute & 0x60)
        look = 0x70;
    else if (BRIGHT_LOOKS >> (attribute & 0x0F) & 1)
        look = 0x0F;
    return static_cast<uint8_t>(look | (attribute & BLINK));
}

void scroll_up() {
    for (int y = 1; y < SCREEN_ROWS; y++)
        for (int x = 0; x < SCREEN_COLUMNS; x++) {
            uint16_t cell = raw::get_cell(x, y);
            raw::put_cell(x, y - 1, static_cast<uint8_t>(cell & 0xFF), static_cast<uint8_t>(cell >> 8));
        }
    for (int x = 0; x < SCREEN_COLUMNS; x++) raw::put_cell(x, SCREEN_ROWS - 1, ' ', shown(current_attribute));
}

}  // namespace

void console_put(char c) {
    int x = 0;
    int y = 0;
    raw::get_cursor(&x, &y);
    if (c == '\n') {
        y++;
    } else if (c == '\r') {
        x = 0;
    } else {
        raw::put_cell(x, y, static_cast<uint8_t>(c), shown(current_attribute));
        if (++x == SCREEN_COLUMNS) {
            x = 0;
            y++;
        }
    }
    if (y == SCREEN_ROWS) {
        scroll_up();
        y = SCREEN_ROWS - 1;
    }
    raw::set_cursor(x, y);
}

void console_write(const char* text, int length) {
    for (int i = 0; i < length; i++) console_put(text[i]);
}

void clrscr() {
    for (int y = 0; y < SCREEN_ROWS; y++)
        for (int x = 0; x < SCREEN_COLUMNS; x++) raw::put_cell(x, y, ' ', shown(current_attribute));
    raw::set_cursor(0, 0);
}

void gotoxy(int column, int row) {
    if (column < 1 || column > SCREEN_COLUMNS || row < 1 || row > SCREEN_ROWS) return;
    raw::set_cursor(column - 1, row - 1);
}

void textcolor(int colour) { current_attribute = static_cast<uint8_t>((current_attribute & 0x70) | (colour & 0x8F)); }

void textbackground(int colour) {
    current_attribute = static_cast<uint8_t>((current_attribute & 0x8F) | ((colour & 0x07) << 4));
}

void textattr(int attribute) { current_attribute = static_cast<uint8_t>(attribute); }

int cprintf(const char* format, ...) {
    char buffer[FORMAT_BUFFER];
    va_list args;
    va_start(args, format);
    int length = vformat(buffer, sizeof buffer, format, args);
    va_end(args);
    if (length > static_cast<int>(sizeof buffer) - 1) length = sizeof buffer - 1;
    console_write(buffer, length);
    return length;
}

void _setcursortype(int shape) {
    raw::set_cursor_lines(shape == CURSOR_HIDDEN  ? LINES_HIDDEN
                          : shape == CURSOR_SOLID ? found_lines & 0x1F
                                                  : found_lines);
}

int getch() { return raw::read_key(); }

void console_open() {
    uint16_t mode = raw::video_mode();
    found_lines = raw::cursor_lines();
    found_mode = mode & 0x7F;
    // 80-column text: 40 columns would wrap every row, and a graphics mode
    // has no text cells. Mode 7 and the EGA's monochrome graphics (0Fh) are
    // the two modes that make 0Fh with bit 3 set.
    uint8_t text = found_mode > MODE_COLOUR_80 ? MODE_COLOUR_80 : found_mode | MODE_GREY_80;
    if ((found_mode | 8) == MODE_MONO_GRAPHICS) {
        raw::video_segment = MONO_SEGMENT;
        text = MODE_MONO;
    }
    if (found_mode == text && mode >> 8 == SCREEN_COLUMNS) return;
    mode_changed = true;
    raw::set_video_mode(text);
}

void console_close() {
    if (mode_changed) {
        // The mode set clears the screen: its text goes along, each row
        // without its trailing blanks, so the last words stay to be read.
        char* end = carried;
        char* p = carried;
        for (int y = 0; y < SCREEN_ROWS; y++) {
            char* row = p;
            for (int x = 0; x < SCREEN_COLUMNS; x++) *p++ = static_cast<char>(raw::get_cell(x, y));
            while (p > row && static_cast<uint8_t>(p[-1]) <= ' ') p--;
            if (p > row) end = p + 2;
            if (end == carried) continue;
            *p++ = '\r';
            *p++ = '\n';
        }
        raw::set_video_mode(found_mode);
        for (p = carried; p < end; p++) raw::teletype(*p);
        mode_changed = false;
    }
    raw::set_cursor_lines(found_lines);
}

}  // namespace dos
