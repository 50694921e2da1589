// SPDX-License-Identifier: MIT
#include "cli/repeated_keys.h"

namespace machine::cli {

// Compares the text before '=' (all of it when there is none) with that of every earlier setting,
// so "KEY=1" and "KEY" clash; the error quotes both in the order given.
std::optional<std::string> key_given_twice(const std::vector<std::string>& settings) {
    auto key_of = [](const std::string& s) { return s.substr(0, s.find('=')); };
    for (std::size_t i = 0; i < settings.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (key_of(settings[j]) == key_of(settings[i]))
                return "--set: the key '" + key_of(settings[i]) + "' given twice ('" + settings[j] + "', then '" +
                       settings[i] + "'); give it once";
    return std::nullopt;
}

}  // namespace machine::cli
