// SPDX-License-Identifier: MIT
// centurio-pc's options, one row each: how an option is read into the run's
// request, and how --help and the manual's reference say it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "run/request.h"

namespace machine::cli {

enum class Takes : std::uint8_t { nothing, once, repeated };

struct OptionRow {
    const char* name;   // after the two dashes
    char letter;        // its short form, or 0
    const char* value;  // its value as --help names it; "" when it takes none
    Takes takes;
    const char* what;       // what its value is, for a value that is missing
    const char* only_with;  // the option it means nothing without, or nullptr
    const char* help;       // --help's text; each '\n' goes on on a line of its own
    // The manual's reference: the values, what it does, its default.
    const char* manual_values;
    const char* manual_does;
    const char* manual_default;
    // Reads the value into the request; a usage error naming the option when
    // the value is bad.
    std::optional<std::string> (*read)(RunRequest& r, const std::string& value);
};

std::span<const OptionRow> option_rows();
// "--machine NAME", "-h, --help".
std::string option_head(const OptionRow& row);

// --help's text: the usage, then every option.
std::string usage();
// The manual's table of options (Markdown).
std::string option_reference();

}  // namespace machine::cli
