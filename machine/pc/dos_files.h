// SPDX-License-Identifier: MIT
// The program files of a fresh test disk, CENTRIO.EXE, RESET.COM and
// YEARSHFT.EXE as the real-mode build made them, carried inside centurio-pc.
#pragma once

#include <cstdint>
#include <span>

namespace machine {

std::span<const std::uint8_t> centrio_exe_file();
std::span<const std::uint8_t> reset_com_file();
std::span<const std::uint8_t> yearshft_exe_file();

}  // namespace machine
