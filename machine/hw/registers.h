// SPDX-License-Identifier: MIT
// The CPU registers an interrupt service reads and answers in, the same
// record for the program linked into the PC and for the emulated CPU.
#pragma once

#include <cstdint>

namespace machine {

struct Registers {
    std::uint16_t ax = 0;
    std::uint16_t bx = 0;
    std::uint16_t cx = 0;
    std::uint16_t dx = 0;
    std::uint16_t si = 0;
    std::uint16_t di = 0;
    std::uint16_t ds = 0;
    std::uint16_t es = 0;
    bool carry = false;
    bool zero = false;

    std::uint8_t ah() const { return static_cast<std::uint8_t>(ax >> 8); }
    std::uint8_t al() const { return static_cast<std::uint8_t>(ax); }
    std::uint8_t bh() const { return static_cast<std::uint8_t>(bx >> 8); }
    std::uint8_t bl() const { return static_cast<std::uint8_t>(bx); }
    std::uint8_t ch() const { return static_cast<std::uint8_t>(cx >> 8); }
    std::uint8_t cl() const { return static_cast<std::uint8_t>(cx); }
    std::uint8_t dh() const { return static_cast<std::uint8_t>(dx >> 8); }
    std::uint8_t dl() const { return static_cast<std::uint8_t>(dx); }
    void set_ah(std::uint8_t v) { ax = static_cast<std::uint16_t>((ax & 0x00FF) | v << 8); }
    void set_al(std::uint8_t v) { ax = static_cast<std::uint16_t>((ax & 0xFF00) | v); }
};

inline std::uint16_t pair(std::uint8_t high, std::uint8_t low) { return static_cast<std::uint16_t>(high << 8 | low); }

}  // namespace machine
