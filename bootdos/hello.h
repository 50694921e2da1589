// SPDX-License-Identifier: MIT
// The hello a harness greets the DOS with on COM1, and how much of it the
// bytes heard so far end with. Freestanding, so the host's tests build it too.
#pragma once
#include <cstdint>

namespace kdos {

inline constexpr char HARNESS_HELLO[] = "@@harness\n";

// After byte c, given that the bytes before it ended with `matched` bytes of
// the hello. Its only repeated character is its first, '@', so a byte that
// breaks it off can only begin it again, or keep the two '@' it already had.
inline uint8_t hello_step(uint8_t matched, char c) {
    if (c == HARNESS_HELLO[matched]) return static_cast<uint8_t>(matched + 1);
    if (c != HARNESS_HELLO[0]) return 0;
    return matched == 2 ? 2 : 1;
}

inline bool hello_whole(uint8_t matched) { return HARNESS_HELLO[matched] == '\0'; }

}  // namespace kdos
