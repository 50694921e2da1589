// SPDX-License-Identifier: MIT
// Memory as a DOS service sees it: bytes at segment:offset, the offset
// wrapping within its segment as the CPU's would.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "hw/hardware.h"

namespace machine {

void guest_read(const Hardware& hw, std::uint16_t segment, std::uint16_t offset, void* out, std::size_t count);
void guest_write(Hardware& hw, std::uint16_t segment, std::uint16_t offset, const void* in, std::size_t count);
// A zero-terminated string of at most `limit` characters; nullopt when it runs longer.
std::optional<std::string> guest_string(const Hardware& hw, std::uint16_t segment, std::uint16_t offset,
                                        std::size_t limit);

}  // namespace machine
