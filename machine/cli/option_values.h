// SPDX-License-Identifier: MIT
// The values of the options that take a time, read from their text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "hw/clock.h"
#include "run/request.h"

namespace machine::cli {

// "YYYY-MM-DD HH:MM:SS[.hh]".
std::optional<TrueTime> parse_start(const std::string& text);
// after-op=N, before-op=N (N from 1) or at=SECONDS.
std::optional<PowerOff> parse_power_off(std::string_view text);
// SECONDS, or a number with s, m, h or d after it; up to 366 days.
std::optional<MachineTime> parse_duration(std::string_view text);
// "4x", "0.5x": a multiple of real speed from 0.1 to 100.
std::optional<double> parse_speed_rate(std::string_view text);

}  // namespace machine::cli
