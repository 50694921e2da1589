// SPDX-License-Identifier: MIT
// Standard output and standard error share the console cursor.
#ifndef CENTURIO_PLATFORM_OUTPUT_H
#define CENTURIO_PLATFORM_OUTPUT_H

namespace dos {

// One byte through the console rules ("\n" a line feed only).
void console_put(char c);
void console_write(const char* text, int length);

enum { STDOUT = 1, STDERR = 2 };
// A stream's text, each "\n" sent as CR LF.
void stream_write(int stream, const char* text);

namespace raw {
// Where a back end may also keep a copy of what the streams carried, in
// pieces, line ends already CR LF.
void stream_echo(int stream, const char* text, int length);
}

}  // namespace dos

#endif
