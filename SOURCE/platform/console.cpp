// Console rules shared by every back end; the back end only stores cells
// and the hardware cursor.
#include "console.h"

#include <cstdarg>
#include <cstdint>

#include "format.h"
#include "output.h"
#include "raw.h"

namespace dos {
namespace {

// The attribute given to every character written and every cell cleared.
uint8_t current_attribute = 0x07;

void scroll_up() {
    for (int y = 1; y < SCREEN_ROWS; y++)
        for (int x = 0; x < SCREEN_COLUMNS; x++) {
            uint16_t cell = raw::get_cell(x, y);
            raw::put_cell(x, y - 1, static_cast<uint8_t>(cell & 0xFF), static_cast<uint8_t>(cell >> 8));
        }
    for (int x = 0; x < SCREEN_COLUMNS; x++) raw::put_cell(x, SCREEN_ROWS - 1, ' ', current_attribute);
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
        raw::put_cell(x, y, static_cast<uint8_t>(c), current_attribute);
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
        for (int x = 0; x < SCREEN_COLUMNS; x++) raw::put_cell(x, y, ' ', current_attribute);
    raw::set_cursor(0, 0);
}

void gotoxy(int column, int row) {
    if (column < 1 || column > SCREEN_COLUMNS || row < 1 || row > SCREEN_ROWS) return;
    raw::set_cursor(column - 1, row - 1);
}

void textcolor(int colour) {
    current_attribute = static_cast<uint8_t>((current_attribute & 0x70) | (colour & 0x8F));
}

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

void _setcursortype(int shape) { raw::set_cursor_shape(shape); }

int getch() { return raw::read_key(); }

}  // namespace dos
