// SPDX-License-Identifier: MIT
// How many instructions a run of real-mode code holds: the emulated 386 is
// timed per translated block, and a block is known only by its bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace machine::cpu {

// The length of the instruction at the start of `code`, as a 386 decodes it
// in real mode (16-bit operands and addresses unless prefixed); at least 1,
// so a byte no 386 knows still counts as one instruction.
std::size_t instruction_length(std::span<const std::uint8_t> code);

// The instructions in a block of code, the last one counted even when the
// block ends inside it.
int count_instructions(std::span<const std::uint8_t> code);

}  // namespace machine::cpu
