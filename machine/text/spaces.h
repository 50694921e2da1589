// SPDX-License-Identifier: MIT
// Text without the spaces around it, as a screen row or a program's line is read.
#pragma once

#include <string>
#include <string_view>

namespace machine {

inline std::string trimmed(std::string_view s) {
    std::size_t a = s.find_first_not_of(' ');
    if (a == std::string_view::npos) return "";
    std::size_t b = s.find_last_not_of(' ');
    return std::string(s.substr(a, b - a + 1));
}

}  // namespace machine
