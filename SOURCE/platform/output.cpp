#include <cstdarg>

#include "dos.h"
#include "format.h"
#include "output.h"

namespace dos {

void stream_write(int stream, const char* text) {
    int length = 0;
    for (const char* p = text; *p != '\0'; p++) {
        if (*p == '\n') console_put('\r');
        console_put(*p);
        length++;
    }
    raw::stream_echo(stream, text, length);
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
