// SPDX-License-Identifier: MIT
// Instructions per translated block for the machine time, asked on every
// block the CPU enters. Decoding a block costs far more than running it, so
// each count is kept with the bytes it was counted from and used again only
// while memory still holds those bytes: code written over is counted anew.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "hw/hardware.h"

namespace machine::cpu {

class BlockCounts {
public:
    int instructions(const Hardware& m, std::uint64_t address, std::uint32_t size);

private:
    // Longer blocks are rare and decoded each time.
    static constexpr std::uint32_t kKeptBytes = 56;
    struct Slot {
        std::uint32_t address = ~std::uint32_t{0};
        std::uint16_t size = 0;
        std::uint16_t instructions = 0;
        std::array<std::uint8_t, kKeptBytes> bytes{};
    };
    std::vector<Slot> slots_ = std::vector<Slot>(4096);
    std::vector<std::uint8_t> code_;
};

}  // namespace machine::cpu
