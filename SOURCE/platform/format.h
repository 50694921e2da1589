// SPDX-License-Identifier: MIT
// The small formatter behind printf and cprintf: %s %c %d %i %u %x %X %ld
// %lu %lx %%, with flags '-' and '0' and a width. Output is cut at size-1
// characters and always terminated.
#ifndef CENTURIO_PLATFORM_FORMAT_H
#define CENTURIO_PLATFORM_FORMAT_H

#include <cstdarg>

namespace dos {

enum { FORMAT_BUFFER = 512 };

int vformat(char* out, unsigned size, const char* format, va_list args);

}  // namespace dos

#endif
