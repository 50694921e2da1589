// SPDX-License-Identifier: MIT
#include "dos/guest.h"

namespace machine {

// Moves bytes and strings between host buffers and guest memory one byte at a time, so each offset
// wraps by itself: two bytes from offset FFFFh come from FFFFh and 0000h of one segment.
void guest_read(const Hardware& hw, std::uint16_t segment, std::uint16_t offset, void* out, std::size_t count) {
    auto* bytes = static_cast<std::uint8_t*>(out);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = memory_read(hw, linear(segment, static_cast<std::uint16_t>(offset + i)));
}

void guest_write(Hardware& hw, std::uint16_t segment, std::uint16_t offset, const void* in, std::size_t count) {
    const auto* bytes = static_cast<const std::uint8_t*>(in);
    for (std::size_t i = 0; i < count; ++i)
        memory_write(hw, linear(segment, static_cast<std::uint16_t>(offset + i)), bytes[i]);
}

std::optional<std::string> guest_string(const Hardware& hw, std::uint16_t segment, std::uint16_t offset,
                                        std::size_t limit) {
    std::string text;
    // Looks at limit + 1 bytes to leave room for the terminator: with limit 3, "ABC" passes and
    // "ABCD" gives nullopt.
    for (std::size_t i = 0; i <= limit; ++i) {
        char c = static_cast<char>(memory_read(hw, linear(segment, static_cast<std::uint16_t>(offset + i))));
        if (c == '\0') return text;
        text += c;
    }
    return std::nullopt;
}

}  // namespace machine
