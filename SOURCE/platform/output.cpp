// SPDX-License-Identifier: MIT
#include <cstdarg>

#include "dos.h"
#include "format.h"
#include "output.h"

namespace dos {

// Redirected streams get the DOS text lines the console shows, CR LF, on
// every back end alike: the translation happens here once.
void stream_write(int stream, const char* text) {
    char piece[128];
    int held = 0;
    for (const char* p = text; *p != '\0'; p++) {
        if (held > static_cast<int>(sizeof piece) - 2) {
            raw::stream_echo(stream, piece, held);
            held = 0;
        }
        if (*p == '\n') {
            console_put('\r');
            piece[held++] = '\r';
        }
        console_put(*p);
        piece[held++] = *p;
    }
    if (held > 0) raw::stream_echo(stream, piece, held);
}

int printf(const char* format, ...) {
    char buffer[FORMAT_BUFFER];
    va_list args;
    va_start(args, format);
    int length = vformat(buffer, sizeof buffer, format, args);
    va_end(args);
    stream_write(STDOUT, buffer);
    return length;
}

}  // namespace dos
