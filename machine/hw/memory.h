// SPDX-License-Identifier: MIT
// The first megabyte as a real-mode CPU addresses it: 640 KiB of RAM from 0,
// the text adapter's memory at B8000, or B0000 for a monochrome one (held by Video), and the BIOS ROM's last
// 64 KiB at F0000. Everything else reads 0xFF and ignores writes.
#pragma once

#include <array>
#include <cstdint>

namespace machine {

inline constexpr std::uint32_t kRamSize = 0xA0000;
inline constexpr std::uint32_t kRomBase = 0xF0000;
inline constexpr std::uint32_t kRomSize = 0x10000;

// Where the BIOS keeps what the text services need (its data area at 0040:0000).
namespace bda {
inline constexpr std::uint32_t kEquipment = 0x410;  // low byte of the equipment word
inline constexpr std::uint32_t kVideoMode = 0x449;
inline constexpr std::uint32_t kColumns = 0x44A;
inline constexpr std::uint32_t kPageSize = 0x44C;      // bytes of one page of the mode
inline constexpr std::uint32_t kCursorColumn = 0x450;  // page 0
inline constexpr std::uint32_t kCursorRow = 0x451;
inline constexpr std::uint32_t kCursorEndLine = 0x460;
inline constexpr std::uint32_t kCursorStartLine = 0x461;
inline constexpr std::uint32_t kActivePage = 0x462;
inline constexpr std::uint32_t kCrtcPort = 0x463;
inline constexpr std::uint32_t kRows = 0x484;  // rows minus one
}  // namespace bda

// Page aligned, so a CPU can map them as its own memory. No initializer of
// their own: a machine value-initialized (Machine{}, make_unique) gets them
// zeroed, and one made in fresh pages from the system (SharedMachine) finds
// them zero already instead of writing 704 KiB of zeros over zeros.
struct Memory {
    alignas(4096) std::array<std::uint8_t, kRamSize> ram;
    alignas(4096) std::array<std::uint8_t, kRomSize> rom;
};

// A segment and offset as the CPU forms the address (wrapping at 1 MiB, as
// on an AT with the A20 gate closed).
inline constexpr std::uint32_t linear(std::uint16_t segment, std::uint16_t offset) {
    return ((static_cast<std::uint32_t>(segment) << 4) + offset) & 0xFFFFF;
}

}  // namespace machine
