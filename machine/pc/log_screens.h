// SPDX-License-Identifier: MIT
// The screens a line of CENTURIO.LOG stands for, drawn by the program's own
// screen code on a PC of their own, as that PC's video memory shows them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "hw/video.h"
#include "pc/process.h"

namespace machine {

struct LogScreens {
    Screen grid{};
    // The advice screen the summary led to; none when the test passed or
    // did not complete.
    std::optional<Screen> advice;
};

// `rows` the seven letters; `status` the program's, 0 to 31 for a test
// that completed. Each screen is the one the program waits for a key on.
LogScreens draw_log_screens(const ProgramImage& program, std::uint8_t character, const std::string& rows, int status);

}  // namespace machine
