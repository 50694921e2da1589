// SPDX-License-Identifier: MIT
#include "cpu/block_counts.h"

#include <cstring>
#include <span>

#include "cpu/decode.h"

namespace machine::cpu {

// Looks a block up in a direct-mapped table and decodes it when the slot's address, size or bytes
// differ from what memory holds now. Blocks wholly in RAM or ROM are compared in place; others are
// first gathered into code_, a buffer reused between calls. A clash just overwrites the slot.
int BlockCounts::instructions(const Hardware& m, std::uint64_t address, std::uint32_t size) {
    if (size == 0) return 1;
    const std::uint8_t* bytes = nullptr;
    if (address + size <= kRamSize) {
        bytes = m.memory.ram.data() + address;
    } else if (address >= kRomBase && address + size <= kRomBase + kRomSize) {
        bytes = m.memory.rom.data() + (address - kRomBase);
    } else {
        code_.resize(size);
        for (std::uint32_t i = 0; i < size; ++i)
            code_[i] = memory_read(m, static_cast<std::uint32_t>(address + i) & 0xFFFFF);
        bytes = code_.data();
    }
    // Address 0x1000 with size 16 gives 0x1000 ^ 2 ^ 0x200 = 0x1202, masked to slot 0x202.
    Slot& slot = slots_[(address ^ address >> 11 ^ std::uint64_t{size} << 5) & (slots_.size() - 1)];
    if (slot.address == address && slot.size == size && std::memcmp(slot.bytes.data(), bytes, size) == 0)
        return slot.instructions;
    const int n = count_instructions(std::span(bytes, size));
    if (size <= kKeptBytes) {
        slot.address = static_cast<std::uint32_t>(address);
        slot.size = static_cast<std::uint16_t>(size);
        slot.instructions = static_cast<std::uint16_t>(n);
        std::memcpy(slot.bytes.data(), bytes, size);
    }
    return n;
}

}  // namespace machine::cpu
